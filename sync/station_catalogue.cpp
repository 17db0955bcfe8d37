// The vocabulary of the station protocol: each id's payload layout, how its
// sender builds it from netParams, netText and netText2, how its receiver
// reads it back, and what each role runs for it. A payload is read only by
// its id's layout and inside its frame: integers present, strings terminated
// within their field, indexes in range; one that is not is a bad message.
#include "sync/station_catalogue.h"

#include <cstdio>
#include <cstring>

#include "app/text_helpers.h"
#include "engine/meters.h"
#include "session/session_file.h"
#include "session/text_fields.h"
#include "sync/control_track.h"
#include "sync/station_link_state.h"

namespace {

// Packs, checks and runs station messages from one table, in which a letter stands for each
// payload field. BuildNetMessage() walks an id's letters to write a payload, and ParseNetMessage()
// walks the same letters to check and unpack it into NetFields. RunStationFrame() parses a frame
// and then calls the handler for this station's role. Handlers therefore get integers already held
// to the range of their letter, while an 'i' passes with any value and is theirs to judge. Slot
// data and station counters change under netSendLock, and netExecuting and netServingSocket are
// set just while a handler runs.
bool inRange(char kind, std::int32_t v) {
    switch (kind) {
    case 'c': return v >= 0 && v <= 65;
    case 'p': return v >= 0 && v <= 119;
    case 't': return v >= 0 && v <= 67;
    case 'l': return v >= 0 && v <= 3;
    case 'L': return v >= -1 && v <= 3;
    case 'm': return v >= 0 && v <= 65;
    case 'a': return v >= 66 && v <= 71;
    case 'r': return v >= 0 && v <= 47;
    case 'd': return v >= 0 && v <= 11;
    case 'v': return v >= 0 && v <= 25;
    case 'e': return v >= -1;
    default: return true;
    }
}

// The sizes include the terminating zero, so an 'n' carries at most 63 characters.
// BuildNetMessage() cuts to this size and ParseNetMessage() looks no further for the terminator,
// so both ends of a link need the same numbers.
std::size_t fieldChars(char kind) {
    switch (kind) {
    case 'n': return 64;
    case 's': return 260;
    default: return 1024;  // 'x': message-box texts
    }
}

// Letters not named here are 4-byte integers. A new text letter has to be added here and given its
// size in fieldChars(); otherwise it is read as an integer that inRange() lets through with any
// value.
bool isText(char kind) { return kind == 'n' || kind == 's' || kind == 'x'; }

// --- what each role runs ---

void hostRegister(std::int32_t slot, const NetFields& f) {
    StationSlot& s = stationSlots[slot];
    // A slot registers once. A repeat or any other kind is ignored, so one slot cannot be counted
    // twice.
    if (s.kind != 0 || (f.ints[0] != kStationSlave && f.ints[0] != kStationRemote)) return;
    {
        // Kind, name and counters change under one lock, so code that holds it never sees a
        // half-filled slot. The block ends before the reply is sent.
        std::lock_guard lock(netSendLock);
        s.kind = f.ints[0];
        CopyTextField(s.name, sizeof s.name, f.text[0], sizeof f.text[0]);
        if (s.kind == kStationSlave) {
            ++slaveCount;
            s.ready = 1;
        } else {
            ++remoteCount;
        }
    }
    // The station's number is its slot index. It goes through netParams because BuildNetMessage()
    // takes its integers from there by default.
    netParams[0] = slot;
    SendHostMessage(MsgStationNumber, 0, std::int32_t(s.socket));
    DrawStationStatus();
}

// The slot is registered by now, since RunStationFrame() turns other requests away until it is.
void hostReady(std::int32_t slot, const NetFields&) {
    std::lock_guard lock(netSendLock);
    stationSlots[slot].ready = 1;
}

void hostNotReady(std::int32_t slot, const NetFields&) {
    std::lock_guard lock(netSendLock);
    stationSlots[slot].ready = 0;
}

// Serves both directions: the host runs it for 600 and a slave for 10602.
void takeBoxAnswer(std::int32_t, const NetFields& f) { netBoxAnswer = f.ints[0]; }

void takeStationNumber(std::int32_t, const NetFields& f) { stationNumber = f.ints[0]; }

// A path a station names is opened or written only inside the folders the
// session file layer allows a peer.
bool peerPathAllowed(char* path) {
    // Mapping rewrites the caller's buffer and has to come before the check, so that the path
    // tested is the same one the caller then opens or writes.
    MapNetworkPathToDrive(path);
    if (IsPeerSessionPathAllowed(path) != 0) return true;
    ShowStationNotice("TCP/IP Path Refused!", 200, 64, 1000);
    return false;
}

// Works on a copy because mapping changes the path and the fields are const. 260 is also the size
// of an 's' field, so nothing is cut. Integers and strings are numbered separately: "is" arrives
// as ints[0] and text[0].
void hostSaveSessionAs(std::int32_t, const NetFields& f) {
    char path[260];
    CopyTextField(path, sizeof path, f.text[0], sizeof f.text[0]);
    if (peerPathAllowed(path)) WriteSessionFile(path, f.ints[0], 0, -1, -1);
}

void hostOpenSession(std::int32_t, const NetFields& f) {
    char path[260];
    CopyTextField(path, sizeof path, f.text[0], sizeof f.text[0]);
    if (peerPathAllowed(path)) ReadSessionFile(path);
}

void hostOpenShowCtrlFile(std::int32_t, const NetFields& f) {
    char path[260];
    CopyTextField(path, sizeof path, f.text[0], sizeof f.text[0]);
    if (peerPathAllowed(path)) ReadShowCtrlFile(path);
}

void hostCloseShowCtrlFile(std::int32_t, const NetFields&) { CloseShowCtrlFile(); }
// The second integer is an 'e' field, checked to be -1 or more but without an upper limit, as the
// number of entries is not part of the layout.
void hostGoShowCtrlEntry(std::int32_t, const NetFields& f) { GoShowCtrlEntry(f.ints[0], f.ints[1]); }
void hostStopShowCtrl(std::int32_t, const NetFields&) { StopShowCtrl(); }
void hostFadeOutShowCtrl(std::int32_t, const NetFields&) { FadeOutShowCtrl(); }
void remoteShowCtrlGo(std::int32_t, const NetFields& f) { MirrorShowCtrlGo(f.ints[0]); }
void remoteShowCtrlNext(std::int32_t, const NetFields& f) { MirrorShowCtrlNext(f.ints[0]); }
void remoteShowCtrlStopped(std::int32_t, const NetFields&) { MirrorShowCtrlStopped(); }

// The host's meters, drawn here by the same rules; word 8 (its held peak) is not used.
void remoteChannelMeter(std::int32_t, const NetFields& f) { DrawRemoteChannelMeter(f.ints[0], f.ints + 1); }
void remoteAuxMasterMeter(std::int32_t, const NetFields& f) { DrawRemoteAuxMasterMeter(f.ints[0], f.ints + 1); }
void remoteClearChannelMeter(std::int32_t, const NetFields& f) { ClearChannelMeterPeaks(f.ints[0]); }
void remoteClearAuxMasterMeter(std::int32_t, const NetFields& f) { ClearAuxMasterMeterPeaks(f.ints[0]); }
void remoteGainReduction(std::int32_t, const NetFields& f) { DrawRemoteGainReductionMeter(f.ints[0], f.ints[1]); }
void remoteResetGainReduction(std::int32_t, const NetFields& f) { DrawGainReductionMeterAtRest(f.ints[0]); }
// Five words follow the index here, ints[1] to ints[5], against seven for the channel and aux
// master meters.
void remoteRecordMeter(std::int32_t, const NetFields& f) { DrawRemoteRecordMeter(f.ints[0], f.ints + 1); }
void remoteResetRecordMeter(std::int32_t, const NetFields& f) { ResetRemoteRecordMeter(f.ints[0]); }

// ripple, track, edge, video flag, then per side: entry index, region before, video entry, start, end
#define ADJUST "itiieeeiieeeii"
// Joined to the index letter by literal concatenation: "m" METER becomes "miiiiiii", eight
// integers.
#define METER "iiiiiii"

// Each row holds an id, its payload letters and the handlers for host, slave and remote. Host
// handlers stand at ids below 1000 and from 20000 up, those of slaves and remotes in the 10000s.
// With a null handler the frame is still checked but runs nothing in that role, and "" means that
// the payload must be empty. The longest row, ADJUST, has 14 integers, within the 16 that
// BuildNetMessage() takes from words.
const NetLayout kLayouts[] = {
    // session and files
    {100, "i", nullptr, nullptr, nullptr},
    {10100, "i", nullptr, nullptr, nullptr},
    {102, "is", hostSaveSessionAs, nullptr, nullptr},
    {10102, "is", nullptr, nullptr, RemoteSessionSaved},
    {104, "s", hostOpenSession, nullptr, nullptr},
    {10104, "is", nullptr, SlaveOpenSession, RemoteOpenSession},
    {106, "", nullptr, nullptr, nullptr},
    {108, "", nullptr, nullptr, nullptr},
    {10106, "s", nullptr, nullptr, nullptr},
    {10108, "s", nullptr, nullptr, nullptr},
    {120, "s", hostOpenShowCtrlFile, nullptr, nullptr},
    {10120, "s", nullptr, nullptr, RemoteShowCtrlFile},
    {122, "", hostCloseShowCtrlFile, nullptr, nullptr},
    {10122, "", nullptr, nullptr, nullptr},
    {700, "", HostSendFxModuleNames, nullptr, nullptr},
    {10700, "n", nullptr, nullptr, RemoteModuleName},
    {10702, "", nullptr, nullptr, RemoteModuleNamesEnd},
    {720, "", HostSendDeviceNames, nullptr, nullptr},
    {10720, "dn", nullptr, nullptr, RemoteOutputDevice},
    {10722, "dn", nullptr, nullptr, RemoteInputDevice},
    {730, "", HostSendSnapshot, nullptr, nullptr},
    {10730, "ss", nullptr, SlaveSnapshot, RemoteSnapshot},
    {732, "", HostSendShareNames, nullptr, nullptr},
    {10732, "vn", nullptr, nullptr, RemoteShareName},
    {734, "", HostSendShowCtrlFile, nullptr, nullptr},
    {750, "", HostSessionLoaded, nullptr, nullptr},
    // show control
    {124, "ie", hostGoShowCtrlEntry, nullptr, nullptr},
    {10124, "e", nullptr, nullptr, remoteShowCtrlGo},
    {10126, "e", nullptr, nullptr, remoteShowCtrlNext},
    {128, "", hostStopShowCtrl, nullptr, nullptr},
    {10128, "", nullptr, nullptr, remoteShowCtrlStopped},
    {130, "", hostFadeOutShowCtrl, nullptr, nullptr},
    {740, "", HostSendShowCtrlState, nullptr, nullptr},
    {10740, "iie", nullptr, nullptr, RemoteTransportState},
    // transport
    {200, "", HostStop, nullptr, nullptr},
    {10200, "", nullptr, SlaveStop, RemoteStop},
    {210, "", HostPlay, nullptr, nullptr},
    {212, "", HostPlayMarked, nullptr, nullptr},
    {214, "", HostLoopMarked, nullptr, nullptr},
    {220, "", nullptr, nullptr, nullptr},
    {10210, "i", nullptr, nullptr, RemotePlay},
    {230, "", nullptr, nullptr, nullptr},
    {232, "", nullptr, nullptr, nullptr},
    {234, "i", nullptr, nullptr, nullptr},
    {10230, "", nullptr, nullptr, nullptr},
    {10232, "", nullptr, nullptr, nullptr},
    {10234, "", nullptr, nullptr, nullptr},
    {10240, "i", nullptr, nullptr, nullptr},
    {10242, "i", nullptr, nullptr, nullptr},
    {10280, "i", nullptr, SlavePlayPosition, RemotePlayPosition},
    {10282, "ii", nullptr, nullptr, RemoteEngineLoad},
    // recording
    {250, "tii", nullptr, nullptr, nullptr},
    {10250, "tii", nullptr, nullptr, nullptr},
    {252, "t", nullptr, nullptr, nullptr},
    {10252, "t", nullptr, nullptr, nullptr},
    {260, "rii", nullptr, nullptr, nullptr},
    {10260, "rii", nullptr, nullptr, nullptr},
    {262, "rt", nullptr, nullptr, nullptr},
    {10262, "rt", nullptr, nullptr, nullptr},
    {254, "i", nullptr, nullptr, nullptr},
    {10254, "iits", nullptr, nullptr, nullptr},
    {10270, "ssiiit", nullptr, nullptr, nullptr},
    // slave synchronisation
    {10220, "ii", nullptr, SlaveSyncStart, nullptr},
    {10222, "i", nullptr, nullptr, nullptr},
    {10224, "i", nullptr, nullptr, nullptr},
    {20220, "", HostSlaveReady, nullptr, nullptr},
    {10226, "", nullptr, SlaveGo, nullptr},
    {10228, "i", nullptr, SlaveJoin, nullptr},
    {20730, "", HostResyncSlave, nullptr, nullptr},
    // stations
    {300, "in", hostRegister, nullptr, nullptr},
    {20300, "in", hostRegister, nullptr, nullptr},
    {10300, "i", nullptr, takeStationNumber, takeStationNumber},
    {312, "", hostReady, nullptr, nullptr},
    {314, "", hostNotReady, nullptr, nullptr},
    // edits and views
    {302, "i", HostLocate, nullptr, nullptr},
    {10302, "i", nullptr, SlaveLocate, RemoteLocate},
    {304, "t", HostHotTrack, nullptr, nullptr},
    {10304, "t", nullptr, nullptr, RemoteHotTrack},
    {306, "tn", nullptr, nullptr, nullptr},
    {10306, "tn", nullptr, nullptr, nullptr},
    {308, "tl", nullptr, nullptr, nullptr},
    {10308, "tl", nullptr, nullptr, nullptr},
    {310, "ii", HostMarks, nullptr, nullptr},
    {500, "Ltii", nullptr, nullptr, nullptr},
    {10500, "Ltii", nullptr, nullptr, nullptr},
    {502, "ii", nullptr, nullptr, nullptr},
    {504, "ii", nullptr, nullptr, nullptr},
    {506, "iii", nullptr, nullptr, nullptr},
    {508, "iii", nullptr, nullptr, nullptr},
    {10502, "ii", nullptr, nullptr, nullptr},
    {10504, "ii", nullptr, nullptr, nullptr},
    {10506, "iii", nullptr, nullptr, nullptr},
    {10508, "iii", nullptr, nullptr, nullptr},
    {510, ADJUST, HostAdjustEntry, nullptr, nullptr},
    {10510, ADJUST, nullptr, nullptr, RemoteAdjustEntry},
    {512, "t", nullptr, nullptr, nullptr},
    {10512, "t", nullptr, nullptr, nullptr},
    // mixer
    {400, "cpi", HostMixerControl, nullptr, nullptr},
    {10400, "cpi", nullptr, nullptr, nullptr},
    {20400, "cpi", HostSlaveSolo, nullptr, nullptr},
    {406, "", HostClearSolos, nullptr, nullptr},
    {20406, "", HostClearSolos, nullptr, nullptr},
    {10406, "", nullptr, nullptr, nullptr},
    {450, "i", nullptr, nullptr, nullptr},
    {10450, "i", nullptr, nullptr, nullptr},
    {452, "ii", nullptr, nullptr, nullptr},
    {10452, "ii", nullptr, nullptr, nullptr},
    {454, "i", nullptr, nullptr, nullptr},
    {10454, "i", nullptr, nullptr, nullptr},
    // meters
    {10284, "m" METER, nullptr, nullptr, remoteChannelMeter},
    {10286, "m", nullptr, nullptr, remoteClearChannelMeter},
    {10288, "riiiii", nullptr, nullptr, remoteRecordMeter},
    {10290, "r", nullptr, nullptr, remoteResetRecordMeter},
    {10292, "a" METER, nullptr, nullptr, remoteAuxMasterMeter},
    {10294, "a", nullptr, nullptr, remoteClearAuxMasterMeter},
    {10296, "ci", nullptr, nullptr, remoteGainReduction},
    {10298, "c", nullptr, nullptr, remoteResetGainReduction},
    // message boxes and Esc
    {10600, "iixx", nullptr, nullptr, RemoteHostMessageBox},
    {600, "i", takeBoxAnswer, nullptr, nullptr},
    {20600, "iixx", HostSlaveMessageBox, nullptr, nullptr},
    {10602, "i", nullptr, takeBoxAnswer, nullptr},
    {10612, "", nullptr, nullptr, nullptr},
    {10614, "", nullptr, nullptr, nullptr},
    {610, "", nullptr, nullptr, nullptr},
    {10610, "", nullptr, nullptr, nullptr},
    {10604, "", nullptr, nullptr, nullptr},
};

}  // namespace

