// The Record window's column arithmetic, apart from its window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

// consoleChannels: the console's channel count while linked, -1 without the link.
void RecordInputLabel(std::int32_t inputWord, std::int32_t inputIndex, std::int32_t consoleChannels, char* out,
                      std::size_t size);
void RecordTrackLabel(std::int32_t meter, char* out, std::size_t size);
// Upper case, at most 24 characters.
void RecordMeterName(std::int32_t meter, char* out, std::size_t size);
// The meter under x in the meter area, or -1 where no column holds one.
std::int32_t RecordColumnAt(std::int32_t x);
std::int32_t RecordVisibleColumns(std::int32_t areaWidth);
void ScrollRecordColumns(std::int32_t direction, bool page, std::int32_t visible);
// The window width of whole columns nearest below width (at least one).
std::int32_t SnapRecordWindowWidth(std::int32_t width, std::int32_t frame);
void ScrollRecordColumnsToTrack(std::int32_t track, std::int32_t visible);

// What the Record and Record-Remote windows answer alike: a paint runs paint,
// a destroy forgets the window and its DC under recordMeterLock (the meter and
// blink threads draw through them), and the cursor is left alone while takes
// finish. True when the message was one of these.
// The record keys both windows take: Backspace the ReTakes (Shift to the
// cursor, Ctrl all), Enter and Space the record and record-pause keys, Q a
// control-track command. True when the key was one of them.
bool HandleRecordTransportKey(plat::WParam key);
bool HandleRecordWindowCommon(std::uint32_t message, plat::WindowH window, void (*paint)(), plat::WindowH& hwnd,
                              plat::DcH& dc, plat::LResult& result);
