#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "dissect/core/context.h"
#include "dissect/lower/ipx.h"
#include "dissect/routing/eigrp.h"
#include "tests/dissect/lower/pseudo_header_test.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using pseudo_header_test::be16;
using pseudo_header_test::be32;

namespace
{

// From 00000001.02:00:00:00:00:01 socket 0x4001 to 00000002, broadcast; the
// length field covers the payload unless given.
bytes ipx(uint16_t destination_socket, const bytes& payload, std::optional<uint16_t> length = {})
{
    return concat({from_hex("ff ff"), be16(length.value_or(static_cast<uint16_t>(30 + payload.size()))),
                   from_hex("00 04"), be32(2), frames::mac_address("ff:ff:ff:ff:ff:ff"), be16(destination_socket),
                   be32(1), frames::mac_address("02:00:00:00:00:01"), from_hex("40 01"), payload});
}

// What a capture keeps of a packet.
bytes first(const bytes& packet, size_t kept)
{
    return {packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(kept)};
}

std::string prefix(uint16_t destination_socket)
{
    char socket[8];
    snprintf(socket, sizeof socket, "%04x", destination_socket);
    return std::string("IPX 00000001.02:00:00:00:00:01.4001 > 00000002.ff:ff:ff:ff:ff:ff.") + socket + ": ";
}

struct call_case {
    const char* what;
    bytes data;
    std::string expected;
    options opts = {};
};

void run_call_cases(const std::vector<call_case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        EXPECT_EQ(r.call(c.data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             // A length argument that disagrees, to show the header's own is used.
                             ipx_print(ctx, {p, 9999});
                         }),
                  c.expected);
    }
}

bytes sap_entry(uint16_t type, const std::string& name, uint32_t network)
{
    bytes server(48, 0);
    std::copy(name.begin(), name.end(), server.begin());
    return concat({be16(type), server, be32(network), frames::mac_address("00:11:22:33:44:55"), from_hex("04 51"),
                   from_hex("00 01")});
}

const std::string entry_text = " 0004 'SRV' addr 0a0b0c0d.00:11:22:33:44:55";

bytes rip_entry(uint32_t network, uint16_t hops, uint16_t ticks)
{
    return concat({be32(network), be16(hops), be16(ticks)});
}

} // namespace

TEST(ipx, header_and_sockets)
{
    // An EIGRP hello header, printed as EIGRP prints it alone.
    const bytes hello = from_hex("02 05 0000 00000000 00000000 00000000 00000064");
    std::string eigrp_text;
    {
        runner r;
        eigrp_text = r.call(hello, [](dissect_context* ctx, const uint8_t* p) { eigrp_print(ctx, {p, 20}); });
    }
    run_call_cases({
        {"NCP", ipx(0x0451, bytes(4, 0)), prefix(0x0451) + "ipx-ncp 4"},
        {"NetBIOS", ipx(0x0455, bytes(4, 0)), prefix(0x0455) + "ipx-netbios 4"},
        {"diagnostics", ipx(0x0456, bytes(4, 0)), prefix(0x0456) + "ipx-diags 4"},
        {"NWLink datagrams", ipx(0x0553, bytes(4, 0)), prefix(0x0553) + "ipx-nwlink-dgm 4"},
        {"EIGRP goes to its printer", ipx(0x85be, hello), prefix(0x85be) + eigrp_text},
        {"EIGRP held to the length", ipx(0x85be, hello, 30 + 8), prefix(0x85be) + " (invalid)"},
        {"unknown socket", ipx(0x4000, bytes(4, 0)), prefix(0x4000) + "ipx-#4000 4"},
        {"the length field decides", ipx(0x0451, bytes(4, 0), 100), prefix(0x0451) + "ipx-ncp 70"},
        {"-e leaves out IPX", ipx(0x4000, {}), prefix(0x4000).substr(4) + "ipx-#4000 0", {.print_link_header = 1}},
        // The length ends the datagram: no address is read past it.
        {"length field below the header", ipx(0x0451, bytes(4, 0), 20), "IPX [length 20 < 30] (invalid)"},
        {"length field short of the source node", ipx(0x0451, bytes(4, 0), 26), "IPX [length 26 < 30] (invalid)"},
        {"length field short of the source socket", ipx(0x0451, {}, 28), "IPX [length 28 < 30] (invalid)"},
        {"header cut", from_hex("ffff 001e 0004 00000002 ffffffffffff 0451 0000"), "IPX  [|ipx]"},
    });
    const bytes packet = ipx(0x4000, {});
    run_cases({
        {"Ethernet II",
         {frames::ethernet({.type = 0x8137}, packet)},
         {},
         "(NOV-ETHII) " + prefix(0x4000) + "ipx-#4000 0\n"},
        {"raw 802.3",
         {frames::ethernet({.type = static_cast<uint16_t>(packet.size())}, packet)},
         {},
         prefix(0x4000) + "ipx-#4000 0\n"},
    });
}

