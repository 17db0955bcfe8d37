// Recorded audio from the input devices to disk: the record thread copies new
// input, scaled by the record level, into each meter's ring; the disk-stream
// thread converts it into the take file with its peaks; when every meter has
// passed the take end the take is finished into a region and an entry. A take
// file of the right format is appended to, never overwritten.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/text_helpers.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "engine/console_link.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/meter_collection.h"
#include "engine/mix_rings.h"
#include "engine/recording.h"
#include "engine/sound_file_writer.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/ui/send_post.h"
#include "plugins/module_hosts.h"
#include "session/byte_order.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "sync/stations.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Carries recorded samples from the inputs to disk and on into the session. CaptureRecordInputs
// and TapChannelToRecordMeter fill the meters' rings, WriteRecordedData drains them into the take
// files, and FinishTake queues a FinishedTake that ShowFinishedTakes turns into a region and an
// entry. The rings hold 24-bit values in 32-bit words, 4 bytes a frame for mono and 8 for stereo.
// The take's start, end and alignment are shared by all meters, so they are reset only when the
// last one finishes. Rings and files have to exist before PrepareRecordMeterPositions sets the
// append points, and diskReadLock guards the disk side and the queue.
std::atomic<std::uint32_t> takeStart{kNoPosition};
std::atomic<std::uint32_t> takeEnd{kNoPosition};
// Frames from the first one written to the take start, or -1 until the first write. FinishTake
// adds it to the file position where the take began, which skips the lead-in.
std::atomic<std::int32_t> takeAlignOffset{-1};
// Any value but 0 counts as an abort for a multi-take pass and keeps the next pass from being
// chained.
std::atomic<std::int32_t> takesFinishingForStop{0};

