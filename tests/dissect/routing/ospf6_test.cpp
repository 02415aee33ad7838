#include "tests/dissect/routing/ospf_test_support.h"

using namespace ospf_test;
using app_test::verbosity;

namespace
{

// Interface 5, priority 1, options, hello 10, dead 40, DR 192.0.2.1, no BDR.
bytes hello_body(uint32_t options, const bytes& neighbours = {})
{
    const bytes option_bytes = {static_cast<uint8_t>(options >> 16), static_cast<uint8_t>(options >> 8),
                                static_cast<uint8_t>(options)};
    return concat({from_hex("00000005 01"), option_bytes, from_hex("000a 0028 c0000201 00000000"), neighbours});
}

const std::string backbone = "\n\tRouter-ID 192.0.2.1, Backbone Area";
const std::string hello_lines = "\n\tOptions [V6, External, Router]"
                                "\n\t  Hello Timer 10s, Dead Timer 40s, Interface-ID 0.0.0.5, Priority 1"
                                "\n\t  Designated Router 192.0.2.1";

std::string head(const std::string& type, size_t length)
{
    return "OSPFv3, " + type + ", length " + std::to_string(length) + backbone;
}

// An Update of the LSAs printed at -vv, with the text the LSAs print.
app_test::payload_case update_case(const char* what, const std::vector<bytes>& lsas, const std::string& text)
{
    bytes body = be32(static_cast<uint32_t>(lsas.size()));
    for (const bytes& lsa : lsas)
        body = concat({body, lsa});
    const bytes packet = ospf3({.type = 4}, body);
    return {what, packet, head("LS-Update", packet.size()) + text, verbosity(2)};
}

// The header lines of an LSA from 192.0.2.1.
std::string lsa_head(size_t body_length, const std::string& type_line)
{
    return "\n\t  Advertising Router 192.0.2.1, seq 0x80000001, age 3s, length " + std::to_string(body_length) +
           "\n\t    " + type_line;
}

} // namespace

TEST(ospf3, packet_types)
{
    const bytes hello = ospf3({}, hello_body(0x13));
    const bytes lsa_header = lsa3({.type = 0x2001}, {});
    const bytes dd = ospf3({.type = 2}, concat({from_hex("00000013 05dc 00 07 00001234"), lsa_header}));
    const bytes request = ospf3({.type = 3}, from_hex("0000 2001 00000000 c0000202"));
    const bytes update = ospf3({.type = 4}, concat({be32(1), lsa3({.type = 0x2002}, from_hex("00000013 c0000201"))}));
    const bytes ack = ospf3({.type = 5}, lsa_header);
    const std::string header_lines = lsa_head(0, "Router LSA (1), Area Local Scope, LSA-ID 0.0.0.0");
    run_ospf3({
        {"hello", hello, "OSPFv3, Hello, length 36"},
        {"hello -v", hello, head("Hello", 36) + hello_lines, verbosity(1)},
        {"hello -vv lists no neighbours", hello,
         head("Hello", 36) + hello_lines + "\n\t  Neighbor List:", verbosity(2)},
        {"hello -vv with a neighbour, area and instance",
         ospf3({.area = "0.0.0.1", .instance = 2}, hello_body(0x13, from_hex("c0000202"))),
         "OSPFv3, Hello, length 40\n\tRouter-ID 192.0.2.1, Area 0.0.0.1, Instance 2" + hello_lines +
             "\n\t  Neighbor List:\n\t    192.0.2.2",
         verbosity(2)},
        {"database description", dd, "OSPFv3, Database Description, length 48"},
        {"database description -v", dd,
         head("Database Description", 48) +
             "\n\tOptions [V6, External, Router], DD Flags [Init, More, Master], MTU 1500, DD-Sequence 0x00001234",
         verbosity(1)},
        {"database description -vv", dd,
         head("Database Description", 48) +
             "\n\tOptions [V6, External, Router], DD Flags [Init, More, Master], MTU 1500, DD-Sequence 0x00001234" +
             header_lines,
         verbosity(2)},
        {"request", request, "OSPFv3, LS-Request, length 28"},
        {"request -v", request, head("LS-Request", 28), verbosity(1)},
        {"request -vv", request,
         head("LS-Request", 28) +
             "\n\t  Advertising Router 192.0.2.2\n\t    Router LSA (1), Area Local Scope, LSA-ID 0.0.0.0",
         verbosity(2)},
        {"update", update, "OSPFv3, LS-Update, length 48"},
        {"update -v: no LSAs", update, head("LS-Update", 48), verbosity(1)},
        {"update -vv", update,
         head("LS-Update", 48) + lsa_head(8, "Network LSA (2), Area Local Scope, LSA-ID 0.0.0.0") +
             "\n\t      Options [V6, External, Router]\n\t      Connected Routers:\n\t\t192.0.2.1",
         verbosity(2)},
        {"ack", ack, "OSPFv3, LS-Ack, length 36"},
        {"ack -v", ack, head("LS-Ack", 36), verbosity(1)},
        {"ack -vv", ack, head("LS-Ack", 36) + header_lines, verbosity(2)},
        {"unknown type", ospf3({.type = 9}, {}), "OSPFv3, unknown packet type (9), length 16", verbosity(1)},
        {"version 2 over IPv6 stops after the header", ospf3({.version = 2}, hello_body(0x13)),
         "OSPFv2, Hello, length 36" + backbone, verbosity(1)},
        {"a request entry the packet's length cuts is invalid, not cut",
         ospf3({.type = 3}, from_hex("0000 2001 00000000 c0000202 0000 2002")),
         head("LS-Request", 32) +
             "\n\t  Advertising Router 192.0.2.2\n\t    Router LSA (1), Area Local Scope, LSA-ID 0.0.0.0 (invalid)",
         verbosity(2)},
    });
}

