// Record meters: arming a track opens a meter with an input (remembered, or
// the next free one in the style of the last choice) and a take file named
// after the session and the track; disarming remembers the input. The set of
// open meters can be kept as a record template and re-armed elsewhere.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "engine/console_link.h"
#include "engine/engine_buffers.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "sync/stations.h"
#include "views/multitrack.h"

// A slot is free while its track is -1. An open slot holds the track, the input word and index,
// and the take path, and it owns marks in the in-use tables below or in the device tables. Those
// marks must be given back before the slot's input is changed or dropped.
RecordMeter recordMeters[kMaxRecordMeters];
std::atomic<std::int32_t> recordMeterCount{0};
std::int32_t recordMeterOrder[kMaxRecordMeters] = {-1};
// Nonzero while a meter records from that channel. TakeChannel sets the mark and ClearInputMarks
// clears it, so two meters cannot hold the same channel.
std::int32_t channelRecordInUse[128]{};
std::atomic<std::int32_t> channelRecordTap[128]{};
std::int32_t trackRecordArmed[48]{};
// Rows 0 to 47 belong to the tracks and row 48 to the sound file meter. Each row holds an input
// word and an index, and -1 in either one means nothing is remembered.
std::int32_t trackRememberedInput[49][2] = {
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
// Word and index of the last input given out, requested ones included. AutoAssign reads them to
// decide which kind of input to look for and where to start.
std::int32_t lastAutoInputWord = -1;
std::int32_t lastAutoInputIndex = -1;
std::int32_t recordTemplateFirstTrack = -1;
char takeBaseName[260]{};
char sfRecordFileName[260]{};
char lastExportFolder[260]{};
std::int32_t recordPacking = 2;
std::uint32_t sfRecordRate = 44100;
std::uint32_t sfRecordBits = 16;
RecordTemplate recordTemplate{};

namespace {

// The mark recording leaves in the device in-use tables. Release compares against it, so a mark
// set with another value stays in place.
constexpr std::int32_t kMarkRecord = 10;
constexpr std::int32_t kMonoModeParam = 4;
constexpr std::int32_t kInputSourceParam = 0;
constexpr std::int32_t kMaxChannelIndex = 128;

bool IsSoundFileMeter(std::int32_t meter) { return recordMeters[meter].track == kSoundFileMeterTrack; }
bool ValidMeter(std::int32_t meter) { return meter >= 0 && meter < kMaxRecordMeters; }

// Arming allocates and frees rings; no record state may run meanwhile.
bool RecordStateRunning() {
    // Record-ready counts as running too. The arm and disarm calls therefore handle that state
    // first, by stopping the engine, and only then use this test to refuse the other two.
    const std::int32_t s = engineState.load();
    return s == kEngineRecording || s == kEngineRecordingWithPlay || s == kEngineRecordReady;
}

// True on a remote station acting on its own behalf: the callers then send the request off and
// change nothing locally. With netExecuting set, the same call runs through locally instead of
// being sent again.
bool RemoteAsks() { return stationMode.load() == kStationRemote && netExecuting == 0; }

void TellRemote(std::int32_t message, std::int32_t a, std::int32_t b, std::int32_t c) {
    netParams[0] = a, netParams[1] = b, netParams[2] = c;
    SendRemoteMessage(message);
}
void TellRemotes(std::int32_t message, std::int32_t a, std::int32_t b, std::int32_t c) {
    // Only a host passes changes on, so callers can use this unconditionally at the end of an
    // operation.
    if (stationMode.load() != kStationHost) return;
    netParams[0] = a, netParams[1] = b, netParams[2] = c;
    SendHostMessage(message + kToStations, 0, kToAllRemotes);
}

bool DevicePresent(std::int32_t d) { return d >= 0 && d < 12 && prefs.waveInIds[d] >= 0; }

// The word a channel input gets from its mono mode.
std::int32_t ChannelWord(std::int32_t channel) {
    // Mode 0 gives the stereo word, mode 4 the right one and every other mode the left one. A
    // channel beyond the mixer's own, with no link active, keeps mode 0 and so counts as stereo.
    std::int32_t mode = 0;
    if (qdvLinkActive.load() != 0) {
        const std::int32_t channels = SendQdvCommand(110, 0);
        if (channel >= channels) return std::int32_t(kRecordInputMixerStereo);  // a console record bus
        mode = SendQdvCommand(114, channel);
    } else if (channel < kMixerChannels) {
        mode = mixerParams[channel][kMonoModeParam];
    }
    if (mode == 0) return std::int32_t(kRecordInputMixerStereo);
    return std::int32_t(mode == 4 ? kRecordInputMixerRight : kRecordInputMixerLeft);
}

bool TakeChannel(std::int32_t channel) {
    // Out of range or already taken returns false with nothing marked, so a caller can simply try
    // the next channel. Without the link only channels 0 to 47 can be had; with it, 0 to 127.
    if (channel < 0 || channel >= kMaxChannelIndex || channelRecordInUse[channel] != 0) return false;
    if (qdvLinkActive.load() == 0 && channel >= 48) return false;
    channelRecordInUse[channel] = 1;
    return true;
}

bool TakeDevice(std::uint32_t word, std::int32_t d) {
    if (!DevicePresent(d)) return false;
    // A stereo word needs both sides and a mono word just its own. If the left side of device 2 is
    // taken, stereo on device 2 is refused while its right side can still be had.
    const bool left = word == kRecordInputStereo || word == kRecordInputLeft;
    const bool right = word == kRecordInputStereo || word == kRecordInputRight;
    // Both sides are tested before either is marked, so a refusal never leaves half a device
    // occupied.
    if ((left && inputLeftInUse[d] != 0) || (right && inputRightInUse[d] != 0)) return false;
    if (left) inputLeftInUse[d] = kMarkRecord;
    if (right) inputRightInUse[d] = kMarkRecord;
    return true;
}

// Gives back what the meter's word and index say it holds. It leaves those two fields alone, so it
// must run before they are overwritten; afterwards the old marks could no longer be found.
void ClearInputMarks(std::int32_t meter) {
    RecordMeter& m = recordMeters[meter];
    const auto word = static_cast<std::uint32_t>(m.inputWord);
    const std::int32_t i = m.inputIndex;
    // The test for -1 has to come before the comparison below: as an unsigned word -1 is the
    // largest value and would pass for a mixer input.
    if (m.inputWord == -1 || i < 0) return;
    if (word >= kRecordInputMixerStereo) {
        if (i < kMaxChannelIndex) channelRecordInUse[i] = 0;
        return;
    }
    if (i >= 12) return;
    if ((word == kRecordInputStereo || word == kRecordInputLeft) && inputLeftInUse[i] == kMarkRecord) inputLeftInUse[i] = 0;
    if ((word == kRecordInputStereo || word == kRecordInputRight) && inputRightInUse[i] == kMarkRecord)
        inputRightInUse[i] = 0;
}

// The automatic choice continues in the style of the last one.
bool AutoAssign(std::int32_t& word, std::int32_t& index) {
    // The link forces channels whatever was chosen last. The explicit test for -1 keeps "nothing
    // chosen yet" from reading as a mixer word once it is cast to unsigned.
    const bool channels = qdvLinkActive.load() != 0 ||
                          (lastAutoInputWord != -1 && static_cast<std::uint32_t>(lastAutoInputWord) >= kRecordInputMixerStereo);
    // The search starts at the last index itself, not one past it, and does not wrap round. If
    // that input is still held it is skipped, and inputs below it are not tried until
    // ArmRecordTrack sets the index back to 0 for a first meter.
    const std::int32_t from = lastAutoInputIndex < 0 ? 0 : lastAutoInputIndex;
    if (channels && lastAutoInputWord != -1) {
        for (std::int32_t c = from; c < 48; ++c)
            if (TakeChannel(c)) return word = ChannelWord(c), index = c, true;
        return false;
    }
    if (channels) {  // linked, nothing chosen yet
        for (std::int32_t c = 0; c < 48; ++c)
            if (TakeChannel(c)) return word = ChannelWord(c), index = c, true;
        return false;
    }
    const auto last = static_cast<std::uint32_t>(lastAutoInputWord);
    // Whole stereo devices are the choice both after a stereo one and when there is no earlier
    // choice, in which case the search begins at device 0.
    if (lastAutoInputWord == -1 || last == kRecordInputStereo) {
        for (std::int32_t d = lastAutoInputWord == -1 ? 0 : from; d < 12; ++d)
            if (TakeDevice(kRecordInputStereo, d)) return word = 0, index = d, true;
        return false;
    }
    // Mono inputs fill L, R, L, R device by device.
    for (std::int32_t d = from; d < 12; ++d) {
        // Starting again at the same device is what makes the pairs work: after the left side of
        // device 2 this test fails and the right side of 2 is taken, and the next call finds both
        // held and moves on to the left side of 3.
        if (TakeDevice(kRecordInputLeft, d)) return word = std::int32_t(kRecordInputLeft), index = d, true;
        if (TakeDevice(kRecordInputRight, d)) return word = std::int32_t(kRecordInputRight), index = d, true;
    }
    return false;
}

// Channels and devices are counted separately, so index 20 is valid with a mixer word and out of
// range with a device word.
bool IndexInRange(std::uint32_t word, std::int32_t index) {
    if (word >= kRecordInputMixerStereo) return index >= 0 && index < (qdvLinkActive.load() != 0 ? 128 : 48);
    return index >= 0 && index < 12;
}

bool SamePath(const char* a, const char* b) {
    // Letter case is ignored, as Windows file names do. The casts keep characters above 127 from
    // reaching tolower as negative values, which it does not accept.
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // Equal only if both strings ended together; a path that is merely the beginning of the other
    // does not match.
    return *a == *b;
}

// Where the file name starts and its extension begins (or the end).
void SplitName(const char* path, std::size_t& name, std::size_t& dot) {
    const char* slash = std::strrchr(path, '\\');
    name = slash != nullptr ? std::size_t(slash - path) + 1 : 0;
    // The dot is looked for after the last backslash, so a dot in a folder name is no extension.
    // For D:\a.b\take the name starts at 7 and the extension at 11, the end of the string.
    const char* d = std::strrchr(path + name, '.');
    dot = d != nullptr ? std::size_t(d - path) : std::strlen(path);
}

// The whole path or an empty one: a cut take path would record into another file.
bool ComposePath(char* out, const char* stem, const char* suffix, const char* extension) {
    const std::size_t a = std::strlen(stem), b = std::strlen(suffix), c = std::strlen(extension);
    // The terminator needs the last of the 260 bytes, so 259 characters are the most that fit. A
    // stem of 253 with "_a" and ".wav" just passes; one of 254 is refused.
    if (a + b + c >= 260) {
        out[0] = '\0';
        return false;
    }
    std::memmove(out, stem, a);
    std::memmove(out + a, suffix, b);
    std::memmove(out + a + b, extension, c + 1);
    return true;
}

void CutExtension(char* path) {
    std::size_t name = 0, dot = 0;
    SplitName(path, name, dot);
    path[dot] = '\0';
}

// The base of new take names without extension; false when it does not fit.
bool BaseFromSession(char* base, bool soundFile) {
    char from[260] = {};
    // The open session names the takes. Without one, a track uses "Untitled" in the last session
    // folder if that is known; the sound file meter skips that step and goes to the Audio folder
    // under the program folder.
    if (sessionPath[0] != '\0') std::snprintf(from, sizeof from, "%s", sessionPath);
    else if (!soundFile && lastSessionFolder[0] != '\0') {
        if (std::snprintf(from, sizeof from, "%sUntitled.wav", lastSessionFolder) >= 260) return false;
    } else if (std::snprintf(from, sizeof from, "%sAudio\\Untitled.wav", programFolder) >= 260) {
        return false;
    }
    // A record folder set in the preferences replaces the folder but keeps the file name. A
    // session D:\Songs\Demo.ses with the folder E:\Rec gives the base E:\Rec\Demo.
    if (prefs.soundFileRecordPath[0] != '\0') {
        char name[260];
        GetFileNamePart(from, name);
        char folder[260];
        std::snprintf(folder, sizeof folder, "%.259s", prefs.soundFileRecordPath);
        const std::size_t n = std::strlen(folder);
        // The separator is added only where it is missing and there is room for it and the
        // terminator.
        if (n > 0 && folder[n - 1] != '\\' && n + 1 < sizeof folder) std::strcat(folder, "\\");
        if (std::snprintf(from, sizeof from, "%s%s", folder, name) >= 260) return false;
    }
    CutExtension(from);
    std::snprintf(base, 260, "%s", from);
    return true;
}

std::uint32_t ExpectedRate(std::int32_t meter, std::int32_t pending) {
    // Pending names are judged by the values in recordSetup, live ones by the session's settings
    // or, for the sound file meter, by its own.
    if (pending != 0) return recordSetup.rate;
    return IsSoundFileMeter(meter) ? sfRecordRate : sessionSampleRate;
}
std::int32_t ExpectedFormat(std::int32_t meter, std::int32_t pending) {
    const std::uint32_t bits = pending != 0 ? recordSetup.bits : IsSoundFileMeter(meter) ? sfRecordBits : sessionBits;
    // Mono or stereo comes from the meter's input word, so the input has to be assigned before a
    // take name is checked against an existing file.
    return SampleFormatFromBits(std::int32_t(bits), IsMonoRecordInput(recordMeters[meter].inputWord) ? 1 : 0,
                                pending != 0 ? recordSetup.packing : recordPacking);
}

// "_a" before the extension while another open meter takes the same file.
bool MakeUnique(std::int32_t meter, char* path) {
    // Each round adds two characters and then compares with all meters again, so the loop ends
    // with a free name or one too long to compose. A second meter on Take.wav gets Take_a.wav and
    // a third Take_a_a.wav.
    for (;;) {
        bool taken = false;
        for (std::int32_t o = 0; o < kMaxRecordMeters && !taken; ++o)
            taken = o != meter && recordMeters[o].track != -1 && SamePath(recordMeters[o].takePath, path);
        if (!taken) return true;
        std::size_t name = 0, dot = 0;
        SplitName(path, name, dot);
        char stem[260], extension[260];
        std::snprintf(stem, sizeof stem, "%.*s", int(dot), path);
        std::snprintf(extension, sizeof extension, "%s", path + dot);
        if (!ComposePath(path, stem, "_a", extension)) return false;
    }
}

// Keep also covers the case where there is no file to open; Mismatch makes CheckTakeFileName look
// for another name.
enum class FileMatch { Keep, Mismatch };

// Whether an existing file at path may take this meter's recording as it stands.
FileMatch CheckExisting(std::int32_t meter, const char* path, std::int32_t pending) {
    plat::FileH h = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite, plat::kOpenExisting, 0);
    // A file that does not open, which includes one that does not exist, is no obstacle to the
    // name.
    if (h == plat::kInvalidFile) return FileMatch::Keep;
    std::uint64_t size = 0;
    plat::getFileSize(h, size);
    SoundFileInfo info{};
    info.index = -3;
    info.handle = h;
    ReadSoundFileHeader(&info);
    plat::closeHandle(h);
    if (size == 0 || info.dataOffset < 0) return FileMatch::Keep;  // empty or unreadable: left as it is
    if (info.dataOffset == 0) return FileMatch::Mismatch;          // not audio: never written into
    // Format and rate must both agree; a 44100 file is a mismatch for a meter expecting 48000 even
    // if the sample format is the same.
    return info.formatCode == ExpectedFormat(meter, pending) && info.sampleRate == ExpectedRate(meter, pending)
               ? FileMatch::Keep
               : FileMatch::Mismatch;
}

// A track's header row drawn again, so that its Record button shows pressed
// or released on the window at once (the buttons alone go to the back buffer).
void RedrawTrackRecordButton(std::int32_t track) {
    if (mtView.hwnd == 0) return;
    for (std::int32_t row = 0; row < kMtTrackCount; ++row)
        if (trackOrder[row] == track) DrawMtRow(row, 1);
}

}  // namespace

