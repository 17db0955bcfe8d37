// GUID text both ways, and objects made through registered factories: the
// interface queries, the reference counts that end an object, and the codes
// the program tests when creation is refused.
#include "platform/com/object.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace plat;

TEST(Guid, RoundTripsThroughItsText) {
    struct Case {
        const char* text;
        Guid guid;
    };
    const Case cases[] = {
        {"{73647561-0000-0010-8000-00AA00389B71}", {0x73647561, 0x0000, 0x0010, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}}},
        {"{00000000-0000-0000-0000-000000000000}", kGuidNull},
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
         {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {"{0123ABCD-4567-89EF-FEDC-BA9876543210}", {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(guidToString(c.guid), c.text);
        // Starts with a value that none of the cases holds, so a parse that reports success
        // without writing its result still fails the comparison.
        Guid parsed{1, 2, 3, {4}};
        ASSERT_TRUE(guidFromString(c.text, parsed));
        EXPECT_EQ(parsed, c.guid);
    }
    // Lower-case digits are accepted when reading, although the text written above is upper case.
    Guid lower;
    ASSERT_TRUE(guidFromString("{73647561-0000-0010-8000-00aa00389b71}", lower));
    EXPECT_EQ(lower, cases[0].guid);
}

TEST(Guid, RejectsMalformedText) {
    const char* bad[] = {
        "73647561-0000-0010-8000-00AA00389B71",    // no braces
        "{73647561-0000-0010-8000-00AA00389B7}",   // a digit short
        "{73647561-0000-0010-8000-00AA00389B711}", // a digit over
        "{7364756G-0000-0010-8000-00AA00389B71}",  // not hexadecimal
        "{73647561-00000-010-8000-00AA00389B71}",  // dash misplaced
        "{73647561-0000-0010-8000-00AA00389B71",   // no closing brace
        "",
    };
    // A failed parse must leave the caller's value as it was, which a non-zero starting value
    // makes visible.
    const Guid before{9, 9, 9, {9}};
    for (const char* text : bad) {
        Guid g = before;
        EXPECT_FALSE(guidFromString(text, g)) << text;
        EXPECT_EQ(g, before) << text;
    }
}

class Speaker : public Unknown {
public:
    static constexpr Guid kIid{0x11111111, 0, 0, {1}};
    virtual int speak() = 0;
};

class Counter : public Unknown {
public:
    static constexpr Guid kIid{0x22222222, 0, 0, {2}};
    virtual int count() = 0;
};

// Raised by Both's constructor and lowered by its destructor, so the tests can see exactly when
// the last release ends an object.
int liveObjects = 0;

// Speaker and Counter each bring their own Unknown base, so one object has two of them. That is
// why a query for Unknown has to settle on a single answer.
class Both final : public ComObject<Speaker, Counter> {
public:
    Both() { ++liveObjects; }
    ~Both() override { --liveObjects; }
    int speak() override { return 7; }
    int count() override { return ++n_; }

private:
    int n_ = 0;
};

constexpr Guid kBothClass{0x33333333, 0x4444, 0x5555, {6, 6, 6, 6, 6, 6, 6, 6}};

class ComObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // The registration keeps a reference of its own, so the test gives up the one it got from
        // new and creation still works afterwards.
        auto* factory = new ClassFactoryFor<Both>;
        ASSERT_EQ(registerClassFactory(kBothClass, factory), kHrOk);
        factory->release();
        ASSERT_EQ(comInitialize(), kHrOk);
    }
    // Undoes SetUp for each test. Were the class left registered, the next SetUp would get
    // kHrAlreadyRegistered. The last check catches an object that a test did not release.
    void TearDown() override {
        comUninitialize();
        revokeClassFactory(kBothClass);
        EXPECT_EQ(liveObjects, 0);
    }
};

TEST_F(ComObjects, QueriesShareOneCountedObject) {
    void* p = nullptr;
    ASSERT_EQ(createInstance(kBothClass, nullptr, kClassContextInProcServer, Speaker::kIid, &p), kHrOk);
    auto* speaker = static_cast<Speaker*>(p);
    EXPECT_EQ(speaker->speak(), 7);

    void* q = nullptr;
    ASSERT_EQ(speaker->queryInterface(Counter::kIid, &q), kHrOk);
    auto* counter = static_cast<Counter*>(q);
    EXPECT_EQ(counter->count(), 1);
    void* u1 = nullptr;
    void* u2 = nullptr;
    ASSERT_EQ(speaker->queryInterface(Unknown::kIid, &u1), kHrOk);
    ASSERT_EQ(counter->queryInterface(Unknown::kIid, &u2), kHrOk);
    EXPECT_EQ(u1, u2) << "both interfaces answer the same identity";

    // Non-null at first, so the check below shows that a refused query clears the pointer.
    void* none = &p;
    EXPECT_EQ(speaker->queryInterface(ClassFactory::kIid, &none), kHrNoInterface);
    EXPECT_EQ(none, nullptr);

    // Creation and the three successful queries each count one reference, four in all. These two
    // releases leave two, the counter's leaves one with the object still alive, and the speaker's
    // ends it.
    static_cast<Unknown*>(u1)->release();
    static_cast<Unknown*>(u2)->release();
    EXPECT_EQ(counter->release(), 1u);
    EXPECT_EQ(liveObjects, 1);
    EXPECT_EQ(speaker->release(), 0u);
    EXPECT_EQ(liveObjects, 0);
}

TEST_F(ComObjects, RefusedCreationsGiveTheirCodes) {
    auto otherThread = [] {
        void* p = nullptr;
        return createInstance(kBothClass, nullptr, kClassContextInProcServer, Speaker::kIid, &p);
    };
    // Initialisation counts per thread: the fixture initialised only its own, so a fresh thread is
    // refused. The join makes the result ready before the table reads it.
    HResult fromUninitialisedThread = kHrOk;
    std::thread([&] { fromUninitialisedThread = otherThread(); }).join();

    // p begins non-null so that the last check shows refused creations clear it. The address of
    // outer also serves as a non-null outer object; it leads to no real object, so aggregation
    // must be refused before any call through it.
    Speaker* outer = nullptr;
    void* p = &outer;
    auto* again = new ClassFactoryFor<Both>;
    struct Case {
        const char* what;
        HResult result;
        HResult expected;
    };
    // The calls run while the array is being built, from the top row down, so their order matters:
    // the class is still registered for the rows that need it, and each result is kept for
    // comparison after the clean-up.
    const Case cases[] = {
        {"thread not initialised", fromUninitialisedThread, kHrNotInitialized},
        {"class nobody registered",
         createInstance(Speaker::kIid, nullptr, kClassContextInProcServer, Speaker::kIid, &p), kHrClassNotRegistered},
        {"context without in-process", createInstance(kBothClass, nullptr, 4, Speaker::kIid, &p),
         kHrClassNotRegistered},
        {"aggregation", createInstance(kBothClass, reinterpret_cast<Unknown*>(&outer), 1, Speaker::kIid, &p),
         kHrNoAggregation},
        {"interface the class lacks", createInstance(kBothClass, nullptr, 1, ClassFactory::kIid, &p), kHrNoInterface},
        {"registered twice", registerClassFactory(kBothClass, again), kHrAlreadyRegistered},
        {"initialised again", comInitialize(), kHrFalse},
        {"revoke unknown class", revokeClassFactory(Counter::kIid), kHrClassNotRegistered},
    };
    again->release();
    comUninitialize();  // the second initialisation above
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(p, nullptr);
}

}  // namespace
