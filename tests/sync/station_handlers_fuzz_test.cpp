// Every message a station can be sent, with the integers a hostile or broken
// peer may put in it, run by each role: whatever the words, the receiver
// acts within its tables or leaves them, and never a sanitizer report.
#include <climits>
#include <cstring>
#include <memory>
#include <random>

#include "app/interface_kit.h"
#include "platform/dialogs/dialog_answers.h"
#include "sync/station_catalogue.h"
#include "tests/sync/station_fixture.h"

namespace {

// Draws one word for a field letter of a message layout. The tops of the narrow lists, 65, 119,
// 71, 11 and 25, are each one below the channel 66, parameter 120, meter 72, device 12 and drive
// 26 that the link tests see refused.
std::int32_t extremeFor(char kind, std::mt19937& rng) {
    static const std::int32_t any[] = {INT_MIN, INT_MIN + 1, -2, -1, 0, 1, 2, 47, 48, 65, 66, 71, 127, 128,
                                       100000, 0x7FFFFFF0, INT_MAX};
    switch (kind) {
    case 'c': case 'm': { const std::int32_t v[] = {0, 47, 48, 53, 54, 65}; return v[rng() % 6]; }
    case 'p': { const std::int32_t v[] = {0, 39, 43, 102, 119}; return v[rng() % 5]; }
    case 't': { const std::int32_t v[] = {0, 47, 48, 66, 67}; return v[rng() % 5]; }
    case 'l': return std::int32_t(rng() % 4);
    // The draw is made signed before the 1 comes off, so 0 to 4 becomes -1 to 3.
    case 'L': return std::int32_t(rng() % 5) - 1;
    case 'a': return 66 + std::int32_t(rng() % 6);
    case 'r': { const std::int32_t v[] = {0, 47}; return v[rng() % 2]; }
    case 'd': { const std::int32_t v[] = {0, 11}; return v[rng() % 2]; }
    case 'v': { const std::int32_t v[] = {0, 25}; return v[rng() % 2]; }
    case 'e': { const std::int32_t v[] = {-1, 0, 1, 2, 1000, INT_MAX}; return v[rng() % 6]; }
    default: return any[rng() % std::size(any)];
    }
}

const char* textFor(char kind, std::mt19937& rng) {
    static const char* names[] = {"", "peer", "A name of exactly sixty-three characters, filling the field..."};
    static const char* paths[] = {"", "Q:\\no\\such\\folder\\x.edl", "\\\\nohost\\noshare\\..\\..\\x.edl", "C:"};
    if (kind == 'n') return names[rng() % std::size(names)];
    return paths[rng() % std::size(paths)];
}

// The body holds no expectation: the test passes by running to its end without a crash or a
// sanitizer stop.
TEST_F(StationTest, EveryMessageWithExtremeWordsRunsInsideItsTables) {
    // The fixed seed gives the same draws on every run, so a failing frame comes up again.
    std::mt19937 rng(0x57A7104u);
    std::int32_t count = 0;
    const NetLayout* layouts = NetLayouts(&count);
    autoConfirmNextMessage = 1;
    for (std::int32_t role : {kStationHost, kStationSlave, kStationRemote}) {
        stationMode = role;
        stationSlots[1].kind = kStationRemote;
        for (std::int32_t l = 0; l < count; ++l) {
            const NetLayout& layout = layouts[l];
            const NetHandler run = role == kStationHost ? layout.host : role == kStationSlave ? layout.slave : layout.remote;
            // A message with no handler for the role is skipped, as there is nothing to call.
            if (run == nullptr) continue;
            for (int round = 0; round < 4; ++round) {
                std::vector<std::uint8_t> payload;
                // Each letter adds one field, in order. Letters c, p and s drawing 65, 119 and
                // "C:", for example, give 4 + 4 + 3 = 11 bytes, the text's terminator included.
                for (const char* k = layout.fields; *k != '\0'; ++k) {
                    if (*k == 'n' || *k == 's' || *k == 'x') {
                        const char* t = textFor(*k, rng);
                        payload.insert(payload.end(), t, t + std::strlen(t) + 1);
                    } else {
                        putWordTo(payload, extremeFor(*k, rng));
                    }
                }
                auto frame = std::make_unique<NetFrame>();
                frame->id = layout.id;
                frame->length = std::int32_t(payload.size());
                // An empty vector may hand out a null pointer, which memcpy must not be given even
                // for zero bytes.
                if (!payload.empty()) std::memcpy(frame->payload, payload.data(), payload.size());
                autoConfirmNextMessage = 1;
                RunStationFrame(1, *frame);
                plat::takeDialogRequests();
            }
        }
        stationMode = kStationOff;
    }
}

}  // namespace