std::int32_t FindMeterOfTrack(std::int32_t track) {
    // Free slots carry track -1, so a search for -1 is made to fail here instead of returning the
    // first free slot.
    for (std::int32_t m = 0; m < kMaxRecordMeters; ++m)
        if (recordMeters[m].track == track && track != -1) return m;
    return -1;
}

void RebuildRecordMeterOrder() {
    // The sound file meter comes first, then the armed tracks from the top row down, and the rest
    // is filled with -1. With tracks 5 and 2 on the rows in that order, the meter of 5 precedes
    // that of 2. Both the armed flag and the meter's track must be up to date before this runs.
    std::int32_t n = 0;
    const std::int32_t sf = FindMeterOfTrack(kSoundFileMeterTrack);
    if (sf >= 0) recordMeterOrder[n++] = sf;
    for (std::int32_t row = 0; row < kMtTrackCount && n < kMaxRecordMeters; ++row) {
        const std::int32_t track = trackOrder[row];
        if (track < 0 || track >= 48 || trackRecordArmed[track] == 0) continue;
        const std::int32_t m = FindMeterOfTrack(track);
        if (m >= 0) recordMeterOrder[n++] = m;
    }
    for (std::int32_t i = n; i < kMaxRecordMeters; ++i) recordMeterOrder[i] = -1;
}

