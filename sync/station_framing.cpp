// Reassembly of station messages from the byte stream of one link. A length
// is believed only when its 8 header bytes are all there and it lies within
// what a sender may send, so a hostile peer can neither make us wait for more
// than one message nor read outside what it sent.
#include "sync/station_link_state.h"

#include <cstring>

void ResetStationReader(StationReader& reader) { reader.begin = reader.end = 0; }

std::int32_t StationReaderPending(const StationReader& reader) { return reader.end - reader.begin; }

std::int32_t StationReaderRoom(StationReader& reader) {
    if (reader.begin > 0 && kStationReaderBytes - reader.end < kStationReadBytes) {
        std::memmove(reader.bytes, reader.bytes + reader.begin, std::size_t(reader.end - reader.begin));
        reader.end -= reader.begin;
        reader.begin = 0;
    }
    const std::int32_t room = kStationReaderBytes - reader.end;
    return room < kStationReadBytes ? room : kStationReadBytes;
}

bool FeedStationReader(StationReader& reader, const std::uint8_t* data, std::int32_t length) {
    if (length < 0 || length > StationReaderRoom(reader)) return false;
    std::memcpy(reader.bytes + reader.end, data, std::size_t(length));
    reader.end += length;
    return true;
}

StationTake TakeStationFrame(StationReader& reader, NetFrame& frame) {
    const std::int32_t present = reader.end - reader.begin;
    if (present < kNetHeaderBytes) return kTakeNone;
    const std::uint8_t* head = reader.bytes + reader.begin;
    frame.id = GetNetWord(head);
    frame.length = GetNetWord(head + 4);
    if (frame.length < 0 || frame.length > kNetMaxPayload) return kTakeBad;
    if (present < kNetHeaderBytes + frame.length) return kTakeNone;
    std::memcpy(frame.payload, head + kNetHeaderBytes, std::size_t(frame.length));
    reader.begin += kNetHeaderBytes + frame.length;
    if (reader.begin == reader.end) reader.begin = reader.end = 0;
    return kTakeFrame;
}
