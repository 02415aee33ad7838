#include <gtest/gtest.h>

#include <optional>

#include "dissect/core/packet_types.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/routing/vrrp.h"
#include "tests/dissect/core/transport_fixture.h"
#include "tests/support/dissect_runner.h"

using dissect_test::options;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes with_checksum(bytes message, uint16_t sum)
{
    message[6] = static_cast<uint8_t>(sum >> 8);
    message[7] = static_cast<uint8_t>(sum);
    return message;
}

// The message's own Internet checksum, as VRRPv2 and CARP carry it.
bytes self_summed(const bytes& message)
{
    return with_checksum(message, frames::checksum(message));
}

bytes v4_pseudo_summed(const bytes& message)
{
    const bytes pseudo = concat({frames::ipv4_address("192.0.2.1"), frames::ipv4_address("192.0.2.2"), from_hex("00"),
                                 bytes{ip_protocol_vrrp}, from_hex("00"), bytes{static_cast<uint8_t>(message.size())}});
    return with_checksum(message, frames::checksum(concat({pseudo, message})));
}

bytes v6_pseudo_summed(const bytes& message)
{
    const bytes pseudo =
        concat({frames::ipv6_address("2001:db8::1"), frames::ipv6_address("2001:db8::2"), from_hex("0000 00"),
                bytes{static_cast<uint8_t>(message.size())}, from_hex("000000"), bytes{ip_protocol_vrrp}});
    return with_checksum(message, frames::checksum(concat({pseudo, message})));
}

// VRRPv2, vrid 1, prio 100, one address, simple authentication, 1s.
const bytes v2_message =
    self_summed(concat({from_hex("21 01 64 01 01 01 0000 c0000201"), frames::text("secret"), from_hex("0000")}));

// The same counting three addresses.
const bytes v2_three_counted =
    self_summed(concat({from_hex("21 01 64 03 01 01 0000 c0000201"), frames::text("secret"), from_hex("0000")}));

// VRRPv3, vrid 5, prio 200, three addresses, 100 centiseconds.
const bytes v3_message = from_hex("31 05 c8 03 0064 0000 0a000001 0a000002 0a000003");

const bytes v3_v6_message = concat({from_hex("31 07 64 01 0064 0000"), frames::ipv6_address("2001:db8::100")});

struct vrrp_case {
    const char* what;
    bytes message;
    int ip_version = 4;
    uint32_t ttl = 255;
    int verbose = 0;
    std::optional<size_t> captured; // bytes of the message
    std::string expected;
};

void run_vrrp(const std::vector<vrrp_case>& cases)
{
    for (const vrrp_case& c : cases) {
        SCOPED_TRACE(c.what);
        options o;
        o.verbose = c.verbose;
        dissect_test::runner r(o);
        bytes packet = c.ip_version == 4 ? frames::ipv4({.protocol = ip_protocol_vrrp, .ttl = 255}, c.message)
                                         : frames::ipv6({.next_header = ip_protocol_vrrp, .hop_limit = 255}, c.message);
        const size_t header = c.ip_version == 4 ? 20 : 40;
        if (c.captured)
            packet.resize(header + *c.captured);
        const auto length = static_cast<uint32_t>(c.message.size());
        EXPECT_EQ(r.call(packet,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             ip_carrier ip = transport_test::carrier_of(p);
                             ip.ttl = static_cast<uint8_t>(c.ttl);
                             vrrp_print(ctx, {p + header, length}, ip);
                         }),
                  c.expected);
    }
}

const std::string v2_line = "VRRPv2, Advertisement, vrid 1, prio 100, authtype simple, intvl 1s, length 20";
const std::string v3_line = "VRRPv3, Advertisement, vrid 5, prio 200, intvl 100cs, length 20";

} // namespace

