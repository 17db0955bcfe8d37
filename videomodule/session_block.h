// The module's data inside the workstation's session: files, clips, the
// entries of all eight layers and the viewer's visibility and rectangle, as
// one block of little-endian words and raw records. The host stores it as
// its "VUX PARAM DATA " chunk and hands it back on load, undo and merge.
#pragma once

#include <cstddef>
#include <cstdint>

#include "videomodule/video_tables.h"

namespace ocellar {

inline constexpr char kBlockTag[] = "OCELLAR PRESETS 002";
inline constexpr char kFileDataTag[] = "FILE DATA      ";
inline constexpr char kClipDataTag[] = "CLIP DATA      ";
inline constexpr char kSeqDataTag[] = "SEQ DATA       ";
inline constexpr char kLayerDataTag[] = "LAYER DATA     ";
inline constexpr std::size_t kBlockTagBytes = 32;
inline constexpr std::size_t kSectionTagBytes = 16;

// Records field by field, little-endian. A file record's object words are
// written as 0: they name objects of the running module only.
void EncodeFileRecord(const VideoFileRecord& record, std::uint8_t* out);
void DecodeFileRecord(const std::uint8_t* in, VideoFileRecord& record);
void EncodeClipRecord(const VideoClipRecord& record, std::uint8_t* out);
void DecodeClipRecord(const std::uint8_t* in, VideoClipRecord& record);
void EncodeSeqEntry(const VideoSeqEntry& record, std::uint8_t* out);
void DecodeSeqEntry(const std::uint8_t* in, VideoSeqEntry& record);

// The block's size for the tables as they are.
std::size_t SessionDataBlockSize();
// Writes the block when it fits capacity; returns its size either way.
std::size_t WriteSessionDataBlock(std::uint8_t* destination, std::size_t capacity);
// 0 taken, 1 refused (the module is then left as after a new session).
std::int32_t ReadSessionDataBlock(const std::uint8_t* block, std::size_t size);
// 1 when at least one entry was added at the frame offset.
std::int32_t MergeSessionDataBlock(const std::uint8_t* block, std::size_t size, std::int32_t frameOffset);

}  // namespace ocellar
