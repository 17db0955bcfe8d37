// The session file's layout as its writer and its readers share it: the head's
// words, the chunk tags, the fixed record sizes, the file's own track layout
// as its head describes it, and the re-addressing of an older layout's tracks,
// channels and layers onto the current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "session/session_tables.h"

inline constexpr char kSessionMagic[] = "ZUNVORKEL - VIRTUAL - EDL FILE";
inline constexpr std::int32_t kSessionVersion = 11;
inline constexpr std::size_t kSessionHeadBytes = 256;
inline constexpr std::size_t kMagicField = 128;
inline constexpr std::size_t kTagBytes = 16;

// Word numbers of the head (byte offset / 4).
enum SessionHeadWord : std::int32_t {
    kHeadVersion = 32,
    kHeadInputs = 33,
    kHeadAux = 34,
    kHeadOutputs = 35,
    kHeadVideo = 36,
    kHeadControl = 37,
    kHeadBanks = 38,
    kHeadChannels = 39,
    kHeadParams = 40,
    kHeadZeroLocate = 41,
    kHeadLayers = 42,
    kHeadLibrarySlots = 43,
    kHeadMarkBegin = 44,
    kHeadMarkEnd = 45,
    kHeadCtrlChannel = 46,
    kHeadPlayNote = 47,
    kHeadStopNote = 48,
    kHeadTriggerActive = 49,
    kHeadCursor = 50,
    kHeadKeyStart = 51,
    kHeadKeyEnd = 52,
    kHeadKeyOffset = 53,
    kHeadKeyRow = 54,
    kHeadVideoLayer = 55,
    kHeadUndoKind = 56,
    kHeadRecordTap = 57,
};

inline constexpr char kTagSessionFormat[] = "SESSION FORMAT ";
inline constexpr char kTagFileData[] = "FILE DATA      ";
inline constexpr char kTagRegionData[] = "REGION DATA    ";
inline constexpr char kTagEndOfList[] = "END OF LIST    ";
inline constexpr char kTagTrackOrder[] = "MT TRACK ORDER ";
inline constexpr char kTagTrackLayer[] = "MT TRACK LAYER ";
inline constexpr char kTagMixerLabels[] = "MIXER LABELS   ";
inline constexpr char kTagMixerTemplate[] = "MIXER TEMPLATE ";
inline constexpr char kTagTextures[] = "MT TRACK TXTURE";
inline constexpr char kTagRegionGroups[] = "REG GRP NAMES  ";
inline constexpr char kTagSelectGroups[] = "SEL GRP NAMES  ";
inline constexpr char kTagFxParams[] = "FX PARAM DATA  ";
inline constexpr char kTagFxPatches[] = "FX PATCH DATA  ";
inline constexpr char kTagBuildMix[] = "BUILDMIX DATA  ";
inline constexpr char kTagTimeline[] = "TIMELINE DATA  ";
inline constexpr char kTagLocateData[] = "LOCATE DATA    ";
inline constexpr char kTagLocateNames[] = "LOCATE NAMES   ";
inline constexpr char kTagLibrary[] = "LIBRARY DATA   ";
inline constexpr char kTagCtrlData[] = "CTRL DATA      ";
inline constexpr char kTagRecordTemplate[] = "RECORD TEMPLATE";
inline constexpr char kTagTempo[] = "TEMPO DATA     ";
inline constexpr char kTagTempoMap[] = "TEMPO MAP DATA ";
inline constexpr char kTagVideoModule[] = "VUX PARAM DATA ";
inline constexpr char kTagTrackDisable[] = "MT TRK DISABLE ";
inline constexpr char kTagMidiModule[] = "MRQ PARAM DATA ";
inline constexpr char kTagFxAutoBypass[] = "MT TRK FXABYPSS";
inline constexpr char kTagRecordOffsets[] = "RT TRACK OFFSET";
inline constexpr char kTagMixerGroups[] = "MT MIXER GROUPS";
inline constexpr char kTagSignalFlow[] = "MX SIGNAL FLOW ";
static_assert(sizeof kTagSessionFormat == kTagBytes && sizeof kTagSignalFlow == kTagBytes);

inline constexpr std::int32_t kSoundFileRecordBytes = 340;
inline constexpr std::int32_t kRegionRecordBytes = 204;
inline constexpr std::int32_t kMtEntryBytes = 84;
inline constexpr std::int32_t kAutomationEntryBytes = 64;
inline constexpr std::int32_t kCtrlTrackEntryBytes = 248;
inline constexpr std::int32_t kNameFieldBytes = 48;
inline constexpr std::int32_t kModuleNameBytes = 128;
inline constexpr std::int32_t kPathFieldBytes = 260;
inline constexpr std::int32_t kLocatePoints = 30;
inline constexpr std::int32_t kRegionGroupRows = 31;
inline constexpr std::int32_t kSelectGroupRows = 30;
inline constexpr std::int32_t kTempoMapRows = 500;
inline constexpr std::int32_t kTempoMapRowWords = 9;
inline constexpr std::int32_t kMixerGroupCount = 32;
inline constexpr std::int32_t kLibraryKindSession = 1;
inline constexpr std::int32_t kLibraryKindFolder = 2;

