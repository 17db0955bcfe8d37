// LADSPA plug-ins found on the folders and the filter that runs one. The
// filter takes 32-bit float or 16-bit PCM at the plug-in's channel count and
// any rate; the instance is made when the input connects (at its rate) and
// activated while the graph runs. Controls cross from the page to the mix
// thread through atomics, copied into the ports before each run.
#include <dirent.h>
#include <dlfcn.h>
#include <ladspa.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include "platform/fs/registry.h"
#include "platform/media/filter_registry.h"
#include "platform/media/ladspa/ladspa_filters.h"
#include "platform/media/transform_filter.h"

namespace plat {
namespace {

// Libraries are scanned into a list of PluginInfo entries, and registerLadspaFilters gives each
// entry a factory that builds a LadspaFilter over it. A filter makes its plug-in instance in
// completeConnect, activates it in startStreaming, feeds it in transform and gives it up in
// breakConnect or its destructor. A control value goes from setControlValue into values_, and
// transform copies it into ports_, whose addresses the plug-in holds; audio passes through in_ and
// out_ in the same way. Filters refer to their list entry without taking pluginsLock, so entries
// must neither move nor go away once a filter can exist.
constexpr std::uint32_t kLadspaMerit = 0x200000;
constexpr std::uint32_t kChunkFrames = 1024;  // frames run per call of the plug-in
// Least size asked for an output buffer; with 32-bit float stereo it holds 131072 / 8 = 16384
// frames.
constexpr std::int32_t kOutputBufferBytes = 131072;

// Port numbers sorted by kind but kept in the plug-in's own order, so channel c reads audioIn[c]
// and writes audioOut[c]. d points into the loaded library and is valid only while that stays
// open.
struct PluginInfo {
    const LADSPA_Descriptor* d = nullptr;
    std::int32_t channels = 0;  // 1 or 2
    std::vector<unsigned long> audioIn, audioOut, controlIn, controlOut;
};

// The plug-ins registered in this run; libraries stay loaded for the process.
std::mutex pluginsLock;
// Allocated once and never freed, so the entries outlive the destruction of static objects at
// exit.
std::vector<PluginInfo>& plugins() {
    static auto* list = new std::vector<PluginInfo>;
    return *list;
}
// Classes whose factory was accepted, kept so that revokeLadspaFactories takes out just those;
// guarded by pluginsLock like the list.
std::vector<Guid> registeredClasses;

// Works out a port's starting value from its hints: the bounds are scaled first, then the default
// the plug-in names is taken, and without one the choice falls to a value the bounds allow.
float hintDefault(const LADSPA_PortRangeHint& h, float rate) {
    const auto hd = h.HintDescriptor;
    float lo = h.LowerBound, hi = h.UpperBound;
    // Such bounds are fractions of the sample rate: an upper bound of 0.5 becomes 24000 at 48000
    // Hz.
    if (LADSPA_IS_HINT_SAMPLE_RATE(hd)) lo *= rate, hi *= rate;
    // A logarithm needs both bounds above zero; otherwise the mix stays linear.
    const bool log = LADSPA_IS_HINT_LOGARITHMIC(hd) && lo > 0 && hi > 0;
    // The point a share w of the way from lo to hi. Between 20 and 20000 with w at 0.5 the linear
    // mix gives 10010 and the logarithmic one about 632.
    auto mix = [&](float w) { return log ? std::exp(std::log(lo) * (1 - w) + std::log(hi) * w) : lo * (1 - w) + hi * w; };
    switch (hd & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
    case LADSPA_HINT_DEFAULT_LOW: return mix(0.25f);
    case LADSPA_HINT_DEFAULT_MIDDLE: return mix(0.5f);
    case LADSPA_HINT_DEFAULT_HIGH: return mix(0.75f);
    case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
    // The next three are plain values, not scaled by the rate.
    case LADSPA_HINT_DEFAULT_1: return 1;
    case LADSPA_HINT_DEFAULT_100: return 100;
    case LADSPA_HINT_DEFAULT_440: return 440;
    default: break;
    }
    // With no default named, zero is used unless a bound excludes it; then the bound nearest to
    // zero is taken.
    if (LADSPA_IS_HINT_BOUNDED_BELOW(hd) && lo > 0) return lo;
    if (LADSPA_IS_HINT_BOUNDED_ABOVE(hd) && hi < 0) return hi;
    return 0;
}

// Runs one plug-in instance. instance_ is set from a successful input connection until that is
// broken, and active_ is true only between startStreaming and stopStreaming.
class LadspaFilter final : public TransformFilterBase,
                           public PersistStream,
                           public SpecifyPropertyPages,
                           public PluginControls {
public:
    LadspaFilter(const PluginInfo& p, const Guid& clsid)
        : TransformFilterBase(clsid), p_(p), values_(p.controlIn.size()), ports_(p.controlIn.size()),
          outPorts_(p.controlOut.size()) {
        // No rate is known before a connection, so 44100 serves; makeInstance works the defaults
        // out again at the real rate.
        for (std::size_t i = 0; i < p.controlIn.size(); ++i)
            values_[i].store(hintDefault(p.d->PortRangeHints[p.controlIn[i]], 44100));
        // Sized once for a full chunk, because makeInstance hands the addresses of these buffers
        // to the plug-in.
        for (auto& b : in_) b.assign(kChunkFrames, 0.0f);
        for (auto& b : out_) b.assign(kChunkFrames, 0.0f);
    }
    ~LadspaFilter() override { dropInstance(); }

    HResult queryInterface(const Guid& iid, void** object) override {
        if (!object) return kHrPointer;
        void* p = nullptr;
        // Each base has its own address within the object, so the cast to the wanted base has to
        // come before the pointer turns into void*.
        if (iid == PersistStream::kIid) p = static_cast<PersistStream*>(this);
        else if (iid == SpecifyPropertyPages::kIid) p = static_cast<SpecifyPropertyPages*>(this);
        else if (iid == PluginControls::kIid) p = static_cast<PluginControls*>(this);
        if (!p) return TransformFilterBase::queryInterface(iid, object);
        *object = p;
        addRef();
        return kHrOk;
    }
    // More than one base declares addRef and release; these overrides send them all to
    // TransformFilterBase, so the interfaces share one count.
    std::uint32_t addRef() override { return TransformFilterBase::addRef(); }
    std::uint32_t release() override { return TransformFilterBase::release(); }
    HResult getClassId(Guid* clsid) override { return TransformFilterBase::getClassId(clsid); }

    // --- types ---
    HResult checkInputType(const MediaType& type) override {
        const WaveFormatEx* w = type.waveFormat();
        if (type.majorType != kMediaTypeAudio || !w) return kHrFalse;
        const bool f32 = w->wFormatTag == kWaveFormatIeeeFloat && w->wBitsPerSample == 32;
        const bool s16 = w->wFormatTag == kWaveFormatPcm && w->wBitsPerSample == 16;
        // The plug-in's ports are fixed, so channels are neither added nor mixed away here.
        if (!(f32 || s16) || w->nChannels != p_.channels || w->nSamplesPerSec == 0) return kHrFalse;
        // Frames must be packed, since transform steps by sample width times channels: stereo
        // float needs a block align of 2 * 32 / 8 = 8.
        return w->nBlockAlign == w->nChannels * w->wBitsPerSample / 8 ? kHrOk : kHrFalse;
    }
    // Both sides must carry the same 18-byte record, because transform writes back the rate,
    // channel count and sample form it reads. Bytes after the record are not compared.
    HResult checkTransform(const MediaType& input, const MediaType& output) override {
        const WaveFormatEx *a = input.waveFormat(), *b = output.waveFormat();
        if (output.majorType != kMediaTypeAudio || !a || !b) return kHrFalse;
        return std::memcmp(a, b, sizeof(WaveFormatEx)) == 0 ? kHrOk : kHrFalse;
    }
    // Raises the request to this filter's minimum and never lowers it: 4096 bytes become 131072,
    // while 200000 stay as they are.
    HResult decideBufferSize(MemAllocator* allocator, AllocatorProperties* request) override {
        AllocatorProperties want = *request;
        want.buffers = std::max(want.buffers, 1);
        want.bufferSize = std::max(want.bufferSize, kOutputBufferBytes);
        want.align = std::max(want.align, 1);
        AllocatorProperties got;
        return allocator->setProperties(want, &got);
    }
    // Only the input's rate and sample form matter to the instance, so connecting the output
    // changes nothing.
    HResult completeConnect(PinDirection direction, Pin*) override {
        if (direction != kPinInput) return kHrOk;
        const WaveFormatEx* w = inputPin()->mediaType().waveFormat();
        return makeInstance(w->nSamplesPerSec, w->wFormatTag == kWaveFormatPcm) ? kHrOk : kHrFail;
    }
    void breakConnect(PinDirection direction) override {
        if (direction == kPinInput) dropInstance();
    }
    HResult startStreaming() override {
        if (!instance_) return kHrUnexpected;
        // LADSPA lets activate be null, and active_ keeps a repeated start from activating the
        // instance twice.
        if (p_.d->activate && !active_) p_.d->activate(instance_);
        active_ = true;
        return kHrOk;
    }
    // Also called from dropInstance, so it has to cope with a missing instance and with one that
    // is already stopped.
    HResult stopStreaming() override {
        if (instance_ && active_ && p_.d->deactivate) p_.d->deactivate(instance_);
        active_ = false;
        return kHrOk;
    }

    // Splits the interleaved input into one buffer per channel, runs the plug-in chunk by chunk
    // and interleaves the results into the output sample.
    HResult transform(MediaSample* in, MediaSample* out) override {
        std::uint8_t *src = nullptr, *dst = nullptr;
        in->getPointer(&src);
        out->getPointer(&dst);
        const std::int32_t width = pcm16_ ? 2 : 4;
        const std::int32_t frameBytes = width * p_.channels;
        const std::int32_t bytes = std::min(in->getActualDataLength(), out->getSize());
        // Whole frames only: 16-bit stereo takes 4 bytes a frame, so 4098 bytes give 1024 frames
        // and the last 2 bytes are left out.
        const std::uint32_t frames = std::uint32_t(bytes / frameBytes);
        // Taken once per sample, so a control holds its value over all chunks of this call.
        // Relaxed loads are enough because no value depends on another.
        for (std::size_t i = 0; i < ports_.size(); ++i) ports_[i] = values_[i].load(std::memory_order_relaxed);
        for (std::uint32_t done = 0; done < frames;) {
            // The port buffers hold kChunkFrames frames, so 2500 frames run as 1024, 1024 and 452.
            const std::uint32_t n = std::min(kChunkFrames, frames - done);
            const std::uint8_t* s = src + std::size_t(done) * frameBytes;
            std::uint8_t* o = dst + std::size_t(done) * frameBytes;
            // Input and output have separate buffers, so a plug-in that cannot work in place runs
            // as well.
            for (std::uint32_t f = 0; f < n; ++f)
                for (std::int32_t c = 0; c < p_.channels; ++c) in_[c][f] = readSample(s + (f * p_.channels + c) * width);
            p_.d->run(instance_, n);
            for (std::uint32_t f = 0; f < n; ++f)
                for (std::int32_t c = 0; c < p_.channels; ++c) writeSample(o + (f * p_.channels + c) * width, out_[c][f]);
            done += n;
        }
        out->setActualDataLength(std::int32_t(frames) * frameBytes);
        return kHrOk;
    }

    // --- state: u32 unique id, u32 count, the float values, little-endian ---
    HResult isDirty() override { return dirty_ ? kHrOk : kHrFalse; }
    HResult getSizeMax(std::uint64_t* bytes) override {
        if (!bytes) return kHrPointer;
        *bytes = 8 + 4 * values_.size();
        return kHrOk;
    }
    HResult save(Stream* stream, bool clearDirty) override {
        if (!stream) return kHrPointer;
        // Three controls, for example, take 8 + 4 * 3 = 20 bytes.
        std::vector<std::uint8_t> b(8 + 4 * values_.size());
        putWord(b.data(), std::uint32_t(p_.d->UniqueID));
        putWord(b.data() + 4, std::uint32_t(values_.size()));
        for (std::size_t i = 0; i < values_.size(); ++i) {
            const float v = values_[i].load();
            std::uint32_t w;
            std::memcpy(&w, &v, 4);
            putWord(b.data() + 8 + 4 * i, w);
        }
        std::uint32_t written = 0;
        const HResult hr = stream->write(b.data(), std::uint32_t(b.size()), &written);
        // A failed write leaves the filter dirty, so the change still counts as unsaved.
        if (succeeded(hr) && clearDirty) dirty_ = false;
        return hr;
    }
    // Everything is read and checked before the first control is set, so a failed load leaves the
    // controls as they were.
    HResult load(Stream* stream) override {
        if (!stream) return kHrPointer;
        std::uint8_t head[8];
        std::uint32_t got = 0;
        if (stream->read(head, 8, &got) != kHrOk || got != 8) return kHrFail;
        // Values are stored by position alone, so state with another plug-in id or another number
        // of controls cannot be matched and is refused.
        if (word(head) != std::uint32_t(p_.d->UniqueID) || word(head + 4) != values_.size()) return kHrFail;
        std::vector<std::uint8_t> b(4 * values_.size());
        if (!b.empty() && (stream->read(b.data(), std::uint32_t(b.size()), &got) != kHrOk || got != b.size()))
            return kHrFail;
        std::vector<float> v(values_.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::uint32_t w = word(b.data() + 4 * i);
            std::memcpy(&v[i], &w, 4);
            if (!std::isfinite(v[i])) return kHrFail;
        }
        // setControlValue clamps the stored values into the bounds and marks the filter dirty,
        // which is why dirty_ is cleared after this loop and not before it.
        for (std::size_t i = 0; i < v.size(); ++i) setControlValue(std::int32_t(i), v[i]);
        dirty_ = false;
        return kHrOk;
    }

    HResult getPages(std::vector<Guid>* pages) override {
        if (!pages) return kHrPointer;
        pages->assign(1, kClsidLadspaPage);
        return kHrOk;
    }

    // --- controls ---
    std::int32_t controlCount() override { return std::int32_t(values_.size()); }
    std::string controlName(std::int32_t i) override { return p_.d->PortNames[p_.controlIn[std::size_t(i)]]; }
    // Takes the index unchecked, so i must lie from 0 to controlCount() - 1; setControlValue
    // checks it before calling here.
    void controlBounds(std::int32_t i, float* low, float* high) override {
        const LADSPA_PortRangeHint& h = p_.d->PortRangeHints[p_.controlIn[std::size_t(i)]];
        const float scale = LADSPA_IS_HINT_SAMPLE_RATE(h.HintDescriptor) ? float(rate_) : 1.0f;
        constexpr float inf = std::numeric_limits<float>::infinity();
        *low = LADSPA_IS_HINT_BOUNDED_BELOW(h.HintDescriptor) ? h.LowerBound * scale : -inf;
        *high = LADSPA_IS_HINT_BOUNDED_ABOVE(h.HintDescriptor) ? h.UpperBound * scale : inf;
    }
    float controlValue(std::int32_t i) override { return values_[std::size_t(i)].load(); }
    void setControlValue(std::int32_t i, float value) override {
        // NaN has to be stopped here, since the comparisons in clamp would let it through to the
        // plug-in.
        if (i < 0 || std::size_t(i) >= values_.size() || std::isnan(value)) return;
        float lo, hi;
        controlBounds(i, &lo, &hi);
        values_[std::size_t(i)].store(std::clamp(value, lo, hi), std::memory_order_relaxed);
        dirty_ = true;
        valuesSet_ = true;
    }
    std::string pluginName() override { return p_.d->Name; }

private:
    // Built by shifts, so the stored state reads the same whatever the byte order of the machine.
    static std::uint32_t word(const std::uint8_t* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }
    static void putWord(std::uint8_t* p, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) p[k] = std::uint8_t(v >> (8 * k));
    }
    // PCM is scaled by 32768, so -32768 becomes -1.0 and 16384 becomes 0.5.
    float readSample(const std::uint8_t* p) const {
        if (pcm16_) {
            std::int16_t s;
            std::memcpy(&s, p, 2);
            return float(s) / 32768.0f;
        }
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    void writeSample(std::uint8_t* p, float v) const {
        if (!pcm16_) {
            std::memcpy(p, &v, 4);
            return;
        }
        // A result of 1.0 scales to 32768, one more than 16 bits hold, and is clamped to 32767.
        // NaN becomes silence, because rounding it to an integer has no defined value.
        const double x = std::isnan(v) ? 0.0 : std::clamp(double(v) * 32768.0, -32768.0, 32767.0);
        const auto s = static_cast<std::int16_t>(std::lrint(x));
        std::memcpy(p, &s, 2);
    }

    // Replaces any earlier instance, then connects every port, as LADSPA requires before the first
    // run. On failure instance_ stays null, and startStreaming will refuse.
    bool makeInstance(std::uint32_t rate, bool pcm16) {
        dropInstance();
        instance_ = p_.d->instantiate(p_.d, rate);
        if (!instance_) return false;
        rate_ = rate;
        pcm16_ = pcm16;
        for (std::size_t i = 0; i < p_.controlIn.size(); ++i) {
            // Defaults that depend on the rate follow it until a value is set or loaded.
            if (!valuesSet_) values_[i].store(hintDefault(p_.d->PortRangeHints[p_.controlIn[i]], float(rate)));
            p_.d->connect_port(instance_, p_.controlIn[i], &ports_[i]);
        }
        // Nothing here reads the output controls, but the plug-in writes to them and so needs
        // somewhere to put the values.
        for (std::size_t i = 0; i < p_.controlOut.size(); ++i) p_.d->connect_port(instance_, p_.controlOut[i], &outPorts_[i]);
        for (std::int32_t c = 0; c < p_.channels; ++c) {
            p_.d->connect_port(instance_, p_.audioIn[std::size_t(c)], in_[c].data());
            p_.d->connect_port(instance_, p_.audioOut[std::size_t(c)], out_[c].data());
        }
        return true;
    }
    void dropInstance() {
        if (!instance_) return;
        // Deactivation has to come before cleanup, after which the handle is no longer valid.
        stopStreaming();
        if (p_.d->cleanup) p_.d->cleanup(instance_);
        instance_ = nullptr;
    }

    // Refers into the plugins() list, which is not added to once it has entries.
    const PluginInfo& p_;
    // Written by setControlValue and read by transform, possibly on different threads, hence the
    // atomics.
    std::vector<std::atomic<float>> values_;
    // The plug-in keeps pointers to these elements, so neither vector may be resized after
    // construction.
    std::vector<float> ports_, outPorts_;
    std::vector<float> in_[2], out_[2];
    LADSPA_Handle instance_ = nullptr;
    bool active_ = false;
    bool pcm16_ = false;
    bool dirty_ = false;
    // One flag for all controls: once any value is set or loaded, makeInstance stops replacing
    // them with defaults.
    bool valuesSet_ = false;
    // Keeps 44100 until an input connects, so bounds asked for earlier are scaled by that.
    std::uint32_t rate_ = 44100;
};

// Fills info while sorting the ports, and accepts only plug-ins with as many audio inputs as
// outputs, one or two of each, which is what in_ and out_ have room for.
bool usable(const LADSPA_Descriptor* d, PluginInfo* info) {
    if (!d || !d->instantiate || !d->connect_port || !d->run || !d->Name) return false;
    info->d = d;
    for (unsigned long i = 0; i < d->PortCount; ++i) {
        const auto pd = d->PortDescriptors[i];
        const bool in = LADSPA_IS_PORT_INPUT(pd);
        if (LADSPA_IS_PORT_AUDIO(pd)) (in ? info->audioIn : info->audioOut).push_back(i);
        else (in ? info->controlIn : info->controlOut).push_back(i);
    }
    if (info->audioIn.size() != info->audioOut.size() || info->audioIn.empty() || info->audioIn.size() > 2) return false;
    info->channels = std::int32_t(info->audioIn.size());
    return true;
}

// Adds the folder's usable plug-ins to the list. seen is shared between folders, so the first
// plug-in with a given id wins and later ones are skipped.
void scanFolder(const std::string& folder, std::set<std::uint32_t>& seen) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) names.push_back(n);
    }
    closedir(dir);
    // Directory order is arbitrary; sorting makes the winner among equal ids the same on each run.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        void* lib = dlopen((folder + "/" + n).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) continue;
        auto fn = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib, "ladspa_descriptor"));
        bool kept = false;
        // A library without the entry point skips the loop; otherwise descriptors are asked for by
        // index until a null one ends the list.
        for (unsigned long i = 0; fn; ++i) {
            const LADSPA_Descriptor* d = fn(i);
            if (!d) break;
            PluginInfo info;
            // usable is tested first, so a plug-in that is turned down does not use up its id.
            if (!usable(d, &info) || !seen.insert(std::uint32_t(d->UniqueID)).second) continue;
            plugins().push_back(info);
            kept = true;
        }
        // Closed only when no descriptor was kept, since a kept one points into the library's
        // memory.
        if (!kept) dlclose(lib);
    }
}

}  // namespace

