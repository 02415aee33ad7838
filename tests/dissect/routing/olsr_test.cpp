#include "dissect/core/span.h"
#include "dissect/routing/olsr.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// The IP version of the packet sets the address size.
template <bool IsIpv6> void olsr_over(dissect_context* ctx, pdu_span pdu)
{
    olsr_print(ctx, pdu, IsIpv6);
}

void put_be16(bytes& b, size_t at, size_t value)
{
    b[at] = static_cast<uint8_t>(value >> 8);
    b[at + 1] = static_cast<uint8_t>(value);
}

// A message from 192.0.2.1 (or 2001:db8::1), validity 0x2c, TTL 1, 0 hops,
// sequence 5, with its size filled in.
bytes message(uint8_t type, const bytes& body, bool ipv6 = false)
{
    bytes m =
        concat({bytes{type, 0x2c, 0, 0}, ipv6 ? frames::ipv6_address("2001:db8::1") : frames::ipv4_address("192.0.2.1"),
                from_hex("01 00 0005"), body});
    put_be16(m, 2, m.size());
    return m;
}

// Packet header with the packet length filled in and sequence 1.
bytes packet(const std::vector<bytes>& messages)
{
    bytes p = concat({from_hex("0000 0001"), concat(messages)});
    put_be16(p, 0, p.size());
    return p;
}

// Rows whose messages are printed: all at -v.
std::vector<app_test::payload_case> at_v1(std::vector<app_test::payload_case> rows)
{
    for (app_test::payload_case& row : rows)
        row.opts = verbosity(1);
    return rows;
}

std::string head(uint32_t length, const char* version = "4")
{
    return std::string("OLSRv") + version + ", seq 0x0001, length " + std::to_string(length);
}

std::string message_head(const char* name, const char* type, uint32_t size, const char* originator = "192.0.2.1")
{
    return std::string("\n\t") + name + " Message (" + type + "), originator " + originator +
           ", ttl 1, hop 0\n\t  vtime 288.000s, msg-seq 0x0005, length " + std::to_string(size);
}

// HELLO body: 2 s emission interval, willingness 7, one symmetric link with two neighbours.
const bytes hello_body = from_hex("0000 05 07  06 00 000c c0000202 c0000203");
const std::string hello_text = "\n\t  hello-time 2.000s, MPR willingness 7"
                               "\n\t    link-type Symmetric, neighbor-type Symmetric, len 12"
                               "\n\t      neighbor\n\t\t192.0.2.2 192.0.2.3 ";

} // namespace