void AssignRecordMeterInput(std::int32_t meter, std::int32_t inputWord, std::int32_t inputIndex) {
    // Marks held from an earlier input are not released here. A caller changing the input of an
    // open meter must call ClearInputMarks first, or the meter's own marks would block its
    // request.
    if (!ValidMeter(meter)) return;
    RecordMeter& m = recordMeters[meter];
    std::int32_t word = -1, index = -1;
    const auto w = static_cast<std::uint32_t>(inputWord);
    // A request out of range is no request: the automatic choice serves.
    if (inputWord != -1 && IndexInRange(w, inputIndex)) {
        if (qdvLinkActive.load() != 0 || w >= kRecordInputMixerStereo) {
            // For a channel only the index of the request counts; the word is worked out again
            // from the channel's mono mode. Under the link this holds for device words as well.
            if (TakeChannel(inputIndex)) word = ChannelWord(inputIndex), index = inputIndex;
        } else if ((w == kRecordInputStereo || w == kRecordInputLeft || w == kRecordInputRight) && TakeDevice(w, inputIndex)) {
            word = inputWord, index = inputIndex;
        }
    }
    // A requested input that is already taken ends up here as well and gets the automatic choice.
    // If nothing is free the meter stays open with -1 for both fields, and the memory of the last
    // choice is unchanged.
    if (word == -1 && !AutoAssign(word, index)) {
        m.inputWord = m.inputIndex = -1;
        return;
    }
    m.inputWord = word;
    m.inputIndex = index;
    lastAutoInputWord = word;
    lastAutoInputIndex = index;
}