Guid ladspaFilterClsid(std::uint32_t uniqueId) {
    return Guid{uniqueId, 0x4C41, 0x5A56, {0x80, 0x00, 0x4C, 0x41, 0x44, 0x53, 0x50, 0x41}};
}

// Rebuilds the id from data1 and compares the whole, so any unique id matches as long as the tail
// does.
bool isLadspaFilterClsid(const Guid& clsid) {
    const Guid tail = ladspaFilterClsid(clsid.data1);
    return clsid == tail;
}

std::int32_t registerLadspaFilters(const std::vector<std::string>& folders) {
    std::lock_guard hold(pluginsLock);
    // Registered once per run: the libraries and descriptors stay as they were found.
    if (plugins().empty()) {
        // The folders are read only while the list is empty; a start after a stop registers the
        // same entries again.
        std::set<std::uint32_t> seen;
        for (const std::string& f : folders) scanFolder(f, seen);
    }
    const RegistryBatch batch;  // one write of the registry file for the whole scan
    // Ordered by raw bytes; the order itself means nothing and only serves the lookup below.
    std::set<Guid, bool (*)(const Guid&, const Guid&)> present(
        [](const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof a) < 0; });
    std::int32_t count = 0;
    for (const PluginInfo& p : plugins()) {
        const Guid clsid = ladspaFilterClsid(std::uint32_t(p.d->UniqueID));
        present.insert(clsid);
        FilterEntry e;
        e.clsid = clsid;
        e.friendlyName = p.d->Name;
        e.merit = kLadspaMerit;
        e.pins = {{"Input", {kMediaTypeAudio}}, {"Output", {kMediaTypeAudio}}};
        if (registerFilter(e) != 0) continue;
        // The factory keeps this pointer beyond the call, which works because the entries stay in
        // place.
        const PluginInfo* info = &p;
        if (succeeded(registerFilterFactory(clsid, [info, clsid] { return new LadspaFilter(*info, clsid); })))
            registeredClasses.push_back(clsid);
        ++count;
    }
    // Keys of plug-in filters whose plug-in is gone.
    KeyH root = 0;
    if (regOpenKey(kKeyClassesRoot, "Filter", root) == 0) {
        // Collected first and removed after the loop, because deleting keys while enumerating by
        // index would shift those still to come.
        std::vector<Guid> gone;
        std::string name;
        for (std::uint32_t i = 0; regEnumKey(root, i, name) == 0; ++i) {
            Guid g;
            if (guidFromString(name, g) && isLadspaFilterClsid(g) && !present.count(g)) gone.push_back(g);
        }
        regCloseKey(root);
        for (const Guid& g : gone) unregisterFilter(g);
    }
    return count;
}

void revokeLadspaFactories() {
    std::lock_guard hold(pluginsLock);
    for (const Guid& g : registeredClasses) revokeClassFactory(g);
    registeredClasses.clear();
}

}  // namespace plat
