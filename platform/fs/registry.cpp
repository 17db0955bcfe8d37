// The registry tree in memory and its file. The file is a little-endian image
// of the four roots, depth first, behind a magic and a version and followed by
// a checksum, so truncation and stray bytes are caught before anything loads.
// One mutex guards the tree, the file name and the load state.
#include "platform/fs/registry.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace plat {
namespace {

// One named entry of a key. The name keeps the letters it was first set with; later writes that
// find it under another letter case change only type and data.
struct RegValue {
    std::string name;
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
};

// A node of the tree. Both lists must stay sorted by compareNames with no two equal names, since
// lookups are binary searches and readKey rejects a file that breaks this order.
struct RegKey {
    std::string name;
    std::vector<RegValue> values;                 // sorted by folded name
    std::vector<std::shared_ptr<RegKey>> subkeys;  // sorted by folded name
    // Set once the key has left the tree. An open handle still owns the object through its
    // shared_ptr, so keyOf needs this flag to tell a detached key from a live one.
    bool deleted = false;
};

// What a handle refers to. It shares ownership of the key, so deleting the key or loading another
// file never leaves the handle with a dangling pointer.
struct KeyObject : HandleObject {
    std::shared_ptr<RegKey> key;
};

// The position here is also the index into Registry::roots and the order of the roots in the file,
// where they carry no names. Reordering this list would attach existing files' trees to the wrong
// roots.
constexpr std::array<KeyH, 4> kRoots = {kKeyClassesRoot, kKeyCurrentUser, kKeyLocalMachine, kKeyUsers};
// Eight characters with no terminating zero, so sizeof kMagic is exactly what is written and
// compared. A copy that converts line ends alters these bytes and is rejected at once.
constexpr char kMagic[8] = {'Z', 'V', 'R', 'E', 'G', '\r', '\n', '\x1a'};
// Compared for equality on load, so raising it makes files written with the earlier number refused
// unless loadFile learns to read both.
constexpr std::uint32_t kVersion = 1;
// A hostile file must not recurse the loader off its stack.
constexpr int kMaxDepth = 512;

struct Registry {
    std::mutex lock;
    std::array<std::shared_ptr<RegKey>, 4> roots;
    // Empty until setRegistryFile or the first use fills in the default.
    std::string path;
    // Why the last load failed. Only another load clears it; a later successful save does not.
    std::string error;
    // Set before the attempt to load, so it means a load was tried, not that it succeeded.
    bool loaded = false;
    bool refused = false;  // the file on disk is damaged and not ours to overwrite yet
    int batchDepth = 0;    // inside a batch changes wait for its end
    // A save was asked for inside the batch; without it the outermost end writes nothing.
    bool pending = false;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: keys may close during exit
    return *r;
}

// ASCII only and independent of the locale. The sort order stored in files depends on it: folding
// to lower case puts "_" before "a", while folding to upper case would put it after "A", and files
// already written could then fail the order check.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Orders names as the enumeration shows them; equal means the same name.
int compareNames(std::string_view a, std::string_view b) {
    // A name that is a prefix of the other sorts first: "Ab" against "abc" agrees over two
    // characters, then 2 < 3 gives -1.
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so those from 0x80 up sort after ASCII whether or not char
        // is signed on the platform.
        unsigned char x = static_cast<unsigned char>(fold(a[i]));
        unsigned char y = static_cast<unsigned char>(fold(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The position of the name, or the place where inserting it keeps the list sorted. With "Audio"
// and "Midi" in the list, "Key" yields the position of "Midi".
template <class T, class NameOf>
auto lowerBound(std::vector<T>& v, std::string_view name, NameOf nameOf) {
    return std::lower_bound(v.begin(), v.end(), name,
                            [&](const T& e, std::string_view n) { return compareNames(nameOf(e), n) < 0; });
}

std::string_view nameOfKey(const std::shared_ptr<RegKey>& k) { return k->name; }
std::string_view nameOfValue(const RegValue& v) { return v.name; }

std::shared_ptr<RegKey> findSubkey(RegKey& key, std::string_view name) {
    auto it = lowerBound(key.subkeys, name, nameOfKey);
    // The search only yields the first name not less than the one asked for, so equality still has
    // to be checked.
    if (it != key.subkeys.end() && compareNames((*it)->name, name) == 0) return *it;
    return nullptr;
}

// The pointer goes into the key's vector and is invalid after any insert or erase there; use it
// only while the lock is held.
RegValue* findValue(RegKey& key, std::string_view name) {
    auto it = lowerBound(key.values, name, nameOfValue);
    if (it != key.values.end() && compareNames(it->name, name) == 0) return &*it;
    return nullptr;
}

// Marks the whole subtree, because a handle may be open on a key far below the one being removed.
void markDeleted(RegKey& key) {
    key.deleted = true;
    for (auto& s : key.subkeys) markDeleted(*s);
}

// Leaves four empty roots, never null ones, which imageOf and keyOf rely on. Keys of the old tree
// are marked first, so handles opened on them fail with kRegErrorKeyDeleted instead of changing a
// tree that is no longer saved.
void resetTree(Registry& r) {
    for (auto& root : r.roots) {
        if (root) markDeleted(*root);
        root = std::make_shared<RegKey>();
    }
}

// ---- the file image ----

std::uint32_t checksum(const std::uint8_t* p, std::size_t n) {
    std::uint32_t h = 2166136261u;  // FNV-1a: cheap, and every byte moves it
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Lowest byte first whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

void putBytes(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
    auto b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

void putName(std::vector<std::uint8_t>& out, const std::string& s) {
    put32(out, std::uint32_t(s.size()));
    putBytes(out, s.data(), s.size());
}

// Layout: name, value count, the values (name, type, size, bytes), subkey count, then each subkey
// in the same form. readKey must be changed together with this.
void putKey(std::vector<std::uint8_t>& out, const RegKey& key) {
    putName(out, key.name);
    put32(out, std::uint32_t(key.values.size()));
    for (const RegValue& v : key.values) {
        putName(out, v.name);
        put32(out, v.type);
        put32(out, std::uint32_t(v.data.size()));
        putBytes(out, v.data.data(), v.data.size());
    }
    put32(out, std::uint32_t(key.subkeys.size()));
    for (const auto& s : key.subkeys) putKey(out, *s);
}

// Four empty roots take 12 bytes each (name length and two counts, all zero), so the smallest
// complete image is 8 + 4 + 48 + 4 = 64 bytes.
std::vector<std::uint8_t> imageOf(const Registry& r) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    put32(out, kVersion);
    for (const auto& root : r.roots) putKey(out, *root);
    // The argument is computed before put32 appends, so the sum covers everything ahead of it,
    // magic and version included.
    put32(out, checksum(out.data(), out.size()));
    return out;
}

// Reads the image; on any fault says where and leaves the result unspecified.
class ImageReader {
public:
    // Keeps a reference to the bytes, which must outlive the reader. Positions count from the
    // start of the whole file, so the offsets in error texts can be looked up in it directly.
    ImageReader(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end)
        : bytes_(bytes), end_(end), pos_(begin) {}

    bool read32(std::uint32_t& v) {
        // pos_ never passes end_, so the subtraction cannot wrap. Comparing what is left, rather
        // than adding a length read from the file to pos_, keeps this true for huge lengths too.
        if (end_ - pos_ < 4) return fail("unexpected end");
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }

    bool readName(std::string& s, std::size_t maxLength) {
        std::uint32_t n = 0;
        if (!read32(n)) return false;
        if (n > maxLength) return fail("name too long");
        if (end_ - pos_ < n) return fail("unexpected end");
        s.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
        pos_ += n;
        return true;
    }

    bool readKey(RegKey& key, int depth, bool root) {
        if (depth > kMaxDepth) return fail("keys nested too deep");
        if (!readName(key.name, kRegMaxKeyName)) return false;
        // A root must have an empty name and any other key a non-empty one; the two flags differ
        // exactly when that is broken.
        if (root != key.name.empty()) return fail("bad key name");
        std::uint32_t count = 0;
        if (!read32(count)) return false;
        // The count is not used to reserve memory. A false, huge count simply runs into the end of
        // the data after the entries that are really there.
        for (std::uint32_t i = 0; i < count; ++i) {
            RegValue v;
            std::uint32_t size = 0;
            if (!readName(v.name, kRegMaxValueName) || !read32(v.type) || !read32(size)) return false;
            if (end_ - pos_ < size) return fail("unexpected end");
            v.data.assign(bytes_.begin() + std::ptrdiff_t(pos_), bytes_.begin() + std::ptrdiff_t(pos_ + size));
            pos_ += size;
            // Equal names are refused as well as descending ones, since a duplicate could not be
            // reached reliably by the binary search.
            if (!key.values.empty() && compareNames(key.values.back().name, v.name) >= 0)
                return fail("values out of order");
            key.values.push_back(std::move(v));
        }
        if (!read32(count)) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            auto sub = std::make_shared<RegKey>();
            if (!readKey(*sub, depth + 1, false)) return false;
            if (!key.subkeys.empty() && compareNames(key.subkeys.back()->name, sub->name) >= 0)
                return fail("keys out of order");
            key.subkeys.push_back(std::move(sub));
        }
        return true;
    }

    bool atEnd() { return pos_ == end_ || fail("stray bytes after the tree"); }
    const std::string& why() const { return why_; }

private:
    bool fail(const char* why) {
        // The first reason is kept, as it is the one nearest the fault; callers up the recursion
        // just pass false on.
        if (why_.empty()) why_ = std::string(why) + " at byte " + std::to_string(pos_);
        return false;
    }

    const std::vector<std::uint8_t>& bytes_;
    std::size_t end_;
    std::size_t pos_ = 0;
    std::string why_;
};

// Appends to bytes, so the caller passes an empty vector. On failure err holds an errno value,
// which lets loadFile tell a missing file from an unreadable one.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, int& err) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        err = errno;
        return false;
    }
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // fread returns 0 both at the end and on an error; only ferror separates them, and without it
    // a partly read file would pass as a complete one.
    err = std::ferror(f) ? EIO : 0;
    std::fclose(f);
    return err == 0;
}

// Loads r.path into r.roots; false with r.error set when the file is damaged
// or unreadable. A missing file is an empty tree.
bool loadFile(Registry& r) {
    // Happens before anything is read, so handles from the earlier tree are dead whatever the
    // outcome.
    resetTree(r);
    r.error.clear();
    r.refused = false;
    std::vector<std::uint8_t> bytes;
    int err = 0;
    if (!readWholeFile(r.path, bytes, err)) {
        // refused stays false here, so the first save creates the file without trying to move
        // anything aside.
        if (err == ENOENT) return true;
        r.error = "registry file " + r.path + " cannot be read: " + std::strerror(err);
        r.refused = true;
        return false;
    }
    std::string why;
    // At least 16 bytes: magic, version and checksum. This also keeps the subtraction of the
    // checksum's 4 bytes below from wrapping.
    if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a registry file";
    } else {
        std::size_t body = bytes.size() - 4;
        ImageReader in(bytes, sizeof kMagic, body);
        std::uint32_t version = 0, sum = 0;
        for (std::size_t i = 0; i < 4; ++i) sum |= std::uint32_t(bytes[body + i]) << (8 * i);
        // Checked before the version is looked at, so a damaged version field is reported as
        // damage and not as an unknown version.
        if (sum != checksum(bytes.data(), body)) {
            why = "checksum mismatch";
        } else if (!in.read32(version) || version != kVersion) {
            why = "unknown version " + std::to_string(version);
        } else {
            // Read into a separate set of roots and moved over only when all four are complete, so
            // a fault halfway never leaves a partial tree in r.
            std::array<std::shared_ptr<RegKey>, 4> roots;
            bool ok = true;
            for (auto& root : roots) {
                root = std::make_shared<RegKey>();
                if (!(ok = in.readKey(*root, 0, true))) break;
            }
            if (ok && in.atEnd()) {
                r.roots = std::move(roots);
                return true;
            }
            why = in.why();
        }
    }
    resetTree(r);
    r.error = "registry file " + r.path + " is damaged (" + why + "); it is left as it is";
    r.refused = true;
    return false;
}

std::string defaultPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Falls back to the current folder when the link to the executable cannot be read.
    std::filesystem::path dir = ec ? std::filesystem::current_path(ec) : exe.parent_path();
    return (dir / "Configuration" / "Registry.zvreg").string();
}

