// Fixed-size text fields of the session's records: a name read from a file may
// lack its terminating zero, so every read and copy is bounded by the field.
#pragma once

#include <cstddef>
#include <cstring>

// Characters before the first zero, at most size.
inline std::size_t TextFieldLength(const char* field, std::size_t size) {
    const void* zero = std::memchr(field, 0, size);
    return zero ? std::size_t(static_cast<const char*>(zero) - field) : size;
}

// Copies src (at most srcSize bytes, up to its zero) into dest of destSize,
// cutting it to destSize - 1 characters; dest always ends with a zero.
inline void CopyTextField(char* dest, std::size_t destSize, const char* src, std::size_t srcSize) {
    std::size_t n = TextFieldLength(src, srcSize);
    if (n > destSize - 1) n = destSize - 1;
    std::memmove(dest, src, n);
    dest[n] = '\0';
}

// A field read from a file ends inside itself: its last byte becomes the zero
// when it holds none; the bytes after a zero stay as they are, so a field read
// and written again keeps every byte.
inline void TerminateTextField(char* field, std::size_t size) {
    if (TextFieldLength(field, size) == size) field[size - 1] = '\0';
}
