#include "dissect/control/lspping.h"
#include "tests/dissect/control/mpls_signalling_test_support.h"

namespace
{

// An echo header: handle 1, sequence 5, sent half a second into the NTP
// epoch, nothing received; then the TLVs.
bytes echo(uint8_t type, uint8_t code, uint8_t subcode, const bytes& tlvs)
{
    return concat({from_hex("0001 0000"),
                   {type, 2, code, subcode},
                   from_hex("00000001 00000005"),
                   from_hex("00000000 80000000 00000000 00000000"),
                   tlvs});
}

// A TLV or sub-TLV: the value is padded to a multiple of 4 unless told not to.
bytes tlv(uint16_t type, const bytes& value, int length = -1, bool pad = true)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(value.size()) : static_cast<uint32_t>(length);
    bytes t = concat({be16(type), be16(n), value});
    while (pad && t.size() % 4 != 0)
        t.push_back(0);
    return t;
}

std::string head(const bytes& m, const char* code = "No return code or return code contained in the Error Code TLV (0)",
                 uint8_t subcode = 0)
{
    return "\n\tLSP-PINGv1, msg-type: MPLS Echo Request (1), length: " + std::to_string(m.size()) +
           "\n\t  reply-mode: Reply via an IPv4/IPv6 UDP packet (2)"
           "\n\t  Return Code: " +
           code + "\n\t  Return Subcode: (" + std::to_string(subcode) +
           ")"
           "\n\t  Sender Handle: 0x00000001, Sequence: 5"
           "\n\t  Sender Timestamp: 0.500000000 Receiver Timestamp: no timestamp";
}

const bytes ldp_prefix = tlv(1, from_hex("0a000001 20"));
const std::string ldp_prefix_text = "\n\t    LDP IPv4 prefix subTLV (1), length: 5\n\t      10.0.0.1/32";
const bytes rsvp_session = tlv(3, concat({ipv4_address("10.0.0.2"), from_hex("0000 0001"), ipv4_address("10.0.0.1"),
                                          ipv4_address("10.0.0.1"), from_hex("0000 0002")}));
const std::string rsvp_session_text = "\n\t    RSVP IPv4 Session Query subTLV (3), length: 20"
                                      "\n\t      tunnel end-point 10.0.0.2, tunnel sender 10.0.0.1, lsp-id 0x0002"
                                      "\n\t      tunnel-id 0x0001, extended tunnel-id 10.0.0.1";
const bytes fec_stack = tlv(1, concat({ldp_prefix, rsvp_session}));
const bytes request = echo(1, 0, 0, fec_stack);

} // namespace

TEST(lspping, messages)
{
    const bytes reply3 = echo(1, 3, 2, {});
    const bytes reply9 = echo(1, 9, 0, {});
    const bytes pad_then_bfd =
        echo(1, 0, 0, concat({tlv(3, {}), tlv(10, from_hex("0102 0304 0506")), tlv(15, from_hex("00000007"))}));
    const bytes short_tlv = echo(1, 0, 0, tlv(15, from_hex("00000007"), 12));
    const bytes vendor = echo(1, 0, 0, tlv(5, from_hex("00000009")));
    run(lspping_print,
        {
            {"31 bytes", bytes(31, 0), "\n\t\t packet is too short"},
            {"a request in one line", request, "LSP-PINGv1, MPLS Echo Request, seq 5, length: 72"},
            {"version 2", concat({from_hex("0002"), bytes(30, 0)}), "LSP-PING version 2 packet not supported"},
            {"a target FEC stack with two sub-TLVs", request,
             head(request) + "\n\t  Target FEC Stack TLV (1), length: 36" + ldp_prefix_text + rsvp_session_text,
             verbosity(1)},
            {"a return code with its stack depth", reply3,
             head(reply3, "Replying router is an egress for the FEC at stack depth 2 (3)", 2), verbosity(1)},
            {"a return code without", reply9, head(reply9, "Label switched but no MPLS forwarding at stack-depth (9)"),
             verbosity(1)},
            {"an empty TLV, a padded one, then a BFD discriminator", pad_then_bfd,
             head(pad_then_bfd) + "\n\t  Pad TLV (3), length: 0" + "\n\t  Reply TOS Byte TLV (10), length: 6" +
                 hex_lines("\n\t    ", from_hex("0102 0304 0506")) +
                 "\n\t  BFD Discriminator TLV (15), length: 4\n\t    BFD Discriminator 0x00000007",
             verbosity(1)},
            {"a TLV past the payload", short_tlv,
             head(short_tlv) + "\n\t  BFD Discriminator TLV (15), length: 12\n\t\t packet is too short", verbosity(1)},
            {"a vendor", vendor,
             head(vendor) + "\n\t  Vendor Enterprise Code TLV (5), length: 4\n\t    Vendor: Cisco (0x0009)",
             verbosity(1)},
            {"every value dumped at -v 2", vendor,
             head(vendor) + "\n\t  Vendor Enterprise Code TLV (5), length: 4\n\t    Vendor: Cisco (0x0009)" +
                 hex_lines("\n\t    ", from_hex("00000009")),
             verbosity(2)},
        });
}

