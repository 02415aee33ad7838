#include "dissect/routing/lisp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Flag word, record count, nonce, SHA1 authentication of 4 bytes.
bytes header(const std::string& word)
{
    return from_hex(word + " 0102030405060708 0001 0004 aabbccdd");
}

// TTL 1440, one locator, EID 192.0.2.0/24, authoritative Natively-Forward, map version 1.
const bytes record = from_hex("000005a0 01 18 30 00 0001 0001 c0000200");
// Priority 1, weight 100, multicast 255/0, Local-Locator and Reachable, 198.51.100.1.
const bytes locator = from_hex("01 64 ff 00 0005 0001 c6336401");

const bytes register_one = concat({header("30000001"), record, locator});
const bytes two_locators_one_sent =
    concat({header("30000001"), from_hex("000005a0 02 18 30 00 0001 0001 c0000200"), locator});

const std::string default_record = "\n EID 192.0.2.0/24, 1 locator(s) LOC 198.51.100.1";
const std::string verbose_record = "\n      Record TTL 1440, Authoritative, Natively-Forward, Map Version: 1, EID "
                                   "192.0.2.0/24, 1 locator(s)\n        LOC 198.51.100.1\n          Priority/Weight "
                                   "1/100, Multicast Priority/Weight 255/0, flags [Local-Locator, Reachable],";
const std::string verbose_head = "\n    1 record(s), Authentication SHA1,\n    Authentication-Data: 0x0000:  aabb ccdd";

const bytes xtr_trailer = from_hex("000102030405060708090a0b0c0d0e0f 000000000000002a");

} // namespace

TEST(lisp, map_register_and_notify)
{
    run(lisp_print,
        {
            {"Map-Register", register_one, "LISP-Map-Register, 1 record(s)," + default_record},
            {"Map-Register -v", register_one, "LISP-Map-Register, flags [none]," + verbose_head + verbose_record,
             verbosity(1)},
            {"Map-Register flags", concat({header("30000101"), record, locator}),
             "LISP-Map-Register, flags [M-Want-Map-Notify]," + verbose_head + verbose_record, verbosity(1)},
            {"no records", header("30000000"), "LISP-Map-Register, 0 record(s), (invalid)"},
            {"data after the records", concat({register_one, from_hex("deadbeef")}),
             "LISP-Map-Register, 1 record(s)," + default_record + "\n    Data: 0x0000:  dead beef"},
            {"Map-Register with the xTR-ID bit", concat({header("32000001"), record, locator, xtr_trailer}),
             "LISP-Map-Register, flags [I-xTR-ID-Present]," + verbose_head + verbose_record +
                 "\n    xTR-ID: 0x0000:  0001 0203 0405 0607 0809 0a0b 0c0d 0e0f\n    SITE-ID: 42",
             verbosity(1)},
            {"Map-Notify with the xTR-ID bit", concat({header("48000001"), record, locator, xtr_trailer}),
             "LISP-Map-Notify, 1 record(s)," + default_record +
                 "\n    xTR-ID: 0x0000:  0001 0203 0405 0607 0809 0a0b 0c0d 0e0f\n    SITE-ID: 42"},
            {"xTR-ID bit with a short trailer", concat({header("48000001"), record, locator, from_hex("0001")}),
             "LISP-Map-Notify, 1 record(s)," + default_record + " (invalid)"},
            {"xTR-ID bit without a trailer", concat({header("32000001"), record, locator}),
             "LISP-Map-Register, 1 record(s)," + default_record + " (invalid)"},
            // Inside the message, a trailer the capture cuts is cut, not missing.
            {"a trailer cut by the capture",
             concat({header("32000001"), record, locator, xtr_trailer}),
             "LISP-Map-Register, 1 record(s)," + default_record + " [|lisp]",
             {},
             48 + 10},
            {"a trailer cut by the capture at its start",
             concat({header("32000001"), record, locator, xtr_trailer}),
             "LISP-Map-Register, 1 record(s)," + default_record + " [|lisp]",
             {},
             48},
            {"IPv6 EID and a locator without address",
             concat({header("30000001"), from_hex("0000003c 02 30 00 00 0000 0002"), frames::ipv6_address("2001:db8::"),
                     from_hex("01 01 00 00 0000 4003"), from_hex("01 01 00 00 0000 0002"),
                     frames::ipv6_address("2001:db8::1")}),
             "LISP-Map-Register, 1 record(s),\n EID 2001:db8::/48, 2 locator(s) LOC 2001:db8::1"},
            {"EID family 3 ends the message",
             concat({header("30000001"), from_hex("000005a0 01 18 30 00 0001 0003"), bytes(8, 0)}),
             "LISP-Map-Register, 1 record(s),\n"},
            {"authentication length past the message ends the walk",
             concat({from_hex("30000001 0102030405060708 0001 fff0"), record, locator}),
             "LISP-Map-Register, 1 record(s), (invalid)"},
            // Past the message's length is malformed, not cut.
            {"a locator counted past the message", two_locators_one_sent,
             "LISP-Map-Register, 1 record(s),\n EID 192.0.2.0/24, 2 locator(s) LOC 198.51.100.1 (invalid)"},
            {"a record counted past the message", concat({header("30000001"), from_hex("000005a0 01 18 30")}),
             "LISP-Map-Register, 1 record(s), (invalid)"},
            {"a locator cut by the capture",
             register_one,
             "LISP-Map-Register, 1 record(s),\n EID 192.0.2.0/24, 1 locator(s) [|lisp]",
             {},
             40},
        });
}

