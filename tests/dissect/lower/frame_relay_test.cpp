#include <gtest/gtest.h>

#include "dissect/core/address_texts.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/lower/frame_relay.h"
#include "tests/dissect/lower/serial_link_test.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using serial_link_test::inner_ipv4;
using serial_link_test::inner_ipv6;
using serial_link_test::inner_text;

namespace
{

constexpr int fr_link = 107;
constexpr int mfr_link = 182;

// DLCI 100: a 2-byte address with EA on its second byte.
const bytes dlci100 = from_hex("18 41");

bytes fr(const bytes& address, const std::string& after_address, const bytes& payload = {})
{
    return concat({address, from_hex(after_address), payload});
}

std::string len(size_t n)
{
    return std::to_string(n);
}

uint32_t call_fr(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    return fr_print(ctx, {p, length});
}

uint32_t call_mfr(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    return mfr_print(ctx, {p, length});
}

} // namespace

TEST(frame_relay, encapsulations)
{
    const bytes ip4 = inner_ipv4();
    const bytes ip6 = inner_ipv6();
    const options e{.print_link_header = 1};
    const options eq{.quiet = 1, .print_link_header = 1};
    const options x{.hex_dump = 1};
    const std::string ip4_text = inner_text(ip4, ip_print);
    const bytes flagged = from_hex("1a 4f"); // C/R, FECN, BECN and DE on DLCI 100
    run_cases({
        {"RFC 2427 IPv4", {fr(dlci100, "03 cc", ip4), fr_link}, {}, ip4_text + "\n"},
        {"IPv4 under -e",
         {fr(dlci100, "03 cc", ip4), fr_link},
         e,
         "Q.922, hdr-len 2, DLCI 100, Flags [none], NLPID IPv4 (0xcc), length " + len(ip4.size() + 4) + ": " +
             inner_text(ip4, ip_print, e) + "\n"},
        {"every flag under -e",
         {fr(flagged, "03 cc", ip4), fr_link},
         e,
         "Q.922, hdr-len 2, DLCI 100, Flags [C!, DE, BECN, FECN], NLPID IPv4 (0xcc), length " + len(ip4.size() + 4) +
             ": " + inner_text(ip4, ip_print, e) + "\n"},
        {"-q shortens the header",
         {fr(dlci100, "03 cc", ip4), fr_link},
         eq,
         "Q.922, DLCI 100, length " + len(ip4.size() + 4) + ": " + inner_text(ip4, ip_print, eq) + "\n"},
        {"IPv6", {fr(dlci100, "03 8e", ip6), fr_link}, {}, inner_text(ip6, ip6_print) + "\n"},
        {"Cisco-style ethertype", {fr(dlci100, "08 00", ip4), fr_link}, {}, ip4_text + "\n"},
        {"Cisco-style ethertype under -e",
         {fr(dlci100, "08 00", ip4), fr_link},
         e,
         "Q.922, hdr-len 2, DLCI 100, Flags [none], cisco-ethertype IPv4 (0x0800), length " + len(ip4.size() + 4) +
             ": " + inner_text(ip4, ip_print, e) + "\n"},
        {"no UI byte and an unknown ethertype", {fr(dlci100, "05 cc", ip4), fr_link}, {}, "UI 05! " + ip4_text + "\n"},
        {"pad byte after a 2-byte address", {fr(dlci100, "03 00 cc", ip4), fr_link}, {}, "Pad! " + ip4_text + "\n"},
        {"3-byte address with its pad", {fr(from_hex("18 40 05"), "03 00 cc", ip4), fr_link}, {}, ip4_text + "\n"},
        {"3-byte address without a pad",
         {fr(from_hex("18 40 05"), "03 cc", ip4), fr_link},
         {},
         "No pad! " + ip4_text + "\n"},
        {"OSI from the NLPID on: the header is 4 bytes",
         {fr(dlci100, "03 83 01 02"), fr_link},
         x,
         inner_text(from_hex("83 01 02"), isoclns_print, x) + "\n\t0x0000:  0102\n"},
        {"FRF.15 fragment",
         {fr(dlci100, "03 b1 c1 23 aa"), fr_link},
         {},
         "FRF.15, seq 0x023, Flags [Begin, End],Interface Fragmentation, length 3\n"},
        {"FRF.15 end-to-end with the high sequence bits",
         {fr(dlci100, "03 b1 5e ff"), fr_link},
         {},
         "FRF.15, seq 0xfff, Flags [End],End-to-End Fragmentation, length 2\n"},
        {"FRF.15 header cut", {fr(dlci100, "03 b1 5e ff"), fr_link, 5}, {}, " [|fr]\n"},
        {"FRF.15 header of one byte", {fr(dlci100, "03 b1 5e"), fr_link}, {}, " (invalid)\n"},
        {"Q.933 signalling",
         {fr(dlci100, "03 08 00 75"), fr_link},
         {},
         "Q.933, CCITT, codeset 0, Status Enquiry, length 2\n"},
        {"unknown NLPID: the header line and a dump of the payload",
         {fr(dlci100, "03 99 61 62"), fr_link},
         {},
         "Q.922, hdr-len 2, DLCI 100, Flags [none], NLPID unknown (0x99), length 6: "
         "\n\t0x0000:  6162                                     ab\n"},
        {"unknown NLPID under -x: only the requested dump",
         {fr(dlci100, "03 99 61 62"), fr_link},
         x,
         "Q.922, hdr-len 2, DLCI 100, Flags [none], NLPID unknown (0x99), length 6: \n\t0x0000:  6162\n"},
        {"unknown NLPID under -e",
         {fr(dlci100, "03 99 61 62"), fr_link},
         e,
         "Q.922, hdr-len 2, DLCI 100, Flags [none], NLPID unknown (0x99), length 6: "
         "\n\t0x0000:  6162                                     ab\n"},
        {"invalid address", {fr(from_hex("19 41"), "03 cc", ip4), fr_link}, {}, "Q.922, invalid address\n"},
        {"three bytes: truncated, all counted as header", {fr(dlci100, "03 cc", ip4), fr_link, 3}, x, " [|fr]\n"},
        {"a 3-byte frame: too short, all counted as header", {fr(dlci100, "03"), fr_link}, x, " (invalid)\n"},
    });
}