void BuildTakePath(std::int32_t meter, std::int32_t pending) {
    if (!ValidMeter(meter)) return;
    RecordMeter& m = recordMeters[meter];
    // Files opened under the old name are closed before the name goes, for a pending path too.
    CloseMeterTakeFiles(meter);
    char* out = pending != 0 ? m.pendingTakePath : m.takePath;
    // Emptied first, so every early return below leaves an empty path and not the previous one.
    out[0] = '\0';
    if (IsSoundFileMeter(meter)) {
        if (sfRecordFileName[0] != '\0') {
            std::snprintf(out, 260, "%s", sfRecordFileName);
            return;
        }
        char base[260];
        if (BaseFromSession(base, true)) ComposePath(out, base, "_SF", ".wav");
        return;
    }
    // This points at the shared base itself. When it is empty the next line fills it in place, and
    // the meters named afterwards reuse the same base.
    char* base = pending != 0 ? recordSetup.base : takeBaseName;
    if (base[0] == '\0' && !BaseFromSession(base, false)) return;
    char suffix[64];
    // A labelled track uses up to 23 characters of its label, any other its number counted from 1.
    // Base E:\Rec\Demo and unlabelled track 4 give E:\Rec\Demo_Track05.wav.
    const char* label = m.track >= 0 && m.track < kChannelLabels ? channelLabels[m.track] : "";
    if (label[0] != '\0') std::snprintf(suffix, sizeof suffix, "_%.23s", label);
    else std::snprintf(suffix, sizeof suffix, "_Track%02u", static_cast<unsigned>(m.track + 1));
    // Starts after the underscore, so only the label part is handed over for cleaning.
    SanitizeFileName(suffix + 1);
    // A name that would not fit stays empty: the start then fails with the file message.
    if (!ComposePath(out, base, suffix, ".wav")) out[0] = '\0';
}

