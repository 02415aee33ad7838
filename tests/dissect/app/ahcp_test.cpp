#include "dissect/app/ahcp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

const bytes header = from_hex("2b 01 05 08 12345678 0102030405060708 1112131415161718");
const std::string header_text = "AHCP Version 1\n\tHopcount 5, Original Hopcount 8, Nonce 0x12345678,"
                                " Source Id 01:02:03:04:05:06:07:08, Destination Id 11:12:13:14:15:16:17:18";

// A message of the given type whose body holds the options.
bytes ahcp(uint8_t type, const bytes& options, uint8_t mbz = 0)
{
    auto length = static_cast<uint16_t>(options.size());
    return concat({header, {type, mbz, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)}, options});
}

bytes option(uint8_t tag, const bytes& value)
{
    return concat({{tag, static_cast<uint8_t>(value.size())}, value});
}

} // namespace

TEST(ahcp, messages)
{
    const bytes offer = ahcp(1, concat({option(4, frames::ipv6_address("2001:db8::1")), from_hex("00 01")}));
    app_test::run(
        ahcp_print,
        {
            {"offer at -v 0", offer, "AHCP Version 1"},
            {"offer at -v: the body header but no options", offer, header_text + "\n\tOffer, Length 20", verbosity(1)},
            {"offer at -vv", offer,
             header_text + "\n\tOffer, Length 20\n\t My-IPv6-Address: 2001:db8::1\n\t Pad\n\t Mandatory", verbosity(2)},
            {"other types", concat({header, from_hex("00 00 0000")}), header_text + "\n\tDiscover, Length 0",
             verbosity(1)},
            {"unnamed type and a non-zero MBZ byte", ahcp(9, {}, 3), header_text + "\n\tUnknown-9, MBZ 3, Length 0",
             verbosity(1)},
            {"wrong magic", from_hex("2a 01 0000"), "AHCP (invalid)"},
            {"one byte", from_hex("2b"), "AHCP (invalid)"},
            {"version 2", from_hex("2b 02 0000"), "AHCP Version 2 (unknown)"},
            {"version 2 cut by the capture", from_hex("2b 02 0000"), "AHCP Version 2 (unknown) [|ahcp]", {}, 3},
            {"header too short", from_hex("2b 01 05 08 12345678"), "AHCP Version 1 (invalid)", verbosity(1)},
            {"header cut by the capture at -v 0", offer, "AHCP Version 1 [|ahcp]", {}, 10},
            {"body header too short", concat({header, from_hex("01 00")}), header_text + " (invalid)", verbosity(1)},
            {"body longer than the message", concat({header, from_hex("01 00 0064 00")}),
             header_text + "\n\tOffer, Length 100 (invalid)", verbosity(1)},
            {"body cut by the capture at -v", offer, header_text + "\n\tOffer, Length 20 [|ahcp]", verbosity(1), 40},
            {"bytes after the body are ignored", concat({ahcp(3, {}), from_hex("ffff")}),
             header_text + "\n\tAck, Length 0", verbosity(2)},
        });
}

TEST(ahcp, options)
{
    auto v2 = verbosity(2);
    auto body = [](const bytes& options) { return ahcp(1, options); };
    auto shown = [](size_t length, const std::string& text) {
        return header_text + "\n\tOffer, Length " + std::to_string(length) + text;
    };
    const bytes times = concat({option(2, from_hex("00000000")), option(3, from_hex("00000e10"))});
    const bytes lists =
        concat({option(9, from_hex("c0000201 c0000202")), option(6, concat({frames::ipv6_address("2001:db8::"), {64}})),
                option(11, from_hex("0a000000 08")), option(13, frames::ipv6_address("::1"))});
    app_test::run(
        ahcp_print,
        {
            {"times", body(times), shown(12, "\n\t Origin Time: 1970-01-01 00:00:00 UTC\n\t Expires: 3600s"), v2},
            {"times of the wrong size: the walk goes on",
             body(concat({option(2, from_hex("000000")), option(3, from_hex("0000000001"))})),
             shown(12, "\n\t Origin Time (invalid)\n\t Expires (invalid)"), v2},
            {"address and prefix lists", body(lists),
             shown(54, "\n\t IPv4 Address: 192.0.2.1, 192.0.2.2\n\t IPv6 Prefix: 2001:db8::/64"
                       "\n\t IPv4 Prefix Delegation: 10.0.0.0/8\n\t NTP Server: ::1"),
             v2},
            {"an IPv4 address list with a partial item", body(option(5, from_hex("c0000201 0000"))),
             shown(8, "\n\t My-IPv4-Address: 192.0.2.1 (invalid)"), v2},
            {"an IPv4 prefix shows only its length", body(option(7, from_hex("0a000000 08"))),
             shown(7, "\n\t IPv4 Prefix (Length 5)"), v2},
            {"unknown tag", body(option(20, from_hex("01"))), shown(3, "\n\t Unknown-20 (Length 1)"), v2},
            {"option length past the body", body(from_hex("04 14 000000")), shown(5, "\n\t My-IPv6-Address (invalid)"),
             v2},
            {"no byte left for the length", body(concat({option(3, from_hex("00000001")), from_hex("04")})),
             shown(7, "\n\t Expires: 1s\n\t My-IPv6-Address (invalid)"), v2},
        });
}

TEST(ahcp, port_reaches_the_printer)
{
    dissect_test::run_cases({
        {"discover",
         {frames::ethernet({.type = 0x86dd},
                           frames::ipv6({.source = "fe80::1", .destination = "ff02::cca6:c0f9:e182:5359"},
                                        frames::udp({.source_port = 5359, .destination_port = 5359}, ahcp(0, {}))))},
         {},
         "IP6 fe80::1.5359 > ff02::cca6:c0f9:e182:5359.5359: AHCP Version 1\n"},
        {"a first IPv4 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 5359, .destination_port = 5359}, ahcp(0, {}), 10)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 38)\n    192.0.2.1.5359 > "
         "192.0.2.2.5359: AHCP Version 1\n\tHopcount 5, Original Hopcount 8, Nonce 0x12345678 [|ahcp]\n"},
        {"a first IPv6 fragment ending inside an option",
         {frames::udp_first_fragment({.source_port = 5359, .destination_port = 5359},
                                     ahcp(1, option(4, frames::ipv6_address("2001:db8::1"))), 40, true)},
         {.verbose = 2},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 56) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|48) 5359 > 5359: AHCP Version 1\n\tHopcount 5, Original Hopcount 8, Nonce 0x12345678, Source "
         "Id 01:02:03:04:05:06:07:08, Destination Id 11:12:13:14:15:16:17:18\n\tOffer, Length 18\n\t My-IPv6-Address "
         "[|ahcp]\n"},
    });
}