TEST(frame_relay, header_lengths)
{
    serial_link_test::run_printer_cases(
        {
            {"RFC 2427 header",
             fr(dlci100, "03 99"),
             {.hex_dump = 1},
             "Q.922, hdr-len 2, DLCI 100, Flags [none], NLPID unknown (0x99), length 4: ",
             4},
            {"with a pad byte",
             fr(dlci100, "03 00 99"),
             {.hex_dump = 1},
             "Pad! Q.922, hdr-len 2, DLCI 100, Flags [none], NLPID unknown (0x99), length 5: ",
             5},
            {"SNAP not handled: the whole frame is dumped",
             fr(dlci100, "03 00 80 12 34 56 00 01"),
             {},
             "Pad! SNAP, oui Unknown (0x123456), pid Unknown (0x0001), length 0: Q.922, hdr-len 5, DLCI 100, Flags "
             "[none], NLPID SNAP (0x80), length 10: "
             "\n\t0x0000:  1841 0300 8012 3456 0001                 .A....4V..",
             5},
            {"Cisco-style header", fr(dlci100, "08 00", inner_ipv4()), {}, inner_text(inner_ipv4(), ip_print), 4},
            {"invalid address", from_hex("19 41 03 cc"), {}, "Q.922, invalid address", 0},
            {"address cut", fr(dlci100, "03 cc"), {}, " [|fr]", 0, std::nullopt, 1},
            {"address longer than the frame", from_hex("18 40 05 03"), {}, " (invalid)", 0, 2},
            {"control byte cut", fr(dlci100, "03 cc"), {}, " [|fr]", 0, std::nullopt, 2},
            {"the frame ends after the address", dlci100, {}, " (invalid)", 0},
            {"NLPID beyond the frame length", fr(dlci100, "03 00 cc"), {}, "Pad!  (invalid)", 0, 4},
        },
        call_fr);
}