bool ComputeTakeBaseName(char* base) { return BaseFromSession(base, false); }

void TagTakeFileName(std::int32_t meter, std::int32_t format, std::uint32_t rate) {
    if (!ValidMeter(meter)) return;
    // Works on the live path only, which is why CheckTakeFileName puts a pending path there for
    // the duration of the call.
    char* path = recordMeters[meter].takePath;
    std::size_t name = 0, dot = 0;
    SplitName(path, name, dot);
    char extension[260], stem[260];
    std::snprintf(extension, sizeof extension, "%s", path + dot);
    std::snprintf(stem, sizeof stem, "%.*s", int(dot), path);
    // Only the file name is cut at its tag: a folder may hold "__" itself.
    if (char* tag = std::strstr(stem + name, "__")) *tag = '\0';
    char suffix[64] = {};
    // The new tag is the format name followed by the rate. Since an older tag was cut off above, a
    // name tagged again for another format does not grow a second one.
    GetSampleFormatName(format, suffix, 1);
    char tagged[96];
    std::snprintf(tagged, sizeof tagged, "%s_%u", suffix, rate);
    if (!ComposePath(path, stem, tagged, extension)) path[0] = '\0';
}

// Returns 0 with a path that can be recorded to, or 1 with the path empty. The path may come back
// changed, by "_a" or by a format tag, so callers must read it again afterwards.
std::int32_t CheckTakeFileName(std::int32_t meter, std::int32_t pending) {
    if (!ValidMeter(meter)) return 1;
    RecordMeter& m = recordMeters[meter];
    char* path = pending != 0 ? m.pendingTakePath : m.takePath;
    if (path[0] == '\0') return 1;
    CloseMeterTakeFiles(meter);
    // Tagging once settles any format: a tagged name that still does not fit is
    // refused rather than tagged again.
    for (std::int32_t attempt = 0; attempt < 2; ++attempt) {
        // Runs again after tagging, because the tagged name may itself belong to another open
        // meter.
        if (!MakeUnique(meter, path)) {
            path[0] = '\0';
            return 1;
        }
        if (CheckExisting(meter, path, pending) == FileMatch::Keep) return 0;
        if (attempt == 1) break;
        if (pending != 0) {
            char live[260];
            // The live path is set aside while the pending one takes its place for tagging, then
            // both go back. Both buffers are copied whole, and path still points at the pending
            // one, so the test for an empty name below sees the result.
            std::memcpy(live, m.takePath, sizeof live);
            std::memcpy(m.takePath, m.pendingTakePath, sizeof live);
            TagTakeFileName(meter, ExpectedFormat(meter, pending), ExpectedRate(meter, pending));
            std::memcpy(m.pendingTakePath, m.takePath, sizeof live);
            std::memcpy(m.takePath, live, sizeof live);
        } else {
            TagTakeFileName(meter, ExpectedFormat(meter, pending), ExpectedRate(meter, pending));
        }
        if (path[0] == '\0') return 1;
    }
    path[0] = '\0';
    return 1;
}

