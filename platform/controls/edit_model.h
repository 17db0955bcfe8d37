// The text of a single-line edit control as data: the text, the caret and the
// selection, the length limit, the numbers-only rule, the clipboard keys, and
// the horizontal scroll that keeps the caret in view. The window procedure
// draws it and feeds it keys, characters and clicks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// What an edit reports to its parent after an operation.
struct EditResult {
    bool changed = false;     // the text changed
    bool maxText = false;     // input was cut short by the length limit
    bool refused = false;     // input was refused (a letter in a numbers-only edit)
    bool moved = false;       // caret or selection moved
};

// The process's text clipboard, shared by every edit control.
void setClipboardText(std::string_view text);
std::string clipboardText();

class EditModel {
public:
    // A single-line edit holds at most this many characters unless limited.
    static constexpr std::size_t kDefaultLimit = 32767;

    const std::string& text() const { return text_; }
    void setText(std::string_view text);  // caret to the start, nothing selected
    std::size_t caret() const { return caret_; }
    std::size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool hasSelection() const { return caret_ != anchor_; }
    // Start -1 removes the selection (caret stays); end -1 means the text's end.
    // The caret goes to end, as the selection message does.
    void setSelection(int start, int end);
    void selectAll() { setSelection(0, -1); }

    void setLimit(std::size_t limit) { limit_ = limit == 0 ? kDefaultLimit : limit; }
    std::size_t limit() const { return limit_; }
    void setNumbersOnly(bool on) { numbersOnly_ = on; }
    bool numbersOnly() const { return numbersOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool readOnly() const { return readOnly_; }
    bool modified() const { return modified_; }
    void setModified(bool on) { modified_ = on; }

    // Replaces the selection with text, within the limit and the numbers rule.
    EditResult replaceSelection(std::string_view text, bool checkNumbers = true);
    // A typed character (after translation): printable ones insert, Backspace
    // (8) deletes left, Ctrl+A (1), Ctrl+C (3), Ctrl+V (22), Ctrl+X (24).
    EditResult typeChar(char c);
    // Keys that do not make characters: arrows, Home, End, Delete, and
    // Insert with Shift (paste) or Ctrl (copy), Delete with Shift (cut).
    EditResult key(std::uint32_t virtualKey, bool shift, bool ctrl);
    EditResult copy() const;
    EditResult cut();
    EditResult paste();

    // Horizontal scroll in pixels: where the text's left edge sits left of the
    // view. Call after every change with the view's width and the font's
    // measure of a text prefix; returns true when the scroll changed.
    using Measure = std::function<std::int32_t(std::string_view)>;
    bool keepCaretVisible(std::int32_t viewWidth, const Measure& measure);
    std::int32_t scroll() const { return scroll_; }
    // The character boundary nearest to x (view pixels, scroll applied).
    std::size_t positionFromX(std::int32_t x, const Measure& measure) const;
    // A click at a character position; Shift extends the selection.
    void clickAt(std::size_t position, bool shift);
    // Selects the word around a position, as a double click does.
    void selectWordAt(std::size_t position);

private:
    EditResult moveCaret(std::size_t to, bool shift);

    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::size_t limit_ = kDefaultLimit;
    bool numbersOnly_ = false;
    bool readOnly_ = false;
    bool modified_ = false;
    std::int32_t scroll_ = 0;
};

// The lines of a multi-line text as shown in a view of the given width:
// split at line ends ("\r\n" or "\n"), then broken after the last space that
// fits (a word wider than the view is broken where it must). A width of 0 or
// less only splits at line ends.
std::vector<std::string> wrapLines(std::string_view text, std::int32_t width,
                                   const std::function<std::int32_t(std::string_view)>& measure);

}  // namespace plat
