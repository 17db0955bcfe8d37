// A fresh folder (under /tmp unless told) for one test, removed with everything in it after.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/paths.h"

namespace zvtest {

class TempFolder {
public:
    explicit TempFolder(const std::string& base = "/tmp") {
        std::string pattern = base + "/zv-fs-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        host_ = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(host_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(host_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The Linux path of a name under the folder ("" is the folder itself).
    std::string host(const std::string& rel = "") const { return rel.empty() ? host_ : host_ + "/" + rel; }
    // The same in program form, with backslashes.
    std::string program(const std::string& rel = "") const {
        std::string p = plat::programPathFromHostPath(host_);
        if (rel.empty()) return p;
        p += '\\';
        for (char c : rel) p += c == '/' ? '\\' : c;
        return p;
    }
    void write(const std::string& rel, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(host(rel)).parent_path());
        std::ofstream(host(rel), std::ios::binary) << bytes;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string host_;
};

}  // namespace zvtest
