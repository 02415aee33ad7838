#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/lower/mobility.h"
#include "tests/support/dissect_runner.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Payload protocol 59, the length byte, the type, a reserved byte and a zero
// checksum, then the message data from offset 6.
bytes mobility_header(uint8_t length_byte, uint8_t type, const std::string& data_hex)
{
    bytes h = concat({{59, length_byte, type, 0, 0, 0}, from_hex(data_hex)});
    return h;
}

constexpr int unwound = -2;

struct mobility_case {
    const char* what;
    bytes header;
    dissect_test::options opts;
    std::string expected;
    int result; // what mobility_print returned, or `unwound`
    std::optional<size_t> captured;
};

void run_mobility_cases(const std::vector<mobility_case>& cases)
{
    for (const mobility_case& c : cases) {
        bytes data = c.header;
        if (c.captured)
            data.resize(*c.captured);
        dissect_test::runner r(c.opts);
        int result = unwound;
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             result = mobility_print(ctx, {p, static_cast<uint32_t>(c.header.size())});
                         }),
                  c.expected)
            << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

const std::string address = "20010db8000000000000000000000009";

} // namespace

TEST(mobility, message_types)
{
    // BU: sequence 5, flags A and H, lifetime 100 units, then a 4-byte PadN.
    const bytes bu = mobility_header(1, 5, "0005 c000 0064 0102 0000");
    const bytes hot = mobility_header(2, 3, "0007 01020304 05060708 11121314 15161718");
    run_mobility_cases({
        {"BRR", mobility_header(0, 0, "0000"), {}, "mobility: BRR", 8},
        {"HoTI", mobility_header(1, 1, "0000 01020304 05060708"), {}, "mobility: HoTI", 16},
        {"HoTI -v",
         mobility_header(1, 1, "0000 01020304 05060708"),
         {.verbose = 1},
         "mobility: HoTI Home Init Cookie=01020304:05060708",
         16},
        {"CoTI -v",
         mobility_header(1, 2, "0000 01020304 05060708"),
         {.verbose = 1},
         "mobility: CoTI Care-of Init Cookie=01020304:05060708",
         16},
        {"HoT", hot, {}, "mobility: HoT nonce id=0x7", 24},
        {"CoT -v",
         mobility_header(2, 4, "0007 01020304 05060708 11121314 15161718"),
         {.verbose = 1},
         "mobility: CoT nonce id=0x7 Care-of Init Cookie=01020304:05060708 Care-of Keygen Token=11121314:15161718",
         24},
        {"BU", bu, {}, "mobility: BU seq#=5 AH lifetime=400", 16},
        {"BU -v", bu, {.verbose = 1}, "mobility: BU seq#=5 AH lifetime=400(padn)", 16},
        {"BU without flags",
         mobility_header(1, 5, "0005 0000 0064 0000 0000"),
         {},
         "mobility: BU seq#=5 lifetime=400",
         16},
        {"BU with all flags",
         mobility_header(1, 5, "0005 f000 0001 0000 0000"),
         {},
         "mobility: BU seq#=5 AHLK lifetime=4",
         16},
        {"BU flags not captured", bu, {}, "mobility: BU seq#=5 [|mobility]", -1, 9},
        {"BU too short", mobility_header(0, 5, "0005"), {}, "(header length 8 is too small for type 5) (invalid)", -1},
        {"BA", mobility_header(1, 6, "0080 0009 0002 0000 0000"), {}, "mobility: BA status=0 K seq#=9 lifetime=8", 16},
        {"BE", mobility_header(2, 7, "01 00" + address), {}, "mobility: BE status=1 homeaddr 2001:db8::9", 24},
        {"unknown type", mobility_header(3, 9, "0000"), {}, "mobility: type-#9 len=3", 32},
        {"length byte not captured", mobility_header(0, 0, "0000"), {}, " [|mobility]", -1, 1},
        {"fixed field not captured", hot, {}, "mobility: HoT [|mobility]", unwound, 7},
    });
}

