// The station secret: a setting, never built in, never shown or logged. Both
// ends stretch it into the same key once per role start and prove it to each
// other with fresh challenges, so a peer that does not know it is refused
// before anything it sends can act.
#include "sync/stations.h"

#include <cstring>
#include <string>

#include "app/interface_kit.h"
#include "platform/audio/device_settings.h"
#include "platform/crypto/shared_secret.h"

namespace {

const std::uint8_t kStationSalt[plat::kKeySaltBytes] = {'Z', 'u', 'n', 'V', 'o', 'r', 'k', 'e',
                                                        'l', 'S', 't', 'a', 't', 'i', 'o', 'n'};

void popupNotice(const char* text, std::int32_t width, std::int32_t height, std::int32_t milliseconds) {
    noticeTitle[0] = '\0';
    std::snprintf(noticeText, sizeof noticeText, "%s", text);
    ShowNoticePopup(-1, -1, width, height, milliseconds, -1);
}

}  // namespace

std::uint8_t stationKey[plat::kSharedKeyBytes];
std::int32_t stationKeyLoaded = 0;

StationNoticeFn stationNotice = popupNotice;

void ShowStationNotice(const char* text, std::int32_t width, std::int32_t height, std::int32_t milliseconds) {
    stationNotice(text, width, height, milliseconds);
}

std::int32_t LoadStationKey() {
    std::string secret = plat::deviceSetting("stationsecret");
    const bool ok = secret.size() >= 16 && plat::deriveSharedKey(secret, kStationSalt, stationKey);
    plat::wipeBytes(secret.data(), secret.size());
    stationKeyLoaded = ok ? 1 : 0;
    if (!ok) {
        ForgetStationKey();
        ShowStationNotice(kStationSecretNotSet, 300, 100, 2000);
        return 1;
    }
    return 0;
}

void ForgetStationKey() {
    plat::wipeBytes(stationKey, sizeof stationKey);
    stationKeyLoaded = 0;
}

void ComputeStationProof(const std::uint8_t* key, const char* label, const std::uint8_t* first,
                         const std::uint8_t* second, std::uint8_t* proof) {
    std::uint8_t data[32 + 2 * plat::kAuthCodeBytes];
    const std::size_t n = std::strlen(label);
    std::memcpy(data, label, n);
    std::memcpy(data + n, first, 32);
    std::memcpy(data + n + 32, second, 32);
    plat::authCode(key, data, n + 64, proof);
}