TEST(vrrp, advertisements)
{
    run_vrrp({
        {"version 2", v2_message, 4, 255, 0, {}, v2_line},
        {"version 2 -v: address and authentication text",
         v2_message,
         4,
         255,
         1,
         {},
         v2_line + ", addrs: 192.0.2.1 auth \"secret\""},
        {"version 2 with a wrong checksum",
         with_checksum(v2_message, 0x1234),
         4,
         255,
         1,
         {},
         v2_line + ", (bad vrrp cksum 1234), addrs: 192.0.2.1 auth \"secret\""},
        {"received with TTL 64",
         v2_message,
         4,
         64,
         0,
         {},
         "VRRPv2, Advertisement, (ttl 64), vrid 1, prio 100, authtype simple, intvl 1s, length 20"},
        {"unnamed authentication type",
         self_summed(from_hex("21 01 64 01 07 01 0000 c0000201 0000000000000000")),
         4,
         255,
         1,
         {},
         "VRRPv2, Advertisement, vrid 1, prio 100, authtype #7, intvl 1s, length 20, addrs: 192.0.2.1"},
        {"version 3 over IPv4", v4_pseudo_summed(v3_message), 4, 255, 0, {}, v3_line},
        {"version 3 -v: count and addresses, pseudo-header checksum good",
         v4_pseudo_summed(v3_message),
         4,
         255,
         1,
         {},
         v3_line + ", addrs(3): 10.0.0.1,10.0.0.2,10.0.0.3"},
        {"version 3 with a wrong checksum",
         with_checksum(v3_message, 0x1234),
         4,
         255,
         1,
         {},
         v3_line + ", (bad vrrp cksum 1234), addrs(3): 10.0.0.1,10.0.0.2,10.0.0.3"},
        {"version 3 over IPv6",
         v6_pseudo_summed(v3_v6_message),
         6,
         255,
         1,
         {},
         "VRRPv3, Advertisement, vrid 7, prio 100, intvl 100cs, length 24, addrs: 2001:db8::100"},
        {"version 1 prints the first part only",
         from_hex("11 01 64 01 01 01 0000 c0000201"),
         4,
         1,
         1,
         {},
         "VRRPv1, Advertisement, (ttl 1)"},
        {"unknown type", from_hex("22 01 64 01 01 01 0000 c0000201"), 4, 255, 1, {}, "VRRPv2, unknown type (2)"},
        // The count runs into the authentication data: not read as addresses.
        {"version 2 counting more addresses than it holds",
         v2_three_counted,
         4,
         255,
         1,
         {},
         v2_line + ", addrs(3): 192.0.2.1 (invalid)"},
        {"version 2 too short for its authentication data",
         self_summed(from_hex("21 01 64 00 01 01 0000 73656372")),
         4,
         255,
         1,
         {},
         "VRRPv2, Advertisement, vrid 1, prio 100, authtype simple, intvl 1s, length 12, addrs: (invalid)"},
        {"version 3 counting more addresses than it holds",
         v4_pseudo_summed(from_hex("31 05 c8 04 0064 0000 0a000001 0a000002 0a000003")),
         4,
         255,
         1,
         {},
         "VRRPv3, Advertisement, vrid 5, prio 200, intvl 100cs, length 20, addrs(4): 10.0.0.1,10.0.0.2,10.0.0.3 "
         "(invalid)"},
        {"cut inside the fixed part", v2_message, 4, 255, 0, 4, "VRRPv2, Advertisement, vrid 1, prio 100 [|vrrp]"},
        {"cut in the addresses: no checksum verdict", v4_pseudo_summed(v3_message), 4, 255, 1, 14,
         v3_line + ", addrs(3): 10.0.0.1 [|vrrp]"},
    });
}

TEST(vrrp, from_the_ip_demultiplexer)
{
    dissect_test::runner r;
    const bytes frame = frames::ethernet(
        {}, frames::ipv4({.destination = "224.0.0.18", .protocol = ip_protocol_vrrp, .ttl = 255}, v2_message));
    EXPECT_EQ(r.dissect({frame}), "IP 192.0.2.1 > 224.0.0.18: " + v2_line + "\n");
}

TEST(vrrp, count_past_the_message_through_ip)
{
    const bytes frame = frames::ethernet(
        {}, frames::ipv4({.destination = "224.0.0.18", .protocol = ip_protocol_vrrp, .ttl = 255}, v2_three_counted));
    const std::string head = "IP (tos 0x0, ttl 255, id 1, offset 0, flags [none], proto VRRP (112), length 40)\n    "
                             "192.0.2.1 > 224.0.0.18: " +
                             v2_line + ", addrs(3):";
    dissect_test::run_cases({
        {"captured whole", {frame}, {.verbose = 1}, head + " 192.0.2.1 (invalid)\n"},
        {"cut in the authentication data",
         {.data = frame, .captured_length = 14 + 20 + 14},
         {.verbose = 1},
         head + " 192.0.2.1 (invalid)\n"},
        {"cut in the first address",
         {.data = frame, .captured_length = 14 + 20 + 10},
         {.verbose = 1},
         head + " [|vrrp]\n"},
    });
}

