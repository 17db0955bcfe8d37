// The session block: its writer, its bounded reader and the merge.
#include "videomodule/session_block.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "session/byte_order.h"
#include "videomodule/le_fields.h"
#include "videomodule/media_files.h"
#include "videomodule/video_entries.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"

namespace ocellar {

using namespace le;

namespace {

// Turns the module's file, clip and layer tables into one little-endian block and back.
// WriteSessionDataBlock lays out tagged sections whose total SessionDataBlockSize must predict
// exactly. For reading, viewBlock first checks the layout and the indexes and fills a BlockView
// that points into the caller's bytes. ReadSessionDataBlock then replaces the tables from that
// view and reopens the files, while MergeSessionDataBlock leaves the tables in place and adds the
// block's entries at a frame offset. The record sizes here serve as the stored stride too, so the
// encoders must produce exactly that many bytes.
constexpr std::size_t kFileBytes = sizeof(VideoFileRecord);
constexpr std::size_t kClipBytes = sizeof(VideoClipRecord);
constexpr std::size_t kEntryBytes = sizeof(VideoSeqEntry);

}  // namespace

namespace {

// Tells real records from end and free ones, whose other fields are filler that is carried through
// unchanged.
bool inUse(std::int32_t state) { return state != kStateEnd && state != kStateFree; }

// Object ids of a used record, or an end or free record's filler as it is.
void putObjects(std::uint8_t*& out, std::int32_t state, const std::uint32_t* ids) {
    // ids points at the first of four adjacent fields of the record, so those fields must stay
    // together.
    for (int i = 0; i < 4; ++i) putWord(out, inUse(state) ? 0 : static_cast<std::int32_t>(ids[i]));
}
void getObjects(const std::uint8_t*& in, std::int32_t state, std::uint32_t* ids) {
    for (int i = 0; i < 4; ++i) {
        // The word is read even when it is then dropped, so that in moves past it.
        const std::int32_t w = getWord(in);
        ids[i] = inUse(state) ? 0 : static_cast<std::uint32_t>(w);
    }
}

}  // namespace

// The order and number of fields must match DecodeFileRecord. The put helpers move this function's
// own copy of out, so the caller steps to the next record itself.
void EncodeFileRecord(const VideoFileRecord& r, std::uint8_t* out) {
    putWord(out, r.state);
    putBytes(out, r.path, sizeof r.path);
    // Runs of words are written from the address of their first field; a field inserted or moved
    // within such a run changes the stored format.
    putWords(out, &r.hasVideo, 3);
    putWord(out, static_cast<std::int32_t>(r.fourCC));
    putDouble(out, r.frameRate);
    putDouble(out, r.duration);
    putWords(out, &r.totalFrames, 9);  // 292 to 324
    putObjects(out, r.state, &r.graph);  // objects of the running module are never stored
    putWords(out, &r.renderedWidth, 2);
    putObjects(out, r.state, &r.grabber);
    putWord(out, r.stillFrameBytes);
    putWords(out, r.reserved, 5);
}

void DecodeFileRecord(const std::uint8_t* in, VideoFileRecord& r) {
    // The state comes first because the path's terminator and the object words below depend on it.
    r.state = getWord(in);
    getBytes(in, r.path, sizeof r.path);
    // A used record's path ends inside its field; end and free records keep their filler.
    if (inUse(r.state)) r.path[sizeof r.path - 1] = '\0';
    getWords(in, &r.hasVideo, 3);
    r.fourCC = static_cast<std::uint32_t>(getWord(in));
    r.frameRate = getDouble(in);
    r.duration = getDouble(in);
    getWords(in, &r.totalFrames, 9);
    getObjects(in, r.state, &r.graph);  // the writer's objects mean nothing here
    getWords(in, &r.renderedWidth, 2);
    getObjects(in, r.state, &r.grabber);
    r.stillFrameBytes = getWord(in);
    getWords(in, r.reserved, 5);
}

void EncodeClipRecord(const VideoClipRecord& r, std::uint8_t* out) {
    putWord(out, r.state);
    putBytes(out, r.name, sizeof r.name);
    putWords(out, &r.inFrame, 15);
}

void DecodeClipRecord(const std::uint8_t* in, VideoClipRecord& r) {
    r.state = getWord(in);
    getBytes(in, r.name, sizeof r.name);
    // As with a file's path: the name of a used clip must end inside its field before it is read
    // as text.
    if (inUse(r.state)) r.name[sizeof r.name - 1] = '\0';
    getWords(in, &r.inFrame, 15);
}

void EncodeSeqEntry(const VideoSeqEntry& r, std::uint8_t* out) {
    // Eight words, a double and eight words make 32 + 8 + 32 = 72 bytes. The state is the first
    // word and the clip index the second, which indexesInRange relies on.
    putWords(out, &r.state, 8);
    putDouble(out, r.speed);
    putWords(out, r.reserved, 8);
}

void DecodeSeqEntry(const std::uint8_t* in, VideoSeqEntry& r) {
    getWords(in, &r.state, 8);
    r.speed = getDouble(in);
    getWords(in, r.reserved, 8);
}

// ---- writing ----

namespace {

// Records up to and including the end record (all of them when it is missing).
template <typename Record>
std::int32_t recordsWithEnd(const std::vector<Record>& table) {
    // An end record at index 5 gives 6. Whatever lies behind the end record is not stored.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].state == kStateEnd) return static_cast<std::int32_t>(i + 1);
    return static_cast<std::int32_t>(table.size());
}

std::int32_t layerRecords(std::int32_t layer) {
    const auto size = static_cast<std::int32_t>(layerTables[layer].size());
    // layerCounts leaves out the end record, so three entries give four records, unless the table
    // itself is shorter.
    return std::min(layerCounts[layer] + 1, size);
}

void putTag(std::uint8_t*& out, const char* tag, std::size_t field, char pad) {
    // The 19 characters of the block tag are followed by 12 pad characters and a null, 32 bytes in
    // all. The text must not be longer than field - 1, since its length is not checked here.
    std::memset(out, pad, field - 1);
    std::memcpy(out, tag, std::strlen(tag));
    out[field - 1] = '\0';
    out += field;
}

}  // namespace

std::size_t SessionDataBlockSize() {
    // The 8 bytes are the record count and the record size. With no records at all the fixed parts
    // of the block add up to 152 bytes.
    std::size_t size = kBlockTagBytes + kSectionTagBytes + 8 + kFileBytes * recordsWithEnd(fileTable);
    // 12 bytes here, since the next clip number follows the count and the record size.
    size += kSectionTagBytes + 12 + kClipBytes * recordsWithEnd(clipTable);
    // The closing 20 bytes are the visibility word and the four words of the rectangle.
    size += kSectionTagBytes + 8 + kEntryBytes * layerRecords(0) + 20;
    size += kSectionTagBytes + 4;
    for (std::int32_t l = 1; l < kLayerCount; ++l)
        if (layerCounts[l] > 0) size += 12 + kEntryBytes * layerRecords(l);
    // The last 4 bytes hold the -1 that ends the layer list.
    return size + 4;
}

std::size_t WriteSessionDataBlock(std::uint8_t* destination, std::size_t capacity) {
    const std::size_t size = SessionDataBlockSize();
    // Nothing is written for a null or short destination; the returned size tells the caller how
    // much room is needed.
    if (destination == nullptr || size > capacity) return size;
    std::uint8_t* out = destination;
    putTag(out, kBlockTag, kBlockTagBytes, ' ');
    putTag(out, kFileDataTag, kSectionTagBytes, ' ');
    const std::int32_t n = recordsWithEnd(fileTable);
    putWord(out, n);
    putWord(out, static_cast<std::int32_t>(kFileBytes));
    for (std::int32_t i = 0; i < n; ++i, out += kFileBytes) EncodeFileRecord(fileTable[static_cast<std::size_t>(i)], out);
    putTag(out, kClipDataTag, kSectionTagBytes, ' ');
    const std::int32_t m = recordsWithEnd(clipTable);
    putWord(out, m);
    putWord(out, static_cast<std::int32_t>(kClipBytes));
    // Sits between the record size and the records; viewBlock reads it at the same place.
    putWord(out, nextClipNumber);
    for (std::int32_t i = 0; i < m; ++i, out += kClipBytes) EncodeClipRecord(clipTable[static_cast<std::size_t>(i)], out);
    // Layer 0 and the higher layers share this form, which readLayer takes apart. The layer number
    // is not part of it and is written by the caller.
    auto putLayer = [&out](std::int32_t layer) {
        const std::int32_t k = layerRecords(layer);
        putWord(out, k);
        putWord(out, static_cast<std::int32_t>(kEntryBytes));
        for (std::int32_t i = 0; i < k; ++i, out += kEntryBytes)
            EncodeSeqEntry(layerTables[layer][static_cast<std::size_t>(i)], out);
    };
    putTag(out, kSeqDataTag, kSectionTagBytes, ' ');
    putLayer(0);
    putWord(out, viewerVisible.load() != 0 ? 1 : 0);
    putWords(out, viewerRect, 4);
    putTag(out, kLayerDataTag, kSectionTagBytes, ' ');
    putWord(out, currentLayer);
    for (std::int32_t l = 1; l < kLayerCount; ++l) {
        // Empty layers are left out, by the same test as in SessionDataBlockSize; if the two
        // differed, the returned size would be wrong.
        if (layerCounts[l] <= 0) continue;
        putWord(out, l);
        putLayer(l);
    }
    // No layer has this number, so the reader can tell the end of the list from another layer.
    putWord(out, -1);
    return size;
}

// ---- reading ----

namespace {

struct LayerView {
    // Points into the caller's block, not at a copy, so a view may be used just as long as that
    // block exists.
    const std::uint8_t* records = nullptr;
    std::int32_t count = 0;  // records, the end record included
};

// Where the sections of a block lie, every count and index checked against
// the bytes that hold them.
struct BlockView {
    // Whether the block tag matched. Without a match the layer section is not looked for, and the
    // rest is still read.
    bool currentTag = false;
    const std::uint8_t* files = nullptr;
    std::int32_t fileRecords = 0;
    const std::uint8_t* clips = nullptr;
    std::int32_t clipRecords = 0;
    std::int32_t nextClip = 1;
    LayerView layers[kLayerCount];
    std::int32_t visible = 0;
    std::int32_t rect[4]{};
    bool layerSection = false;  // present and whole
    std::int32_t storedLayer = 0;
};

class Cursor {
public:
    Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // pos_ never passes size_, because each advance follows a check. The subtraction therefore
    // cannot wrap, as pos_ + n could.
    bool has(std::size_t n) const { return n <= size_ - pos_; }
    const std::uint8_t* at() const { return data_ + pos_; }
    bool tag(const char* expected) {
        if (!has(kSectionTagBytes)) return false;
        char field[kSectionTagBytes];
        std::memcpy(field, at(), sizeof field);
        // The field is consumed even when it does not match; the callers give up on a mismatch, so
        // no second try at the same place is needed.
        pos_ += kSectionTagBytes;
        return std::memcmp(field, expected, kSectionTagBytes) == 0;
    }
    bool word(std::int32_t& v) {
        if (!has(4)) return false;
        v = static_cast<std::int32_t>(LoadLe32(at()));
        pos_ += 4;
        return true;
    }
    // count records of recordBytes, refused when the bytes left cannot hold them.
    bool records(std::int32_t count, std::size_t recordBytes, const std::uint8_t*& where) {
        // Dividing the bytes left avoids an overflow in count * recordBytes: with 100 bytes left
        // and records of 72, a count of 1 passes and 2 is refused.
        if (count < 0 || static_cast<std::uint64_t>(count) > (size_ - pos_) / recordBytes) return false;
        where = at();
        pos_ += static_cast<std::size_t>(count) * recordBytes;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

bool readLayer(Cursor& c, LayerView& layer) {
    std::int32_t count = 0, size = 0;
    const std::uint8_t* records = nullptr;
    // A different record size means another record layout, which the decoders could not follow.
    if (!c.word(count) || !c.word(size) || size != static_cast<std::int32_t>(kEntryBytes) ||
        !c.records(count, kEntryBytes, records))
        return false;
    // Set once all checks have passed, so a failed read leaves the layer empty.
    layer = LayerView{records, count};
    return true;
}

// Every used entry names a used clip record of the block, every used clip a
// file record of it (or none).
bool indexesInRange(const BlockView& v) {
    // Works on the raw bytes, before any record is decoded, so a bad index is found while the
    // tables are still untouched.
    for (std::int32_t i = 0; i < v.clipRecords; ++i) {
        const std::uint8_t* r = v.clips + static_cast<std::size_t>(i) * kClipBytes;
        const auto state = static_cast<std::int32_t>(LoadLe32(r));
        // Using the offset in memory for the stored bytes holds as long as the encoder writes the
        // fields in the order and sizes of the struct.
        const auto file = static_cast<std::int32_t>(LoadLe32(r + offsetof(VideoClipRecord, fileIndex)));
        if (state == kStateEnd || state == kStateFree) continue;
        if (file != kFileUnknown && (file < 0 || file >= v.fileRecords)) return false;
    }
    // Layers the block does not hold have a count of 0 and pass without a look.
    for (const LayerView& layer : v.layers) {
        for (std::int32_t i = 0; i < layer.count; ++i) {
            const std::uint8_t* r = layer.records + static_cast<std::size_t>(i) * kEntryBytes;
            // The clip word of an end or free entry is filler and must not be judged as an index.
            if (static_cast<std::int32_t>(LoadLe32(r)) != kEntryUsed) continue;
            const auto clip = static_cast<std::int32_t>(LoadLe32(r + 4));
            if (clip < 0 || clip >= v.clipRecords) return false;
            // A free or end record's file word is filler the merge must not follow.
            const std::uint8_t* named = v.clips + static_cast<std::size_t>(clip) * kClipBytes;
            if (!inUse(static_cast<std::int32_t>(LoadLe32(named)))) return false;
        }
    }
    return true;
}

// False for a block to refuse. The layer section's absence or damage only
// clears layerSection: the merge keeps what it added before it.
bool viewBlock(const std::uint8_t* data, std::size_t size, BlockView& v) {
    if (data == nullptr || size < kBlockTagBytes) return false;
    char tag[kBlockTagBytes];
    std::memset(tag, ' ', sizeof tag - 1);
    std::memcpy(tag, kBlockTag, std::strlen(kBlockTag));
    tag[sizeof tag - 1] = '\0';
    // The whole padded field is compared, final null included. A difference is no reason to refuse
    // the block; it clears currentTag.
    v.currentTag = std::memcmp(data, tag, sizeof tag) == 0;
    Cursor c(data + kBlockTagBytes, size - kBlockTagBytes);
    std::int32_t recordSize = 0;
    if (!c.tag(kFileDataTag) || !c.word(v.fileRecords) || !c.word(recordSize) ||
        recordSize != static_cast<std::int32_t>(kFileBytes) || !c.records(v.fileRecords, kFileBytes, v.files))
        return false;
    if (!c.tag(kClipDataTag) || !c.word(v.clipRecords) || !c.word(recordSize) ||
        recordSize != static_cast<std::int32_t>(kClipBytes) || !c.word(v.nextClip) ||
        !c.records(v.clipRecords, kClipBytes, v.clips))
        return false;
    if (!c.tag(kSeqDataTag) || !readLayer(c, v.layers[0])) return false;
    if (!c.word(v.visible)) return false;
    for (std::int32_t& w : v.rect)
        if (!c.word(w)) return false;
    if (v.currentTag) {
        std::int32_t layer = 0;
        bool whole = c.tag(kLayerDataTag) && c.word(layer) && layer >= 0 && layer < kLayerCount;
        // Refuses a layer number that comes twice, which would otherwise replace the view read
        // first.
        bool seen[kLayerCount]{};
        while (whole) {
            std::int32_t number = 0;
            // Running out of bytes before the closing -1 counts as damage, just like a bad number
            // or a layer that cannot be read.
            if (!c.word(number)) whole = false;
            else if (number == -1) break;
            else if (number < 1 || number >= kLayerCount || seen[number] || !readLayer(c, v.layers[number])) whole = false;
            else seen[number] = true;
        }
        v.layerSection = whole;
        v.storedLayer = whole ? layer : 0;
    }
    // Layers read before damage was met are still in the view, so their indexes are checked too,
    // and a bad one refuses the whole block.
    return indexesInRange(v);
}

// True when both lists agree record by record up to a common end record. States must match, and
// used records must have equal paths.
bool sameFileList(const BlockView& v) {
    for (std::int32_t i = 0; i < v.fileRecords; ++i) {
        if (static_cast<std::size_t>(i) >= fileTable.size()) return false;
        VideoFileRecord incoming{};
        DecodeFileRecord(v.files + static_cast<std::size_t>(i) * kFileBytes, incoming);
        const VideoFileRecord& open = fileTable[static_cast<std::size_t>(i)];
        if (incoming.state != open.state) return false;
        if (incoming.state == kStateEnd) return true;
        // The whole field is compared, bytes behind the terminator included, so a difference there
        // counts as another file.
        if (incoming.state != kStateFree && std::memcmp(incoming.path, open.path, sizeof open.path) != 0) return false;
    }
    // Without an end record the block's list has no proper close, so it does not count as the
    // same.
    return false;
}

template <typename Record, typename Decode>
bool copyTable(std::vector<Record>& table, std::int32_t kind, const std::uint8_t* records, std::int32_t count,
               Decode decode) {
    if (GrowDataTable(kind, count) != 0) return false;
    // The whole table is wiped, not just the records about to be filled, so none of the earlier
    // session remains behind them.
    WipeRecord(table.data(), table.size() * sizeof(Record));
    for (std::int32_t i = 0; i < count; ++i)
        decode(records + static_cast<std::size_t>(i) * sizeof(Record), table[static_cast<std::size_t>(i)]);
    // A table always ends: the record after the copied ones is an end record.
    return true;
}

// A layer whose records are not entries up to an end record is left empty.
bool copyLayer(std::int32_t layer, const LayerView& view) {
    if (GrowDataTable(kTableSeq, view.count, layer) != 0) return false;
    auto& table = layerTables[layer];
    WipeRecord(table.data(), table.size() * sizeof(VideoSeqEntry));
    for (std::int32_t i = 0; i < view.count; ++i)
        DecodeSeqEntry(view.records + static_cast<std::size_t>(i) * kEntryBytes, table[static_cast<std::size_t>(i)]);
    // With four records the first three must be used entries and the one at index 3 the end
    // record; the count becomes 3.
    const std::int32_t count = std::max(view.count - 1, 0);
    bool proper = view.count > 0 && table[static_cast<std::size_t>(count)].state == kStateEnd;
    for (std::int32_t i = 0; i < count && proper; ++i) proper = table[static_cast<std::size_t>(i)].state == kEntryUsed;
    // Emptying the layer is not a failure: the function still returns true and the load goes on.
    // Layers absent from the block, with a count of 0, end up here as well.
    if (!proper) {
        WipeRecord(table.data(), table.size() * sizeof(VideoSeqEntry));
        layerCounts[layer] = 0;
    } else {
        layerCounts[layer] = count;
    }
    return true;
}

// The common way out of a failed read. Tables may be half replaced by then, so a new session is
// started instead of keeping the mixture.
std::int32_t refuseBlock() {
    if (callBlock != nullptr) callBlock->cmdArg1 = 0;
    NewSession();
    return 1;
}

}  // namespace

std::int32_t ReadSessionDataBlock(const std::uint8_t* block, std::size_t size) {
    BlockView v;
    // Stricter than the merge: a block with the current tag must have its layer section whole, as
    // a load replaces all layers.
    if (!viewBlock(block, size, v) || (v.currentTag && !v.layerSection)) return refuseBlock();
    // An undo that leaves the file list alone can keep the open files, which saves closing and
    // reopening them.
    const bool keepFiles = undoRestoreLoad != 0 && sameFileList(v);
    if (!keepFiles) {
        // Must come before the copy: decoding sets the object words of used records to 0, and the
        // open streams could no longer be reached through them.
        CloseAllFileStreams();
        if (!copyTable(fileTable, kTableFiles, v.files, v.fileRecords, DecodeFileRecord)) return refuseBlock();
        RecountFiles();
    }
    nextClipNumber = v.nextClip;
    if (!copyTable(clipTable, kTableClips, v.clips, v.clipRecords, DecodeClipRecord)) return refuseBlock();
    RecountClips();
    currentLayer = 0;
    // Goes through all layers, not just the stored ones, so that entries of the earlier session
    // disappear from the others.
    for (std::int32_t l = 0; l < kLayerCount; ++l)
        if (!copyLayer(l, v.layers[l])) return refuseBlock();
    std::copy(std::begin(v.rect), std::end(v.rect), viewerRect);
    // Set after the copying, which ran with layer 0 current; a block without the current tag has
    // no stored layer and gets 0.
    currentLayer = v.currentTag ? v.storedLayer : 0;
    // Comes after the file records are in place, since it walks the table and may write new paths
    // into it.
    if (!keepFiles) ReopenAllFiles();
    // The entries have been replaced, so the lookup is marked stale before the seek below.
    entryLookupStale = 1;
    SeekTimelineFrame(currentFrame.load(), true);
    if (v.visible != 0) {
        const std::int32_t station = callBlock != nullptr ? callBlock->stationMode : 0;
        // On stations of mode 2 or 3 this preference keeps the viewer from being shown, even
        // though the session had it visible.
        if (!((station == 2 || station == 3) && viewerPrefs.ignoreVideoWhenRemote != 0)) {
            ShowViewer();
            SendRequest(kRequestUpdateViews, 0);
        }
    }
    RestoreSavedOutputs();
    return 0;
}

std::int32_t MergeSessionDataBlock(const std::uint8_t* block, std::size_t size, std::int32_t offset) {
    BlockView v;
    // A refused block leaves the present session as it was; no new session is started here, unlike
    // in a load.
    if (!viewBlock(block, size, v)) return 0;
    const std::int32_t remembered = currentLayer;
    std::int32_t added = 0;
    auto mergeLayer = [&](std::int32_t layer) {
        // AddClipForMerge takes no layer, so the target is set through currentLayer, which is put
        // back at the end.
        currentLayer = layer;
        const LayerView& view = v.layers[layer];
        for (std::int32_t i = 0; i < view.count; ++i) {
            VideoSeqEntry e{};
            DecodeSeqEntry(view.records + static_cast<std::size_t>(i) * kEntryBytes, e);
            if (e.state != kEntryUsed) break;
            VideoClipRecord clip{};
            // The clip index needs no test here, because viewBlock has checked it for used
            // entries.
            DecodeClipRecord(v.clips + static_cast<std::size_t>(e.clip) * kClipBytes, clip);
            // A clip without a file has nothing to add, and its negative index must not reach the
            // file records below.
            if (clip.fileIndex < 0) continue;
            VideoFileRecord file{};
            DecodeFileRecord(v.files + static_cast<std::size_t>(clip.fileIndex) * kFileBytes, file);
            if (file.state != kFileUsed) continue;
            // An entry the offset carries past the timeline's last frame has no
            // place, nor has one before its first (-1 would even mean the position).
            const std::int64_t at = std::int64_t(e.start) + offset;
            if (at < 0 || at >= INT32_MAX) continue;
            if (AddClipForMerge(TextOf(file.path, sizeof file.path), clip.name, clip.inFrame, clip.outFrame,
                                std::int32_t(at), nullptr, 2) == 0)
                ++added;
        }
    };
    mergeLayer(0);
    bool whole = true;
    if (v.currentTag) {
        if (v.layerSection) {
            for (std::int32_t l = 1; l < kLayerCount; ++l)
                if (v.layers[l].count > 0) mergeLayer(l);
        } else {
            // Entries already added to layer 0 stay, but the function then returns 0 and requests
            // no redraw.
            whole = false;
        }
    }
    currentLayer = remembered;
    // Set on both ways out, since entries may have been added in either case.
    entryLookupStale = 1;
    if (!whole) return 0;
    PostRequest(kRequestRedrawVideo, 0);
    // A block that was read without trouble still gives 0 when none of its entries could be added.
    return added > 0 ? 1 : 0;
}

}  // namespace ocellar
