// Writing and reading the skin container (layout in skin_container.h), and
// the table of loaded containers that stands in for loaded libraries.
#include "app/skin_container.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "app/file_reads.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/dc.h"
#include "session/byte_order.h"

namespace {

// Lengths are compared first, so the loop can index both strings up to n. Only A to Z are folded,
// so the result does not depend on the locale and a byte outside ASCII must match exactly.
bool sameName(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Owned by the table slot that holds it. The entries stay as file bytes, and LoadSkinBitmap
// decodes one afresh on each request.
struct LoadedLibrary {
    std::vector<SkinContainerEntry> entries;
};

// Slot i holds handle i + 1. Loads happen on the user-interface thread, but a
// lock costs nothing here and keeps the table sound for any caller.
std::mutex libraryMutex;
// A freed slot stays behind as a null pointer, since erasing it would shift the later ones and
// change handles already given out.
std::vector<std::unique_ptr<LoadedLibrary>> libraries;

}  // namespace

// Every check comes before the first write, so file is untouched when this returns false. Data
// follows the table in entry order without gaps: with two entries of 100 and 50 bytes it starts at
// 16 + 2 * 64 = 144, the second lies at 244 and the file is 294 bytes long.
bool EncodeSkinContainer(const std::vector<SkinContainerEntry>& entries, std::vector<std::uint8_t>& file) {
    if (entries.size() > kSkinContainerMaxEntries) return false;
    std::uint64_t total = kSkinContainerHeaderBytes + entries.size() * kSkinContainerEntryBytes;
    for (const SkinContainerEntry& e : entries) {
        if (e.name.empty() || e.name.size() >= kSkinNameBytes) return false;
        total += e.data.size();
    }
    if (total > 0xFFFFFFFFu) return false;
    // The zero fill supplies the NUL padding of the names and the reserved word of each row,
    // neither of which is written below.
    file.assign(static_cast<std::size_t>(total), 0);
    std::memcpy(file.data(), kSkinContainerMagic, sizeof kSkinContainerMagic);
    StoreLe32(file.data() + 8, kSkinContainerVersion);
    StoreLe32(file.data() + 12, static_cast<std::uint32_t>(entries.size()));
    std::size_t offset = kSkinContainerHeaderBytes + entries.size() * kSkinContainerEntryBytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* row = file.data() + kSkinContainerHeaderBytes + i * kSkinContainerEntryBytes;
        std::memcpy(row, entries[i].name.data(), entries[i].name.size());
        StoreLe32(row + 48, entries[i].kind);
        StoreLe32(row + 52, static_cast<std::uint32_t>(offset));
        StoreLe32(row + 56, static_cast<std::uint32_t>(entries[i].data.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!entries[i].data.empty()) std::memcpy(file.data() + offset, entries[i].data.data(), entries[i].data.size());
        offset += entries[i].data.size();
    }
    return true;
}

// The first pass checks the rows and the second copies the data, so nothing is copied from a
// container that fails. The result is moved out only at the end; until then entries stays empty.
bool DecodeSkinContainer(const std::uint8_t* data, std::size_t size, std::vector<SkinContainerEntry>& entries) {
    entries.clear();
    if (data == nullptr || size < kSkinContainerHeaderBytes) return false;
    if (std::memcmp(data, kSkinContainerMagic, sizeof kSkinContainerMagic) != 0) return false;
    if (LoadLe32(data + 8) != kSkinContainerVersion) return false;
    const std::uint32_t count = LoadLe32(data + 12);
    if (count > kSkinContainerMaxEntries) return false;
    // This bounds the row reads in the loop below. The product is taken in 64 bits.
    if (kSkinContainerHeaderBytes + std::uint64_t(count) * kSkinContainerEntryBytes > size) return false;
    std::vector<SkinContainerEntry> read(count);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans, owned;  // offset, length
    std::uint64_t pixels = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* row = data + kSkinContainerHeaderBytes + std::size_t(i) * kSkinContainerEntryBytes;
        const void* end = std::memchr(row, 0, kSkinNameBytes);
        // A name needs a NUL within its 48 bytes and at least one character before it.
        if (end == nullptr || end == row) return false;
        const std::uint32_t offset = LoadLe32(row + 52);
        const std::uint32_t length = LoadLe32(row + 56);
        // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and
        // pass.
        if (std::uint64_t(offset) + length > size) return false;
        read[i].name.assign(reinterpret_cast<const char*>(row), static_cast<const std::uint8_t*>(end) - row);
        read[i].kind = LoadLe32(row + 48);
        spans.emplace_back(offset, length);
        // An empty entry claims no bytes, so it may point anywhere in the file, even into another
        // entry's data.
        if (length != 0) owned.emplace_back(offset, length);
        // A damaged image adds nothing here; the load refuses it by name.
        plat::Size image;
        if (read[i].kind == kSkinEntryBitmap && plat::bmpImageSize(data + offset, length, image))
            pixels += std::uint64_t(image.cx) * std::uint64_t(image.cy);
        // A sum of exactly the limit passes: one bitmap of 8000 by 8000 uses it up.
        if (pixels > kSkinContainerMaxPixels) return false;
    }
    // Each entry owns its bytes: a container naming one image many times
    // would be copied and drawn many times over.
    std::sort(owned.begin(), owned.end());
    // Once sorted by offset, comparing neighbours is enough. Data may touch but not overlap: after
    // 100 bytes at 144 the next may start at 244, not at 243.
    for (std::size_t i = 1; i < owned.size(); ++i)
        if (std::uint64_t(owned[i - 1].first) + owned[i - 1].second > owned[i].first) return false;
    // spans is still in table order, unlike the sorted owned. As no bytes are shared, the copies
    // together are no larger than the file.
    for (std::uint32_t i = 0; i < count; ++i)
        read[i].data.assign(data + spans[i].first, data + spans[i].first + spans[i].second);
    entries = std::move(read);
    return true;
}

