// The module's file dialogs: each is bracketed by request 51 so the
// workstation disables its windows meanwhile, and only one is open at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace ocellar {

// An Open dialog starting in the preferences' last folder, which then takes
// the dialog's folder. Non-zero with the chosen path.
std::int32_t OpenModuleFileDialog(const char* title, const char* filter, std::uint32_t filterIndex,
                                  const char* defaultExtension, std::string& chosen);
// A Save dialog that asks before an existing file is chosen; it starts in
// initialFolder, or the preferences' last folder when that is empty, which
// then takes the chosen folder. Non-zero with the chosen path.
std::int32_t SaveModuleFileDialog(const char* title, const char* filter, std::uint32_t filterIndex,
                                  const char* defaultExtension, const std::string& initialName,
                                  const std::string& initialFolder, std::string& chosen);
// The re-path browser: only the folder can be chosen, the name stays.
std::int32_t BrowseForFile(const std::string& initialName, const std::string& initialFolder, const char* title,
                           const char* filter, std::uint32_t filterIndex, plat::WindowH owner, std::int32_t x,
                           std::int32_t y, std::string& chosen);
std::uintptr_t BrowseFileHookProc(plat::WindowH hookWindow, std::uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam);

}  // namespace ocellar
