// The Open and Save dialogs as our own modal window: the folder shown in an
// edit box with an Up button, the folder's sub-folders and matching files in
// a list, the name box, the file-type box, and Ok and Cancel. A hook child
// window carries the record's hook, which the dialog calls when it is ready,
// when a name is about to be accepted and when it goes away. A scripted
// answer (dialog_answers.h) is put through the same acceptance as Ok.
#include "platform/dialogs/file_dialog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/controls/control_messages.h"
#include "platform/controls/controls.h"
#include "platform/controls/listbox_model.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/dialogs/dialog_window.h"
#include "platform/dialogs/message_box.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace plat {
namespace {

constexpr const char* kDialogClass = "ZvFileDialog";
constexpr const char* kHookClass = "ZvFileDialogHook";
constexpr std::uint32_t kUpButtonId = 0x0480 + 0x20;

// What each list line stands for, kept in its data word.
constexpr std::uintptr_t kLineFile = 0, kLineFolder = 1, kLineParent = 2;

// The state of one open dialog. It lives on the stack of runDialog(), and the window procedure
// reaches it through dialogsByWindow(). Handlers end the dialog by setting done and result; they
// never destroy the window themselves.
struct FileDialog {
    FileDialogRecord* record = nullptr;
    bool save = false;
    DialogKind kind = DialogKind::Open;
    std::vector<FileTypeFilter> filters;
    // The caller's record counts from 1, so the index is converted on the way in and out.
    int filterIndex = 0;  // 0-based
    std::string folder;   // program form, with its trailing backslash
    WindowH window = kNoHandle;
    WindowH hook = kNoHandle;
    // Written by setDialogMessageResult() while the hook runs, and cleared before each hook call.
    LResult hookResult = 0;
    bool done = false;
    int result = 0;
};

// Guards the map below. It must not be held while sending messages, since dialogProc() takes it
// through dialogOf().
std::mutex& dialogLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<WindowH, FileDialog*>& dialogsByWindow() {
    static auto* m = new std::map<WindowH, FileDialog*>;
    return *m;
}

// Null for a window not in the map, as during createWindow(), before runDialog() has entered the
// new handle.
FileDialog* dialogOf(WindowH window) {
    std::lock_guard guard(dialogLock());
    auto it = dialogsByWindow().find(window);
    return it == dialogsByWindow().end() ? nullptr : it->second;
}

// An empty folder stays empty, so that it does not turn into a lone backslash.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

// False also when the path has no host form or the lookup fails; the error_code overload reports
// failure without throwing.
bool hostIsFolder(const std::string& programPath) {
    std::string host;
    if (!hostPathFromProgramPath(programPath, host)) return false;
    std::error_code ec;
    return std::filesystem::is_directory(host, ec);
}

bool hostExists(const std::string& programPath) {
    std::string host;
    if (!hostPathFromProgramPath(programPath, host)) return false;
    std::error_code ec;
    return std::filesystem::exists(host, ec);
}

WindowH item(const FileDialog& d, std::uint32_t id) { return getDlgItem(d.window, id); }

// Clearing hookResult first keeps the answer to an earlier notification from being taken for the
// answer to this one.
std::uintptr_t callHook(FileDialog& d, std::uint32_t message, WParam w, LParam l) {
    if (!d.record->hook || !(d.record->flags & kFileDialogEnableHook)) return 0;
    d.hookResult = 0;
    return d.record->hook(d.hook, message, w, l);
}

// The notification is on this stack frame, so the hook may use the pointer only until it returns.
std::uintptr_t notifyHook(FileDialog& d, std::int32_t code) {
    FileDialogNotify n{d.hook, code, d.record};
    return callHook(d, kDialogNotifyMessage, 0, LParam(&n));
}

// Lists the folder: the way up, sub-folders, then the files of the chosen type.
void fillList(FileDialog& d) {
    WindowH list = item(d, kFileDialogListId);
    // Redrawing is off while the list is refilled and is switched on again once the last line is
    // in.
    sendMessage(list, kMsgSetRedraw, 0, 0);
    sendMessage(list, kListResetContent, 0, 0);
    std::vector<std::string> folders, files;
    std::string host;
    if (hostPathFromProgramPath(d.folder, host)) {
        std::error_code ec;
        // Any error ends the walk without an exception: an unreadable folder lists no entries, but
        // the line for going up is still added.
        for (std::filesystem::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.') continue;  // hidden, as a desktop user expects
            // A separate error code, so that one entry whose type cannot be read does not end the
            // walk; it is then treated as a file.
            std::error_code ec2;
            if (it->is_directory(ec2))
                folders.push_back(name);
            else if (d.filters.empty() || matchesAnyPattern(name, d.filters[std::size_t(d.filterIndex)].patterns))
                files.push_back(name);
        }
    }
    // The list box is created without a sorting style and keeps the order of adding, so names are
    // sorted here with the comparison that sorted lists use. That lets folders stay ahead of
    // files.
    auto byName = [](const std::string& a, const std::string& b) { return compareListText(a, b) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    auto add = [&](const std::string& text, std::uintptr_t kind) {
        LResult at = sendMessage(list, kListAddString, 0, LParam(text.c_str()));
        if (at >= 0) sendMessage(list, kListSetItemData, WParam(at), LParam(kind));
    };
    // A drive root such as "Z:\" is three characters long and has no parent to offer.
    if (d.folder.size() > 3) add("[..]", kLineParent);
    for (const std::string& f : folders) add("[" + f + "]", kLineFolder);
    for (const std::string& f : files) add(f, kLineFile);
    sendMessage(list, kMsgSetRedraw, 1, 0);
    setWindowText(item(d, kFileDialogFolderId), d.folder);
}

void goToFolder(FileDialog& d, const std::string& folder) {
    d.folder = withSlash(folder);
    fillList(d);
    notifyHook(d, kFileDialogFolderChange);
}

// The trailing backslash is dropped first, so the search finds the one before the last folder:
// "Z:\music\old\" becomes "Z:\music\old", then "Z:\music\".
void goUp(FileDialog& d) {
    if (d.folder.size() <= 3) return;
    std::string f = d.folder.substr(0, d.folder.size() - 1);
    goToFolder(d, f.substr(0, f.find_last_of('\\') + 1));
}

// Names in the name box: one name or path, or several in double quotes.
std::vector<std::string> typedNames(const std::string& text) {
    std::vector<std::string> out;
    // Without quotes the whole text is one name, spaces included. It may be empty; accept() skips
    // blank names.
    if (text.find('"') == std::string::npos) {
        out.push_back(text);
        return out;
    }
    std::size_t p = 0;
    // Takes the quotes in pairs: "a.wav" "b.wav" gives two names. Text between the pairs, an empty
    // pair and a last quote without a partner are ignored.
    while ((p = text.find('"', p)) != std::string::npos) {
        std::size_t e = text.find('"', p + 1);
        if (e == std::string::npos) break;
        if (e > p + 1) out.push_back(text.substr(p + 1, e - p - 1));
        p = e + 1;
    }
    return out;
}

// True only when the message box returns the button given as yes.
bool ask(FileDialog& d, const std::string& text, std::uint32_t style, int yes) {
    return messageBox(d.window, text, d.record->title ? d.record->title : (d.save ? "Save As" : "Open"), style) == yes;
}

// The acceptance of Ok: true when the dialog is done. A scripted folder
// stands for that folder with the name in the box (the folder picker's way).
bool accept(FileDialog& d, const std::vector<std::string>& typed, bool scripted) {
    FileDialogRecord& r = *d.record;
    std::vector<std::string> paths;
    for (const std::string& t : typed) {
        // Blank names are skipped. If nothing else was typed, the dialog simply stays open without
        // a message.
        if (t.find_first_not_of(" \t") == std::string::npos) continue;
        std::string p = resolveTypedPath(t, d.folder);
        if (p.empty()) {
            ask(d, "The path \"" + t + "\" is not on any drive.", kMbOk | kMbIconExclamation, kIdOk);
            return false;
        }
        paths.push_back(p);
    }
    if (paths.empty()) return false;
    if (paths.size() == 1) {
        const std::string& p = paths[0];
        std::string name = p.substr(p.find_last_of('\\') + 1);
        if (name.find_first_of("*?") != std::string::npos) {
            // A pattern shows the matching files instead of choosing one.
            FileTypeFilter f{name, {name}};
            d.filters.push_back(f);
            // The pattern becomes an extra filter in d.filters but gets no line in the type box;
            // picking a type there sets the index back to one of the listed filters.
            d.filterIndex = int(d.filters.size() - 1);
            // What precedes the pattern is the folder to show: "Z:\music\*.wav" without its last
            // five characters leaves "Z:\music\".
            goToFolder(d, p.substr(0, p.size() - name.size()));
            return false;
        }
        // A folder is opened rather than returned, so pressing Ok on a folder name browses into
        // it.
        if (p.back() == '\\' || hostIsFolder(p)) {
            goToFolder(d, p);
            // Read after goToFolder(), so a name the hook sets in answer to the folder change is
            // the one used.
            std::string boxed = getWindowText(item(d, kFileDialogNameEditId));
            if (!scripted || boxed.empty()) return false;
            // A scripted "Z:\out" with "a.wav" in the box is accepted as "Z:\out\a.wav". Passing
            // false for scripted ends the recursion: if the joined path is itself a folder, it is
            // only opened.
            return accept(d, {d.folder + boxed}, false);
        }
    }
    std::string folder, name;
    std::vector<std::string> names;
    for (std::string& p : paths) {
        std::string ext = r.defaultExt ? r.defaultExt : "";
        // An existing file is opened under the name typed; a missing one, and any name being
        // saved, goes through withDefaultExtension(). The result is written back to p, so the
        // checks below test the final path.
        if (!hostExists(p) || d.save) p = withDefaultExtension(p, ext);
        std::string f;
        splitProgramPath(p, f, name);
        // The folder is still empty for the first path, which therefore sets the one that the
        // others must match.
        if (!folder.empty() && !equalNoCase(f, folder)) {
            ask(d, "Several files must come from one folder.", kMbOk | kMbIconExclamation, kIdOk);
            return false;
        }
        folder = f;
        names.push_back(name);
        // Requiring the file implies requiring its folder, and checking the folder first gives the
        // more exact message.
        if ((r.flags & (kFileDialogPathMustExist | kFileDialogFileMustExist)) && !hostIsFolder(folder)) {
            ask(d, folder + "\nThe folder does not exist. Check the path and try again.", kMbOk | kMbIconExclamation,
                kIdOk);
            return false;
        }
        if ((r.flags & kFileDialogFileMustExist) && !hostExists(p)) {
            ask(d, p + "\nFile not found. Check the file name and try again.", kMbOk | kMbIconExclamation, kIdOk);
            return false;
        }
        // Asked separately for each path that exists. Any answer but Yes returns to the open
        // dialog with nothing stored in the record.
        if (d.save && (r.flags & kFileDialogOverwritePrompt) && hostExists(p) &&
            !ask(d, p + " already exists.\nDo you want to replace it?", kMbYesNo | kMbIconExclamation, kIdYes))
            return false;
    }
    // Cut only after the checks, so a bad second name is still reported even when just the first
    // will be returned.
    if (names.size() > 1 && !(r.flags & kFileDialogAllowMultiSelect)) names.resize(1);
    // A result that cannot be stored ends the dialog with 0 instead of letting the user try
    // another name.
    if (!storeFileDialogResult(r, folder, names)) {
        d.done = true;
        d.result = 0;
        return true;
    }
    // Back to counting from 1, as the record does.
    r.filterIndex = std::uint32_t(std::min<std::size_t>(std::size_t(d.filterIndex), d.filters.size()) + 1);
    // The hook sees the chosen path in the buffer and may keep the dialog open.
    if (notifyHook(d, kFileDialogFileOk) != 0 && d.hookResult != 0) return false;
    // Reached unless the hook both returned nonzero and set a nonzero result through
    // setDialogMessageResult(); either one alone does not keep the dialog open.
    d.done = true;
    d.result = 1;
    return true;
}

// The return value can be ignored, because accept() sets done itself when the dialog is finished.
void acceptTyped(FileDialog& d) { accept(d, typedNames(getWindowText(item(d, kFileDialogNameEditId))), false); }

void listSelectionChanged(FileDialog& d) {
    WindowH list = item(d, kFileDialogListId);
    LResult count = sendMessage(list, kListGetSelCount, 0, 0);
    std::vector<std::int32_t> picked;
    // A single-selection list answers the count with an error, which tells the two list styles
    // apart without looking at the record's flags.
    if (count == kListErr) {
        LResult sel = sendMessage(list, kListGetCurSel, 0, 0);
        if (sel >= 0) picked.push_back(std::int32_t(sel));
    } else if (count > 0) {
        picked.resize(std::size_t(count));
        sendMessage(list, kListGetSelItems, WParam(count), LParam(picked.data()));
    }
    std::vector<std::string> files;
    for (std::int32_t i : picked) {
        // Folder lines and the way up never reach the name box, so with multiple selection only
        // the files among the chosen lines are used.
        if (sendMessage(list, kListGetItemData, WParam(i), 0) != LResult(kLineFile)) continue;
        std::string text(std::size_t(sendMessage(list, kListGetTextLen, WParam(i), 0)), '\0');
        sendMessage(list, kListGetText, WParam(i), LParam(text.data()));
        files.push_back(text);
    }
    // Choosing only folders leaves the typed name as it was and does not notify the hook.
    if (files.empty()) return;
    // One name goes in bare; several are quoted and separated by spaces, the form typedNames()
    // splits again.
    std::string box = files.size() == 1 ? files[0] : std::string();
    if (files.size() > 1)
        for (const std::string& f : files) box += (box.empty() ? "\"" : " \"") + f + "\"";
    setWindowText(item(d, kFileDialogNameEditId), box);
    notifyHook(d, kFileDialogSelectionChange);
}

void listDoubleClicked(FileDialog& d) {
    WindowH list = item(d, kFileDialogListId);
    // The caret is a single line in both list styles, whereas an extended selection may hold
    // several.
    LResult caret = sendMessage(list, kListGetCaretIndex, 0, 0);
    LResult kind = sendMessage(list, kListGetItemData, WParam(caret), 0);
    if (kind == LResult(kLineParent)) {
        goUp(d);
    } else if (kind == LResult(kLineFolder)) {
        std::string text(std::size_t(sendMessage(list, kListGetTextLen, WParam(caret), 0)), '\0');
        sendMessage(list, kListGetText, WParam(caret), LParam(text.data()));
        // Takes off the brackets fillList() put around the name, one character at each end:
        // "[old]" gives "old", and a folder named "[x]", shown as "[[x]]", keeps its own.
        goToFolder(d, d.folder + text.substr(1, text.size() - 2));
    } else {
        // A file line is accepted through the name box, which the selection change has already
        // filled.
        acceptTyped(d);
    }
}

// Places the two bottom rows upward from the lower edge and gives the list what remains. A client
// height of 380 puts the type row at 348, the name row at 318, and the list from 38 with a height
// of 274.
void layout(FileDialog& d) {
    Rect c;
    getClientRect(d.window, c);
    const std::int32_t m = 8, h = 24, label = 92, button = 88;
    std::int32_t right = c.right - m;
    std::int32_t typeY = c.bottom - m - h, nameY = typeY - 6 - h;
    auto place = [&](std::uint32_t id, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t hh) {
        // Widths and heights stay at least 1, even when the client area is too small for the
        // arithmetic above.
        moveWindow(item(d, id), x, y, std::max(w, 1), std::max(hh, 1), true);
    };
    place(kFileDialogFolderLabelId, m, m + 3, label - 4, h - 4);
    place(kFileDialogFolderId, m + label, m, right - button - 8 - m - label, h);
    place(kUpButtonId, right - button, m, button, h);
    place(kFileDialogListId, m, m + h + 6, right - m, nameY - 6 - (m + h + 6));
    place(kFileDialogNameLabelId, m, nameY + 3, label - 4, h - 4);
    place(kFileDialogNameEditId, m + label, nameY, right - button - 8 - m - label, h);
    place(kFileDialogOkId, right - button, nameY, button, h);
    place(kFileDialogTypeLabelId, m, typeY + 3, label - 4, h - 4);
    // The height of a drop-down combo box includes its opened list, hence 200 rather than the row
    // height.
    place(kFileDialogTypeComboId, m + label, typeY, right - button - 8 - m - label, 200);
    place(kFileDialogCancelId, right - button, typeY, button, h);
}

LResult dialogProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    FileDialog* d = dialogOf(window);
    // Messages sent while the window is being created arrive before it is in the map and get the
    // default handling.
    if (!d) return defWindowProc(window, message, w, l);
    switch (message) {
    case kMsgSize: layout(*d); return 0;
    case kMsgClose:
        // Only marks the end. runDialog() destroys the window later, after the hook has had its
        // destroy message.
        d->done = true;
        d->result = 0;
        return 0;
    case kMsgCommand: {
        std::uint16_t id = lowWord(w), code = highWord(w);
        if (id == kFileDialogOkId && code == kButtonNotifyClicked) acceptTyped(*d);
        if (id == kFileDialogCancelId && code == kButtonNotifyClicked) {
            d->done = true;
            d->result = 0;
        }
        if (id == kUpButtonId && code == kButtonNotifyClicked) goUp(*d);
        if (id == kFileDialogListId && code == kListNotifySelChange) listSelectionChanged(*d);
        if (id == kFileDialogListId && code == kListNotifyDblClk) listDoubleClicked(*d);
        if (id == kFileDialogTypeComboId && code == kComboNotifySelChange) {
            LResult sel = sendMessage(item(*d, kFileDialogTypeComboId), kComboGetCurSel, 0, 0);
            // The type box lists the filters in the order of d.filters, so its line number is the
            // filter index.
            if (sel >= 0 && std::size_t(sel) < d->filters.size()) {
                d->filterIndex = int(sel);
                fillList(*d);
            }
        }
        return 0;
    }
    case kMsgGetMinMaxInfo: {
        auto* mmi = reinterpret_cast<MinMaxInfo*>(l);
        // Keeps the user from sizing the window below what the rows of layout() need.
        mmi->minTrackSize = Point{420, 260};
        return 0;
    }
    default: return defWindowProc(window, message, w, l);
    }
}

// The record's hook is not called from here but directly by callHook(). This window gives the hook
// a handle whose parent is the dialog.
LResult hookWindowProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    return defWindowProc(window, message, w, l);
}

