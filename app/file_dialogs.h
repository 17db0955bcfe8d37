// The shared record of the Open and Save dialogs and the room for a multiple
// selection; the routines themselves are declared with the interface kit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "platform/dialogs/file_dialog.h"

extern plat::FileDialogRecord fileDialog;  // callers read nFileOffset
// A multiple selection: the folder, then each name, NUL-separated, ending
// with two NULs (dialogFilePath gets the first name as a full path).
inline constexpr std::size_t kDialogFileNamesSize = 32768;
extern char dialogFileNames[kDialogFileNamesSize];

std::uintptr_t OpenDialogHookProc(plat::WindowH hook, std::uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam);
// The folder picker's hook (BrowseForFolder).
std::uintptr_t FolderDialogHookProc(plat::WindowH hook, std::uint32_t message, plat::WParam wParam,
                                    plat::LParam lParam);
std::uintptr_t SaveDialogHookProc(plat::WindowH hook, std::uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam);
