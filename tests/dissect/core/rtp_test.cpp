#include <gtest/gtest.h>

#include "dissect/core/packet_types.h"
#include "dissect/core/rtp.h"
#include "dissect/core/span.h"
#include "dissect/core/udp.h"
#include "tests/dissect/core/transport_fixture.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using frames::from_hex;
using transport_test::carrier;

namespace
{

struct header_case {
    const char* what;
    bytes header;
    std::optional<uint32_t> length; // else the header's size
    options opts;
    std::string expected;
};

using header_printer = void (*)(dissect_context* ctx, pdu_span header);

void run_header_cases(header_printer printer, const std::vector<header_case>& cases)
{
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.header.size());
        EXPECT_EQ(r.call(c.header,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             printer(ctx, {p, length});
                         }),
                  c.expected);
    }
}

std::string udp_text(runner& r, const frames::udp_fields& u, const bytes& payload, std::optional<size_t> captured = {})
{
    carrier c{.captured = captured};
    return transport_test::run(
        r, c, 17, frames::udp(u, payload),
        [](dissect_context* ctx, const uint8_t* datagram, uint32_t length, const ip_carrier& ip) {
            udp_print(ctx, {datagram, length}, ip);
        });
}

// Sender report with two report blocks: 76 bytes.
const bytes sender_report = from_hex("82c80012 00000001"
                                     "00000002 80000000 00000003 00000004 00000005"
                                     "0000000a 01000007 00000064 00000009 00010000 00008000"
                                     "0000000b 00000003 000000c8 00000008 00020000 00000000");
const std::string sender_report_text = " sr @2.50 3 4p 5b c2 7l 100s 9j @1.00+0.50 3l 200s 8j @2.00+0.00";
const bytes bye = from_hex("81cb0001 00000001");

} // namespace

TEST(vat, headers)
{
    run_header_cases(vat_print,
                     {
                         {"too short", from_hex("00"), {}, {}, "udp/va/vat, length 1 < 2"},
                         {"vt form", from_hex("80000000 00000000"), {}, {}, "udp/vt 8 0 / 32"},
                         {"vt form counts", from_hex("0c23"), {}, {}, "udp/vt 2 35 / 3"},
                         {"shorter than the VAT header", from_hex("00000000"), {}, {}, "udp/vat, length 4 < 8"},
                         {"plain", from_hex("00000005 00001234"), {}, {}, "udp/vat 0 c5 4660"},
                         {"flag, format and the s field",
                          from_hex("01830005 00001234 aabbccdd"),
                          {},
                          {},
                          "udp/vat 4 c5 4660* f3 s1"},
                         {"header cut by the capture", from_hex("00000005 0000"), 8u, {}, " [|vat]"},
                     });
}

TEST(rtp, headers)
{
    run_header_cases(
        rtp_print,
        {
            {"too short", from_hex("80000000 0000"), {}, {}, "udp/rtp, length 6 < 8"},
            {"version 2 without SSRC", from_hex("80e00007 000003e8 0000"), {}, {}, "udp/rtp, length 10 < 12"},
            {"version 2, marker, type 96", from_hex("80e00007 000003e8 deadbeef"), {}, {}, "udp/rtp 0 c96 * 7 1000"},
            {"SSRC under -v",
             from_hex("80e00007 000003e8 deadbeef"),
             {},
             {.verbose = 1},
             "udp/rtp 0 c96 * 7 1000 3735928559"},
            {"extension that fits",
             from_hex("90000001 00000000 00000005 00000000"),
             {},
             {.verbose = 1},
             "udp/rtp 4 c0 + 1 0 5"},
            {"extension longer than the header",
             from_hex("90000001 00000000 00000005 00000001"),
             {},
             {.verbose = 1},
             "udp/rtp 4 c0 + 1 0 5 !ext"},
            {"type 31 shows the next word",
             from_hex("801f0000 00000000 00000005 abcd0000"),
             {},
             {.verbose = 1},
             "udp/rtp 4 c31  0 0 5 0xabcd"},
            {"version 1 option of length 0",
             from_hex("40800000 00000000 00000000"),
             {},
             {.verbose = 1},
             "udp/rtpv1 4 c0 + 0 0 0 !opt"},
            {"version 1 options to the last one",
             from_hex("40c50009 00000000 00010000 80010000"),
             {},
             {.verbose = 1},
             "udp/rtpv1 8 c5 +* 9 0 65536"},
            {"version 1 option past the header",
             from_hex("40800000 00000000 00020000"),
             {},
             {.verbose = 1},
             "udp/rtpv1 4 c0 + 0 0 131072 !opt"},
            {"version 1 shows the word after its header past the datagram",
             from_hex("40000000 00000000 00000007"),
             8u,
             {.verbose = 1},
             "udp/rtpv1 0 c0  0 0 7"},
        });
}

