/*
 * Checks the decisions behind dialogs without showing one. The first test derives a message box's
 * buttons, Enter button and Escape button from its style bits. The second works on two
 * process-wide stores: a queue of scripted answers that dialogs take from the front, and a log of
 * the requests they made. Both outlive a test, so they are emptied before use.
 */
#include <gtest/gtest.h>

#include "platform/dialogs/dialog_answers.h"
#include "platform/dialogs/message_box.h"

namespace {

using namespace plat;

TEST(MessageBoxLogic, ButtonsDefaultAndEscapeFollowTheStyle) {
    struct Case {
        std::uint32_t style;
        std::vector<int> buttons;
        int enter;
        // An escape value of 0 means that Esc has no button to press.
        int escape;
    };
    const Case cases[] = {
        {kMbOk | kMbIconHand, {kIdOk}, kIdOk, kIdOk},
        {kMbOkCancel, {kIdOk, kIdCancel}, kIdOk, kIdCancel},
        {kMbYesNoCancel | kMbIconQuestion, {kIdYes, kIdNo, kIdCancel}, kIdYes, kIdCancel},
        {kMbYesNo | kMbDefButton2, {kIdYes, kIdNo}, kIdNo, 0},  // Yes/No has no escape
        {kMbYesNo | kMbDefButton3, {kIdYes, kIdNo}, kIdYes, 0}, // a default past the row falls back
        {kMbAbortRetryIgnore, {kIdAbort, kIdRetry, kIdIgnore}, kIdAbort, 0},
        {kMbRetryCancel | kMbTopmost, {kIdRetry, kIdCancel}, kIdRetry, kIdCancel},
        {0x42030, {kIdOk}, kIdOk, kIdOk},  // the warning style the file dialogs' hooks use
    };
    for (const Case& c : cases) {
        std::vector<int> ids;
        // The ids are compared in order, since the default-button bits count positions in this
        // row.
        for (const MessageBoxButton& b : messageBoxButtons(c.style)) ids.push_back(b.id);
        EXPECT_EQ(ids, c.buttons) << std::hex << c.style;
        EXPECT_EQ(messageBoxDefaultButton(c.style), c.enter) << std::hex << c.style;
        EXPECT_EQ(messageBoxEscapeButton(c.style), c.escape) << std::hex << c.style;
    }
}

TEST(DialogAnswers, QueueServesQuestionsInOrderAndOnlyOfTheirKind) {
    clearDialogAnswers();
    queueDialogPath("Z:\\tmp\\a.edl");
    queueMessageBoxButton(kIdNo);
    queueDialogCancel();
    DialogAnswer a;
    // A refused take leaves the answer at the front of the queue, which is why the Save request on
    // the next line still finds the path. The button behind it is not searched for out of turn.
    EXPECT_FALSE(takeDialogAnswer(DialogKind::MessageBox, a));  // a path does not answer a box
    ASSERT_TRUE(takeDialogAnswer(DialogKind::Save, a));
    EXPECT_EQ(a.paths, (std::vector<std::string>{"Z:\\tmp\\a.edl"}));
    EXPECT_FALSE(takeDialogAnswer(DialogKind::Open, a));  // a button does not answer a file dialog
    ASSERT_TRUE(takeDialogAnswer(DialogKind::MessageBox, a));
    EXPECT_EQ(a.button, kIdNo);
    ASSERT_TRUE(takeDialogAnswer(DialogKind::Folder, a));  // Cancel answers anything
    EXPECT_TRUE(a.cancel);
    EXPECT_EQ(queuedDialogAnswers(), 0u);

    // Drops whatever was logged earlier so that the count of one below belongs to this request.
    takeDialogRequests();
    DialogRequest r;
    r.kind = DialogKind::Save;
    r.title = "Save Session File As...";
    recordDialogRequest(r);
    auto asked = takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Session File As...");
    // Taking the requests also empties the log, so a second call returns nothing.
    EXPECT_TRUE(takeDialogRequests().empty());
}

}  // namespace
