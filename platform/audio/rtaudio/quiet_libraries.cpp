/*
 * Discards library diagnostics in two ways: an empty ALSA error handler installed once, and a
 * scope object that points std::cerr at a string buffer until its destructor restores the saved
 * one.
 */
#include "platform/audio/rtaudio/quiet_libraries.h"

#include <alsa/asoundlib.h>

#include <iostream>
#include <mutex>

namespace plat::audio {
namespace {

void silentAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silenceAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(silentAlsa); });
}

QuietStandardError::QuietStandardError() : saved_(std::cerr.rdbuf(dropped_.rdbuf())) {}

QuietStandardError::~QuietStandardError() { std::cerr.rdbuf(saved_); }

}  // namespace plat::audio
