// Choosing the backend: the configuration text names it and gives it its one
// argument; the table below is every backend there is.

#include "platform/audio/audio_config.h"

#include <mutex>

#include "platform/audio/audio_backend.h"
#include "platform/audio/device_settings.h"
#include "platform/base/errors.h"

namespace plat::audio {

extern const AudioBackend kNullAudio;
extern const AudioBackend kCaptureAudio;
extern const AudioBackend kLoopbackAudio;
extern const AudioBackend kRtAudio;

namespace {

const AudioBackend* const kBackends[] = {&kNullAudio, &kCaptureAudio, &kLoopbackAudio, &kRtAudio};

std::mutex gLock;
const AudioBackend* gCurrent = nullptr;
std::string gConfiguration;

const AudioBackend* backendNamed(std::string_view text, std::string_view* arg) {
    std::string_view name;
    splitDeviceSetting(text, &name, arg);
    for (const AudioBackend* b : kBackends)
        if (name == b->name) return b;
    return nullptr;
}

// The virtual backends share one clocked driver, so the old backend stops
// before the new one starts; a new one that cannot start gives the old back.
bool start(std::string_view text) {
    std::string_view arg;
    const AudioBackend* b = backendNamed(text, &arg);
    if (!b) return false;
    const AudioBackend* old = gCurrent;
    if (old) old->quit();
    gCurrent = nullptr;
    if (b->init(arg)) {
        gCurrent = b;
        gConfiguration = std::string(text);
        return true;
    }
    std::string_view oldArg;
    if (old && backendNamed(gConfiguration, &oldArg) == old && old->init(oldArg)) gCurrent = old;
    return false;
}

}  // namespace

const AudioBackend& currentAudioBackend() {
    std::lock_guard lock(gLock);
    if (!gCurrent) {
        std::string text = deviceSetting("audio");
        if (text.empty() || !start(text)) start("rtaudio");
        if (!gCurrent) start("null");
    }
    return *gCurrent;
}

}  // namespace plat::audio

namespace plat {

bool setAudioConfiguration(std::string_view configuration) {
    // No default backend is started just to be replaced: probing real
    // devices is slow and is not wanted by whoever names another.
    if (audio::waveDevicesOpen() || audio::driverLoaded()) {
        setLastError(kErrorAccessDenied);
        return false;
    }
    std::lock_guard lock(audio::gLock);
    if (!audio::start(configuration)) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

std::string audioSystemName() {
    const audio::AudioBackend& b = audio::currentAudioBackend();
    std::string name = b.name;
    if (name == "rtaudio") name.append(1, '/').append(audio::rtaudioApiName());
    return name;
}

std::string audioConfiguration() {
    audio::currentAudioBackend();
    std::lock_guard lock(audio::gLock);
    return audio::gConfiguration;
}

}  // namespace plat
