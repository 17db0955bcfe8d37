// Shared between the dialog files, not for the program.
#pragma once

#include <cstdint>

namespace plat {

void setDialogErrorForThread(std::uint32_t code);

}  // namespace plat
