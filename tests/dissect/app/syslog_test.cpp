#include "dissect/app/syslog.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::text;

TEST(syslog, priorities)
{
    app_test::run(syslog_print,
                  {
                      {"user notice", text("<13>hello"), "SYSLOG user.notice, length: 9"},
                      {"kernel emergency", text("<0>x"), "SYSLOG kernel.emergency, length: 4"},
                      {"local7 debug", text("<191>x"), "SYSLOG local7.debug, length: 6"},
                      {"no digits", text("<>x"), "SYSLOG kernel.emergency, length: 3"},
                      {"facility beyond the table", text("<999>x"), "SYSLOG unknown (124).debug, length: 6"},
                      {"four digits", text("<1000>x"), " (invalid)"},
                      {"no opening bracket", text("13>x"), " (invalid)", verbosity(2)},
                      {"priority cut by the capture", text("<13>x"), " [|syslog]", {}, 3},
                      // The bracket after the length is not read from what follows.
                      {"a length that leaves out the closing bracket", text("<13>x"), " (invalid)", {}, {}, 3},
                      {"a length that leaves out a digit", text("<13>x"), " (invalid)", {}, {}, 2},
                  });
}

TEST(syslog, in_a_first_fragment)
{
    const frames::bytes message = text("<13>abcd");
    dissect_test::run_cases({
        {"IPv4, the priority cut",
         {frames::udp_first_fragment({.source_port = 514, .destination_port = 514}, message, 3)},
         {},
         "IP 192.0.2.1.514 > 192.0.2.2.514:  [|syslog]\n"},
        {"IPv6, the text cut",
         {frames::udp_first_fragment({.source_port = 514, .destination_port = 514}, message, 6, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 22) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|14) 514 > 514: SYSLOG, length: 8\n\tFacility user (1), Severity notice (5)\n\tMsg: ab "
         "[|syslog]\n"},
    });
}

TEST(syslog, message_text)
{
    app_test::run(
        syslog_print,
        {
            {"text under -v", text("<13>a b\n"),
             "SYSLOG, length: 8\n\tFacility user (1), Severity notice (5)\n\tMsg: a b^J", verbosity(1)},
            {"empty text", text("<13>"),
             "SYSLOG, length: 4\n\tFacility user (1), Severity notice (5)\n\tMsg: ", verbosity(1)},
            {"dump under -vv", text("<13>ab"),
             "SYSLOG, length: 6\n\tFacility user (1), Severity notice (5)\n\tMsg: ab\n\t0x0000:  3c31 333e 6162",
             verbosity(2)},
            {"text cut by the capture", text("<13>abcd"),
             "SYSLOG, length: 8\n\tFacility user (1), Severity notice (5)\n\tMsg: ab [|syslog]", verbosity(1), 6},
        });
}
