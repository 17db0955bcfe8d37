// Edits and view changes that travel between a host and its remotes: the
// hot track, followed only while the hot-track link is on, and the
// entry-edge adjust, whose words name entries and regions as the sender saw
// them and are checked against this station's lists before anything moves.
#include "app/main_menu.h"
#include "app/preferences.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_tables.h"
#include "sync/station_catalogue.h"
#include "views/multitrack.h"

namespace {

void followHotTrack(std::int32_t track) {
    if (prefs.remoteHotTrackLink == 0) return;
    SelectTrack(track, 0);
    ScrollMixerViewsToChannel(track, 0);
    // The peer chose the track; the mixers are already where it wants them.
    mixerFollowPending = 0;
}

}  // namespace

std::int32_t ApplyRemoteEntryAdjust(const std::int32_t* words) {
    if (words[1] == kVideoTrackNumber && MakePeerVideoAdjustClipsUnique(words[6], words[11]) != 0) return 1;
    return ApplyMtEntryAdjustWords(words);
}

void ToggleRemoteHotTrackLink() {
    prefs.remoteHotTrackLink = prefs.remoteHotTrackLink != 0 ? 0 : 1;
    SetMenuCheck(40348, prefs.remoteHotTrackLink != 0);
}

void ToggleSlaveWarningMessages() {
    prefs.slaveNoWarnings = prefs.slaveNoWarnings != 0 ? 0 : 1;
    SetMenuCheck(40362, prefs.slaveNoWarnings != 0);
}

void HostHotTrack(std::int32_t slot, const NetFields& f) {
    EchoFrom echo(slot);
    followHotTrack(f.ints[0]);
}

void RemoteHotTrack(std::int32_t, const NetFields& f) { followHotTrack(f.ints[0]); }

void HostAdjustEntry(std::int32_t slot, const NetFields& f) {
    EchoFrom echo(slot);
    ApplyRemoteEntryAdjust(f.ints);
}

void RemoteAdjustEntry(std::int32_t, const NetFields& f) { ApplyRemoteEntryAdjust(f.ints); }
