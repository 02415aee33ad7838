#include <gtest/gtest.h>

#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/unwind.h"
#include "dissect/routing/clnp.h"
#include "tests/dissect/routing/osi_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using osi_test::clnp;
using osi_test::dump;
using osi_test::hex16;
using osi_test::isoclns_text;
using osi_test::printer_case;
using osi_test::run_isoclns_cases;

namespace
{

const std::string source_text = "49.0001.2222.2222.2222.00";
const std::string destination_text = "49.0001.1111.1111.1111.00";
const std::string addresses_v =
    "\n\tsource address (length 10): " + source_text + "\n\tdest   address (length 10): " + destination_text;

// The -v lines of a header with the default addresses and lifetime, up to
// the address lines.
std::string verbose_head(const bytes& pdu, const std::string& type, const std::string& verdict = " (correct)",
                         const std::string& flags = "none")
{
    return "CLNP, length " + std::to_string(pdu.size()) + "\n\t" + type + " PDU, hlen: " + std::to_string(pdu[1]) +
           ", v: 1, lifetime: 10.0s, Segment PDU length: " + std::to_string(pdu.size()) +
           ", checksum: " + hex16(pdu, 7) + verdict + "\n\tFlags [" + flags + "]" + addresses_v;
}

// The verbose text of a data PDU with these options and no data.
std::string option_text(const bytes& options, const dissect_test::options& opts = {.verbose = 1})
{
    const bytes pdu = clnp({.options = options});
    const std::string text = isoclns_text(pdu, opts);
    const size_t at = text.find(addresses_v);
    return at == std::string::npos ? text : text.substr(at + addresses_v.size());
}

} // namespace

TEST(isoclns, demultiplexer)
{
    const bytes null_pdu = from_hex("00 01 02 03 04");
    const bytes lmi = from_hex("09 01 02");
    const bytes ip4 = tunnel_test::inner_ipv4();
    const bytes ip6 = tunnel_test::inner_ipv6();
    const bytes over_ip4 = concat({{0xcc}, ip4});
    const bytes over_ip6 = concat({{0x8e}, ip6});
    const std::string ip4_text = tunnel_test::inner_text(ip4, ip_print);
    const std::string ip6_text = tunnel_test::inner_text(ip6, ip6_print);
    const std::string ip4_text_e = tunnel_test::inner_text(ip4, ip_print, {.print_link_header = 1});
    const std::string lmi_dump = dump(lmi, "\n\t");
    run_isoclns_cases({
        {"NULL NLPID", null_pdu, {}, ", length: 5"},
        {"NULL NLPID with -e", null_pdu, {.print_link_header = 1}, "OSI NLPID NULL (0x00): length: 5"},
        {"named NLPID without a printer", lmi, {}, "OSI NLPID 0x09 unknown, length: 3" + lmi_dump},
        {"-e names it instead", lmi, {.print_link_header = 1}, "OSI NLPID LMI (0x09): length: 3" + lmi_dump},
        {"unknown NLPID of one byte: no dump", from_hex("77"), {}, "OSI NLPID 0x77 unknown, length: 1"},
        {"-e with an unknown NLPID",
         from_hex("77 01"),
         {.print_link_header = 1},
         "OSI NLPID Unknown (0x77): length: 2" + dump(from_hex("77 01"), "\n\t")},
        {"IPv4 after its NLPID byte", over_ip4, {}, ip4_text},
        {"-e", over_ip4, {.print_link_header = 1}, "OSI NLPID IPv4 (0xcc): " + ip4_text_e},
        {"IPv6", over_ip6, {}, ip6_text},
        {"NLPID not captured", from_hex("81"), {}, " [|isoclns]", 5, 0},
    });
}

TEST(isoclns, reached_from_llc)
{
    const bytes pdu = clnp({}, from_hex("dead"));
    const bytes frame =
        frames::ethernet({.type = static_cast<uint16_t>(pdu.size() + 3)}, concat({from_hex("fefe03"), pdu}));
    dissect_test::run_cases({
        {"LLC SAP 0xfe", {frame}, {}, "CLNP, " + source_text + " > " + destination_text + ", Data, length 33\n"},
    });
}