namespace {

constexpr const char* kTakeFileTrouble =
    "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName Characters.\nMake Sure "
    "There Is Enough Disk Space For The Operation.";

// Disk-stream side, under diskReadLock.
std::int32_t metersPastEnd = 0;

// A finished take waiting for the user-interface thread to become a region
// and an entry (the writer only keeps the file right), under diskReadLock.
struct FinishedTake {
    std::int32_t meter;
    std::int32_t track;
    std::uint32_t start;
    // In frames; 0 means that no region or entry is made from this take.
    std::uint32_t length;
    // In frames from the start of the audio data, not in bytes from the start of the file.
    std::uint32_t fileStart;
    // When set, the track is moved to its next layer after the entry is placed, unless it is on
    // the last one.
    std::int32_t layerUp;
    bool endedByStop;
    bool multiTake;
    std::uint32_t pass;
    // The stamp and the path are copies, so the user-interface thread reads them without depending
    // on what the next pass or the meter holds by then.
    char stamp[32];
    char path[260];
};
FinishedTake finishedTakes[kMaxRecordMeters];
std::int32_t finishedTakeCount = 0;
// The end of the last take finished, for the video and MIDI modules, under
// diskReadLock: they hear of it on the user-interface thread, whose own
// commands use the same call block.
std::uint32_t finishedTakeEnd = kNoPosition;
bool takeEndPending = false;
// A multi-take pass that ended whole, under diskReadLock: its stop and the
// next pass are the user-interface thread's, where the presses set theirs.
bool passEndPending = false;

// Record-thread side: bytes each input device gave this step (-1 nothing yet
// worth taking), and whether a meter read it yet.
std::int32_t devicePending[12];
// Cleared at the start of a device step. The first meter that reads a device sets it and fixes the
// byte count that the other meters on the device must use.
bool deviceReadThisStep[12];

// The exchange succeeds only while no reason is set, so the first reason stands and later failures
// do not replace it.
void StopOnce(std::int32_t reason) {
    std::int32_t none = kStopNone;
    engineStopReason.compare_exchange_strong(none, reason);
}

// Only a disk writer frees ring space; unread bytes are never overwritten.
bool RingHasRoom(const RecordMeter& m, std::uint32_t write, std::uint32_t bytes) {
    const std::int32_t state = engineState.load();
    // Outside the two recording states nothing drains the ring, so captures may overwrite it
    // freely and the monitor still gets fresh input.
    if (state != kEngineRecording && state != kEngineRecordingWithPlay) return true;
    const std::uint32_t unread = RingLead(write, m.ringReadOffset.load(std::memory_order_acquire), recordRingBytes);
    // The comparison is strict because equal offsets mean an empty ring: filling it to the last
    // byte would make everything unread vanish.
    if (unread + bytes < recordRingBytes) return true;
    StopOnce(kStopRecordOverrun);
    return false;
}

// The meter's record level: 320 copies, any other scales and clamps to the 24-bit range.
struct RecordLevel {
    explicit RecordLevel(const RecordMeter& m) {
        // The sound file meter has its own level in slot 48, and a track outside 0 to 47 falls
        // back to slot 0.
        const std::int32_t level =
            recordInputLevels[m.track == kSoundFileMeterTrack ? 48 : (m.track >= 0 && m.track < 48 ? m.track : 0)];
        unity = level == 320;
        // The index is held to 0 through 400 so that an odd level cannot read outside the table.
        gain = GainTable[std::uint32_t(level < 0 ? 0 : level > 400 ? 400 : level)];
    }
    std::int32_t operator()(std::int32_t v) const {
        if (unity) return v;
        // The gain carries 20 fraction bits, so 2097152 doubles a sample: 5000000 becomes 10000000
        // and is held at 8388607. The product needs 64 bits.
        const std::int64_t s = (std::int64_t(v) * gain) >> 20;
        return std::int32_t(s > 8388607 ? 8388607 : s < -8388607 ? -8388607 : s);
    }
    bool unity;
    std::int64_t gain;
};

// This is the frame size in the ring, not in the take file, whose width follows takeFormat.
std::uint32_t FrameBytesOf(const RecordMeter& m) { return m.mono != 0 ? 4 : 8; }

// The part of a capture ring the device model writes: whole buffers only.
std::uint32_t CaptureRingUsed() {
    // With 512 frames per ASIO buffer and more than 16 bits, the unit is 4096 bytes. The reader
    // has to wrap where the writer does, so each wrap of a capture ring offset here uses this size
    // and not the allocated one. A unit of 0 falls back to the whole ring instead of dividing by
    // it.
    const std::uint32_t unit = prefs.asioProtocol != 0 ? std::uint32_t(asioBufferFrames) * (engineBits > 16 ? 8 : 4)
                                                       : captureBufferBytes;
    return unit == 0 ? deviceCaptureRingBytes : deviceCaptureRingBytes / unit * unit;
}

// Zero stands for closed, so a second call on the same handle does nothing.
void CloseHandleOf(plat::FileH& h) {
    if (h != 0) plat::closeHandle(h);
    h = 0;
}

// Brings file samples to the scale of the ring: a 16-bit 100 becomes 25600, and 24-bit FFFFFF is
// shifted up and back down to extend its sign, giving -1. A 32-bit value is taken as it stands.
std::int32_t ReadValue(const std::uint8_t* p, std::uint32_t width) {
    if (width == 2) return std::int32_t(std::int16_t(LoadLe16(p))) * 256;
    if (width == 3) return std::int32_t(LoadLe24(p) << 8) >> 8;
    return std::int32_t(LoadLe32(p));
}

// Peaks of frames already in the take file from frame `from` on, fed to the
// meter's writing slot as ring values: a partial block goes on where the file
// left it, and a peak file that no longer fits the audio is built again.
bool FeedFilePeaks(std::int32_t meter, std::uint32_t from) {
    RecordMeter& m = recordMeters[meter];
    const std::uint32_t frameBytes = BlockWriterFrameBytes(m.takeFormat);
    const std::uint32_t width = m.mono != 0 ? frameBytes : frameBytes / 2;
    const std::uint32_t values = m.mono != 0 ? 1 : 2;
    std::uint64_t at = 0;
    if (!plat::setFilePointer(m.takeFile, std::int64_t(m.dataOffset) + std::int64_t(from) * frameBytes, plat::kFileBegin, &at))
        return false;
    // Room for 16 blocks of 256 frames at up to 8 bytes each, 32768 bytes. The two buffers are
    // static per thread, which keeps them off the stack.
    static thread_local std::uint8_t raw[256 * 8 * 16];
    static thread_local std::int32_t ring[256 * 2 * 16];
    for (std::uint32_t done = from; done < m.framesInFile;) {
        const std::uint32_t n = std::min<std::uint32_t>(m.framesInFile - done, 256 * 16);
        std::uint32_t got = 0;
        // A short read counts as a failure, since peaks built from leftover buffer contents would
        // not match the audio.
        if (!plat::readFile(m.takeFile, raw, n * frameBytes, &got) || got != n * frameBytes) return false;
        for (std::uint32_t i = 0; i < n * values; ++i) ring[i] = ReadValue(raw + i * width, width);
        // The byte count is that of the converted values, 4 bytes each, whatever the width in the
        // file.
        if (AccumulateTakePeaks(meter, ring, n * values * 4, 0) < 0) return false;
        done += n;
    }
    return true;
}

// Take file at its append point, peak file at the records of the whole
// blocks before it, the slot ready to go on.
bool PositionForAppend(std::int32_t meter) {
    RecordMeter& m = recordMeters[meter];
    const std::uint32_t peakBytes = PeakFrameBytes(m.takeFormat);
    const std::uint64_t wholeBlocks = m.framesInFile / 256;
    std::uint64_t peakSize = 0;
    if (!plat::getFileSize(m.peakFile, peakSize)) return false;
    // The peak file fits when it holds exactly one record per whole block of 256 frames. With 1000
    // frames in the take that is 3 records, and feeding resumes at frame 768 to rebuild the
    // partial block of 232. Any other size empties the peak file and feeds the take from frame 0.
    const bool fits = peakSize == wholeBlocks * peakBytes;
    std::uint64_t at = 0;
    if (!plat::setFilePointer(m.peakFile, fits ? std::int64_t(peakSize) : 0, plat::kFileBegin, &at) ||
        !plat::setEndOfFile(m.peakFile))
        return false;
    // The writer has to be started on both files before the peaks are fed, because feeding fills
    // the meter's slot.
    StartBlockWriter(meter, m.takeFile, m.peakFile, m.takeFormat);
    if (!FeedFilePeaks(meter, fits ? std::uint32_t(wholeBlocks * 256) : 0)) return false;
    if (AccumulateTakePeaks(meter, nullptr, 0, 1) < 0) return false;
    // Reading the old frames moved the take file's pointer, so it is put at the append point last.
    // Otherwise new audio could land over old.
    return plat::setFilePointer(m.takeFile, std::int64_t(m.dataOffset) + std::int64_t(m.framesInFile) * m.blockAlign,
                                plat::kFileBegin, &at);
}

// Returns the frames to take off a take's length. The optional startShift gets the frames by which
// its start moves later in the file, and that stays 0 for inputs the latency settings do not
// cover.
std::uint32_t Compensation(std::int32_t meter, std::uint32_t* startShift) {
    const RecordMeter& m = recordMeters[meter];
    std::uint32_t compensation = outputLatencyFrames;
    std::uint32_t shift = 0;
    if (qdvLinkActive.load() != 0) {
        SendQdvCommand(114, m.inputIndex);
        const std::int32_t answer = qdvShared.load() != nullptr ? QdvWord(qdvShared.load()->reply) : 0;
        // Without a mapped link block the answer counts as 0 and so passes the test. An answer of
        // 1000 or more leaves the output latency alone and shifts nothing.
        if (answer < 1000) {
            compensation += prefs.recordLoopbackLatency + std::uint32_t(qdvRecordLatency);
            shift = compensation;
        }
    } else {
        if (prefs.asioProtocol != 0 && prefs.asioSkipFirstPreload != 0) compensation += deviceBufferFrames;
        if (m.runDevice >= 0 || static_cast<std::uint32_t>(m.inputWord) >= kRecordInputMixerStereo) {
            // The test against -1 is needed because that word, taken as unsigned, is the largest
            // value and would pass as a mixer input.
            if (m.inputWord != -1 && static_cast<std::uint32_t>(m.inputWord) >= kRecordInputMixerStereo)
                compensation += (inputFrames + mixFrames) * preloadCount;
            compensation += prefs.recordLoopbackLatency;
            shift = compensation;
        }
    }
    if (startShift != nullptr) *startShift = shift;
    return compensation;
}

// Searches the row order backwards, from track to row. A track that is on no row, such as the
// sound file meter's, gives -1, and ShowFinishedTakes then makes no entry.
std::int32_t RowOfTrack(std::int32_t track) {
    for (std::int32_t row = 0; row < kMtTrackCount; ++row)
        if (trackOrder[row] == track) return row;
    return -1;
}

// A stop, also one finished at once without a reason, ends a multi-take pass.
bool PassAborted() { return engineStopReason.load() != kStopNone || takesFinishingForStop.load() != 0; }

// Turns a failed write into a stop reason and reports it, so that the caller leaves without moving
// the ring's read offset past data that is not on disk.
bool WritePiece(std::int32_t meter, const std::uint8_t* data, std::uint32_t bytes, std::int32_t flush) {
    if (WriteTakeFrames(meter, data, bytes, flush) >= 0) return true;
    StopOnce(kStopTakeWriteFailed);
    return false;
}

// The region's name of a take (the region keeps 127 of it). The track's label
// is read here, on the user-interface thread that changes it.
void NameTake(const FinishedTake& t, char (&name)[200]) {
    const char* label = t.track >= 0 && t.track < kChannelLabels ? channelLabels[t.track] : "";
    // A single take is named by its label alone, which may be empty; ShowFinishedTakes then passes
    // no name at all.
    if (!t.multiTake) {
        std::snprintf(name, sizeof name, "%s", label);
        return;
    }
    char file[260];
    GetFileNamePart(t.path, file);
    if (char* dot = std::strrchr(file, '.')) *dot = '\0';
    // Pass 3 on track index 4 gives "Take 003 [Trk 05]" after the stamp. An empty label is
    // replaced by the file name without its extension, and the text is cut to 126 characters.
    std::snprintf(name, sizeof name, "[%s] Take %03u [Trk %02u] - %.126s", t.stamp, unsigned(t.pass), unsigned(t.track + 1),
                  label[0] != '\0' ? label : file);
}

}  // namespace