// Returns a pointer into the constant table, or nullptr for an id it lacks. The first match wins,
// so a second row with the same id would never be reached.
const NetLayout* FindNetLayout(std::int32_t id) {
    for (const NetLayout& l : kLayouts)
        if (l.id == id) return &l;
    return nullptr;
}

// Lends out the whole table and its length; the table is static, so the caller must not free it.
const NetLayout* NetLayouts(std::int32_t* count) {
    *count = std::int32_t(sizeof kLayouts / sizeof kLayouts[0]);
    return kLayouts;
}

// The solo parameter has a different number in each channel group: 102 for channels 0 to 47, 43
// for 48 to 53 and 39 from 54 on.
bool IsSoloParameter(std::int32_t channel, std::int32_t parameter) {
    if (channel < 48) return parameter == 102;
    if (channel < 54) return parameter == 43;
    return parameter == 39;
}

// Returns the bytes written, header included, or -1 if the id is unknown or is a 20400 that sets
// something other than solo. The caller has to provide the room, as no size is passed: the largest
// payload, "iixx" with two full texts, takes 8 + 2048 = 2056 bytes after the header. words needs
// an entry for each integer of the layout.
std::int32_t BuildNetMessage(std::int32_t id, std::uint8_t* out, const std::int32_t* words) {
    if (words == nullptr) words = netParams;
    const NetLayout* layout = FindNetLayout(id);
    if (layout == nullptr) return -1;
    if (id == 20400 && !IsSoloParameter(netParams[0], netParams[1])) return -1;
    std::int32_t at = kNetHeaderBytes, ints = 0, texts = 0;
    for (const char* k = layout->fields; *k != '\0'; ++k) {
        if (isText(*k)) {
            // The first text field comes from netText and a later one from netText2; a null
            // pointer is sent as an empty string.
            const char* text = texts++ == 0 ? netText : netText2;
            if (text == nullptr) text = "";
            // Stopping one short of the field size leaves room for the zero, so a text that was
            // cut still passes the receiver's check for a terminator.
            const std::size_t n = strnlen(text, fieldChars(*k) - 1);
            std::memcpy(out + at, text, n);
            out[at + std::int32_t(n)] = 0;
            at += std::int32_t(n) + 1;
        } else {
            // Integers past the sixteenth go out as 0 instead of being read beyond words[15].
            PutNetWord(out + at, ints < 16 ? words[ints] : 0);
            ++ints;
            at += 4;
        }
    }
    // The header is written last because the length is known only now, and it counts the payload
    // alone. Id 300, "in", with a five-letter name gives 4 + 6 = 10.
    PutNetWord(out, id);
    PutNetWord(out + 4, at - kNetHeaderBytes);
    return at;
}