TEST(ospf3, lsas)
{
    const std::string area_scope = ", Area Local Scope, LSA-ID 0.0.0.0";
    run_ospf3({
        update_case("router",
                    {lsa3({}, from_hex("01 000013  01 00 000a 00000005 00000006 c0000202"
                                       "  02 00 0001 00000005 00000007 c0000203"
                                       "  04 00 0002 00000008 00000009 c0000204"))},
                    lsa_head(52, "Router LSA (1)" + area_scope) +
                        "\n\t      Options [V6, External, Router], RLA-Flags [ABR]"
                        "\n\t      Neighbor Router-ID 192.0.2.2"
                        "\n\t      Neighbor Interface-ID 0.0.0.6, Interface 0.0.0.5, metric 10"
                        "\n\t      Neighbor Network-ID 192.0.2.3"
                        "\n\t      Neighbor Interface-ID 0.0.0.7, Interface 0.0.0.5, metric 1"
                        "\n\t      Virtual Link: Neighbor Router-ID 192.0.2.4"
                        "\n\t      Neighbor Interface-ID 0.0.0.9, Interface 0.0.0.8, metric 2"),
        update_case("router with an unknown link type",
                    {lsa3({}, from_hex("00 000000  07 00 000a 00000005 00000006 c0000202"))},
                    lsa_head(20, "Router LSA (1)" + area_scope) +
                        "\n\t      Options [none], RLA-Flags [none]\n\t      Unknown Router Links Type 0x07"),
        update_case("inter-area prefix",
                    {lsa3({.type = 0x2003}, from_hex("0000000a  40 00 0000 20010db8 00000000"
                                                     "  00 00 0005"))},
                    lsa_head(20, "Inter-Area Prefix LSA (3)" + area_scope) +
                        ", metric 10\n\t\t2001:db8::/64, metric 0\n\t\t::/0, metric 5"),
        update_case("AS-external with forwarding address and tag",
                    {lsa3({.type = 0x4005}, from_hex("83000014  20 00 0000 20010db8"
                                                     "  20010db8000000000000000000000001  0000002a"))},
                    lsa_head(32, "External LSA (5), Domain Wide Scope, LSA-ID 0.0.0.0") +
                        "\n\t     Flags [External Type 2, Forwarding, Tag] metric 20"
                        "\n\t\t2001:db8::/32, metric 0 forward 2001:db8::1 tag 0.0.0.42"),
        update_case("AS-external with a referenced LS-ID",
                    {lsa3({.type = 0x4005}, from_hex("00000014  20 00 2001 20010db8  c0000209"))},
                    lsa_head(16, "External LSA (5), Domain Wide Scope, LSA-ID 0.0.0.0") +
                        "\n\t     Flags [none] metric 20\n\t\t2001:db8::/32, metric 8193 RefLSID: 192.0.2.9"),
        update_case("link",
                    {lsa3({.type = 0x0008}, from_hex("01 000013  fe800000000000000000000000000001  00000001"
                                                     "  40 00 0000 20010db8 00000001"))},
                    lsa_head(36, "Link LSA (8), Link Local Scope, LSA-ID 0.0.0.0") +
                        "\n\t      Options [V6, External, Router]"
                        "\n\t      Priority 1, Link-local address fe80::1, Prefixes 1:"
                        "\n\t\t2001:db8:0:1::/64, metric 0"),
        update_case("intra-area prefix",
                    {lsa3({.type = 0x2009}, from_hex("0001 2001 00000000 c0000201"
                                                     "  40 02 000a 20010db8 00000002"))},
                    lsa_head(24, "Intra-Area Prefix LSA (9)" + area_scope) +
                        "\n\t    Router LSA (1), Area Local Scope, LSA-ID 0.0.0.0"
                        "\n\t      Prefixes 1:\n\t\t2001:db8:0:2::/64, Options [Local address], metric 10"),
        update_case("grace", {lsa3({.type = 0x000b}, from_hex("0001 0004 00000078"))},
                    lsa_head(8, "Grace LSA (11), Link Local Scope, LSA-ID 0.0.0.0") +
                        "\n\t    Grace Period TLV (1), length 4, value: 120s"),
        update_case("traffic engineering", {lsa3({.type = 0x000a}, from_hex("0001 0004 c0000201"))},
                    lsa_head(8, "Intra-Area TE LSA (10), Link Local Scope, LSA-ID 0.0.0.0") +
                        "\n\t    Router Address TLV (1), length: 4, 192.0.2.1"),
        update_case("0xa00a goes to the hex dump, not the TE printer",
                    {lsa3({.type = 0xa00a}, from_hex("0001 0004 c0000201"))},
                    lsa_head(8, "Intra-Area TE LSA (10), Area Local Scope, transitive, LSA-ID 0.0.0.0") +
                        "\n\t      0x0000:  0001 0004 c000 0201"),
        update_case("a bad grace TLV ends its LSA, not the packet",
                    {lsa3({.type = 0x000b}, from_hex("0001 0003 000078 00")),
                     lsa3({.type = 0x000b}, from_hex("0001 0004 00000078"))},
                    lsa_head(8, "Grace LSA (11), Link Local Scope, LSA-ID 0.0.0.0") +
                        "\n\t    Grace Period TLV (1), length 3, value: \n\t    Bogus length 3 != 4" +
                        lsa_head(8, "Grace LSA (11), Link Local Scope, LSA-ID 0.0.0.0") +
                        "\n\t    Grace Period TLV (1), length 4, value: 120s"),
    });
}

