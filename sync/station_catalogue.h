// The station message catalogue: per id its payload layout and what each
// role runs when it receives it.
#pragma once

#include <cstdint>

#include "sync/stations.h"

// One message read back: its integers in order and up to two strings.
struct NetFields {
    std::int32_t id;
    std::int32_t intCount;
    std::int32_t ints[16];
    char text[2][1024];
};
using NetHandler = void (*)(std::int32_t slot, const NetFields& fields);

// fields, one letter per field in order: i any integer, c channel 0-65,
// p parameter 0-119, t track 0-67, l layer 0-3, L layer or -1, m channel
// meter 0-65, a aux-master meter 66-71, r record meter 0-47, d device 0-11,
// v drive 0-25, e an index or -1; n a name (64), s a path (260), x a
// message-box text (1024), each terminated within its field.
struct NetLayout {
    std::int32_t id;
    const char* fields;
    NetHandler host;
    NetHandler slave;
    NetHandler remote;
};

const NetLayout* FindNetLayout(std::int32_t id);
const NetLayout* NetLayouts(std::int32_t* count);
// The solo parameter of a channel's kind: 102 input, 43 aux return, 39 output.
bool IsSoloParameter(std::int32_t channel, std::int32_t parameter);

enum NetParse : std::int32_t { kParseOk = 0, kParseBad = 1, kParseUnknown = 2 };
std::int32_t ParseNetMessage(const NetFrame& frame, NetFields& fields);

// The echo of the routine a request runs skips the station it came from.
struct EchoFrom {
    explicit EchoFrom(std::int32_t slot);
    ~EchoFrom();
};

// The host's requests of its stations (station_host_requests.cpp).
void HostLocate(std::int32_t slot, const NetFields& f);
void HostMarks(std::int32_t slot, const NetFields& f);
void HostMixerControl(std::int32_t slot, const NetFields& f);
void HostSlaveSolo(std::int32_t slot, const NetFields& f);
void HostClearSolos(std::int32_t slot, const NetFields& f);
void HostStop(std::int32_t slot, const NetFields& f);
void HostPlay(std::int32_t slot, const NetFields& f);
void HostPlayMarked(std::int32_t slot, const NetFields& f);
void HostLoopMarked(std::int32_t slot, const NetFields& f);
void HostSlaveMessageBox(std::int32_t slot, const NetFields& f);
void RemoteHostMessageBox(std::int32_t slot, const NetFields& f);

// The host's and the slaves' sequences (station_sequences.cpp).
void HostSendFxModuleNames(std::int32_t slot, const NetFields& f);
void HostSendDeviceNames(std::int32_t slot, const NetFields& f);
void HostSendShareNames(std::int32_t slot, const NetFields& f);
void HostSendShowCtrlFile(std::int32_t slot, const NetFields& f);
void HostSendSnapshot(std::int32_t slot, const NetFields& f);
void HostSendShowCtrlState(std::int32_t slot, const NetFields& f);
void HostSessionLoaded(std::int32_t slot, const NetFields& f);
void HostResyncSlave(std::int32_t slot, const NetFields& f);
void HostSlaveReady(std::int32_t slot, const NetFields& f);
void SlaveOpenSession(std::int32_t slot, const NetFields& f);
void SlaveSnapshot(std::int32_t slot, const NetFields& f);
void SlaveLocate(std::int32_t slot, const NetFields& f);
void SlaveSyncStart(std::int32_t slot, const NetFields& f);
void SlaveJoin(std::int32_t slot, const NetFields& f);
void SlaveGo(std::int32_t slot, const NetFields& f);
void SlaveStop(std::int32_t slot, const NetFields& f);
void SlavePlayPosition(std::int32_t slot, const NetFields& f);
void RemoteOpenSession(std::int32_t slot, const NetFields& f);
void RemoteSnapshot(std::int32_t slot, const NetFields& f);
void RemoteSessionSaved(std::int32_t slot, const NetFields& f);
void RemoteModuleName(std::int32_t slot, const NetFields& f);
void RemoteModuleNamesEnd(std::int32_t slot, const NetFields& f);
void RemoteOutputDevice(std::int32_t slot, const NetFields& f);
void RemoteInputDevice(std::int32_t slot, const NetFields& f);
void RemoteShareName(std::int32_t slot, const NetFields& f);
void RemoteShowCtrlFile(std::int32_t slot, const NetFields& f);
void RemoteTransportState(std::int32_t slot, const NetFields& f);
void RemoteLocate(std::int32_t slot, const NetFields& f);
void RemotePlay(std::int32_t slot, const NetFields& f);
void RemoteStop(std::int32_t slot, const NetFields& f);
void RemotePlayPosition(std::int32_t slot, const NetFields& f);
void RemoteEngineLoad(std::int32_t slot, const NetFields& f);

// Edits and view changes between a host and its remotes (station_edits.cpp).
void HostHotTrack(std::int32_t slot, const NetFields& f);
void RemoteHotTrack(std::int32_t slot, const NetFields& f);
void HostAdjustEntry(std::int32_t slot, const NetFields& f);
void RemoteAdjustEntry(std::int32_t slot, const NetFields& f);