TEST(mobility, options)
{
    // A BRR carries its options from offset 8; the header is (n + 1) * 8 bytes.
    const auto brr = [](uint8_t length_byte, const std::string& options_hex) {
        return mobility_header(length_byte, 0, "0000" + options_hex);
    };
    const dissect_test::options v = {.verbose = 1};
    run_mobility_cases({
        {"Pad1 bytes", mobility_header(1, 5, "0005 0000 0001 00000000"), v,
         "mobility: BU seq#=5 lifetime=4(pad1)(pad1)(pad1)(pad1)", 16},
        {"pads", brr(1, "00 0100 00 0100 0000"), v, "mobility: BRR(pad1)(padn)(pad1)(padn)(pad1)(pad1)", 16},
        {"PadN ending the area", brr(1, "000000000000 0100"), v,
         "mobility: BRR(pad1)(pad1)(pad1)(pad1)(pad1)(pad1)(padn)", 16},
        {"refresh advice", brr(1, "0202 0010 0000 0000"), v, "mobility: BRR(refresh: 64)(pad1)(pad1)(pad1)(pad1)", 16},
        // Too short for its value, which is not read from the PadN after it;
        // the option is whole, so the walk ends without the marker.
        {"refresh advice of length 0", brr(1, "0200 0102 0000 0000"), v, "mobility: BRR(refresh: trunc)", -1},
        {"nonce indices of length 2", brr(1, "0402 0102 0000 0000"), v, "mobility: BRR(ni: trunc)", -1},
        {"refresh advice at the very end", brr(1, "000000000000 0200"), v,
         "mobility: BRR(pad1)(pad1)(pad1)(pad1)(pad1)(pad1)(refresh: trunc)", -1},
        {"alternate care-of address", brr(3, "0310" + address + "000000000000"), v,
         "mobility: BRR(alt-CoA: 2001:db8::9)(pad1)(pad1)(pad1)(pad1)(pad1)(pad1)", 32},
        {"alternate care-of address cut by the area", brr(1, "0300 00000000 0000"), v, "mobility: BRR(altcoa: trunc)",
         -1},
        {"nonce indices", brr(1, "0404 0001 0002 0000"), v, "mobility: BRR(ni: ho=0x0001 co=0x0002)(pad1)(pad1)", 16},
        {"nonce indices cut by the area", brr(1, "0000 0000 0000 0400"), v,
         "mobility: BRR(pad1)(pad1)(pad1)(pad1)(pad1)(pad1)(ni: trunc)", -1},
        {"authorization data", brr(2, "050a 0102030405060708090a 00000000"), v,
         "mobility: BRR(auth)(pad1)(pad1)(pad1)(pad1)", 24},
        {"authorization data cut by the area", brr(1, "0000 0504 01020304"), v,
         "mobility: BRR(pad1)(pad1)(auth: trunc)", -1},
        {"unknown option", brr(1, "0702 abcd 0000 0000"), v, "mobility: BRR(type-0x07: len=2)(pad1)(pad1)(pad1)(pad1)",
         16},
        {"option past the area", brr(1, "0000 0000 0000 0104"), v, "mobility: BRR(pad1)(pad1)(pad1)(pad1)(pad1)(pad1)",
         -1},
        {"length byte outside the area", brr(1, "0000 0000 0000 00 07"), v,
         "mobility: BRR(pad1)(pad1)(pad1)(pad1)(pad1)(pad1)(pad1)", -1},
        {"option not captured", brr(1, "0104 00000000 0000"), v, "mobility: BRR [|mobility]", -1, 12},
        // The last option ends exactly at the end of the captured bytes.
        {"last option at the capture's end", brr(1, "0000 0000 0000 0100"), v,
         "mobility: BRR(pad1)(pad1)(pad1)(pad1)(pad1)(pad1)(padn)", 16, 16},
    });
}

TEST(mobility, in_an_ipv6_packet)
{
    // Nothing after the Mobility header is decoded.
    const bytes bu = mobility_header(1, 5, "0005 c000 0064 0102 0000");
    const std::vector<dissect_test::dissect_case> cases = {
        {"binding update",
         {frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 135}, from_hex("01020304"), bu))},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: mobility: BU seq#=5 AH lifetime=400\n"},
    };
    dissect_test::run_cases(cases);
}
