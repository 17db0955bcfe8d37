// Media types of audio and the wide-text conversions.
#include "platform/media/media_types.h"

#include <cstring>

namespace plat {

// Builds audio media types and converts text between narrow and wide. Only the 18-byte record is
// copied; the cbSize bytes after it are left zero for the caller to fill.
MediaType audioMediaType(const WaveFormatEx& format, const Guid& subType) {
    MediaType t;
    t.majorType = kMediaTypeAudio;
    t.subType = subType;
    t.formatType = kFormatWaveFormatEx;
    t.fixedSizeSamples = true;
    t.sampleSize = format.nBlockAlign;
    t.format.resize(sizeof(WaveFormatEx) + format.cbSize);
    std::memcpy(t.format.data(), &format, sizeof(WaveFormatEx));
    return t;
}

std::u16string widen(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Without the unsigned step, a signed char 0xE9 would widen to 0xFFE9.
    for (char c : text) out.push_back(char16_t(static_cast<unsigned char>(c)));
    return out;
}

std::string narrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c < 0x100 ? char(c) : '?');
    return out;
}

}  // namespace plat
