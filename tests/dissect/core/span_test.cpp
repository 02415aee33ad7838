#include <gtest/gtest.h>

#include "dissect/core/pdu_ends.h"
#include "tests/support/dissect_runner.h"

using dissect_test::runner;
using frames::bytes;

namespace
{

const bytes area = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};

// Runs one operation on a span over the first `declared` bytes of the area
// with `captured` of them captured; the text tells what came of it: "yes" or
// "no" and the bytes left, after the marker when one was printed, or the
// marker alone when the packet was abandoned.
std::string outcome(uint32_t captured, uint32_t declared, uint32_t skipped,
                    const std::function<bool(dissect_context*, pdu_span&)>& operation)
{
    runner r;
    return r.call(bytes(area.begin(), area.begin() + captured), [&](dissect_context* ctx, const uint8_t* p) {
        ctx->protocol_name = "span";
        pdu_span s{p, declared};
        EXPECT_TRUE(s.skip(skipped));
        const bool answer = operation(ctx, s);
        ctx->print(ctx, "%s %u", answer ? "yes" : "no", s.left);
    });
}

struct span_case {
    const char* what;
    uint32_t captured;
    uint32_t declared;
    uint32_t skipped;
    std::function<bool(dissect_context*, pdu_span&)> operation;
    const char* expected;
};

bool take(dissect_context* ctx, pdu_span& s, uint64_t n)
{
    return s.take(ctx, n) != nullptr;
}

} // namespace

