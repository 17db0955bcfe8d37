// The linker source and sink filters and the page site.
#include "plugins/directx/directx_linker.h"

#include <cstring>
#include <new>

#include "platform/ui/paint.h"
#include "plugins/directx/directx_host.h"

// Carries one engine block through a filter and back, and hosts the filter's property pages.
// DeliverSourceSample cuts the block into timed samples for the output pin; what the filter sends
// on arrives at the input pin, whose receive passes it to ReceiveSinkSample, which appends it to
// the buffer of the patch in dxCurrentSlot. Both pins negotiate from the format their filter
// stores, so SetMediaFormat has to come before connecting, and SetTarget before each block.
// PropertyPageSite holds one page from CreatePropertyPage to ReleasePage and writes its size and
// titles into the patch table.
class DirXLinkerOutputPin final : public plat::OutputPinBase {
public:
    explicit DirXLinkerOutputPin(DirXLinkerSource* owner)
        : OutputPinBase(owner, owner->filterLock, u"Output"), source(owner) {}
    plat::HResult checkMediaType(const plat::MediaType& type) override {
        return CheckLinkerMediaType(source->mediaFormat, type);
    }
    plat::HResult getMediaType(std::int32_t position, plat::MediaType* type) override {
        return GetLinkerMediaType(source->mediaFormat, position, type);
    }
    plat::HResult decideBufferSize(plat::MemAllocator* allocator, plat::AllocatorProperties*) override {
        // Asks for one buffer of 131072 bytes, whatever the other side wanted. The granted size is
        // not kept, as DeliverSourceSample cuts by the size each sample reports.
        plat::AllocatorProperties want{1, kDxSourceSampleBytes, 1, 0}, actual;
        return allocator->setProperties(want, &actual);
    }
    DirXLinkerSource* source;
};

class DirXLinkerInputPin final : public plat::InputPinBase {
public:
    explicit DirXLinkerInputPin(DirXLinkerSink* owner) : InputPinBase(owner, owner->filterLock, u"Input"), sink(owner) {}
    plat::HResult checkMediaType(const plat::MediaType& type) override {
        return CheckLinkerMediaType(sink->mediaFormat, type);
    }
    plat::HResult getMediaType(std::int32_t position, plat::MediaType* type) override {
        return GetLinkerMediaType(sink->mediaFormat, position, type);
    }
    // Every sample is taken, whatever the stream's state.
    plat::HResult receive(plat::MediaSample* sample) override { return sink->ReceiveSinkSample(sample); }
    DirXLinkerSink* sink;
};

namespace {

// Copies the struct and the cbSize bytes behind it, so the caller's block must really extend that
// far. Null leaves the vector empty, which formatOf reports as no format.
void keepFormat(std::vector<std::uint8_t>& into, const plat::WaveFormatEx* format) {
    into.clear();
    if (!format) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(format);
    into.assign(bytes, bytes + sizeof(plat::WaveFormatEx) + format->cbSize);
}

const plat::WaveFormatEx* formatOf(const std::vector<std::uint8_t>& f) {
    return f.size() >= sizeof(plat::WaveFormatEx) ? reinterpret_cast<const plat::WaveFormatEx*>(f.data()) : nullptr;
}

}  // namespace

plat::HResult GetLinkerMediaType(const std::vector<std::uint8_t>& format, std::int32_t position, plat::MediaType* type) {
    if (position != 0 || !formatOf(format)) return plat::kHrNoMoreItems;
    // PCM names the family even for float data: filters read the format block.
    *type = plat::audioMediaType(*formatOf(format), plat::kMediaSubtypePcm);
    type->format = format;
    return plat::kHrOk;
}

plat::HResult CheckLinkerMediaType(const std::vector<std::uint8_t>& format, const plat::MediaType& type) {
    if (type.majorType != plat::kMediaTypeAudio || type.formatType != plat::kFormatWaveFormatEx) return plat::kHrFalse;
    if (!formatOf(format) || type.format.size() < sizeof(plat::WaveFormatEx)) return plat::kHrFalse;
    // cbSize is compared as part of the struct, but the bytes behind it are not, nor is the
    // subtype.
    return std::memcmp(type.format.data(), format.data(), sizeof(plat::WaveFormatEx)) == 0 ? plat::kHrOk : plat::kHrFalse;
}

