// Plug-in hosting's services as the other subsystems see them, with the least
// behaviour they rely on until each one is built in its own file: the module
// list is empty, no video or MIDI module is loaded, and patches stay empty.
#include "plugins/fx_modules.h"
#include "plugins/directx/directx_host.h"
#include "plugins/module_hosts.h"
#include "plugins/vst/vst_host.h"
#include "platform/ui/window.h"

// --- fx modules ---

FxPatchSlot prePatchSlots[66][64]{};
FxPatchSlot postPatchSlots[66][64]{};
FxPatchSlot finalResPatchSlots[12][64]{};
std::int32_t prePatchBypassed[66]{};
std::int32_t postPatchBypassed[66]{};
std::int32_t finalResPatchBypassed[12]{};
std::int32_t finalResPatchFailed[12]{};
ListViewState fxPrePatchesView{};
ListViewState fxPostPatchesView{};
ListViewState fxFinalResPatchesView{};


// --- module hosts ---


// --- what callers rely on already ---




std::int32_t DxStoredControlValue(std::int32_t) { return 0; }
