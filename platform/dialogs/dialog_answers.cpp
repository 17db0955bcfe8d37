// The queue of scripted dialog answers and the log of what dialogs asked.
// One queue in the order the questions come, so a Save followed by its
// overwrite question takes a path and then a button.
#include "platform/dialogs/dialog_answers.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

namespace plat {
namespace {

// One mutex guards all the fields. It is not recursive, so no function here calls another that
// locks while holding it.
struct AnswerState {
    std::mutex lock;
    std::deque<DialogAnswer> answers;
    std::vector<DialogRequest> requests;
    // Empty until setInteractiveDialogs() or the first interactiveDialogs() decides.
    std::optional<bool> interactive;
    DialogShownHook shown = nullptr;
    void* shownContext = nullptr;
};

// Never deleted, so dialogs used while static objects are being destroyed still find it.
AnswerState& state() {
    static AnswerState* s = new AnswerState;
    return *s;
}

// A cancel suits any dialog. A button of 0 counts as no button, and the file and folder kinds need
// at least one path.
bool fits(const DialogAnswer& a, DialogKind kind) {
    if (a.cancel) return true;
    if (kind == DialogKind::MessageBox) return a.button != 0;
    return !a.paths.empty();
}

// A non-empty ZV_DISPLAY decides alone, and only "sdl" means windows are shown. Otherwise it is
// enough that DISPLAY or WAYLAND_DISPLAY is set, whatever its value.
bool displayShowsWindows() {
    const char* mode = std::getenv("ZV_DISPLAY");
    if (mode && *mode) return std::string_view(mode) == "sdl";
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

void queueDialogAnswer(DialogAnswer answer) {
    std::lock_guard guard(state().lock);
    state().answers.push_back(std::move(answer));
}

void queueDialogPath(std::string path) {
    DialogAnswer a;
    a.paths.push_back(std::move(path));
    queueDialogAnswer(std::move(a));
}

void queueDialogCancel() {
    DialogAnswer a;
    a.cancel = true;
    queueDialogAnswer(std::move(a));
}

void queueMessageBoxButton(int button) {
    DialogAnswer a;
    a.button = button;
    queueDialogAnswer(std::move(a));
}

void clearDialogAnswers() {
    std::lock_guard guard(state().lock);
    state().answers.clear();
}

std::size_t queuedDialogAnswers() {
    std::lock_guard guard(state().lock);
    return state().answers.size();
}

std::vector<DialogRequest> takeDialogRequests() {
    std::lock_guard guard(state().lock);
    std::vector<DialogRequest> out;
    out.swap(state().requests);
    return out;
}

void setInteractiveDialogs(bool on) {
    std::lock_guard guard(state().lock);
    state().interactive = on;
}

bool interactiveDialogs() {
    std::lock_guard guard(state().lock);
    // The environment is read once; later changes to it have no effect, but
    // setInteractiveDialogs() still overrides the result.
    if (!state().interactive) state().interactive = displayShowsWindows();
    return *state().interactive;
}

void setDialogShownHook(DialogShownHook hook, void* context) {
    std::lock_guard guard(state().lock);
    state().shown = hook;
    state().shownContext = context;
}

// Only the front answer is considered. One of the wrong kind stays queued and blocks those behind
// it: with a path in front, a message box gets false and the path waits for the next file dialog.
bool takeDialogAnswer(DialogKind kind, DialogAnswer& answer) {
    std::lock_guard guard(state().lock);
    if (state().answers.empty() || !fits(state().answers.front(), kind)) return false;
    answer = std::move(state().answers.front());
    state().answers.pop_front();
    return true;
}

void recordDialogRequest(const DialogRequest& request) {
    std::lock_guard guard(state().lock);
    // Kept for tests to read; a program that never reads keeps only the latest.
    auto& requests = state().requests;
    if (requests.size() >= 256) requests.erase(requests.begin());
    requests.push_back(request);
}

// The hook is copied under the lock but called without it, because a hook that queues an answer
// locks the same mutex and would otherwise deadlock.
void notifyDialogShown(WindowH dialog, DialogKind kind) {
    DialogShownHook hook;
    void* context;
    {
        std::lock_guard guard(state().lock);
        hook = state().shown;
        context = state().shownContext;
    }
    if (hook) hook(dialog, kind, context);
}

}  // namespace plat
