// The list of a list box or of a combo box's drop-down, as data: items with
// their text and data word, sorted insertion, single, multiple and extended
// selection with its anchor and caret, the scroll position, and the answers to
// clicks and keys. The window procedure draws and routes; everything that
// decides what is selected is here, so it can be checked without a screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr int kListError = -1;

enum class ListSelectMode : std::uint8_t { Single, Multiple, Extended };

// Case-insensitive order of sorted lists; equal texts fall back to their bytes,
// so the order never depends on the order of insertion.
int compareListText(std::string_view a, std::string_view b);

class ListBoxModel {
public:
    ListBoxModel(bool sorted, ListSelectMode mode) : sorted_(sorted), mode_(mode) {}

    bool sorted() const { return sorted_; }
    ListSelectMode mode() const { return mode_; }

    // Adds in order when sorted, else at the end; returns the new item's index.
    // Equal texts go after the ones already there.
    int add(std::string_view text, std::uintptr_t data = 0);
    // At index (-1: at the end), never sorted; kListError past the end.
    int insert(int index, std::string_view text, std::uintptr_t data = 0);
    // Returns the count left, kListError for a bad index.
    int remove(int index);
    void reset();

    int count() const { return items_.size(); }
    bool valid(int index) const { return index >= 0 && index < count(); }
    const std::string& text(int index) const;  // "" for a bad index
    std::uintptr_t data(int index) const;
    bool setData(int index, std::uintptr_t data);
    // First item from after start (wrapping) whose text begins with prefix
    // (exact: equals it), case-insensitive; kListError when none.
    int find(int start, std::string_view prefix, bool exact) const;

    // Single selection: the selected item or kListError. Multiple and
    // extended: the caret item.
    int currentSelection() const;
    // Single selection only (kListError otherwise); -1 clears.
    int setCurrentSelection(int index);
    // Multiple and extended only; index -1 means every item.
    int setSelected(int index, bool selected);
    int selectRange(int first, int last, bool selected);
    bool isSelected(int index) const;
    int selectionCount() const;  // kListError in single selection
    std::vector<int> selectedItems() const;

    int caret() const { return caret_; }
    int anchor() const { return anchor_; }
    void setCaret(int index);
    void setAnchor(int index);

    // The rows the box shows, set by the window as it is sized.
    void setPageRows(int rows);
    int pageRows() const { return pageRows_; }
    int topIndex() const { return top_; }
    void setTopIndex(int index);
    int maxTopIndex() const;
    void ensureVisible(int index);

    // Input, as the window routes it. Both return true when the selection
    // changed (the window then notifies the parent).
    bool click(int index, bool shift, bool ctrl);
    // Up, Down, Page Up, Page Down, Home, End and Space; other keys false.
    bool key(std::uint32_t virtualKey, bool shift, bool ctrl);

private:
    bool selectOnly(int index);  // returns whether anything changed
    bool moveCaretTo(int index, bool shift, bool ctrl);
    void clampState();

    struct Item {
        std::string text;
        std::uintptr_t data = 0;
        bool selected = false;
    };
    // The items in blocks of a few hundred, so an insert in the middle of a
    // long sorted list moves only the rest of its block. Walking the items in
    // order finds each block from the one before.
    class Items {
    public:
        int size() const { return size_; }
        Item& operator[](int index);
        const Item& operator[](int index) const;
        void insert(int index, Item item);
        void erase(int index);
        void clear();
        template <typename Fn> void forEach(Fn&& fn) {
            for (std::vector<Item>& block : blocks_)
                for (Item& it : block) fn(it);
        }
        template <typename Fn> void forEach(Fn&& fn) const {
            for (const std::vector<Item>& block : blocks_)
                for (const Item& it : block) fn(it);
        }
        // The first place whose text orders after text.
        int upperBound(std::string_view text) const;

    private:
        // The block holding index and the first index of that block; index
        // size() lands past the end of the last block.
        int locate(int index, int& first) const;
        std::vector<std::vector<Item>> blocks_;
        int size_ = 0;
        mutable int lastBlock_ = 0, lastFirst_ = 0;
    };
    Items items_;
    bool sorted_;
    ListSelectMode mode_;
    int caret_ = 0;
    int anchor_ = 0;
    int top_ = 0;
    int pageRows_ = 1;
};

// Where each tab-separated piece of a line starts, in pixels from the text's
// left edge. Stops are in dialog units (a quarter of the average character
// width each); past the last stop, and when there are none, every
// defaultStopUnits units.
struct TabbedRun {
    std::string_view text;
    std::int32_t x = 0;
};
std::vector<TabbedRun> splitTabbedText(std::string_view line, const std::vector<int>& stopsInDialogUnits,
                                       std::int32_t averageCharWidth,
                                       const std::function<std::int32_t(std::string_view)>& measure,
                                       int defaultStopUnits = 32);

}  // namespace plat
