// The shared-secret proofs on libsodium.
#include "platform/crypto/shared_secret.h"

#include <sodium.h>

namespace plat {
namespace {

// sodium_init() returns 1 when the library was already started, so only a negative value is a
// failure. The static runs it once, even with several threads, and remembers the outcome.
bool ready() {
    static const bool started = sodium_init() >= 0;
    return started;
}

}  // namespace

// The same secret and salt give the same key, so both peers must use one salt. The caller provides
// kSharedKeyBytes of room at key.
bool deriveSharedKey(std::string_view secret, const std::uint8_t* salt, std::uint8_t* key) {
    static_assert(crypto_pwhash_SALTBYTES == kKeySaltBytes);
    if (!ready()) return false;
    return crypto_pwhash(key, kSharedKeyBytes, secret.data(), secret.size(), salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                         crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

void authCode(const std::uint8_t* key, const void* data, std::size_t length, std::uint8_t* code) {
    static_assert(crypto_auth_hmacsha512256_BYTES == kAuthCodeBytes);
    static_assert(crypto_auth_hmacsha512256_KEYBYTES == kSharedKeyBytes);
    ready();
    crypto_auth_hmacsha512256(code, static_cast<const unsigned char*>(data), length, key);
}

// Recomputes the code over the data, so length must be the one authCode() was given, and code must
// hold kAuthCodeBytes bytes.
bool authCodeMatches(const std::uint8_t* key, const void* data, std::size_t length, const std::uint8_t* code) {
    ready();
    return crypto_auth_hmacsha512256_verify(code, static_cast<const unsigned char*>(data), length, key) == 0;
}

void randomBytes(void* out, std::size_t length) {
    ready();
    randombytes_buf(out, length);
}

void wipeBytes(void* data, std::size_t length) { sodium_memzero(data, length); }

}  // namespace plat
