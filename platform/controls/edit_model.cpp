// Single-line edit rules. Text that would pass the limit is cut to fit and
// reported, so a parent can tell the user; a numbers-only edit takes digits
// only, typed or pasted, so a numeric field never holds a letter.
#include "platform/controls/edit_model.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/ui/messages.h"

namespace plat {
namespace {

// Text held inside the process, with a lock because edits on different threads may copy and paste
// at once.
struct Clipboard {
    std::mutex lock;
    std::string text;
};
// Never deleted, so the lock and the text stay usable while other statics are destroyed at exit.
Clipboard& clipboard() {
    static Clipboard* c = new Clipboard;
    return *c;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The cast matters: isalnum is undefined for negative values, which bytes above 127 have where
// char is signed.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

void setClipboardText(std::string_view text) {
    std::lock_guard guard(clipboard().lock);
    clipboard().text = std::string(text);
}

// Returns a copy made under the lock, so paste works on text that another thread's copy cannot
// change halfway.
std::string clipboardText() {
    std::lock_guard guard(clipboard().lock);
    return clipboard().text;
}

// Keeps the part before the first CR or LF; without one, the whole text is taken. Neither the
// length limit nor the digits rule is applied here.
void EditModel::setText(std::string_view text) {
    text_ = std::string(text.substr(0, text.find_first_of("\r\n")));
    caret_ = anchor_ = 0;
    scroll_ = 0;
    modified_ = false;
}

void EditModel::setSelection(int start, int end) {
    std::size_t n = text_.size();
    if (start < 0) {
        anchor_ = caret_;
        return;
    }
    std::size_t s = std::min<std::size_t>(std::size_t(start), n);
    std::size_t e = end < 0 ? n : std::min<std::size_t>(std::size_t(end), n);
    // Start may lie beyond end: (4, 2) puts the anchor at 4 and the caret at 2, and selectionStart
    // and selectionEnd still report 2 and 4.
    anchor_ = s;
    caret_ = e;
}

// The single place where editing changes the text; typing, deleting, cutting and pasting end here.
// It does not test read-only, so callers that must respect it do so first.
EditResult EditModel::replaceSelection(std::string_view text, bool checkNumbers) {
    EditResult r;
    std::string insert;
    for (char c : text) {
        if (c == '\r' || c == '\n') break;  // one line only
        // One wrong character refuses the whole insertion and leaves text and selection alone:
        // "12a" inserts nothing, not "12". Characters after a line break are not looked at.
        if (checkNumbers && numbersOnly_ && !isDigit(c)) {
            r.refused = true;
            return r;
        }
        insert.push_back(c);
    }
    // The selection is about to go, so it does not count against the limit. With 10 characters, 3
    // selected and a limit of 8, keep is 7 and room is 1, so "abc" goes in as "a" and maxText is
    // set.
    std::size_t keep = text_.size() - (selectionEnd() - selectionStart());
    // setText may have stored more than the limit; the comparison stops the unsigned subtraction
    // from wrapping to a huge room.
    std::size_t room = limit_ > keep ? limit_ - keep : 0;
    if (insert.size() > room) {
        insert.resize(room);
        r.maxText = true;
    }
    // An empty insertion is still an edit when something is selected: that is how deletion works.
    // Otherwise the result goes back unchanged, possibly with maxText set.
    if (insert.empty() && !hasSelection()) return r;
    std::size_t at = selectionStart();
    text_.replace(at, selectionEnd() - at, insert);
    caret_ = anchor_ = at + insert.size();
    r.changed = true;
    modified_ = true;
    return r;
}

EditResult EditModel::typeChar(char c) {
    switch (c) {
    case 1: selectAll(); return EditResult{false, false, false, true};
    case 3: return copy();
    case 22: return paste();
    case 24: return cut();
    case 8:
        if (readOnly_) return {};
        // With no selection, Backspace selects the character to the left and deletes that: caret 3
        // moves the anchor to 2, and the range 2 to 3 is removed.
        if (!hasSelection()) {
            if (caret_ == 0) return {};
            anchor_ = caret_ - 1;
        }
        return replaceSelection({}, false);
    default: break;
    }
    if (static_cast<unsigned char>(c) < 32 || readOnly_) return {};
    return replaceSelection(std::string_view(&c, 1));
}

EditResult EditModel::moveCaret(std::size_t to, bool shift) {
    std::size_t oldCaret = caret_, oldAnchor = anchor_;
    // Clamping here lets Right pass caret + 1 at the end of the text; the caret stays put and
    // moved comes back false. Left needs its own test for 0, as the unsigned position would wrap.
    caret_ = std::min(to, text_.size());
    if (!shift) anchor_ = caret_;
    return EditResult{false, false, false, caret_ != oldCaret || anchor_ != oldAnchor};
}

EditResult EditModel::key(std::uint32_t virtualKey, bool shift, bool ctrl) {
    switch (virtualKey) {
    case kVkLeft:
        // A plain arrow first collapses a selection to the edge on its side, without a further
        // step: with 2 to 5 selected, Left goes to 2 and Right to 5. This comes before the Ctrl
        // test, so it holds for word moves too.
        if (!shift && hasSelection()) return moveCaret(selectionStart(), false);
        // Word moves stop at word starts in both directions. In "ab, cd", Ctrl+Left from 4 skips
        // the blank and comma, then "ab", and lands on 0; Ctrl+Right from 0 lands on 4.
        if (ctrl) {
            std::size_t p = caret_;
            while (p > 0 && !isWordChar(text_[p - 1])) --p;
            while (p > 0 && isWordChar(text_[p - 1])) --p;
            return moveCaret(p, shift);
        }
        return moveCaret(caret_ > 0 ? caret_ - 1 : 0, shift);
    case kVkRight:
        if (!shift && hasSelection()) return moveCaret(selectionEnd(), false);
        if (ctrl) {
            std::size_t p = caret_;
            while (p < text_.size() && isWordChar(text_[p])) ++p;
            while (p < text_.size() && !isWordChar(text_[p])) ++p;
            return moveCaret(p, shift);
        }
        return moveCaret(caret_ + 1, shift);
    case kVkHome: return moveCaret(0, shift);
    case kVkEnd: return moveCaret(text_.size(), shift);
    case kVkDelete:
        if (shift) return cut();
        if (readOnly_) return {};
        if (!hasSelection()) {
            if (caret_ >= text_.size()) return {};
            anchor_ = caret_ + 1;
        }
        return replaceSelection({}, false);
    case kVkInsert:
        if (shift) return paste();
        if (ctrl) return copy();
        return {};
    default: return {};
    }
}

EditResult EditModel::copy() const {
    // Copying with nothing selected leaves the clipboard as it was.
    if (hasSelection()) setClipboardText(std::string_view(text_).substr(selectionStart(), selectionEnd() - selectionStart()));
    return {};
}

EditResult EditModel::cut() {
    // A read-only edit still copies, but its text stays.
    if (readOnly_ || !hasSelection()) return copy();
    copy();
    return replaceSelection({}, false);
}

EditResult EditModel::paste() {
    if (readOnly_) return {};
    return replaceSelection(clipboardText());
}

// The caret is measured as the width of the text before it. For a view of 100 the step is 25: with
// the scroll at 0, a caret at 130 in a text 300 wide gives 130 - 100 + 25 = 55. If the text also
// ends at 130, the clamp lowers this to 31, which puts the caret on the view's last column, 99.
bool EditModel::keepCaretVisible(std::int32_t viewWidth, const Measure& measure) {
    std::int32_t old = scroll_;
    std::int32_t caretX = measure(std::string_view(text_).substr(0, caret_));
    std::int32_t full = measure(text_);
    viewWidth = std::max(viewWidth, 1);
    // Scroll by a quarter of the view at a time, as single-line fields do, so
    // typing does not shift the text on every character.
    std::int32_t step = std::max(viewWidth / 4, 1);
    if (caretX < scroll_) scroll_ = std::max(caretX - step, 0);
    if (caretX >= scroll_ + viewWidth) scroll_ = caretX - viewWidth + step;
    // Never leave empty room at the right while text is hidden at the left.
    scroll_ = std::clamp(scroll_, 0, std::max(full - viewWidth + 1, 0));
    if (caretX < scroll_) scroll_ = caretX;
    return scroll_ != old;
}

// Compares x with the middle of each character. With characters 10 wide, x = 4 gives position 0
// and x = 5 gives 1. Whole prefixes are measured instead of single characters, so the widths agree
// with those keepCaretVisible uses.
std::size_t EditModel::positionFromX(std::int32_t x, const Measure& measure) const {
    std::int32_t target = x + scroll_;
    std::int32_t previous = 0;
    for (std::size_t i = 1; i <= text_.size(); ++i) {
        std::int32_t w = measure(std::string_view(text_).substr(0, i));
        if (target < (previous + w + 1) / 2) return i - 1;
        previous = w;
    }
    return text_.size();
}

void EditModel::clickAt(std::size_t position, bool shift) { moveCaret(position, shift); }

// Grows both ways over word characters, leaving the caret at the word's end. At position 3 of "foo
// bar" this selects "foo"; between two blanks it selects nothing.
void EditModel::selectWordAt(std::size_t position) {
    std::size_t s = std::min(position, text_.size());
    std::size_t e = s;
    while (s > 0 && isWordChar(text_[s - 1])) --s;
    while (e < text_.size() && isWordChar(text_[e])) ++e;
    anchor_ = s;
    caret_ = e;
}

std::vector<std::string> wrapLines(std::string_view text, std::int32_t width,
                                   const std::function<std::int32_t(std::string_view)>& measure) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Using <= gives an empty text one empty line, and a text that ends in a line break an empty
    // last line: "a\n" becomes "a" and "".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (width > 0 && !line.empty() && measure(line) > width) {
            // The longest prefix that fits, then back to its last space.
            std::size_t fit = 1;
            while (fit < line.size() && measure(line.substr(0, fit + 1)) <= width) ++fit;
            // Looks one character past the part that fits, so a space right after it counts. With
            // 10 per character and a width of 50, "hello world" fits 5, the space is found at 5,
            // and the lines are "hello" and "world".
            std::size_t cut = line.substr(0, fit + 1).find_last_of(' ');
            std::size_t next = cut;
            // With no space, or only a leading one, the line is broken at fit. Since fit is at
            // least 1, each round takes something off, even when one character is wider than the
            // view.
            if (cut == std::string_view::npos || cut == 0) {
                cut = fit;
                next = fit;
            } else {
                next = cut + 1;
            }
            out.emplace_back(line.substr(0, cut));
            line.remove_prefix(next);
        }
        out.emplace_back(line);
        start = end + 1;
    }
    return out;
}

}  // namespace plat