TEST(clnp, header)
{
    const bytes data = clnp({}, from_hex("dead"));
    const bytes slow = clnp({.lifetime = 3, .checksum = 0}, from_hex("dead"));
    const bytes bad = clnp({.checksum = 0x1234}, from_hex("dead"));
    const bytes echo = clnp({.type = 30});
    const bytes unknown = clnp({.type = 5});
    const bytes segmented = clnp({.flags = 0xa0, .segmentation = from_hex("0007 0000 0021")}, from_hex("dead"));
    const std::string summary = "CLNP, " + source_text + " > " + destination_text;
    const std::string undecoded = "\n\t  undecoded non-header data, length 2\n\t  0x0000:  dead";
    run_isoclns_cases({
        {"data PDU", data, {}, summary + ", Data, length 33"},
        {"-e",
         data,
         {.print_link_header = 1},
         "OSI NLPID CLNP (0x81): " + source_text + " > " + destination_text + ", Data, length 33"},
        {"echo request", echo, {}, summary + ", Echo Request, length 31"},
        {"unknown type", unknown, {}, summary + ", unknown (5), length 31"},
        {"-v", data, {.verbose = 1}, verbose_head(data, "Data") + undecoded},
        {"lifetime in half seconds, checksum 0",
         slow,
         {.verbose = 1},
         "CLNP, length 33\n\tData PDU, hlen: 31, v: 1, lifetime: 1.5s, Segment PDU length: 33, checksum: 0x0000"
         " (unverified)\n\tFlags [none]" +
             addresses_v + undecoded},
        {"bad checksum",
         bad,
         {.verbose = 1},
         verbose_head(bad, "Data", " (incorrect should be " + hex16(data, 7) + ")") + undecoded},
        {"segmentation part",
         segmented,
         {.verbose = 1},
         verbose_head(segmented, "Data", " (correct)", "Segmentation permitted, request Error Report") +
             "\n\tData Unit ID: 0x0007, Segment Offset: 0, Total PDU Length: 33" + undecoded},
    });
}

TEST(clnp, rejected_headers_are_dumped)
{
    const bytes data = clnp({}, from_hex("dead"));
    const bytes v2 = clnp({.version = 2});
    const bytes li8 = from_hex("81 08 01 14 1c 0009 0000");
    const bytes no_source = clnp({.li = 20});
    const bytes no_room = clnp({.li = 9});
    const bytes no_segment = clnp({.flags = 0x80});
    const bytes first_20(data.begin(), data.begin() + 20);
    const bytes short_segment = clnp({.segment_length = 29}, from_hex("dead"));
    const bytes segment_in_data = clnp({.segment_length = 32}, from_hex("dead"));
    run_isoclns_cases({
        {"segment length ends in the source address",
         short_segment,
         {},
         "CLNP length indicator(31) > PDU size (29)!" + dump(short_segment, "\n\t")},
        {"segment length ends in the source address, cut there",
         short_segment,
         {},
         "CLNP length indicator(31) > PDU size (29)!" +
             dump(bytes(short_segment.begin(), short_segment.begin() + 20), "\n\t"),
         {},
         20},
        {"segment length ends in the data: the header is whole",
         segment_in_data,
         {},
         "CLNP, " + source_text + " > " + destination_text + ", Data, length 33"},
        {"version 2", v2, {}, "CLNPversion 2 packet not supported" + dump(v2, "\n\t")},
        {"header longer than the PDU",
         data,
         {},
         "CLNP length indicator(31) > PDU size (20)!" + dump(first_20, "\n\t"),
         20},
        {"length indicator 8",
         li8,
         {},
         "CLNP length indicator 8 < min PDU size:810801141C00090000" + dump(li8, "\n\t")},
        {"header ends in the destination",
         no_source,
         {},
         "CLNPli < size of fixed part of CLNP header and addresses" + dump(no_source, "\n\t")},
        {"header ends after the fixed part",
         no_room,
         {},
         "CLNPli < size of fixed part of CLNP header and addresses" + dump(no_room, "\n\t")},
        {"segmentation flag without the part",
         no_segment,
         {.verbose = 1},
         verbose_head(no_segment, "Data", " (correct)", "Segmentation permitted") +
             "li < size of fixed part of CLNP header, addresses, and segment part" + dump(no_segment, "\n\t")},
    });
}

