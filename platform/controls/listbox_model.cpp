// List-box data and selection rules. In extended selection a plain click or
// arrow selects one item and moves the anchor, Shift extends from the anchor,
// Ctrl toggles (click) or moves the caret alone (arrow), as users of any
// desktop list expect.
#include "platform/controls/listbox_model.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/messages.h"

namespace plat {
namespace {

// Keeps the items in a chain of small blocks, so that inserting or erasing shifts a limited number
// of entries, and applies the selection rules to them. Lookups by index go through a remembered
// block, which makes walks in order cheap. Caret, anchor and top index are plain item numbers, so
// insertions and removals adjust and clamp them before returning. Keys are turned into caret
// moves, which in turn reuse the click rules where they select. Clicks and keys return whether the
// selection may have changed, not whether the caret or top row moved. Tab layout at the end is
// independent of the model.
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// One lasting empty string, so that text() can return a reference even for an index that names no
// item.
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

// Compares without case first, then by length, and last by bytes, so two different texts do not
// tie. "app" comes before "Apple" because it is shorter, and "Apple" before "apple" because 'A'
// has the lower byte value.
int compareListText(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = lower(a[i]) - lower(b[i]);
        if (d != 0) return d < 0 ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

// A block splits in two halves when it grows past this.
constexpr std::size_t kMaxBlockItems = 256;

}  // namespace

// Finds the block holding index and sets first to the number of that block's first item. It walks
// from the block used last, and stores the new one even in const calls. With blocks of 200, 150
// and 100 items and the third remembered at 350, index 210 steps back to the second block, first
// 200, offset 10. At least one block must exist.
int ListBoxModel::Items::locate(int index, int& first) const {
    int b = lastBlock_ < int(blocks_.size()) ? lastBlock_ : 0;
    first = lastBlock_ < int(blocks_.size()) ? lastFirst_ : 0;
    while (index < first && b > 0) first -= int(blocks_[std::size_t(--b)].size());
    // The walk stops at the last block, so an index equal to the size lands just past its end,
    // which is what an append needs.
    while (b + 1 < int(blocks_.size()) && index >= first + int(blocks_[std::size_t(b)].size()))
        first += int(blocks_[std::size_t(b++)].size());
    lastBlock_ = b;
    lastFirst_ = first;
    return b;
}

ListBoxModel::Item& ListBoxModel::Items::operator[](int index) {
    int first = 0;
    const int b = locate(index, first);
    return blocks_[std::size_t(b)][std::size_t(index - first)];
}

const ListBoxModel::Item& ListBoxModel::Items::operator[](int index) const {
    int first = 0;
    const int b = locate(index, first);
    return blocks_[std::size_t(b)][std::size_t(index - first)];
}

void ListBoxModel::Items::insert(int index, Item item) {
    if (blocks_.empty()) blocks_.emplace_back();
    int first = 0;
    const auto b = std::size_t(locate(index, first));
    std::vector<Item>& block = blocks_[b];
    block.insert(block.begin() + (index - first), std::move(item));
    ++size_;
    // At 257 items the block keeps 128 and the new one after it takes 129. The remembered block
    // stays right, since neither its position nor its first index changes.
    if (block.size() > kMaxBlockItems) {
        const auto half = std::ptrdiff_t(block.size() / 2);
        std::vector<Item> tail(std::make_move_iterator(block.begin() + half), std::make_move_iterator(block.end()));
        block.erase(block.begin() + half, block.end());
        // This may move the blocks in memory, so the block reference must not be used afterwards.
        blocks_.insert(blocks_.begin() + std::ptrdiff_t(b) + 1, std::move(tail));
    }
}

void ListBoxModel::Items::erase(int index) {
    int first = 0;
    const auto b = std::size_t(locate(index, first));
    std::vector<Item>& block = blocks_[b];
    block.erase(block.begin() + (index - first));
    --size_;
    // Empty blocks are dropped because upperBound reads the last item of the blocks it tests. The
    // remembered position may then name a block that is gone, so it goes back to the start.
    if (block.empty()) {
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(b));
        lastBlock_ = lastFirst_ = 0;
    }
}

void ListBoxModel::Items::clear() {
    blocks_.clear();
    size_ = lastBlock_ = lastFirst_ = 0;
}

// Gives the index just after the items that order at or before text, so equal texts keep the order
// in which they were added. The items must already be in compareListText order. With blocks a, c
// and e, g, the text "c" skips the first block, since its last item is not after it, and yields 2
// + 0 = 2.
int ListBoxModel::Items::upperBound(std::string_view text) const {
    const auto after = [](std::string_view t, const Item& it) { return compareListText(t, it.text) < 0; };
    // The blocks before the first whose last item orders after text hold
    // nothing that does.
    const auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                            [&](const std::vector<Item>& b) { return !after(text, b.back()); });
    if (block == blocks_.end()) return size_;
    int first = 0;
    for (auto b = blocks_.begin(); b != block; ++b) first += int(b->size());
    return first + int(std::upper_bound(block->begin(), block->end(), text, after) - block->begin());
}