void registerClasses() {
    static std::once_flag once;
    // The classes are registered once per process, also when dialogs are opened from several
    // threads.
    std::call_once(once, [] {
        registerStandardControls();
        registerDialogClass(kDialogClass, dialogProc, 0);
        registerDialogClass(kHookClass, hookWindowProc, 0, true);
    });
}

// Controls are made at a nominal size and placed by layout() afterwards. The order of creation
// matters: dialogKey() derives the Tab order from it.
void createControls(FileDialog& d) {
    auto make = [&](const char* cls, const char* text, std::uint32_t style, std::uint32_t id) {
        return createWindow(0, cls, text, kStyleChild | kStyleVisible | style, 0, 0, 10, 10, d.window, id, kNoHandle,
                            nullptr);
    };
    // The folder is shown, not edited: the name box takes typed folders, and
    // the name box stays the dialog's first edit box, as hooks expect.
    make("STATIC", "Look in:", 0, kFileDialogFolderLabelId);
    make("STATIC", "", 0, kFileDialogFolderId);
    make("BUTTON", "&Up", kButtonStylePush, kUpButtonId);
    std::uint32_t listStyle = kStyleBorder | kStyleVScroll | kListStyleNotify | kListStyleNoIntegralHeight;
    if (d.record->flags & kFileDialogAllowMultiSelect) listStyle |= kListStyleExtendedSel;
    make("LISTBOX", "", listStyle, kFileDialogListId);
    make("STATIC", "File &name:", 0, kFileDialogNameLabelId);
    make("EDIT", "", kStyleBorder | kEditStyleAutoHScroll, kFileDialogNameEditId);
    make("BUTTON", d.save ? "&Save" : "&Open", kButtonStyleDefPush, kFileDialogOkId);
    make("STATIC", "Files of &type:", 0, kFileDialogTypeLabelId);
    WindowH types = make("COMBOBOX", "", kComboStyleDropDownList | kStyleVScroll, kFileDialogTypeComboId);
    make("BUTTON", "Cancel", kButtonStylePush, kFileDialogCancelId);
    for (const FileTypeFilter& f : d.filters) sendMessage(types, kComboAddString, 0, LParam(f.description.c_str()));
    // Selects the line of the starting filter, so the box agrees with the files fillList() shows.
    sendMessage(types, kComboSetCurSel, WParam(d.filterIndex), 0);
    // Created without the visible style, so Tab passes over it.
    d.hook = createWindow(0, kHookClass, "", kStyleChild, 0, 0, 0, 0, d.window, 0, kNoHandle, nullptr);
}