TEST(frame_relay, q922_text)
{
    struct q922_case {
        const char* what;
        bytes address;
        uint32_t length;
        const char* expected;
    };
    const q922_case cases[] = {
        {"2-byte address", dlci100, 2, "DLCI 100"},
        {"3-byte address", from_hex("18 40 05"), 3, "DLCI 6401"},
        {"4-byte address", from_hex("18 40 02 05"), 4, "DLCI 819265"},
        {"EA on the first byte", from_hex("19 41"), 2, "<Invalid DLCI>"},
        {"longer than 4 bytes", from_hex("18 40 02 04 01"), 5, "<Invalid DLCI>"},
        {"one captured byte", from_hex("18"), 2, "<Truncated>"},
        {"length shorter than the address", dlci100, 1, "<Truncated>"},
        {"4-byte address cut at its end", from_hex("18 40 02"), 4, "<Truncated>"},
    };
    for (const q922_case& c : cases) {
        dissect_test::runner r;
        std::string text;
        std::string through_linkaddr;
        r.call(c.address, [&](dissect_context* ctx, const uint8_t* p) {
            text = q922_string(ctx, p, c.length);
            through_linkaddr = linkaddr_string(ctx, p, 1, c.length);
        });
        EXPECT_EQ(text, c.expected) << c.what;
        EXPECT_EQ(through_linkaddr, c.expected) << c.what;
    }
}

TEST(frame_relay, multilink_control)
{
    const options v{.verbose = 1};
    const options vv{.verbose = 2};
    const std::string hello = "FRF.16 Control, Flags [Begin, End, Control], Hello, length ";
    const bytes magic = from_hex("e1 00 04 03 06 12 34 56 78");
    run_cases({
        {"without -v only the message", {magic, mfr_link}, {.hex_dump = 1}, hello + "9\n\t0x0000:  0306 1234 5678\n"},
        {"magic number", {magic, mfr_link}, v, hello + "9\n\tIE Magic Number (3), length 6: 0x12345678\n"},
        {"magic number with -vv adds the dump",
         {magic, mfr_link},
         vv,
         hello + "9\n\tIE Magic Number (3), length 6: 0x12345678\n\t  0x0000:  1234 5678\n"},
        {"magic number of the wrong size",
         {from_hex("e1 00 04 03 05 12 34 56"), mfr_link},
         v,
         hello + "8\n\tIE Magic Number (3), length 5: [IE data length 3 != 4] (invalid)\n"},
        {"link and bundle names stop at NUL",
         {from_hex("e1 00 01 02 06 61 0a 00 62 01 04 63 64"), mfr_link},
         v,
         "FRF.16 Control, Flags [Begin, End, Control], Add Link, length 13"
         "\n\tIE Link ID (2), length 6: a^J\n\tIE Bundle ID (1), length 4: cd\n"},
        {"timestamp too long",
         {concat({from_hex("e1 00 05 05 11"), bytes(15, 0)}), mfr_link},
         v,
         "FRF.16 Control, Flags [Begin, End, Control], Hello ACK, length 20"
         "\n\tIE Timestamp (5), length 17: [Timestamp IE length 15 > 14] (invalid)\n"},
        {"timestamp and unknown elements dumped once under -v",
         {from_hex("e1 00 09 05 03 aa 09 04 bb cc"), mfr_link},
         v,
         "FRF.16 Control, Flags [Begin, End, Control], Unknown Message (0x09), length 10"
         "\n\tIE Timestamp (5), length 3: \n\t  0x0000:  aa"
         "\n\tIE Unknown (9), length 4: \n\t  0x0000:  bbcc\n"},
        {"unknown element dumped once under -vv",
         {from_hex("e1 00 04 09 04 bb cc"), mfr_link},
         vv,
         hello + "7\n\tIE Unknown (9), length 4: \n\t  0x0000:  bbcc\n"},
        {"an element length of 2 ends the walk",
         {from_hex("e1 00 04 03 02 03 06 12 34 56 78"), mfr_link},
         v,
         hello + "11\n\tIE Magic Number (3), length 2: \n"},
        {"type 0 ends the walk",
         {from_hex("e1 00 04 00 06 12 34 56 78"), mfr_link},
         v,
         hello + "9\n\tIE Unknown (0), length 6: \n"},
        {"element not captured",
         {from_hex("e1 00 04 03 06 12 34 56 78"), mfr_link, 7},
         v,
         hello + "9\n\tIE Magic Number (3), length 6:  [|mfr]\n"},
    });
}