TEST(pdu_span, declared_end_answers_no_and_capture_end_unwinds)
{
    auto take4 = [](dissect_context* ctx, pdu_span& s) { return take(ctx, s, 4); };
    auto read16 = [](dissect_context* ctx, pdu_span& s) {
        uint16_t v = 0;
        return s.read_be_u16(ctx, &v);
    };
    auto has4 = [](dissect_context* ctx, pdu_span& s) { return s.has(ctx, 4); };
    auto has4_or_mark = [](dissect_context* ctx, pdu_span& s) { return s.has_or_mark(ctx, 4); };
    auto take4_or_mark = [](dissect_context* ctx, pdu_span& s) { return s.take_or_mark(ctx, 4) != nullptr; };
    auto skip4 = [](dissect_context*, pdu_span& s) { return s.skip(4); };
    auto available4 = [](dissect_context* ctx, pdu_span& s) { return s.available(ctx, 4); };
    auto captured = [](dissect_context* ctx, pdu_span& s) {
        ctx->print(ctx, "%u captured, ", s.captured(ctx));
        return true;
    };
    auto has4_stopped = [](span_stop stop) {
        return [stop](dissect_context* ctx, pdu_span& s) { return s.has_or_mark(ctx, 4, stop); };
    };
    // The composed text shows where it went out: before the marker, or
    // after the "|" the lambda prints once the read is done.
    auto take4_composed = [](bool or_mark) {
        return [or_mark](dissect_context* ctx, pdu_span& s) {
            composed_text<16> text{ctx};
            text.t.literal("ab");
            const uint8_t* at = or_mark ? s.take_or_mark(ctx, 4, &text) : s.take(ctx, 4, &text);
            print_literal(ctx, "|");
            text.flush();
            return at != nullptr;
        };
    };
    const span_case cases[] = {
        {"take inside both ends", 16, 16, 0, take4, "yes 12"},
        {"take to the declared end exactly", 16, 8, 4, take4, "yes 0"},
        {"take past the declared end, all captured", 16, 6, 4, take4, "no 2"},
        {"take past both ends: the declared end decides", 5, 6, 4, take4, "no 2"},
        {"take declared but not captured", 6, 16, 4, take4, " [|span]"},
        {"typed read past the declared end", 16, 5, 4, read16, "no 1"},
        {"typed read declared but not captured", 5, 16, 4, read16, " [|span]"},
        {"check only consumes nothing", 16, 16, 4, has4, "yes 12"},
        {"check only past the declared end", 16, 7, 4, has4, "no 3"},
        {"check only, not captured", 7, 16, 4, has4, " [|span]"},
        {"marker form prints the marker and answers no", 7, 16, 4, has4_or_mark, " [|span]no 12"},
        {"marker form past the declared end: malformed", 16, 7, 4, has4_or_mark, " (invalid)no 3"},
        {"marker form past both ends: the declared end decides", 7, 7, 4, has4_or_mark, " (invalid)no 3"},
        {"marker take consumes nothing when cut", 7, 16, 4, take4_or_mark, " [|span]no 12"},
        {"marker take consumes nothing past the declared end", 16, 7, 4, take4_or_mark, " (invalid)no 3"},
        {"marker take inside both ends", 16, 16, 4, take4_or_mark, "yes 8"},
        {"both ends without a marker, inside them", 16, 16, 4, available4, "yes 12"},
        {"both ends without a marker, past the declared end", 16, 7, 4, available4, "no 3"},
        {"both ends without a marker, not captured", 7, 16, 4, available4, "no 12"},
        {"both ends without a marker, past both", 7, 7, 4, available4, "no 3"},
        {"captured part: the capture ends first", 7, 16, 4, captured, "3 captured, yes 12"},
        {"captured part: the declared end comes first", 16, 7, 4, captured, "3 captured, yes 3"},
        {"captured part of a span starting past the capture", 2, 16, 4, captured, "0 captured, yes 12"},
        {"a stop names the marker", 7, 16, 4, has4_stopped({.marker_name = "x"}), " [|x]no 12"},
        {"a stop's text past the declared end", 16, 7, 4, has4_stopped({.short_text = " short"}), " shortno 3"},
        {"a stop that marks the declared end", 16, 7, 4, has4_stopped({.marks_declared_end = true}), " [|span]no 3"},
        {"a named stop marking both ends, past both", 7, 7, 4,
         has4_stopped({.marker_name = "x", .short_text = " short", .marks_declared_end = true}), " short [|x]no 3"},
        {"a stop leaves captured bytes alone", 16, 16, 4, has4_stopped({.marker_name = "x", .short_text = "!"}),
         "yes 12"},
        {"composed text stays while captured", 16, 16, 4, take4_composed(true), "|abyes 8"},
        {"composed text goes out before the marker", 7, 16, 4, take4_composed(true), "ab [|span]|no 12"},
        {"composed text goes out past the declared end too", 16, 7, 4, take4_composed(true), "ab (invalid)|no 3"},
        {"composed text goes out before an unwind", 7, 16, 4, take4_composed(false), "ab [|span]"},
        {"skip needs no captured bytes", 2, 16, 4, skip4, "yes 8"},
        {"skip past the declared end stays", 16, 6, 4, skip4, "no 2"},
        {"zero bytes at the declared end", 16, 4, 4, [](dissect_context* ctx, pdu_span& s) { return take(ctx, s, 0); },
         "yes 0"},
        {"a length beyond 32 bits never wraps", 16, 16, 0,
         [](dissect_context* ctx, pdu_span& s) { return take(ctx, s, (uint64_t{1} << 32) + 2); }, "no 16"},
    };
    for (const span_case& c : cases)
        EXPECT_EQ(outcome(c.captured, c.declared, c.skipped, c.operation), c.expected) << c.what;
}

TEST(pdu_span, typed_reads)
{
    runner r;
    r.call(area, [](dissect_context* ctx, const uint8_t* p) {
        pdu_span s{p, 16};
        uint8_t u8 = 0;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        uint64_t u64 = 0;
        EXPECT_TRUE(s.read_u8(ctx, &u8));
        EXPECT_EQ(u8, 0x01);
        EXPECT_TRUE(s.read_be_u16(ctx, &u16));
        EXPECT_EQ(u16, 0x0203);
        EXPECT_TRUE(s.read_le_u16(ctx, &u16));
        EXPECT_EQ(u16, 0x0504);
        EXPECT_TRUE(s.read_be_u24(ctx, &u32));
        EXPECT_EQ(u32, 0x060708u);
        EXPECT_TRUE(s.read_le_u24(ctx, &u32));
        EXPECT_EQ(u32, 0x0b0a09u);
        EXPECT_TRUE(s.read_be_u32(ctx, &u32));
        EXPECT_EQ(u32, 0x0c0d0e0fu);
        EXPECT_EQ(s.left, 1u);
        EXPECT_FALSE(s.read_le_u16(ctx, &u16));
        EXPECT_EQ(u16, 0x0504) << "a refused read leaves the value";

        pdu_span t{p, 16};
        EXPECT_TRUE(t.read_be_u64(ctx, &u64));
        EXPECT_EQ(u64, 0x0102030405060708u);
        EXPECT_TRUE(t.read_le_u64(ctx, &u64));
        EXPECT_EQ(u64, 0x100f0e0d0c0b0a09u);
        pdu_span w{p, 16};
        EXPECT_TRUE(w.read_be_u48(ctx, &u64));
        EXPECT_EQ(u64, 0x010203040506u);
        EXPECT_TRUE(w.read_le_u32(ctx, &u32));
        EXPECT_EQ(u32, 0x0a090807u);
    });
}

