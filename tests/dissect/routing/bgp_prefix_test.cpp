#include "dissect/core/span.h"
#include "dissect/routing/bgp_prefix.h"
#include "tests/dissect/routing/bgp_test.h"

using namespace bgp_test;

namespace
{

using sized_decoder = int (*)(dissect_context*, const pdu_span&, char*, size_t);

struct decoder_case {
    const char* what;
    bytes item;
    std::optional<uint32_t> length; // the item length handed over; else the bytes given
    std::optional<size_t> captured; // else all
    int result;
    std::string text; // written text, or the unwind's marker
};

// Runs a decoder that is told the item length; the text is what it wrote
// (when it answered a length) followed by anything printed.
void run_sized(sized_decoder decode, const std::vector<decoder_case>& cases, const dissect_test::options& opts = {})
{
    for (const decoder_case& c : cases) {
        int result = 0;
        char text[bgp_prefix_text_size] = "";
        const uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.item.size());
        const std::string printed = call_cut(opts, c.item, c.captured ? *c.captured : c.item.size(),
                                             [&](dissect_context* ctx, const uint8_t* p) {
                                                 result = decode(ctx, {p, length}, text, sizeof text);
                                             });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(std::string(text) + printed, c.text) << c.what;
    }
}

} // namespace

TEST(bgp_prefix, ipv4_prefix)
{
    run_sized(decode_ipv4_prefix,
              {
                  {"/24", from_hex("18 0a 01 02"), {}, {}, 4, "10.1.2.0/24"},
                  {"bits beyond the length are cleared", from_hex("19 0a 01 02 ff"), {}, {}, 5, "10.1.2.128/25"},
                  {"default route", from_hex("00"), {}, {}, 1, "0.0.0.0/0"},
                  {"host route", from_hex("20 c0 00 02 01"), {}, {}, 5, "192.0.2.1/32"},
                  {"length 33", from_hex("21 0a 01 02 03 04"), {}, {}, -1, ""},
                  {"item too short for its prefix", from_hex("18 0a 01"), {}, {}, -2, ""},
                  {"item length 0 reads nothing", {}, 0u, {}, -2, ""},
                  {"prefix beyond the capture unwinds", from_hex("18 0a 01 02"), {}, 3, 0, " [|bgp]"},
                  {"the item length bounds, not the bytes", from_hex("08 0a 0b"), 2u, {}, 2, "10.0.0.0/8"},
              });
}

TEST(bgp_prefix, ipv6_prefix)
{
    run_sized(decode_ipv6_prefix,
              {
                  {"/64", from_hex("40 20 01 0d b8 00 00 00 00"), {}, {}, 9, "2001:db8::/64"},
                  {"/33 keeps one bit", from_hex("21 20 01 0d b8 ff"), {}, {}, 6, "2001:db8:8000::/33"},
                  {"length 129", from_hex("81 20 01"), {}, {}, -1, ""},
                  {"item too short", from_hex("40 20 01"), {}, {}, -2, ""},
              });
}

TEST(bgp_prefix, labelled_prefixes)
{
    run_sized(decode_labeled_ipv4_prefix,
              {
                  {"bottom of stack", from_hex("30 00 3e 81 0a 01 02"), {}, {}, 7, "10.1.2.0/24, label:1000 (bottom)"},
                  {"bottom of stack not set",
                   from_hex("30 00 3e 80 0a 01 02"),
                   {},
                   {},
                   7,
                   "10.1.2.0/24, label:1000 (BOGUS: Bottom of Stack NOT set!)"},
                  {"length below the label", from_hex("10 00 3e 81"), {}, {}, -1, ""},
                  {"prefix above 32 bits", from_hex("39 00 3e 81 0a 01 02 03 04"), {}, {}, -1, ""},
                  {"item length 3", from_hex("30 00 3e 81 0a 01 02"), 3u, {}, -3, ""},
                  {"prefix past the item", from_hex("30 00 3e 81 0a 01 02"), 6u, {}, -3, ""},
                  {"only 3 bytes captured: no unwind", from_hex("30 00 3e 81 0a 01 02"), {}, 3, -2, ""},
              });
    run_sized(
        decode_labeled_ipv6_prefix,
        {
            {"/64", from_hex("58 00 3e 81 20 01 0d b8 00 00 00 00"), {}, {}, 12, "2001:db8::/64, label:1000 (bottom)"},
            {"prefix past the item", from_hex("58 00 3e 81 20 01 0d b8"), {}, {}, -3, ""},
        });
}