std::int32_t AllocateRecordBuffers(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters) return 1;
    RecordMeter& m = recordMeters[meter];
    // A ring left from before is kept, so repeated calls do not leak. The offsets are set to 0
    // either way.
    if (m.ring == nullptr) m.ring = new (std::nothrow) std::uint8_t[recordRingBytes];
    if (m.ring == nullptr) {
        ShowWarning("Trouble Allocating Record Buffer!");
        return 1;
    }
    RecordRingTap& tap = recordRingTaps[meter];
    tap.ring = m.ring;
    tap.ringBytes = recordRingBytes;
    // Write, disk and monitor offsets all start at 0, and equal offsets mean an empty ring, so the
    // unset contents are never read as audio.
    tap.writeOffset.store(0, std::memory_order_relaxed);
    tap.meterReadOffset = 0;
    m.ringReadOffset = 0;
    m.monitorReadOffset = 0;
    return 0;
}

void FreeRecordBuffers(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    RecordMeter& m = recordMeters[meter];
    RecordRingTap& tap = recordRingTaps[meter];
    // The tap shares the meter's ring and does not own it, so its pointer is cleared before the
    // ring is deleted.
    tap.ring = nullptr;
    tap.ringBytes = 0;
    delete[] m.ring;
    m.ring = nullptr;
}

void CloseMeterTakeFiles(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    CloseHandleOf(recordMeters[meter].takeFile);
    CloseHandleOf(recordMeters[meter].peakFile);
}

void CloseTakeFiles() {
    for (std::int32_t m = 0; m < kMaxRecordMeters; ++m) CloseMeterTakeFiles(m);
}

// Returns 1 at the first meter whose files cannot be opened, after closing that meter's pair.
// Meters opened before it keep their files, and a later call passes them over.
std::int32_t OpenTakeFiles() {
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        RecordMeter& m = recordMeters[meter];
        if (m.takeFile != 0) continue;
        m.mono = IsMonoRecordInput(m.inputWord) ? 1 : 0;
        m.takeFormat = SampleFormatFromBits(engineBits, m.mono, recordPacking);
        bool ok = m.takePath[0] != '\0';
        // Runs at most twice: once with the given name and, if that file cannot be appended to,
        // once more with a name tagged by format and rate.
        for (std::int32_t attempt = 0; ok; ++attempt) {
            const std::uint32_t access = plat::kGenericRead | plat::kGenericWrite;
            // Opens an existing file without emptying it, which is what makes appending possible,
            // and creates it if it is not there.
            m.takeFile = plat::createFile(m.takePath, access, plat::kShareRead, plat::kOpenAlways,
                                          plat::kFileAttributeNormal | plat::kFileFlagWriteThrough);
            if (m.takeFile == plat::kInvalidFile) {
                // The rest of the code takes 0 as closed, so the invalid handle value must not
                // stay in the meter.
                m.takeFile = 0;
                ok = false;
                break;
            }
            std::uint64_t size = 0;
            plat::getFileSize(m.takeFile, size);
            SoundFileInfo info{};
            info.index = -3;
            info.handle = m.takeFile;
            if (size != 0) ReadSoundFileHeader(&info);
            const bool holdsAudio = size != 0 && info.dataOffset > 0 && info.dataBytes > 0;
            // A negative offset ends the attempt at once; unlike a foreign format it does not lead
            // to a renamed file.
            if (size != 0 && info.dataOffset < 0) {
                ok = false;
                break;
            }
            // Another format, or a file that is no sound file, is never written into.
            const bool otherFormat =
                holdsAudio && (info.formatCode != m.takeFormat || info.sampleRate != std::uint32_t(engineSampleRate));
            if (otherFormat || (size != 0 && info.dataOffset == 0)) {
                // The handle is closed before the name changes, since the next round opens another
                // file into the same field.
                CloseHandleOf(m.takeFile);
                // One rename settles the format; a tagged file that still differs is refused.
                if (attempt > 0) {
                    ok = false;
                    break;
                }
                TagTakeFileName(meter, m.takeFormat, std::uint32_t(engineSampleRate));
                ok = m.takePath[0] != '\0';
                continue;
            }
            // A new file, or one with a header but no audio, is cut to nothing and given a fresh
            // header, so that the header matches the current format and rate.
            if (!holdsAudio) {
                std::uint64_t at = 0;
                info = SoundFileInfo{};
                info.index = -3;
                info.handle = m.takeFile;
                info.formatCode = m.takeFormat;
                info.sampleRate = std::uint32_t(engineSampleRate);
                if (!plat::setFilePointer(m.takeFile, 0, plat::kFileBegin, &at) || !plat::setEndOfFile(m.takeFile) ||
                    WriteWaveHeader(&info) != 0) {
                    ok = false;
                    break;
                }
                // The size of a plain WAVE header, RIFF, fmt and data chunks together; the audio
                // starts right after it.
                info.dataOffset = 44;
                info.dataBytes = 0;
                info.blockAlign = BlockWriterFrameBytes(m.takeFormat);
            }
            m.dataOffset = std::uint32_t(info.dataOffset);
            m.blockAlign = info.blockAlign != 0 ? info.blockAlign : BlockWriterFrameBytes(m.takeFormat);
            // A partial frame at the end is not counted: 1205 bytes at 6 a frame are 200 frames,
            // and appending starts over the 5 bytes left.
            m.framesInFile = info.dataBytes / m.blockAlign;
            break;
        }
        char peakPath[260];
        if (ok && MakePeakPath(m.takePath, peakPath)) {
            m.peakFile = plat::createFile(peakPath, plat::kGenericRead | plat::kGenericWrite, plat::kShareRead,
                                          plat::kOpenAlways, plat::kFileAttributeNormal | plat::kFileFlagWriteThrough);
            if (m.peakFile == plat::kInvalidFile) m.peakFile = 0;
        }
        // Both files are required. A take file without its peak file is closed again and the meter
        // fails.
        if (!ok || m.peakFile == 0) {
            ShowEngineWarning(kTakeFileTrouble);
            CloseMeterTakeFiles(meter);
            return 1;
        }
    }
    return 0;
}