TEST(frame_relay, multilink_fragments)
{
    const bytes ip4 = inner_ipv4();
    run_cases({
        {"whole frame carries Frame Relay",
         {concat({from_hex("c0 01"), fr(dlci100, "03 cc", ip4)}), mfr_link},
         {},
         "FRF.16 Frag, seq 1, Flags [Begin, End], " + inner_text(ip4, ip_print) + "\n"},
        {"first fragment with the high sequence bits: 2 header bytes counted",
         {concat({from_hex("9e 02"), fr(dlci100, "03 99")}), mfr_link},
         {.hex_dump = 1},
         "FRF.16 Frag, seq 3842, Flags [Begin], Q.922, hdr-len 2, DLCI 100, Flags [none], NLPID unknown (0x99), "
         "length 4: \n\t0x0000:  1841 0399\n"},
        {"middle fragment is dumped whole",
         {from_hex("00 05 aa bb"), mfr_link},
         {},
         "FRF.16 Frag, seq 5, Flags [none]\n\t0x0000:  0005 aabb\n"},
        {"last fragment",
         {from_hex("40 05 aa bb"), mfr_link},
         {},
         "FRF.16 Frag, seq 5, Flags [End]\n\t0x0000:  4005 aabb\n"},
        {"one captured byte", {from_hex("c0 05 aa bb"), mfr_link, 1}, {.hex_dump = 1}, " [|mfr]\n"},
        {"a 1-byte frame", {from_hex("c0"), mfr_link}, {.hex_dump = 1}, " (invalid)\n"},
    });

    serial_link_test::run_printer_cases(
        {
            {"shorter than 4", from_hex("c0 01 18"), {}, "[length 3 < 4] (invalid)", 3},
            {"4 bytes not captured", from_hex("c0 01 18 41"), {}, " [|mfr]", 4, std::nullopt, 3},
            {"control frame",
             from_hex("e1 00 07 00"),
             {},
             "FRF.16 Control, Flags [Begin, End, Control], "
             "Remove Link ACK, length 4",
             3},
            {"middle fragment",
             from_hex("00 05 aa bb"),
             {},
             "FRF.16 Frag, seq 5, Flags [none]\n\t0x0000:  0005 aabb",
             0},
            {"element longer than the frame is not read past it",
             from_hex("e1 00 04 09 09 01 02 03 04 05 06 07 03 06 12 34 56 78"),
             {.verbose = 1},
             "FRF.16 Control, Flags [Begin, End, Control], Hello, length 9"
             "\n\tIE Unknown (9), length 9:  (invalid)",
             3,
             9},
            {"element cut",
             from_hex("e1 00 04 03 06 12"),
             {.verbose = 1},
             "FRF.16 Control, Flags [Begin, End, Control], Hello, length 9\n\tIE Magic Number (3), length 6:  [|mfr]",
             9,
             9},
        },
        call_mfr);
}