TEST(ospf3, lengths_that_do_not_fit)
{
    const bytes network = lsa3({.type = 0x2002}, from_hex("00000013 c0000201"));
    const std::string network_text =
        lsa_head(8, "Network LSA (2), Area Local Scope, LSA-ID 0.0.0.0") +
        "\n\t      Options [V6, External, Router]\n\t      Connected Routers:\n\t\t192.0.2.1";
    bytes three_counted = ospf3({.type = 4}, concat({be32(3), network}));
    run_ospf3({
        update_case("prefix length 129", {lsa3({.type = 0x2003}, from_hex("0000000a  81 00 0000"))},
                    lsa_head(8, "Inter-Area Prefix LSA (3), Area Local Scope, LSA-ID 0.0.0.0") +
                        ", metric 10 bogus prefixlen /129 [|ospf3]"),
        update_case("a prefix longer than its LSA is not read from the next LSA",
                    {lsa3({.type = 0x2003}, from_hex("0000000a  40 00 0000 20010db8")), network},
                    lsa_head(12, "Inter-Area Prefix LSA (3), Area Local Scope, LSA-ID 0.0.0.0") +
                        ", metric 10 (invalid)" + network_text),
        update_case("an LSA whose length runs past the packet is invalid, not cut",
                    {lsa3({.type = 0x2002, .length = 60}, from_hex("00000013"))},
                    lsa_head(40, "Network LSA (2), Area Local Scope, LSA-ID 0.0.0.0") + " (invalid)"),
        {"header length beyond the payload", ospf3({.length = 40}, hello_body(0x13)),
         "OSPFv3, Hello, length 36 [len 40]", verbosity(1)},
        // The bytes after the packet's length are not the hello's fields.
        {"a header length that leaves out the backup router", ospf3({.length = 32}, hello_body(0x13)),
         "OSPFv3, Hello, length 36" + backbone + hello_lines + " (invalid)", verbosity(1)},
        {"a hello whose header length holds only the header", ospf3({.length = 16}, hello_body(0x13)),
         head("Hello", 36) + " (invalid)", verbosity(1)},
        {"a DD whose header length leaves out the sequence number",
         ospf3({.type = 2, .length = 24}, from_hex("00000013 05dc 00 07 00001234")),
         head("Database Description", 28) +
             "\n\tOptions [V6, External, Router], DD Flags [Init, More, Master] (invalid)",
         verbosity(1)},
        {"an update whose header length leaves out the count", ospf3({.type = 4, .length = 16}, be32(1)),
         head("LS-Update", 20) + " (invalid)", verbosity(2)},
        update_case("LSA length below the header", {lsa3({.length = 8}, {})}, "\n\t\t  Bogus length 8 < header (20)"),
        {"more LSAs counted than present", three_counted, head("LS-Update", 48) + network_text, verbosity(2)},
        {"network LSA cut short by the capture", three_counted,
         head("LS-Update", 48) + lsa_head(8, "Network LSA (2), Area Local Scope, LSA-ID 0.0.0.0") +
             "\n\t      Options [V6, External, Router]\n\t      Connected Routers: [|ospf3]",
         verbosity(2), 46},
    });
}

