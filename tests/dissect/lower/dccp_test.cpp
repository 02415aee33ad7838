#include <cstdio>

#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/lower/dccp.h"
#include "tests/dissect/core/transport_fixture.h"
#include "tests/dissect/lower/tunnel_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

struct dccp_fields {
    uint8_t type = 2;
    bool extended = false; // X: 48-bit sequence numbers
    uint64_t seq = 7;
    uint8_t ccval_cscov = 0;
    bytes rest;                         // after the generic header: type fields, options, data
    std::optional<uint8_t> data_offset; // else the whole packet is header
    std::optional<uint16_t> checksum;   // else computed over the IPv4 pseudo-header
    bool ipv6 = false;
};

bytes be(uint64_t value, int width)
{
    bytes b;
    for (int i = width - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return b;
}

// The DCCP packet and, in front of it, the IP header it travels in.
bytes dccp_in_ip(const dccp_fields& f)
{
    bytes generic = concat({be(5000, 2), be(6000, 2), {0, f.ccval_cscov, 0, 0}});
    if (f.extended)
        generic = concat({generic, {static_cast<uint8_t>(f.type << 1 | 1), 0}, be(f.seq, 6)});
    else
        generic = concat({generic, {static_cast<uint8_t>(f.type << 1)}, be(f.seq, 3)});
    bytes d = concat({generic, f.rest});
    d[4] = f.data_offset ? *f.data_offset : static_cast<uint8_t>(d.size() / 4);

    uint32_t covered = static_cast<uint32_t>(d.size());
    if ((f.ccval_cscov & 0x0f) != 0)
        covered = std::min<uint32_t>(covered, (d[4] + (f.ccval_cscov & 0x0f) - 1) * 4u);
    const bytes length = be(d.size(), f.ipv6 ? 4 : 2);
    const bytes pseudo =
        f.ipv6
            ? concat({frames::ipv6_address("2001:db8::1"), frames::ipv6_address("2001:db8::2"), length, {0, 0, 0, 33}})
            : concat({frames::ipv4_address("192.0.2.1"), frames::ipv4_address("192.0.2.2"), {0, 33}, length});
    const uint16_t sum =
        f.checksum ? *f.checksum : frames::checksum(concat({pseudo, bytes(d.begin(), d.begin() + covered)}));
    d[6] = static_cast<uint8_t>(sum >> 8);
    d[7] = static_cast<uint8_t>(sum);
    return f.ipv6 ? frames::ipv6({.next_header = 33}, d) : frames::ipv4({.protocol = 33}, d);
}

struct dccp_case {
    const char* what;
    dccp_fields fields;
    dissect_test::options opts;
    std::string expected;
    std::optional<uint32_t> length; // handed to the printer; else the DCCP bytes
    std::optional<size_t> captured; // DCCP bytes captured; else all
};

void run_dccp_cases(const std::vector<dccp_case>& cases)
{
    for (const dccp_case& c : cases) {
        bytes data = dccp_in_ip(c.fields);
        const size_t ip_header_length = c.fields.ipv6 ? 40 : 20;
        const auto dccp_length = static_cast<uint32_t>(data.size() - ip_header_length);
        if (c.captured)
            data.resize(ip_header_length + *c.captured);
        const uint32_t length = c.length ? *c.length : dccp_length;
        dissect_test::runner r(c.opts);
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             dccp_print(ctx, {p + ip_header_length, length}, transport_test::carrier_of(p));
                         }),
                  c.expected)
            << c.what;
    }
}

const std::string endpoints = "192.0.2.1.5000 > 192.0.2.2.6000: DCCP";

// The checksum the packet carries, as -v prints it.
std::string carried_checksum(const dccp_fields& f)
{
    const bytes d = dccp_in_ip(f);
    const size_t at = (f.ipv6 ? 40 : 20) + 6;
    char text[8];
    snprintf(text, sizeof text, "0x%02x%02x", d[at], d[at + 1]);
    return text;
}

// An acknowledgement subheader: 24 bits after a reserved byte, or 48 after two.
bytes ack_subheader(bool extended, uint64_t ack)
{
    return extended ? concat({{0, 0}, be(ack, 6)}) : concat({{0}, be(ack, 3)});
}

} // namespace

