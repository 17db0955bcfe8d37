// The library's exports: its entry and the four functions the workstation
// binds by name. Everything else of the module stays hidden in the library.
#include "platform/plugin/library.h"
#include "shared/fx_call_block.h"
#include "videomodule/video_module.h"

#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

ZV_EXPORT int ZvLibraryEntry(plat::LibraryH library, std::uint32_t reason, void*) {
    if (reason == plat::kLibraryAttach) ocellar::moduleInstance = library;
    return 1;
}

// Returns the block's module name, as the workstation reads it after the call.
ZV_EXPORT char* FxInit(FxCallBlock* block) {
    if (block == nullptr) return nullptr;
    ocellar::InitModule(block);
    return block->moduleName;
}

ZV_EXPORT std::int32_t FxMainHandler(std::int32_t command) { return ocellar::RunCommand(command); }

ZV_EXPORT std::int32_t FxProcessBuffer(std::int32_t, void* buffer) { return ocellar::ProcessBuffer(buffer); }

ZV_EXPORT void FxChangePosition() { ocellar::ChangePosition(); }
