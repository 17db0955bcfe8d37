// The Open and Save dialogs run as the program runs them: a record with a
// hook, answered by scripted answers or by keys typed into the dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialogs/dialog_answers.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/message_box.h"
#include "platform/fs/paths.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_tree.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

// The record's filterIndex counts these pairs from one, so 2 selects the Wave entry.
const char kTypes[] =
    "All Files  *.*\0*.*\0"
    "Wave File  *.wav\0*.wav\0"
    "EditList File  *.edl\0*.edl\0";

// What the hook saw, and whether it refuses the next names.
struct HookLog {
    // Notification codes in order of arrival, which lets a test check that init-done came first.
    std::vector<std::int32_t> notes;
    int inits = 0, destroys = 0;
    int refuse = 0;  // file-ok notifications still to refuse
    WindowH dialog = kNoHandle;
    std::vector<std::string> offered;  // the buffer at each file-ok
    bool actAsFolderPicker = false;
};
// The hook procedure is a plain function and reaches the running test's log through this pointer.
// It is null between tests, and the procedure then does nothing.
HookLog* gHook = nullptr;

// Counts the hook window's creation and destruction and logs each notification. Returning 0 lets
// the dialog carry on; a file-ok notification is refused while the refuse count lasts.
std::uintptr_t hookProc(WindowH hook, std::uint32_t message, WParam, LParam l) {
    if (!gHook) return 0;
    if (message == kDialogInitMessage) ++gHook->inits;
    if (message == kDialogDestroyMessage) ++gHook->destroys;
    if (message != kDialogNotifyMessage) return 0;
    // For a notify message the LParam carries the address of the notification, whose record is the
    // one being served.
    auto* n = reinterpret_cast<FileDialogNotify*>(l);
    gHook->notes.push_back(n->code);
    // The hook has a window of its own inside the dialog, so the dialog's controls are reached
    // through its parent.
    gHook->dialog = getParent(hook);
    if (n->code == kFileDialogInitDone && gHook->actAsFolderPicker) {
        // The folder picker's way: no name box, no type box, and "Ok".
        enableWindow(getDlgItem(gHook->dialog, kFileDialogNameEditId), false);
        enableWindow(getDlgItem(gHook->dialog, kFileDialogTypeComboId), false);
        setWindowText(getDlgItem(gHook->dialog, kFileDialogOkId), "Ok");
    }
    if (n->code == kFileDialogFileOk) {
        // Copied into a string because the dialog writes the next name into the same buffer.
        gHook->offered.emplace_back(n->record->file);
        if (gHook->refuse > 0) {
            --gHook->refuse;
            // A refusal is given both as the dialog's message result and as the return value,
            // following the Windows dialog procedure convention.
            setDialogMessageResult(hook, 1);
            return 1;
        }
    }
    return 0;
}

// Gives each test a fresh folder with three small files, an empty answer queue, an empty request
// log and headless dialogs. The hook log and the path buffer belong to the fixture, so they
// outlive the records that point at them.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("zv_dialogs_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sub");
        for (const char* n : {"take 1.wav", "take 2.wav", "song.edl"}) std::ofstream(root / n) << "x";
        // The dialogs speak in program paths with a drive and backslashes, so the host path is
        // converted before it is used in expectations.
        folder = programPathFromHostPath(root.string());
        ASSERT_FALSE(folder.empty());
        // The tests append names directly to this string, and its length then equals the offset of
        // the name in a full path.
        folder += '\\';
        clearDialogAnswers();
        takeDialogRequests();
        setInteractiveDialogs(false);
        gHook = &hook;
        std::memset(buffer, 0, sizeof buffer);
    }
    void TearDown() override {
        // Cleared first, since the log it points to goes away with the fixture.
        gHook = nullptr;
        // The shown hook may still hold the address of a test's local variable, so it must not
        // last into the next test.
        setDialogShownHook(nullptr, nullptr);
        setInteractiveDialogs(false);
        clearDialogAnswers();
        fs::remove_all(root);
    }
    // Builds the common record, with extra flags added by the test. It borrows the buffer, the
    // folder's characters and the title rather than owning them, so the folder string must not
    // change while a record is in use.
    FileDialogRecord record(std::uint32_t extra, const char* title) {
        FileDialogRecord r;
        r.filter = kTypes;
        r.filterIndex = 2;
        r.file = buffer;
        r.fileSize = sizeof buffer;
        r.initialDir = folder.c_str();
        r.title = title;
        r.defaultExt = ".wav";
        r.flags = kFileDialogExplorer | kFileDialogEnableHook | kFileDialogHideReadOnly | kFileDialogEnableSizing | extra;
        r.hook = hookProc;
        return r;
    }

    fs::path root;
    std::string folder;
    HookLog hook;
    char buffer[260];
};

