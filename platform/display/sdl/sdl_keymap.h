// SDL keys as the window system's virtual keys: the code, the PC scan code and
// the extended-key bit that the key messages carry.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace plat {

struct KeyMapping {
    std::uint32_t virtualKey = 0;  // 0: a key the program never sees
    std::uint32_t scanCode = 0;
    bool extended = false;
};

// The physical key gives the scan code and the code of every key but the
// letters; the layout's symbol decides those, so a key labelled "Z" is 'Z'
// wherever it sits.
KeyMapping mapSdlKey(SDL_Scancode scancode, SDL_Keycode symbol);

}  // namespace plat
