#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/edit_model.h"
#include "platform/controls/listbox_model.h"

namespace {

using namespace plat;

constexpr std::uint32_t kUp = 0x26, kDown = 0x28, kHome = 0x24, kEnd = 0x23, kLeft = 0x25, kRight = 0x27;
constexpr std::uint32_t kSpace = 0x20, kPageDown = 0x22, kDelete = 0x2E, kInsert = 0x2D;

std::vector<std::string> lines(const ListBoxModel& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.count(); ++i) out.push_back(m.text(i));
    return out;
}

TEST(ListBoxModel, SortedInsertionIndexesKeepAParallelArrayRight) {
    struct Case {
        std::vector<std::string> added;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{"b", "A", "c"}, {"A", "b", "c"}},
        {{"a", "A", "a", "B"}, {"A", "a", "a", "B"}},  // ties by bytes, same order whatever came first
        {{"A", "a", "B", "a"}, {"A", "a", "a", "B"}},
        {{"Take 10", "take 2", "Take 1", ""}, {"", "Take 1", "Take 10", "take 2"}},
        {{"_x", "Zed", "zed", "ab"}, {"_x", "ab", "Zed", "zed"}},
    };
    for (const Case& c : cases) {
        ListBoxModel m(true, ListSelectMode::Extended);
        std::vector<std::string> parallel;  // what the program keeps beside the list
        for (const std::string& s : c.added) {
            int at = m.add(s);
            ASSERT_GE(at, 0);
            parallel.insert(parallel.begin() + at, s);
        }
        EXPECT_EQ(lines(m), c.listed);
        EXPECT_EQ(parallel, c.listed);
    }
    ListBoxModel unsorted(false, ListSelectMode::Single);
    for (const char* s : {"b", "A", "c"}) unsorted.add(s);
    EXPECT_EQ(lines(unsorted), (std::vector<std::string>{"b", "A", "c"}));
    EXPECT_EQ(unsorted.insert(1, "x"), 1);
    EXPECT_EQ(unsorted.insert(9, "y"), kListError);
    EXPECT_EQ(unsorted.remove(0), 3);
    EXPECT_EQ(unsorted.remove(3), kListError);
}