TEST(clnp, cut_short)
{
    const bytes data = clnp({}, from_hex("dead"));
    const bytes with_option = clnp({.options = from_hex("cd 01 05")});
    run_isoclns_cases({
        {"fixed part", data, {}, " [|clnp]", {}, 8},
        {"a PDU shorter than its fixed part", data, {}, " (invalid)", 8},
        {"destination", data, {}, "CLNP [|clnp]", {}, 15},
        {"source length byte", data, {}, "CLNP [|clnp]", {}, 20},
        {"option value: the checksum is unverified",
         with_option,
         {.verbose = 1},
         verbose_head(with_option, "Data", " (unverified)") + " [|clnp]",
         {},
         with_option.size() - 1},
    });
}

TEST(clnp, options)
{
    EXPECT_EQ(option_text(from_hex("c1 01 31")),
              "\n\t  Discard Reason Option #193, length 1, value: \n\t    Class: Unknown Error (0x3), Unknown (0x1)");
    EXPECT_EQ(option_text(from_hex("c1 01 81")),
              "\n\t  Discard Reason Option #193, length 1, value: "
              "\n\t    Class: Address Error (0x8), Destination address unknown (0x1)");
    EXPECT_EQ(option_text(from_hex("c1 01 c0")),
              "\n\t  Discard Reason Option #193, length 1, value: "
              "\n\t    Class: Reassembly Error (0xc), Reassembly interference (0x0)");
    EXPECT_EQ(option_text(from_hex("cd 01 0e")), "\n\t  Priority Option #205, length 1, value: 0xe");
    EXPECT_EQ(option_text(from_hex("c3 01 d5")),
              "\n\t  QoS Maintenance Option #195, length 1, value: \n\t    Format Code: Globally unique"
              "\n\t    QoS Flags [sequencing vs. delay, delay vs. cost, error vs. cost]");
    EXPECT_EQ(option_text(from_hex("c3 01 40")),
              "\n\t  QoS Maintenance Option #195, length 1, value: \n\t    Format Code: Source Address Specific");
    EXPECT_EQ(option_text(from_hex("c5 02 80 07")),
              "\n\t  Security Option #197, length 2, value: "
              "\n\t    Format Code: Destination Address Specific, Security-Level 7");
    EXPECT_EQ(option_text(from_hex("cc 02 0000")), "\n\t  Padding Option #204, length 2, value: padding data");
    EXPECT_EQ(option_text(from_hex("cb 0a 01 03 03 490001 03 490002")),
              "\n\t  Route Recording Option #203, length 10, value: complete recording of route in progress"
              "\n\t    NSAP address (length 3): 49.0001\n\t    NSAP address (length 3): 49.0002");
    EXPECT_EQ(option_text(from_hex("c8 02 00 00")),
              "\n\t  Source Routing Option #200, length 2, value: partial source routing Bad NSAP offset (0)");
    EXPECT_EQ(option_text(from_hex("c8 02 00 05")), "\n\t  Source Routing Option #200, length 2, value: partial "
                                                    "source routing Bad NSAP offset (past end of option)");
    EXPECT_EQ(option_text(from_hex("c8 04 00 03 05 49")),
              "\n\t  Source Routing Option #200, length 4, value: partial source routing"
              "\n\t    NSAP address goes past end of option");
    EXPECT_EQ(option_text(from_hex("ee 02 abcd")), "\n\t  Unknown Option #238, length 2, value: \n\t  0x0000:  abcd");
    EXPECT_EQ(option_text(from_hex("ee 02 abcd"), {.verbose = 2}),
              "\n\t  Unknown Option #238, length 2, value: \n\t  0x0000:  abcd\n\t  0x0000:  abcd");
    EXPECT_EQ(option_text(from_hex("cc 02 0000"), {.verbose = 2}),
              "\n\t  Padding Option #204, length 2, value: padding data\n\t  0x0000:  0000");
}

TEST(clnp, malformed_options_reject_the_header)
{
    const bytes short_security = clnp({.options = from_hex("c5 01 80")});
    const bytes too_long = clnp({.options = from_hex("cd 05 01")});
    const bytes one_over = clnp({.options = from_hex("cc 00 00")});
    EXPECT_EQ(option_text(from_hex("c5 01 80")),
              "\n\t  Security Option #197, length 1, value: , bad opt len" + dump(short_security, "\n\t"));
    EXPECT_EQ(isoclns_text(too_long, {.verbose = 1}),
              verbose_head(too_long, "Data") + ", opt (205) too long" + dump(too_long, "\n\t"));
    EXPECT_EQ(option_text(from_hex("cc 00 00")),
              "\n\t  Padding Option #204, length 0, value: padding data, bad opts/li" + dump(one_over, "\n\t"));
}