int ListBoxModel::add(std::string_view text, std::uintptr_t data) {
    if (!sorted_) return insert(-1, text, data);
    return insert(items_.upperBound(text), text, data);
}

// Accepts 0 to count(), plus -1 for the end, and places the item there without regard to sorting.
int ListBoxModel::insert(int index, std::string_view text, std::uintptr_t data) {
    if (index < -1 || index > count()) return kListError;
    if (index == -1) index = count();
    items_.insert(index, Item{std::string(text), data, false});
    // The caret and anchor stay on the item they named.
    if (count() > 1) {
        // Inserting at 3 with the caret on 3 pushes that item to 4, and the caret follows. The
        // first item of an empty list is left out, as the caret named nothing before it.
        if (caret_ >= index) ++caret_;
        if (anchor_ >= index) ++anchor_;
    }
    clampState();
    return index;
}

int ListBoxModel::remove(int index) {
    if (!valid(index)) return kListError;
    items_.erase(index);
    // A caret on the removed item keeps its number and so lands on the item that followed. If the
    // last item went, clampState pulls it back by one.
    if (caret_ > index) --caret_;
    if (anchor_ > index) --anchor_;
    clampState();
    return count();
}

void ListBoxModel::reset() {
    items_.clear();
    caret_ = anchor_ = top_ = 0;
}

const std::string& ListBoxModel::text(int index) const { return valid(index) ? items_[index].text : emptyText(); }

std::uintptr_t ListBoxModel::data(int index) const { return valid(index) ? items_[index].data : 0; }

bool ListBoxModel::setData(int index, std::uintptr_t value) {
    if (!valid(index)) return false;
    items_[index].data = value;
    return true;
}

// Tests the items after start, wraps round, and tests start itself last: with five items and start
// 3 the order is 4, 0, 1, 2, 3. A start outside the list begins at 0. Case is ignored in exact
// searches too.
int ListBoxModel::find(int start, std::string_view prefix, bool exact) const {
    int n = count();
    if (n == 0) return kListError;
    int from = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const std::string& t = items_[i].text;
        // The length test must come first, because the comparison below reads as many characters
        // from the item as the prefix has.
        if (exact ? t.size() != prefix.size() : t.size() < prefix.size()) continue;
        if (std::equal(prefix.begin(), prefix.end(), t.begin(), [](char a, char b) { return lower(a) == lower(b); }))
            return i;
    }
    return kListError;
}

int ListBoxModel::currentSelection() const {
    // Lists that allow several selected items report the caret here, whether or not that item is
    // selected.
    if (mode_ != ListSelectMode::Single) return count() ? caret_ : kListError;
    for (int i = 0; i < count(); ++i)
        if (items_[i].selected) return i;
    return kListError;
}

int ListBoxModel::setCurrentSelection(int index) {
    if (mode_ != ListSelectMode::Single) return kListError;
    items_.forEach([](Item& it) { it.selected = false; });
    if (!valid(index)) return kListError;  // -1 clears and reports no selection
    items_[index].selected = true;
    caret_ = anchor_ = index;
    ensureVisible(index);
    return index;
}

// Changes the flags alone; moving the caret and anchor is left to the caller. An index of -1 sets
// or clears the whole list.
int ListBoxModel::setSelected(int index, bool selected) {
    if (mode_ == ListSelectMode::Single) return kListError;
    if (index == -1) {
        items_.forEach([selected](Item& it) { it.selected = selected; });
        return 0;
    }
    if (!valid(index)) return kListError;
    items_[index].selected = selected;
    return 0;
}

