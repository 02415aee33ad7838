#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
#include "dissect/routing/aodv.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// The IP version of the packet the message came in.
template <bool IsIpv6> void aodv_over(dissect_context* ctx, pdu_span pdu)
{
    aodv_print(ctx, pdu, IsIpv6);
}

const bytes a1 = frames::ipv4_address("192.0.2.1");
const bytes a2 = frames::ipv4_address("192.0.2.2");
const bytes b1 = frames::ipv6_address("2001:db8::1");
const bytes b2 = frames::ipv6_address("2001:db8::2");

// Request ID 7, destination sequence 5, originator sequence 6, 2 hops.
bytes rreq(const std::string& flags)
{
    return concat({from_hex("01" + flags + "00 02 00000007"), a1, from_hex("00000005"), a2, from_hex("00000006")});
}

const std::string rreq_tail = "hops 2 id 0x00000007\n\tdst 192.0.2.1 seq 5 src 192.0.2.2 seq 6";
const bytes hello_extension = from_hex("01 04 000003e8");

} // namespace

TEST(aodv, ipv4_messages)
{
    run(aodv_over<false>,
        {
            {"route request with R and U", rreq("48"), " aodv rreq 24 [R][U] " + rreq_tail},
            {"route request without flags", rreq("00"), " aodv rreq 24  " + rreq_tail},
            {"all request flags", rreq("f8"), " aodv rreq 24 [J][R][G][D][U] " + rreq_tail},
            {"one byte more: no extension", concat({rreq("00"), from_hex("01")}), " aodv rreq 25  " + rreq_tail},
            {"HELLO extension", concat({rreq("00"), hello_extension}),
             " aodv rreq 30  " + rreq_tail + "\n\text HELLO 1000 ms"},
            {"HELLO extension with a short length byte", concat({rreq("00"), from_hex("01 03 000003e8")}),
             " aodv rreq 30  " + rreq_tail + "\n\text HELLO - bad length 3"},
            {"HELLO extension past the message: its interval is not read", concat({rreq("00"), from_hex("01 04 0000")}),
             " aodv rreq 28  " + rreq_tail + "\n\text HELLO - bad length 4"},
            {"HELLO extension of length 2 at the end of the message", concat({rreq("00"), from_hex("01 02 0000")}),
             " aodv rreq 28  " + rreq_tail + "\n\text HELLO - bad length 2"},
            {"other extension", concat({rreq("00"), from_hex("05 02 0000")}),
             " aodv rreq 28  " + rreq_tail + "\n\text 5 2"},
            {"route reply", concat({from_hex("02 c0 18 01"), a1, from_hex("00000009"), a2, from_hex("00002710")}),
             " aodv rrep 20 [R][A] prefix 24 hops 1\n\tdst 192.0.2.1 dseq 9 src 192.0.2.2 10000 ms"},
            {"route reply with extension",
             concat({from_hex("02 00 00 01"), a1, from_hex("00000009"), a2, from_hex("00002710"), hello_extension}),
             " aodv rrep 26  prefix 0 hops 1\n\tdst 192.0.2.1 dseq 9 src 192.0.2.2 10000 ms\n\text HELLO 1000 ms"},
            {"route error", concat({from_hex("03 00 00 01"), a1, from_hex("00000001")}),
             " aodv rerr  [items 1] [12]: {192.0.2.1}(1)"},
            {"route error counting more than it holds",
             concat({from_hex("03 80 00 03"), a1, from_hex("00000001"), a2, from_hex("00000002")}),
             " aodv rerr [D] [items 3] [20]: {192.0.2.1}(1) {192.0.2.2}(2) (invalid)"},
            {"route error cut by the capture",
             concat({from_hex("03 00 00 01"), a1, from_hex("00000001")}),
             " aodv rerr  [items 1] [12]: [|aodv]",
             {},
             10},
            {"acknowledgment", from_hex("04 00"), " aodv rrep-ack 2"},
            {"unknown type", from_hex("63 00 00 00"), " aodv type 99 4"},
            {"request not captured whole", rreq("00"), " aodv [|aodv]", {}, 20},
            {"request shorter than its fixed part", rreq("00"), " aodv (invalid)", {}, {}, 20},
        });
}

TEST(aodv, ipv6_messages)
{
    run(aodv_over<true>,
        {
            {"route request over IPv6",
             concat({from_hex("01 40 00 03 00000007"), b1, from_hex("00000005"), b2, from_hex("00000006")}),
             " aodv v6 rreq 48 [R] hops 3 id 0x00000007\n\tdst 2001:db8::1 seq 5 src 2001:db8::2 seq 6"},
            {"alternative route request", concat({from_hex("10 40 00 03 00000007 00000005 00000006"), b1, b2}),
             " aodv rreq 48 [R] hops 3 id 0x00000007\n\tdst 2001:db8::1 seq 5 src 2001:db8::2 seq 6"},
            {"route reply over IPv6",
             concat({from_hex("02 00 40 01"), b1, from_hex("00000009"), b2, from_hex("00000064")}),
             " aodv rrep 44  prefix 0 hops 1\n\tdst 2001:db8::1 dseq 9 src 2001:db8::2 100 ms"},
            {"alternative route reply", concat({from_hex("11 00 40 01 00000009"), b1, b2, from_hex("00000064")}),
             " aodv rrep 44  prefix 0 hops 1\n\tdst 2001:db8::1 dseq 9 src 2001:db8::2 100 ms"},
            {"route error over IPv6", concat({from_hex("03 00 00 01"), b1, from_hex("00000001")}),
             " aodv rerr  [items 1] [24]: {2001:db8::1}(1)"},
            {"alternative route error", concat({from_hex("12 00 00 01"), b1, from_hex("00000001")}),
             " aodv rerr  [items 1] [24]: {2001:db8::1}(1)"},
            {"alternative acknowledgment", from_hex("13 00"), " aodv rrep-ack 2"},
            {"IPv4 request layout is too short for IPv6", rreq("00"), " aodv (invalid)"},
        });
}

TEST(aodv, by_packet_type)
{
    dissect_test::options o;
    o.packet_type = PT_AODV;
    dissect_test::runner r(o);
    const bytes frame = frames::ethernet(
        {}, frames::ipv4({}, frames::udp({.source_port = 5000, .destination_port = 5001}, from_hex("04 00"))));
    EXPECT_EQ(r.dissect({frame}), "IP 192.0.2.1.5000 > 192.0.2.2.5001:  aodv rrep-ack 2\n");
}

// A first fragment's end is where the capture of the datagram ends.
TEST(aodv, in_a_first_fragment)
{
    const frames::udp_fields ports{.source_port = 654, .destination_port = 654};
    const bytes rreq_v6 =
        concat({from_hex("01 40 00 03 00000007"), b1, from_hex("00000005"), b2, from_hex("00000006")});
    dissect_test::run_cases({
        {"IPv4, the request cut",
         {frames::udp_first_fragment(ports, rreq("48"), 20)},
         {},
         "IP 192.0.2.1.654 > 192.0.2.2.654:  aodv [|aodv]\n"},
        {"IPv6, the request cut",
         {frames::udp_first_fragment(ports, rreq_v6, 30, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|38) 654 > 654:  aodv [|aodv]\n"},
        {"-T aodv, only the UDP header held",
         {frames::udp_first_fragment({.source_port = 5000, .destination_port = 5001}, rreq("48"), 0)},
         {.packet_type = PT_AODV},
         "IP 192.0.2.1.5000 > 192.0.2.2.5001:  [|aodv]\n"},
    });
}
