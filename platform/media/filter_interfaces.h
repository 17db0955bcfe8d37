// The interfaces of the filter-graph layer: filters with pins that connect
// with an agreed media type, samples from allocators pushed synchronously
// from pin to pin, the graph that holds filters and runs them, property pages
// and the site that shows them, persistence through streams and a filter's
// own presets. Every object is reference counted (platform/com).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/object.h"
#include "platform/media/media_types.h"

namespace plat {

namespace media_ids {
// Our own interface ids: a fixed tail, the interface number in data1.
constexpr Guid id(std::uint32_t n) { return Guid{0x5A564D00 + n, 0x0000, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x4D, 0x49, 0x49, 0x44}}; }
}  // namespace media_ids

enum PinDirection : std::int32_t { kPinInput = 0, kPinOutput = 1 };
enum FilterState : std::int32_t { kFilterStopped = 0, kFilterPaused = 1, kFilterRunning = 2 };

class BaseFilter;
class FilterGraph;

class MediaSample : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(1);
    virtual HResult getPointer(std::uint8_t** data) = 0;
    virtual std::int32_t getSize() = 0;
    // kHrNotSet-like answers are plain failures: kHrFail when no time was set.
    virtual HResult getTime(ReferenceTime* start, ReferenceTime* stop) = 0;
    // Null start clears the times.
    virtual HResult setTime(const ReferenceTime* start, const ReferenceTime* stop) = 0;
    virtual std::int32_t getActualDataLength() = 0;
    virtual HResult setActualDataLength(std::int32_t length) = 0;  // kHrInvalidArg beyond the size
    virtual bool isDiscontinuity() = 0;
    virtual void setDiscontinuity(bool on) = 0;
    // Media times (frame or byte positions); kHrFail when none was set, null clears.
    virtual HResult getMediaTime(std::int64_t* start, std::int64_t* stop) = 0;
    virtual HResult setMediaTime(const std::int64_t* start, const std::int64_t* stop) = 0;
    virtual bool isPreroll() = 0;
    virtual void setPreroll(bool on) = 0;
    virtual bool isSyncPoint() = 0;
    virtual void setSyncPoint(bool on) = 0;
    // A type change carried by this sample: kHrFalse and an empty type when none.
    virtual HResult getMediaType(MediaType* type) = 0;
    virtual HResult setMediaType(const MediaType* type) = 0;
};

struct AllocatorProperties {
    std::int32_t buffers = 0;
    std::int32_t bufferSize = 0;
    std::int32_t align = 1;
    std::int32_t prefix = 0;
};

class MemAllocator : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(2);
    // Refused with kHrWrongState while committed; actual holds what was taken.
    virtual HResult setProperties(const AllocatorProperties& request, AllocatorProperties* actual) = 0;
    virtual HResult getProperties(AllocatorProperties* properties) = 0;
    virtual HResult commit() = 0;
    virtual HResult decommit() = 0;
    // Waits for a free buffer while committed; kHrNotCommitted otherwise.
    virtual HResult getBuffer(MediaSample** sample, const ReferenceTime* start, const ReferenceTime* stop,
                              std::uint32_t flags) = 0;
};

struct PinInfo {
    BaseFilter* filter = nullptr;  // counted
    PinDirection direction = kPinInput;
    std::u16string name;
};

class Pin : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(3);
    // An output pin connects to receivePin; a null or partial type lets the
    // two pins try each type either offers.
    virtual HResult connect(Pin* receivePin, const MediaType* type) = 0;
    virtual HResult receiveConnection(Pin* connector, const MediaType& type) = 0;
    virtual HResult disconnect() = 0;  // kHrFalse when it was not connected
    virtual HResult connectedTo(Pin** pin) = 0;  // kHrNotConnected
    virtual HResult connectionMediaType(MediaType* type) = 0;
    virtual HResult queryPinInfo(PinInfo* info) = 0;
    virtual HResult queryDirection(PinDirection* direction) = 0;
    virtual HResult queryId(std::u16string* id) = 0;
    virtual HResult queryAccept(const MediaType& type) = 0;  // kHrOk or kHrFalse
    // The preferred types from 0; kHrNoMoreItems past the last.
    virtual HResult getMediaTypeAt(std::int32_t position, MediaType* type) = 0;
    virtual HResult endOfStream() = 0;
    virtual HResult beginFlush() = 0;
    virtual HResult endFlush() = 0;
    virtual HResult newSegment(ReferenceTime start, ReferenceTime stop, double rate) = 0;
};

class MemInputPin : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(4);
    virtual HResult getAllocator(MemAllocator** allocator) = 0;
    virtual HResult notifyAllocator(MemAllocator* allocator, bool readOnly) = 0;
    virtual HResult getAllocatorRequirements(AllocatorProperties* properties) = 0;  // kHrNotImplemented: none
    // Processes the sample within the call (the graph runs synchronously).
    virtual HResult receive(MediaSample* sample) = 0;
};