int ListBoxModel::selectRange(int first, int last, bool selected) {
    if (mode_ == ListSelectMode::Single) return kListError;
    if (first > last) std::swap(first, last);
    // A range that misses the list altogether is an error, while one that overlaps it is cut to
    // fit. In a list of ten, 12 to 7 is swapped and becomes 7 to 9.
    if (count() == 0 || last < 0 || first >= count()) return kListError;
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    for (int i = first; i <= last; ++i) items_[i].selected = selected;
    return 0;
}

bool ListBoxModel::isSelected(int index) const { return valid(index) && items_[index].selected; }

int ListBoxModel::selectionCount() const {
    if (mode_ == ListSelectMode::Single) return kListError;
    int n = 0;
    items_.forEach([&n](const Item& it) { n += it.selected ? 1 : 0; });
    return n;
}

std::vector<int> ListBoxModel::selectedItems() const {
    std::vector<int> out;
    for (int i = 0; i < count(); ++i)
        if (items_[i].selected) out.push_back(i);
    return out;
}

void ListBoxModel::setCaret(int index) {
    if (valid(index)) caret_ = index;
}

void ListBoxModel::setAnchor(int index) {
    if (valid(index)) anchor_ = index;
}

void ListBoxModel::setPageRows(int rows) {
    pageRows_ = std::max(rows, 1);
    // A taller page lowers the highest allowed top index, so the current one is clamped again.
    setTopIndex(top_);
}

// The largest top that still fills the page: 20 items with 6 rows give 14. A list shorter than the
// page stays at 0.
int ListBoxModel::maxTopIndex() const { return std::max(count() - pageRows_, 0); }

void ListBoxModel::setTopIndex(int index) { top_ = std::clamp(index, 0, maxTopIndex()); }

// Scrolls by the least that brings the item in. With top 3 and 6 rows, item 12 gives top 7 and
// becomes the bottom row.
void ListBoxModel::ensureVisible(int index) {
    if (!valid(index)) return;
    if (index < top_)
        setTopIndex(index);
    else if (index >= top_ + pageRows_)
        setTopIndex(index - pageRows_ + 1);
}

// Must run after the item count changes. In an empty list the three numbers are 0, although no
// item 0 exists, so code using the caret has to check the count first.
void ListBoxModel::clampState() {
    int last = std::max(count() - 1, 0);
    caret_ = std::clamp(caret_, 0, last);
    anchor_ = std::clamp(anchor_, 0, last);
    setTopIndex(top_);
}

bool ListBoxModel::selectOnly(int index) {
    bool changed = false;
    for (int i = 0; i < count(); ++i) {
        bool want = i == index;
        if (items_[i].selected != want) {
            items_[i].selected = want;
            changed = true;
        }
    }
    return changed;
}

// Returns whether the selection changed, which decides if the parent is told. The caret moves to
// the item in each mode, even when the answer is false.
bool ListBoxModel::click(int index, bool shift, bool ctrl) {
    if (!valid(index)) return false;
    bool changed = false;
    switch (mode_) {
    case ListSelectMode::Single:
        changed = selectOnly(index);
        anchor_ = index;
        break;
    case ListSelectMode::Multiple:
        items_[index].selected = !items_[index].selected;
        changed = true;
        anchor_ = index;
        break;
    case ListSelectMode::Extended:
        if (shift) {
            // The flags are copied first because clearing and reselecting may end in the same
            // selection, and that must count as no change.
            std::vector<bool> before;
            items_.forEach([&before](const Item& it) { before.push_back(it.selected); });
            if (!ctrl) items_.forEach([](Item& it) { it.selected = false; });
            // The anchor stays put, so the range can shrink again: from anchor 2, Shift on 5
            // selects 2 to 5, and Shift on 3 then leaves 2 to 3. With Ctrl the earlier selection
            // is kept and the range is added.
            selectRange(anchor_, index, true);
            for (int i = 0; i < count(); ++i) changed |= before[std::size_t(i)] != items_[i].selected;
        } else if (ctrl) {
            items_[index].selected = !items_[index].selected;
            changed = true;
            anchor_ = index;
        } else {
            changed = selectOnly(index);
            anchor_ = index;
        }
        break;
    }
    caret_ = index;
    ensureVisible(index);
    return changed;
}