// Expects the lock to be held. A failed load is not repeated at each call: the program goes on
// with an empty tree, and r.error and r.refused record what happened.
void ensureLoaded(Registry& r) {
    if (r.loaded) return;
    r.loaded = true;
    if (r.path.empty()) r.path = defaultPath();
    loadFile(r);
}

// Writes the whole tree beside the file and renames it over, so the previous
// file stays whole until the new one is complete on disk.
std::uint32_t saveFile(Registry& r) {
    namespace fs = std::filesystem;
    // Success here only means the change is in memory; a write error surfaces at regEndBatch.
    if (r.batchDepth > 0) {
        r.pending = true;
        return kErrorSuccess;
    }
    // Cleared before the attempt. After a failed write the change is still in the tree, and the
    // next save writes the tree whole, so it goes along then.
    r.pending = false;
    std::error_code ec;
    fs::path path(r.path);
    // A bare file name has no folder to create. A failure here is not reported itself; opening the
    // temporary file then fails and gives the error.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (r.refused) {
        // The comma runs the rename and then tests ec. If the damaged file cannot be moved,
        // nothing is written and refused stays set, so the next save tries again instead of
        // replacing it.
        if (fs::exists(path, ec) && (fs::rename(path, r.path + ".bad", ec), ec))
            return errorFromErrno(ec.value());
        // From now on the file at this path is this program's own; were the flag left set, the
        // next save would move a good file to ".bad", over the damaged one.
        r.refused = false;
    }
    std::vector<std::uint8_t> image = imageOf(r);
    std::string temp = r.path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errorFromErrno(errno);
    std::size_t done = 0;
    int err = 0;
    while (done < image.size()) {
        ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // write may take only part of the data, so the loop continues from done. A return of 0
        // counts as an I/O error, as it would otherwise loop forever.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += std::size_t(n);
    }
    // Must come before the rename: otherwise a power loss could leave the new name pointing at
    // data that never reached the disk.
    if (!err && ::fsync(fd) != 0) err = errno;
    // close can report a delayed write error, so it counts too, but an earlier error takes
    // precedence.
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), r.path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        return err == ENOSPC ? std::uint32_t(kErrorDiskFull) : std::uint32_t(kErrorWriteFault);
    }
    return kErrorSuccess;
}

