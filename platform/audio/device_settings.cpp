// The device settings file and the environment that overrides it.

#include "platform/audio/device_settings.h"

#include "platform/audio/wave.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plat {

namespace {

std::atomic<DevicePoster> gPoster{nullptr};

// Compares without regard to case. The casts matter because tolower is undefined for negative char
// values.
bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string settingsFilePath() {
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, std::size_t(n));
    // Keeps the slash: "/opt/app/run" becomes "/opt/app/".
    path.erase(path.find_last_of('/') + 1);
    return path + "Configuration/ZunVorkelDevices.cfg";
}

}  // namespace

std::string parseDeviceSetting(std::string_view text, std::string_view key) {
    std::string found;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        // Splits at the first '=', so a value may itself contain one.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (sameKey(trim(line.substr(0, eq)), key)) found = std::string(trim(line.substr(eq + 1)));
    }
    return found;  // the last line of a key counts, as a later edit should
}

std::string deviceSetting(std::string_view key) {
    std::string env = "ZV_";
    for (char c : key) env += char(std::toupper(static_cast<unsigned char>(c)));
    // A variable that is set but empty counts as unset, and the file decides.
    if (const char* v = std::getenv(env.c_str()); v && *v) return v;
    // Read afresh on each call, so an edit counts from the next query. A missing file gives the
    // empty string.
    std::ifstream file(settingsFilePath());
    if (!file) return {};
    std::stringstream text;
    text << file.rdbuf();
    return parseDeviceSetting(text.str(), key);
}

// Splits at the first colon only: "a:b:c" gives "a" and "b:c". Both results point into text, which
// must outlive them.
void splitDeviceSetting(std::string_view text, std::string_view* name, std::string_view* argument) {
    std::size_t colon = text.find(':');
    *name = text.substr(0, colon);
    *argument = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
}

void copyDeviceName(std::string_view name, char* field, std::size_t fieldSize) {
    if (!fieldSize) return;
    // copy returns the number of characters written and adds no zero itself. A field of 32 takes
    // at most 31 characters, and the zero goes right after them.
    field[name.copy(field, fieldSize - 1)] = 0;
}

// A window gets neither instance nor param2. A target of 0 or any other mode sends nothing.
void notifyDeviceOwner(std::uint32_t mode, std::uintptr_t target, std::uint32_t device, std::uint32_t message,
                       std::uintptr_t instance, std::uintptr_t param1, std::uintptr_t param2) {
    if (!target) return;
    if (mode == kCallbackFunction)
        reinterpret_cast<DeviceCallback>(target)(device, message, instance, param1, param2);
    else if (mode == kCallbackWindow)
        postDeviceMessage(std::uint32_t(target), message, device, std::intptr_t(param1));
}

void setDevicePoster(DevicePoster poster) { gPoster.store(poster); }

bool postDeviceMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // Loaded once, so the null test and the call use the same pointer even if the poster is
    // replaced meanwhile.
    DevicePoster p = gPoster.load();
    return p && p(window, message, wParam, lParam);
}

}  // namespace plat
