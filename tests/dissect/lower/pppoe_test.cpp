#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/lower/pppoe.h"
#include "tests/dissect/lower/serial_link_test.h"

using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;
using serial_link_test::be16;
using serial_link_test::printer_case;

namespace
{

// Version 1, type 1 unless given.
bytes pppoe(uint8_t code, uint16_t session, const bytes& payload, int payload_length = -1, uint8_t version_type = 0x11)
{
    const uint32_t length = payload_length >= 0 ? static_cast<uint32_t>(payload_length) : payload.size();
    return concat({{version_type, code}, be16(session), be16(length), payload});
}

bytes tag(uint16_t type, const bytes& value)
{
    return concat({be16(type), be16(static_cast<uint32_t>(value.size())), value});
}

void run_pppoe_cases(const std::vector<printer_case>& cases)
{
    serial_link_test::run_printer_cases(cases, [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
        return pppoe_print(ctx, {p, length});
    });
}

const bytes lcp_frame = from_hex("c0 21 01 01 00 04");

// A DNS query for example.com in UDP; its last byte is the class's low byte.
const bytes dns_query = frames::udp(
    {}, concat({from_hex("0000 0100 0001 0000 0000 0000"), text("\7example\3com"), from_hex("00 0001 0001")}));

// A session whose length leaves out the last byte of the PPP frame it holds;
// the frame goes on with bytes that are not the session's, the first of them
// in place of that last byte.
bytes session_one_short(const bytes& ppp)
{
    bytes held(ppp.begin(), ppp.end() - 1);
    return frames::ethernet({.type = 0x8864},
                            pppoe(0x00, 1, concat({held, from_hex("41 42 43")}), static_cast<int>(held.size())));
}
const std::string lcp_text = "LCP, Conf-Request (0x01), id 1, length 6";

} // namespace

TEST(pppoe, header_and_tags)
{
    const std::string long_name(100, 'n');
    run_pppoe_cases({
        {"shorter than the header", from_hex("11 09 00 00 00"), {}, " (length 5 < 6) (invalid)", 0},
        {"PADI with an empty Service-Name", pppoe(0x09, 0, tag(0x101, {})), {}, "PPPoE PADI [Service-Name]", 6},
        {"PADO with text and binary tags",
         pppoe(0x07, 0, concat({tag(0x102, text("access")), tag(0x103, from_hex("01 02 03 ff"))})),
         {},
         "PPPoE PADO [AC-Name \"access\"] [Host-Uniq 0x010203FF]",
         6},
        {"a long text shows its first 79 characters",
         pppoe(0x19, 0, tag(0x101, text(long_name))),
         {},
         "PPPoE PADR [Service-Name \"" + long_name.substr(0, 79) + "\"]",
         6},
        {"half printable is shown in hex",
         pppoe(0x65, 0x10, tag(0x104, from_hex("41 00"))),
         {},
         "PPPoE PADS [ses 0x10] [AC-Cookie 0x4100]",
         6},
        {"unprintable bytes become dots",
         pppoe(0x65, 0, tag(0x201, from_hex("41 42 0a"))),
         {},
         "PPPoE PADS [Service-Name-Error \"AB.\"]",
         6},
        {"unknown tag and code", pppoe(0x33, 0, tag(0x999, {})), {}, "PPPoE PAD-33 [TAG-0x999]", 6},
        {"EOL ends the walk", pppoe(0xa7, 0, concat({tag(0, {}), tag(0x101, {})})), {}, "PPPoE PADT [EOL]", 6},
        {"payload length beyond the data",
         pppoe(0x09, 0, tag(0x101, {}), 32),
         {},
         "PPPoE PADI [len 32 > 4!] [Service-Name]",
         6},
        {"oversized PADI",
         pppoe(0x09, 0, tag(0x101, {}), 1500),
         {},
         "PPPoE PADI [len 1500!] [len 1500 > 4!] [Service-Name]",
         6},
        {"tags past the payload length are not read",
         pppoe(0x09, 0, concat({tag(0x101, {}), tag(0x102, {})}), 4),
         {},
         "PPPoE PADI [Service-Name]",
         6},
        {"a tag running past the payload length is not read past it",
         pppoe(0x07, 0, concat({tag(0x102, text("ac")), tag(0x103, from_hex("01 02 03 04"))}), 10),
         {},
         "PPPoE PADO [AC-Name \"ac\"] (invalid)",
         6},
        {"version and type other than 1",
         pppoe(0x09, 0, tag(0x101, {}), -1, 0x23),
         {},
         " [ver 2] [type 3]PPPoE PADI [Service-Name]",
         6},
        {"tag value not captured",
         pppoe(0x07, 0, tag(0x102, text("access"))),
         {},
         "PPPoE PADO [|pppoe]",
         std::nullopt,
         std::nullopt,
         12},
        {"header not captured",
         pppoe(0x07, 0, tag(0x102, text("access"))),
         {},
         " [|pppoe]",
         std::nullopt,
         std::nullopt,
         5},
        {"session data", pppoe(0x00, 0x1234, lcp_frame), {}, "PPPoE  [ses 0x1234] " + lcp_text, 8},
        {"session data shorter than its length field",
         pppoe(0x00, 1, lcp_frame, 10),
         {},
         "PPPoE  [len 10 > 6!] [ses 0x1] " + lcp_text,
         8},
        {"session payload cut by its length field", pppoe(0x00, 1, lcp_frame, 1), {}, "PPPoE  [ses 0x1]  (invalid)", 6},
    });
}

