// The two control-surface maps and the check that keeps a template's entries
// from indexing past the tables they name; such an entry acts as an empty
// slot, while the map keeps its words as the file had them.
#include <algorithm>

#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"

MidiControlMaps midiControlMaps{};

namespace {

constexpr std::int32_t kInActions = 14;
constexpr std::int32_t kOutActions = 11;
constexpr std::int32_t kConditions = 12;
constexpr std::int32_t kValueTextSelectors = 12;
constexpr std::int32_t kOutValueTextAction = 8;
constexpr std::int32_t kInLastParamAction = 3;  // set, switch, solo and nudge index the mixer by parameter

bool indexesFit(const CtrlMapEntry& e, bool outSide) {
    const std::int32_t count = e.words[kCtrlCount];
    if (count < 0 || count > 12) return false;
    const std::int32_t action = e.words[kCtrlAction];
    if (action < 0 || action >= (outSide ? kOutActions : kInActions)) return false;
    const std::int32_t condition = e.words[kCtrlCondition];
    if (condition != -1 && (condition < 0 || condition >= kConditions)) return false;
    if (!outSide && e.words[kCtrlPage] != -1 &&
        (e.words[kCtrlPageChannel] < 0 || e.words[kCtrlPageChannel] > 15))
        return false;
    if (!outSide && action <= kInLastParamAction &&
        (e.words[kCtrlParam] < 0 || e.words[kCtrlParam] >= kChannelParams))
        return false;
    if (outSide && action == kOutValueTextAction &&
        (e.words[kCtrlDataMax] < 0 || e.words[kCtrlDataMax] >= kValueTextSelectors))
        return false;
    return true;
}

}  // namespace

bool CtrlEntryUsable(const CtrlMapEntry& e, bool outSide) {
    // An empty control-out entry still answers and chains; it sends nothing.
    return (outSide || e.words[kCtrlCount] > 0) && indexesFit(e, outSide);
}

std::int32_t CtrlBankSize() { return std::clamp(midiControlMaps.controlIn[0].words[kCtrlBank], 1, 66); }
