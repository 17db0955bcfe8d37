// The graph holds a counted reference on each filter; removing a filter or
// releasing the graph disconnects the filter's pins and lets the filter go.
#include "platform/media/filter_graph.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/time.h"
#include "platform/media/graph_builder.h"
#include "platform/ui/send_post.h"

namespace plat {
namespace {

// One registered kind of filter; make is called for every instance needed. clsid is the key by
// which a later registration replaces an earlier one. majorType counts for renderers only;
// intermediates carry kGuidNull there.
struct MadeFilter {
    Guid clsid;
    std::u16string name;
    Guid majorType;
    std::function<BaseFilter*()> make;
};
// Held just long enough to read or change the registrations. The graph copies what it needs and
// calls the make functions after letting go, because this mutex is not recursive.
std::mutex madeLock;
std::vector<MadeFilter> intermediates;  // guarded by madeLock
std::vector<MadeFilter> renderers;      // guarded by madeLock
std::function<HResult(std::u16string_view, BaseFilter**)> sourceMaker;  // guarded by madeLock

// The pointer returned is counted and the caller has to release it; null means there is no object
// or it lacks the interface.
template <class T>
T* queryAs(Unknown* object) {
    void* p = nullptr;
    if (!object || failed(object->queryInterface(T::kIid, &p))) return nullptr;
    return static_cast<T*>(p);
}

// The first pin of a filter in a direction that is not connected.
Pin* freePin(BaseFilter* filter, PinDirection direction) {
    std::vector<Pin*> pins;
    if (failed(filter->enumPins(&pins))) return nullptr;
    Pin* found = nullptr;
    for (Pin* p : pins) {
        PinDirection d = kPinInput;
        Pin* peer = nullptr;
        const bool connected = succeeded(p->connectedTo(&peer)) && peer;
        if (peer) peer->release();
        // The pin found keeps the reference enumPins() gave it, which passes to the caller; the
        // others are released as the loop goes by. The loop runs on after a find for just that
        // reason.
        if (!found && succeeded(p->queryDirection(&d)) && d == direction && !connected) {
            found = p;
            continue;
        }
        p->release();
    }
    return found;
}

// Scales the tick count to reference time: a count of 1500 becomes 15000000. The clock therefore
// moves in steps of 10000 units at least.
class SystemClock final : public ComObject<ReferenceClock> {
public:
    HResult getTime(ReferenceTime* time) override {
        if (!time) return kHrPointer;
        *time = ReferenceTime(tickCount()) * 10000;
        return kHrOk;
    }
};

// Membership is judged by the graph the pin's filter says it joined. Both queries hand out counted
// pointers, which are released whether or not the graph matches.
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
            // Both ends are told, because each pin keeps its own record of the connection. The
            // peer goes first, while the reference to it is at hand.
            other->disconnect();
            other->release();
        }
        p->disconnect();
        p->release();
    }
}