void PrepareRecordMeterPositions(std::uint32_t start, bool appendFiles) {
    // The state is set already: the disk writer may look at the meters meanwhile.
    std::lock_guard<plat::Lock> hold(diskReadLock);
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        RecordMeter& m = recordMeters[meter];
        // The punch range is also kept per track together with its meter. The sound file meter's
        // track lies outside the range and gets no marks.
        if (m.track >= 0 && m.track < 48) {
            recordMarkIn[m.track] = recordPunchIn.load();
            recordMarkOut[m.track] = recordPunchOut.load();
            recordMarkMeter[m.track] = meter;
        }
        m.capturePosition = start;
        // Back to no take; WriteRecordedData throws captured input away until the state is 1.
        m.takeState = 0;
        m.mono = IsMonoRecordInput(m.inputWord) ? 1 : 0;
        // The ring starts empty: nothing captured before the start is written.
        m.ringReadOffset = recordRingTaps[meter].writeOffset.load(std::memory_order_acquire);
        m.monitorReadOffset = m.ringReadOffset.load();
        // Needs the open files and the frame count from OpenTakeFiles. A failure here stops the
        // engine instead of recording at a wrong place.
        if (appendFiles && m.takeFile != 0 && !PositionForAppend(meter)) StopOnce(kStopTakeWriteFailed);
    }
    metersPastEnd = 0;
}

// Several meters may share a device, so this only reads the device's ring and leaves its read
// offset alone. CaptureRecordInputs moves it once all meters had their turn; moving it here would
// give the second meter other frames than the first.
void CaptureDeviceInput(std::int32_t meter) {
    RecordMeter& m = recordMeters[meter];
    const auto word = static_cast<std::uint32_t>(m.inputWord);
    if (m.inputWord == -1 || word >= kRecordInputMixerStereo || m.runDevice < 0 || m.runDevice >= 12 || m.ring == nullptr)
        return;
    const std::int32_t d = m.runDevice;
    if (deviceCaptureRings[d] == nullptr) return;
    const std::uint32_t used = CaptureRingUsed();
    const std::uint32_t deviceFrame = engineBits > 16 ? 8 : 4;
    std::uint32_t bytes = 0;
    // Uses the count the first meter fixed, even if the device has delivered more since. The
    // meters on a device thus stay frame for frame together.
    if (deviceReadThisStep[d]) {
        if (devicePending[d] < 0) return;
        bytes = std::uint32_t(devicePending[d]);
    } else {
        deviceReadThisStep[d] = true;
        const std::uint32_t available =
            RingLead(deviceCaptureWriteOffset[d].load(std::memory_order_acquire), deviceCaptureReadOffset[d], used);
        if (prefs.asioProtocol != 0) {
            // In this mode a step waits for at least one whole buffer and then takes everything
            // available.
            if (available < std::uint32_t(asioBufferFrames) * deviceFrame || available == 0) {
                devicePending[d] = -1;
                return;
            }
            bytes = available;
        } else {
            // Buffers queued but not yet filled sit between read and write.
            if (available <= captureReadyBytes) {
                devicePending[d] = -1;
                return;
            }
            // With 12288 bytes between write and read and 8192 of them queued, 4096 are real
            // input.
            bytes = available - captureReadyBytes;
        }
        // Bytes short of a whole frame stay in the device ring for the next step.
        bytes -= bytes % deviceFrame;
        devicePending[d] = std::int32_t(bytes);
    }
    const std::uint32_t frames = bytes / deviceFrame;
    const bool both = word == kRecordInputStereo;
    const std::uint32_t outBytes = frames * (both ? 8 : 4);
    RecordRingTap& tap = recordRingTaps[meter];
    const std::uint32_t write = tap.writeOffset.load(std::memory_order_relaxed);
    if (!RingHasRoom(m, write, outBytes)) return;
    const RecordLevel scaled(m);
    std::uint32_t read = deviceCaptureReadOffset[d];
    std::uint32_t at = write;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint8_t* src = deviceCaptureRings[d] + read;
        std::int32_t l, r;
        // Both device formats end on the 24-bit scale: 16-bit samples are multiplied by 256, and
        // 32-bit words, which carry their 24 bits at the top, are shifted down by 8.
        if (deviceFrame == 4) {
            std::int16_t s[2];
            std::memcpy(s, src, 4);
            l = std::int32_t(s[0]) * 256;
            r = std::int32_t(s[1]) * 256;
        } else {
            std::int32_t w[2];
            std::memcpy(w, src, 8);
            l = w[0] >> 8;
            r = w[1] >> 8;
        }
        // A mono input writes just its own side, so its ring advances by 4 bytes a frame and a
        // stereo one by 8.
        if (both || word == kRecordInputLeft) {
            const std::int32_t v = scaled(l);
            std::memcpy(m.ring + at, &v, 4);
            at = RingAdvance(at, 4, recordRingBytes);
        }
        if (both || word == kRecordInputRight) {
            const std::int32_t v = scaled(r);
            std::memcpy(m.ring + at, &v, 4);
            at = RingAdvance(at, 4, recordRingBytes);
        }
        read = RingAdvance(read, deviceFrame, used);
    }
    // Stored once after the last sample, with release order, so that the disk and monitor readers
    // do not see an offset ahead of its data.
    tap.writeOffset.store(at, std::memory_order_release);
}

