#include "dissect/app/krb.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;
using namespace std::string_literals;

TEST(kerberos, versions)
{
    app_test::run(kerberos_print, {
                                      {"version 5 AS-REQ", from_hex("6a 81 00"), "kerberos v5"},
                                      {"version 5 AS-REP", from_hex("6b"), "kerberos v5"},
                                      {"versions 1 to 3 print their number", from_hex("02 00"), "kerberos v2"},
                                      {"other first bytes print the name only", from_hex("05 00"), "kerberos"},
                                      {"nothing captured", from_hex("6a"), "kerberos [|kerberos]", {}, 0},
                                      {"an empty message", {}, "kerberos (invalid)"},
                                  });
}

TEST(kerberos, version_4_messages)
{
    const bytes principal = text("a\0\0R\0"s);
    const bytes request = concat({from_hex("04 02"), principal, from_hex("00000000 0c"), text("svc\0host\0"s)});
    bytes little_endian_request = request;
    little_endian_request[1] = 0x03;
    app_test::run(
        kerberos_print,
        {
            {"KDC request, big-endian", request, "kerberos v4 be KDC_REQUEST: a.@R 60min svc.host"},
            {"KDC request, little-endian", little_endian_request, "kerberos v4 le KDC_REQUEST: a.@R 60min svc.host"},
            {"KDC reply", concat({from_hex("04 04"), principal, bytes(10, 0), from_hex("0102")}),
             "kerberos v4 be KDC_REPLY: a.@R (258)"},
            {"KDC reply, little-endian", concat({from_hex("04 05"), principal, bytes(10, 0), from_hex("0102")}),
             "kerberos v4 le KDC_REPLY: a.@R (513)"},
            {"application request", concat({from_hex("04 06 05"), text("R\0"s), from_hex("10 20")}),
             "kerberos v4 be APPL_REQUEST: v5 R (16) (32)"},
            {"error reply", concat({from_hex("04 0a"), principal, from_hex("00000000 0008 0000"), text("no such\0"s)}),
             "kerberos v4 be ERR_REPLY: a.@R PRINCIPAL_UNKNOWN no such"},
            {"error reply, little-endian",
             concat({from_hex("04 0b"), principal, from_hex("00000000 0800 0000"), text("x\0"s)}),
             "kerberos v4 le ERR_REPLY: a.@R PRINCIPAL_UNKNOWN x"},
            {"unnamed error", concat({from_hex("04 0a"), principal, from_hex("00000000 0063 0000"), text("x\0"s)}),
             "kerberos v4 be ERR_REPLY: a.@R #99 x"},
            {"named type without a decoder", from_hex("04 08"), "kerberos v4 be APPL_REQUEST_MUTUAL: (unknown)"},
            {"unnamed type", from_hex("04 14"), "kerberos v4 be #20: (unknown)"},
            {"control bytes are escaped",
             concat({from_hex("04 02"), text("a\x01\0\0R\0"s), from_hex("00000000 01"), text("s\0h\0"s)}),
             "kerberos v4 be KDC_REQUEST: a^A.@R 5min s.h"},
            {"realm cut by the capture",
             concat({from_hex("04 02"), text("a\0\0RE\0"s), from_hex("00000000 0c"), text("svc\0host\0"s)}),
             "kerberos v4 be KDC_REQUEST: a.@RE [|kerberos]",
             {},
             7},
            {"lifetime not captured", request, "kerberos v4 be KDC_REQUEST: a.@R [|kerberos]", {}, 9},
            {"service instance cut", request, "kerberos v4 be KDC_REQUEST: a.@R 60min svc.ho [|kerberos]", {}, 18},
            // Strings and fields past the message's end are not read from
            // what follows it.
            {"realm running past the message", concat({from_hex("04 02"), text("a\0\0"s), text("RE")}),
             "kerberos v4 be KDC_REQUEST: a.@RE (invalid)"},
            {"a length that leaves out the lifetime", request, "kerberos v4 be KDC_REQUEST: a.@R (invalid)", {}, {}, 9},
            {"service instance running past the message",
             concat({from_hex("04 02"), principal, from_hex("00000000 0c"), text("svc\0"s), text("ho")}),
             "kerberos v4 be KDC_REQUEST: a.@R 60min svc.ho (invalid)"},
        });
}

TEST(kerberos, ports_reach_the_printer)
{
    auto frame = [](uint16_t port) {
        return frames::ethernet(
            {}, frames::ipv4({}, frames::udp({.source_port = 1024, .destination_port = port}, from_hex("6a"))));
    };
    dissect_test::run_cases({
        {"port 88", {frame(88)}, {}, "IP 192.0.2.1.1024 > 192.0.2.2.88: kerberos v5\n"},
        {"port 750", {frame(750)}, {}, "IP 192.0.2.1.1024 > 192.0.2.2.750: kerberos v5\n"},
    });
}
