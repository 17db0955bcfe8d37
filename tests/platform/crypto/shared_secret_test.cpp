/*
 * Checks the shared-secret functions against fixed values and against each other. A secret and a
 * 16-byte salt give a 32-byte key, and a 32-byte key with a message gives a 32-byte code that
 * authCodeMatches recomputes and compares. The fixed results matter because two ends that derive
 * different bytes from the same secret could not agree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crypto/shared_secret.h"

namespace {

// Writes two lowercase digits per byte, high half first, so 0xA5 becomes "a5" and 32 bytes give 64
// characters.
std::string hex(const std::uint8_t* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// The salt feeds the derivation, so changing a byte of it changes the expected key below.
const std::uint8_t kSalt[16] = {'Z', 'u', 'n', 'V', 'o', 'r', 'k', 'e', 'l', 'S', 't', 'a', 't', 'i', 'o', 'n'};

TEST(SharedSecret, KeyOfASecretIsFixedAndEveryCharacterCounts) {
    std::uint8_t key[32];
    ASSERT_TRUE(plat::deriveSharedKey("correct horse battery staple", kSalt, key));
    EXPECT_EQ(hex(key, 32), "5fa3633a8e1ec5d37af01a78c66e8f5d3022b91b2a22cb5054ce625c6ea52274");
    std::uint8_t other[32];
    // One letter differs from the first secret, under the same salt, and the key must differ too.
    ASSERT_TRUE(plat::deriveSharedKey("correct horse battery stapla", kSalt, other));
    EXPECT_NE(std::memcmp(key, other, 32), 0);
}

TEST(SharedSecret, AuthCodesMatchTheStandardHmacAndRefuseAnyChange) {
    std::uint8_t key[32];
    for (int i = 0; i < 32; ++i) key[i] = std::uint8_t(i);
    struct Case {
        const char* label;
        std::uint8_t first, second;
        const char* expected;
    } cases[] = {
        {"ZunVorkel station", 0xA5, 0x5A, "cd64415bf2ccee6575ded7fb31d23ac10be963f61bf5b33dc9471e83879293f1"},
        {"ZunVorkel host", 0x5A, 0xA5, "e451b92d4d11a9dfc423add08074c3339efdd9820c630bf91c79f6d2add26c14"},
    };
    for (const Case& c : cases) {
        // The message is the label without its terminating NUL, then 32 bytes of one value and 32
        // of the other: 17 + 64 = 81 bytes for the first case.
        std::vector<std::uint8_t> data(c.label, c.label + std::strlen(c.label));
        data.insert(data.end(), 32, c.first);
        data.insert(data.end(), 32, c.second);
        std::uint8_t code[32];
        plat::authCode(key, data.data(), data.size(), code);
        EXPECT_EQ(hex(code, 32), c.expected) << c.label;
        EXPECT_TRUE(plat::authCodeMatches(key, data.data(), data.size(), code));
        // Flipping a single bit of the last byte must be enough for the old code to be refused.
        data.back() ^= 1;
        EXPECT_FALSE(plat::authCodeMatches(key, data.data(), data.size(), code)) << c.label;
    }
}

TEST(SharedSecret, RandomChallengesDifferAndWipingClears) {
    std::uint8_t a[32], b[32];
    plat::randomBytes(a, sizeof a);
    plat::randomBytes(b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, 32), 0);
    plat::wipeBytes(a, sizeof a);
    for (std::uint8_t x : a) EXPECT_EQ(x, 0);
}

}  // namespace
