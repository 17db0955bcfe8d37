// The Record window's column arithmetic, apart from its window.
#pragma once

#include <cstddef>
#include <cstdint>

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