void ArmRecordTrack(std::int32_t track, std::int32_t inputWord, std::int32_t inputIndex) {
    // A track that is already armed is left alone, so there is at most one meter for each track.
    if (track == kSoundFileMeterTrack ? sfRecordArmed.load() != 0 : (track < 0 || track >= 48 || trackRecordArmed[track] != 0))
        return;
    // Nothing has been changed at this point.
    if (RemoteAsks()) return TellRemote(MsgArmTrack, track, inputWord, inputIndex);
    if (engineState.load() == kEngineRecordReady) {
        // The rings change only between runs: the arm happens after a stop and record-ready comes back.
        savedEngineState = kEngineRecordReady;
        StopEngineThen(kStopEndOfPlay, {kAfterStopArmRecordTrack, {track, inputWord, inputIndex}});
        return;
    }
    if (RecordStateRunning()) return;
    std::int32_t meter = -1;
    for (std::int32_t m = 0; m < kMaxRecordMeters && meter < 0; ++m)
        if (recordMeters[m].track == -1) meter = m;
    if (meter < 0) return;
    RecordMeter& m = recordMeters[meter];
    // The first meter of a new set searches from index 0 again, but in the style of the last
    // choice, since only the index is reset.
    if (recordMeterCount == 0) lastAutoInputIndex = 0;
    if (track == kSoundFileMeterTrack) sfRecordArmed = 1;
    else trackRecordArmed[track] = 1;
    // The new meter goes to the end of the order. For a track the rebuild below then sorts it by
    // row; the sound file meter keeps this place until the next rebuild.
    if (recordMeterCount < kMaxRecordMeters) recordMeterOrder[recordMeterCount] = meter;
    ++recordMeterCount;
    m.track = track;
    const std::int32_t* remembered = trackRememberedInput[track == kSoundFileMeterTrack ? 48 : track];
    // The remembered input serves only when the caller asked for none at all, and only if both of
    // its halves are set. It goes through the same checks as any request, so if another meter has
    // taken it meanwhile, the automatic choice steps in.
    if (inputWord == -1 && inputIndex == -1 && remembered[0] != -1 && remembered[1] != -1)
        inputWord = remembered[0], inputIndex = remembered[1];
    // The order of these steps matters: the input decides between mono and stereo, the name check
    // needs that to judge an existing file, and BuildTakePath needs the track set above.
    AssignRecordMeterInput(meter, inputWord, inputIndex);
    BuildTakePath(meter, 0);
    CheckTakeFileName(meter, 0);
    AllocateRecordBuffers(meter);
    if (track != kSoundFileMeterTrack) {
        RebuildRecordMeterOrder();
        RedrawTrackRecordButton(track);
    }
    ShowRecordWindowForNewMeter();
    retakeAvailable = 0;
    // The remotes are told the input the meter really got, not the one requested, so that an
    // automatic choice made here is passed on as an explicit one.
    TellRemotes(MsgArmTrack, track, m.inputWord, m.inputIndex);
    PostCtrlOut(0, track, 1017, 0);
    if (recordMeterCount == 1) PostCtrlOut(0, 0, 1178, multiTakeMode);
}

void ReleaseRecordMeter(std::int32_t meter) {
    // Frees the slot and its input only. Take files, rings, the armed flag and the meter count are
    // left to the caller, as DisarmRecordTrack shows.
    if (!ValidMeter(meter)) return;
    RecordMeter& m = recordMeters[meter];
    ClearInputMarks(meter);
    m.track = m.inputWord = m.inputIndex = -1;
    m.takePath[0] = m.pendingTakePath[0] = '\0';
    std::int32_t n = 0;
    // Closes the gap in place: n never runs ahead of i, so no entry is overwritten before it has
    // been read. Order 3, 1, 4 without meter 1 becomes 3, 4.
    for (std::int32_t i = 0; i < kMaxRecordMeters; ++i)
        if (recordMeterOrder[i] != -1 && recordMeterOrder[i] != meter) recordMeterOrder[n++] = recordMeterOrder[i];
    for (std::int32_t i = n; i < kMaxRecordMeters; ++i) recordMeterOrder[i] = -1;
}

