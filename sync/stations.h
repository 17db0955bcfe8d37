// The TCP/IP stations: host, slave, video slave and remote workstations linked
// by messages of an id, a payload length and a payload. Every link proves the
// shared station secret before anything it sends is run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

enum StationMode : std::int32_t {
    kStationOff = 0,
    kStationHost = 1,
    kStationSlave = 2,
    kStationRemote = 3,
    kStationVideoSlave = 4,  // only as an argument of SetStationMode
};

// Targets of SendHostMessage besides a socket.
inline constexpr std::int32_t kToAllStations = -1;
inline constexpr std::int32_t kToAllSlaves = -2;
inline constexpr std::int32_t kToAllRemotes = -3;
inline constexpr std::int32_t kToReadyStations = -4;  // a station that is behind misses it
inline constexpr std::int32_t kToBatch = -5;          // remotes; one that is behind misses it

// Every message id of the station protocol: 100-750 remote to host, plus
// 10000 host to stations, plus 20000 slave to host; 1-3 prove the secret.
enum NetMessageId : std::int32_t {
    MsgFlush = -1,
    MsgLinkChallenge = 1,
    MsgLinkAnswer = 2,
    MsgLinkProof = 3,
    MsgCloseSession = 100,
    MsgSaveSessionAs = 102,
    MsgOpenSession = 104,
    MsgUndoEdl = 106,
    MsgRedoEdl = 108,
    MsgOpenShowCtrlFile = 120,
    MsgCloseShowCtrlFile = 122,
    MsgGoShowCtrlEntry = 124,
    MsgShowCtrlNext = 10126,
    MsgShowCtrlStopped = 128,
    MsgFadeOutShowCtrl = 130,
    MsgStop = 200,
    MsgPlay = 210,
    MsgPlayMarked = 212,
    MsgLoopMarked = 214,
    MsgPlayPreload = 220,
    MsgSlaveSyncStart = 10220,
    MsgSlaveSyncRecord = 10222,
    MsgSlaveSyncRecordPlay = 10224,
    MsgSlaveGo = 10226,
    MsgSlaveJoin = 10228,
    MsgSlaveReady = 20220,
    MsgRecordReady = 230,
    MsgRecord = 232,
    MsgRecordPlay = 234,
    MsgPunchIn = 10240,
    MsgPunchOut = 10242,
    MsgArmTrack = 250,
    MsgDisarmTrack = 252,
    MsgRetake = 254,
    MsgRecordMeterSource = 260,
    MsgRecordMeterTrack = 262,
    MsgNewTake = 10270,
    MsgPlayPosition = 10280,
    MsgEngineLoad = 10282,
    MsgChannelMeterLevels = 10284,
    MsgClearChannelMeterPeaks = 10286,
    MsgRecordMeterLevels = 10288,
    MsgRecordMeterReset = 10290,
    MsgAuxMasterMeterLevels = 10292,
    MsgClearAuxMasterMeterPeaks = 10294,
    MsgGainReductionMeter = 10296,
    MsgGainReductionMeterReset = 10298,
    MsgRegisterStation = 300,
    MsgStationNumber = 10300,
    MsgRegisterSlave = 20300,
    MsgLocate = 302,
    MsgHotTrack = 304,
    MsgTrackLabel = 306,
    MsgTrackLayer = 308,
    MsgMarks = 310,
    MsgStationReady = 312,
    MsgStationNotReady = 314,
    MsgMixerControl = 400,
    MsgClearSolos = 406,
    MsgAutomationMode = 450,
    MsgAutomationFilter = 452,
    MsgAutoRewind = 454,
    MsgDeleteMtEntries = 500,
    MsgSplitKeep = 502,
    MsgSplitMark = 504,
    MsgSplitRemove = 506,
    MsgSplitDelete = 508,
    MsgAdjustMtEntry = 510,
    MsgClearMarkedAutomation = 512,
    MsgMessageBoxAnswer = 600,   // 10602 to a slave
    MsgMessageBox = 10600,       // 20600 from a slave
    MsgSlaveBoxAnswer = 10602,
    MsgHostModalOpen = 10612,
    MsgHostModalClosed = 10614,
    MsgEscape = 610,             // 10610 to the remotes
    MsgFxModuleNames = 700,
    MsgFxModuleName = 10700,
    MsgFxModuleNamesEnd = 10702,
    MsgDeviceNames = 720,
    MsgOutputDeviceName = 10720,
    MsgInputDeviceName = 10722,
    MsgSnapshotSession = 730,
    MsgResyncSession = 20730,
    MsgShareNames = 732,
    MsgShowCtrlFileRequest = 734,
    MsgShowCtrlState = 740,
    MsgSessionLoaded = 750,
};
inline constexpr std::int32_t kToStations = 10000;  // host echo of a remote id
inline constexpr std::int32_t kFromSlave = 20000;   // slave form of an id

