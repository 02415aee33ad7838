#include <gtest/gtest.h>

#include <algorithm>

#include "dissect/core/domain_name.h"
#include "tests/support/dissect_runner.h"

using dissect_test::runner;
using frames::bytes;

namespace
{

struct name_case {
    const char* what;
    bytes message;
    size_t name_at; // where the name starts in the message
    std::string expected;
    long end;         // offset of the result, -1 for null
    long base_at = 0; // where the message is said to start
};

bytes label(const std::string& text)
{
    bytes b(text.size() + 1);
    b[0] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), b.begin() + 1);
    return b;
}

void put_pointer(bytes& b, size_t offset)
{
    b.push_back(static_cast<uint8_t>(0xc0 | offset >> 8));
    b.push_back(static_cast<uint8_t>(offset));
}

// "a." at offset 0, then `pointers` words, each pointing at the one before
// (the first at offset 0): a name at the last word follows all of them.
bytes pointer_chain(size_t pointers)
{
    bytes b = frames::from_hex("01 61 00");
    for (size_t i = 0; i < pointers; ++i)
        put_pointer(b, i == 0 ? 0 : b.size() - 2);
    return b;
}

// "a." at offset 0, then `units` of label "a" and a pointer to the unit
// before: a well-formed name of units + 1 labels at the last unit.
bytes labels_behind_pointers(size_t units)
{
    bytes b = frames::from_hex("01 61 00");
    for (size_t i = 0; i < units; ++i) {
        size_t previous = i == 0 ? 0 : b.size() - 4;
        b.push_back(1);
        b.push_back('a');
        put_pointer(b, previous);
    }
    return b;
}

// Five labels of 60 letters (300 characters), and what of them is shown.
bytes three_hundred_characters()
{
    bytes b;
    for (int i = 0; i < 5; ++i) {
        bytes l = label(std::string(60, static_cast<char>('a' + i)));
        b.insert(b.end(), l.begin(), l.end());
    }
    return b;
}

std::string three_hundred_shown()
{
    std::string shown;
    for (int i = 0; i < 4; ++i)
        shown += std::string(60, static_cast<char>('a' + i)) + ".";
    return shown + std::string(11, 'e') + "<DOMAIN NAME TOO LONG>";
}

void run(const std::vector<name_case>& cases)
{
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r;
        long end = -2;
        std::string out = r.call(c.message, [&](dissect_context* ctx, const uint8_t* p) {
            ctx->protocol_name = "domain";
            const uint8_t* result = domain_name_print(ctx, p + c.name_at, p + c.base_at);
            end = result == nullptr ? -1 : static_cast<long>(result - p);
        });
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(end, c.end);
    }
}

} // namespace

TEST(domain_name, labels_and_pointers)
{
    // Offsets 0: a.  3: b -> 0  7: c -> 3
    const bytes chain = frames::from_hex("01 61 00  01 62 c0 00  01 63 c0 03");
    run({
        {"labels", frames::from_hex("01 61 02 62 63 00"), 0, "a.bc.", 6},
        {"root", frames::from_hex("00"), 0, ".", 1},
        {"one pointer", chain, 3, "b.a.", 7},
        {"backward chain ends after the first pointer", chain, 7, "c.b.a.", 11},
        {"pointer alone", frames::from_hex("01 61 00 c0 00"), 3, "a.", 5},
        {"pointer to itself", frames::from_hex("c0 00"), 0, "<BAD PTR>", -1},
        {"forward pointer", frames::from_hex("c0 02 01 61 00"), 0, "<BAD PTR>", -1},
        {"loop", frames::from_hex("01 61 c0 04 c0 00"), 4, "a.<BAD PTR>", -1},
        {"base after the name", frames::from_hex("01 61 c0 00 00 00"), 0, "a.<BAD PTR>", -1, 5},
        {"base after an uncompressed name", frames::from_hex("01 61 00 00"), 0, "a.", 3, 4},
    });
}

TEST(domain_name, label_types_and_limits)
{
    bytes long_name = three_hundred_characters();
    long_name.push_back(0);

    run({
        {"bit-string label", frames::from_hex("41 0c ab cd 00"), 0, "\\[xabc/12].", 5},
        {"bit-string label of 7 bits", frames::from_hex("41 07 fe 00"), 0, "\\[xfe/7].", 4},
        {"bit-string label after a label", frames::from_hex("01 61 41 10 12 34 00"), 0, "a.\\[x1234/16].", 7},
        {"unknown extended type", frames::from_hex("42"), 0, "<ELT 2>", -1},
        {"unknown extended type later", frames::from_hex("01 61 42"), 0, "a.<ELT 2>", -1},
        {"reserved label type", frames::from_hex("80"), 0, "<BAD LABEL TYPE>", -1},
        {"300 characters", long_name, 0, three_hundred_shown(), 306},
    });
}

TEST(domain_name, short_captures_give_null)
{
    run({
        {"nothing captured", {}, 0, "", -1},
        {"label cut", frames::from_hex("01 61 02 62"), 0, "a.b", -1},
        {"end byte missing", frames::from_hex("01 61"), 0, "a.", -1},
        {"pointer cut", frames::from_hex("01 61 00 01 62 c0"), 3, "b.", -1},
    });
    // Bits inside a bit-string label are fetched: a cut there unwinds.
    runner r;
    EXPECT_EQ(r.call(frames::from_hex("41 10 12"),
                     [](dissect_context* ctx, const uint8_t* p) {
                         ctx->protocol_name = "domain";
                         domain_name_print(ctx, p, p);
                     }),
              "\\[x12 [|domain]");
}

// However a message chains its pointers, a name's walk is bounded: at most
// 128 pointers, and a compressed name ends as soon as it is too long.
TEST(domain_name, walks_are_bounded)
{
    // The 300 characters, then a bad label; a pointer to them after that.
    bytes long_then_bad = three_hundred_characters();
    long_then_bad.push_back(0x42);
    const size_t pointer_to_long = long_then_bad.size();
    put_pointer(long_then_bad, 0);

    // A bad label, then a name of 300 characters that goes on to point at it.
    bytes bad_then_long = frames::from_hex("42");
    bytes letters = three_hundred_characters();
    bad_then_long.insert(bad_then_long.end(), letters.begin(), letters.end());
    put_pointer(bad_then_long, 0);

    std::string a_128_times;
    for (int i = 0; i < 128; ++i)
        a_128_times += "a.";
    const bytes many_labels = labels_behind_pointers(200);
    const size_t last_unit = many_labels.size() - 4;

    run({
        {"128 pointers are followed", pointer_chain(128), 3 + 2 * 127, "a.", 3 + 2 * 128},
        {"the 129th pointer is not", pointer_chain(129), 3 + 2 * 128, "<BAD PTR>", -1},
        {"a compressed name stops once too long", long_then_bad, pointer_to_long, three_hundred_shown(),
         static_cast<long>(pointer_to_long + 2)},
        {"a name too long before its first pointer stops there", bad_then_long, 1, three_hundred_shown(),
         static_cast<long>(bad_then_long.size())},
        {"201 labels behind pointers print as before", many_labels, last_unit, a_128_times + "<DOMAIN NAME TOO LONG>",
         static_cast<long>(last_unit + 4)},
    });
}