// A key the dialog takes before its controls: Enter presses Ok (or, in the
// folder box, opens that folder), Esc cancels.
bool dialogKey(FileDialog& d, const Message& msg) {
    if (msg.message != kMsgKeyDown) return false;
    if (msg.wParam == kVkEscape) {
        WindowH combo = item(d, kFileDialogTypeComboId);
        // With the type list open, Esc is left to the combo box instead of cancelling the whole
        // dialog; Enter is treated the same way below.
        if (sendMessage(combo, kComboGetDroppedState, 0, 0)) return false;
        d.done = true;
        d.result = 0;
        return true;
    }
    if (msg.wParam == kVkReturn) {
        if (sendMessage(item(d, kFileDialogTypeComboId), kComboGetDroppedState, 0, 0)) return false;
        acceptTyped(d);
        // Returning true keeps the key from being dispatched, so the focused control does not act
        // on it as well.
        return true;
    }
    if (msg.wParam == kVkTab) {
        // Tab walks the controls in their order of creation (the enumeration
        // gives the topmost, the last made, first).
        std::vector<WindowH> order;
        enumChildWindows(d.window, [&](WindowH c) {
            // The parent test drops windows that belong to a control rather than to the dialog,
            // and labels are left out because they take no input.
            if (getParent(c) == d.window && isWindowEnabled(c) && isWindowVisible(c) && getClassName(c) != "STATIC")
                order.push_back(c);
            return true;
        });
        if (order.empty()) return true;
        std::reverse(order.begin(), order.end());
        auto it = std::find(order.begin(), order.end(), getFocus());
        bool back = getKeyState(kVkShift) < 0;
        std::size_t i = it == order.end() ? 0 : std::size_t(it - order.begin());
        // Wraps at both ends: with six controls, going back from index 0 gives (0 + 5) % 6 = 5.
        // When the focus is on none of them, Tab goes to the first and Shift+Tab to the last.
        i = back ? (i + order.size() - 1) % order.size() : (it == order.end() ? 0 : (i + 1) % order.size());
        setFocus(order[i]);
        return true;
    }
    return false;
}