// Gives kParseUnknown for an id without a layout, kParseBad for a payload that breaks its layout,
// and kParseOk otherwise. After kParseBad the fields may be partly filled and must not be used.
// Both texts start out empty, so they can be read even when the layout has none; integers are
// valid only below intCount.
std::int32_t ParseNetMessage(const NetFrame& frame, NetFields& fields) {
    const NetLayout* layout = FindNetLayout(frame.id);
    fields.id = frame.id;
    fields.intCount = 0;
    fields.text[0][0] = fields.text[1][0] = '\0';
    if (layout == nullptr) return kParseUnknown;
    std::int32_t at = 0, texts = 0;
    for (const char* k = layout->fields; *k != '\0'; ++k) {
        if (isText(*k)) {
            // The terminator has to lie within both the rest of the frame and the field size. at
            // never passes frame.length, so room cannot go negative. With no bytes left, memchr()
            // finds nothing and the missing string makes the message bad; an 'n' with 64 bytes and
            // no zero fails the same way.
            const std::size_t room = std::size_t(frame.length - at);
            const std::size_t limit = fieldChars(*k);
            const void* end = std::memchr(frame.payload + at, 0, room < limit ? room : limit);
            if (end == nullptr) return kParseBad;
            const std::size_t n = std::size_t(static_cast<const std::uint8_t*>(end) - (frame.payload + at));
            std::memcpy(fields.text[texts], frame.payload + at, n + 1);
            ++texts;
            at += std::int32_t(n) + 1;
        } else {
            // Tested before the read, so a missing or cut-off integer is never fetched from beyond
            // the payload.
            if (frame.length - at < 4) return kParseBad;
            const std::int32_t v = GetNetWord(frame.payload + at);
            if (!inRange(*k, v)) return kParseBad;
            fields.ints[fields.intCount++] = v;
            at += 4;
        }
    }
    // Bytes left over are an error too, so a payload has to match its layout exactly; for a layout
    // of "" the length must be 0.
    return at == frame.length ? kParseOk : kParseBad;
}