// Follows one scripted answer through the whole call: the queue supplies the path, the hook sees
// the dialog come and go, the record receives the result and the request log keeps what was asked.
TEST_F(FileDialogs, QueuedAnswerIsReturnedHeadlessAndTheRequestIsRecorded) {
    queueDialogPath(folder + "take 2.wav");
    FileDialogRecord r = record(0, "Open SoundFile");
    ASSERT_NE(getOpenFileName(r), 0);
    EXPECT_EQ(std::string(buffer), folder + "take 2.wav");
    // The folder string ends in a backslash, so its size is the index of the first character of
    // the name.
    EXPECT_EQ(r.nFileOffset, folder.size());
    EXPECT_EQ(std::string(buffer + r.nFileExtension), "wav");
    EXPECT_EQ(r.filterIndex, 2u);
    EXPECT_EQ(hook.inits, 1);
    EXPECT_EQ(hook.destroys, 1);
    EXPECT_EQ(hook.notes.front(), kFileDialogInitDone);
    EXPECT_NE(hook.dialog, kNoHandle);  // the hook's parent is the dialog itself
    auto asked = takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, DialogKind::Open);
    EXPECT_EQ(asked[0].title, "Open SoundFile");
    EXPECT_EQ(asked[0].folder, folder);
    EXPECT_EQ(asked[0].filterIndex, 2u);
    EXPECT_EQ(asked[0].filterDescriptions.size(), 3u);
    EXPECT_TRUE(asked[0].answered);

    // Nothing queued and nobody to ask: cancelled at once, not an error.
    FileDialogRecord again = record(0, "Open SoundFile");
    // With an empty queue and interactive mode off the call returns 0 instead of waiting. The
    // error stays at none, which is how a caller tells a cancel from a failure.
    EXPECT_EQ(getOpenFileName(again), 0);
    EXPECT_EQ(dialogError(), kDialogErrorNone);
    queueDialogCancel();
    EXPECT_EQ(getOpenFileName(again), 0);
}

TEST_F(FileDialogs, SaveAsksBeforeOverwritingAndItsOkHookCanKeepItOpen) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        // Used from the front across both kinds of question, so a file path, a button for the
        // overwrite box and another path follow the order in which the dialogs ask.
        std::vector<DialogAnswer> answers;
        int refuse;
        int result;
        std::string chosen;
        int questions;          // message boxes asked
        std::string firstOffered;  // what the hook saw first, when it refuses
    };
    auto path = [&](const std::string& p) {
        DialogAnswer a;
        a.paths = {p};
        return a;
    };
    auto button = [](int b) {
        DialogAnswer a;
        a.button = b;
        return a;
    };
    // In the first row song.edl exists, so the box asks; No sends the dialog back for another
    // answer, "new" gains the default ".wav", and since no such file exists there is no second
    // question. In the refusal rows the hook turns down the first name, and the dialog takes the
    // next answer or, with none left, cancels.
    const Case cases[] = {
        {"No keeps it open, the next name is taken", kFileDialogOverwritePrompt,
         {path(folder + "song.edl"), button(kIdNo), path(folder + "new")}, 0, 1, folder + "new.wav", 1, ""},
        {"Yes replaces", kFileDialogOverwritePrompt, {path(folder + "song.edl"), button(kIdYes)}, 0, 1,
         folder + "song.edl", 1, ""},
        {"without the flag nothing is asked", 0, {path(folder + "song.edl")}, 0, 1, folder + "song.edl", 0, ""},
        {"the hook refuses once", 0, {path("first"), path("second")}, 1, 1, folder + "second.wav", 0,
         folder + "first.wav"},
        {"refused with nothing more queued cancels", 0, {path("only")}, 1, 0, "", 0, folder + "only.wav"},
        {"a Linux path typed as it is", 0, {path(root.string() + "/sub/mix")}, 0, 1, folder + "sub\\mix.wav", 0, ""},
    };
    for (const Case& c : cases) {
        // Assigned in place, so gHook still points at this log while its counts start again from
        // zero.
        hook = HookLog{};
        hook.refuse = c.refuse;
        std::memset(buffer, 0, sizeof buffer);
        for (const DialogAnswer& a : c.answers) queueDialogAnswer(a);
        // Empties the log before the call so that the boxes counted below come from this row.
        takeDialogRequests();
        FileDialogRecord r = record(c.flags, "Save Session File As...");
        EXPECT_EQ(getSaveFileName(r), c.result) << c.name;
        // A cancelled row has no chosen path to compare, so the buffer is checked only after
        // success.
        if (c.result) {
            EXPECT_EQ(std::string(buffer), c.chosen) << c.name;
        }
        int boxes = 0;
        // The comparison adds 1 for a message box and 0 for the file dialog's own request.
        for (const DialogRequest& q : takeDialogRequests()) boxes += q.kind == DialogKind::MessageBox;
        EXPECT_EQ(boxes, c.questions) << c.name;
        // An answer left over would mean that the dialog ended too early or skipped a question,
        // and it would also be served to the next row.
        EXPECT_EQ(queuedDialogAnswers(), 0u) << c.name;
        // However often the dialog went back for another name, the hook window is destroyed once.
        EXPECT_EQ(hook.destroys, 1) << c.name;
        // The hook sees the name in the buffer before it refuses it.
        if (!c.firstOffered.empty()) {
            // The name is offered with its folder and extension already added, so "first" reaches
            // the hook as a full path ending in "first.wav". Using at makes a hook that was never
            // asked an exception instead of a read past the end.
            EXPECT_EQ(hook.offered.at(0), c.firstOffered) << c.name;
        }
    }
}