TEST(pppoe, ethertypes_and_link_type)
{
    const bytes session = pppoe(0x00, 0x1234, lcp_frame);
    const bytes discovery = pppoe(0x09, 0, tag(0x101, {}));
    runner r;
    for (uint16_t type : {0x8863, 0x8864, 0x3c12, 0x3c13})
        EXPECT_EQ(r.dissect({frames::ethernet({.type = type}, discovery)}), "PPPoE PADI [Service-Name]\n") << type;

    run_cases({
        {"session: the link header covers the PPP header",
         {session, 51},
         {.hex_dump = 1},
         "PPPoE  [ses 0x1234] " + lcp_text + "\n\t0x0000:  0101 0004\n"},
        {"discovery: the link header is 6 bytes",
         {discovery, 51},
         {.hex_dump = 1},
         "PPPoE PADI [Service-Name]\n\t0x0000:  0101 0000\n"},
        {"short packet", {from_hex("11 09 00"), 51}, {}, " (length 3 < 6) (invalid)\n"},
        // The session's length ends the datagram it carries: nothing after it
        // is read, whatever the frame holds there.
        {"an IPv4 datagram longer than its session",
         {session_one_short(concat({from_hex("0021"), frames::ipv4({}, dns_query)}))},
         {},
         "PPPoE  [ses 0x1] IP [total length 57 > length 56] (invalid) 192.0.2.1.1024 > 192.0.2.2.53: 0+ (invalid)\n"},
        {"an IPv6 datagram longer than its session",
         {session_one_short(concat({from_hex("0057"), frames::ipv6({}, dns_query)}))},
         {},
         "PPPoE  [ses 0x1] IP6 [header+payload length 77 > length 76] (invalid) 2001:db8::1.1024 > 2001:db8::2.53: 0+ "
         "(invalid)\n"},
        {"a datagram its session holds, cut by the capture",
         {.data = frames::ethernet({.type = 0x8864},
                                   pppoe(0x00, 1, concat({from_hex("0021"), frames::ipv4({}, dns_query)}))),
          .captured_length = 14 + 6 + 2 + 57 - 1},
         {},
         "PPPoE  [ses 0x1] IP 192.0.2.1.1024 > 192.0.2.2.53: 0+ [|domain]\n"},
    });
}