// --- source ---

DirXLinkerSource::DirXLinkerSource() : FilterBase(filterLock, plat::kGuidNull) {}
// Defaulted here because the header only declares the pin class, and the unique_ptr needs the
// complete type to delete it. The same holds for the sink.
DirXLinkerSource::~DirXLinkerSource() = default;

plat::PinBase* DirXLinkerSource::getPin(std::int32_t n) {
    if (n != 0) return nullptr;
    if (!outputPin) outputPin.reset(new (std::nothrow) DirXLinkerOutputPin(this));
    return outputPin.get();
}

void DirXLinkerSource::SetMediaFormat(const plat::WaveFormatEx* format) { keepFormat(mediaFormat, format); }
const plat::WaveFormatEx* DirXLinkerSource::GetMediaFormat() const { return formatOf(mediaFormat); }

// Each sample is delivered before the next is filled. A count of 0 still sends one empty sample,
// and a failure leaves the pieces already delivered where they are.
plat::HResult DirXLinkerSource::DeliverSourceSample(const std::uint8_t* bytes, std::int32_t count) {
    if (!getPin(0)) return plat::kHrUnexpected;
    const plat::WaveFormatEx* w = GetMediaFormat();
    plat::HResult hr = plat::kHrOk;
    std::int32_t done = 0;
    do {
        plat::MediaSample* sample = nullptr;
        hr = outputPin->getDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (plat::failed(hr)) return hr;
        std::uint8_t* data = nullptr;
        sample->getPointer(&data);
        // A block larger than one sample goes in pieces of whole frames.
        const std::int32_t align = w && w->nBlockAlign ? w->nBlockAlign : 1;
        // With nBlockAlign 6 and a 131072-byte sample, a full piece is 21845 * 6 = 131070 bytes,
        // so no frame is split.
        std::int32_t n = std::min(count - done, sample->getSize() / align * align);
        if (n <= 0) n = std::min(count - done, sample->getSize());
        if (n > 0) std::memcpy(data, bytes + done, std::size_t(n));
        sample->setActualDataLength(n);
        std::int64_t start = streamTime;
        std::int64_t stop = start;
        // Times are in 100 ns units: 3528 bytes at 352800 bytes per second last 100000 units, or
        // 10 ms. streamTime runs on across calls until ResetStreamTime.
        if (w && w->nAvgBytesPerSec) stop = start + std::int64_t(n) * 10000000 / std::int64_t(w->nAvgBytesPerSec);
        sample->setTime(&start, &stop);
        streamTime = stop;
        hr = outputPin->deliver(sample);
        // The allocator was asked for a single buffer, so this one has to go back before the next
        // getDeliveryBuffer.
        sample->release();
        done += n;
        if (n <= 0) break;
    } while (done < count && plat::succeeded(hr));
    return hr;
}

// --- sink ---

DirXLinkerSink::DirXLinkerSink() : FilterBase(filterLock, plat::kGuidNull) {}
DirXLinkerSink::~DirXLinkerSink() = default;

plat::PinBase* DirXLinkerSink::getPin(std::int32_t n) {
    if (n != 0) return nullptr;
    if (!inputPin) inputPin.reset(new (std::nothrow) DirXLinkerInputPin(this));
    return inputPin.get();
}

void DirXLinkerSink::SetMediaFormat(const plat::WaveFormatEx* format) { keepFormat(mediaFormat, format); }
const plat::WaveFormatEx* DirXLinkerSink::GetMediaFormat() const { return formatOf(mediaFormat); }

// The buffer has to be the outBuffer of the patch in dxCurrentSlot, because ReceiveSinkSample
// measures room by that patch's outBufferBytes and copies from its outBuffer when growing.
void DirXLinkerSink::SetTarget(std::uint8_t* buffer, std::uint32_t count) {
    targetBuffer = buffer;
    targetBytes = count;
    receivedBytes = 0;
}

