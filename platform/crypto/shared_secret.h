// Proof of a shared secret between two peers: a key stretched from the secret
// text, message authentication codes with that key, and random challenges.
// Everything comes from the system's crypto library; nothing here is a cipher
// or hash of our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

inline constexpr std::size_t kSharedKeyBytes = 32;
inline constexpr std::size_t kKeySaltBytes = 16;
inline constexpr std::size_t kAuthCodeBytes = 32;

// The key of a secret and a 16-byte salt (Argon2id 1.3 at the interactive
// limits). False when the library cannot start or lacks the memory.
bool deriveSharedKey(std::string_view secret, const std::uint8_t* salt, std::uint8_t* key);

// HMAC-SHA-512 cut to 32 bytes of the data under the key.
void authCode(const std::uint8_t* key, const void* data, std::size_t length, std::uint8_t* code);
// Compares in constant time.
bool authCodeMatches(const std::uint8_t* key, const void* data, std::size_t length, const std::uint8_t* code);

// Bytes from the system's random source.
void randomBytes(void* out, std::size_t length);

// Clears memory that held key material so the compiler cannot skip it.
void wipeBytes(void* data, std::size_t length);

}  // namespace plat