TEST(dccp, packet_types)
{
    run_dccp_cases({
        {"length below 12", {.type = 2}, {}, "truncated-dccp - 2 bytes missing!", 10},
        {"X set, length below 16", {.type = 2, .extended = true}, {}, "truncated-dccp - 2 bytes missing!", 14},
        {"12 bytes not captured", {.type = 2}, {}, " [|dccp]", std::nullopt, 11},
        {"X set, 16 bytes not captured", {.type = 2, .extended = true}, {}, " [|dccp]", std::nullopt, 14},
        {"Request", {.type = 0, .rest = be(42, 4)}, {}, endpoints + " DCCP-Request (service=42) "},
        {"Request too short",
         {.type = 0, .rest = be(42, 2)},
         {},
         endpoints + " truncated-DCCP-Request - 2 bytes missing!"},
        {"Request service not captured", {.type = 0, .rest = be(42, 4)}, {}, endpoints + "  [|dccp]", 16, 14},
        {"Response",
         {.type = 1, .extended = true, .rest = concat({ack_subheader(true, 9), be(7, 4)})},
         {},
         endpoints + " DCCP-Response (service=7) (ack=9) "},
        {"Data", {.type = 2, .rest = from_hex("01020304")}, {}, endpoints + " DCCP-Data "},
        {"Ack",
         {.type = 3, .rest = concat({ack_subheader(false, 5), bytes(4, 0)})},
         {},
         endpoints + " DCCP-Ack (ack=5) "},
        {"Ack too short",
         {.type = 3, .rest = ack_subheader(false, 5)},
         {},
         endpoints + " truncated-DCCP-Ack - 4 bytes missing!"},
        {"48-bit acknowledgement",
         {.type = 6, .extended = true, .rest = ack_subheader(true, 0x123456789a)},
         {},
         endpoints + " DCCP-Close (ack=78187493530) "},
        {"Reset",
         {.type = 7, .extended = true, .rest = concat({ack_subheader(true, 3), {2, 0, 0, 0}})},
         {},
         endpoints + " DCCP-Reset (code=aborted) (ack=3) "},
        {"Reset with an unknown code",
         {.type = 7, .extended = true, .rest = concat({ack_subheader(true, 3), {12, 0, 0, 0}})},
         {},
         endpoints + " DCCP-Reset (code=invalid) (ack=3) "},
        {"unknown type", {.type = 12, .rest = ack_subheader(false, 4)}, {}, endpoints + " unknown-type-12 (ack=4) "},
        // Its acknowledgement is not read from past the packet's length.
        {"unknown type with no room for the acknowledgement",
         {.type = 12, .rest = ack_subheader(false, 4)},
         {},
         endpoints + " unknown-type-12  (invalid)",
         14},
        {"-q", {.type = 0, .rest = concat({be(42, 4), bytes(4, 0)}), .data_offset = 5}, {.quiet = 1}, endpoints + " 0"},
        {"-q, header longer than the packet",
         {.type = 0, .rest = be(42, 4), .data_offset = 8},
         {.quiet = 1},
         endpoints + " 4294967280 [bad hdr length 32 - too long, > 16]"},
    });
}

TEST(dccp, checksum_and_sequence)
{
    const dccp_fields data = {.type = 2, .rest = from_hex("01020304"), .data_offset = 3};
    const dccp_fields wrong = {.type = 2, .rest = from_hex("01020304"), .data_offset = 3, .checksum = 0x1234};
    // CsCov 1 with data offset 4: the sum covers the 16 header bytes only.
    dccp_fields partial = {.type = 2, .ccval_cscov = 0x31, .rest = from_hex("01020304 05060708"), .data_offset = 4};
    const std::string partial_sum = carried_checksum(partial);
    dccp_fields partial_changed = partial;
    partial_changed.rest[7] = 0xff;
    partial_changed.checksum = static_cast<uint16_t>(std::stoul(partial_sum, nullptr, 16));
    const dccp_fields over_ipv6 = {.type = 2, .rest = from_hex("01020304"), .ipv6 = true};
    const dccp_fields extended = {.type = 2, .extended = true, .seq = 0x10000000001};

    // What the checksum of `wrong` should have been.
    dccp_fields right = wrong;
    right.checksum.reset();

    run_dccp_cases({
        {"correct",
         data,
         {.verbose = 1},
         endpoints + " (CCVal 0, CsCov 0, cksum " + carried_checksum(data) + " (correct)) DCCP-Data "},
        {"incorrect",
         wrong,
         {.verbose = 1},
         endpoints + " (CCVal 0, CsCov 0, cksum 0x1234 (incorrect -> " + carried_checksum(right) + ")) DCCP-Data "},
        {"partial coverage",
         partial_changed,
         {.verbose = 1},
         endpoints + " (CCVal 3, CsCov 1, cksum " + partial_sum + " (correct)) DCCP-Data "},
        {"over IPv6",
         over_ipv6,
         {.verbose = 1},
         "2001:db8::1.5000 > 2001:db8::2.6000: DCCP (CCVal 0, CsCov 0, cksum " + carried_checksum(over_ipv6) +
             " (correct)) DCCP-Data "},
        {"not all captured", data, {.verbose = 1}, endpoints + " (CCVal 0, CsCov 0) DCCP-Data ", std::nullopt, 14},
        {"-vv, 24-bit sequence",
         data,
         {.verbose = 2},
         endpoints + " (CCVal 0, CsCov 0, cksum " + carried_checksum(data) + " (correct)) DCCP-Data seq 7"},
        {"-vv, 48-bit sequence",
         extended,
         {.verbose = 2},
         endpoints + " (CCVal 0, CsCov 0, cksum " + carried_checksum(extended) +
             " (correct)) DCCP-Data seq 1099511627777"},
    });
}

