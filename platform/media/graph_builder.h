// What the graph does beyond holding and running filters: it joins two pins
// through whatever decoders or converters the link needs, renders a free
// output, opens a file as a source filter, reconnects a pin with a new type,
// runs with or without a clock, and is positioned as a whole. The filters it
// may insert are the layer's intermediates, entered by class id with a name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/media/filter_interfaces.h"
#include "platform/media/media_seeking.h"

namespace plat {

class GraphBuilder : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(21);
    // Direct first; then through one intermediate, then through two.
    virtual HResult connect(Pin* output, Pin* input) = 0;
    // Connects output to a renderer of its type (through intermediates).
    virtual HResult render(Pin* output) = 0;
    // The layer's file source for path, added under name.
    virtual HResult addSourceFilter(std::u16string_view path, std::u16string_view name, BaseFilter** filter) = 0;
    // Breaks pin's link and joins the two pins again with type (null: any).
    virtual HResult reconnectEx(Pin* pin, const MediaType* type) = 0;
};

// A reference clock: the graph paces nothing itself, so a clock is only a mark
// of whether a graph has one.
class ReferenceClock : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(22);
    virtual HResult getTime(ReferenceTime* time) = 0;
};

class MediaFilter : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(23);
    virtual HResult setSyncSource(ReferenceClock* clock) = 0;  // null: none
    virtual HResult getSyncSource(ReferenceClock** clock) = 0;  // kHrFalse and null when none
    virtual HResult setDefaultSyncSource() = 0;
};

// Events of a graph posted to a window: message, wParam = event code,
// lParam = the window's parameter.
class MediaEvent : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(24);
    virtual HResult setNotifyWindow(WindowH window, std::uint32_t message, std::int32_t param) = 0;
    // The oldest event not taken; kHrAbort when none is waiting.
    virtual HResult getEvent(std::int32_t* code, std::int32_t* param1, std::int32_t* param2) = 0;
};
inline constexpr std::int32_t kEventComplete = 1;
inline constexpr std::int32_t kEventUserAbort = 2;
inline constexpr std::int32_t kEventErrorAbort = 3;
inline constexpr std::int32_t kEventDeviceLost = 0x1F;  // a capture device went away

// How a filter tells its graph of an event (the graph answers it).
class MediaEventSink : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(25);
    virtual HResult notify(std::int32_t code, std::int32_t param1, std::int32_t param2) = 0;
};

// A filter the graph may put between two pins; each insertion makes a new one.
void registerIntermediateFilter(const Guid& clsid, std::u16string_view name, std::function<BaseFilter*()> make);
// Filters that render a major type when a free output is rendered.
void registerRendererFilter(const Guid& clsid, std::u16string_view name, const Guid& majorType,
                            std::function<BaseFilter*()> make);
// Who makes a file source (the layer's decoding backend); kHrFail from
// addSourceFilter until one is set.
void setFileSourceMaker(std::function<HResult(std::u16string_view path, BaseFilter** filter)> make);

// The graph's clock, so tests can tell a graph with one from one without.
ReferenceClock* systemReferenceClock();

}  // namespace plat