TEST(ospf3, trailers)
{
    const bytes hello_lls = ospf3({}, hello_body(0x213));
    const bytes lls = from_hex("abcd 000c 0001 0004 00000001");
    const bytes trailer = concat({from_hex("0001 0020 0000 0005 00000000 00000007"), bytes(16, 0xaa)});
    const std::string lls_hello = head("Hello", 80) +
                                  "\n\tOptions [V6, External, Router, LLS]"
                                  "\n\t  Hello Timer 10s, Dead Timer 40s, Interface-ID 0.0.0.5, Priority 1"
                                  "\n\t  Designated Router 192.0.2.1";
    const std::string auth_line = "\n\tAuthentication Type HMAC, Length 32, SAID 5, CSN 0x00000000:00000007";
    const bytes plain_hello = ospf3({}, hello_body(0x13));
    run_ospf3({
        {"LLS and authentication trailer", concat({hello_lls, lls, trailer}),
         lls_hello + "\n\tLLS Checksum 0xabcd, Data Length 12" + auth_line, verbosity(1)},
        {"... data dumped at -vv", concat({hello_lls, lls, trailer}),
         lls_hello + "\n\t  Neighbor List:\n\tLLS Checksum 0xabcd, Data Length 12" + auth_line +
             "\n\tAuthentication Data 0x0000:  aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa",
         verbosity(2)},
        {"authentication trailer not captured", concat({plain_hello, trailer}),
         head("Hello", 68) + hello_lines + auth_line + " [|ospf3]", verbosity(1), 36 + 24},
        {"trailing bytes too few for a trailer: invalid, not cut", concat({plain_hello, bytes(8, 0)}),
         head("Hello", 44) + hello_lines + " (invalid)", verbosity(1)},
        {"unknown authentication type", concat({plain_hello, from_hex("0009 0010 0000 0001 00000000 00000001")}),
         head("Hello", 52) + hello_lines +
             "\n\tAuthentication Type unknown (0x0009), Length 16, SAID 1, CSN 0x00000000:00000001",
         verbosity(1)},
        {"trailer length beyond the payload", concat({plain_hello, from_hex("0001 0040 0000 0001 00000000 00000001")}),
         head("Hello", 52) + hello_lines + "\n\tAuthentication Type HMAC, Length 64 (invalid)", verbosity(1)},
        {"LLS data length beyond the payload", concat({hello_lls, from_hex("abcd 0040 0001 0004 00000001")}),
         head("Hello", 48) + "\n\tOptions [V6, External, Router, LLS]"
                             "\n\t  Hello Timer 10s, Dead Timer 40s, Interface-ID 0.0.0.5, Priority 1"
                             "\n\t  Designated Router 192.0.2.1\n\tLLS Checksum 0xabcd, Data Length 64 (invalid)",
         verbosity(1)},
    });
}