TEST(rtcp, packets)
{
    // Each datagram is `length` bytes, of which the bytes given are captured.
    run_header_cases(
        rtcp_print,
        {
            {"sender report", sender_report, {}, {}, sender_report_text},
            {"sender report under -v",
             sender_report,
             {},
             {.verbose = 1},
             " sr 1 @2.50 3 4p 5b c2 10 7l 100s 9j @1.00+0.50 11 3l 200s 8j @2.00+0.00"},
            {"bye", bye, {}, {.verbose = 1}, " bye 8 1"},
            {"sdes, then a bye", frames::concat({from_hex("81ca0000"), bye}), {}, {}, " sdes 4 bye 8"},
            {"other type, then a bye", frames::concat({from_hex("80cc0000"), bye}), {}, {}, " type-0xcc 4 bye 8"},
            {"other type shows no SSRC", from_hex("80cc0001 00000009"), {}, {.verbose = 1}, " type-0xcc 8"},
            // Whole packets too short for their blocks: nothing is read past
            // their length, and the walk goes on after it.
            {"report block left out by the length",
             frames::concat({from_hex("81c90001 00000001"), bye}),
             {},
             {},
             " rr [8] bye 8"},
            {"SSRC left out by the length", from_hex("81ca0000"), {}, {.verbose = 1}, " sdes 4 [4]"},
            // A length past the datagram is malformed, whatever is captured.
            {"receiver report whose length runs past the datagram",
             frames::concat({from_hex("80c90063 00000001"), bye}),
             {},
             {},
             " rr [400] (invalid)"},
            {"the same, cut after its header", from_hex("80c90063"), 16u, {}, " rr [400] (invalid)"},
            {"the same, cut after its header, under -v",
             from_hex("80c90063"),
             16u,
             {.verbose = 1},
             " rr [400] (invalid)"},
            {"a bye whose length runs past the datagram",
             from_hex("81cb0002 00000001"),
             {},
             {.verbose = 1},
             " bye 12 (invalid)"},
            {"a bye whose length runs past the datagram, cut",
             from_hex("81cb0002 0000"),
             8u,
             {.verbose = 1},
             " bye 12 (invalid)"},
            {"a header past the datagram", frames::concat({bye, from_hex("81cb")}), {}, {}, " bye 8 (invalid)"},
            // Cut by the capture within every declared end: the marker.
            {"report block missing", from_hex("81c90007 00000001"), 32u, {}, " rr [|rtcp]"},
            {"sender info missing", from_hex("80c80006 00000001 00000002"), 28u, {}, " sr [|rtcp]"},
            {"SSRC missing", from_hex("80c80006"), 28u, {}, " [|rtcp]"},
            {"header cut", from_hex("80c8"), 28u, {}, " [|rtcp]"},
            {"a bye cut after a whole sender report",
             frames::concat({sender_report, from_hex("81cb00")}),
             84u,
             {},
             sender_report_text + " [|rtcp]"},
        });
}

TEST(rtcp, compound_datagrams_through_udp)
{
    const std::string head = "192.0.2.1.1024 > 192.0.2.2.9000: ";
    struct compound_case {
        const char* what;
        bytes payload;
        std::optional<uint16_t> udp_length;
        std::string expected;
        std::optional<size_t> captured = {}; // datagram bytes captured; else all
    };
    const std::vector<compound_case> cases = {
        {"sender report and bye", frames::concat({sender_report, bye}), {}, head + sender_report_text + " bye 8"},
        {"stops at the end of a short UDP length, not the captured end", frames::concat({sender_report, bye}),
         uint16_t{8 + 76}, head + sender_report_text},
        {"a length past the end stops the walk",
         frames::concat({from_hex("80c90063 00000001"), bye}),
         {},
         head + " rr [400] (invalid)"},
        {"a sender report too short for its sender info, then a bye",
         frames::concat({from_hex("80c80001 00000001"), bye}),
         {},
         head + " sr [8] bye 8"},
        {"last packet shorter than a header",
         frames::concat({sender_report, from_hex("81cb0001")}),
         {},
         head + sender_report_text + " bye 8 (invalid)"},
        {"last packet cut by the capture",
         frames::concat({sender_report, bye}),
         {},
         head + sender_report_text + " [|rtcp]",
         8 + 76 + 4},
        {"a capture ending between two packets shows the cut",
         frames::concat({sender_report, bye}),
         {},
         head + sender_report_text + " [|rtcp]",
         8 + 76},
        {"a length past a short UDP length, whole", frames::concat({from_hex("81cb0003 00000001"), bye}),
         uint16_t{8 + 8}, head + " bye 16 (invalid)"},
        {"a length past a short UDP length, cut inside the SSRC", frames::concat({from_hex("81cb0003 00000001"), bye}),
         uint16_t{8 + 8}, head + " bye 16 (invalid)", 8 + 6},
    };
    for (const compound_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r({.packet_type = PT_RTCP});
        EXPECT_EQ(udp_text(r, {.destination_port = 9000, .length = c.udp_length}, c.payload, c.captured), c.expected);
    }
}

TEST(rtp, packet_types_through_udp)
{
    {
        runner r({.packet_type = PT_RTP});
        EXPECT_EQ(udp_text(r, {.destination_port = 9000}, from_hex("80e00007 000003e8 deadbeef")),
                  "192.0.2.1.1024 > 192.0.2.2.9000: udp/rtp 0 c96 * 7 1000");
    }
    runner r({.packet_type = PT_VAT});
    EXPECT_EQ(udp_text(r, {.destination_port = 9000}, from_hex("00000005 00001234")),
              "192.0.2.1.1024 > 192.0.2.2.9000: udp/vat 0 c5 4660");
}
