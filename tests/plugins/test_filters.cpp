// The tests' own filters and their property pages.
#include "tests/plugins/test_filters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/fs/registry.h"
#include "platform/media/filter_registry.h"
#include "platform/media/transform_filter.h"
#include "platform/ui/window.h"
#include "platform/ui/messages.h"

namespace {

// Holds the clsids that RegisterTestFilter has added, so that UnregisterTestFilters can undo
// exactly those and then empty the list.
std::vector<plat::Guid> registered;

// Page 0 gets 0x7E570000 in the first field and page 19 gets 0x7E570013, well below the 0x7E57F000
// where the filter ids start.
constexpr plat::Guid pageClsid(std::uint32_t n) {
    return plat::Guid{0x7E570000 + n, 0x0000, 0x4000, {0x80, 0x00, 0x54, 0x45, 0x53, 0x54, 0x50, 0x47}};
}

// A page that shows one static text and holds no settings. The number is zero-based, while the
// window text and the title add one, so page 0 is shown as 1.
class TestPage final : public plat::ComObject<plat::PropertyPage> {
public:
    explicit TestPage(std::uint32_t n) : n_(n) {}
    ~TestPage() override {
        // Destroys the window if the host released the page without deactivating it.
        deactivate();
        if (site_) site_->release();
    }
    plat::HResult setPageSite(plat::PropertyPageSite* site) override {
        // The new site is referenced before the old one is released, so passing the same site
        // again cannot drop its last reference in between. Null just clears the site.
        if (site) site->addRef();
        if (site_) site_->release();
        site_ = site;
        return plat::kHrOk;
    }
    plat::HResult activate(plat::WindowH parent, const plat::Rect& r, bool) override {
        // The rectangle gives edges, but the call takes a width and a height, hence the
        // subtractions.
        window_ = plat::createWindow(0, "STATIC", "page " + std::to_string(n_ + 1), plat::kStyleChild | plat::kStyleVisible,
                                     r.left, r.top, r.right - r.left, r.bottom - r.top, parent, 0, 0, nullptr);
        return window_ ? plat::kHrOk : plat::kHrFail;
    }
    plat::HResult deactivate() override {
        if (window_) plat::destroyWindow(window_);
        // Clearing the handle makes a repeated call harmless, which matters because the destructor
        // calls this again.
        window_ = 0;
        return plat::kHrOk;
    }
    plat::HResult getPageInfo(plat::PageInfo* info) override {
        info->title = plat::widen("Page " + std::to_string(n_ + 1));
        // The width differs per page, from 300 for page 0 to 490 for page 19, so a test can tell
        // which page a size came from.
        info->size = plat::Size{300 + std::int32_t(n_) * 10, 120};
        info->helpContext = 0;
        return plat::kHrOk;
    }
    plat::HResult setObjects(std::uint32_t, plat::Unknown* const*) override { return plat::kHrOk; }
    plat::HResult show(std::int32_t command) override {
        if (window_) plat::showWindow(window_, command);
        return plat::kHrOk;
    }
    plat::HResult move(const plat::Rect&) override { return plat::kHrOk; }
    plat::HResult isPageDirty() override { return plat::kHrFalse; }
    plat::HResult apply() override { return plat::kHrOk; }
    plat::HResult help(std::u16string_view) override { return plat::kHrNotImplemented; }
    plat::HResult translateAccelerator(const plat::Message*) override { return plat::kHrFalse; }

private:
    std::uint32_t n_;
    plat::PropertyPageSite* site_ = nullptr;
    plat::WindowH window_ = 0;
};

class PageFactory final : public plat::ComObject<plat::ClassFactory> {
public:
    explicit PageFactory(std::uint32_t n) : n_(n) {}
    plat::HResult createInstance(plat::Unknown*, const plat::Guid& iid, void** object) override {
        // The new page starts with one reference held here. queryInterface adds the caller's own,
        // and the release then drops ours; if the interface is refused, that release destroys the
        // page.
        auto* p = new TestPage(n_);
        const plat::HResult hr = p->queryInterface(iid, object);
        p->release();
        return hr;
    }
    plat::HResult lockServer(bool) override { return plat::kHrOk; }

private:
    std::uint32_t n_;
};

// One class serves every test case: the kind is set at construction and selects the accepted
// formats, the offered interfaces and what transform does to the data.
class TestFilter final : public plat::TransformFilterBase,
                         public plat::SpecifyPropertyPages,
                         public plat::PersistStream,
                         public plat::FilterPresets {
public:
    TestFilter(TestFilterKind kind, const plat::Guid& clsid) : TransformFilterBase(clsid), kind_(kind) {
        state_.assign(kind == TestFilterKind::State100 ? 100 : 0, 0);
        // Gives a recognisable pattern that wraps at 256: byte 0 is 1, byte 1 is 4, byte 84 is 253
        // and byte 85 is 0.
        for (std::size_t i = 0; i < state_.size(); ++i) state_[i] = std::uint8_t(i * 3 + 1);
    }
    plat::HResult queryInterface(const plat::Guid& iid, void** object) override {
        void* p = nullptr;
        // Each cast is needed because the base classes lie at different addresses within the
        // object, and a void pointer can no longer be adjusted afterwards. Persistence and presets
        // are offered only by the kinds that have them; other requests go to the base class.
        if (iid == plat::SpecifyPropertyPages::kIid) p = static_cast<plat::SpecifyPropertyPages*>(this);
        else if (iid == plat::PersistStream::kIid && hasState()) p = static_cast<plat::PersistStream*>(this);
        else if (iid == plat::FilterPresets::kIid && kind_ == TestFilterKind::Presets250)
            p = static_cast<plat::FilterPresets*>(this);
        if (!p) return TransformFilterBase::queryInterface(iid, object);
        *object = p;
        addRef();
        return plat::kHrOk;
    }
    // This single override serves all the inherited interfaces, so they share one reference count.
    std::uint32_t addRef() override { return TransformFilterBase::addRef(); }
    std::uint32_t release() override { return TransformFilterBase::release(); }
    plat::HResult getClassId(plat::Guid* clsid) override { return TransformFilterBase::getClassId(clsid); }

    plat::HResult checkInputType(const plat::MediaType& type) override {
        const plat::WaveFormatEx* w = type.waveFormat();
        if (type.majorType != plat::kMediaTypeAudio || !w) return plat::kHrFalse;
        if (kind_ == TestFilterKind::TakesNone) return plat::kHrFalse;
        const bool pcm16 = w->wFormatTag == plat::kWaveFormatPcm && w->wBitsPerSample == 16;
        const bool f32 = w->wFormatTag == plat::kWaveFormatIeeeFloat && w->wBitsPerSample == 32;
        if (kind_ == TestFilterKind::MonoPcm16Only) return pcm16 && w->nChannels == 1 ? plat::kHrOk : plat::kHrFalse;
        return pcm16 || f32 ? plat::kHrOk : plat::kHrFalse;
    }
    plat::HResult checkTransform(const plat::MediaType& in, const plat::MediaType& out) override {
        // Input and output must have the same basic wave format. Only the WaveFormatEx part is
        // compared, not any extra format bytes that follow it.
        return in.waveFormat() && out.waveFormat() &&
                       std::memcmp(in.waveFormat(), out.waveFormat(), sizeof(plat::WaveFormatEx)) == 0
                   ? plat::kHrOk
                   : plat::kHrFalse;
    }
    plat::HResult decideBufferSize(plat::MemAllocator* a, plat::AllocatorProperties*) override {
        // 262144 is also the number of bytes that BigSample writes in transform, so the two values
        // must change together.
        plat::AllocatorProperties want{1, 262144, 1, 0}, got;
        return a->setProperties(want, &got);
    }
    plat::HResult transform(plat::MediaSample* in, plat::MediaSample* out) override {
        std::uint8_t *s = nullptr, *d = nullptr;
        in->getPointer(&s);
        out->getPointer(&d);
        const std::int32_t n = in->getActualDataLength();
        // Logged before the switch, so that BigSample, which returns early, is recorded too.
        testFilterLog().receivedBytes.push_back(n);
        std::int32_t length = n;
        switch (kind_) {
        // 100 bytes in give 90 out, and inputs of ten bytes or fewer give an empty sample.
        case TestFilterKind::TenShort: length = std::max(n - 10, 0); break;
        case TestFilterKind::Overrun:
            // Writes the second copy of the input; the shared memcpy below writes the first. With
            // n = 1000, this fills bytes 1000 to 1999 and the length becomes 2000.
            std::memcpy(d + n, s, std::size_t(n));
            length = 2 * n;
            break;
        case TestFilterKind::BigSample:
            for (std::int32_t i = 0; i < 262144; ++i) d[i] = std::uint8_t(i * 7);
            // Returns here because the shared code below would overwrite the pattern with the
            // input and set the input's length.
            out->setActualDataLength(262144);
            return plat::kHrOk;
        default: break;
        }
        // The smaller length keeps the copy within the input when the output is longer, and within
        // the output length when it is shorter.
        std::memcpy(d, s, std::size_t(std::min(n, length)));
        // Must follow the copy, or the input would overwrite these values. Three floats take 12
        // bytes, so shorter samples pass unchanged.
        if (kind_ == TestFilterKind::Wild && n >= 12) {
            const float wild[3] = {std::numeric_limits<float>::quiet_NaN(), 1e10f, -1e10f};
            std::memcpy(d, wild, sizeof wild);
        }
        out->setActualDataLength(length);
        return plat::kHrOk;
    }

    plat::HResult getPages(std::vector<plat::Guid>* pages) override {
        pages->clear();
        // The 20 must match the number of page factories made in registerPages, or some listed
        // pages could not be created.
        const std::uint32_t count = kind_ == TestFilterKind::TwentyPages ? 20 : 1;
        for (std::uint32_t i = 0; i < count; ++i) pages->push_back(pageClsid(i));
        return plat::kHrOk;
    }

    plat::HResult isDirty() override { return plat::kHrFalse; }
    // Takes the whole stream, so a patch can be given a state of another size.
    plat::HResult load(plat::Stream* stream) override {
        std::vector<std::uint8_t> b;
        std::uint8_t c = 0;
        std::uint32_t got = 0;
        while (stream->read(&c, 1, &got) == plat::kHrOk && got == 1) b.push_back(c);
        // The new state may have any length: after loading 37 bytes, getSizeMax reports 37 and
        // save writes those 37.
        state_ = b;
        testFilterLog().loadedState = b;
        return plat::kHrOk;
    }
    plat::HResult save(plat::Stream* stream, bool) override {
        std::uint32_t written = 0;
        // An empty state succeeds without touching the stream.
        return state_.empty() ? plat::kHrOk : stream->write(state_.data(), std::uint32_t(state_.size()), &written);
    }
    plat::HResult getSizeMax(std::uint64_t* bytes) override {
        *bytes = state_.size();
        return plat::kHrOk;
    }

    plat::HResult getPresetCount(std::uint32_t* count) override {
        *count = 250;
        return plat::kHrOk;
    }
    plat::HResult getPresetName(std::uint32_t index, char16_t* name) override {
        // Index 0 gives "Preset Name 1" and index 249 gives "Preset Name 250". The longest is 15
        // characters, so the caller's buffer needs room for 16 with the terminator.
        const std::u16string text = plat::widen("Preset Name " + std::to_string(index + 1));
        std::copy(text.begin(), text.end(), name);
        name[text.size()] = 0;
        return plat::kHrOk;
    }
    // Only records the choice for the tests; the audio output does not depend on it.
    plat::HResult selectPreset(std::uint32_t index) override {
        testFilterLog().selectedPreset = std::int32_t(index);
        return plat::kHrOk;
    }

private:
    // Goes by kind rather than by the size of the state, so StateEmpty still offers persistence
    // while having nothing to save.
    bool hasState() const { return kind_ == TestFilterKind::State100 || kind_ == TestFilterKind::StateEmpty; }
    TestFilterKind kind_;
    std::vector<std::uint8_t> state_;
};

// Runs once per process. UnregisterTestFilters leaves the page factories in place, which is why
// the flag is never reset.
void registerPages() {
    static bool done = false;
    if (done) return;
    for (std::uint32_t i = 0; i < 20; ++i) {
        auto* f = new PageFactory(i);
        plat::registerClassFactory(pageClsid(i), f);
        f->release();
    }
    done = true;
}

}  // namespace