void DisarmRecordTrack(std::int32_t track) {
    const std::int32_t meter = FindMeterOfTrack(track);
    if (meter < 0) return;
    if (RemoteAsks()) return TellRemote(MsgDisarmTrack, track, 0, 0);
    if (engineState.load() == kEngineRecordReady) {
        savedEngineState = kEngineRecordReady;
        StopEngineThen(kStopEndOfPlay, {kAfterStopDisarmRecordTrack, {track}});
        return;
    }
    if (RecordStateRunning()) return;
    RecordMeter& m = recordMeters[meter];
    std::int32_t* remembered = trackRememberedInput[track == kSoundFileMeterTrack ? 48 : track];
    // Saved before the release below, which sets both fields to -1. A meter that had no input
    // stores -1, and the next arming then chooses automatically.
    remembered[0] = m.inputWord;
    remembered[1] = m.inputIndex;
    // Files and rings are dealt with while the slot still belongs to the track; after the release
    // it counts as free.
    CloseMeterTakeFiles(meter);
    FreeRecordBuffers(meter);
    ReleaseRecordMeter(meter);
    if (track == kSoundFileMeterTrack) sfRecordArmed = 0;
    else trackRecordArmed[track] = 0;
    if (recordMeterCount > 0) --recordMeterCount;
    RebuildRecordMeterOrder();
    if (track != kSoundFileMeterTrack) RedrawTrackRecordButton(track);
    UpdateRecordWindowAfterDisarm();
    TellRemotes(MsgDisarmTrack, track, 0, 0);
    PostCtrlOut(0, track, 1017, 0);
    if (recordMeterCount == 0) PostCtrlOut(0, 0, 1158, std::int32_t(prefs.autoRewind));
}

void SetRecordMeterInput(std::int32_t meter, std::int32_t inputWord, std::int32_t inputIndex) {
    if (!ValidMeter(meter) || recordMeters[meter].track == -1) return;
    if (RemoteAsks()) return TellRemote(MsgRecordMeterSource, meter, inputWord, inputIndex);
    // The run reads the meters' inputs; a change waits for no run.
    if (engineState.load() == kEngineRecording || engineState.load() == kEngineRecordingWithPlay) return;
    // The meter's own marks go first so that it can ask for part of what it holds. A meter on
    // stereo device 1 asking for the left side of 1 would otherwise be refused by its own mark.
    ClearInputMarks(meter);
    recordMeters[meter].inputWord = recordMeters[meter].inputIndex = -1;
    AssignRecordMeterInput(meter, inputWord, inputIndex);
    // The new input may change mono to stereo or back, so the name is built afresh and checked
    // against the format now expected.
    BuildTakePath(meter, 0);
    CheckTakeFileName(meter, 0);
    RedrawRecordWindow();
    TellRemotes(MsgRecordMeterSource, meter, recordMeters[meter].inputWord, recordMeters[meter].inputIndex);
    retakeAvailable = 0;
}

void MoveRecordMeterToTrack(std::int32_t meter, std::int32_t track) {
    if (!ValidMeter(meter) || track < 0 || track >= 48) return;
    RecordMeter& m = recordMeters[meter];
    // A free slot cannot be moved, and a target that already has a meter is refused, which also
    // covers a move to the same track.
    if (m.track < 0 || trackRecordArmed[track] != 0) return;
    if (RemoteAsks()) return TellRemote(MsgRecordMeterTrack, meter, track, 0);
    const std::int32_t state = engineState.load();
    // Idle alone is not enough; the engine must have stopped running as well. Otherwise the move
    // is queued behind a stop, if editing while running is allowed, or dropped.
    if (state != kEngineIdle || engineRunning.load() != 0) {
        if (editWhileRunning == 0) return;
        savedEngineState = state;
        StopEngineThen(kStopEndOfPlay, {kAfterStopMoveRecordMeter, {meter, track}});
        return;
    }
    const std::int32_t old = m.track;
    // The meter keeps its slot and its input, and the input level is copied to the new track. Both
    // armed flags must change before the rebuild, which finds the meters through them.
    trackRecordArmed[old] = 0;
    m.track = track;
    recordInputLevels[track] = recordInputLevels[old];
    trackRecordArmed[track] = 1;
    RebuildRecordMeterOrder();
    BuildTakePath(meter, 0);
    CheckTakeFileName(meter, 0);
    RedrawTrackRecordButton(old);
    RedrawTrackRecordButton(track);
    RedrawRecordWindow();
    TellRemotes(MsgRecordMeterTrack, meter, track, 0);
    retakeAvailable = 0;
}

