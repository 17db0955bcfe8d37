/*
 * Checks the station link's wire format in two layers without opening a socket. The framing tests
 * push byte streams through a StationReader in chosen read sizes and compare the ids that come
 * out. The catalogue tests build messages with BuildNetMessage and parse them with
 * ParseNetMessage, or parse payloads made by hand. BuildNetMessage takes its values from the
 * globals netParams, netText and netText2, so these must be set before each build.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "sync/station_catalogue.h"
#include "tests/sync/station_fixture.h"

namespace {

// Feeds the stream in reads of the given sizes (cycled) and collects the
// ids of the whole messages in order; a bad length ends it.
struct Taken {
    std::vector<std::int32_t> ids;
    bool bad = false;
    // The most bytes left waiting in the reader once the whole frames of a read had been taken.
    std::int32_t maxPending = 0;
};

Taken feedInReads(const std::vector<std::uint8_t>& stream, const std::vector<std::int32_t>& reads) {
    auto reader = std::make_unique<StationReader>();
    auto frame = std::make_unique<NetFrame>();
    ResetStationReader(*reader);
    Taken t;
    std::size_t at = 0, r = 0;
    while (at < stream.size() && !t.bad) {
        std::int32_t n = std::min<std::int32_t>(reads[r++ % reads.size()], std::int32_t(stream.size() - at));
        // A read may not exceed the space the reader has left, so a large one is cut down and the
        // rest of the stream comes with later reads.
        n = std::min(n, StationReaderRoom(*reader));
        EXPECT_TRUE(FeedStationReader(*reader, stream.data() + at, n));
        at += std::size_t(n);
        // One read can complete several frames. Taking them all before the next read also frees
        // the room that read needs.
        for (;;) {
            const StationTake take = TakeStationFrame(*reader, *frame);
            if (take == kTakeNone) break;
            if (take == kTakeBad) {
                t.bad = true;
                break;
            }
            t.ids.push_back(frame->id);
        }
        t.maxPending = std::max(t.maxPending, StationReaderPending(*reader));
    }
    return t;
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(StationFraming, MessagesComeWholeAndInOrderHoweverTheReadsSplitThem) {
    const auto a = frameOf(302, payloadOf({1234}));
    const auto b = frameOf(306, payloadOf({3}, "Vocals"));
    const auto c = frameOf(200, {});
    // The parts are 12, 19 and 8 bytes long. The split case first reads 9 bytes, which is the
    // whole header of the first message and one byte of its payload. The split header case stops
    // at 7, one byte short of a full header.
    const auto all = concat({a, b, c});
    struct Case {
        const char* what;
        std::vector<std::int32_t> reads;
    } cases[] = {
        {"three in one read", {int(all.size())}},
        {"one split over two reads", {int(a.size()) - 3, 1000}},
        {"single bytes", {1}},
        {"header split", {7, 1, 5}},
    };
    for (const Case& c2 : cases) {
        const Taken t = feedInReads(all, c2.reads);
        EXPECT_FALSE(t.bad) << c2.what;
        EXPECT_EQ(t.ids, (std::vector<std::int32_t>{302, 306, 200})) << c2.what;
    }
}

TEST(StationFraming, RandomSizesAndReadsReassembleWithPendingBounded) {
    // The fixed seed gives the same stream and reads in every run, so a failure can be repeated.
    std::mt19937 random(47);
    std::vector<std::uint8_t> stream;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 300; ++i) {
        // Every fiftieth message may be as long as the protocol allows; the others stay below 200
        // bytes. Empty payloads can occur in both groups.
        std::vector<std::uint8_t> p(std::size_t(random() % (i % 50 == 0 ? kNetMaxPayload + 1 : 200)));
        ids.push_back(i + 1);
        const auto f = frameOf(i + 1, p);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (int round = 0; round < 5; ++round) {
        std::vector<std::int32_t> reads;
        // The first round reads 1 to 16 bytes at a time, so headers are often split. Later rounds
        // read up to 40000, which can span many messages.
        for (int i = 0; i < 64; ++i) reads.push_back(1 + std::int32_t(random() % (round == 0 ? 16 : 40000)));
        const Taken t = feedInReads(stream, reads);
        EXPECT_FALSE(t.bad);
        EXPECT_EQ(t.ids, ids);
        // What stays behind must leave some room. A full reader would cut the next read to 0 bytes
        // and the feeding loop would never advance.
        EXPECT_LT(t.maxPending, kStationReaderBytes);
    }
}

TEST(StationFraming, ALengthOutsideTheProtocolIsRefusedAsSoonAsItsHeaderIsThere) {
    struct Case {
        std::int32_t length;
        bool bad;
    } cases[] = {{-1, true}, {32761, true}, {0x7FFFFFFF, true}, {32760, false}, {0, false}};
    // Only the eight header bytes are fed. A length of 32760 is the largest allowed and merely
    // leaves the frame incomplete, while 32761 is refused without waiting for a payload.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> head;
        putWordTo(head, 400);
        putWordTo(head, c.length);
        const Taken t = feedInReads(head, {8});
        EXPECT_EQ(t.bad, c.bad) << c.length;
    }
    // Two links' partial messages never mix: each slot has its own reader.
    auto one = std::make_unique<StationReader>();
    auto two = std::make_unique<StationReader>();
    auto frame = std::make_unique<NetFrame>();
    ResetStationReader(*one);
    ResetStationReader(*two);
    const auto a = frameOf(302, payloadOf({1}));
    const auto b = frameOf(304, payloadOf({2}));
    // The first reader is stopped inside its header, the second one byte into its payload, before
    // either gets the rest.
    FeedStationReader(*one, a.data(), 5);
    FeedStationReader(*two, b.data(), 9);
    FeedStationReader(*one, a.data() + 5, std::int32_t(a.size()) - 5);
    FeedStationReader(*two, b.data() + 9, std::int32_t(b.size()) - 9);
    ASSERT_EQ(TakeStationFrame(*one, *frame), kTakeFrame);
    EXPECT_EQ(frame->id, 302);
    ASSERT_EQ(TakeStationFrame(*two, *frame), kTakeFrame);
    EXPECT_EQ(frame->id, 304);
    EXPECT_EQ(wordAt(frame->payload), 2);
}

// Returns one static frame that each call overwrites, so the result must be used before the next
// call. Payload bytes past the length may be left from an earlier call.
NetFrame* frameFor(std::int32_t id, const std::vector<std::uint8_t>& payload) {
    static NetFrame f;
    f.id = id;
    f.length = std::int32_t(payload.size());
    if (!payload.empty()) std::memcpy(f.payload, payload.data(), payload.size());
    return &f;
}

TEST(StationCatalogue, EveryIdBuiltByItsSenderReadsBackItsFields) {
    std::int32_t count = 0;
    const NetLayout* layouts = NetLayouts(&count);
    ASSERT_GT(count, 100);
    static std::uint8_t out[kNetHeaderBytes + kNetMaxPayload];
    for (std::int32_t i = 0; i < count; ++i) {
        const NetLayout& l = layouts[i];
        for (std::int32_t k = 0; k < 16; ++k) netParams[k] = 0;
        // Values inside every field's range.
        std::int32_t n = 0;
        // The letters n, s and x take no number from netParams; every other letter takes the next
        // one. Each i gets its own negative value, -7 for the first slot and -8 for the second, so
        // swapped fields or a lost sign show up. The final n is also the number of integers the
        // parser must report.
        for (const char* f = l.fields; *f; ++f)
            if (*f != 'n' && *f != 's' && *f != 'x') {
                netParams[n] = *f == 'a' ? 67 : (*f == 'i' ? -7 - n : 3);
                ++n;
            }
        // Id 20400 is built only for certain pairs of channel and parameter, so the parameter is
        // set to one that the solos below show being sent.
        if (l.id == 20400) netParams[1] = 102;
        netText = "first";
        netText2 = "second text";
        const std::int32_t size = BuildNetMessage(l.id, out);
        ASSERT_GE(size, 8) << l.id;
        ASSERT_EQ(wordAt(out), l.id);
        // The returned size includes the eight header bytes, the length word does not.
        ASSERT_EQ(wordAt(out + 4), size - 8) << l.id;
        NetFields fields;
        ASSERT_EQ(ParseNetMessage(*frameFor(l.id, std::vector<std::uint8_t>(out + 8, out + size)), fields), kParseOk)
            << l.id;
        ASSERT_EQ(fields.intCount, n) << l.id;
        for (std::int32_t k = 0; k < n; ++k) EXPECT_EQ(fields.ints[k], netParams[k]) << l.id;
    }
    // Two words make 8 bytes, and the texts of 10 and 20 characters each add a terminator. With
    // the header that is 8 + 8 + 11 + 21 = 48.
    netParams[0] = 0x42030;
    netParams[1] = 1;
    netText = "Disk Full!";
    netText2 = "WARNING! - From Host";
    EXPECT_EQ(BuildNetMessage(MsgMessageBox, out), 8 + 10 + 20 + 10);
    // Only solos go from a slave to its host.
    struct Solo {
        std::int32_t channel, parameter;
        bool sent;
    } solos[] = {{0, 102, true}, {50, 43, true}, {60, 39, true}, {0, 43, false}, {60, 102, false}, {3, 7, false}};
    // The parameter has to fit the channel: 102 goes with channel 0 but not with 60, and 43 with
    // channel 50 but not with 0.
    for (const Solo& s : solos) {
        netParams[0] = s.channel;
        netParams[1] = s.parameter;
        EXPECT_EQ(BuildNetMessage(20400, out) > 0, s.sent) << s.channel << " " << s.parameter;
    }
    // An id outside the catalogue gives -1 rather than an empty message.
    EXPECT_EQ(BuildNetMessage(4711, out), -1);
    netText = netText2 = nullptr;
}

TEST(StationCatalogue, PayloadsOutsideTheirLayoutAreBad) {
    std::vector<std::uint8_t> unterminated = payloadOf({1});
    unterminated.push_back('a');
    std::vector<std::uint8_t> longName = payloadOf({2});
    // Sixty-four characters and a terminator, 65 bytes in all. The text is properly ended, so its
    // length alone makes it bad.
    longName.insert(longName.end(), 64, 'n');
    longName.push_back(0);
    // Limits are tried from both sides: channel 65 with parameter 119 passes while 66 and 120
    // fail, and aux master 71 passes while 65 and 72 fail. An id that is not in the catalogue has
    // a result of its own, apart from a bad payload.
    struct Case {
        const char* what;
        std::int32_t id;
        std::vector<std::uint8_t> payload;
        std::int32_t result;
    } cases[] = {
        {"slave solo of two words", 20400, payloadOf({1, 102}), kParseBad},
        {"string without terminator", 102, unterminated, kParseBad},
        {"name past its field", 10720, longName, kParseBad},
        {"channel 66", 400, payloadOf({66, 1, 0}), kParseBad},
        {"parameter 120", 400, payloadOf({1, 120, 0}), kParseBad},
        {"meter 72", 10292, payloadOf({72, 0, 0, 0, 0, 0, 0, 0}), kParseBad},
        {"meter 65 as an aux master", 10292, payloadOf({65, 0, 0, 0, 0, 0, 0, 0}), kParseBad},
        {"device 12", 10720, payloadOf({12}, "Out"), kParseBad},
        {"drive 26", 10732, payloadOf({26}, "SHARE"), kParseBad},
        {"layer 4", 308, payloadOf({1, 4}), kParseBad},
        {"a word too many", 302, payloadOf({1, 2}), kParseBad},
        {"unknown id", 4711, payloadOf({1}), kParseUnknown},
        {"in range", 400, payloadOf({65, 119, -5}), kParseOk},
        {"aux master 71", 10292, payloadOf({71, 0, 0, 0, 0, 0, 0, 0}), kParseOk},
    };
    for (const Case& c : cases) {
        NetFields fields;
        EXPECT_EQ(ParseNetMessage(*frameFor(c.id, c.payload), fields), c.result) << c.what;
    }
}

TEST(StationCatalogue, SeededMutationsNeverReadOutsideTheFrame) {
    std::mt19937 random(4711);
    std::int32_t count = 0;
    const NetLayout* layouts = NetLayouts(&count);
    static std::uint8_t out[kNetHeaderBytes + kNetMaxPayload];
    std::uint32_t start = plat::tickCount();
    std::int32_t runs = 0;
    // At least a fixed number of frames, however loaded the machine.
    while (runs < 2000 || plat::tickCount() - start < 3000) {
        const NetLayout& l = layouts[random() % std::uint32_t(count)];
        for (std::int32_t k = 0; k < 16; ++k) netParams[k] = std::int32_t(random() % 8);
        // Lets the slave solo be built for at least some of the random channels.
        netParams[1] = 102;
        netText = "text";
        netText2 = "more";
        std::int32_t size = BuildNetMessage(l.id, out);
        // A message that can't be built for these values is skipped and doesn't count as a run.
        if (size < 0) continue;
        std::vector<std::uint8_t> payload(out + 8, out + size);
        const int mutations = 1 + int(random() % 4);
        // Stops once the payload is empty, since picking a byte to change would then divide by
        // zero.
        for (int m = 0; m < mutations && !payload.empty(); ++m) {
            // Either changes one byte, cuts the payload to a random length up to its present one,
            // or adds a byte at the end.
            switch (random() % 3) {
            case 0: payload[random() % payload.size()] = std::uint8_t(random()); break;
            case 1: payload.resize(random() % (payload.size() + 1)); break;
            default: payload.push_back(std::uint8_t(random())); break;
            }
        }
        // The frame is exactly the mutated payload, so the sanitizers catch any read past it.
        auto exact = std::make_unique<std::uint8_t[]>(sizeof(NetFrame));
        NetFrame* frame = reinterpret_cast<NetFrame*>(exact.get());
        frame->id = l.id;
        frame->length = std::int32_t(payload.size());
        if (!payload.empty()) std::memcpy(frame->payload, payload.data(), payload.size());
        // The space after the payload holds no zero byte, so a text that lost its terminator can't
        // seem to end there by chance.
        std::memset(frame->payload + payload.size(), 0xAB, sizeof frame->payload - payload.size());
        NetFields fields;
        const std::int32_t r = ParseNetMessage(*frame, fields);
        // Each id comes from the catalogue, so however its payload was damaged the result may not
        // be unknown.
        EXPECT_TRUE(r == kParseOk || r == kParseBad);
        EXPECT_LE(fields.intCount, 16);
        ++runs;
    }
    // Leaves no text behind in the globals for tests that run later.
    netText = netText2 = nullptr;
}

}  // namespace
