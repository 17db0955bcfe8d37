// The null backend: stereo pairs that play into nothing and record silence,
// at the real pace (or the manual clock's). The plainest flavour of the
// clocked driver, and the one the tests run on.

#include <algorithm>
#include <charconv>

#include "platform/audio/clocked/clocked.h"
#include "platform/audio/wave.h"

namespace plat::audio {

namespace {

constexpr std::uint32_t kDefaultPairs = 12;
constexpr std::uint32_t kMaxPairs = 64;

std::uint32_t opened(Dir, std::uint32_t, const StreamFormat&) { return kMmOk; }
void closed(Dir, std::uint32_t) {}
void played(std::uint32_t, const std::int32_t*, std::uint32_t, std::uint32_t, std::uint64_t) {}
void record(std::uint32_t, std::int32_t* samples, std::uint32_t frames, std::uint64_t) {
    std::fill_n(samples, frames * 2, 0);
}

const VirtualFlavour kFlavour{"Null", opened, closed, played, record};

// "null" or "null:PAIRS".
bool init(std::string_view arg) {
    std::uint32_t pairs = kDefaultPairs;
    if (!arg.empty()) {
        auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), pairs);
        if (ec != std::errc{} || end != arg.data() + arg.size() || pairs == 0 || pairs > kMaxPairs) return false;
    }
    clockedStart(&kFlavour, pairs);
    return true;
}

}  // namespace

extern const AudioBackend kNullAudio = clockedBackend("null", init);

}  // namespace plat::audio