void TapChannelToRecordMeter(std::int32_t channel) {
    if (channel < 0 || channel >= 128 || qdvLinkActive.load(std::memory_order_relaxed) != 0) return;
    // The table holds the meter number plus one, so 0 means no tap and comes out as -1 here.
    const std::int32_t meter = channelRecordTap[channel].load(std::memory_order_relaxed) - 1;
    if (meter < 0 || meter >= kMaxRecordMeters || stripBlock.frames == nullptr) return;
    RecordMeter& m = recordMeters[meter];
    if (m.ring == nullptr) return;
    const auto word = static_cast<std::uint32_t>(m.inputWord);
    const bool both = word == kRecordInputMixerStereo;
    const std::uint32_t frames = stripBlock.frameCount;
    RecordRingTap& tap = recordRingTaps[meter];
    std::uint32_t at = tap.writeOffset.load(std::memory_order_relaxed);
    // Room is checked for the whole block before the first sample, so a block is stored complete
    // or not at all.
    if (!RingHasRoom(m, at, frames * (both ? 8 : 4))) return;
    const RecordLevel scaled(m);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const StereoFrame& f = stripBlock.frames[i];
        if (both || word == kRecordInputMixerLeft) {
            const std::int32_t v = scaled(f.left);
            std::memcpy(m.ring + at, &v, 4);
            at = RingAdvance(at, 4, recordRingBytes);
        }
        if (both || word == kRecordInputMixerRight) {
            const std::int32_t v = scaled(f.right);
            std::memcpy(m.ring + at, &v, 4);
            at = RingAdvance(at, 4, recordRingBytes);
        }
    }
    tap.writeOffset.store(at, std::memory_order_release);
}

// Counts from the monitor's own read offset, which is separate from the disk writer's, so
// listening neither frees ring space nor delays the file.
std::uint32_t RecordMonitorFramesWaiting(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters || recordMeters[meter].ring == nullptr) return 0;
    const RecordMeter& m = recordMeters[meter];
    const std::uint32_t fb = IsMonoRecordInput(m.inputWord) ? 4 : 8;
    return RingLead(recordRingTaps[meter].writeOffset.load(std::memory_order_acquire),
                    m.monitorReadOffset.load(std::memory_order_relaxed), recordRingBytes) /
           fb;
}

std::uint32_t ReadRecordMonitorFrames(std::int32_t meter, StereoFrame* out, std::uint32_t frames) {
    // A meter number out of range, or one without a ring, gives 0 waiting frames, so the code
    // below can rely on a valid meter and ring.
    const std::uint32_t n = std::min(frames, RecordMonitorFramesWaiting(meter));
    if (n == 0) return 0;
    RecordMeter& m = recordMeters[meter];
    const bool mono = IsMonoRecordInput(m.inputWord);
    const std::uint32_t fb = mono ? 4 : 8;
    std::uint32_t at = m.monitorReadOffset.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < n && out != nullptr; ++i) {
        std::int32_t v[2];
        std::memcpy(&v[0], m.ring + at, 4);
        // Mono is copied to both sides. For stereo the right sample is fetched through
        // RingAdvance, because it may lie past the wrap.
        if (mono) v[1] = v[0];
        else std::memcpy(&v[1], m.ring + RingAdvance(at, 4, recordRingBytes), 4);
        out[i] = {v[0], v[1]};
        at = RingAdvance(at, fb, recordRingBytes);
    }
    // A null buffer discards the frames, which lets a caller catch up without copying.
    if (out == nullptr) at = RingAdvance(at, n * fb, recordRingBytes);
    m.monitorReadOffset.store(at, std::memory_order_release);
    return n;
}

// Fills the rest of the buffer with silence and returns the count of real frames. When 256 are
// asked for and 100 are waiting, the last 156 are zeros. A null buffer returns 0 and leaves the
// waiting frames in place.
std::uint32_t TakeSfRecordMonitorFrames(StereoFrame* out, std::uint32_t frames) {
    const std::uint32_t n = out == nullptr ? 0 : ReadRecordMonitorFrames(FindMeterOfTrack(kSoundFileMeterTrack), out, frames);
    if (out != nullptr && n < frames) std::memset(static_cast<void*>(out + n), 0, std::size_t(frames - n) * sizeof(StereoFrame));
    return n;
}

void CaptureConsoleInput(std::int32_t meter) {
    QdvLinkBlock* block = qdvShared.load();
    if (meter < 0 || meter >= kMaxRecordMeters || block == nullptr) return;
    RecordMeter& m = recordMeters[meter];
    if (m.ring == nullptr || m.inputWord == -1) return;
    const std::uint32_t blockBytes = inputFrames * 8;
    // Kept in 64 bits so that the sums in the range check below cannot overflow.
    const std::int64_t ringBytes = QdvWord(block->recordRingBytes);
    const std::int64_t at = QdvWord(block->offsetTable1[meter]);
    const std::int64_t read = QdvWord(block->recordReadOffset);
    // The console's offsets are followed only inside the mapped block.
    if (blockBytes == 0 || at < std::int64_t(sizeof(QdvLinkBlock)) || ringBytes < blockBytes || read < 0 ||
        read + blockBytes > ringBytes || at + ringBytes > std::int64_t(qdvSharedBytes))
        return;
    const auto word = static_cast<std::uint32_t>(m.inputWord);
    // Written as exclusions: a word other than the two mono mixer inputs takes both sides, whereas
    // TapChannelToRecordMeter takes both only for the stereo word.
    const bool left = word != kRecordInputMixerRight, right = word != kRecordInputMixerLeft;
    const std::uint32_t frames = blockBytes / 8;
    RecordRingTap& tap = recordRingTaps[meter];
    std::uint32_t to = tap.writeOffset.load(std::memory_order_relaxed);
    if (!RingHasRoom(m, to, frames * (left && right ? 8 : 4))) return;
    const RecordLevel scaled(m);
    // The read offset is the same for all meters and is not moved here; CaptureRecordInputs moves
    // it after the last meter has copied its block.
    const std::uint8_t* from = reinterpret_cast<const std::uint8_t*>(block) + at + read;
    for (std::uint32_t i = 0; i < frames; ++i, from += 8) {
        std::int32_t pair[2];
        std::memcpy(pair, from, 8);
        for (std::int32_t side = 0; side < 2; ++side) {
            if (!(side == 0 ? left : right)) continue;
            const std::int32_t v = scaled(pair[side]);
            std::memcpy(m.ring + to, &v, 4);
            to = RingAdvance(to, 4, recordRingBytes);
        }
    }
    tap.writeOffset.store(to, std::memory_order_release);
}