TEST(ipx, sap)
{
    bytes nine;
    std::string eight_texts;
    for (int i = 0; i < 9; ++i)
        nine = concat({nine, sap_entry(4, "SRV", 0x0a0b0c0d)});
    for (int i = 0; i < 8; ++i)
        eight_texts += entry_text;
    const bytes one = ipx(0x0452, concat({from_hex("00 02"), sap_entry(4, "SRV", 0x0a0b0c0d)}));
    const std::string sap = prefix(0x0452);
    run_call_cases({
        {"general request", ipx(0x0452, from_hex("00 01 00 04")), sap + "ipx-sap-req 0004"},
        {"nearest request", ipx(0x0452, from_hex("00 03 ab cd")), sap + "ipx-sap-nearest-req abcd"},
        {"response", one, sap + "ipx-sap-resp" + entry_text},
        {"nine entries, eight printed", ipx(0x0452, concat({from_hex("00 02"), nine})),
         sap + "ipx-sap-resp" + eight_texts},
        {"room for 20 bytes of name", ipx(0x0452, concat({from_hex("00 04 00 04"), bytes(20, 'a')})),
         sap + "ipx-sap-nearest-resp 0004 '' (invalid)"},
        {"room for 5 address bytes", ipx(0x0452, concat({from_hex("00 02"), sap_entry(4, "SRV", 0x0a0b0c0d)}), 87),
         sap + "ipx-sap-resp 0004 'SRV' (invalid)"},
        {"socket not in the length", ipx(0x0452, concat({from_hex("00 02"), sap_entry(4, "SRV", 0x0a0b0c0d)}), 94),
         sap + "ipx-sap-resp" + entry_text + " (invalid)"},
        {"server type cut off by the length", ipx(0x0452, concat({from_hex("00 02"), nine}), 97),
         sap + "ipx-sap-resp" + entry_text + " (invalid)"},
        {"name cut by the capture", bytes(one.begin(), one.begin() + 37), sap + "ipx-sap-resp 0004 'SRV [|ipx]"},
        {"address cut by the capture", first(one, 86), sap + "ipx-sap-resp 0004 'SRV' [|ipx]"},
        {"socket cut by the capture", first(one, 94), sap + "ipx-sap-resp" + entry_text + " [|ipx]"},
        {"request's server type past the length", ipx(0x0452, from_hex("00 01 00 04"), 32),
         sap + "ipx-sap-req (invalid)"},
        {"one byte", ipx(0x0452, from_hex("00 02"), 31), sap + " [length 1 < 2] (invalid)"},
        {"unknown operation", ipx(0x0452, from_hex("00 07")), sap + "ipx-sap-?7"},
    });
}

TEST(ipx, rip)
{
    bytes many;
    std::string fifty;
    for (uint32_t i = 0; i < 51; ++i) {
        many = concat({many, rip_entry(i, 1, 2)});
        char text[32];
        snprintf(text, sizeof text, " %08x/1.2", i);
        if (i < 50)
            fifty += text;
    }
    const std::string rip = prefix(0x0453);
    run_call_cases({
        {"request alone", ipx(0x0453, from_hex("00 01")), rip + "ipx-rip-req"},
        {"request for every network", ipx(0x0453, concat({from_hex("00 01"), rip_entry(0xffffffff, 0xffff, 0xffff)})),
         rip + "ipx-rip-req ffffffff/65535.65535"},
        {"request with a short entry", ipx(0x0453, from_hex("00 01 00 00 00 0a 00")), rip + "ipx-rip-req (invalid)"},
        {"response with 12 bytes", ipx(0x0453, concat({from_hex("00 02"), rip_entry(10, 1, 2), bytes(4, 0)})),
         rip + "ipx-rip-resp 0000000a/1.2 (invalid)"},
        {"51 entries, 50 printed", ipx(0x0453, concat({from_hex("00 02"), many})), rip + "ipx-rip-resp" + fifty},
        {"no operation", ipx(0x0453, from_hex("00 02"), 30), rip + " [length 0 < 2] (invalid)"},
        {"entry past the length", ipx(0x0453, concat({from_hex("00 02"), rip_entry(10, 1, 2)}), 36),
         rip + "ipx-rip-resp (invalid)"},
        {"entry cut by the capture", first(ipx(0x0453, concat({from_hex("00 02"), rip_entry(10, 1, 2)})), 36),
         rip + "ipx-rip-resp [|ipx]"},
        {"unknown operation", ipx(0x0453, from_hex("00 03")), rip + "ipx-rip-?3"},
    });
}
