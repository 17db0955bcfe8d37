// The device enumerator's categories.
#include "platform/media/devices.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/audio/wave.h"
#include "platform/com/object.h"
#include "platform/media/system_filters.h"
#include "platform/media/v4l2_calls.h"

namespace plat {
namespace {

// Builds a category's device list afresh on each call, from registered extras followed by what the
// machine offers at that moment. An entry pairs a name with a function, and no filter exists until
// that function is called. The extras and the hidden categories are shared state under one mutex,
// keyed by the category's text form.
std::mutex devicesLock;
std::map<std::string, std::vector<DeviceMoniker>> extras;  // by category text; guarded by devicesLock
std::set<std::string> hidden;                            // guarded by devicesLock

// The class id is captured by value because the returned function outlives this call. Each call of
// it creates another instance, or gives null if creation fails.
std::function<BaseFilter*()> byClass(const Guid& clsid) {
    return [clsid]() -> BaseFilter* {
        void* p = nullptr;
        if (failed(createInstance(clsid, nullptr, kClassContextInProcServer, BaseFilter::kIid, &p))) return nullptr;
        return static_cast<BaseFilter*>(p);
    };
}

}  // namespace

std::vector<DeviceMoniker> enumerateDevices(const Guid& category) {
    const std::string key = guidToString(category);
    std::vector<DeviceMoniker> out;
    bool own = true;
    {
        // The lock covers only the copying, so the slower device queries below run without holding
        // up other callers.
        std::lock_guard hold(devicesLock);
        if (auto it = extras.find(key); it != extras.end()) out = it->second;
        own = hidden.count(key) == 0;
    }
    if (!own) return out;
    if (category == kCategoryAudioRenderer) {
        if (waveOutDeviceCount() > 0) out.push_back({"Default WaveOut Device", byClass(kClsidAudioRenderer)});
    } else if (category == kCategoryVideoCompressor) {
        out.push_back({"DV Video Encoder", byClass(kClsidDvVideoEnc)});
    } else if (category == kCategoryAudioCompressor) {
        out.push_back({"PCM", [] { return newPcmPassThrough(); }});
    } else if (category == kCategoryAudioInput) {
        for (std::uint32_t id = 0; id < waveInDeviceCount(); ++id) {
            WaveCaps caps;
            // A device whose caps can't be read is skipped. The lambda keeps the device id, not
            // the list position: if id 1 of 0-2 fails, the second entry still opens id 2.
            if (waveInGetCaps(id, &caps) == kMmOk) out.push_back({caps.productName, [id] { return newWaveInCapture(id); }});
        }
    } else if (category == kCategoryVideoInput) {
        // ZV_VIDEO_DEVICES: "dv:Name=/path;analog:Name=/path".
        const char* env = std::getenv("ZV_VIDEO_DEVICES");
        std::string text = env ? env : "";
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find(';', at);
            if (end == std::string::npos) end = text.size();
            const std::string item = text.substr(at, end - at);
            // For the last item this passes the end of the text, which ends the loop.
            at = end + 1;
            const std::size_t colon = item.find(':'), eq = item.find('=');
            // Malformed or empty items are dropped and parsing goes on. "dv:Cam=/a=b" gives kind
            // "dv", name "Cam" and path "/a=b", since the first '=' splits.
            if (colon == std::string::npos || eq == std::string::npos || eq < colon) continue;
            const std::string kind = item.substr(0, colon), name = item.substr(colon + 1, eq - colon - 1),
                              path = item.substr(eq + 1);
            out.push_back({name, [kind, path] { return newFileCaptureDevice(kind, path); }});
        }
        for (auto& [path, card] : listV4l2Devices())
            out.push_back({card, [path] { return newV4l2Capture(path); }});
    }
    return out;
}

void addExtraDevice(const Guid& category, DeviceMoniker moniker) {
    std::lock_guard hold(devicesLock);
    extras[guidToString(category)].push_back(std::move(moniker));
}

void setOwnDevicesHidden(const Guid& category, bool on) {
    std::lock_guard hold(devicesLock);
    // Hiding doesn't nest: one call with false undoes any number with true.
    if (on)
        hidden.insert(guidToString(category));
    else
        hidden.erase(guidToString(category));
}

void clearExtraDevices() {
    std::lock_guard hold(devicesLock);
    extras.clear();
    hidden.clear();
}

}  // namespace plat