TEST_F(FileDialogs, MultipleSelectionGivesTheFolderThenTheNames) {
    DialogAnswer a;
    a.paths = {folder + "take 1.wav", folder + "take 2.wav"};
    queueDialogAnswer(a);
    FileDialogRecord r = record(kFileDialogAllowMultiSelect | kFileDialogFileMustExist, "Open SoundFile");
    ASSERT_NE(getOpenFileName(r), 0);
    // In the list form the folder stands without its closing backslash, because a NUL separates it
    // from the names.
    std::string dir = folder.substr(0, folder.size() - 1);
    // The NULs are added as single characters, since a literal would stop at the first one. The
    // last two end the final name and the list.
    std::string expect = dir + '\0' + "take 1.wav" + '\0' + "take 2.wav" + '\0' + '\0';
    // Built with an explicit length so that the comparison goes past the embedded NULs.
    EXPECT_EQ(std::string(buffer, expect.size()), expect);
    // One past the folder's NUL, where the first name begins.
    EXPECT_EQ(r.nFileOffset, dir.size() + 1);
    // A file that must exist and does not: asked about, then cancelled.
    queueDialogPath(folder + "missing.wav");
    FileDialogRecord m = record(kFileDialogFileMustExist, "Open SoundFile");
    EXPECT_EQ(getOpenFileName(m), 0);
}

// Plays a program that uses the Open dialog to pick a folder. The answer ends in a backslash and
// so gives a folder without a name; the name already in the buffer is joined to it, and the caller
// cuts it off again at nFileOffset.
TEST_F(FileDialogs, FolderPickerTakesTheFolderWithTheNameInTheBox) {
    hook.actAsFolderPicker = true;
    std::strcpy(buffer, "Browse");
    queueDialogPath(folder + "sub\\");
    FileDialogRecord r = record(kFileDialogPathMustExist | kFileDialogNoValidate, "Browse For Folder");
    r.filter = "All Folders  *..\0*..\0";
    // This filter has a single pair, so the index of 2 set by record would point past it.
    r.filterIndex = 1;
    // The expected result ends in plain "Browse", so no extension is offered for it.
    r.defaultExt = nullptr;
    ASSERT_NE(getOpenFileName(r), 0);
    EXPECT_EQ(std::string(buffer), folder + "sub\\Browse");
    // The characters before nFileOffset are the folder with its backslash, which is the part such
    // a caller wants.
    EXPECT_EQ(std::string(buffer, r.nFileOffset), folder + "sub\\");
}

// Typing into the dialog as a user does: the name box takes a Linux path and
// Enter presses Ok.
struct Typing {
    std::string text;
};
// Called by the dialog code once the window is shown, while the test is still inside
// getOpenFileName. The context is the Typing object the test registered. A failed assertion here
// leaves this function only, not the test.
void typeIntoDialog(WindowH dialog, DialogKind, void* context) {
    auto* t = static_cast<Typing*>(context);
    WindowH name = getDlgItem(dialog, kFileDialogNameEditId);
    ASSERT_NE(name, kNoHandle);
    // The text is set in one go; the Enter that follows goes through the keyboard path, pressed
    // and released.
    setWindowText(name, t->text);
    inputKey(kVkReturn, true);
    inputKey(kVkReturn, false);
}