TEST(lspping, tlvs)
{
    const bytes wrong_value = from_hex("0a000001 2000");
    const bytes mapping_value =
        concat({from_hex("05dc 01 00"), ipv4_address("10.0.0.2"), ipv4_address("10.0.0.1"), from_hex("00 00 0000")});
    const bytes pw = tlv(10, concat({ipv4_address("10.0.0.1"), ipv4_address("10.0.0.2"), from_hex("00000064 0005")}));
    struct row {
        const char* what;
        bytes tlvs;
        std::string text;
    };
    const std::vector<row> rows = {
        {"a prefix sub-TLV of the wrong length", tlv(1, tlv(1, wrong_value)),
         "\n\t  Target FEC Stack TLV (1), length: 12\n\t    LDP IPv4 prefix subTLV (1), length: 6"
         "\n\t      invalid subTLV length, should be 5" +
             hex_lines("\n\t      ", wrong_value)},
        {"a padded sub-TLV past its TLV", tlv(1, tlv(1, from_hex("0a000001 20"), -1, false), -1, false),
         "\n\t  Target FEC Stack TLV (1), length: 9" + ldp_prefix_text + "\n\t\t TLV is too short"},
        {"a pseudowire", tlv(1, pw),
         "\n\t  Target FEC Stack TLV (1), length: 20\n\t    FEC 128 pseudowire subTLV (10), length: 14"
         "\n\t      Sender PE: 10.0.0.1, Remote PE: 10.0.0.2\n\t      PW ID: 0x00000064, PW Type: Ethernet (5)"},
        {"a reserved sub-TLV", tlv(1, tlv(5, from_hex("01020304"))),
         "\n\t  Target FEC Stack TLV (1), length: 8\n\t    Reserved subTLV (5), length: 4" +
             hex_lines("\n\t      ", from_hex("01020304"))},
        {"a VPN prefix", tlv(1, tlv(6, from_hex("0000 0064 0000000a c0000200 18"))),
         "\n\t  Target FEC Stack TLV (1), length: 20\n\t    VPN IPv4 prefix subTLV (6), length: 13"
         "\n\t      RD: 100:10 (= 0.0.0.10), 192.0.2.0/24"},
        {"a downstream mapping", tlv(2, mapping_value),
         "\n\t  Downstream Mapping TLV (2), length: 16\n\t    MTU: 1500, Address-Type: IPv4 (1)"
         "\n\t    Downstream IP: 10.0.0.2\n\t    Downstream Interface IP: 10.0.0.1" +
             hex_lines("\n\t    ", mapping_value)},
        {"a downstream mapping too short for its addresses", tlv(2, from_hex("05dc 03 00 00000000")),
         "\n\t  Downstream Mapping TLV (2), length: 8\n\t    MTU: 1500, Address-Type: IPv6 (3)"
         "\n\t      TLV is too short" +
             hex_lines("\n\t    ", from_hex("05dc 03 00 00000000"))},
    };
    for (const row& r : rows) {
        const bytes m = echo(1, 0, 0, r.tlvs);
        run(lspping_print, {{r.what, m, head(m) + r.text, verbosity(1)}});
    }
}

TEST(lspping, cuts_are_marked)
{
    control_test::expect_cuts_marked(lspping_print, request, " [|lspping]");
}

// A first fragment's end is where the capture of the datagram ends.
TEST(lspping, in_a_first_fragment)
{
    const frames::udp_fields ports{.source_port = 3503, .destination_port = 3503};
    dissect_test::run_cases({
        {"IPv4, the header cut",
         {frames::udp_first_fragment(ports, request, 20)},
         {},
         "IP 192.0.2.1.3503 > 192.0.2.2.3503:  [|lspping]\n"},
        {"IPv6, a sub-TLV cut",
         {frames::udp_first_fragment(ports, request, 50, true)},
         verbosity(1),
         "IP6 (hlim 64, next-header Fragment (44) payload length: 66) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|58) 3503 > 3503: " +
             head(request) + "\n\t  Target FEC Stack TLV (1), length: 36 [|lspping]\n"},
    });
}
