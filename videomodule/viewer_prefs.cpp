// Reading and writing the viewer preferences file.
#include "videomodule/viewer_prefs.h"

#include <algorithm>
#include <cstring>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/ui/window.h"
#include "videomodule/le_fields.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

// Moves the viewer preferences between three forms: the fixed-layout record, the settings that
// hold their names as std::string, and the byte image of the file. Reading runs from defaults to
// image, lays the file's bytes over that image, decodes it and copies the result into the
// settings. Writing copies the settings back into the record first and then encodes it. Fields
// without a counterpart in the settings live in the record alone, so the record has to stay valid
// between the two calls.
ViewerPrefsRecord viewerPrefs{};
ViewerSettings viewerSettings{};
std::string moduleFolder = "C:\\";

using namespace le;

// Fields are laid down one after another with no offsets, so each put call has to move out past
// what it wrote, and the order here is the file format. The buffer must hold the whole record, end
// tag included, although the file takes less.
void EncodeViewerPrefs(const ViewerPrefsRecord& r, std::uint8_t* out) {
    putBytes(out, r.tag, sizeof r.tag);
    putBytes(out, r.lastFolder, sizeof r.lastFolder);
    putWords(out, r.viewerRect, 4);
    putBytes(out, r.fireWireName, sizeof r.fireWireName);
    // Writes fireWireDevice, dvOutputFormat and fireWireAdvance as one run. This and the other
    // multi-word calls on a single member depend on the members staying adjacent in the struct.
    putWords(out, &r.fireWireDevice, 3);
    putBytes(out, r.analogVideoName, sizeof r.analogVideoName);
    putWord(out, r.analogVideoDevice);
    putBytes(out, r.analogAudioName, sizeof r.analogAudioName);
    putWords(out, &r.analogAudioDevice, 3);
    putBytes(out, r.customVideoCodec, sizeof r.customVideoCodec);
    putBytes(out, r.customAudioCodec, sizeof r.customAudioCodec);
    putWords(out, &r.editModeAudio, 3);
    putWords(out, r.overlaySize, 2);
    // The six words run from overlayWasOn through keepSourceAspect.
    putWords(out, &r.overlayWasOn, 6);
    putBytes(out, r.endTag, sizeof r.endTag);
}

// Mirrors EncodeViewerPrefs call for call; a field added or moved in one has to change in the
// other, or everything after it shifts.
void DecodeViewerPrefs(const std::uint8_t* in, ViewerPrefsRecord& r) {
    getBytes(in, r.tag, sizeof r.tag);
    getBytes(in, r.lastFolder, sizeof r.lastFolder);
    getWords(in, r.viewerRect, 4);
    getBytes(in, r.fireWireName, sizeof r.fireWireName);
    getWords(in, &r.fireWireDevice, 3);
    getBytes(in, r.analogVideoName, sizeof r.analogVideoName);
    getWords(in, &r.analogVideoDevice, 1);
    getBytes(in, r.analogAudioName, sizeof r.analogAudioName);
    getWords(in, &r.analogAudioDevice, 3);
    getBytes(in, r.customVideoCodec, sizeof r.customVideoCodec);
    getBytes(in, r.customAudioCodec, sizeof r.customAudioCodec);
    getWords(in, &r.editModeAudio, 3);
    getWords(in, r.overlaySize, 2);
    getWords(in, &r.overlayWasOn, 6);
    getBytes(in, r.endTag, sizeof r.endTag);
    // Names from a foreign file end inside their fields.
    for (auto [text, bytes] : {std::pair<char*, std::size_t>{r.lastFolder, sizeof r.lastFolder},
                               {r.fireWireName, sizeof r.fireWireName},
                               {r.analogVideoName, sizeof r.analogVideoName},
                               {r.analogAudioName, sizeof r.analogAudioName},
                               {r.customVideoCodec, sizeof r.customVideoCodec},
                               {r.customAudioCodec, sizeof r.customAudioCodec}})
        text[bytes - 1] = '\0';
}

namespace {

// Joins folder and name with nothing between them, so the folder must already end in a backslash.
std::string prefsPath() { return moduleFolder + kPrefsFileName; }

// Builds the field in layers: zeros throughout, spaces up to padTo, then the text without its
// terminator. The 22-character opening tag with padTo 31 gives 22 characters, 9 spaces and a final
// zero in its 32 bytes. padTo has to stay below bytes for that zero to remain.
void putTag(char* field, std::size_t bytes, const char* tag, std::size_t padTo) {
    std::memset(field, 0, bytes);
    std::memset(field, ' ', padTo);
    std::memcpy(field, tag, std::strlen(tag));
}

}  // namespace

// The device numbers, overlay size and FireWire advance start from the values now in use rather
// than from constants, so a file that lacks them leaves them as they were.
void SetDefaultViewerPrefs() {
    ViewerPrefsRecord& r = viewerPrefs;
    // Clearing everything first gives empty names and zero for the flags that are not set below.
    std::memset(&r, 0, sizeof r);
    putTag(r.tag, sizeof r.tag, kPrefsTag, 31);
    CopyText(r.lastFolder, sizeof r.lastFolder, moduleFolder);
    r.fireWireDevice = viewerSettings.fireWireDevice;
    r.dvOutputFormat = 1;
    r.fireWireAdvance = fireWireFrameAdvance.load();
    r.analogVideoDevice = viewerSettings.analogVideoDevice;
    r.customDvType = 2;
    r.editModeAudio = 1;
    r.dvDecoderResolution = 1001;
    r.overlaySize[0] = viewerSettings.overlayWidth;
    r.overlaySize[1] = viewerSettings.overlayHeight;
    r.keepSourceAspect = 1;
    putTag(r.endTag, sizeof r.endTag, kPrefsEndTag, 15);
}