// Lists far longer than a screen, filled out of order with repeated names:
// every line lands where a stable sort of what was added puts it, the index
// handed back says so, and removals and selections across the whole list
// keep to the same lines.
TEST(ListBoxModel, LongSortedListsKeepTheOrderOfAStableSort) {
    struct Case {
        int lines, distinct;  // names repeat every `distinct` lines
    };
    const Case cases[] = {{1, 1}, {300, 300}, {3000, 1000}, {5000, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ListBoxModel m(true, ListSelectMode::Extended);
        std::vector<std::pair<std::string, std::uintptr_t>> reference;
        for (int i = 0; i < c.lines; ++i) {
            const unsigned k = unsigned(i) * 7919u % unsigned(c.distinct);
            const std::string name = (k % 2 ? "take " : "Take ") + std::to_string(k);
            const int at = m.add(name, std::uintptr_t(i));
            // Equal texts go after the ones already there.
            auto after = std::upper_bound(reference.begin(), reference.end(), name,
                                          [](const std::string& t, const auto& r) { return compareListText(t, r.first) < 0; });
            ASSERT_EQ(at, int(after - reference.begin())) << name;
            reference.insert(after, {name, std::uintptr_t(i)});
        }
        ASSERT_EQ(m.count(), c.lines);
        for (int i = 0; i < c.lines; ++i) {
            ASSERT_EQ(m.text(i), reference[std::size_t(i)].first) << i;
            ASSERT_EQ(m.data(i), reference[std::size_t(i)].second) << i;
        }
        // Every third line removed from the back, then one selected line in each stretch.
        for (int i = c.lines - 1; i >= 0; i -= 3) {
            ASSERT_EQ(m.remove(i), int(reference.size()) - 1);
            reference.erase(reference.begin() + i);
        }
        for (int i = 0; i < m.count(); i += 97) m.setSelected(i, true);
        std::vector<int> picked;
        for (int i = 0; i < m.count(); i += 97) picked.push_back(i);
        EXPECT_EQ(m.selectedItems(), picked);
        EXPECT_EQ(m.selectionCount(), int(picked.size()));
        for (int i = m.count() - 1; i >= 0; --i) ASSERT_EQ(m.text(i), reference[std::size_t(i)].first) << i;
        if (reference.empty()) continue;
        // An exact find lands on the first of the repeated names.
        const std::string& last = reference.back().first;
        const auto firstOfLast = std::find_if(reference.begin(), reference.end(), [&](const auto& r) { return r.first == last; });
        EXPECT_EQ(m.find(-1, last, true), int(firstOfLast - reference.begin()));
    }
}

TEST(ListBoxModel, ExtendedSelectionWithShiftAndCtrl) {
    struct Step {
        enum { Click, Key } kind;
        int indexOrKey;
        bool shift, ctrl;
        std::vector<int> selected;
        bool changed;
    };
    const std::vector<Step> steps = {
        {Step::Click, 2, false, false, {2}, true},
        {Step::Click, 5, true, false, {2, 3, 4, 5}, true},    // Shift: range from the anchor
        {Step::Click, 0, true, false, {0, 1, 2}, true},       // anchor stays at 2
        {Step::Click, 7, false, true, {0, 1, 2, 7}, true},    // Ctrl toggles on, anchor to 7
        {Step::Click, 1, false, true, {0, 2, 7}, true},       // Ctrl toggles off
        {Step::Click, 9, true, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true},  // Ctrl+Shift adds anchor 1 to 9
        {Step::Key, int(kDown), false, false, {9}, true},     // caret already at end: plain arrow selects it alone
        {Step::Key, int(kUp), true, false, {8, 9}, true},     // Shift+arrow extends from the anchor
        {Step::Key, int(kHome), false, true, {8, 9}, false},  // Ctrl+arrow moves the caret only
        {Step::Key, int(kSpace), false, true, {0, 8, 9}, true},
        {Step::Key, int(kEnd), true, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true},
        {Step::Click, 4, false, false, {4}, true},
        {Step::Click, 4, false, false, {4}, false},  // a click on the sole selection changes nothing
    };
    ListBoxModel m(false, ListSelectMode::Extended);
    for (int i = 0; i < 10; ++i) m.add("line " + std::to_string(i));
    int n = 0;
    for (const Step& s : steps) {
        bool changed = s.kind == Step::Click ? m.click(s.indexOrKey, s.shift, s.ctrl)
                                             : m.key(std::uint32_t(s.indexOrKey), s.shift, s.ctrl);
        const std::vector<int>& expect = s.selected;
        EXPECT_EQ(m.selectedItems(), expect) << "step " << n;
        EXPECT_EQ(changed, s.changed) << "step " << n;
        EXPECT_EQ(m.selectionCount(), int(expect.size())) << "step " << n;
        ++n;
    }
}

TEST(ListBoxModel, SingleSelectionScrollAndRemoval) {
    ListBoxModel m(false, ListSelectMode::Single);
    for (int i = 0; i < 50; ++i) m.add(std::to_string(i), std::uintptr_t(i * 10));
    m.setPageRows(10);
    EXPECT_EQ(m.currentSelection(), kListError);
    EXPECT_TRUE(m.key(kDown, false, false));  // the first arrow selects the caret item
    EXPECT_EQ(m.currentSelection(), 0);
    EXPECT_TRUE(m.key(kPageDown, false, false));
    EXPECT_EQ(m.currentSelection(), 9);
    EXPECT_EQ(m.topIndex(), 0);
    EXPECT_TRUE(m.key(kDown, false, false));
    EXPECT_EQ(m.topIndex(), 1);  // the caret row stays in view
    EXPECT_EQ(m.setCurrentSelection(45), 45);
    EXPECT_EQ(m.topIndex(), 36);
    EXPECT_EQ(m.selectionCount(), kListError);
    EXPECT_EQ(m.setSelected(3, true), kListError);
    m.setTopIndex(1000);
    EXPECT_EQ(m.topIndex(), 40);
    EXPECT_EQ(m.data(45), 450u);
    m.remove(0);
    EXPECT_EQ(m.currentSelection(), 44);  // the selection stays on its item
    EXPECT_EQ(m.setCurrentSelection(-1), kListError);
    EXPECT_EQ(m.currentSelection(), kListError);
    EXPECT_EQ(m.find(-1, "4", false), 3);   // "4" after removing "0"
    EXPECT_EQ(m.find(3, "4", false), 39);   // "40" next, wrapping from after the start
    EXPECT_EQ(m.find(-1, "4", true), 3);
    EXPECT_EQ(m.find(-1, "x", false), kListError);
    m.reset();
    EXPECT_EQ(m.count(), 0);
    EXPECT_FALSE(m.key(kDown, false, false));
}

TEST(ListBoxModel, TabStopsInDialogUnits) {
    auto measure = [](std::string_view s) { return std::int32_t(s.size()) * 6; };
    // Average character width 8: a dialog unit is 2 pixels.
    struct Case {
        const char* line;
        std::vector<int> stops;
        std::vector<std::int32_t> xs;
    };
    const Case cases[] = {
        {"001) Audio\t 44100 Hz\tPCM\tx", {50, 110, 210, 270}, {0, 100, 220, 420}},
        {"a very long first column text\tb", {10}, {0, 192}},  // past the stops: every 32 units
        {"x\ty\tz", {}, {0, 64, 128}},
        {"no tabs", {50}, {0}},
    };
    for (const Case& c : cases) {
        auto runs = splitTabbedText(c.line, c.stops, 8, measure);
        std::vector<std::int32_t> xs;
        for (auto& r : runs) xs.push_back(r.x);
        EXPECT_EQ(xs, c.xs) << c.line;
    }
}

TEST(EditModel, NumbersOnlyIgnoresLettersTypedOrPasted) {
    EditModel e;
    e.setNumbersOnly(true);
    e.setText("12");
    e.selectAll();
    for (char c : std::string("4a5-b6")) e.typeChar(c);
    EXPECT_EQ(e.text(), "456");
    setClipboardText("7x");
    EXPECT_TRUE(e.paste().refused);
    setClipboardText("78");
    EXPECT_TRUE(e.paste().changed);
    EXPECT_EQ(e.text(), "45678");
}

TEST(EditModel, KeysAndCharactersEditAtTheCaret) {
    struct Case {
        const char* initial;
        std::size_t limit;
        const char* script;  // characters; '<' Left, '>' Right, 'H' Home, 'E' End, 'D' Delete,
                             // '{' Shift+Left, '}' Shift+Right, 'A' Ctrl+A, 'C' copy, 'X' cut, 'V' paste
        const char* result;
        bool maxText;
    };
    const Case cases[] = {
        {"", 0, "abc<<x", "axbc", false},
        {"hello", 0, "E\b\bH D", " el", false},       // a typed space, then Delete takes the 'h'
        {"hello", 0, "A", "hello", false},
        {"hello", 0, "AZ", "Z", false},               // typing replaces the selection
        {"hello", 0, "H}}CEV", "hellohe", false},
        {"hello", 0, "E{{X", "hel", false},
        {"hello", 0, "E{{XHV", "lohel", false},
        {"ab", 3, "Excd", "abx", true},              // the limit cuts input short
        {"abcdef", 4, "Ay", "y", false},             // replacing within the limit
        {"a\tb", 0, "E\x01", "a\tb", false},         // Ctrl+A selects, nothing typed
    };
    for (const Case& c : cases) {
        EditModel e;
        e.setText(c.initial);
        e.setLimit(c.limit);
        bool maxText = false;
        for (const char* p = c.script; *p; ++p) {
            EditResult r;
            switch (*p) {
            case '<': r = e.key(kLeft, false, false); break;
            case '>': r = e.key(kRight, false, false); break;
            case 'H': r = e.key(kHome, false, false); break;
            case 'E': r = e.key(kEnd, false, false); break;
            case 'D': r = e.key(kDelete, false, false); break;
            case '{': r = e.key(kLeft, true, false); break;
            case '}': r = e.key(kRight, true, false); break;
            case 'A': r = e.typeChar(1); break;
            case 'C': r = e.typeChar(3); break;
            case 'X': r = e.typeChar(24); break;
            case 'V': r = e.typeChar(22); break;
            default: r = e.typeChar(*p); break;
            }
            maxText |= r.maxText;
        }
        EXPECT_EQ(e.text(), c.result) << c.initial << " / " << c.script;
        EXPECT_EQ(maxText, c.maxText) << c.script;
    }
    EditModel e;
    e.setText("copy me");
    e.setSelection(0, 4);
    e.key(kInsert, false, true);
    EXPECT_EQ(clipboardText(), "copy");
    e.setSelection(-1, 0);
    EXPECT_FALSE(e.hasSelection());
}

TEST(EditModel, HorizontalScrollKeepsTheCaretInView) {
    auto measure = [](std::string_view s) { return std::int32_t(s.size()) * 10; };
    EditModel e;
    const std::int32_t view = 100;  // ten characters
    for (int i = 0; i < 30; ++i) {
        e.typeChar(char('a' + i % 26));
        e.keepCaretVisible(view, measure);
        std::int32_t caretX = measure(std::string_view(e.text()).substr(0, e.caret())) - e.scroll();
        ASSERT_GE(caretX, 0) << i;
        ASSERT_LT(caretX, view) << i;
    }
    EXPECT_GT(e.scroll(), 0);
    e.key(kHome, false, false);
    e.keepCaretVisible(view, measure);
    EXPECT_EQ(e.scroll(), 0);
    EXPECT_EQ(e.positionFromX(24, measure), 2u);
    EXPECT_EQ(e.positionFromX(26, measure), 3u);
    EXPECT_EQ(e.positionFromX(10000, measure), 30u);
    e.setText("one two_three four");
    e.selectWordAt(6);
    EXPECT_EQ(e.selectionStart(), 4u);
    EXPECT_EQ(e.selectionEnd(), 13u);
}

}  // namespace

namespace {

TEST(EditModel, MultiLineTextWrapsAtSpacesWithinTheWidth) {
    auto measure = [](std::string_view s) { return std::int32_t(s.size()) * 10; };
    struct Case {
        const char* text;
        std::int32_t width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", 80, {"one two", "three"}},
        {"one two three", 130, {"one two three"}},
        {"first\r\nsecond\nthird", 1000, {"first", "second", "third"}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},  // a word wider than the view
        {"a\n\nb", 100, {"a", "", "b"}},
        {"", 100, {""}},
        {"keep  spaces here", 0, {"keep  spaces here"}},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::wrapLines(c.text, c.width, measure), c.lines) << c.text;
}

}  // namespace