struct FilterInfo {
    std::u16string name;
    FilterGraph* graph = nullptr;  // counted
};

class BaseFilter : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(5);
    virtual HResult stop() = 0;
    virtual HResult pause() = 0;
    virtual HResult run(ReferenceTime start) = 0;
    virtual HResult getState(std::uint32_t timeoutMs, FilterState* state) = 0;
    // Counted pins, inputs and outputs in the filter's order.
    virtual HResult enumPins(std::vector<Pin*>* pins) = 0;
    virtual HResult findPin(std::u16string_view id, Pin** pin) = 0;
    virtual HResult queryFilterInfo(FilterInfo* info) = 0;
    // The graph holds no reference on the filter's behalf here; null leaves it.
    virtual HResult joinFilterGraph(FilterGraph* graph, std::u16string_view name) = 0;
    virtual HResult getClassId(Guid* clsid) = 0;
};

class FilterGraph : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(6);
    // The graph keeps a reference; the same filter twice: kHrDuplicateFilter.
    virtual HResult addFilter(BaseFilter* filter, std::u16string_view name) = 0;
    // Disconnects the filter's pins first.
    virtual HResult removeFilter(BaseFilter* filter) = 0;
    virtual HResult enumFilters(std::vector<BaseFilter*>* filters) = 0;  // counted
    virtual HResult findFilterByName(std::u16string_view name, BaseFilter** filter) = 0;
    // Both pins must belong to filters in this graph.
    virtual HResult connectDirect(Pin* output, Pin* input, const MediaType* type) = 0;
    virtual HResult disconnect(Pin* pin) = 0;
};

class MediaControl : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(7);
    virtual HResult run() = 0;
    virtual HResult pause() = 0;
    virtual HResult stop() = 0;
    virtual HResult getState(std::uint32_t timeoutMs, FilterState* state) = 0;
};

// A sequential byte stream (seek origins 0 start, 1 current, 2 end).
class Stream : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(8);
    virtual HResult read(void* data, std::uint32_t bytes, std::uint32_t* got) = 0;
    virtual HResult write(const void* data, std::uint32_t bytes, std::uint32_t* written) = 0;
    virtual HResult seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) = 0;
};

class PersistStream : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(9);
    virtual HResult getClassId(Guid* clsid) = 0;
    virtual HResult isDirty() = 0;  // kHrOk dirty, kHrFalse clean
    virtual HResult load(Stream* stream) = 0;
    virtual HResult save(Stream* stream, bool clearDirty) = 0;
    virtual HResult getSizeMax(std::uint64_t* bytes) = 0;
};

struct PageInfo {
    std::u16string title;
    Size size;
    std::u16string docString;
    std::u16string helpFile;
    std::uint32_t helpContext = 0;
};

class PropertyPageSite : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(10);
    virtual HResult onStatusChange(std::uint32_t flags) = 0;
    virtual HResult getLocaleId(std::uint32_t* locale) = 0;
    virtual HResult getPageContainer(Unknown** container) = 0;
    virtual HResult translateAccelerator(const Message* message) = 0;
};

class PropertyPage : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(11);
    virtual HResult setPageSite(PropertyPageSite* site) = 0;  // null lets it go
    // The page makes its window inside parent at rect (parent's client coordinates).
    virtual HResult activate(WindowH parent, const Rect& rect, bool modal) = 0;
    virtual HResult deactivate() = 0;
    virtual HResult getPageInfo(PageInfo* info) = 0;
    // Not counted beyond the call unless the page keeps them.
    virtual HResult setObjects(std::uint32_t count, Unknown* const* objects) = 0;
    virtual HResult show(std::int32_t command) = 0;
    virtual HResult move(const Rect& rect) = 0;
    virtual HResult isPageDirty() = 0;
    virtual HResult apply() = 0;
    virtual HResult help(std::u16string_view helpDir) = 0;
    virtual HResult translateAccelerator(const Message* message) = 0;
};

class SpecifyPropertyPages : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(12);
    virtual HResult getPages(std::vector<Guid>* pages) = 0;
};

// A filter's built-in presets: after the three object operations, the count,
// the name of preset i into 256 wide characters, and the selection.
class FilterPresets : public Unknown {
public:
    static constexpr Guid kIid{0x36A22460, 0x0CC9, 0x11D0, {0x85, 0x74, 0x00, 0xA0, 0xC9, 0x05, 0x39, 0x12}};
    virtual HResult getPresetCount(std::uint32_t* count) = 0;
    virtual HResult getPresetName(std::uint32_t index, char16_t* name /* 256 */) = 0;
    virtual HResult selectPreset(std::uint32_t index) = 0;
};

// Releases a counted pointer and nulls it.
template <class T>
void releaseAndClear(T*& p) {
    if (p) p->release();
    p = nullptr;
}

}  // namespace plat