plat::Guid TestFilterClsid(TestFilterKind kind, std::uint32_t number) {
    // The number is cut to 16 bits, so filters of one kind have distinct ids only for numbers
    // below 65536.
    return plat::Guid{0x7E57F000 + std::uint32_t(kind), std::uint16_t(number), 0x4000,
                      {0x80, 0x00, 0x54, 0x45, 0x53, 0x54, 0x46, 0x4C}};
}

void RegisterTestFilter(const TestFilterSpec& spec, std::uint32_t number) {
    registerPages();
    const plat::Guid clsid = TestFilterClsid(spec.kind, number);
    plat::FilterEntry e;
    e.clsid = clsid;
    e.friendlyName = spec.name;
    e.hasMerit = spec.hasMerit;
    e.merit = spec.merit;
    e.pins = {{spec.inKey, {plat::kMediaTypeAudio}}, {spec.outKey, {plat::kMediaTypeAudio}}};
    plat::registerFilter(e);
    const TestFilterKind kind = spec.kind;
    // The lambda captures by value because it can be called after this function has returned.
    if (plat::succeeded(plat::registerFilterFactory(clsid, [kind, clsid] { return new TestFilter(kind, clsid); })))
        registered.push_back(clsid);
}

void UnregisterTestFilters() {
    const plat::RegistryBatch batch;
    for (const plat::Guid& g : registered) {
        plat::revokeClassFactory(g);
        plat::unregisterFilter(g);
    }
    registered.clear();
}

// The log is created on first use and shared by all filter instances. Nothing here resets it, so
// receivedBytes keeps growing until a caller clears it through the returned reference.
TestFilterLog& testFilterLog() {
    static TestFilterLog log;
    return log;
}
