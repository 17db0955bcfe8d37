// How the switchboard calls the routines of other subsystems: OWN calls one
// (or, while a probe is set, reports it with its arguments instead).
#pragma once

#include <cstdint>
#include <type_traits>

#include "app/command_dispatch.h"

namespace owner_calls {

template <typename T>
std::int64_t word(T value) {
    if constexpr (std::is_pointer_v<T>) return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(value));
    else return static_cast<std::int64_t>(value);
}

template <typename R, typename... P, typename... A>
R callOwner(const char* name, R (*fn)(P...), A... args) {
    if (commandProbe != nullptr) {
        const std::int64_t words[] = {word(args)..., 0};
        commandProbe(name, words, static_cast<int>(sizeof...(A)));
        if constexpr (!std::is_void_v<R>) return R{};
        else return;
    } else {
        return fn(static_cast<P>(args)...);
    }
}

}  // namespace owner_calls

#define OWN(fn, ...) owner_calls::callOwner(#fn, &fn __VA_OPT__(, ) __VA_ARGS__)
// OWN for a routine whose name has more than one form: form names the one meant.
#define OWN_FORM(form, fn, ...) owner_calls::callOwner(#fn, static_cast<form>(&fn) __VA_OPT__(, ) __VA_ARGS__)