bool ListBoxModel::moveCaretTo(int index, bool shift, bool ctrl) {
    if (count() == 0) return false;
    // Steps past either end stop at the first or last item, so callers may pass -1 or more than
    // the count.
    index = std::clamp(index, 0, count() - 1);
    switch (mode_) {
    case ListSelectMode::Single:
        return click(index, false, false);
    case ListSelectMode::Multiple:
        caret_ = index;
        ensureVisible(index);
        // The caret moved but no selection did, so the caller has to repaint on its own account.
        return false;
    case ListSelectMode::Extended:
        if (ctrl && !shift) {
            caret_ = index;
            ensureVisible(index);
            return false;
        }
        return click(index, shift, false);
    }
    return false;
}

bool ListBoxModel::key(std::uint32_t virtualKey, bool shift, bool ctrl) {
    if (count() == 0) return false;
    // With nothing selected yet in a single list the first arrow selects the caret item.
    int from = caret_;
    if (mode_ == ListSelectMode::Single && currentSelection() == kListError &&
        (virtualKey == kVkDown || virtualKey == kVkUp))
        return moveCaretTo(from, false, false);
    switch (virtualKey) {
    case kVkUp: return moveCaretTo(from - 1, shift, ctrl);
    case kVkDown: return moveCaretTo(from + 1, shift, ctrl);
    // A page step is one row less than the page, which keeps a row of overlap, and at least one
    // row.
    case kVkPrior: return moveCaretTo(from - std::max(pageRows_ - 1, 1), shift, ctrl);
    case kVkNext: return moveCaretTo(from + std::max(pageRows_ - 1, 1), shift, ctrl);
    case kVkHome: return moveCaretTo(0, shift, ctrl);
    case kVkEnd: return moveCaretTo(count() - 1, shift, ctrl);
    case kVkSpace:
        if (mode_ == ListSelectMode::Single) return false;
        if (mode_ == ListSelectMode::Extended && !ctrl) return click(caret_, shift, false);
        // Reached in a multiple list, and in an extended one with Ctrl held: the caret item flips
        // and the others stay as they are.
        items_[caret_].selected = !items_[caret_].selected;
        anchor_ = caret_;
        return true;
    default: return false;
    }
}

// Cuts the line at tabs and gives the pieces their x offsets. The runs point into line, so its
// text must outlive them. Two tabs in a row produce an empty run between them.
std::vector<TabbedRun> splitTabbedText(std::string_view line, const std::vector<int>& stopsInDialogUnits,
                                       std::int32_t averageCharWidth,
                                       const std::function<std::int32_t(std::string_view)>& measure,
                                       int defaultStopUnits) {
    std::vector<TabbedRun> runs;
    // Four horizontal dialog units make one average character width: 32 units at 6 pixels a
    // character are 48 pixels.
    auto toPixels = [&](int units) { return std::int32_t(units) * averageCharWidth / 4; };
    std::int32_t x = 0;
    std::size_t start = 0;
    std::size_t stop = 0;  // next stop to try
    while (true) {
        std::size_t tab = line.find('\t', start);
        std::string_view piece = line.substr(start, tab == std::string_view::npos ? line.npos : tab - start);
        runs.push_back({piece, x});
        if (tab == std::string_view::npos) break;
        std::int32_t end = x + measure(piece);
        std::int32_t next = -1;
        // The stop counter carries over between tabs, so a stop the text has already reached is
        // skipped for the rest of the line. A stop exactly at the end of the text does not count,
        // as the next piece would touch it.
        while (stop < stopsInDialogUnits.size()) {
            std::int32_t px = toPixels(stopsInDialogUnits[stop++]);
            if (px > end) {
                next = px;
                break;
            }
        }
        if (next < 0) {
            std::int32_t every = std::max(toPixels(defaultStopUnits), 1);
            // Past the listed stops, the next whole multiple beyond the text is used: with a
            // spacing of 48, text ending at 50 or at exactly 48 continues at 96. The floor of 1
            // above prevents a division by zero.
            next = (end / every + 1) * every;
        }
        x = next;
        start = tab + 1;
    }
    return runs;
}

}  // namespace plat