TEST(dccp, options)
{
    struct option_case {
        const char* what;
        bool extended;
        bytes options; // padded to a multiple of 4 with nops
        std::string expected;
    };
    const std::vector<option_case> cases = {
        {"nop, timestamp, nop", true, from_hex("00 2906000003e8 00"), "nop, timestamp 1000, nop"},
        {"timestamp of the wrong length goes on", false, from_hex("290a0000000000000000 0000"),
         "timestamp [optlen != 6], nop, nop"},
        {"CCID options", false, from_hex("c0040102 c806000a0000"),
         "CCID option 192 258, CCID option 200 655360, nop, nop"},
        {"length byte 1 ends the list", false, from_hex("2001 0000"), "change_l optlen too short"},
        {"CCID length byte 1", false, from_hex("c001 0000"), "CCID option 192 optlen too short"},
        {"past the header", false, from_hex("00 2b08 00"), "nop, elapsed_time optlen goes past header length"},
        {"CCID past the header", false, from_hex("c005 0000"), "CCID option 192 optlen goes past header length"},
        {"a last type byte: its length byte would be the payload's", false, from_hex("000000 2b"),
         "nop, nop, nop, elapsed_time optlen goes past header length"},
        {"features", false, from_hex("2005010304 22030a 2102"),
         "change_l ccid 3 4, change_r, confirm_l optlen too short, nop, nop"},
        {"hex and counts", false, from_hex("2404abcd 2505 010203 280300 2c04beef"),
         "initcookie 0xabcd, ndp_count 1 2 3, data_dropped 0x00, data_checksum beef"},
        {"timestamp echo", false, from_hex("2a060000000a 2a08000000140005 2a0a0000001e00000006 2a03ff 00"),
         "timestamp_echo 10, timestamp_echo 20 (elapsed time 5), timestamp_echo 30 (elapsed time 6), "
         "timestamp_echo [optlen != 6 or 8 or 10], nop"},
        {"elapsed time", false, from_hex("2b040007 2b0600000008 2b0300 01 02 03"),
         "elapsed_time 7, elapsed_time 8, elapsed_time [optlen != 4 or 6], mandatory, slowreceiver, Option 3"},
        {"short feature and unnamed types", false, from_hex("2202 3f02 00 00 00 00"),
         "change_r optlen too short, Option 63, nop, nop, nop, nop"},
    };
    for (const option_case& c : cases) {
        bytes options = c.options;
        while (options.size() % 4 != 0)
            options.push_back(0);
        const dccp_fields f = {.type = 2, .extended = c.extended, .rest = options};
        run_dccp_cases({{c.what,
                         f,
                         {.verbose = 2},
                         endpoints + " (CCVal 0, CsCov 0, cksum " + carried_checksum(f) +
                             " (correct)) DCCP-Data seq 7 <" + c.expected + ">"}});
    }

    // An option cut by the capture ends the list with the marker.
    const dccp_fields cut = {.type = 2, .rest = from_hex("00 2906000003e8 00")};
    run_dccp_cases({{"option not captured",
                     cut,
                     {.verbose = 2},
                     endpoints + " (CCVal 0, CsCov 0) DCCP-Data seq 7 <nop,  [|dccp]>",
                     std::nullopt,
                     16}});
}

// A packet runs to its datagram's end: a first fragment's end is where the
// capture of it ends, and its checksum covers bytes the fragment lacks.
TEST(dccp, first_fragment)
{
    const auto packet = [](const dccp_fields& f) {
        const bytes d = dccp_in_ip(f);
        return bytes(d.begin() + (f.ipv6 ? 40 : 20), d.end());
    };
    const bytes ack = packet({.type = 3, .extended = true, .rest = ack_subheader(true, 5)});
    const bytes data = packet({.type = 2, .rest = bytes(12, 0x41), .data_offset = 3});
    const bytes options = packet({.type = 2, .rest = from_hex("00000000 00000000"), .data_offset = 5});
    const bytes data_v6 = packet({.type = 2, .rest = bytes(12, 0x41), .data_offset = 3, .ipv6 = true});
    const std::string fragment = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto DCCP (33), length ";
    dissect_test::run_cases({
        {"ending before the acknowledgement",
         {frames::ip_first_fragment(33, ack, 16)},
         {},
         "IP " + endpoints + " DCCP-Ack  [|dccp]\n"},
        {"-q, ending inside the header",
         {frames::ip_first_fragment(33, options, 16)},
         {.quiet = 1},
         "IP " + endpoints + " [|dccp]\n"},
        {"a checksum left unverified",
         {frames::ip_first_fragment(33, data, 16)},
         {.verbose = 1},
         fragment + "36)\n    " + endpoints + " (CCVal 0, CsCov 0) DCCP-Data \n"},
        {"over IPv6, a checksum left unverified",
         {frames::ip_first_fragment(33, data_v6, 16, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 24) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|16) 2001:db8::1.5000 > 2001:db8::2.6000: DCCP (CCVal 0, CsCov 0) DCCP-Data \n"},
    });
}
