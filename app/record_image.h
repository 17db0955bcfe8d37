// Field-by-field coding of the settings records' file images: 32-bit words
// little-endian at their offsets, texts byte for byte. A record's field list
// (offset, field) drives these, so no image depends on the compiler's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "session/byte_order.h"

template <typename T>
inline constexpr bool kIsTextField = std::is_array_v<T> && std::is_same_v<std::remove_all_extents_t<T>, char>;

struct ImageEncoder {
    std::uint8_t* image;
    template <typename T>
    void operator()(std::size_t offset, const T& field) const {
        if constexpr (kIsTextField<T>) {
            std::memcpy(image + offset, &field, sizeof field);
        } else if constexpr (std::is_array_v<T>) {
            for (std::size_t i = 0; i < std::extent_v<T>; ++i) (*this)(offset + sizeof field[0] * i, field[i]);
        } else {
            static_assert(sizeof(T) == 4);
            StoreLe32(image + offset, static_cast<std::uint32_t>(field));
        }
    }
};

struct ImageDecoder {
    const std::uint8_t* image;
    template <typename T>
    void operator()(std::size_t offset, T& field) const {
        if constexpr (kIsTextField<T>) {
            std::memcpy(&field, image + offset, sizeof field);
        } else if constexpr (std::is_array_v<T>) {
            for (std::size_t i = 0; i < std::extent_v<T>; ++i) (*this)(offset + sizeof field[0] * i, field[i]);
        } else {
            static_assert(sizeof(T) == 4);
            field = static_cast<T>(LoadLe32(image + offset));
        }
    }
};

// A text read from a file ends inside its own field (each row of a table of
// texts inside its row), whatever the file held.
struct TextTerminator {
    template <typename T>
    void operator()(std::size_t, T& field) const {
        if constexpr (kIsTextField<T>) {
            constexpr std::size_t width = std::extent_v<T, std::rank_v<T> - 1>;
            auto* bytes = reinterpret_cast<char*>(&field);
            for (std::size_t end = width - 1; end < sizeof(T); end += width) bytes[end] = '\0';
        }
    }
};

// Ends a fixed text field of `width` bytes inside it.
inline void TerminateField(char* field, std::size_t width) { field[width - 1] = '\0'; }