// ---- keys and handles ----

std::shared_ptr<RegKey> keyOf(Registry& r, KeyH h, std::uint32_t& err) {
    ensureLoaded(r);
    for (std::size_t i = 0; i < kRoots.size(); ++i)
        if (h == kRoots[i]) return r.roots[i];
    // Kind Other alone does not prove the object is a registry key, so the cast checks the type;
    // it also yields null for a null lookup.
    auto obj = std::dynamic_pointer_cast<KeyObject>(lookupHandle(h, HandleKind::Other));
    if (!obj) {
        err = kErrorInvalidHandle;
        return nullptr;
    }
    if (obj->key->deleted) {
        err = kRegErrorKeyDeleted;
        return nullptr;
    }
    return obj->key;
}

// Empty parts are skipped, so "\A\\B\" gives "A" and "B", and an empty path gives no parts,
// meaning the parent itself. The parts are views into the caller's text, which regDeleteKey uses
// to compute an offset.
bool splitPath(std::string_view path, std::vector<std::string_view>& parts) {
    while (!path.empty()) {
        std::size_t cut = path.find('\\');
        std::string_view part = path.substr(0, cut);
        if (part.size() > kRegMaxKeyName) return false;
        if (!part.empty()) parts.push_back(part);
        // Needed before the step below: npos + 1 wraps to 0, which would remove nothing and loop
        // forever on the last part.
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return true;
}

std::uint32_t handOut(std::shared_ptr<RegKey> key, KeyH& result) {
    auto obj = std::make_shared<KeyObject>();
    obj->key = std::move(key);
    result = allocHandle(HandleKind::Other, std::move(obj));
    return result ? kErrorSuccess : std::uint32_t(kErrorNotEnoughMemory);
}

// Finds (or with create, makes) the key at path under parent.
std::uint32_t walk(Registry& r, KeyH parent, std::string_view subKey, bool create,
                   std::shared_ptr<RegKey>& found, bool* created) {
    std::uint32_t err = kErrorSuccess;
    std::shared_ptr<RegKey> key = keyOf(r, parent, err);
    if (!key) return err;
    std::vector<std::string_view> parts;
    // All parts are checked before any key is made, so an overlong name at the end of a path does
    // not leave its upper keys behind.
    if (!splitPath(subKey, parts)) return kErrorInvalidParameter;
    if (created) *created = false;
    for (std::string_view part : parts) {
        std::shared_ptr<RegKey> next = findSubkey(*key, part);
        if (!next) {
            if (!create) return kErrorFileNotFound;
            next = std::make_shared<RegKey>();
            next->name = std::string(part);
            key->subkeys.insert(lowerBound(key->subkeys, part, nameOfKey), next);
            // Once one key is new, everything below it is new as well, so this also answers for
            // the last one: with only "A" present, "A\B\C" makes B and C and reports true.
            if (created) *created = true;
        }
        key = std::move(next);
    }
    found = std::move(key);
    return kErrorSuccess;
}

}  // namespace