void CaptureRecordInputs() {
    if (engineStopReason.load() != kStopNone) return;
    if (qdvLinkActive.load() != 0) {
        // The console writes the record busses: one block per step once it holds one.
        QdvLinkBlock* block = qdvShared.load();
        if (block == nullptr) return;
        const std::int32_t ringBytes = QdvWord(block->recordRingBytes);
        const std::int32_t write = QdvWord(block->recordWriteOffset), read = QdvWord(block->recordReadOffset);
        const std::uint32_t blockBytes = inputFrames * 8;
        // The offsets come from shared memory, so they are checked before RingLead and before they
        // are written back.
        if (ringBytes <= 0 || write < 0 || read < 0 || write >= ringBytes || read >= ringBytes || blockBytes == 0) return;
        if (RingLead(std::uint32_t(write), std::uint32_t(read), std::uint32_t(ringBytes)) < blockBytes) return;
        for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
            const std::int32_t meter = recordMeterOrder[i];
            if (meter < 0) break;
            CaptureConsoleInput(meter);
            CollectRecordMeterPeaks(meter);
        }
        const std::uint32_t next = std::uint32_t(read) + blockBytes;
        // In a ring of 8192 with blocks of 2048, a read offset of 6144 moves to 8192, which goes
        // back as 0.
        SetQdvWord(block->recordReadOffset, next >= std::uint32_t(ringBytes) ? 0 : std::int32_t(next));
        return;
    }
    // Has to come before the meters: the first reader of each device measures again, and a flag
    // left over from the last step would replay its old count.
    for (bool& readNow : deviceReadThisStep) readNow = false;
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        CaptureDeviceInput(meter);
        CollectRecordMeterPeaks(meter);
    }
    const std::uint32_t used = CaptureRingUsed();
    for (const std::int32_t* d = recordInputDeviceList; *d != -1; ++d) {
        // A device that no meter read, or that had too little input, keeps its read offset, so its
        // bytes remain for a later step.
        if (!deviceReadThisStep[*d] || devicePending[*d] <= 0) continue;
        deviceCaptureReadOffset[*d] = RingAdvance(deviceCaptureReadOffset[*d], std::uint32_t(devicePending[*d]), used);
        devicePending[*d] = 0;
    }
}

// Drains one meter, or all of them when meterArg is negative. A nonzero flush writes whatever is
// left, without the batch minimum, the size limit or the test for the take end.
void WriteRecordedData(std::int32_t meterArg, std::int32_t flush) {
    std::lock_guard<plat::Lock> hold(diskReadLock);
    // Taken before the loop, so takes finish no earlier than the call after the one in which the
    // last meter passed the end. Together with the finished flag this closes one take per call.
    const std::int32_t pastEndOnEntry = metersPastEnd;
    bool finished = false;
    for (std::int32_t i = 0; i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = meterArg >= 0 ? (i == 0 ? meterArg : -1) : (i < recordMeterCount ? recordMeterOrder[i] : -1);
        if (meter < 0 || meter >= kMaxRecordMeters) break;
        RecordMeter& m = recordMeters[meter];
        if (m.ring == nullptr) continue;
        const std::uint32_t fb = FrameBytesOf(m);
        bool write = true;
        bool flushThis = flush != 0;
        std::uint32_t available = 0, frames = 0;
        for (bool again = true; again;) {
            again = false;
            available = RingLead(recordRingTaps[meter].writeOffset.load(std::memory_order_acquire), m.ringReadOffset.load(),
                                 recordRingBytes);
            frames = available / fb;
            available = frames * fb;
            const std::uint32_t start = takeStart.load();
            // Not writing does not mean keeping: the read offset still moves at the end of the
            // loop, so the ring is drained and the position goes on counting.
            if (recordProgressShown.load() == 0 || m.takeState.load() != 1) {
                write = false;
            } else if (available == 0) {
                write = false;
            } else if (start == kNoPosition || std::uint64_t(m.capturePosition) + frames < start) {
                write = false;
            } else if (takeAlignOffset.load() == -1) {
                if (m.capturePosition > start) {
                    // The punch lies behind what was captured: step back over
                    // ring bytes still held, never into ones written over.
                    std::uint32_t back = m.capturePosition - start;
                    // All meters being written step back, not just this one, because the alignment
                    // offset is set once for the whole take.
                    for (std::int32_t j = 0; j < kMaxRecordMeters; ++j) {
                        const std::int32_t o = meterArg >= 0 ? (j == 0 ? meter : -1) : (j < recordMeterCount ? recordMeterOrder[j] : -1);
                        if (o < 0) break;
                        RecordMeter& other = recordMeters[o];
                        const std::uint32_t ob = FrameBytesOf(other);
                        const std::uint32_t held = RingLead(recordRingTaps[o].writeOffset.load(std::memory_order_acquire),
                                                            other.ringReadOffset.load(), recordRingBytes);
                        // One frame less than the free space, since a read offset that met the
                        // write offset would make the ring look empty. With 65536 bytes, 4096 held
                        // and 8 a frame, that is 7679 frames.
                        const std::uint32_t room = (recordRingBytes - held) / ob - 1;
                        const std::uint32_t step = std::min(back, room);
                        other.capturePosition -= step;
                        const std::uint32_t rb = step * ob;
                        const std::uint32_t r = other.ringReadOffset.load();
                        other.ringReadOffset.store(r >= rb ? r - rb : r + recordRingBytes - rb);
                    }
                    (void)back;
                    takeAlignOffset = 0;
                    // The bytes available were measured before the step back, so they have to be
                    // measured again.
                    again = true;
                    continue;
                }
                // With the position at 1000 and the start at 1100 this is 100. The whole batch is
                // written, and the take later begins 100 frames into it.
                takeAlignOffset = std::int32_t(start - m.capturePosition);
            }
        }
        if (write && flush == 0) {
            // The sound file meter has no track timing to correct, so its end is not moved.
            const std::uint32_t shift = m.track == kSoundFileMeterTrack ? 0 : [&] {
                std::uint32_t s = 0;
                Compensation(meter, &s);
                return s;
            }();
            const std::uint32_t end = takeEnd.load();
            // Capture goes on past the end by the latency shift, since the last wanted frames
            // arrive that much later. With an end at 48000 and a shift of 1024, the meter is done
            // at 49024.
            if (end != kNoPosition && std::uint64_t(m.capturePosition) >= std::uint64_t(end) + shift) {
                flushThis = true;
                ++metersPastEnd;
                // State 2 marks a meter past the end: later input is dropped, and the take may be
                // finished once all meters are there.
                m.takeState = 2;
            } else if (available < recordWriteMinBytes) {
                continue;  // wait for a whole batch
            }
        }
        if (write) {
            const std::uint32_t read = m.ringReadOffset.load();
            // A batch may wrap: reading 8000 bytes from offset 60000 in a ring of 65536 gives
            // pieces of 5536 and 2464.
            const std::uint32_t first = std::min(available, recordRingBytes - read);
            const std::uint32_t pieces[2] = {first, available - first};
            const std::uint8_t* starts[2] = {m.ring + read, m.ring};
            for (std::int32_t p = 0; p < 2; ++p) {
                if (pieces[p] == 0) continue;
                if (flush == 0 && pieces[p] > recordWriteMaxBytes) {
                    StopOnce(kStopRecordOverrun);
                    return;
                }
                // The flush goes with the last piece that holds data. On the first of two it would
                // close the peaks too early.
                const bool last = p == 1 || pieces[1] == 0;
                if (!WritePiece(meter, starts[p], pieces[p], last && flushThis ? 1 : 0)) return;
            }
        }
        // Moved only after the write succeeded, because RingHasRoom lets the record side reuse the
        // space from here on.
        m.ringReadOffset.store(RingAdvance(m.ringReadOffset.load(), available, recordRingBytes));
        m.capturePosition += frames;
        if (pastEndOnEntry >= recordMeterCount && m.takeState.load() == 2 && !finished) {
            FinishTake(meter);
            finished = true;
        }
    }
}