TEST(olsr, ipv4_messages)
{
    const bytes hello = packet({message(1, hello_body)});
    const bytes five_networks = from_hex("0a000000 ff000000 0a010000 ffff0000 0a020000 ffff0000 0a030000 ffff0000"
                                         "0a040000 ffff0000");
    run(olsr_over<false>,
        at_v1({
            {"HELLO", hello, head(32) + message_head("Hello", "0x01", 28) + hello_text},
            {"link message of size 3, then the next message",
             packet({message(1, from_hex("0000 05 07  06 00 0003 00000000")), message(3, from_hex("c0000209"))}),
             head(44) + message_head("Hello", "0x01", 24) +
                 "\n\t  hello-time 2.000s, MPR willingness 7\n\t    link-type Symmetric, neighbor-type Symmetric, len "
                 "3 "
                 "(invalid)" +
                 message_head("MID", "0x03", 16) + "\n\t  interface address 192.0.2.9"},
            {"HELLO-LQ", packet({message(201, from_hex("0000 05 07  0a 00 000c c0000202 ff 80 0000"))}),
             head(32) + message_head("Hello-LQ", "0xc9", 28) +
                 "\n\t  hello-time 2.000s, MPR willingness 7\n\t    link-type Symmetric, neighbor-type Symmetric-MPR, "
                 "len "
                 "12\n\t      neighbor 192.0.2.2, link-quality 100.00%, neighbor-link-quality 50.20%"},
            {"TC with five neighbours",
             packet({message(2, from_hex("0007 0000 c0000201 c0000202 c0000203 c0000204 c0000205"))}),
             head(40) + message_head("TC", "0x02", 36) +
                 "\n\t    advertised neighbor seq 0x0007\n\t      neighbor\n\t\t192.0.2.1 192.0.2.2 192.0.2.3 "
                 "192.0.2.4\n\t\t192.0.2.5 "},
            {"TC-LQ", packet({message(202, from_hex("0007 0000 c0000202 33 66 0000"))}),
             head(28) + message_head("TC-LQ", "0xca", 24) +
                 "\n\t    advertised neighbor seq 0x0007\n\t      neighbor 192.0.2.2, link-quality 20.00%, "
                 "neighbor-link-quality 40.00%"},
            {"HNA with five networks", packet({message(4, five_networks)}),
             head(56) + message_head("HNA", "0x04", 52) +
                 "\n\t  Advertised networks (total 5)\n\t    10.0.0.0/8, 10.1.0.0/16, 10.2.0.0/16, 10.3.0.0/16"
                 "\n\t    10.4.0.0/16"},
            {"HNA smart gateway and a mask that is not contiguous",
             packet({message(4, from_hex("00000000 000300ff 0a000000 ff00ff00"))}),
             head(32) + message_head("HNA", "0x04", 28) +
                 "\n\t  Advertised networks (total 2)\n\t    Smart-Gateway: LINKSPEED IPV4 0/320000000, 10.0.0.0/4294967295"},
            {"smart gateway without link speed", packet({message(4, from_hex("00000000 001c0a0a"))}),
             head(24) + message_head("HNA", "0x04", 20) +
                 "\n\t  Advertised networks (total 1)\n\t    Smart-Gateway: IPV4-NAT IPV6 IPv6-PREFIX 0/0"},
            {"name service with a 5-byte name",
             packet({message(
                 130, concat({from_hex("0001 0001 0001 0005 c0000201"), frames::text("node1"), from_hex("000000")}))}),
             head(36) + message_head("Nameservice", "0x82", 32) +
                 "\n\t  Version 1, Entries 1\n\t    #0: type 0x0001, length 5, address 192.0.2.1, name \"node1\""},
            {"name service without entries", packet({message(130, from_hex("0001 0000"))}),
             head(20) + message_head("Nameservice", "0x82", 16) + "\n\t  Version 1, Entries 0 (invalid)"},
            {"name service entry longer than the message",
             packet({message(130, concat({from_hex("0001 0001 0001 0040 c0000201"), frames::text("node")}))}),
             head(32) + message_head("Nameservice", "0x82", 28) +
                 "\n\t  Version 1, Entries 1\n\t    #0: type 0x0001, length 64 (invalid)"},
            {"Powerinfo as a dump", packet({message(128, from_hex("01020304"))}),
             head(20) + message_head("Powerinfo", "0x80", 16) + "\n\t    0x0000:  0102 0304"},
            // The size ends the message: what its header would hold past it
            // is not read, from the packet's end or from the next message.
            {"message size below its header", packet({from_hex("01 2c 0008 c0000201 01 00 0005")}),
             head(16) + "\n\tHello Message (0x01), originator 192.0.2.1 (invalid)"},
            {"message size below its header, then another message",
             packet({from_hex("01 2c 0008 c0000201"), from_hex("03 2c 000c c0000209 03 2c 0007")}),
             head(24) + "\n\tHello Message (0x01), originator 192.0.2.1 (invalid)"},
            {"message size holding the hop count but not the sequence number",
             packet({from_hex("01 2c 000a c0000201 01 00"), message(3, from_hex("c0000209"))}),
             head(30) + "\n\tHello Message (0x01), originator 192.0.2.1, ttl 1, hop 0\n\t  vtime 288.000s (invalid)"},
            {"message size below the originator", packet({from_hex("01 2c 0006 c0000201 01 00 0005")}),
             head(16) + "\n\tHello Message (0x01) (invalid)"},
            {"type 0 ends the packet",
             packet({from_hex("00 2c 000c c0000201 01 00 0005"), message(3, from_hex("c0000209"))}), head(32)},
            {"HELLO and TC bodies under their 4 fixed bytes, then the next message",
             packet({message(1, from_hex("0000")), message(2, from_hex("0007")), message(3, from_hex("c0000209"))}),
             head(48) + message_head("Hello", "0x01", 14) + " (invalid)" + message_head("TC", "0x02", 14) +
                 " (invalid)" + message_head("MID", "0x03", 16) + "\n\t  interface address 192.0.2.9"},
            {"name service entry whose padding runs past the body, then the next message",
             packet({message(130, concat({from_hex("0001 0001 0001 0005 c0000201"), frames::text("node1")})),
                     message(3, from_hex("c0000209"))}),
             head(49) + message_head("Nameservice", "0x82", 29) +
                 "\n\t  Version 1, Entries 1\n\t    #0: type 0x0001, length 5 (invalid)" +
                 message_head("MID", "0x03", 16) + "\n\t  interface address 192.0.2.9"},
            {"message past the packet length is not read from the bytes after it",
             [] {
                 bytes p = packet({message(3, from_hex("c0000209")), message(3, from_hex("c000020a"))});
                 put_be16(p, 20 + 2, 20);
                 return concat({p, from_hex("c000020b")});
             }(),
             head(36) + message_head("MID", "0x03", 16) + "\n\t  interface address 192.0.2.9" +
                 message_head("MID", "0x03", 20) + " (invalid)"},
            {"message header not captured", hello, head(32) + " [|olsr]", {}, 10},
            {"neighbours cut by the capture",
             hello,
             head(32) + message_head("Hello", "0x01", 28) +
                 "\n\t  hello-time 2.000s, MPR willingness 7\n\t    link-type Symmetric, neighbor-type Symmetric, len "
                 "12 "
                 "[|olsr]",
             {},
             30},
            {"packet length below the UDP length", concat({packet({message(3, from_hex("c0000209"))}), bytes(8, 0)}),
             head(20) + message_head("MID", "0x03", 16) + "\n\t  interface address 192.0.2.9"},
        }));
}