TEST(pdu_span, positions_and_text_stop_at_the_capture_end)
{
    runner r;
    std::string out = r.call(bytes(area.begin(), area.begin() + 6), [](dissect_context* ctx, const uint8_t* p) {
        const uint8_t* end = ctx->snapshot_end;
        EXPECT_EQ(step_or_capture_end(ctx, p, 4), p + 4);
        EXPECT_EQ(step_or_capture_end(ctx, p, 6), end);
        EXPECT_EQ(step_or_capture_end(ctx, p + 4, 3), end);
        EXPECT_EQ(step_or_capture_end(ctx, p, uint64_t{1} << 32), end);
        EXPECT_EQ(step_or_capture_end(ctx, nullptr, 1), end);
        EXPECT_TRUE(print_packet_text_captured(ctx, p, 2));
        print_literal(ctx, "|");
        EXPECT_FALSE(print_packet_text_captured(ctx, p + 3, 5));
        print_literal(ctx, "|");
    });
    EXPECT_EQ(out, "^A^B|^D^E^F|");
}

TEST(pdu_span, a_partial_carriers_end_is_a_capture_end)
{
    // The carrier holds `carried` bytes of what goes on in another packet;
    // every one of them is captured.
    auto partial_outcome = [](uint32_t carried, const std::function<bool(dissect_context*, pdu_span&)>& operation) {
        runner r;
        return r.call(area, [&](dissect_context* ctx, const uint8_t* p) {
            ctx->protocol_name = "span";
            print_partial(ctx, {carrier_kind::tcp_segment}, {p, carried}, [&](pdu_span s) {
                const bool answer = operation(ctx, s);
                ctx->print(ctx, "%s %u", answer ? "yes" : "no", s.left);
            });
        });
    };
    auto take4 = [](dissect_context* ctx, pdu_span& s) { return take(ctx, s, 4); };
    auto read32 = [](dissect_context* ctx, pdu_span& s) {
        uint32_t v = 0;
        return s.read_be_u32(ctx, &v);
    };
    auto has4_or_mark = [](dissect_context* ctx, pdu_span& s) { return s.has_or_mark(ctx, 4); };
    auto skip4 = [](dissect_context*, pdu_span& s) { return s.skip(4); };
    auto stop4 = [](dissect_context* ctx, pdu_span& s) {
        s.print_stop(ctx, 4);
        return false;
    };
    // A message of `length` bytes cut from the carrier, then 4 bytes read at
    // `at` in it.
    auto message_read = [](uint32_t length, uint32_t at) {
        return [length, at](dissect_context* ctx, pdu_span& s) {
            pdu_span message;
            if (!s.sub(length, &message))
                return false;
            ctx->print(ctx, "[%u] ", message.left);
            return message.skip(at) && message.has(ctx, 4);
        };
    };
    const struct {
        const char* what;
        uint32_t carried;
        std::function<bool(dissect_context*, pdu_span&)> operation;
        const char* expected;
    } cases[] = {
        {"take inside the carrier", 8, take4, "yes 4"},
        {"take across the carrier's end", 2, take4, " [|span]"},
        {"typed read across the carrier's end", 3, read32, " [|span]"},
        {"marker form across the carrier's end", 2, has4_or_mark, " [|span]no 2"},
        {"the stop of a need across the carrier's end", 2, stop4, " [|span]no 2"},
        {"skip stops at the carrier's end", 2, skip4, "yes 0"},
        {"a message past the carrier keeps its length", 6, message_read(10, 4), "[10]  [|span]"},
        {"a message past the carrier still ends at its length", 6, message_read(10, 8), "[10] no 0"},
        {"a message ending with the carrier is bounded by its length", 6, message_read(6, 4), "[6] no 0"},
        {"a message inside the carrier", 8, message_read(6, 2), "[6] yes 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(partial_outcome(c.carried, c.operation), c.expected) << c.what;
}

TEST(pdu_span, sub_spans_stay_inside_their_parent)
{
    runner r;
    std::string out = r.call(bytes(area.begin(), area.begin() + 12), [](dissect_context* ctx, const uint8_t* p) {
        ctx->protocol_name = "tlv";
        pdu_span message{p, 14};
        pdu_span tlv;
        EXPECT_FALSE(message.sub(15, &tlv)) << "longer than the message";
        EXPECT_EQ(message.left, 14u);
        ASSERT_TRUE(message.sub(6, &tlv));
        EXPECT_EQ(tlv.p, p);
        EXPECT_EQ(tlv.left, 6u);
        EXPECT_EQ(message.p, p + 6);
        EXPECT_EQ(message.left, 8u);

        // The value ends where the TLV does, though the bytes after it are captured.
        EXPECT_NE(tlv.take(ctx, 2), nullptr);
        pdu_span value;
        EXPECT_FALSE(tlv.sub(5, &value));
        ASSERT_TRUE(tlv.sub(4, &value));
        EXPECT_EQ(tlv.left, 0u);
        uint16_t first = 0;
        uint32_t rest = 0;
        EXPECT_TRUE(value.read_be_u16(ctx, &first));
        EXPECT_EQ(first, 0x0304);
        EXPECT_FALSE(value.read_be_u24(ctx, &rest));
        EXPECT_EQ(value.left, 2u);

        // A sub-span declared past the capture is cut out whole; its reads
        // then reach the captured end and unwind.
        pdu_span last;
        ASSERT_TRUE(message.sub(8, &last));
        EXPECT_EQ(message.left, 0u);
        EXPECT_TRUE(last.skip(4));
        uint16_t tail = 0;
        EXPECT_TRUE(last.read_be_u16(ctx, &tail));
        EXPECT_EQ(tail, 0x0b0c);
        (void)last.read_be_u16(ctx, &tail); // unwinds
        ADD_FAILURE() << "the read past the capture returned";
    });
    EXPECT_EQ(out, " [|tlv]");
}

TEST(print_narrowed, lowers_the_end_never_raises_it_and_puts_it_back)
{
    runner r;
    r.call(area, [](dissect_context* ctx, const uint8_t* p) {
        const uint8_t* end = ctx->snapshot_end;
        struct row {
            const char* what;
            uint32_t from;
            uint64_t length;
            const uint8_t* inside;
        } rows[] = {
            {"lowered", 2, 4, p + 6},
            {"to the end exactly", 2, 14, end},
            {"longer than what is captured", 2, 100, end},
            {"a length beyond 32 bits", 2, uint64_t{1} << 32, end},
            {"starting past the end", 17, 0, end},
        };
        for (const row& w : rows) {
            const uint8_t* seen = nullptr;
            const int answer = print_narrowed(ctx, p + w.from, w.length, [&] {
                seen = ctx->snapshot_end;
                return 7;
            });
            EXPECT_EQ(answer, 7) << w.what;
            EXPECT_EQ(seen, w.inside) << w.what;
            EXPECT_EQ(ctx->snapshot_end, end) << w.what;
        }

        // Nested: the inner one cannot raise what the outer one lowered.
        print_narrowed(ctx, p, 8, [&] {
            print_narrowed(ctx, p + 4, 8, [&] { EXPECT_EQ(ctx->snapshot_end, p + 8); });
            print_narrowed(ctx, p + 4, 2, [&] { EXPECT_EQ(ctx->snapshot_end, p + 6); });
            EXPECT_EQ(ctx->snapshot_end, p + 8);
        });
        EXPECT_EQ(ctx->snapshot_end, end);
    });
}

// The jumbogram case: the datagram's own length cut the end, the option's
// length moves it, but never beyond the end in force before the cut.
TEST(print_narrowed, a_narrowed_printer_widens_only_up_to_the_outer_end)
{
    runner r;
    r.call(bytes(area.begin(), area.begin() + 12), [](dissect_context* ctx, const uint8_t* p) {
        const pdu_ends outer = current_ends(ctx);
        const uint8_t* outer_end = ctx->snapshot_end;
        print_narrowed(ctx, p, 4, [&] {
            set_declared_end_within(ctx, p, 10, outer);
            EXPECT_EQ(ctx->snapshot_end, p + 10);
            set_declared_end_within(ctx, p, 13, outer);
            EXPECT_EQ(ctx->snapshot_end, p + 10);
            set_declared_end_within(ctx, p, 2, outer);
            EXPECT_EQ(ctx->snapshot_end, p + 2);
        });
        EXPECT_EQ(ctx->snapshot_end, outer_end);
    });
}

namespace
{
// What a read that fails inside a nested PDU ends the packet with, for each
// way the PDU's end was set: the frame is 8 bytes captured of `wire` bytes,
// the nested PDU declares its length from byte 2 on, the read takes 4 bytes
// at byte 6.
enum class nesting { declared, partial, none };
struct end_case {
    const char* what;
    uint32_t wire;
    nesting how;
    uint32_t pdu_length;
    const char* expected;
    uint32_t excused;
};

nesting current_nesting;
uint32_t current_pdu_length;

uint32_t read_inside_nested(dissect_context* ctx, pdu_span frame)
{
    const uint8_t* bytes = frame.p;
    ctx->protocol_name = "outer";
    auto read = [&] {
        ctx->protocol_name = "inner";
        fetch_be_u32(ctx, bytes + 6);
    };
    switch (current_nesting) {
    case nesting::declared:
        print_narrowed(ctx, bytes + 2, current_pdu_length, read);
        break;
    case nesting::partial:
        print_partial(ctx, {carrier_kind::tcp_segment}, {bytes + 2, current_pdu_length}, [&](pdu_span) { read(); });
        break;
    case nesting::none:
        read();
        break;
    }
    return 0;
}
} // namespace

TEST(pdu_ends, a_read_past_a_declared_end_is_malformed_one_past_the_capture_is_cut)
{
    const end_case cases[] = {
        {"past the nested PDU's end, frame whole", 8, nesting::declared, 4, " (invalid)\n", 0},
        {"past the nested PDU's end, frame cut", 20, nesting::declared, 4, " (invalid)\n", 0},
        {"within the nested PDU, past the capture", 20, nesting::declared, 16, " [|inner]\n", 0},
        {"past the frame's wire length", 8, nesting::none, 0, " (invalid)\n", 0},
        {"past the capture, within the wire length", 20, nesting::none, 0, " [|inner]\n", 0},
        {"past a partial carrier's end, frame whole", 8, nesting::partial, 4, " [|inner]\n", 1},
        {"a declared length beyond the frame is held to it", 8, nesting::declared, 100, " (invalid)\n", 0},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r;
        dissect_test::packet p{bytes(area.begin(), area.begin() + 8)};
        p.original_length = c.wire;
        p.printer = read_inside_nested;
        current_nesting = c.how;
        current_pdu_length = c.pdu_length;
        EXPECT_EQ(r.dissect(p), c.expected);
        EXPECT_EQ(r.context().excused_marks, c.excused);
        // The next packet sees every byte again.
        EXPECT_EQ(r.context().snapshot_end, r.context().packet_start + 8);
    }
}

namespace
{
// A marker printed by hand, where the printer decides by itself that a PDU
// ended early: it stands only where the capture lacks declared bytes.
uint32_t marks_by_hand(dissect_context* ctx, pdu_span frame)
{
    const uint8_t* bytes = frame.p;
    ctx->protocol_name = "hand";
    print_narrowed(ctx, bytes, 6, [&] { print_truncation_marker(ctx); });
    print_cut_or_invalid(ctx, bytes + 4, 2);
    print_cut_or_invalid(ctx, bytes + 4, 8, " [bad length]");
    pdu_span s{bytes, 12};
    (void)s.has_or_mark(ctx, 12); // past the frame's wire length of 10
    return 0;
}
} // namespace

TEST(pdu_ends, hand_markers_ask_whether_the_capture_lacks_the_bytes)
{
    runner r;
    dissect_test::packet p{bytes(area.begin(), area.begin() + 10)};
    p.printer = marks_by_hand;
    EXPECT_EQ(r.dissect(p), " (invalid) (invalid) [bad length] (invalid)\n");
    p.captured_length = 5;
    EXPECT_EQ(r.dissect(p), " [|hand] [|hand] [bad length] (invalid)\n");
}