// Frames: id, payload length, payload; a payload holds at most this much.
inline constexpr std::int32_t kNetHeaderBytes = 8;
inline constexpr std::int32_t kNetMaxPayload = 32760;

extern std::atomic<std::int32_t> stationMode;
extern std::int32_t videoSlave;
extern std::atomic<std::int32_t> stationsActive;
extern std::int32_t stationSocketCount;
extern std::atomic<std::int32_t> slaveCount;
extern std::atomic<std::int32_t> remoteCount;
extern std::int32_t netExecuting;  // 1 host, 2 slave, 3 remote executing a received operation
extern std::atomic<std::int32_t> netEchoOrigin;
extern std::int32_t netTransportOwner;
extern std::int32_t netServingSocket;
inline std::int32_t& netSourceSocket = netServingSocket;
extern std::int32_t stationNumber;
extern std::int32_t viewedSlave;
extern std::int32_t netReplyWaitId;  // the id a waiting sender waits for, 0 when none
inline std::int32_t& stationReplyPending = netReplyWaitId;
extern std::int32_t netBoxAnswer;
extern std::int32_t netPendingBytes;  // bytes of an unfinished message of the last read
extern char stationComputerName[64];  // also called ownComputerName
extern char stationIpAddress[32];     // also called ownAddressText
extern plat::Rect stationBoxRects[3];
extern char netShares[26][64];
inline char (&stationShareNames)[26][64] = netShares;
extern char hostRoot[260];
inline char (&hostDriveRoot)[260] = hostRoot;
extern std::int32_t hostInputDeviceIds[12];
extern char hostInputDeviceNames[12][32];

extern std::int32_t netParams[16];
extern const char* netText;
extern const char* netText2;

void SetStationMode(std::int32_t mode);
std::int32_t StartStationHost(std::int32_t mode);
std::int32_t ConnectToHost(std::int32_t mode);
void AcceptStation(plat::LParam socketEvent);
std::int32_t ReadStationSocket(plat::WParam socket, plat::LParam event);
void CloseStationConnection(std::int32_t socket);
void DrawStationStatus();
void ShowConnectedStationsMenu();
void ShowRemoteRefreshMenu();
void EmptyCallback();
void ReadNetShares();
// A remote reaches its host's files where the host's shares are mounted: the
// "netpaths" setting, \\HOST\SHARE=/folder entries split by ";".
void ReadNetPaths();
void EndRemoteSession();
void RegisterSlaveWithHost();
void StartRemoteSession();

// Returns 0; nothing unless stations are active and the mode is host.
std::int32_t SendHostMessage(std::int32_t messageId, std::int32_t batch, std::int32_t target);
// The same with the message's integers in words (16 of them), for the worker
// threads: netParams is the user-interface thread's.
std::int32_t SendHostWords(std::int32_t messageId, std::int32_t batch, std::int32_t target,
                           const std::int32_t* words);
// 1 at once unless a host with active stations; 0 when the reply arrived.
std::int32_t SendHostMessageAndWait(std::int32_t messageId, std::int32_t replyId,
                                    std::int32_t socket);
std::int32_t SendSlaveMessageAndWait(std::int32_t messageId, std::int32_t replyId);
std::int32_t SendRemoteMessageAndWait(std::int32_t messageId, std::int32_t replyId);
std::int32_t SendSlaveMessage(std::int32_t messageId);
std::int32_t SendRemoteMessage(std::int32_t messageId);
std::int32_t NetMessage(std::int32_t messageId);
void SyncSessionToStations(std::int32_t socket, std::int32_t adopt);

void AskHostComputerName();
void UpdateHostNameMenuText();
void AskStationPort();
void UpdateStationPortMenuText();
void AskSlaveSyncLatency();
void UpdateSlaveLatencyMenuText();
void ToggleRemoteHotTrackLink();
void ToggleSlaveWarningMessages();

// --- the host's and the slaves' sequences ---

extern std::atomic<std::int32_t> sessionsLoadedCount;  // remotes that loaded the host's session
extern std::atomic<std::int32_t> syncStartPending;     // a start waits for its slaves' answers
extern std::atomic<std::int32_t> syncReadyCount;
extern std::atomic<std::int32_t> lateSlavePending;     // a slave joins the running play at its position
extern std::atomic<std::int32_t> lateSlaveSocket;
extern std::atomic<std::uint32_t> lateSlaveJoinPosition;
extern std::atomic<std::int32_t> slavePrepared;        // a slave's start is primed, its devices held
extern std::atomic<std::int32_t> slaveSyncStarted;
extern std::atomic<std::uint32_t> hostPlayPosition;
extern std::int32_t syncGoAwaitsPrompt;                // the PreLoad prompt gives the go