// An empty path on a root also hands out an ordinary handle, which has to be closed like any
// other.
std::uint32_t regOpenKey(KeyH parent, std::string_view subKey, KeyH& result) {
    result = kNoHandle;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::shared_ptr<RegKey> key;
    std::uint32_t err = walk(r, parent, subKey, false, key, nullptr);
    return err ? err : handOut(std::move(key), result);
}

std::uint32_t regCreateKey(KeyH parent, std::string_view subKey, KeyH& result, bool* created) {
    result = kNoHandle;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::shared_ptr<RegKey> key;
    bool made = false;
    std::uint32_t err = walk(r, parent, subKey, true, key, &made);
    if (created) *created = made;
    if (err) return err;
    // A key that could not be written stays in memory for the next write.
    if (made && (err = saveFile(r))) return err;
    return handOut(std::move(key), result);
}

std::uint32_t regCloseKey(KeyH key) {
    if (std::find(kRoots.begin(), kRoots.end(), key) != kRoots.end()) return kErrorSuccess;
    // Checks only that the handle is a key, not whether the key was deleted, so handles to deleted
    // keys can still be closed.
    if (!std::dynamic_pointer_cast<KeyObject>(lookupHandle(key, HandleKind::Other))) return kErrorInvalidHandle;
    freeHandle(key);
    return kErrorSuccess;
}

