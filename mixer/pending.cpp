// The mixer's services as the other subsystems see them, with the least
// behaviour they rely on until each one is built in its own file: views do not
// exist yet and automation lists are empty.
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/window.h"

#include <cstring>

// --- automation ---

std::int32_t showAutomationMarks{};
std::int32_t dimmedAutomationView{};

// The Zoom and Exploded layouts have no table of control tops yet to scroll to.
void ScrollToAutomationParam(AutomationParamId, std::int32_t, std::int32_t) {}

// --- mixer params ---

std::int32_t mixerBankIndex{};
std::int32_t mixerFollowPending{};
std::int32_t directMixerChange{};
std::int32_t soloMode{};
std::int32_t inputLeftInUse[12]{};
std::int32_t inputRightInUse[12]{};


// --- mixer views ---

MixerViewState fullMixerView{};
MixerViewState zoomMixerView{};
MixerViewState explodedMixerView{};
MixerViewState wideMixerView{};
std::int32_t fullMixerStripWidth{};
std::int32_t zoomMixerStripWidth{};
std::int32_t explodedMixerFullHeight{};
std::int32_t explodedMixerHeight{};
plat::DcH meterBitmapDc{};

void EmptyChannelHook(std::int32_t) {}
void DrawMixerSelection(plat::WindowH) {}
void InvertMixerSelectionMarks(std::int32_t) {}
std::int32_t LocateMixerSelectionStrip() { return -1; }
void ScrollMixerSelectionEdge(std::int32_t) {}