// Returns 0 when the frame was run or skipped and 1 when it has to be treated as bad. slot is used
// as an index only in the host role, where it must name the slot of the station that sent the
// frame; the handler gets it in every role.
std::int32_t RunStationFrame(std::int32_t slot, const NetFrame& frame) {
    NetFields fields;
    const std::int32_t parsed = ParseNetMessage(frame, fields);
    if (parsed == kParseUnknown) return 0;  // skipped by its length
    if (parsed == kParseBad) return 1;
    // Loaded once, so the choice of handler and the host checks below go by the same role even if
    // the mode changes meanwhile.
    const std::int32_t role = stationMode.load();
    const NetLayout* layout = FindNetLayout(frame.id);
    // Any role other than host and slave takes the remote column.
    NetHandler run = role == kStationHost    ? layout->host
                     : role == kStationSlave ? layout->slave
                                             : layout->remote;
    if (role == kStationHost) {
        // Nothing a station asks for runs before it said who it is.
        const bool registers = frame.id == MsgRegisterStation || frame.id == MsgRegisterSlave;
        if (stationSlots[slot].kind == 0 && !registers) return 1;
        // 20400 may change solo and nothing else. The layout accepts every parameter from 0 to
        // 119, so this is tested here: channel 10 with parameter 102 passes, with 101 it is bad.
        if (frame.id == 20400 && !IsSoloParameter(fields.ints[0], fields.ints[1])) return 1;
    }
    // Set just for the duration of the handler, so that what it calls can tell on whose behalf it
    // runs; both are cleared before returning.
    netExecuting = role;
    if (role == kStationHost) netServingSocket = std::int32_t(stationSlots[slot].socket);
    if (run != nullptr) run(slot, fields);
    netExecuting = 0;
    netServingSocket = 0;
    // Cleared only after the handler has run, so whoever waits for this id finds the reply's data
    // in place, such as netBoxAnswer after a box answer. It is cleared even if this role has no
    // handler for the id.
    if (frame.id == netReplyWaitId) netReplyWaitId = 0;
    return 0;
}
