#include <gtest/gtest.h>

#include "dissect/lower/igmp.h"
#include "tests/dissect/lower/tunnel_test.h"

using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using tunnel_test::printer_case;

namespace
{

// The message with its checksum filled in (or set to `sum` when given).
bytes igmp(const std::string& hex, std::optional<uint16_t> sum = std::nullopt)
{
    bytes message = from_hex(hex);
    message[2] = 0;
    message[3] = 0;
    const uint16_t value = sum ? *sum : frames::checksum(message);
    message[2] = static_cast<uint8_t>(value >> 8);
    message[3] = static_cast<uint8_t>(value);
    return message;
}

void run_igmp_cases(const std::vector<printer_case>& cases)
{
    tunnel_test::run_printer_cases(cases, igmp_print);
}

} // namespace

TEST(igmp, queries)
{
    const bytes v3_sources = igmp("11 0a 0000 ef010101 02 7d 0002 0a000001 0a000002");
    run_igmp_cases({
        {"version 1", igmp("11 00 0000 00000000"), {}, "igmp query v1"},
        {"version 2 with the default time", igmp("11 64 0000 00000000"), {}, "igmp query v2"},
        {"version 2 with a time and a group",
         igmp("11 14 0000 e0000005"),
         {},
         "igmp query v2 [max resp time 20] [gaddr 224.0.0.5]"},
        {"10 bytes", igmp("11 00 0000 00000000 0000"), {}, "igmp query v1 [len 10]"},
        {"version 3, code 0x80", igmp("11 80 0000 00000000 0000 0000"), {}, "igmp query v3 [max resp time 12.8s]"},
        {"version 3, code 0xff", igmp("11 ff 0000 00000000 0000 0000"), {}, "igmp query v3 [max resp time 52m54s]"},
        {"version 3, default time", igmp("11 64 0000 00000000 0000 0000"), {}, "igmp query v3"},
        {"version 3, 14 bytes", igmp("11 64 0000 00000000 0000 0000 0000"), {}, "igmp query v3 [invalid len 14]"},
        {"version 3 sources counted",
         v3_sources,
         {},
         "igmp query v3 [max resp time 1.0s] [gaddr 239.1.1.1, 2 source(s)]"},
        {"... and listed under -vv",
         v3_sources,
         {.verbose = 2},
         "igmp query v3 [max resp time 1.0s] [gaddr 239.1.1.1 { 10.0.0.1 10.0.0.2 }]"},
        {"more sources than fit",
         igmp("11 0a 0000 ef010101 02 7d 0003 0a000001 0a000002"),
         {},
         "igmp query v3 [max resp time 1.0s] [gaddr 239.1.1.1 [invalid number of sources]]"},
        {"a source not captured",
         v3_sources,
         {.verbose = 2},
         "igmp query v3 [max resp time 1.0s] [gaddr 239.1.1.1 { 10.0.0.1 [|igmp]",
         std::nullopt,
         18},
    });
}

TEST(igmp, reports_and_other_types)
{
    // The first record carries a word of auxiliary data: the second follows it.
    const bytes v3_report = igmp("22 00 0000 0000 0002  01 01 0001 e0010101 0a000001 aabbccdd  09 00 0000 e0010102");
    run_igmp_cases({
        {"version 1 report", igmp("12 00 0000 e0010203"), {}, "igmp v1 report 224.1.2.3"},
        {"version 1 report of 12 bytes", igmp("12 00 0000 e0010203 00000000"), {}, "igmp v1 report 224.1.2.3 [len 12]"},
        {"version 2 report", igmp("16 00 0000 e0010203 00000000"), {}, "igmp v2 report 224.1.2.3"},
        {"leave", igmp("17 00 0000 e0010203"), {}, "igmp leave 224.1.2.3"},
        {"short DVMRP", igmp("13 00 0000"), {}, "igmp dvmrp [len 4]"},
        {"DVMRP", igmp("13 00 0000 00000000"), {}, "igmp dvmrp [type 0]"},
        {"PIM version 1", igmp("14 00 0000 00000000"), {}, "igmp pimv1 Query [v0]"},
        {"unknown type", igmp("99 00 0000 00000000"), {}, "igmp-153"},
        {"version 3 report", v3_report, {}, "igmp v3 report, 2 group record(s)"},
        {"... -v",
         v3_report,
         {.verbose = 1},
         "igmp v3 report, 2 group record(s) [gaddr 224.1.1.1 is_in, 1 source(s)]"
         " [gaddr 224.1.1.2  [v3-report-#9], 0 source(s)]"},
        {"... -vv",
         v3_report,
         {.verbose = 2},
         "igmp v3 report, 2 group record(s) [gaddr 224.1.1.1 is_in { 10.0.0.1 }]"
         " [gaddr 224.1.1.2  [v3-report-#9] { }]"},
        {"more records than fit",
         igmp("22 00 0000 0000 0003  01 00 0001 e0010101 0a000001  09 00 0000 e0010102"),
         {.verbose = 1},
         "igmp v3 report, 3 group record(s) [gaddr 224.1.1.1 is_in, 1 source(s)]"
         " [gaddr 224.1.1.2  [v3-report-#9], 0 source(s)] [invalid number of groups]"},
        {"more sources than fit",
         igmp("22 00 0000 0000 0001  05 00 0005 e0010101 0a000001"),
         {.verbose = 1},
         "igmp v3 report, 1 group record(s) [gaddr 224.1.1.1 allow [invalid number of sources 5]"},
        {"auxiliary data past the message",
         igmp("22 00 0000 0000 0001  01 02 0001 e0010101 0a000001 aabbccdd"),
         {.verbose = 1},
         "igmp v3 report, 1 group record(s) [gaddr 224.1.1.1 is_in, 1 source(s) (invalid)"},
        {"report of 12 bytes", igmp("22 00 0000 0000 0001 00000000"), {}, "igmp v3 report [invalid len 12]"},
        {"record past the captured bytes",
         v3_report,
         {.verbose = 1},
         "igmp v3 report, 2 group record(s) [gaddr 224.1.1.1 is_in, 1 source(s)] [|igmp]",
         std::nullopt,
         20},
        {"-q", v3_report, {.verbose = 1, .quiet = 1}, "igmp"},
    });
}