// Reading and decoding are done before the lock is taken, so a slow file does not hold up other
// users of the table.
SkinLibraryH LoadSkinLibrary(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    std::vector<std::uint8_t> bytes;
    if (ReadWholeFile(path, plat::kShareRead, 0x7FFFFFFFu, bytes) != kWholeFileRead) return 0;
    auto library = std::make_unique<LoadedLibrary>();
    if (!DecodeSkinContainer(bytes.data(), bytes.size(), library->entries)) return 0;
    std::lock_guard<std::mutex> hold(libraryMutex);
    // The lowest free slot is reused, so a freed handle's number can come to mean another library.
    // Holders must drop a handle once they free it.
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (!libraries[i]) {
            libraries[i] = std::move(library);
            return static_cast<SkinLibraryH>(i + 1);
        }
    }
    libraries.push_back(std::move(library));
    return static_cast<SkinLibraryH>(libraries.size());
}

void FreeSkinLibrary(SkinLibraryH library) {
    std::lock_guard<std::mutex> hold(libraryMutex);
    if (library == 0 || library > libraries.size()) return;
    libraries[library - 1].reset();
}

// Counts the filled slots, as the table's size includes freed ones.
std::int32_t LoadedSkinLibraryCount() {
    std::lock_guard<std::mutex> hold(libraryMutex);
    std::int32_t n = 0;
    for (const auto& l : libraries) n += l ? 1 : 0;
    return n;
}

// The first bitmap entry with a matching name decides, even if its image cannot be decoded. The
// returned bitmap is not remembered here, so the caller has to delete it.
plat::BitmapH LoadSkinBitmap(SkinLibraryH library, const char* name, bool asDib) {
    if (name == nullptr) return 0;
    plat::BitmapH dib = 0;
    {
        // Held through the decoding as well, because the entry's bytes go away if another thread
        // frees the library.
        std::lock_guard<std::mutex> hold(libraryMutex);
        if (library == 0 || library > libraries.size() || !libraries[library - 1]) return 0;
        for (const SkinContainerEntry& e : libraries[library - 1]->entries) {
            if (e.kind == kSkinEntryBitmap && sameName(e.name, name)) {
                dib = plat::readBmp(e.data.data(), e.data.size());
                break;
            }
        }
    }
    if (dib == 0 || asDib) return dib;
    // A device bitmap: the same pixels in the screen's own form.
    const plat::Size size = plat::bitmapSize(dib);
    const plat::BitmapH device = plat::createCompatibleBitmap(0, size.cx, size.cy);
    const plat::DcH from = plat::createCompatibleDc(0);
    const plat::DcH to = plat::createCompatibleDc(0);
    bool copied = false;
    if (device != 0 && from != 0 && to != 0) {
        const plat::GdiObjectH oldFrom = plat::selectObject(from, dib);
        const plat::GdiObjectH oldTo = plat::selectObject(to, device);
        copied = plat::bitBlt(to, 0, 0, size.cx, size.cy, from, 0, 0, plat::kSrcCopy);
        // Both bitmaps must be out of the DCs before either can be deleted.
        plat::selectObject(from, oldFrom);
        plat::selectObject(to, oldTo);
    }
    if (from != 0) plat::deleteDc(from);
    if (to != 0) plat::deleteDc(to);
    plat::deleteObject(dib);
    // A failed copy gives 0 instead of a bitmap with undefined contents.
    if (!copied) {
        if (device != 0) plat::deleteObject(device);
        return 0;
    }
    return device;
}
