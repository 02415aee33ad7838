#include "dissect/routing/egp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Version 2, the type, code and status, AS 100, sequence 7, then bytes 10 to 15.
bytes egp(uint8_t type, uint8_t code, uint8_t status, const std::string& rest, const bytes& lists = {})
{
    return concat({{2, type, code, status}, from_hex("0000 0064 0007"), from_hex(rest), lists});
}

} // namespace

TEST(egp, messages)
{
    run(egp_print,
        {
            {"poll without -v", egp(2, 0, 1, "0000 c0000200"), "EGPv2, AS 100, seq 7, length 16"},
            {"poll", egp(2, 0, 1, "0000 c0000200"), "EGPv2, length 16 poll state:up net:192.0.2.0", verbosity(1)},
            {"version 3", concat({{3}, bytes(15, 0)}), "EGPv3, length 16[version 3]", verbosity(1)},
            {"acquisition request", egp(3, 0, 1, "001e 0078 0000"),
             "EGPv2, length 16 acquire request active_mode hello:30 poll:120", verbosity(1)},
            {"acquisition confirm with status 5", egp(3, 1, 5, "001e 0078 0000"),
             "EGPv2, length 16 acquire confirm [status 5] hello:30 poll:120", verbosity(1)},
            {"acquisition refuse, status 1", egp(3, 2, 1, "0000 00000000"), "EGPv2, length 16 acquire refuse[status 1]",
             verbosity(1)},
            {"acquisition cease, status 5", egp(3, 3, 5, "0000 00000000"), "EGPv2, length 16 acquire cease going_down",
             verbosity(1)},
            {"acquisition code 9", egp(3, 9, 0, "0000 00000000"), "EGPv2, length 16 acquire[code 9]", verbosity(1)},
            {"reachability i-h-u", egp(5, 1, 1, "0000 00000000"), "EGPv2, length 16 i-h-u state:up", verbosity(1)},
            {"reachability code 4", egp(5, 4, 1, "0000 00000000"), "EGPv2, length 16[reach code 4]", verbosity(1)},
            {"error with reason 9", egp(8, 0, 2, "0009 00000000"), "EGPv2, length 16 error state:down [reason 9]",
             verbosity(1)},
            {"error with a known reason and status 4", egp(8, 0, 4, "0004 00000000"),
             "EGPv2, length 16 error [status 4] excessive_polling_rate", verbosity(1)},
            {"unknown type", egp(4, 0, 0, "0000 00000000"), "EGPv2, length 16[type 4]", verbosity(1)},
            {"15 bytes", egp(2, 0, 1, "0000 c00002"), " (invalid)", verbosity(1)},
            {"16 bytes, 12 captured", egp(2, 0, 1, "0000 c0000200"), " [|egp]", {}, 12},
        });
}

TEST(egp, updates)
{
    run(egp_print,
        {
            {"class A source, one interior gateway", egp(1, 0, 1, "01 00 0a000000", from_hex("010203 01 00 01 0a")),
             "EGPv2, length 23 update state:up 10.0.0.0 int 1 ext 0 int 10.1.2.3 (d0: 10.0.0.0)", verbosity(1)},
            {"class C source, exterior gateway, class C network",
             egp(1, 0, 0x81, "00 01 c0000200", from_hex("07 02 00 01 0a  03 02 80 01 c6 33 64")),
             "EGPv2, length 28 update unsolicited state:up 192.0.2.0 int 0 ext 1 ext 192.0.2.7 (d0: 10.0.0.0, d3: "
             "128.1.0.0 198.51.100.0)",
             verbosity(1)},
            {"class D source: the gateway is read whole", egp(1, 0, 0, "01 00 e0000000", from_hex("c0000209 00")),
             "EGPv2, length 21 update state:indeterminate 224.0.0.0 int 1 ext 0 int 192.0.2.9 ()", verbosity(1)},
            {"fewer networks than counted", egp(1, 0, 1, "01 00 0a000000", from_hex("010203 01 00 02 0a")),
             "EGPv2, length 23 update state:up 10.0.0.0 int 1 ext 0 int 10.1.2.3 (d0: 10.0.0.0 (invalid)",
             verbosity(1)},
            {"a network cut short by the length", egp(1, 0, 1, "01 00 0a000000", from_hex("010203 01 00 01 c0 00")),
             "EGPv2, length 24 update state:up 10.0.0.0 int 1 ext 0 int 10.1.2.3 (d0: (invalid)", verbosity(1)},
            {"a network not captured", egp(1, 0, 1, "01 00 0a000000", from_hex("010203 01 00 01 0a")),
             "EGPv2, length 23 update state:up 10.0.0.0 int 1 ext 0 int 10.1.2.3 (d0: [|egp]", verbosity(1), 22},
            {"a gateway not captured", egp(1, 0, 1, "01 00 0a000000", from_hex("010203 01 00 01 0a")),
             "EGPv2, length 23 update state:up 10.0.0.0 int 1 ext 0 [|egp]", verbosity(1), 18},
            {"a second gateway missing", egp(1, 0, 1, "02 00 0a000000", from_hex("010203 01 00 01 0a")),
             "EGPv2, length 23 update state:up 10.0.0.0 int 2 ext 0 int 10.1.2.3 (d0: 10.0.0.0) (invalid)",
             verbosity(1)},
            {"a distance count missing", egp(1, 0, 1, "01 00 0a000000", from_hex("010203")),
             "EGPv2, length 19 update state:up 10.0.0.0 int 1 ext 0 (invalid)", verbosity(1)},
        });
}

// A first fragment's end is where the capture of the message ends: the lists
// go on past it.
TEST(egp, in_a_first_fragment)
{
    const bytes update = egp(1, 0, 1, "01 00 0a000000", from_hex("010203 01 00 01 0a"));
    const std::string fragment = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto EGP (8), length ";
    dissect_test::run_cases({
        {"ending after the header",
         {frames::ip_first_fragment(8, update, 16)},
         {.verbose = 1},
         fragment + "36)\n    192.0.2.1 > 192.0.2.2: EGPv2, length 16 update state:up 10.0.0.0 int 1 ext 0 [|egp]\n"},
        {"ending inside the networks",
         {frames::ip_first_fragment(8, update, 22)},
         {.verbose = 1},
         fragment + "42)\n    192.0.2.1 > 192.0.2.2: EGPv2, length 22 update state:up 10.0.0.0 int 1 ext 0 int "
                    "10.1.2.3 (d0: [|egp]\n"},
        {"IPv6, ending inside a gateway",
         {frames::ip_first_fragment(8, update, 18, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 26) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|18) EGPv2, length 18 update state:up 10.0.0.0 int 1 ext 0 [|egp]\n"},
    });
}