TEST(olsr, summary_line)
{
    run(olsr_over<false>, {
                              {"without -v", packet({message(1, hello_body)}), head(32)},
                              {"shorter than the header", from_hex("0004 00"), "OLSRv4 (invalid)"},
                              {"header not captured", packet({message(1, hello_body)}), "OLSRv4 [|olsr]", {}, 3},
                          });
    run(olsr_over<true>,
        {{"over IPv6", packet({message(3, frames::ipv6_address("2001:db8::9"), true)}), head(44, "6")}});
}

// A first fragment's end is where the capture of the datagram ends.
TEST(olsr, in_a_first_fragment)
{
    const frames::udp_fields ports{.source_port = 698, .destination_port = 698};
    dissect_test::run_cases({
        {"IPv4, the HELLO's neighbours cut",
         {frames::udp_first_fragment(ports, packet({message(1, hello_body)}), 26)},
         verbosity(1),
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 54)\n    192.0.2.1.698 > "
         "192.0.2.2.698: OLSRv4, seq 0x0001, length 32\n\tHello Message (0x01), originator 192.0.2.1, ttl 1, hop 0\n\t "
         " vtime 288.000s, msg-seq 0x0005, length 28\n\t  hello-time 2.000s, MPR willingness 7\n\t    link-type "
         "Symmetric, neighbor-type Symmetric, len 12 [|olsr]\n"},
        {"IPv6, the message header cut",
         {frames::udp_first_fragment(ports, packet({message(3, frames::ipv6_address("2001:db8::9"), true)}), 12, true)},
         verbosity(1),
         "IP6 (hlim 64, next-header Fragment (44) payload length: 28) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|20) 698 > 698: OLSRv6, seq 0x0001, length 44 [|olsr]\n"},
    });
}

TEST(olsr, ipv6_messages)
{
    const bytes hna6 = concat({frames::ipv6_address("2001:db8::"), frames::ipv6_address("ffff:ffff::")});
    run(olsr_over<true>,
        at_v1({
            {"HNA", packet({message(4, hna6, true)}),
             head(60, "6") + message_head("HNA", "0x04", 56, "2001:db8::1") +
                 "\n\t  Advertised networks (total 1)\n\t    #0: 2001:db8::/32"},
            {"message size below its header, then another message",
             packet({concat({from_hex("01 2c 0014"), frames::ipv6_address("2001:db8::1")}),
                     message(3, frames::ipv6_address("2001:db8::9"), true)}),
             head(64, "6") + "\n\tHello Message (0x01), originator 2001:db8::1 (invalid)"},
            {"MID", packet({message(3, frames::ipv6_address("2001:db8::9"), true)}),
             head(44, "6") + message_head("MID", "0x03", 40, "2001:db8::1") + "\n\t  interface address 2001:db8::9"},
            {"HELLO-LQ",
             packet({message(201,
                             concat({from_hex("0000 05 07 06 00 0018"), frames::ipv6_address("2001:db8::2"),
                                     from_hex("ff ff 0000")}),
                             true)}),
             head(56, "6") + message_head("Hello-LQ", "0xc9", 52, "2001:db8::1") +
                 "\n\t  hello-time 2.000s, MPR willingness 7\n\t    link-type Symmetric, neighbor-type Symmetric, len "
                 "24"
                 "\n\t      neighbor 2001:db8::2, link-quality 100.00%, neighbor-link-quality 100.00%"},
        }));
}
