// Start and stop of the layer.
#include "platform/media/media_layer.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/audio/device_settings.h"
#include "platform/media/filter_graph.h"
#include "platform/media/ladspa/ladspa_filters.h"
#include "platform/media/system_filters.h"

namespace plat {
namespace media_detail {
// Start puts the factories of the graph, the plug-in page, the plug-in filters and the system
// filters into the class table, and stop takes them out in reverse order. layerLock is held
// through both, so two threads cannot start the layer twice. After a stop the layer can be started
// again.
ClassFactory* newFilterGraphFactory();
}

namespace {
std::mutex layerLock;
bool started = false;
}  // namespace

std::vector<std::string> ladspaFolders() {
    std::vector<std::string> out;
    const char* path = std::getenv("LADSPA_PATH");
    std::string text = path && *path ? path : "/usr/local/lib/ladspa:/usr/lib/ladspa:/usr/lib/x86_64-linux-gnu/ladspa";
    std::size_t at = 0;
    // Empty parts are dropped, so a::b gives a and b. After a trailing colon at equals the length,
    // and the search then ends the loop.
    while (at <= text.size()) {
        const std::size_t end = text.find(':', at);
        const std::string f = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!f.empty()) out.push_back(f);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

bool startMediaLayer() {
    std::lock_guard hold(layerLock);
    if (started) return true;
    if (deviceSetting("media") == "off") return false;
    ClassFactory* graph = media_detail::newFilterGraphFactory();
    registerClassFactory(kClsidFilterGraph, graph);
    // Gives up the creator's reference once the class table has the factory.
    graph->release();
    ClassFactory* page = newLadspaPageFactory();
    registerClassFactory(kClsidLadspaPage, page);
    page->release();
    registerLadspaFilters(ladspaFolders());
    registerSystemFilters();
    started = true;
    return true;
}

void stopMediaLayer() {
    std::lock_guard hold(layerLock);
    if (!started) return;
    revokeSystemFilters();
    revokeLadspaFactories();
    revokeClassFactory(kClsidLadspaPage);
    revokeClassFactory(kClsidFilterGraph);
    started = false;
}

bool mediaLayerStarted() {
    std::lock_guard hold(layerLock);
    return started;
}

}  // namespace plat
