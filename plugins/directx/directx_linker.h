// Our own filters on either side of a patched filter: the source turns one
// engine block into media samples pushed downstream, the sink collects what
// the filter delivers into the patch's output buffer. Both offer and accept
// exactly the patch's wave format. The page site shows a filter's property
// pages inside our page window.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/base_filter.h"
#include "platform/media/filter_interfaces.h"

inline constexpr std::int32_t kDxSourceSampleBytes = 0x20000;

class DirXLinkerOutputPin;
class DirXLinkerInputPin;

class DirXLinkerSource final : public plat::FilterBase {
public:
    DirXLinkerSource();
    ~DirXLinkerSource() override;
    std::int32_t getPinCount() override { return 1; }
    plat::PinBase* getPin(std::int32_t n) override;

    void SetMediaFormat(const plat::WaveFormatEx* format);
    const plat::WaveFormatEx* GetMediaFormat() const;
    void ResetStreamTime() { streamTime = 0; }
    // Pushes count bytes downstream in samples of at most the pin's buffer
    // size; the filter's output reaches the sink within the call.
    plat::HResult DeliverSourceSample(const std::uint8_t* bytes, std::int32_t count);

    std::recursive_mutex filterLock;
    std::vector<std::uint8_t> mediaFormat;  // cbSize + 18 bytes; empty until set
    std::unique_ptr<DirXLinkerOutputPin> outputPin;
    std::int64_t streamTime = 0;
};

class DirXLinkerSink final : public plat::FilterBase {
public:
    DirXLinkerSink();
    ~DirXLinkerSink() override;
    std::int32_t getPinCount() override { return 1; }
    plat::PinBase* getPin(std::int32_t n) override;

    void SetMediaFormat(const plat::WaveFormatEx* format);
    const plat::WaveFormatEx* GetMediaFormat() const;
    void SetTarget(std::uint8_t* buffer, std::uint32_t count);
    plat::HResult ReceiveSinkSample(plat::MediaSample* sample);

    std::recursive_mutex filterLock;
    std::vector<std::uint8_t> mediaFormat;
    std::unique_ptr<DirXLinkerInputPin> inputPin;
    std::uint8_t* targetBuffer = nullptr;
    std::uint32_t targetBytes = 0;
    std::uint32_t receivedBytes = 0;
};

// Both pins: the one type they offer and the check of what is offered to them.
plat::HResult GetLinkerMediaType(const std::vector<std::uint8_t>& format, std::int32_t position, plat::MediaType* type);
plat::HResult CheckLinkerMediaType(const std::vector<std::uint8_t>& format, const plat::MediaType& type);

class PropertyPageSite final : public plat::ComObject<plat::PropertyPageSite> {
public:
    PropertyPageSite(const plat::Guid& pageClsid, plat::BaseFilter* object) : pageClsid(pageClsid), object(object) {}
    ~PropertyPageSite() override;

    plat::HResult onStatusChange(std::uint32_t) override { return plat::kHrOk; }
    plat::HResult getLocaleId(std::uint32_t* locale) override;
    plat::HResult getPageContainer(plat::Unknown**) override { return plat::kHrNotImplemented; }
    plat::HResult translateAccelerator(const plat::Message*) override { return plat::kHrFalse; }

    plat::HResult CreatePropertyPage(std::int32_t slot, std::int32_t page);
    void ActivatePage(plat::WindowH window, const plat::Rect& rect);
    void DeactivatePage();
    void ShowPage(std::int32_t command);
    // The page lets go of this site and is released, so the site can go too.
    void ReleasePage();

    plat::Guid pageClsid;
    plat::PropertyPage* page = nullptr;
    plat::BaseFilter* object;  // not counted
};