TEST(lisp, other_types)
{
    run(lisp_print, {
                        {"Map-Request", from_hex("10000001 0102030405060708 00000000"), "LISP-Map-Request,"},
                        {"Encapsulated Control Message -v", from_hex("80000000 0102030405060708 00000000"),
                         "LISP-Encapsulated-Control-Message,", verbosity(1)},
                        {"type 9", from_hex("90000000 0102030405060708 00000000"), "unknown-type-9,"},
                        {"header not captured", register_one, " [|lisp]", {}, 6},
                        {"a message shorter than its header", from_hex("30000001 0102"), " (invalid)"},
                    });
}

TEST(lisp, over_udp)
{
    auto frame = [](const bytes& message) {
        return frames::ethernet(
            {}, frames::ipv4({}, frames::udp({.source_port = 4342, .destination_port = 4342}, message)));
    };
    auto frame_with_udp_length = [](const bytes& message, uint16_t udp_length) {
        return frames::ethernet(
            {}, frames::ipv4(
                    {}, frames::udp({.source_port = 4342, .destination_port = 4342, .length = udp_length}, message)));
    };
    const std::string ports = "IP 192.0.2.1.4342 > 192.0.2.2.4342: ";
    dissect_test::run_cases({
        {"a locator counted past the message, captured whole",
         {frame(two_locators_one_sent)},
         {},
         ports + "LISP-Map-Register, 1 record(s),\n EID 192.0.2.0/24, 2 locator(s) LOC 198.51.100.1 (invalid)\n"},
        {"a trailer past the datagram, captured",
         {frame_with_udp_length(concat({header("32000001"), record, locator, xtr_trailer}), 8 + 48 + 20)},
         {},
         ports + "LISP-Map-Register, 1 record(s),\n EID 192.0.2.0/24, 1 locator(s) LOC 198.51.100.1 (invalid)\n"},
        {"a trailer cut by the capture",
         {.data = frame(concat({header("32000001"), record, locator, xtr_trailer})),
          .captured_length = 14 + 20 + 8 + 48 + 20},
         {},
         ports + "LISP-Map-Register, 1 record(s),\n EID 192.0.2.0/24, 1 locator(s) LOC 198.51.100.1 [|lisp]\n"},
        {"a locator cut by the capture",
         {.data = frame(register_one), .captured_length = 14 + 20 + 8 + 40},
         {},
         ports + "LISP-Map-Register, 1 record(s),\n EID 192.0.2.0/24, 1 locator(s) [|lisp]\n"},
        {"a trailer cut by a first IPv4 fragment",
         {frames::udp_first_fragment({.source_port = 4342, .destination_port = 4342},
                                     concat({header("32000001"), record, locator, xtr_trailer}), 48 + 20)},
         {},
         ports + "LISP-Map-Register, 1 record(s),\n EID 192.0.2.0/24, 1 locator(s) LOC 198.51.100.1 [|lisp]\n"},
        {"a locator cut by a first IPv6 fragment",
         {frames::udp_first_fragment({.source_port = 4342, .destination_port = 4342}, register_one, 40, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|48) 4342 > 4342: LISP-Map-Register, 1 record(s),\n EID 192.0.2.0/24, "
         "1 locator(s) [|lisp]\n"},
    });
}