// WriteRecordedData calls this while it already holds diskReadLock, so the lock has to allow the
// same thread to take it twice.
void FinishTake(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    std::lock_guard<plat::Lock> hold(diskReadLock);
    RecordMeter& m = recordMeters[meter];
    // Taking the state and clearing it in one step makes a second call for the same take return
    // without effect.
    if (m.takeState.exchange(0) == 0) return;
    const bool soundFile = m.track == kSoundFileMeterTrack;
    std::uint32_t framesNow = m.framesInFile;
    if (m.takeFile != 0) {
        // Cuts both files at their current pointers before the header is corrected from the
        // result.
        plat::setEndOfFile(m.takeFile);
        plat::setEndOfFile(m.peakFile);
        FixWaveHeader(m.takeFile);
        std::uint64_t size = 0;
        plat::getFileSize(m.takeFile, size);
        // Counts what is really in the file: 4844 bytes with 44 of header and 6 a frame are 800
        // frames.
        framesNow = size > m.dataOffset && m.blockAlign != 0 ? std::uint32_t((size - m.dataOffset) / m.blockAlign) : 0;
    }
    // Still the count from before this take, the frame where its audio was appended. It is read
    // before framesInFile is updated below.
    std::uint32_t fileStart = m.framesInFile;
    std::uint32_t length = 0;
    const std::uint32_t start = takeStart.load();
    const std::uint32_t end = takeEnd.load();
    FinishedTake take{};
    take.meter = meter;
    if (!soundFile) {
        std::uint32_t shift = 0;
        const std::uint32_t compensation = Compensation(meter, &shift);
        const std::int32_t align = takeAlignOffset.load();
        // With 1000 frames already there, an alignment of 100 and a shift of 1024, the take starts
        // at frame 2124.
        fileStart = m.framesInFile + std::uint32_t(align < 0 ? 0 : align) + shift;
        // Without an end mark the length comes from how far the meter captured, less the latency
        // that this position includes.
        if (end == kNoPosition) {
            length = m.capturePosition > start ? m.capturePosition - start : 0;
            if (length >= compensation) length -= compensation;
        } else {
            length = end > start ? end - start : 0;
            // A finished automatic punch-out keeps its full length; any other end loses the
            // compensation.
            if (length >= compensation && autoPunchOutDone.load() == 0) length -= compensation;
        }
        // A take cut short by a stop holds only what reached the file.
        const std::uint32_t written = framesNow > fileStart ? framesNow - fileStart : 0;
        if (length > written) length = written;
        if (multiTakeRunMode != 0) {
            take.multiTake = true;
            take.pass = std::uint32_t(multiTakePass);
            std::memcpy(take.stamp, takeNameStamp, sizeof take.stamp);
            if (PassAborted()) length = 0;  // an aborted pass leaves nothing
        }
        take.track = m.track;
        take.start = start;
        take.length = length;
        take.layerUp = multiTakeRunMode == 2 ? 1 : 0;
    }
    take.fileStart = fileStart;
    std::memcpy(take.path, m.takePath, sizeof take.path);
    m.lastTakeFileStart = fileStart;
    // Has to be updated before the files are positioned, since PositionForAppend continues from
    // this count.
    m.framesInFile = framesNow;
    if (m.takeFile != 0 && !PositionForAppend(meter)) StopOnce(kStopTakeWriteFailed);
    bool last = true;
    // The take is over when no other meter in use still has a state. Until then the shared start,
    // end and alignment stay, as the remaining meters compute their lengths from them.
    for (std::int32_t o = 0; o < kMaxRecordMeters; ++o)
        if (o != meter && recordMeters[o].track != -1 && recordMeters[o].takeState.load() != 0) last = false;
    // Only a take ended by Stop moves the cursor to its end.
    take.endedByStop = !(last && waitCursorActive.load() != 0);
    if (finishedTakeCount < kMaxRecordMeters) finishedTakes[finishedTakeCount++] = take;
    if (!last) return;
    recordProgressShown = 0;
    metersPastEnd = 0;
    // Saved before takeEnd is reset below, so that the modules can still be told where the take
    // ended.
    finishedTakeEnd = end;
    takeEndPending = true;
    takeStart = kNoPosition;
    takeEnd = kNoPosition;
    takeAlignOffset = -1;
    if (waitCursorActive.load() != 0) {
        waitCursorActive = 0;
        lastTakeEnd = 0;
    }
    // Just a message is posted, because regions, entries and labels belong to the user-interface
    // thread. The lock is held until the return, so that thread also finds the pass flag set after
    // this line.
    if (mainHwnd != 0) plat::postMessage(mainHwnd, kMsgTakeFinished, 0, 0);
    if (multiTakeRunMode != 0 && !PassAborted()) passEndPending = true;
}