TEST(bgp_prefix, vpn_and_nsap_prefixes)
{
    const bytes label = from_hex("00 3e 81");
    const std::string rd = "RD: " + rd_65000_100_text + ", ";
    run_sized(decode_labeled_vpn_ipv4_prefix,
              {
                  {"type 0 route distinguisher",
                   concat({{0x70}, label, rd_65000_100(), from_hex("0a 01 02")}),
                   {},
                   {},
                   15,
                   rd + "10.1.2.0/24, label:1000 (bottom)"},
                  {"length below label and route distinguisher", from_hex("57"), {}, {}, -1, ""},
                  {"prefix above 32 bits", from_hex("79"), {}, {}, -1, ""},
                  {"prefix beyond the capture unwinds",
                   concat({{0x70}, label, rd_65000_100(), from_hex("0a 01")}),
                   15,
                   {},
                   0,
                   " [|bgp]"},
                  {"prefix past the item is not read",
                   concat({{0x70}, label, rd_65000_100(), from_hex("0a 01 02")}),
                   14,
                   {},
                   -3,
                   ""},
                  {"route distinguisher cut by the capture unwinds",
                   concat({{0x70}, label, from_hex("00 00 fd e8 00")}),
                   15,
                   {},
                   0,
                   " [|bgp]"},
              });
    run_sized(decode_labeled_vpn_ipv6_prefix,
              {
                  {"/64",
                   concat({{0x98}, label, rd_65000_100(), from_hex("20 01 0d b8 00 00 00 00")}),
                   {},
                   {},
                   20,
                   rd + "2001:db8::/64, label:1000 (bottom)"},
              });
    run_sized(decode_nsap_prefix, {
                                      {"length 0", from_hex("00"), {}, {}, 1, "isonsap_string: illegal length/0"},
                                      {"area prefix", from_hex("18 49 00 01"), {}, {}, 4, "49.0001/24"},
                                      {"above 152 bits", from_hex("99"), {}, {}, -1, ""},
                                      {"prefix past the item", from_hex("18 49 00 01"), 3, {}, -2, ""},
                                  });
    run_sized(decode_labeled_vpn_nsap_prefix, {
                                                  {"area prefix",
                                                   concat({{0x70}, label, rd_65000_100(), from_hex("49 00 01")}),
                                                   {},
                                                   {},
                                                   15,
                                                   rd + "49.0001/24, label:1000 (bottom)"},
                                              });
}

TEST(bgp_prefix, route_distinguishers_and_as_numbers)
{
    struct rd_case {
        const char* what;
        bytes rd;
        dissect_test::options opts;
        std::string text;
    };
    const std::vector<rd_case> cases = {
        {"type 0", rd_65000_100(), {}, rd_65000_100_text},
        {"type 1", from_hex("00 01 c0 00 02 01 00 07"), {}, "192.0.2.1:7"},
        {"type 2", from_hex("00 02 00 01 00 00 00 05"), {}, "65536:5 (0.1.0.0:5)"},
        {"type 2 in asdot", from_hex("00 02 00 01 00 00 00 05"), {.asdot_notation = 1}, "1.0:5 (0.1.0.0:5)"},
        {"unknown type", from_hex("00 03 00 00 00 00 00 00"), {}, "unknown RD format"},
    };
    for (const rd_case& c : cases) {
        std::string text;
        const std::string printed = call_cut(c.opts, c.rd, c.rd.size(), [&](dissect_context* ctx, const uint8_t* p) {
            char rd_text[route_distinguisher_text_size];
            text = route_distinguisher_string(ctx, p, rd_text);
        });
        EXPECT_EQ(text + printed, c.text) << c.what;
    }

    struct as_case {
        uint32_t number;
        int asdot;
        const char* text;
    };
    for (const as_case& c : std::vector<as_case>{{65535, 1, "65535"},
                                                 {65536, 1, "1.0"},
                                                 {4294967295u, 1, "65535.65535"},
                                                 {65536, 0, "65536"},
                                                 {4294967295u, 0, "4294967295"}}) {
        dissect_context ctx{};
        ctx.options.asdot_notation = c.asdot;
        char buffer[as_number_text_size];
        EXPECT_STREQ(as_number_string(&ctx, buffer, sizeof buffer, c.number), c.text) << c.number << " " << c.asdot;
    }
}

TEST(bgp_prefix, text_is_cut_to_the_buffer)
{
    // The shared decoders serve callers with small buffers.
    char text[8];
    int result = 0;
    call_cut({}, from_hex("18 0a 01 02"), 4, [&](dissect_context* ctx, const uint8_t* p) {
        result = decode_ipv4_prefix(ctx, {p, 4}, text, sizeof text);
    });
    EXPECT_EQ(result, 4);
    EXPECT_STREQ(text, "10.1.2.");
}