TEST(ospf3, reached_over_ipv6)
{
    const bytes hello = ospf3({}, hello_body(0x13));
    const bytes lls = concat({ospf3({}, hello_body(0x213)), from_hex("abcd 000c 0001 0004 00000001")});
    const bytes trailer = concat({hello, from_hex("0009 0010 0000 0001 00000000 00000001")});
    const std::string ip6 = "IP6 2001:db8::1 > 2001:db8::2: ";
    const std::string fragment = "IP6 (hlim 64, next-header Fragment (44) payload length: ";
    dissect_test::run_cases({
        {"a hello",
         {frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 89}, hello))},
         {},
         ip6 + "OSPFv3, Hello, length 36\n"},
        // A first fragment's end is where the capture of the packet ends.
        {"a first fragment ending inside the link-local signalling block",
         {frames::ip_first_fragment(89, lls, 37, true)},
         {.verbose = 1},
         fragment + "45) 2001:db8::1 > 2001:db8::2: frag (0x0000002a:0|37) OSPFv3, Hello, length 37" + backbone +
             "\n\tOptions [V6, External, Router, LLS]"
             "\n\t  Hello Timer 10s, Dead Timer 40s, Interface-ID 0.0.0.5, Priority 1"
             "\n\t  Designated Router 192.0.2.1 [|ospf3]\n"},
        {"a first fragment ending inside the authentication trailer",
         {frames::ip_first_fragment(89, trailer, 40, true)},
         {.verbose = 1},
         fragment + "48) 2001:db8::1 > 2001:db8::2: frag (0x0000002a:0|40) OSPFv3, Hello, length 40" + backbone +
             hello_lines + "\n\tAuthentication Type unknown (0x0009), Length 16 [|ospf3]\n"},
    });
}

// A part the capture lacks ends the packet by a return, not an unwind: the
// dump after it starts at the IPv6 header, as for a packet printed whole.
TEST(ospf3, cut_by_the_capture_is_dumped_from_the_ip_header)
{
    const auto update_frame = [](const bytes& lsa) {
        const bytes update = ospf3({.type = 4}, concat({be32(1), lsa}));
        return frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 89}, update));
    };
    // The IPv6 header and the OSPF header, a payload of `length` bytes.
    const auto printed_whole_from_ip = [](const std::string& length) {
        return "\n\t0x0000:  6000 0000 00" + length + " 5940 2001 0db8 0000 0000" +
               "\n\t0x0010:  0000 0000 0000 0001 2001 0db8 0000 0000" + "\n\t0x0020:  0000 0000 0000 0002 0304 00" +
               length + " c000 0201";
    };
    const std::string ip6 = "IP6 (hlim 64, next-header OSPF (89) payload length: ";
    constexpr uint32_t before_body = 14 + 40 + 16 + 4 + 20;
    dissect_test::run_cases({
        {"a prefix cut inside its first word",
         {.data = update_frame(lsa3({.type = 0x2003}, from_hex("0000000a 40 00 0000 20010db8 00000000"))),
          .captured_length = before_body + 4 + 2},
         {.verbose = 2, .hex_dump = 1},
         ip6 + "56) 2001:db8::1 > 2001:db8::2: OSPFv3, LS-Update, length 56" + backbone +
             lsa_head(16, "Inter-Area Prefix LSA (3), Area Local Scope, LSA-ID 0.0.0.0") + ", metric 10 [|ospf3]" +
             printed_whole_from_ip("38") +
             "\n\t0x0030:  0000 0000 0000 0000 0000 0001 0003 2003"
             "\n\t0x0040:  0000 0000 c000 0201 8000 0001 0000 0024\n\t0x0050:  0000 000a 4000\n"},
        {"a router link cut",
         {.data = update_frame(lsa3({}, from_hex("00000013 01 00 000a 00000005 00000006 c0000202"))),
          .captured_length = before_body + 4 + 8},
         {.verbose = 2, .hex_dump = 1},
         ip6 + "60) 2001:db8::1 > 2001:db8::2: OSPFv3, LS-Update, length 60" + backbone +
             lsa_head(20, "Router LSA (1), Area Local Scope, LSA-ID 0.0.0.0") +
             "\n\t      Options [V6, External, Router], RLA-Flags [none] [|ospf3]" + printed_whole_from_ip("3c") +
             "\n\t0x0030:  0000 0000 0000 0000 0000 0001 0003 2001"
             "\n\t0x0040:  0000 0000 c000 0201 8000 0001 0000 0028\n\t0x0050:  0000 0013 0100 000a 0000 0005\n"},
    });
}