// Copies the queue and the flags, then clears them under the lock, and does the slow work of
// regions and drawing after letting go, so the disk writer is not held up. With an empty queue and
// no flags, it only passes on the take start.
void ShowFinishedTakes() {
    FinishedTake takes[kMaxRecordMeters];
    std::int32_t count = 0;
    bool ended = false, passEnded = false;
    std::uint32_t end = kNoPosition;
    {
        std::lock_guard<plat::Lock> hold(diskReadLock);
        count = finishedTakeCount;
        for (std::int32_t i = 0; i < count; ++i) takes[i] = finishedTakes[i];
        finishedTakeCount = 0;
        ended = takeEndPending;
        end = finishedTakeEnd;
        takeEndPending = false;
        passEnded = passEndPending;
        passEndPending = false;
    }
    // A take's start reaches the modules before its end.
    TellModulesOfTakeStart();
    if (ended) {
        NotifyMidiTakeEnd(end);
        NotifyVideoTakeEnd(end);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const FinishedTake& t = takes[i];
        RecordMeter& m = recordMeters[t.meter];
        const std::int32_t row = RowOfTrack(t.track);
        std::int32_t region = -1;
        // Takes of the sound file meter, takes of no length and tracks without a row get no
        // region; their file header is still read again.
        if (t.track != kSoundFileMeterTrack && t.length != 0 && row >= 0 && t.start != kNoPosition) {
            // The file has grown since its header was last read, so it is read again before a
            // region refers to the new frames.
            RereadSoundFileHeader(t.path);
            char name[200];
            NameTake(t, name);
            // The region spans from fileStart to fileStart plus length in frames. A result of 0
            // means it was made; otherwise no entry is placed.
            if (CreateRegion(t.path, name[0] != '\0' ? name : nullptr, t.fileStart, t.fileStart + t.length,
                             std::int32_t(t.start), &region) == 0) {
                ++redrawBatchDepth;
                confirmSuppressCount = 1;
                {
                    // The refill reads the entry lists: with cached regions it must not run meanwhile.
                    std::unique_lock<plat::Lock> disk(diskReadLock, std::defer_lock);
                    // Taken before editDataLock. Code that needs both should keep that order, or
                    // two threads could each wait for the other.
                    if (regionAudioCaching != 0) disk.lock();
                    std::lock_guard<plat::Lock> edit(editDataLock);
                    // The range is cleared before the entry is added; the other way round the
                    // clearing would hit the new entry.
                    ClearMtArea(-1, row, t.start, t.start + t.length, 0);
                    AddMtEntry(-1, row, t.start, region, 0, 0, 0, -1, -1, -1, -1, 0, 1);
                    // With cached regions and a running engine, the track's source is asked to
                    // reposition, because its entries have just changed. The request is set while
                    // both locks are held.
                    if (regionAudioCaching != 0 && engineRunning.load() != 0) sourceRepositionRequest[t.track] = 1;
                }
                if (t.endedByStop) lastTakeEnd = t.start + t.length;
                if (prefs.autoRecordSoftEdgeMs != 0) ApplyRecordSoftEdges(row, t.start, prefs.autoRecordSoftEdgeMs);
                // Layers run from 0 to 3, so a track on layer 3 stays there.
                if (t.layerUp != 0 && trackLayer[t.track] + 1 < 4) SetTrackLayer(trackLayer[t.track] + 1, row);
                --redrawBatchDepth;
                confirmSuppressCount = 0;
                m.lastTakeRegion = region;
                m.lastTakeStart = t.start;
                if (mtView.hwnd != 0) DrawMtRow(row, 1);
                // The remotes get the same path, name, file range, start and row, filled in before
                // the message is sent.
                if (stationMode.load() == kStationHost && remoteCount.load() > 0) {
                    netText = t.path;
                    netText2 = name;
                    netParams[0] = std::int32_t(t.fileStart), netParams[1] = std::int32_t(t.length);
                    netParams[2] = std::int32_t(t.start), netParams[3] = row;
                    SendHostMessage(MsgNewTake, 0, kToAllRemotes);
                }
            }
        } else {
            RereadSoundFileHeader(t.path);
        }
        // If the sound file view shows this very file, it is opened again to pick up the new
        // length. For a track's take the marks are then set around the new frames.
        if (sfView.info.handle != 0 && std::strcmp(sfView.path, t.path) == 0) {
            OpenSoundFileQuiet(t.path);
            if (t.track != kSoundFileMeterTrack) {
                sfView.cursor = sfView.playStart = sfView.markBegin = t.fileStart;
                sfView.markEnd = t.fileStart + t.length;
                sfView.markEdge = 0;
                sfView.originSample = 0xFFFFFFFFu;  // recentre
            }
        }
    }
    // A press or a stop that came first ends the run instead; the first stop
    // reason stands, and only the pass's own stop chains the next pass.
    if (passEnded && takesFinishingForStop.load() == 0 && multiTakeRunMode != 0 && engineRunning.load() != 0 &&
        engineState.load() == kEngineRecordingWithPlay)
        ClaimStopThen(kStopMultiTakePass, {kAfterStopNextTakePass});
}