// "Incorrect File Format!..." and the other refusals of a read.
inline constexpr char kMsgBadFormat[] = "Incorrect File Format!\nPossibly A Newer EDL Version.";
inline constexpr char kMsgTroubleReading[] = "Trouble Reading File!";
inline constexpr char kMsgNoTableRoom[] = "Trouble Allocating Edl Buffers!";
inline constexpr char kMsgTroubleCreating[] =
    "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName Characters.\n"
    "Make Sure There Is Enough Disk Space For The Operation.";
inline constexpr char kMsgTroubleOpening[] = "Trouble Opening File!\n(File Possibly No Longer Exists)";

// The track layout a file's head describes. Current files hold the layout of
// this program; older ones are re-addressed track by track.
struct SessionFileLayout {
    std::int32_t inputs = kInputTracks;
    std::int32_t aux = 6;
    std::int32_t outputs = 12;
    std::int32_t video = 1;
    std::int32_t control = 1;
    std::int32_t channels = kAutomatedChannels;
    std::int32_t layers = kLayers;
    std::int32_t librarySlots = 2;
    std::int32_t version = kSessionVersion;
    std::int32_t convert = 0;

    std::int64_t trackSum() const {
        return std::int64_t(inputs) + aux + outputs + video + control;
    }
};

// The layout of a head, with the convert flag set when it is not the current one.
SessionFileLayout LayoutFromHead(const std::int32_t* head);
// A file's track (or, with channelsOnly, mixer channel) number in the current
// layout; -1 when it has no place there.
std::int32_t MapFileTrack(const SessionFileLayout& layout, std::int64_t n, bool channelsOnly);
// The current label or mixer-channel number of the file's label or channel
// record n, in the file order inputs, aux returns, outputs (and, for labels,
// aux masters); -1 when it has no place.
std::int32_t MapFileLabel(const SessionFileLayout& layout, std::int64_t n);
// The file's track-order rows re-addressed, the tracks the file lacks appended.
void RebuildTrackOrder(const SessionFileLayout& layout, const std::int32_t* fileRows,
                       std::int64_t rowCount, std::int32_t* order);
// Where the session Open and Save dialogs start: the last session folder, or
// the program folder's "Audio"; folder holds 300 characters.
void SessionDialogFolder(char* folder);
// The Open dialog for a session file under title; false on Cancel, with the
// MultiTrack focused. path holds 260.
bool ChooseSessionFile(const char* title, char* path);
// Track orders that are not a permutation of every track become the identity.
void EnsureTrackOrderPermutation(std::int32_t* order);
// The vari-speed factors an entry may hold besides -1 (none): 50 % to 200 %.
inline constexpr std::uint32_t kSlowestSpeed = 50000000;
inline constexpr std::uint32_t kFastestSpeed = 200000000;
// Vari-speed factors of the older scale (1000000 = 100 %) are scaled up,
// into the range an entry may hold.
void UpgradeVariSpeedUnits();

// --- reading, shared by the session reader and the undo-state reader ---

// What a read keeps of the open session: an undo state of a kind that did not
// touch them leaves the files, effect states, video or MIDI module data.
struct SessionReadFlags {
    bool undoState = false;  // read over the open session; library data skipped
    bool keepFiles = false;
    bool keepFx = false;
    bool keepVideo = false;
    bool keepMidi = false;
};

enum SessionReadResult : std::int32_t {
    kReadDone = 0,
    kReadBadFormat = 1,  // "Incorrect File Format!..."
    kReadShort = 2,      // "Trouble Reading File!"
    kReadNoRoom = 3,     // "Trouble Allocating Edl Buffers!"
};
const char* SessionReadMessage(std::int32_t result);

// The whole file in memory: 0, 1 when it cannot be opened, 2 when it cannot be read.
std::int32_t LoadSessionBytes(const char* path, std::vector<std::uint8_t>& bytes);
// The head's 64 words of a file; false when it is not a session file.
bool ReadSessionHead(const std::vector<std::uint8_t>& bytes, std::int32_t* head);
// Every chunk in order. With apply false nothing is changed: the file is only
// proven sound, so a refusal can leave the open session as it was.
std::int32_t ReadSessionChunks(const std::vector<std::uint8_t>& bytes, const SessionReadFlags& flags,
                               bool apply, const char* path);
// The steps after the last chunk that every read shares.
void FinishSessionRead(const std::int32_t* head, const SessionReadFlags& flags);
