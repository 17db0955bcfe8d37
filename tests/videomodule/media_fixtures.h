// Media files the tests make with the ffmpeg tool, once per test program, in
// a folder of their own: small clips of a test pattern in each container the
// module reads, and stills. Each is made on first use.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/outside_programs.h"

namespace vmtest {

struct MediaFixture {
    const char* key;
    const char* file;
    const char* args;  // between the inputs and the output
};

inline const MediaFixture kMediaFixtures[] = {
    // 25 fps so a 30 fps session steps through it unevenly.
    {"avi", "clip.avi", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=r=48000 -t 2 -c:v mpeg4 -g 12 -bf 0 -c:a pcm_s16le"},
    {"mpeg1", "clip1.mpg", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=r=44100 -t 2 -c:v mpeg1video -g 12 -c:a mp2 -f mpeg"},
    {"mpeg2", "clip2.mpg", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=r=48000 -t 2 -c:v mpeg2video -g 12 -c:a mp2 -f vob"},
    {"mov", "clip.mov", "-f lavfi -i testsrc=size=160x120:rate=25 -t 2 -c:v mjpeg"},
    {"mp4", "clip.mp4", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -t 2 -c:v mpeg4 -g 15 -bf 2"},
    {"dv", "clip.dv", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i sine=r=48000 -t 1 -target ntsc-dv"},
    {"dvavi", "clipdv.avi", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i sine=r=48000 -t 1 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ac 2"},
    {"dvpal", "clippal.avi", "-f lavfi -i testsrc=size=720x576:rate=25 -t 1 -c:v dvvideo -pix_fmt yuv420p"},
    // An analog device's pictures, uncompressed so the device's frames are known exactly.
    {"analog", "analog.avi", "-f lavfi -i testsrc=size=160x120:rate=30 -frames:v 15 -c:v rawvideo -pix_fmt bgr24"},
    // One picture over and over, so a preview of it holds still on the screen.
    {"analogstill", "analogstill.avi", "-f lavfi -i testsrc=size=160x120:rate=30 -frames:v 1 -c:v rawvideo -pix_fmt bgr24"},
    // The stand-in the table tests copy for every file they name: 10 s at 30 fps.
    {"tiny", "tiny.avi", "-f lavfi -i testsrc=size=64x48:rate=30 -t 10 -c:v mpeg4 -g 300"},
    {"jpg", "still.jpg", "-f lavfi -i testsrc=size=160x120:rate=1 -frames:v 1"},
    {"bmp", "still.bmp", "-f lavfi -i testsrc=size=160x120:rate=1 -frames:v 1"},
};

inline std::filesystem::path MediaFixtureFolder() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("zv_media_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("zv_media_" + std::to_string(::getpid())),
                                        ignored);
        });
        return p;
    }();
    return folder;
}

// The Linux path of a fixture, made when first asked for; empty when the tool failed.
inline std::string MediaFixturePath(const std::string& key) {
    static std::map<std::string, std::string> made;
    if (auto it = made.find(key); it != made.end()) return it->second;
    for (const MediaFixture& f : kMediaFixtures) {
        if (key != f.key) continue;
        const std::filesystem::path out = MediaFixtureFolder() / f.file;
        const std::string command = std::string("ffmpeg -nostdin -loglevel error -y ") + f.args + " " + out.string();
        const bool ok = std::system(command.c_str()) == 0 && std::filesystem::exists(out);
        return made[key] = ok ? out.string() : std::string();
    }
    return {};
}

}  // namespace vmtest

#define ZV_NEEDS_FFMPEG() ZV_NEEDS_PROGRAM(::zvtest::onPath("ffmpeg"), "ffmpeg")
