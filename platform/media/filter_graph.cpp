// The graph holds a counted reference on each filter; removing a filter or
// releasing the graph disconnects the filter's pins and lets the filter go.
#include "platform/media/filter_graph.h"

#include <mutex>
#include <string>
#include <vector>

namespace plat {
namespace {

bool pinInGraph(Pin* pin, FilterGraph* graph) {
    PinInfo info;
    if (!pin || failed(pin->queryPinInfo(&info))) return false;
    FilterInfo fi;
    const bool in = info.filter && succeeded(info.filter->queryFilterInfo(&fi)) && fi.graph == graph;
    if (fi.graph) fi.graph->release();
    if (info.filter) info.filter->release();
    return in;
}

void disconnectPins(BaseFilter* filter) {
    std::vector<Pin*> pins;
    if (failed(filter->enumPins(&pins))) return;
    for (Pin* p : pins) {
        Pin* other = nullptr;
        if (succeeded(p->connectedTo(&other)) && other) {
            other->disconnect();
            other->release();
        }
        p->disconnect();
        p->release();
    }
}

class FilterGraphObject final : public ComObject<FilterGraph, MediaControl> {
public:
    ~FilterGraphObject() override {
        stop();
        for (Entry& e : filters_) {
            disconnectPins(e.filter);
            e.filter->joinFilterGraph(nullptr, u"");
            e.filter->release();
        }
    }

    HResult addFilter(BaseFilter* filter, std::u16string_view name) override {
        if (!filter) return kHrPointer;
        std::lock_guard hold(lock_);
        for (const Entry& e : filters_)
            if (e.filter == filter) return kHrDuplicateFilter;
        if (HResult hr = filter->joinFilterGraph(this, name); failed(hr)) return hr;
        filter->addRef();
        filters_.push_back({filter, std::u16string(name)});
        // A graph that runs brings a new filter along.
        if (state_ != kFilterStopped) filter->pause();
        if (state_ == kFilterRunning) filter->run(0);
        return kHrOk;
    }

    HResult removeFilter(BaseFilter* filter) override {
        std::lock_guard hold(lock_);
        for (auto it = filters_.begin(); it != filters_.end(); ++it) {
            if (it->filter != filter) continue;
            filter->stop();
            disconnectPins(filter);
            filter->joinFilterGraph(nullptr, u"");
            filters_.erase(it);
            filter->release();
            return kHrOk;
        }
        return kHrNotInGraph;
    }

    HResult enumFilters(std::vector<BaseFilter*>* filters) override {
        if (!filters) return kHrPointer;
        std::lock_guard hold(lock_);
        filters->clear();
        for (const Entry& e : filters_) {
            e.filter->addRef();
            filters->push_back(e.filter);
        }
        return kHrOk;
    }

    HResult findFilterByName(std::u16string_view name, BaseFilter** filter) override {
        if (!filter) return kHrPointer;
        *filter = nullptr;
        std::lock_guard hold(lock_);
        for (const Entry& e : filters_) {
            if (e.name != name) continue;
            e.filter->addRef();
            *filter = e.filter;
            return kHrOk;
        }
        return kHrFail;
    }

    HResult connectDirect(Pin* output, Pin* input, const MediaType* type) override {
        if (!output || !input) return kHrPointer;
        std::lock_guard hold(lock_);
        if (state_ != kFilterStopped) return kHrNotStopped;
        if (!pinInGraph(output, this) || !pinInGraph(input, this)) return kHrNotInGraph;
        return output->connect(input, type);
    }

    HResult disconnect(Pin* pin) override {
        if (!pin) return kHrPointer;
        return pin->disconnect();
    }

    HResult run() override {
        std::lock_guard hold(lock_);
        if (state_ == kFilterStopped)
            if (HResult hr = pause(); failed(hr)) return hr;
        for (const Entry& e : filters_) {
            if (HResult hr = e.filter->run(0); failed(hr)) {
                stop();
                return hr;
            }
        }
        state_ = kFilterRunning;
        return kHrOk;
    }

    HResult pause() override {
        std::lock_guard hold(lock_);
        for (const Entry& e : filters_) {
            if (HResult hr = e.filter->pause(); failed(hr)) {
                stop();
                return hr;
            }
        }
        state_ = kFilterPaused;
        return kHrOk;
    }

    HResult stop() override {
        std::lock_guard hold(lock_);
        for (const Entry& e : filters_) e.filter->stop();
        state_ = kFilterStopped;
        return kHrOk;
    }

    HResult getState(std::uint32_t, FilterState* state) override {
        if (!state) return kHrPointer;
        *state = state_;
        return kHrOk;
    }

private:
    struct Entry {
        BaseFilter* filter;
        std::u16string name;
    };
    std::recursive_mutex lock_;
    std::vector<Entry> filters_;
    FilterState state_ = kFilterStopped;
};

}  // namespace

HResult createFilterGraph(FilterGraph** graph) {
    if (!graph) return kHrPointer;
    *graph = new FilterGraphObject;
    return kHrOk;
}

namespace media_detail {
ClassFactory* newFilterGraphFactory() { return new ClassFactoryFor<FilterGraphObject>; }
}  // namespace media_detail

}  // namespace plat
