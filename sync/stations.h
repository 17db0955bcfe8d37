// The TCP/IP stations: host, slave, video slave and remote workstations linked
// by messages of an id, a payload length and a payload.
#pragma once

#include <cstdint>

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
inline constexpr std::int32_t kToBatch = -5;

// Message ids the other subsystems send or receive.
inline constexpr std::int32_t MsgMessageBox = 10600;  // 20600 from a slave
inline constexpr std::int32_t MsgMessageBoxAnswer = 600;  // 10602 to a slave
inline constexpr std::int32_t MsgHostModalOpen = 10612;
inline constexpr std::int32_t MsgHostModalClosed = 10614;
inline constexpr std::int32_t MsgEscape = 610;  // 10610 to the remotes
inline constexpr std::int32_t MsgPlayPosition = 10280;

extern std::int32_t stationMode;
extern std::int32_t videoSlave;
extern std::int32_t stationsActive;
extern std::int32_t netExecuting;  // 1 host, 2 slave, 3 remote executing a received operation
extern std::int32_t netTransportOwner;
extern std::int32_t netSourceSocket;
extern std::int32_t stationNumber;
extern std::int32_t slaveCount;
extern std::int32_t remoteCount;
extern std::int32_t viewedSlave;
extern std::int32_t stationReplyPending;
extern std::int32_t netBoxAnswer;
extern char stationComputerName[64];
extern char stationIpAddress[32];
extern plat::Rect stationBoxRects[3];
extern char stationShareNames[26][64];  // also called netShares by the path mapping
extern char hostDriveRoot[260];         // also called hostRoot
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
void EndRemoteSession();

// Returns 0; nothing unless stations are active and the mode is host.
std::int32_t SendHostMessage(std::int32_t messageId, std::int32_t batch, std::int32_t target);
// 1 at once unless a host with active stations; 0 when the reply arrived.
std::int32_t SendHostMessageAndWait(std::int32_t messageId, std::int32_t replyId,
                                    std::int32_t socket);
std::int32_t SendSlaveMessageAndWait(std::int32_t messageId, std::int32_t replyId);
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

// Every open station connection, at shutdown.
void CloseAllStationConnections();

// Nine station slots: slot 0 the listening socket on a host or the link to
// the host on a slave or remote; slots 1-8 the stations a host accepted (the
// index is the station number).
inline constexpr std::int32_t kStationSlots = 9;
struct StationSlot {
    plat::Handle socket;  // 0 when free
    std::int32_t kind;    // 0 not registered yet, 2 slave, 3 remote
    std::int32_t ready;   // 1 when the station takes broadcasts
    char name[64];
};
extern StationSlot stationSlots[kStationSlots];