void ReadViewerPrefs() {
    SetDefaultViewerPrefs();
    const plat::FileH file =
        plat::createFile(prefsPath(), plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, plat::kFileAttributeNormal);
    if (file != plat::kInvalidFile) {
        std::uint8_t image[sizeof(ViewerPrefsRecord)];
        // The defaults are encoded into the buffer before the read, so it is complete whatever
        // length arrives.
        EncodeViewerPrefs(viewerPrefs, image);
        // A short file leaves the defaults after what it holds.
        std::uint32_t done = 0;
        // The buffer is 16 bytes longer than the file that WriteViewerPrefs makes, so the end tag
        // from the defaults survives such a read.
        plat::readFile(file, image, sizeof image, &done);
        plat::closeHandle(file);
        DecodeViewerPrefs(image, viewerPrefs);
    }
    const ViewerPrefsRecord& r = viewerPrefs;
    std::copy(std::begin(r.viewerRect), std::end(r.viewerRect), viewerRect);
    ViewerSettings& s = viewerSettings;
    s.fireWireName = r.fireWireName;
    s.fireWireDevice = r.fireWireDevice;
    s.dvOutputFormat = r.dvOutputFormat;
    // Holds the advance to its range: 45 becomes 30 and -2 becomes 0. The record keeps the number
    // as read until the next write copies the held value back.
    fireWireFrameAdvance.store(std::clamp(r.fireWireAdvance, 0, 30));
    s.keepSourceAspect = r.keepSourceAspect;
    s.analogVideoName = r.analogVideoName;
    s.analogVideoDevice = r.analogVideoDevice;
    s.analogAudioName = r.analogAudioName;
    s.analogAudioDevice = r.analogAudioDevice;
    s.customDvType = r.customDvType;
    s.customMuteAudio = r.customMuteAudio;
    s.customVideoCodec = r.customVideoCodec;
    s.customAudioCodec = r.customAudioCodec;
    s.overlayWidth = r.overlaySize[0];
    s.overlayHeight = r.overlaySize[1];
}

std::int32_t WriteViewerPrefs() {
    const plat::FileH file = plat::createFile(prefsPath(), plat::kGenericWrite, plat::kShareNone, plat::kCreateAlways,
                                              plat::kFileAttributeNormal);
    // Creating the file comes first, so a failure returns before the record or viewerRect has
    // changed.
    if (file == plat::kInvalidFile)
        return ShowWarning("Problem Creating Video Preferences File!");
    ViewerPrefsRecord& r = viewerPrefs;
    plat::Rect frame{};
    // Without a frame window, or when the query fails, viewerRect keeps its earlier values and
    // those are saved.
    if (frameWindow != plat::kNoHandle && plat::getWindowRect(frameWindow, frame)) {
        viewerRect[0] = frame.left;
        viewerRect[1] = frame.top;
        // The last two words are a size, not a corner: a frame from 100,50 to 740,530 is saved as
        // 100, 50, 640, 480.
        viewerRect[2] = frame.width();
        viewerRect[3] = frame.height();
    }
    std::copy(viewerRect, viewerRect + 4, r.viewerRect);
    const ViewerSettings& s = viewerSettings;
    CopyText(r.fireWireName, sizeof r.fireWireName, s.fireWireName);
    r.fireWireDevice = s.fireWireDevice;
    r.dvOutputFormat = s.dvOutputFormat;
    r.fireWireAdvance = fireWireFrameAdvance.load();
    CopyText(r.analogVideoName, sizeof r.analogVideoName, s.analogVideoName);
    r.analogVideoDevice = s.analogVideoDevice;
    CopyText(r.analogAudioName, sizeof r.analogAudioName, s.analogAudioName);
    r.analogAudioDevice = s.analogAudioDevice;
    r.customDvType = s.customDvType;
    r.customMuteAudio = s.customMuteAudio;
    CopyText(r.customVideoCodec, sizeof r.customVideoCodec, s.customVideoCodec);
    CopyText(r.customAudioCodec, sizeof r.customAudioCodec, s.customAudioCodec);
    r.overlaySize[0] = s.overlayWidth;
    r.overlaySize[1] = s.overlayHeight;
    r.keepSourceAspect = s.keepSourceAspect;
    // The three output states are reduced to 0 or 1 and caught at the moment of saving.
    r.overlayWasOn = overlayOutputOn.load() != 0 ? 1 : 0;
    r.fireWireWasOn = fireWireOutputOn.load() != 0 ? 1 : 0;
    r.extendedWasOn = extendedMonitorOn.load() != 0 ? 1 : 0;
    std::uint8_t image[sizeof(ViewerPrefsRecord)];
    EncodeViewerPrefs(r, image);
    std::uint32_t done = 0;
    // Stops short of the end tag, and a partial write counts as a failure.
    const bool written = plat::writeFile(file, image, kPrefsFileBytes, &done) && done == kPrefsFileBytes;
    plat::closeHandle(file);
    // These flags describe the saved moment, so they are cleared in memory once the image has been
    // made.
    r.overlayWasOn = r.fireWireWasOn = r.extendedWasOn = 0;
    if (!written) return ShowWarning("Problem Creating Video Preferences File!");
    return ShowHostMessageBox("Video Preferences Have Been Saved", "INFORMATION", kBoxInformation, kButtonsOk);
}

}  // namespace ocellar