void SendFxModuleNamesToRemote(std::int32_t socket);
void SendDeviceNamesToRemote(std::int32_t socket);
void SendShareNamesToRemote(std::int32_t socket);
void SendSessionToSlaves(std::int32_t target, std::int32_t flag);
void SendSessionToRemotes(std::int32_t target, std::int32_t flag);
// A host's start waits until every remote loaded the session; false when Esc ended the wait.
bool WaitForRemoteSessions();
// A host with slaves sends them the start and holds its own devices; false without slaves.
bool BeginSyncStart(std::int32_t messageId, std::uint32_t position, std::int32_t shift);
void FinishSyncStartPrompt(bool confirmed);
// After a station went: a start no longer waits for it.
void RecountSyncStart();
// The transport clock's step: a late slave's start at its position.
void ServeStationsOnClock(std::uint32_t position);
// Every engine stop.
void ClearStationStartState();
// The connected-stations popup's lines, an empty one for each separator.
std::vector<std::string> ConnectedStationsMenuLines();
void PrepareSlaveSyncPlay(std::uint32_t position);
// A slave whose host went while its start was primed.
void SlaveHostGone();

// --- a remote ---

extern std::int32_t hostOutputDeviceIds[12];  // 0 where the host has the device, -1 where not
extern char hostOutputDeviceNames[12][32];
extern std::int32_t remoteSessionLoaded;      // 0 while a session from the host loads
void MirrorHostTransportState(std::int32_t state, std::int32_t showRunning, std::int32_t item);
void ShowRemoteSessionSaved(const char* path, std::int32_t adopt);
// A peer's entry-edge adjust (the fourteen words of 510 and 10510); 1, and
// nothing moved, when its entries or regions are not those of our lists.
std::int32_t ApplyRemoteEntryAdjust(const std::int32_t* words);

// Every open station connection, at shutdown.
void CloseAllStationConnections();

// Nine station slots: slot 0 the listening socket on a host or the link to
// the host on a slave or remote; slots 1-8 the stations a host accepted (the
// index is the station number). Written on the user-interface thread under
// netSendLock (app/locks.h), so senders on other threads read it under that lock.
inline constexpr std::int32_t kStationSlots = 9;
struct StationSlot {
    plat::Handle socket;  // 0 when free
    std::int32_t kind;    // 0 not registered yet, 2 slave, 3 remote
    std::int32_t ready;   // 1 when the station takes broadcasts
    char name[64];
};
extern StationSlot stationSlots[kStationSlots];

// --- the link's proof of the station secret ---

inline constexpr char kStationSecretNotSet[] =
    "TCP/IP Station Secret Not Set!\n(stationsecret In ZunVorkelDevices.cfg, 16 Characters Or More)";
// Derives the link key from the "stationsecret" setting; 1 (and the notice)
// when the secret is missing or shorter than 16 characters.
std::int32_t LoadStationKey();
void ForgetStationKey();
// The 32-byte proof of one side: MAC(key, label || first || second).
void ComputeStationProof(const std::uint8_t* key, const char* label, const std::uint8_t* first,
                         const std::uint8_t* second, std::uint8_t* proof);

// Notices of the links go through here, so a test can read them without the
// popup's wait.
using StationNoticeFn = void (*)(const char* text, std::int32_t width, std::int32_t height,
                                 std::int32_t milliseconds);
extern StationNoticeFn stationNotice;
void ShowStationNotice(const char* text, std::int32_t width, std::int32_t height, std::int32_t milliseconds);

// --- framing: one reassembly buffer per slot ---

// Room for an unfinished message plus a whole read, twice over for the read a
// running handler takes when it waits for a reply.
inline constexpr std::int32_t kStationReaderBytes = 98304;
inline constexpr std::int32_t kStationReadBytes = 32768;
struct StationReader {
    std::int32_t begin;  // first byte not taken yet
    std::int32_t end;    // one past the last byte received
    std::uint8_t bytes[kStationReaderBytes];
};
// A message taken out of a reader: its id, its length and a copy of its
// payload, so that running it cannot be disturbed by a nested read.
struct NetFrame {
    std::int32_t id;
    std::int32_t length;
    std::uint8_t payload[kNetMaxPayload];
};
enum StationTake : std::int32_t { kTakeNone = 0, kTakeFrame = 1, kTakeBad = 2 };
void ResetStationReader(StationReader& reader);
// Room for the next read (0 while the reader is full).
std::int32_t StationReaderRoom(StationReader& reader);
// Appends received bytes (at most StationReaderRoom); false when they do not fit.
bool FeedStationReader(StationReader& reader, const std::uint8_t* data, std::int32_t length);
// The next whole message, kTakeNone while it is incomplete, kTakeBad (with
// frame.id and frame.length read) when its length is outside 0-32760.
StationTake TakeStationFrame(StationReader& reader, NetFrame& frame);
std::int32_t StationReaderPending(const StationReader& reader);
