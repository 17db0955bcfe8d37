// Solid fills through window and memory contexts.
#include <gtest/gtest.h>

#include "platform/gfx/dc.h"

namespace plat {

// Fills rectangles through window contexts and reads the surface rows directly, to show how the
// origin and clip supplied by the resolver bound the drawing.
TEST(Fill, WindowContextFillsInsideItsTargetClipOnly) {
    auto surface = std::make_shared<Surface>(40, 30, 0x111111);
    DcH dc = createWindowDc(7, [surface] { return DcTarget{surface, Point{5, 4}, Rect{5, 4, 25, 20}}; });
    ASSERT_NE(dc, kNoHandle);
    EXPECT_EQ(windowFromDc(dc), 7u);
    BrushH brush = createSolidBrush(rgb(0x12, 0x9A, 0x56));
    EXPECT_TRUE(fillRect(dc, Rect{-10, -10, 100, 100}, brush));
    // The clip's right and bottom edges are exclusive: column 24 and row 19 are the last filled,
    // column 25 and row 20 keep the old colour.
    EXPECT_EQ(surface->row(4)[5], 0x129A56u);
    EXPECT_EQ(surface->row(19)[24], 0x129A56u);
    EXPECT_EQ(surface->row(3)[5], 0x111111u);
    EXPECT_EQ(surface->row(20)[24], 0x111111u);
    EXPECT_EQ(surface->row(19)[25], 0x111111u);
    EXPECT_TRUE(fillRect(dc, Rect{0, 0, 1, 1}, getStockObject(kWhiteBrush)));
    // Logical (0, 0) falls on the target's origin, column 5 of row 4.
    EXPECT_EQ(surface->row(4)[5], 0xFFFFFFu);
    EXPECT_TRUE(deleteObject(brush));
    EXPECT_TRUE(deleteDc(dc));
    // The handle is dead after the first deletion, so a second one reports failure.
    EXPECT_FALSE(deleteDc(dc));
}

TEST(Fill, NullSurfaceDrawsNothingAndSucceeds) {
    DcH dc = createWindowDc(1, [] { return DcTarget{}; });
    EXPECT_TRUE(fillRect(dc, Rect{0, 0, 10, 10}, getStockObject(kBlackBrush)));
    deleteDc(dc);
}

}  // namespace plat
