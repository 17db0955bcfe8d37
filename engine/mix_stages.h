// The stages of one mix cycle in their order, and the drivers that run them
// during play, the start-up preload and builds. Everything runs on the mix
// thread (the preload and builds on the caller's) inside mixCycleLock.
#pragma once

#include <atomic>
#include <cstdint>

// 1 or more while the preload or a build retries a cycle; 0 during play.
extern std::int32_t preloadCounter;
// On: a channel's steps that automation entries cut, where they only move
// stages that play their entries inside a block, are mixed as one block
// (counted in automationStepRuns). Off: each step runs the whole strip; tests
// compare both.
extern std::atomic<bool> automationFastPaths;
extern std::atomic<std::uint32_t> automationStepRuns;
// Percent, 0-99: written by the mix cycle, read by the disk thread.
extern std::atomic<std::int32_t> engineCpuLoad;
extern std::uint32_t cpuLoadCountdown;

// A channel's steps that automation cuts, mixed as one block (one strip at a
// time). The stages those entries move, one bit each: they play their entries
// inside the block, at the steps they belong to.
enum RunStage : std::uint16_t {
    kRunStageMute = 1,
    kRunStageFader = 2,
    kRunStagePan = 4,
    kRunStageSurround = 8,  // XY pad, sub and centre levels
    kRunStageSends = 16,    // aux-send pans, levels and switches
    kRunStageTrim = 32,
    kRunStagePolarity = 64,
    kRunStageSwap = 128,
};
// The input trim, polarity and left-right swap of inputs and returns, their
// parameters from trimParam on.
void RunFrontStages(std::int32_t channel, std::int32_t trimParam);
// Whether nothing in the channel's strip could shorten a block, take its frames
// elsewhere by position or hand a plug-in other lengths.
bool StripTakesRuns(std::int32_t channel);
// The frames of the block from position: the steps the stepping loop would
// take (lead: the bytes the channel is ahead; fill: the frames its source
// holds; partial: a step may take less than a mix buffer when that is all
// there is), or frames as they are when the step was not cut, its strip
// cannot take runs (cut false) or no entry after it plays inside. auxMaster: a
// return's aux master and its walk. EndStepRun after the strip.
std::uint32_t BeginStepRun(std::int32_t channel, bool auxMaster, std::uint32_t position, std::uint64_t lead,
                           std::uint32_t fill, std::uint32_t frames, bool cut, bool partial);
void EndStepRun();
// One stage over the block: split, each step of a run on its own; otherwise in
// spans that end only where an entry of the stage plays. arg goes to the stage.
void OverRunSteps(RunStage stage, bool split, void (*run)(std::int32_t), std::int32_t arg);
// A pan pair that moves in a run takes the steps one by one.
bool PanMovesInRun(std::int32_t channel, bool auxMaster);

void PublishStripBlock(std::int32_t channel, std::uint32_t position, std::uint32_t frames);
// Inputs and returns: the shortest lead of the channel's write offsets into
// the listed destinations it feeds (a send not started yet leads by nothing),
// 0xFFFFFFFF when it feeds none.
std::uint32_t ChannelShortestLead(std::int32_t channel);
// 1 while an input or return is less than bytes ahead of a destination it feeds.
std::int32_t ChannelNeedsMixing(std::int32_t channel, std::uint32_t bytes);
std::int32_t TrackNeedsMixing(std::int32_t track, std::uint32_t bytes);
void MixAuxSends(std::int32_t track, std::int32_t postFader, std::int32_t postFx);
void MixChannelToOutputTracks(std::int32_t channel);
void MixChannelToXyOutputs(std::int32_t channel);
void RunEqAndDynamics(std::int32_t channel);
// The input strip up to the pre-fader post-effect sends (the soft-synth input
// only on live tracks; monitored record inputs skip the console-link taps;
// tape-style playback follows the record tap on live tracks only).
void RunInputStripHead(std::int32_t track, bool withSynth, bool consoleTaps = true, bool tapePlayback = false);
// The input strip from the post-effect equaliser on (mute, fader, pan, sends,
// solo, meters, routing).
void RunInputStripTail(std::int32_t track, bool panBeforePostFaderSends, bool consoleTaps = true);
// A play track's block while record meters exist: the record input replaces
// it inside the punch (tape style), is added outside it in mode 3, or the
// block is zeroed while punched in otherwise. May shorten the block to the
// input that has come.
void ApplyTapeStyleMonitoring(std::int32_t track);
// A live-input track that the play strip skips, in tape style: outside the
// punch its MultiTrack playback replaces the input (mode 2) or is added to it
// (mode 3); its source ring is read as far as the block and marks the track
// at its end once the disk side has ended and the ring is empty.
void ApplyTapeStylePlayback(std::int32_t track);
void RefillIfLow();

std::int32_t ProcessPlayTracks();
std::int32_t ProcessLiveInputTracks();
void CopyInputDeviceFrames();
std::int32_t ProcessMonitoredRecordInputs();
void ProcessAuxBusses();
std::int32_t AuxBusNeedsMixing(std::int32_t bus, std::uint32_t bytes);
std::uint32_t AuxBusAvailableBytes(std::int32_t bus);
void RouteAuxMasterOutput(std::int32_t bus);
std::int32_t ProcessAuxReturns();
std::int32_t ProcessFxReturns();
std::int32_t ProcessOutputTracks();
std::int32_t ProcessMasterOutputs();
std::uint32_t OutputAvailableBytes(std::int32_t output);
void WriteOutputDevices();
void WriteBuildMixOutput();

void MixOneBuffer();
void MixPreloadBuffer();
// The start-up preload: the output rings filled before the devices start.
void PreloadPlayRings();
// Live input: one cycle of the live chain under mixCycleLock, and the
// preload's cycle, retried while a stage is not ready (500 tries, then stop
// reason 4).
void MixLiveBuffer();
void MixLivePreloadBuffer();
// 0 when the cycle was written to the build buffers, 1 when a stop reason ended it.
std::int32_t MixBuildBuffer();
