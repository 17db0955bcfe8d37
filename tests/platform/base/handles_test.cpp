/*
 * Checks that a handle reaches its object only while it is live and only when asked for under the
 * right kind, using an object that counts its own destruction.
 */
#include "platform/base/handles.h"

#include <gtest/gtest.h>

namespace {

// The counter belongs to the test and must outlive the object, since the destructor writes through
// the pointer.
struct Probe : plat::HandleObject {
    explicit Probe(int* d) : destroyed(d) {}
    ~Probe() override { ++*destroyed; }
    int* destroyed;
};

TEST(Handles, StaleHandleOfReusedSlotDoesNotReachNewObject) {
    int destroyed = 0;
    plat::Handle a = plat::allocHandle(plat::HandleKind::Pen, std::make_shared<Probe>(&destroyed));
    ASSERT_NE(a, plat::kNoHandle);
    EXPECT_TRUE(plat::freeHandle(a));
    // The table held the last reference, so freeing the handle destroys the object at once.
    EXPECT_EQ(destroyed, 1);
    plat::Handle b = plat::allocHandle(plat::HandleKind::Pen, std::make_shared<Probe>(&destroyed));
    EXPECT_NE(a, b);
    EXPECT_EQ(plat::lookupHandle(a, plat::HandleKind::Pen), nullptr);
    EXPECT_NE(plat::lookupHandle(b, plat::HandleKind::Pen), nullptr);
    // Freeing the stale handle must fail without touching b, which is freed successfully next.
    EXPECT_FALSE(plat::freeHandle(a));
    EXPECT_TRUE(plat::freeHandle(b));
}

TEST(Handles, LookupChecksKindAndNone) {
    int destroyed = 0;
    plat::Handle h = plat::allocHandle(plat::HandleKind::Brush, std::make_shared<Probe>(&destroyed));
    EXPECT_EQ(plat::lookupHandle(h, plat::HandleKind::Pen), nullptr);
    EXPECT_EQ(plat::handleKind(h), plat::HandleKind::Brush);
    EXPECT_EQ(plat::handleKind(plat::kNoHandle), plat::HandleKind::None);
    EXPECT_EQ(plat::lookupHandle(plat::kInvalidFile, plat::HandleKind::File), nullptr);
    EXPECT_EQ(plat::allocHandle(plat::HandleKind::None, nullptr), plat::kNoHandle);
    plat::freeHandle(h);
}

}  // namespace
