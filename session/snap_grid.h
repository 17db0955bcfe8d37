// The snap grid of the current time display mode.
#pragma once

#include <cstdint>

#include "shared/stereo_frame.h"

struct TempoSegment;

extern std::int32_t snapGridSize;  // 0: snapping off
extern std::int32_t gridBeforeAutoSnap;
extern std::int32_t autoSnapWhenShifting;

void SetSnapGrid(std::int32_t enable, std::int32_t timeMode, std::int32_t size);
void ToggleSnapToGrid();
// percent 0 snaps to the next grid line, 100 to the previous, 50 to the nearest.
void SnapToGrid(std::uint32_t* position, std::int32_t percent);
void EditGridSize();

// The grid options and the size of each time mode's grid.
void ToggleAutoSnapInSelectMode();
void ToggleAutoSnapWhenShifting();
void AskTimeGridSize();
void AskSmpteGridSize();
void ChooseTempoGridSize();
void AskSamplesGridSize();
void PrepareTempoGridStep(TempoSegment* segment);

// The signed distance from centre to the quietest of count frames near it.
std::int32_t FindNearestZeroCross(const StereoFrame* frames, std::uint32_t count, std::uint32_t centre);

// Brings EQ gains and Q values of files before version 11 to today's scale.
void ConvertLegacyEqValues(std::int32_t withAutomation);