TEST_F(FileDialogs, KeysTypedIntoTheShownDialogChooseAFile) {
    setInteractiveDialogs(true);
    // Lives on the test's stack, which is enough because the hook runs during the call below and
    // TearDown unregisters it.
    Typing t{root.string() + "/take 1.wav"};
    setDialogShownHook(typeIntoDialog, &t);
    FileDialogRecord r = record(kFileDialogFileMustExist, "Open SoundFile");
    ASSERT_NE(getOpenFileName(r), 0);
    // The typed Linux path comes back in the program's form, with drive and backslashes.
    EXPECT_EQ(std::string(buffer), folder + "take 1.wav");
}

// The first box takes the queued No. The other two find the queue empty and return their default
// button: OK for a single button, and No as the second of Yes, No and Cancel.
TEST_F(FileDialogs, MessageBoxAnswersFromTheQueueOrWithItsDefault) {
    queueMessageBoxButton(kIdNo);
    EXPECT_EQ(messageBox(kNoHandle, "File Already Exists!", "WARNING!", kMbYesNo | 0x42030), kIdNo);
    EXPECT_EQ(messageBox(kNoHandle, "Start-up failed", "ERROR", kMbOk | kMbIconHand), kIdOk);
    EXPECT_EQ(messageBox(kNoHandle, "Keep?", "NOTICE!", kMbYesNoCancel | kMbDefButton2), kIdNo);
    auto asked = takeDialogRequests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, "File Already Exists!");
    EXPECT_EQ(asked[0].title, "WARNING!");
    EXPECT_TRUE(asked[0].answered);
    // A box that fell back to its default is still logged, but marked as not answered, so a test
    // can find questions it did not script.
    EXPECT_FALSE(asked[1].answered);
}

}  // namespace

namespace {

using namespace plat;

// Keys typed into a shown message box, in order.
struct BoxKeys {
    std::vector<std::uint32_t> keys;
    std::string caption;
};
// Runs when the box is shown, inside the messageBox call. It saves the caption for the test to
// check and then presses and releases each key in turn.
void pressIntoBox(WindowH box, DialogKind kind, void* context) {
    auto* k = static_cast<BoxKeys*>(context);
    // The same hook is called for each kind of dialog, so other kinds are left alone.
    if (kind != DialogKind::MessageBox) return;
    k->caption = getWindowText(box);
    for (std::uint32_t vk : k->keys) {
        inputKey(vk, true);
        inputKey(vk, false);
    }
}

TEST(MessageBoxWindow, KeysPressItsButtons) {
    struct Case {
        std::uint32_t style;
        std::vector<std::uint32_t> keys;
        int result;
    };
    // The letters press a button by its initial and Enter presses the default. In the Yes/No row
    // with two keys, Esc finds no button and leaves the box open, so the 'Y' after it decides the
    // result.
    const Case cases[] = {
        {kMbOk | kMbIconHand, {kVkReturn}, kIdOk},
        {kMbYesNo | kMbIconExclamation, {'N'}, kIdNo},
        {kMbYesNo | kMbDefButton2, {kVkReturn}, kIdNo},
        {kMbYesNo, {kVkEscape, 'Y'}, kIdYes},  // Esc has no way out of a Yes/No box
        {kMbYesNoCancel | kMbIconQuestion, {kVkEscape}, kIdCancel},
    };
    // This test has no fixture, so it empties the queue itself; the results must come from the
    // keys, not from a scripted answer.
    clearDialogAnswers();
    setInteractiveDialogs(true);
    for (const Case& c : cases) {
        // Made anew for each row and registered by address, so the hook has to be set again each
        // time round.
        BoxKeys k{c.keys, ""};
        setDialogShownHook(pressIntoBox, &k);
        EXPECT_EQ(messageBox(kNoHandle, "Path Does Not Exist!\nTry another.", "WARNING!", c.style), c.result)
            << std::hex << c.style;
        EXPECT_EQ(k.caption, "WARNING!");
    }
    // The registered address belongs to a loop variable that is gone by now, so the hook is
    // removed, and headless mode is restored for later tests.
    setDialogShownHook(nullptr, nullptr);
    setInteractiveDialogs(false);
    // Discards what these boxes may have logged, so that a later test counts its own requests.
    takeDialogRequests();
}

}  // namespace