TEST(igmp, multicast_traceroute)
{
    run_igmp_cases({
        {"query to a multicast reply address",
         igmp("1f 00 0000 00000000 0a000001 0a000002 e0000120 10 000102"),
         {},
         "mtrace 258: 10.0.0.1 to 10.0.0.2 reply-to 224.0.1.32 with-ttl 16"},
        {"response to a unicast reply address",
         igmp("1e 00 0000 00000000 0a000001 0a000002 0a000003 10 000102"),
         {},
         "mresp 258: 10.0.0.1 to 10.0.0.2 reply-to 10.0.0.3"},
        {"20 bytes", igmp("1f 00 0000 00000000 0a000001 0a000002 e0000120"), {}, " [invalid len 20]"},
        {"query identifier not captured",
         igmp("1f 00 0000 00000000 0a000001 0a000002 e0000120 10 000102"),
         {},
         " [|igmp]",
         std::nullopt,
         23},
    });
}

TEST(igmp, checksum)
{
    run_igmp_cases({
        {"correct", igmp("16 00 0000 e0010203"), {.verbose = 1}, "igmp v2 report 224.1.2.3"},
        {"wrong", igmp("16 00 0000 e0010203", 0x1234), {.verbose = 1}, "igmp v2 report 224.1.2.3 bad igmp cksum 1234!"},
        {"wrong, not checked without -v", igmp("16 00 0000 e0010203", 0x1234), {}, "igmp v2 report 224.1.2.3"},
        {"wrong, after a bad length",
         igmp("22 00 0000 0000 0001 00000000", 0x1234),
         {.verbose = 1},
         "igmp v3 report [invalid len 12] bad igmp cksum 1234!"},
        {"not all captured", igmp("16 00 0000 e0010203", 0x1234), {.verbose = 1}, "igmp v2 report 224.1.2.3", 12},
    });
}

// A message is as long as its datagram: a first fragment holds only its
// start, and what the fragment lacks is cut, not a length to judge.
TEST(igmp, in_a_first_fragment)
{
    const bytes v3_sources = igmp("11 0a 0000 ef010101 02 7d 0002 0a000001 0a000002");
    const bytes v3_report = igmp("22 00 0000 0000 0002  01 01 0001 e0010101 0a000001 aabbccdd  09 00 0000 e0010102");
    const bytes mtrace = igmp("1f 00 0000 00000000 0a000001 0a000002 e0000120 10 000102");
    const std::string addresses = "IP 192.0.2.1 > 192.0.2.2: ";
    dissect_test::run_cases({
        {"a query ending in its group",
         {frames::ip_first_fragment(2, v3_sources, 8)},
         {},
         addresses + "igmp query v3 [max resp time 1.0s] [gaddr 239.1.1.1 [|igmp]\n"},
        {"a query ending in its sources",
         {frames::ip_first_fragment(2, v3_sources, 16)},
         {},
         addresses + "igmp query v3 [max resp time 1.0s] [gaddr 239.1.1.1, 2 source(s)]\n"},
        {"... listed under -vv",
         {frames::ip_first_fragment(2, v3_sources, 16)},
         {.verbose = 2},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto IGMP (2), length 36)\n    " + addresses.substr(3) +
             "igmp query v3 [max resp time 1.0s] [gaddr 239.1.1.1 { 10.0.0.1 [|igmp]\n"},
        {"a version 3 report ending after its header",
         {frames::ip_first_fragment(2, v3_report, 8)},
         {},
         addresses + "igmp v3 report, 2 group record(s)\n"},
        {"... its records under -v",
         {frames::ip_first_fragment(2, v3_report, 8)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto IGMP (2), length 28)\n    " + addresses.substr(3) +
             "igmp v3 report, 2 group record(s) [|igmp]\n"},
        {"a version 1 report",
         {frames::ip_first_fragment(2, igmp("12 00 0000 e0010203 00000000"), 8)},
         {},
         addresses + "igmp v1 report 224.1.2.3 [len 8]\n"},
        {"a traceroute query", {frames::ip_first_fragment(2, mtrace, 16)}, {}, addresses + " [|igmp]\n"},
    });
}

TEST(igmp, reached_over_ipv4)
{
    runner r;
    const bytes frame = frames::ethernet({}, frames::ipv4({.protocol = 2}, igmp("17 00 0000 e0010203")));
    EXPECT_EQ(r.dissect({frame}), "IP 192.0.2.1 > 192.0.2.2: igmp leave 224.1.2.3\n");
}