// addFilter() and removeFilter() are the base of everything that builds: render() and connect()
// create filters, add them, try to connect them and remove those that did not help. State changes
// go to the filters in the order they were added. Seeking goes to the sinks found by seekers().
// Events have a queue and a lock of their own.
class FilterGraphObject final
    : public ComObject<FilterGraph, MediaControl, GraphBuilder, MediaFilter, MediaSeeking, MediaEvent, MediaEventSink> {
public:
    ~FilterGraphObject() override {
        // The filters must be at rest before their pins are taken apart. Each is then told it has
        // no graph, since one that is still referenced elsewhere outlives this object and must not
        // keep a pointer to it.
        stop();
        releaseAndClear(clock_);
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
        // Joining comes before the filter is recorded, so one that refuses leaves neither an entry
        // nor a reference behind.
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
            // The order matters: stop the data, undo the connections, leave the graph, and release
            // last, because that may destroy the filter. Erasing invalidates the iterator, so the
            // method returns straight away.
            filter->stop();
            disconnectPins(filter);
            filter->joinFilterGraph(nullptr, u"");
            filters_.erase(it);
            filter->release();
            return kHrOk;
        }
        return kHrNotInGraph;
    }

    // Each filter is returned with a reference that the caller has to release. clear() releases
    // nothing, so the vector should not arrive holding counted pointers.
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
            // Names need not be unique, as addFilter() compares only pointers; the filter added
            // first wins.
            if (e.name != name) continue;
            e.filter->addRef();
            *filter = e.filter;
            return kHrOk;
        }
        return kHrFail;
    }

    // Connections are made only in a stopped graph and between pins of its own filters. A null
    // type leaves the choice of format to the pins.
    HResult connectDirect(Pin* output, Pin* input, const MediaType* type) override {
        if (!output || !input) return kHrPointer;
        std::lock_guard hold(lock_);
        if (state_ != kFilterStopped) return kHrNotStopped;
        if (!pinInGraph(output, this) || !pinInGraph(input, this)) return kHrNotInGraph;
        return output->connect(input, type);
    }

    HResult disconnect(Pin* pin) override {
        if (!pin) return kHrPointer;
        // Only the given pin is told; taking a connection apart at both ends needs a call for the
        // peer as well, as in reconnectEx().
        return pin->disconnect();
    }

    HResult run() override {
        std::lock_guard hold(lock_);
        // A stopped graph passes through pause first, so every filter is ready before the first
        // one runs.
        if (state_ == kFilterStopped)
            if (HResult hr = pause(); failed(hr)) return hr;
        for (const Entry& e : filters_) {
            if (HResult hr = e.filter->run(0); failed(hr)) {
                // One filter failing stops them all, so the graph is not left half running; the
                // caller gets that filter's error, not the result of stop().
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

    // Every filter stops; the first that failed to (a writer whose file could
    // not be finished) gives the result.
    HResult stop() override {
        std::lock_guard hold(lock_);
        HResult result = kHrOk;
        for (const Entry& e : filters_)
            if (const HResult hr = e.filter->stop(); failed(hr) && succeeded(result)) result = hr;
        state_ = kFilterStopped;
        return result;
    }

    // The first parameter is ignored: the answer is the state recorded last, given without
    // waiting.
    HResult getState(std::uint32_t, FilterState* state) override {
        if (!state) return kHrPointer;
        *state = state_;
        return kHrOk;
    }

    // --- building ---

    HResult connect(Pin* output, Pin* input) override {
        if (!output || !input) return kHrPointer;
        std::lock_guard hold(lock_);
        // The pins are first tried directly, so filters are put between them only if that fails.
        if (succeeded(connectDirect(output, input, nullptr))) return kHrOk;
        // Three between: a reader, the DV splitter behind it and the DV decoder.
        return connectThrough(output, input, 3) ? kHrOk : kHrNoAcceptableTypes;
    }

    HResult render(Pin* output) override {
        if (!output) return kHrPointer;
        std::lock_guard hold(lock_);
        std::vector<MadeFilter> list;
        {
            std::lock_guard m(madeLock);
            list = renderers;
        }
        for (const MadeFilter& r : list) {
            // This check needs no filter, so a pin that offers only audio never causes a video
            // renderer to be created.
            if (!offersMajor(output, r.majorType)) continue;
            BaseFilter* f = r.make();
            if (!f) continue;
            if (succeeded(addFilter(f, r.name))) {
                Pin* in = freePin(f, kPinInput);
                const bool ok = in && succeeded(connect(output, in));
                if (in) in->release();
                if (ok) {
                    // make() returned one reference and addFilter() took another for the graph.
                    // Dropping the first leaves the graph as owner; after a failure removeFilter()
                    // has dropped the graph's, so the release below the block gives up the last
                    // one held here.
                    f->release();
                    return kHrOk;
                }
                removeFilter(f);
            }
            f->release();
        }
        return kHrNoAcceptableTypes;
    }

    HResult addSourceFilter(std::u16string_view path, std::u16string_view name, BaseFilter** filter) override {
        if (!filter) return kHrPointer;
        *filter = nullptr;
        std::function<HResult(std::u16string_view, BaseFilter**)> make;
        {
            std::lock_guard m(madeLock);
            make = sourceMaker;
        }
        // Until a maker has been set the function is empty, and calling it would throw.
        if (!make) return kHrFail;
        BaseFilter* f = nullptr;
        if (HResult hr = make(path, &f); failed(hr)) return hr;
        if (HResult hr = addFilter(f, name); failed(hr)) {
            f->release();
            return hr;
        }
        *filter = f;
        // The reference from the maker passes to the caller here, next to the graph's own, whereas
        // render() gives its one up.
        return kHrOk;
    }

    HResult reconnectEx(Pin* pin, const MediaType* type) override {
        if (!pin) return kHrPointer;
        std::lock_guard hold(lock_);
        Pin* peer = nullptr;
        if (failed(pin->connectedTo(&peer)) || !peer) return kHrNotConnected;
        PinDirection d = kPinInput;
        pin->queryDirection(&d);
        // The pin may be either end of the connection, but connecting always starts from the
        // output, so the two are sorted out first.
        Pin* out = d == kPinOutput ? pin : peer;
        Pin* in = d == kPinOutput ? peer : pin;
        out->disconnect();
        in->disconnect();
        // The old connection is gone by now: if the new type is refused, both pins stay
        // unconnected and the error is returned.
        HResult hr = out->connect(in, type);
        peer->release();
        return hr;
    }

    // --- clock ---

    HResult setSyncSource(ReferenceClock* clock) override {
        std::lock_guard hold(lock_);
        // The new clock is counted before the old one is released, so setting the same clock again
        // cannot destroy it in between. Null leaves the graph without a clock.
        if (clock) clock->addRef();
        releaseAndClear(clock_);
        clock_ = clock;
        return kHrOk;
    }
    HResult getSyncSource(ReferenceClock** clock) override {
        if (!clock) return kHrPointer;
        std::lock_guard hold(lock_);
        *clock = clock_;
        // Without a clock the caller gets a null pointer and kHrFalse, which is not a failure
        // code, so the pointer has to be checked.
        if (!clock_) return kHrFalse;
        clock_->addRef();
        return kHrOk;
    }
    HResult setDefaultSyncSource() override { return setSyncSource(systemReferenceClock()); }

    // --- seeking: the graph's filters that can be positioned, the sinks first ---

    HResult isFormatSupported(const Guid& format) override {
        // kHrFalse would count as success and end the search at the first sink that says no.
        // Turning it into a failure lets the next sink be asked.
        return seekFirst([&](MediaSeeking* s) { return s->isFormatSupported(format) == kHrOk ? kHrOk : kHrFail; })
                   ? kHrOk
                   : kHrFalse;
    }
    HResult setTimeFormat(const Guid& format) override {
        std::lock_guard hold(lock_);
        const bool any = seekAll([&](MediaSeeking* s) { return s->setTimeFormat(format); });
        return any ? kHrOk : kHrInvalidArg;
    }
    HResult getTimeFormat(Guid* format) override {
        HResult hr = kHrNotImplemented;
        // hr is set inside the call so that a failure gets out too: if no sink succeeds, the last
        // one's error is returned, and kHrNotImplemented remains only when there was no sink to
        // ask.
        seekFirst([&](MediaSeeking* s) { return hr = s->getTimeFormat(format); });
        return hr;
    }
    HResult getDuration(std::int64_t* duration) override {
        HResult hr = kHrNotImplemented;
        seekFirst([&](MediaSeeking* s) { return hr = s->getDuration(duration); });
        return hr;
    }
    HResult getCurrentPosition(std::int64_t* position) override {
        HResult hr = kHrNotImplemented;
        seekFirst([&](MediaSeeking* s) { return hr = s->getCurrentPosition(position); });
        return hr;
    }
    HResult setPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                         std::uint32_t stopFlags) override {
        std::lock_guard hold(lock_);
        // Each chain is positioned once: through its sink, which passes the
        // seek upstream to the filter that reads the file.
        const bool any = seekAll([&](MediaSeeking* s) { return s->setPositions(current, currentFlags, stop, stopFlags); });
        return any ? kHrOk : kHrNotImplemented;
    }

    // --- events ---

    HResult setNotifyWindow(WindowH window, std::uint32_t message, std::int32_t param) override {
        std::lock_guard hold(eventLock_);
        window_ = window;
        message_ = message;
        param_ = param;
        return kHrOk;
    }
    HResult getEvent(std::int32_t* code, std::int32_t* param1, std::int32_t* param2) override {
        std::lock_guard hold(eventLock_);
        // An empty queue is answered at once with kHrAbort; there is no waiting, so a caller can
        // loop until it fails.
        if (events_.empty()) return kHrAbort;
        const Event e = events_.front();
        events_.pop_front();
        if (code) *code = e.code;
        if (param1) *param1 = e.param1;
        if (param2) *param2 = e.param2;
        return kHrOk;
    }
    HResult notify(std::int32_t code, std::int32_t param1, std::int32_t param2) override {
        std::lock_guard hold(eventLock_);
        // The event is queued before the message is posted, so the window finds it when it calls
        // getEvent(). The message carries only the code and the program's own param_; param1 and
        // param2 come from the queue.
        events_.push_back({code, param1, param2});
        if (window_) postMessage(window_, message_, WParam(code), LParam(param_));
        return kHrOk;
    }

private:
    // The entry does not manage the reference it stands for: whoever erases one has to release the
    // filter as well.
    struct Entry {
        BaseFilter* filter;
        std::u16string name;
    };
    struct Event {
        std::int32_t code, param1, param2;
    };

    static bool offersMajor(Pin* pin, const Guid& major) {
        for (std::int32_t i = 0;; ++i) {
            MediaType t;
            // Anything but kHrOk ends the list, so the loop relies on the pin refusing an index
            // past its last type.
            if (pin->getMediaTypeAt(i, &t) != kHrOk) return false;
            if (t.majorType == major) return true;
        }
    }

    // Tries each intermediate between output and input, nesting depth deep.
    bool connectThrough(Pin* output, Pin* input, int depth) {
        // Each nested call places one filter, so a depth of 3 allows output, three filters and
        // input; the call with depth 0 ends the search.
        if (depth <= 0) return false;
        std::vector<MadeFilter> list;
        {
            std::lock_guard m(madeLock);
            // A copy is needed because the nested calls below lock madeLock again.
            list = intermediates;
        }
        for (const MadeFilter& m : list) {
            BaseFilter* f = m.make();
            if (!f) continue;
            bool joined = false;
            if (succeeded(addFilter(f, m.name))) {
                Pin* fin = freePin(f, kPinInput);
                if (fin && succeeded(output->connect(fin, nullptr))) {
                    Pin* fout = freePin(f, kPinOutput);
                    // The new filter's output tries the target first and searches deeper only if
                    // that fails, so along this path the shorter chain wins.
                    joined = fout && (succeeded(fout->connect(input, nullptr)) || connectThrough(fout, input, depth - 1));
                    if (fout) fout->release();
                }
                if (fin) fin->release();
                // Removing the filter also disconnects output from it, which frees that pin for
                // the next candidate. Deeper attempts have already removed their own filters.
                if (!joined) removeFilter(f);
            }
            f->release();
            if (joined) return true;
        }
        return false;
    }

    std::vector<MediaSeeking*> seekers() {
        std::vector<MediaSeeking*> out;
        std::lock_guard hold(lock_);
        for (const Entry& e : filters_) {
            // Sinks only: a filter whose outputs all feed others passes seeks on.
            bool feeds = false;
            std::vector<Pin*> pins;
            e.filter->enumPins(&pins);
            for (Pin* p : pins) {
                PinDirection d = kPinInput;
                Pin* peer = nullptr;
                if (succeeded(p->queryDirection(&d)) && d == kPinOutput && succeeded(p->connectedTo(&peer)) && peer)
                    feeds = true;
                if (peer) peer->release();
                p->release();
            }
            // One connected output is enough to leave a filter out. A filter with no connected
            // output counts as a sink, even if nothing is connected to it at all.
            if (feeds) continue;
            // Filters that cannot seek are left out. The reference stays with the pointer, and
            // seekFirst() and seekAll() release it.
            if (MediaSeeking* s = queryAs<MediaSeeking>(e.filter)) out.push_back(s);
        }
        return out;
    }
    template <class F>
    bool seekFirst(F&& f) {
        bool done = false;
        for (MediaSeeking* s : seekers()) {
            // After the first success the others are no longer asked, but the loop goes on to
            // release them.
            if (!done && succeeded(f(s))) done = true;
            s->release();
        }
        return done;
    }
    template <class F>
    bool seekAll(F&& f) {
        bool any = false;
        for (MediaSeeking* s : seekers()) {
            // A sink that fails does not keep the rest from being called; one success is enough
            // for the whole.
            if (succeeded(f(s))) any = true;
            s->release();
        }
        return any;
    }

    // Recursive because the public methods call one another while holding it, as render() does
    // with addFilter() and connect(), and a filter may call back into the graph on the same
    // thread.
    std::recursive_mutex lock_;
    std::vector<Entry> filters_;
    FilterState state_ = kFilterStopped;
    ReferenceClock* clock_ = nullptr;  // counted
    // Separate from lock_, so a filter's thread can report an event while another thread holds the
    // graph, for instance in stop().
    std::mutex eventLock_;
    std::deque<Event> events_;  // guarded by eventLock_
    WindowH window_ = kNoHandle;
    std::uint32_t message_ = 0;
    std::int32_t param_ = 0;
};

}  // namespace

