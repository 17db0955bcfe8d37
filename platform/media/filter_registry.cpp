// Filter keys written and removed, and factories made from a function.
#include "platform/media/filter_registry.h"

#include "platform/base/errors.h"
#include "platform/fs/registry.h"

namespace plat {
namespace {

// Adapts a plain function to the class table: each createInstance call runs make_ once and answers
// with the interface asked for.
class FunctionFactory final : public ComObject<ClassFactory> {
public:
    explicit FunctionFactory(std::function<BaseFilter*()> make) : make_(std::move(make)) {}
    HResult createInstance(Unknown* outer, const Guid& iid, void** object) override {
        if (!object) return kHrPointer;
        *object = nullptr;
        if (outer) return kHrNoAggregation;
        BaseFilter* made = make_();
        if (!made) return kHrOutOfMemory;
        // The object arrives with one reference and queryInterface adds the caller's. Releasing
        // ours leaves the caller as sole owner, or frees the object when the interface is refused.
        const HResult hr = made->queryInterface(iid, object);
        made->release();
        return hr;
    }
    HResult lockServer(bool) override { return kHrOk; }

private:
    std::function<BaseFilter*()> make_;
};

// Creates the key under the classes root and, unless text is null, writes its default value; null
// leaves an existing default as it was.
std::uint32_t setKeyDefault(const std::string& path, const std::string* text) {
    KeyH key = 0;
    std::uint32_t rc = regCreateKey(kKeyClassesRoot, path, key);
    if (rc != 0) return rc;
    if (text) rc = regSetString(key, "", *text);
    regCloseKey(key);
    return rc;
}

}  // namespace

// Stops at the first error and returns it; keys written before that stay in place.
std::uint32_t registerFilter(const FilterEntry& entry) {
    const std::string id = guidToString(entry.clsid);
    // Counts bytes, not characters: a 130-byte name loses its last three.
    const std::string name = entry.friendlyName.substr(0, kFilterNameChars);
    if (std::uint32_t rc = setKeyDefault("Filter\\" + id, &name); rc != 0) return rc;
    KeyH key = 0;
    std::uint32_t rc = regCreateKey(kKeyClassesRoot, "CLSID\\" + id, key);
    if (rc != 0) return rc;
    rc = regSetString(key, "", name);
    // Without a merit the value is deleted, so one left by an earlier registration does not
    // survive. Having none to delete gives kErrorFileNotFound, which the next line turns into
    // success.
    if (rc == 0) rc = entry.hasMerit ? regSetNumber(key, "Merit", entry.merit) : regDeleteValue(key, "Merit");
    if (rc == kErrorFileNotFound) rc = 0;
    regCloseKey(key);
    if (rc != 0) return rc;
    for (const FilterPinEntry& pin : entry.pins) {
        const std::string pinPath = "CLSID\\" + id + "\\Pins\\" + pin.key;
        // A pin without types still gets its key; otherwise the Types paths below bring it into
        // being.
        if (pin.majorTypes.empty() && (rc = setKeyDefault(pinPath, nullptr)) != 0) return rc;
        for (const Guid& type : pin.majorTypes)
            if ((rc = setKeyDefault(pinPath + "\\Types\\" + guidToString(type), nullptr)) != 0) return rc;
    }
    return 0;
}

std::uint32_t unregisterFilter(const Guid& clsid) {
    const std::string id = guidToString(clsid);
    for (const std::string& path : {"Filter\\" + id, "CLSID\\" + id}) {
        const std::uint32_t rc = regDeleteKey(kKeyClassesRoot, path);
        // A missing key is passed over so the second path is still tried; any other error ends the
        // loop.
        if (rc != 0 && rc != kErrorFileNotFound) return rc;
    }
    return 0;
}

HResult registerFilterFactory(const Guid& clsid, std::function<BaseFilter*()> make) {
    auto* factory = new FunctionFactory(std::move(make));
    const HResult hr = registerClassFactory(clsid, factory);
    // Drops the creating reference, so the factory lives on only through one the class table
    // holds.
    factory->release();
    return hr;
}

}  // namespace plat