plat::HResult DirXLinkerSink::ReceiveSinkSample(plat::MediaSample* sample) {
    // Output outside a block of ours (a filter's own thread) has nowhere to go.
    if (dxCurrentSlot < 0 || dxCurrentSlot >= kDxPatchSlots || !sample) return plat::kHrOk;
    DirectXPatch& p = dxPatches[dxCurrentSlot];
    const auto len = static_cast<std::uint32_t>(std::max(sample->getActualDataLength(), 0));
    std::uint8_t* data = nullptr;
    sample->getPointer(&data);
    dxProduced += len;
    std::uint32_t take = len;
    if (p.outBufferBytes < receivedBytes + len) {
        // With 190000 bytes received and 10000 more arriving at a 196608-byte buffer, the new size
        // is 200000 + 65536 = 265536.
        const std::uint32_t grown = receivedBytes + len + kDxGrowthBytes;
        auto* bigger = new (std::nothrow) std::uint8_t[grown];
        if (bigger) {
            if (receivedBytes) std::memcpy(bigger, p.outBuffer, receivedBytes);
            delete[] p.outBuffer;
            p.outBuffer = bigger;
            p.outBufferBytes = grown;
            // The old block is gone, so the target has to follow; callers must read outBuffer
            // again after a delivery.
            targetBuffer = bigger;
        } else {
            // Without memory the old buffer takes what still fits, here 196608 - 190000 = 6608 of
            // the 10000 bytes, and the rest is dropped.
            take = p.outBufferBytes > receivedBytes ? p.outBufferBytes - receivedBytes : 0;
            p.overflow = dxProduced;
        }
    }
    if (take && data) std::memcpy(targetBuffer + receivedBytes, data, take);
    receivedBytes += take;
    return plat::kHrOk;
}

// --- page site ---

PropertyPageSite::~PropertyPageSite() { ReleasePage(); }

plat::HResult PropertyPageSite::getLocaleId(std::uint32_t* locale) {
    if (!locale) return plat::kHrPointer;
    *locale = 0x0409;  // the program speaks one language
    return plat::kHrOk;
}

// Neither index is checked, so the caller keeps pageNo below kDxMaxPages and slot within the
// table. If setPageSite fails, the page stays held until ReleasePage, which the destructor also
// calls.
plat::HResult PropertyPageSite::CreatePropertyPage(std::int32_t slot, std::int32_t pageNo) {
    void* p = nullptr;
    plat::HResult hr = plat::createInstance(pageClsid, nullptr, plat::kClassContextInProcServer,
                                            plat::PropertyPage::kIid, &p);
    if (plat::failed(hr)) return hr;
    page = static_cast<plat::PropertyPage*>(p);
    if (plat::failed(hr = page->setPageSite(this))) return hr;
    plat::Unknown* objects[1] = {object};
    page->setObjects(1, objects);
    plat::PageInfo info;
    hr = page->getPageInfo(&info);
    DirectXPatch& patch = dxPatches[slot];
    patch.pageWidth[pageNo] = info.size.cx;
    patch.pageHeight[pageNo] = info.size.cy;
    patch.pageHelpContext[pageNo] = info.helpContext;
    std::snprintf(patch.pageTitle[pageNo], 128, "%.127s", plat::narrow(info.title).c_str());
    std::snprintf(patch.pageHelpFile[pageNo], 128, "%.127s", plat::narrow(info.helpFile).c_str());
    return hr;
}

void PropertyPageSite::ActivatePage(plat::WindowH window, const plat::Rect& rect) {
    if (page) page->activate(window, rect, false);
    plat::updateWindow(window);
}

void PropertyPageSite::DeactivatePage() {
    if (page) page->deactivate();
}

void PropertyPageSite::ShowPage(std::int32_t command) {
    if (page) page->show(command);
}

void PropertyPageSite::ReleasePage() {
    if (!page) return;
    plat::PropertyPage* p = page;
    // Cleared before the page is called, so a nested or second ReleasePage returns at once and the
    // page is released just once.
    page = nullptr;
    p->deactivate();
    p->setPageSite(nullptr);
    p->setObjects(0, nullptr);
    p->release();
}