// Registering a class id again replaces only its make function; the name and the place in the list
// stay. That place matters, because connectThrough() tries the filters in this order.
void registerIntermediateFilter(const Guid& clsid, std::u16string_view name, std::function<BaseFilter*()> make) {
    std::lock_guard m(madeLock);
    for (MadeFilter& f : intermediates)
        if (f.clsid == clsid) {
            f.make = std::move(make);
            return;
        }
    intermediates.push_back({clsid, std::u16string(name), kGuidNull, std::move(make)});
}

// As with intermediates, a repeated class id changes only make, so the first name and major type
// remain. render() tries the matching renderers in the order of registration.
void registerRendererFilter(const Guid& clsid, std::u16string_view name, const Guid& majorType,
                            std::function<BaseFilter*()> make) {
    std::lock_guard m(madeLock);
    for (MadeFilter& f : renderers)
        if (f.clsid == clsid) {
            f.make = std::move(make);
            return;
        }
    renderers.push_back({clsid, std::u16string(name), majorType, std::move(make)});
}

// There is one maker for all graphs, and the last one set is used; an empty function makes
// addSourceFilter() fail again.
void setFileSourceMaker(std::function<HResult(std::u16string_view, BaseFilter**)> make) {
    std::lock_guard m(madeLock);
    sourceMaker = std::move(make);
}

// All callers share one clock, created on the first call. It is returned without an extra
// reference, so whoever keeps it has to add one, as setSyncSource() does.
ReferenceClock* systemReferenceClock() {
    static SystemClock* clock = new SystemClock;  // lives as long as the process
    return clock;
}

HResult createFilterGraph(FilterGraph** graph) {
    if (!graph) return kHrPointer;
    *graph = new FilterGraphObject;
    return kHrOk;
}

namespace media_detail {
ClassFactory* newFilterGraphFactory() { return new ClassFactoryFor<FilterGraphObject>; }
}  // namespace media_detail

}  // namespace plat
