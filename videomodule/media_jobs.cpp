// The outputs around a job and the destination checks.
#include "videomodule/media_jobs.h"

#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

void SwitchOutputsOff(OutputsSaved& s) {
    s.fireWire = fireWireOutputOn.load() != 0;
    s.overlay = overlayOutputOn.load() != 0;
    if (s.fireWire) ToggleFireWireRender();
    if (s.overlay) ToggleOverlayRender();
}

void RestoreOutputs(OutputsSaved& s) {
    if (s.fireWire && fireWireOutputOn.load() == 0) ToggleFireWireRender();
    if (s.overlay && overlayOutputOn.load() == 0) ToggleOverlayRender();
    s = OutputsSaved{};
}

namespace {

bool SamePath(const std::string& a, const std::string& b) { return !a.empty() && plat::equalNoCase(a, b); }

bool ReadBySession(const std::string& path) {
    ModuleHold hold(moduleLock);
    if (SamePath(path, editFilePath)) return true;
    for (std::int32_t i = 0; i < fileCount && std::size_t(i) < fileTable.size(); ++i)
        if (SamePath(path, TextOf(fileTable[std::size_t(i)].path, sizeof fileTable[std::size_t(i)].path))) return true;
    return false;
}

bool Exists(const std::string& path) { return plat::getFileAttributes(path) != plat::kInvalidFileAttributes; }

}  // namespace

std::int32_t PrepareDestination(const std::string& path, bool withPeakFile) {
    if (ReadBySession(path)) {
        ShowWarning("Source And Destination Files Must Be Different!");
        return 1;
    }
    if (withPeakFile) {
        const std::size_t dot = path.rfind('.');
        const std::string peak = (dot == std::string::npos ? path : path.substr(0, dot)) + ".wpd";
        if (Exists(peak) && !plat::deleteFile(peak)) {
            ShowWarning("Destination File Sharing Violation!");
            return 1;
        }
    }
    if (Exists(path) && !plat::deleteFile(path)) {
        ShowWarning("Destination File Sharing Violation!");
        return 1;
    }
    return 0;
}

}  // namespace ocellar
