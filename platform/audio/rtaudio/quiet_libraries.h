// The sound libraries' own diagnostics stay off the terminal: the ALSA
// library's error handler is replaced by a silent one, and what RtAudio and
// RtMidi write to standard error before an error callback can be set (while
// they probe the systems) is taken aside and dropped. A system that is not
// there is not an error of ours; the start-up line says what was found.
#pragma once

#include <sstream>
#include <streambuf>

namespace plat::audio {

// Once per process; any thread.
void silenceAlsaErrors();

// For its lifetime, standard error goes nowhere. Only around library calls
// that probe, on the thread that makes them.
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    std::ostringstream dropped_;
    std::streambuf* saved_;
};

}  // namespace plat::audio