// Runs one dialog from start to end: the window is built and the hook informed, then queued
// answers are tried, and only if none was used may the dialog wait for the user. Returns 1 once a
// result has been stored, otherwise 0; the thread's dialog error tells a failed start from a
// cancel.
int runDialog(FileDialogRecord& r, bool save) {
    setDialogErrorForThread(kDialogErrorNone);
    if (!r.file || r.fileSize == 0) {
        setDialogErrorForThread(kDialogErrorBufferTooSmall);
        return 0;
    }
    registerClasses();
    FileDialog d;
    d.record = &r;
    d.save = save;
    d.kind = save ? DialogKind::Save : DialogKind::Open;
    d.filters = parseFileTypeFilter(r.filter);
    // An index of 0 means the first filter and one past the end means the last: 9 with three
    // filters becomes 3, kept as 2.
    d.filterIndex = d.filters.empty() ? 0 : int(std::clamp<std::uint32_t>(r.filterIndex ? r.filterIndex : 1, 1,
                                                                           std::uint32_t(d.filters.size())) - 1);
    // The start: a folder in the name buffer wins over the initial folder.
    std::string initialName(r.file, strnlen(r.file, r.fileSize));
    std::string start = r.initialDir && *r.initialDir ? r.initialDir : currentFolder();
    std::string resolved = initialName.empty() ? std::string() : resolveTypedPath(initialName, withSlash(start));
    // Only a name with a separator moves the start: "Z:\music\a.wav" opens in its folder with
    // "a.wav" in the box, while a bare name stays with the initial folder.
    if (!resolved.empty() && initialName.find_first_of("\\/") != std::string::npos) {
        splitProgramPath(resolved, start, initialName);
    }
    start = resolveTypedPath(withSlash(start), withSlash(currentFolder()));
    // A start that cannot be resolved or is not a folder falls back to the current folder rather
    // than failing the call.
    if (start.empty() || !hostIsFolder(start)) start = currentFolder();
    d.folder = withSlash(start);

    DialogRequest request;
    request.kind = d.kind;
    request.title = r.title ? r.title : "";
    request.folder = d.folder;
    request.initialName = initialName;
    request.filterIndex = std::uint32_t(d.filterIndex + 1);
    for (const FileTypeFilter& f : d.filters) request.filterDescriptions.push_back(f.description);
    request.defaultExt = r.defaultExt ? r.defaultExt : "";
    request.flags = r.flags;

    Size screen = screenSize();
    const std::int32_t width = 600, height = 420;
    d.window = createWindow(kExStyleDialogModalFrame, kDialogClass, request.title.empty() ? (save ? "Save As" : "Open") : request.title,
                            kStylePopup | kStyleCaption | kStyleSysMenu | kStyleThickFrame | kStyleClipChildren,
                            (screen.cx - width) / 2, (screen.cy - height) / 2, width, height, r.owner, 0, kNoHandle,
                            nullptr);
    if (!d.window) {
        setDialogErrorForThread(kDialogErrorInit);
        return 0;
    }
    {
        std::lock_guard guard(dialogLock());
        // Entered before the controls are made, so their notifications already find the dialog.
        // The lock ends with this block because handling those notifications takes it again.
        dialogsByWindow()[d.window] = &d;
    }
    createControls(d);
    layout(d);
    fillList(d);
    // Set before the hook is told, so the hook finds the initial name in place and can replace it.
    setWindowText(item(d, kFileDialogNameEditId), initialName);
    callHook(d, kDialogInitMessage, 0, LParam(&r));
    notifyHook(d, kFileDialogInitDone);
    // Remembered so that an owner that was already disabled, perhaps by another modal window, is
    // not enabled at the end.
    bool ownerWasEnabled = r.owner && isWindowEnabled(r.owner);
    if (ownerWasEnabled) enableWindow(r.owner, false);
    showWindow(d.window, kShowNormal);
    setFocus(item(d, kFileDialogNameEditId));
    // Selects the whole name, so that typing replaces it.
    sendMessage(item(d, kFileDialogNameEditId), kEditSetSel, 0, WParam(-1));

    DialogAnswer answer;
    bool answered = false;
    // An answer that accept() refuses leaves done unset and the next one is tried. The loop also
    // stops at an answer meant for another kind of dialog, which stays queued.
    while (!d.done && takeDialogAnswer(d.kind, answer)) {
        answered = true;
        if (answer.cancel) {
            d.done = true;
            d.result = 0;
            break;
        }
        accept(d, answer.paths, true);
    }
    request.answered = answered;
    // A dialog that has used an answer never waits for input, even in interactive mode; running
    // out of answers cancels it.
    if (!d.done && (answered || !interactiveDialogs())) {
        d.done = true;  // nothing (more) to answer with: cancelled
        d.result = 0;
    }
    if (!d.done) {
        notifyDialogShown(d.window, d.kind);
        while (!d.done) {
            Message msg;
            // Takes messages for any window of this thread, so the program's other windows keep
            // working while the dialog is open.
            int got = getMessage(msg, kNoHandle, 0, 0);
            if (got <= 0) {
                // A quit message is posted again so that the program's own loop sees it too. The
                // dialog ends with result 0, as it does when getMessage() fails.
                if (got == 0) postQuitMessage(int(msg.wParam));
                break;
            }
            if (isChild(d.window, msg.window) || msg.window == d.window)
                if (dialogKey(d, msg)) continue;
            translateMessage(msg);
            dispatchMessage(msg);
        }
    }
    recordDialogRequest(request);
    // The hook hears of the end while the dialog and its controls still exist and can be read.
    callHook(d, kDialogDestroyMessage, 0, 0);
    // The owner is enabled before the dialog is destroyed, since a disabled window could not take
    // over the activation and it might go to some other window.
    if (ownerWasEnabled) enableWindow(r.owner, true);
    destroyWindow(d.window);
    {
        std::lock_guard guard(dialogLock());
        // Removed only after destroyWindow(), so messages sent during destruction still find the
        // dialog, but before returning, because the map points into this stack frame.
        dialogsByWindow().erase(d.window);
    }
    // Checked again because the owner may have been destroyed while the dialog was open.
    if (r.owner && isWindow(r.owner)) setActiveWindow(r.owner);
    return d.result;
}

}  // namespace

int getOpenFileName(FileDialogRecord& record) { return runDialog(record, false); }
int getSaveFileName(FileDialogRecord& record) { return runDialog(record, true); }

// For use by a hook while it handles a notification: callHook() clears the value beforehand and
// accept() reads it right after. A window that is no dialog's hook window changes nothing.
void setDialogMessageResult(WindowH hookWindow, LResult result) {
    std::lock_guard guard(dialogLock());
    for (auto& [window, d] : dialogsByWindow())
        if (d->hook == hookWindow) d->hookResult = result;
}

}  // namespace plat
