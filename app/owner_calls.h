// How the switchboard calls the routines of other subsystems: OWN calls one
// (or, while a probe is set, reports it with its arguments instead); AWAIT
// names a routine its owner does not offer yet, so the command is accepted,
// reported, and otherwise does nothing.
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

template <typename... A>
void awaitOwner(const char* name, A... args) {
    if (commandProbe == nullptr) return;
    const std::int64_t words[] = {word(args)..., 0};
    commandProbe(name, words, static_cast<int>(sizeof...(A)));
}

}  // namespace owner_calls

#define OWN(fn, ...) owner_calls::callOwner(#fn, &fn __VA_OPT__(, ) __VA_ARGS__)
#define AWAIT(fn, ...) owner_calls::awaitOwner(#fn __VA_OPT__(, ) __VA_ARGS__)
