// Scripted answers for the dialogs, so tests can drive code that asks the user
// for a file, a folder or a button. An answer is queued before the code runs;
// the next dialog takes it instead of waiting for input, and goes through the
// same checks as a real Ok: the hook is asked, overwrite is asked, a refused
// name takes the next queued answer (or cancels when there is none). Every
// dialog also records what it was asked, answered or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plat {

enum class DialogKind : std::uint8_t { Open, Save, Folder, MessageBox };

struct DialogAnswer {
    bool cancel = false;
    // One path, or several (an Open dialog with multiple selection). Program
    // form ("Z:\tmp\a.wav") or a Linux path; names without a folder are taken
    // in the folder the dialog opened at.
    std::vector<std::string> paths;
    int button = 0;  // for a message box: the result to return (1 Ok, 2 Cancel, 6 Yes, 7 No)
};

struct DialogRequest {
    DialogKind kind = DialogKind::Open;
    std::string title;       // caption of a message box
    std::string text;        // message-box text
    std::string folder;      // the folder it opened at
    std::string initialName;
    std::uint32_t filterIndex = 0;
    std::vector<std::string> filterDescriptions;
    std::string defaultExt;
    std::uint32_t flags = 0;  // record flags or message-box style
    bool answered = false;    // a queued answer was used
};

void queueDialogAnswer(DialogAnswer answer);
void queueDialogPath(std::string path);
void queueDialogCancel();
void queueMessageBoxButton(int button);
void clearDialogAnswers();
std::size_t queuedDialogAnswers();

// What the dialogs were asked since the last call (the latest 256), oldest first.
std::vector<DialogRequest> takeDialogRequests();

// While set, a dialog with nothing queued is shown and waits for input as it
// would for a user; otherwise (the default in headless mode) it cancels at
// once, so a test that forgot an answer fails instead of hanging.
void setInteractiveDialogs(bool on);
bool interactiveDialogs();

// Called with the dialog window once a dialog is shown and waiting for input,
// from inside its modal loop, so a test can click and type into it.
using DialogShownHook = void (*)(WindowH dialog, DialogKind kind, void* context);
void setDialogShownHook(DialogShownHook hook, void* context);

// ---- For the dialog implementations.
bool takeDialogAnswer(DialogKind kind, DialogAnswer& answer);
void recordDialogRequest(const DialogRequest& request);
void notifyDialogShown(WindowH dialog, DialogKind kind);

}  // namespace plat