void RefreshMixerChannelRecordInputs() {
    for (std::int32_t meter = 0; meter < kMaxRecordMeters; ++meter) {
        RecordMeter& m = recordMeters[meter];
        if (m.track == -1 || m.inputWord == -1 || static_cast<std::uint32_t>(m.inputWord) < kRecordInputMixerStereo) continue;
        const std::int32_t word = m.inputWord, index = m.inputIndex;
        // The channel is given back and asked for again at the same index, so the meter normally
        // keeps it and only its word follows the current mono mode. Take names are not rebuilt
        // here.
        ClearInputMarks(meter);
        AssignRecordMeterInput(meter, word, index);
    }
}

void ArmTrackForRecord(std::int32_t track) {
    if (track == kSoundFileMeterTrack) {
        if (sfRecordArmed.load() != 0) return;
        const bool any = recordTemplate.count > 0;
        // The sound file meter takes the input of the template's first entry, or an automatic one
        // if there is no template, however many meters are open.
        ArmRecordTrack(track, any ? std::int32_t(recordTemplate.meters[0].inputWord) : -1,
                       any ? recordTemplate.meters[0].inputIndex : -1);
        return;
    }
    if (track < 0 || track >= 48 || trackRecordArmed[track] != 0) return;
    // The template is laid out only by the first arming of a set. Once a meter is open, or without
    // a template, the track is armed alone.
    if (recordMeterCount != 0 || recordTemplate.count <= 0) {
        ArmRecordTrack(track, -1, -1);
        return;
    }
    // The clicked track's row is where the template begins. A track found on no row leaves row at
    // the end, and the loop below arms nothing.
    std::int32_t row = 0;
    while (row < kMtTrackCount && trackOrder[row] != track) ++row;
    for (std::int32_t e = 0; e < recordTemplate.count && e < kMaxRecordMeters && row < kMtTrackCount; ++e) {
        const RecordTemplateMeter& t = recordTemplate.meters[e];
        ArmRecordTrack(trackOrder[row], std::int32_t(t.inputWord), t.inputIndex);
        // The offset counts the rows left out between two meters. From row 3, an offset of 1 leads
        // to row 5; rows without a track, or with one at or above inputTrackCount, are then passed
        // over. The template may run off the last row, and its remaining entries are dropped.
        row += (t.trackOffset < 0 ? 0 : t.trackOffset) + 1;
        while (row < kMtTrackCount && (trackOrder[row] < 0 || trackOrder[row] >= inputTrackCount)) ++row;
    }
}

void RememberRecordTemplate() {
    recordTemplate = RecordTemplate{};
    std::int32_t previousRow = -1;
    // Goes through the meters in display order, because the offsets describe the distance down the
    // rows from one meter to the next.
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        const RecordMeter& m = recordMeters[meter];
        std::int32_t row = 0;
        while (row < kMtTrackCount && trackOrder[row] != m.track) ++row;
        // The gap is known only once the next meter has been found, so it is written into the
        // entry before. Meters on rows 2 and 5 give the first an offset of 2, and the last entry
        // keeps 0.
        if (recordTemplate.count > 0 && previousRow >= 0)
            recordTemplate.meters[recordTemplate.count - 1].trackOffset = row > previousRow ? row - previousRow - 1 : 0;
        RecordTemplateMeter& t = recordTemplate.meters[recordTemplate.count++];
        t.inputWord = static_cast<std::uint32_t>(m.inputWord);
        t.inputIndex = m.inputIndex;
        t.trackOffset = 0;
        previousRow = row;
    }
}

void ResetRecordInputMemory() {
    for (std::int32_t& level : recordInputLevels) level = 320;
    for (auto& remembered : trackRememberedInput) remembered[0] = remembered[1] = -1;
    // With the word at -1 the automatic choice has no style to continue and starts with stereo
    // devices, or with channels when the link is active.
    lastAutoInputWord = lastAutoInputIndex = -1;
}

void UpdateTakeFileNameForTrack(std::int32_t track) {
    const std::int32_t meter = FindMeterOfTrack(track);
    // Record-ready blocks this as well, so a rename in that state leaves the current take path as
    // it is.
    if (meter < 0 || RecordStateRunning()) return;
    BuildTakePath(meter, 0);
    CheckTakeFileName(meter, 0);
    retakeAvailable = 0;
}

void RefreshAllTakeFileNames(std::int32_t pending) {
    if (RecordStateRunning()) return;
    for (std::int32_t meter = 0; meter < kMaxRecordMeters; ++meter) {
        if (recordMeters[meter].track == -1) continue;
        // Names are settled in slot order, each checked against the paths the other open meters
        // hold at that moment.
        BuildTakePath(meter, pending);
        CheckTakeFileName(meter, pending);
    }
    retakeAvailable = 0;
}
