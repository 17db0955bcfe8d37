// The edit system with the shared session I/O buffer, a session file path in
// the test's folder, and helpers to read and rewrite a file's bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session_fixture.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "platform/dialogs/dialog_answers.h"
#include "session/byte_order.h"
#include "session/session_file_layout.h"
#include "session/undo.h"
#include "views/multitrack.h"

class SessionFileTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ioBuffer.assign(sessionIoBufferSize, 0);
        sessionIoBuffer = ioBuffer.data();
        prefs.edlUndoPath[0] = '\0';
        prefs.autoEdlUndo = 1;
        sessionPath[0] = '\0';
        undoLevels = 10;
        ResetEdlUndoHistory();
        plat::takeDialogRequests();
    }
    void TearDown() override {
        sessionIoBuffer = nullptr;
        SessionTest::TearDown();
    }

    // Files of the test's folder, by name.
    std::vector<std::uint8_t> bytesOf(const std::string& name) const {
        std::ifstream in(hostFolder + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(hostFolder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::int32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
        return std::int32_t(LoadLe32(bytes.data() + offset));
    }
    static void putWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
        StoreLe32(bytes.data() + offset, std::uint32_t(value));
    }
    // The offset of the first chunk with this tag, or npos.
    static std::size_t tagOffset(const std::vector<std::uint8_t>& bytes, const char* tag) {
        for (std::size_t at = kSessionHeadBytes; at + kTagBytes <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, tag, kTagBytes) == 0) return at;
        return std::string::npos;
    }
    // The texts of the message boxes shown since the last call.
    static std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) texts.push_back(r.text);
        return texts;
    }

    std::vector<std::uint8_t> ioBuffer;
};