TEST(clnp, quoted_pdus)
{
    const bytes inner = clnp({}, from_hex("dead"));
    const bytes report = clnp({.type = 1, .options = from_hex("c1 01 02")}, inner);
    const bytes echo_reply = clnp({.type = 31}, clnp({.type = 30}));
    const bytes echo_request = clnp({.type = 30}, inner);
    const bytes report_of_other = clnp({.type = 1}, from_hex("cc 00"));
    const bytes report_alone = clnp({.type = 1});
    const std::string inner_text = isoclns_text(inner, {.verbose = 1});
    const std::string separator = "\n\t-----original packet-----\n\t";
    run_isoclns_cases({
        {"error report",
         report,
         {.verbose = 1},
         verbose_head(report, "Error Report") +
             "\n\t  Discard Reason Option #193, length 1, value: "
             "\n\t    Class: General Error (0x0), Incorrect checksum (0x2)" +
             separator + inner_text},
        {"echo response",
         echo_reply,
         {.verbose = 1},
         verbose_head(echo_reply, "Echo Response") + separator + isoclns_text(clnp({.type = 30}), {.verbose = 1})},
        {"echo request: data only",
         echo_request,
         {.verbose = 1},
         verbose_head(echo_request, "Echo Request") + "\n\t  undecoded non-header data, length 33" +
             dump(inner, "\n\t  ")},
        {"error report of something else",
         report_of_other,
         {.verbose = 1},
         verbose_head(report_of_other, "Error Report") + "\n\t  undecoded non-header data, length 2" +
             dump(from_hex("cc 00"), "\n\t  ")},
        // The byte after the header is not the PDU's.
        {"error report with no data", report_alone, {.verbose = 1}, verbose_head(report_alone, "Error Report")},
        {"without -v the report is one line",
         report,
         {},
         "CLNP, " + source_text + " > " + destination_text + ", Error Report, length " + std::to_string(report.size())},
    });
}

TEST(clnp, quoted_pdus_through_llc)
{
    // Ethernet pads the frame: the byte after the report is padding.
    const bytes report = clnp({.type = 1});
    const bytes padded = concat({from_hex("fefe03"), report, bytes(64 - 14 - 3 - report.size(), 0x81)});
    const bytes frame = frames::ethernet({.type = static_cast<uint16_t>(report.size() + 3)}, padded);
    dissect_test::run_cases({
        {"error report with no data", {frame}, {.verbose = 1}, verbose_head(report, "Error Report") + "\n"},
        {"error report with no data, cut", {frame, 1, 14 + 3 + 20}, {.verbose = 1}, "CLNP [|clnp]\n"},
    });
}

TEST(clnp, nested_error_reports_end_at_the_nesting_limit)
{
    bytes pdu = clnp({}, from_hex("dead"));
    for (int i = 0; i < 60; ++i)
        pdu = clnp({.type = 1}, pdu);
    const std::string text = isoclns_text(pdu, {.verbose = 1});
    const std::string separator = "-----original packet-----";
    size_t separators = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1))
        ++separators;
    EXPECT_GT(separators, 20u);
    EXPECT_LT(separators, static_cast<size_t>(maximum_nesting_depth));
    EXPECT_TRUE(text.ends_with(separator + "\n\t [|clnp]")) << text.substr(text.size() - 80);
}

TEST(osi_checksum_verdict, unverified_cases)
{
    const bytes pdu = clnp({});
    const uint16_t good = static_cast<uint16_t>(pdu[7] << 8 | pdu[8]);
    auto verdict = [&](uint16_t checksum, int offset, uint32_t length, size_t captured) {
        dissect_test::runner r;
        bytes data(pdu.begin(), pdu.begin() + static_cast<std::ptrdiff_t>(captured));
        return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
            osi_checksum_verdict_print(ctx, p, checksum, offset, length);
        });
    };
    const auto size = static_cast<uint32_t>(pdu.size());
    EXPECT_EQ(verdict(good, 7, size, pdu.size()), " (correct)");
    EXPECT_EQ(verdict(0, 7, size, pdu.size()), " (unverified)");
    EXPECT_EQ(verdict(good, -1, size, pdu.size()), " (unverified)");
    EXPECT_EQ(verdict(good, 7, 6, pdu.size()), " (unverified)");
    EXPECT_EQ(verdict(good, 7, size, 8), " (unverified)");
    EXPECT_EQ(verdict(good, 7, size, pdu.size() - 1), " (unverified)");
}