std::uint32_t regQueryInfoKey(KeyH h, std::uint32_t* subKeyCount, std::uint32_t* valueCount) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::uint32_t err = kErrorSuccess;
    std::shared_ptr<RegKey> key = keyOf(r, h, err);
    if (!key) return err;
    if (subKeyCount) *subKeyCount = std::uint32_t(key->subkeys.size());
    if (valueCount) *valueCount = std::uint32_t(key->values.size());
    return kErrorSuccess;
}

// The index refers to the list as it is now. Deleting subkey 0 moves the former 1 to 0, so a loop
// that deletes while it enumerates should go from the last index down or keep asking for 0.
std::uint32_t regEnumKey(KeyH h, std::uint32_t index, std::string& name) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::uint32_t err = kErrorSuccess;
    std::shared_ptr<RegKey> key = keyOf(r, h, err);
    if (!key) return err;
    if (index >= key->subkeys.size()) return kRegErrorNoMoreItems;
    name = key->subkeys[index]->name;
    return kErrorSuccess;
}

std::uint32_t regEnumValue(KeyH h, std::uint32_t index, std::string& name, std::uint32_t* type,
                           std::vector<std::uint8_t>* data) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::uint32_t err = kErrorSuccess;
    std::shared_ptr<RegKey> key = keyOf(r, h, err);
    if (!key) return err;
    if (index >= key->values.size()) return kRegErrorNoMoreItems;
    const RegValue& v = key->values[index];
    name = v.name;
    if (type) *type = v.type;
    if (data) *data = v.data;
    return kErrorSuccess;
}

std::uint32_t regQueryValue(KeyH h, std::string_view valueName, std::uint32_t* type, void* data,
                            std::uint32_t* size) {
    if (data && !size) return kErrorInvalidParameter;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::uint32_t err = kErrorSuccess;
    std::shared_ptr<RegKey> key = keyOf(r, h, err);
    if (!key) return err;
    const RegValue* v = findValue(*key, valueName);
    if (!v) return kErrorFileNotFound;
    if (type) *type = v->type;
    if (!size) return kErrorSuccess;
    // The caller's capacity is saved because *size is overwritten next with the real length. A
    // string "ab" set by regSetString holds 3 bytes: with *size = 2 the call returns
    // kRegErrorMoreData, sets *size to 3 and leaves the buffer untouched.
    std::uint32_t have = *size;
    *size = std::uint32_t(v->data.size());
    if (!data) return kErrorSuccess;
    if (have < v->data.size()) return kRegErrorMoreData;
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!v->data.empty()) std::memcpy(data, v->data.data(), v->data.size());
    return kErrorSuccess;
}

std::uint32_t regQueryValue(KeyH h, std::string_view valueName, std::uint32_t& type,
                            std::vector<std::uint8_t>& data) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::uint32_t err = kErrorSuccess;
    std::shared_ptr<RegKey> key = keyOf(r, h, err);
    if (!key) return err;
    const RegValue* v = findValue(*key, valueName);
    if (!v) return kErrorFileNotFound;
    type = v->type;
    data = v->data;
    return kErrorSuccess;
}