// A first fragment's end is where the capture of the message ends: the
// addresses and the authentication data go on past it, and the checksum
// covers bytes it lacks.
TEST(vrrp, in_a_first_fragment)
{
    const bytes tso = from_hex("21 00 65 78 61 00 00");
    const bytes tso_frame = frames::ethernet({}, frames::ipv4({.destination = "224.0.0.18",
                                                               .protocol = ip_protocol_vrrp,
                                                               .ttl = 255,
                                                               .flags_offset = 0x6000,
                                                               .total_length = 0},
                                                              tso));
    const std::string tso_text =
        "IP (tos 0x0, ttl 255, id 1, offset 0, flags [+, DF], proto VRRP (112), length 27 [was 0, presumed TSO])\n"
        "    192.0.2.1 > 224.0.0.18: VRRPv2, Advertisement, vrid 0, prio 101, authtype #97, intvl 0s, length 7, "
        "addrs(120): [|vrrp]\n";
    const std::string fragment = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto VRRP (112), length ";
    const std::string v2_fields = "VRRPv2, Advertisement, (ttl 64), vrid 1, prio 100, authtype simple, intvl 1s, ";
    dissect_test::run_cases({
        {"ending inside the address",
         {frames::ip_first_fragment(ip_protocol_vrrp, v2_message, 10)},
         {.verbose = 1},
         fragment + "30)\n    192.0.2.1 > 192.0.2.2: " + v2_fields + "length 10, addrs: [|vrrp]\n"},
        {"ending inside the authentication data",
         {frames::ip_first_fragment(ip_protocol_vrrp, v2_message, 14)},
         {.verbose = 1},
         fragment + "34)\n    192.0.2.1 > 192.0.2.2: " + v2_fields + "length 14, addrs: 192.0.2.1 auth \"se [|vrrp]\n"},
        {"IPv6, ending inside the address",
         {frames::ip_first_fragment(ip_protocol_vrrp, v3_v6_message, 12, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 20) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|12) VRRPv3, Advertisement, (ttl 64), vrid 7, prio 100, intvl 100cs, length 12, addrs: "
         "[|vrrp]\n"},
        // A cut is a cut: the capture that ends a byte earlier prints no
        // bad-length text the whole fragment does not.
        {"a length presumed from the capture, captured whole", {tso_frame}, {.verbose = 1}, tso_text},
        {"... and cut a byte earlier", {.data = tso_frame, .captured_length = 14 + 20 + 6}, {.verbose = 1}, tso_text},
    });
}

namespace
{

// CARP version 2 advertisement: vhid 3, skew 10, authlen 7, base 1, counter 258.
const bytes carp_message = self_summed(concat({from_hex("21 03 0a 07 00 01 0000 0000000000000102"), bytes(20, 0xaa)}));

struct carp_case {
    const char* what;
    bytes message;
    uint32_t ttl = 255;
    int verbose = 0;
    std::string expected;
    // Only so many bytes of the message, as a first fragment holds them.
    uint32_t in_first_fragment = 0;
};

} // namespace

TEST(carp, advertisements)
{
    const std::vector<carp_case> cases = {
        {"advertisement", carp_message, 255, 0,
         "CARPv2-advertise 36: vhid=3 advbase=1 advskew=10 authlen=7 counter=258"},
        {"TTL other than 255", carp_message, 64, 0,
         "CARPv2-advertise 36: [ttl=64!] vhid=3 advbase=1 advskew=10 authlen=7 counter=258"},
        {"bad checksum with -v", with_checksum(carp_message, 0xbeef), 255, 1,
         "CARPv2-advertise 36: vhid=3 advbase=1 advskew=10 authlen=7  (bad carp cksum beef!)counter=258"},
        {"bad checksum unchecked without -v", with_checksum(carp_message, 0xbeef), 255, 0,
         "CARPv2-advertise 36: vhid=3 advbase=1 advskew=10 authlen=7 counter=258"},
        {"type 2", from_hex("22 03 0a 07 00 01 0000 0000000000000102"), 64, 1, "CARPv2-unknown 16: [ttl=64!] "},
        {"version 1", from_hex("11 03 0a 07 00 01 0000 0000000000000102"), 255, 0, "CARPv1-advertise 16: "},
        // The checksum covers bytes the fragment lacks.
        {"in a first fragment, with -v", carp_message, 255, 1,
         "CARPv2-advertise 32: vhid=3 advbase=1 advskew=10 authlen=7 counter=258", 32},
    };
    for (const carp_case& c : cases) {
        SCOPED_TRACE(c.what);
        options o;
        o.verbose = c.verbose;
        dissect_test::runner r(o);
        const bool partial = c.in_first_fragment != 0;
        const auto length = partial ? c.in_first_fragment : static_cast<uint32_t>(c.message.size());
        EXPECT_EQ(r.call(c.message,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             if (partial)
                                 print_partial(ctx, {carrier_kind::ipv4_first_fragment}, {p, length},
                                               [&](pdu_span s) { carp_print(ctx, s, c.ttl); });
                             else
                                 carp_print(ctx, {p, length}, c.ttl);
                         }),
                  c.expected);
    }
}

TEST(carp, chosen_by_packet_type)
{
    options o;
    o.packet_type = PT_CARP;
    dissect_test::runner r(o);
    const bytes frame = frames::ethernet(
        {}, frames::ipv4({.destination = "224.0.0.18", .protocol = ip_protocol_vrrp, .ttl = 255}, carp_message));
    EXPECT_EQ(r.dissect({frame}),
              "IP 192.0.2.1 > 224.0.0.18: CARPv2-advertise 36: vhid=3 advbase=1 advskew=10 authlen=7 counter=258\n");
}