std::uint32_t regSetValue(KeyH h, std::string_view valueName, std::uint32_t type, const void* data,
                          std::uint32_t size) {
    // A null pointer is accepted only with size 0, which stores an empty value.
    if (valueName.size() > kRegMaxValueName || (size && !data)) return kErrorInvalidParameter;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::uint32_t err = kErrorSuccess;
    std::shared_ptr<RegKey> key = keyOf(r, h, err);
    if (!key) return err;
    RegValue* v = findValue(*key, valueName);
    // insert may move the whole vector, so the pointer is taken from the iterator it returns, not
    // from one found earlier.
    if (!v) v = &*key->values.insert(lowerBound(key->values, valueName, nameOfValue),
                                     RegValue{std::string(valueName), type, {}});
    v->type = type;
    auto bytes = static_cast<const std::uint8_t*>(data);
    v->data.assign(bytes, bytes + size);
    // The value stays changed in memory even when this returns an error.
    return saveFile(r);
}

std::uint32_t regSetString(KeyH key, std::string_view valueName, std::string_view text) {
    // A string_view need not end in a zero; the copy guarantees one right after the text, and size
    // + 1 includes it: "ab" is stored as 61 62 00.
    std::string withZero(text);
    return regSetValue(key, valueName, kRegString, withZero.c_str(), std::uint32_t(withZero.size() + 1));
}

std::uint32_t regSetNumber(KeyH key, std::string_view valueName, std::uint32_t value) {
    // Spelled out by shifts so the stored order does not depend on the host: 258 becomes 02 01 00
    // 00.
    std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                             std::uint8_t(value >> 24)};
    return regSetValue(key, valueName, kRegNumber, bytes, 4);
}

std::uint32_t regDeleteValue(KeyH h, std::string_view valueName) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::uint32_t err = kErrorSuccess;
    std::shared_ptr<RegKey> key = keyOf(r, h, err);
    if (!key) return err;
    RegValue* v = findValue(*key, valueName);
    if (!v) return kErrorFileNotFound;
    // findValue gives a pointer, so its distance from the start of the data is turned back into an
    // iterator for erase.
    key->values.erase(key->values.begin() + (v - key->values.data()));
    return saveFile(r);
}

std::uint32_t regDeleteKey(KeyH parent, std::string_view subKey) {
    std::vector<std::string_view> parts;
    if (!splitPath(subKey, parts)) return kErrorInvalidParameter;
    // No parts means the path names the parent itself, whether a root or an open key; it can only
    // be deleted through the key above it.
    if (parts.empty()) return kErrorAccessDenied;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::string_view last = parts.back();
    // The text ahead of the last part: for "A\B\C" it is "A\B\", and for "A\B\" it is "A\", since
    // the trailing separator adds no part. walk skips the separator left at the end.
    std::string_view above = subKey.substr(0, std::size_t(last.data() - subKey.data()));
    std::shared_ptr<RegKey> owner;
    std::uint32_t err = walk(r, parent, above, false, owner, nullptr);
    if (err) return err;
    auto it = lowerBound(owner->subkeys, last, nameOfKey);
    if (it == owner->subkeys.end() || compareNames((*it)->name, last) != 0) return kErrorFileNotFound;
    // Must precede the erase, which may free the key and make the iterator invalid.
    markDeleted(**it);
    owner->subkeys.erase(it);
    return saveFile(r);
}

void regBeginBatch() {
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    ++r.batchDepth;
}

std::uint32_t regEndBatch() {
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    // The order of the tests matters: an end without a begin returns before the count could go
    // negative, and an inner end (2 to 1) returns before pending is looked at. When saveFile runs
    // the depth is already 0, so it really writes.
    if (r.batchDepth == 0 || --r.batchDepth > 0 || !r.pending) return kErrorSuccess;
    return saveFile(r);
}

bool setRegistryFile(const std::string& hostPath) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.path = hostPath;
    // Keeps ensureLoaded from loading the same file a second time at the next key access.
    r.loaded = true;
    if (loadFile(r)) return true;
    setLastError(kRegErrorBadFile);
    return false;
}

// Settles the default path if none is set, but does not load the tree.
std::string registryFile() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (r.path.empty()) r.path = defaultPath();
    return r.path;
}

// Empty when the file was simply missing, and also before the first key access, since asking for
// the error does not trigger a load.
std::string registryFileError() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.error;
}

}  // namespace plat
