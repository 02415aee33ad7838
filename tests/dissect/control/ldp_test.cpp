#include "dissect/control/ldp.h"
#include "tests/dissect/control/mpls_signalling_test_support.h"

namespace
{

// A PDU from LSR 10.0.0.1, label space 0; the length counts the messages
// unless given.
bytes pdu(const bytes& messages, int length = -1, uint16_t version = 1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(messages.size() + 6) : static_cast<uint32_t>(length);
    return concat({be16(version), be16(n), ipv4_address("10.0.0.1"), be16(0), messages});
}

bytes message(uint16_t type, uint32_t id, const bytes& tlvs, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(tlvs.size() + 4) : static_cast<uint32_t>(length);
    return concat({be16(type), be16(n), be32(id), tlvs});
}

bytes tlv(uint16_t type, const bytes& value, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(value.size()) : static_cast<uint32_t>(length);
    return concat({be16(type), be16(n), value});
}

std::string pdu_line(const bytes& p)
{
    return "\n\tLDP, Label-Space-ID: 10.0.0.1:0, pdu-length: " + std::to_string(p.size() - 4);
}

std::string message_line(const char* name, uint16_t type, const bytes& m, uint32_t id)
{
    char text[160];
    snprintf(text, sizeof text,
             "\n\t  %s Message (0x%04x), length: %zu, Message ID: 0x%08x, Flags: [ignore if unknown]", name, type,
             m.size() - 4, id);
    return text;
}

const bytes keepalive_message = message(0x0201, 7, {});
const bytes keepalive = pdu(keepalive_message);
const std::string keepalive_text = pdu_line(keepalive) + message_line("Keepalive", 0x0201, keepalive_message, 7);

const bytes hello_message =
    message(0x0100, 1, concat({tlv(0x0400, from_hex("000f 0000")), tlv(0x0401, ipv4_address("10.0.0.1"))}));
const std::string hello_text =
    message_line("Hello", 0x0100, hello_message, 1) +
    "\n\t    Common Hello Parameters TLV (0x0400), length: 4, Flags: [ignore and don't forward if unknown]"
    "\n\t      Hold Time: 15s, Flags: [Link Hello]"
    "\n\t    IPv4 Transport Address TLV (0x0401), length: 4, Flags: [ignore and don't forward if unknown]"
    "\n\t      IPv4 Transport Address: 10.0.0.1";

const bytes init_message =
    message(0x0200, 2, tlv(0x0500, concat({from_hex("0001 00b4 0000 1000"), ipv4_address("10.0.0.2"), be16(0)})));
const std::string init_text =
    message_line("Initialization", 0x0200, init_message, 2) +
    "\n\t    Common Session Parameters TLV (0x0500), length: 14, Flags: [ignore and don't forward if unknown]"
    "\n\t      Version: 1, Keepalive: 180s, Flags: [Downstream Unsolicited, Loop Detection Disabled]"
    "\n\t      Path Vector Limit 0, Max-PDU length: 4096, Receiver Label-Space-ID 10.0.0.2:0";

const bytes address_message =
    message(0x0300, 3, tlv(0x0101, concat({be16(1), ipv4_address("10.0.0.1"), ipv4_address("192.0.2.1")})));
const std::string address_text =
    message_line("Address", 0x0300, address_message, 3) +
    "\n\t    Address List TLV (0x0101), length: 10, Flags: [ignore and don't forward if unknown]"
    "\n\t      Address Family: IPv4, addresses 10.0.0.1 192.0.2.1";

const bytes mapping_message =
    message(0x0400, 4, concat({tlv(0x0100, from_hex("02 0001 18 c00002")), tlv(0x0200, be32(16))}));
const std::string mapping_text =
    message_line("Label Mapping", 0x0400, mapping_message, 4) +
    "\n\t    FEC TLV (0x0100), length: 7, Flags: [ignore and don't forward if unknown]"
    "\n\t      Prefix FEC (0x02): IPv4 prefix 192.0.2.0/24"
    "\n\t    Generic Label TLV (0x0200), length: 4, Flags: [ignore and don't forward if unknown]"
    "\n\t      Label: 16";

std::string tlv_line(const char* name, uint16_t type, size_t length)
{
    char text[160];
    snprintf(text, sizeof text, "\n\t    %s TLV (0x%04x), length: %zu, Flags: [ignore and don't forward if unknown]",
             name, type, length);
    return text;
}

// A Label Mapping holding one TLV.
bytes mapping_with(const bytes& t)
{
    return pdu(message(0x0400, 9, t));
}

std::string mapping_with_text(const bytes& p)
{
    return pdu_line(p) + message_line("Label Mapping", 0x0400, bytes(p.begin() + 10, p.end()), 9);
}

} // namespace

TEST(ldp, pdus)
{
    const bytes two = concat({keepalive, keepalive});
    const bytes session = pdu(concat({init_message, keepalive_message}));
    const bytes labels = pdu(concat({address_message, mapping_message}));
    const bytes segment = concat({pdu(hello_message), session, labels});
    const bytes version2 = concat({pdu(keepalive_message, -1, 2), keepalive});
    const bytes request_tlvs = tlv(0x0100, from_hex("02 0001 20 0a000001"));
    const bytes request_message = message(0x0401, 5, request_tlvs);
    const bytes request = pdu(request_message);
    const bytes overrun = pdu(concat({message(0x0403, 1, {}, 16), keepalive_message}));
    const bytes long_pdu = pdu(concat({keepalive_message, keepalive_message}));
    const bytes ragged_pdu = pdu(concat({keepalive_message, from_hex("0201")}));
    const bytes ragged = concat({ragged_pdu, keepalive});
    run(ldp_print,
        {
            {"a keepalive", keepalive, "LDP, Label-Space-ID: 10.0.0.1:0, pdu-length: 14"},
            {"a keepalive, -v 1", keepalive, keepalive_text, verbosity(1)},
            {"two PDUs print the first only by default", two, "LDP, Label-Space-ID: 10.0.0.1:0, pdu-length: 14"},
            {"two PDUs, -v 1", two, keepalive_text + keepalive_text, verbosity(1)},
            {"hello, initialisation, keepalive, address and mapping PDUs in one segment", segment,
             pdu_line(pdu(hello_message)) + hello_text + pdu_line(session) + init_text +
                 message_line("Keepalive", 0x0201, keepalive_message, 7) + pdu_line(labels) + address_text +
                 mapping_text,
             verbosity(1)},
            {"version 2 ends the payload", version2, "\n\tLDP version 2 packet not supported", verbosity(1)},
            {"a PDU length below 6", pdu({}, 4), "\n\tLDP, pdu-length: 4 (too short, < 6)", verbosity(1), {}, 18},
            {"a message length below 4", pdu(message(0x0201, 1, {}, 2)),
             pdu_line(pdu(message(0x0201, 1, {}))) + "\n\t  Keepalive Message (0x0201), length: 2 (too short, < 4)",
             verbosity(1)},
            {"a label request's TLVs are dumped", request,
             pdu_line(request) + message_line("Label Request", 0x0401, request_message, 5) +
                 hex_lines("\n\t  ", request_tlvs),
             verbosity(1)},
            {"once at -v 2", request,
             pdu_line(request) + message_line("Label Request", 0x0401, request_message, 5) +
                 hex_lines("\n\t  ", request_tlvs),
             verbosity(2)},
            {"a message header the PDU cuts short", ragged,
             pdu_line(ragged_pdu) + message_line("Keepalive", 0x0201, keepalive_message, 7) + " (invalid)" +
                 keepalive_text,
             verbosity(1)},
            {"a message running past its PDU ends the PDU's messages", overrun,
             pdu_line(overrun) +
                 "\n\t  Label Release Message (0x0403), length: 16, Message ID: 0x00000001, Flags: [ignore if "
                 "unknown]" +
                 hex_lines("\n\t  ", keepalive_message),
             verbosity(1)},
            // Held to the payload: the second message is not read from the bytes after it.
            {"a PDU longer than the payload",
             long_pdu,
             pdu_line(long_pdu) + message_line("Keepalive", 0x0201, keepalive_message, 7) +
                 " [remaining length 20 < 26] (invalid)",
             verbosity(1),
             {},
             20},
            {"a message cut in the capture", labels,
             pdu_line(labels) + message_line("Address", 0x0300, address_message, 3) +
                 tlv_line("Address List", 0x0101, 10) + "\n\t      Address Family: IPv4, addresses 10.0.0.1 [|ldp]",
             verbosity(1), 30},
            // A segment holds only part of the stream: a PDU that crosses its
            // end goes on in the next one.
            {"a PDU crossing the segment's end",
             pdu(hello_message),
             pdu_line(pdu(hello_message)) + message_line("Hello", 0x0100, hello_message, 1) + " [|ldp]",
             verbosity(1),
             {},
             24,
             true},
            {"a segment ending in the PDU header", keepalive, " [|ldp]", {}, {}, 6, true},
            {"a segment ending in the first message header",
             keepalive,
             pdu_line(keepalive) + " [|ldp]",
             verbosity(1),
             {},
             12,
             true},
            {"a segment ending between PDUs", two, keepalive_text, verbosity(1), {}, 18, true},
            // Lengths within the segment that contradict each other.
            {"a message running past its PDU in a segment",
             overrun,
             pdu_line(overrun) +
                 "\n\t  Label Release Message (0x0403), length: 16, Message ID: 0x00000001, Flags: [ignore if "
                 "unknown]" +
                 hex_lines("\n\t  ", keepalive_message),
             verbosity(1),
             {},
             {},
             true},
            {"a message header the PDU cuts short, the PDU ending with the segment",
             ragged_pdu,
             pdu_line(ragged_pdu) + message_line("Keepalive", 0x0201, keepalive_message, 7) + " (invalid)",
             verbosity(1),
             {},
             {},
             true},
        });
}

TEST(ldp, tlvs)
{
    const bytes short_status = concat({tlv(0x0300, from_hex("000000000000")), tlv(0x0601, be16(1500))});
    const bytes past_end = concat({tlv(0x0200, be32(16), 12)});
    const bytes pw_value = from_hex("80 8005 13 00000001 00000064 0104 05dc 0307 6c696e6b31 0c04 0302");
    const bytes pw_short_info = from_hex("80 0005 02 00000001 00000064");
    const bytes pw_short_parameters = from_hex("80 8005 0c 00000001 00000064 0102 0c02 0104 05dc");
    const bytes unknown_value = from_hex("01020304");
    struct row {
        const char* what;
        bytes tlvs;
        std::string text;
    };
    const std::vector<row> rows = {
        {"a status TLV below its minimum, then the next TLV", short_status,
         tlv_line("Status", 0x0300, 6) + " [tlv length 6 < 8] (invalid)" + tlv_line("MTU", 0x0601, 2) +
             "\n\t      MTU: 1500"},
        {"a TLV past its message", past_end, "\n\t\t TLV contents go past end of message"},
        {"a status", tlv(0x0300 | 0x8000, from_hex("c0000013 00000009")),
         "\n\t    Status TLV (0x0300), length: 8, Flags: [continue processing and don't forward if unknown]"
         "\n\t      Status: 0x13, Flags: [Fatal error and do forward], causing Message ID: 0x00000009"},
        {"a prefix of 33 bits", tlv(0x0100, from_hex("02 0001 21 0a000001 00")),
         tlv_line("FEC", 0x0100, 9) + "\n\t      Prefix FEC (0x02): IPv4 prefix (invalid length)"},
        {"an IPv6 prefix", tlv(0x0100, from_hex("02 0002 20 20010db8")),
         tlv_line("FEC", 0x0100, 8) + "\n\t      Prefix FEC (0x02): IPv6 prefix 2001:db8::/32"},
        {"another family", tlv(0x0100, from_hex("02 0003 00")),
         tlv_line("FEC", 0x0100, 4) + "\n\t      Prefix FEC (0x02): Address family 3 prefix"},
        {"a wildcard", tlv(0x0100, from_hex("01")), tlv_line("FEC", 0x0100, 1) + "\n\t      Wildcard FEC (0x01)"},
        {"a pseudowire with interface parameters", tlv(0x0100, pw_value),
         tlv_line("FEC", 0x0100, static_cast<size_t>(pw_value.size())) +
             "\n\t      Martini VC FEC (0x80): Ethernet, control word, group-ID 1, VC-ID 100, VC-info-length: 19"
             "\n\t\tInterface Parameter: MTU (0x01), len 4: 1500"
             "\n\t\tInterface Parameter: Description (0x03), len 7: link1"
             "\n\t\tInterface Parameter: VCCV (0x0c), len 4"
             "\n\t\t  Control Channels (0x03) = [PWE3 control word, MPLS Router Alert Label]"
             "\n\t\t  CV Types (0x02) = [LSP Ping]"},
        {"MTU and VCCV parameters too short for their values", tlv(0x0100, pw_short_parameters),
         tlv_line("FEC", 0x0100, static_cast<size_t>(pw_short_parameters.size())) +
             "\n\t      Martini VC FEC (0x80): Ethernet, control word, group-ID 1, VC-ID 100, VC-info-length: 12"
             "\n\t\tInterface Parameter: MTU (0x01), len 2 (invalid)"
             "\n\t\tInterface Parameter: VCCV (0x0c), len 2 (invalid)"
             "\n\t\tInterface Parameter: MTU (0x01), len 4: 1500"},
        {"a pseudowire VC-info length of 2", tlv(0x0100, pw_short_info),
         tlv_line("FEC", 0x0100, static_cast<size_t>(pw_short_info.size())) +
             "\n\t      Martini VC FEC (0x80): Ethernet, no control word, group-ID 1, VC-ID 100, VC-info-length: 2"
             " (invalid, < 4"},
        {"fault-tolerant session parameters", tlv(0x0503, from_hex("800a 0000 00000064 00000000")),
         tlv_line("Fault-Tolerant Session Parameters", 0x0503, 12) +
             "\n\t      Flags: [Reconnect, Save State, No All-Label Protection, Sequence Numbered Label Checkpoint, "
             "Don't Re-Learn State], Reconnect Timeout: 100ms"},
        {"a targeted hello request", tlv(0x0400, from_hex("002d c000")),
         tlv_line("Common Hello Parameters", 0x0400, 4) +
             "\n\t      Hold Time: 45s, Flags: [Targeted Hello, Request for targeted Hellos]"},
        {"an IPv6 transport address", tlv(0x0403, frames::ipv6_address("2001:db8::1")),
         tlv_line("IPv6 Transport Address", 0x0403, 16) + "\n\t      IPv6 Transport Address: 2001:db8::1"},
        {"an undecoded TLV", tlv(0x0104, unknown_value),
         tlv_line("Path Vector", 0x0104, 4) + hex_lines("\n\t      ", unknown_value)},
    };
    for (const row& r : rows) {
        const bytes p = mapping_with(r.tlvs);
        run(ldp_print, {{r.what, p, mapping_with_text(p) + r.text, verbosity(1)}});
    }
}

TEST(ldp, prefix_without_room_is_invalid)
{
    const bytes p = mapping_with(concat({tlv(0x0100, from_hex("02 0001 18 c0")), tlv(0x0200, be32(16))}));
    run(ldp_print, {{"prefix bytes beyond the TLV, then a label", p,
                     mapping_with_text(p) + tlv_line("FEC", 0x0100, 5) +
                         "\n\t      Prefix FEC (0x02) [tlv length 4 < 6] (invalid)" +
                         tlv_line("Generic Label", 0x0200, 4) + "\n\t      Label: 16",
                     verbosity(1)}});
}

TEST(ldp, cuts_are_marked)
{
    control_test::expect_cuts_marked(
        ldp_print, concat({pdu(hello_message), pdu(concat({address_message, mapping_message}))}), " [|ldp]");
}

TEST(ldp, reached_through_tcp_and_udp)
{
    const bytes segment = concat({keepalive, keepalive});
    const bytes over_tcp = frames::ethernet(
        {}, frames::ipv4({.protocol = 6},
                         frames::tcp({.source_port = 646, .destination_port = 40000, .flags = 0x18}, segment)));
    const bytes hello = pdu(hello_message);
    const bytes over_udp =
        frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 646, .destination_port = 646}, hello)));
    auto ends_with = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    dissect_test::runner r(verbosity(1));
    const std::string tcp_text = r.dissect({over_tcp});
    EXPECT_TRUE(ends_with(tcp_text, keepalive_text + keepalive_text + "\n")) << tcp_text;
    const std::string udp_text = r.dissect({over_udp});
    EXPECT_TRUE(ends_with(udp_text, pdu_line(hello) + hello_text + "\n")) << udp_text;
}

// A first fragment's end is where the capture of the datagram ends.
TEST(ldp, in_a_first_fragment)
{
    const frames::udp_fields ports{.source_port = 646, .destination_port = 646};
    const bytes hello = pdu(hello_message);
    dissect_test::run_cases({
        {"IPv4, the PDU header cut",
         {frames::udp_first_fragment(ports, hello, 6)},
         {},
         "IP 192.0.2.1.646 > 192.0.2.2.646:  [|ldp]\n"},
        {"IPv6, the hello cut",
         {frames::udp_first_fragment(ports, hello, 24, true)},
         verbosity(1),
         "IP6 (hlim 64, next-header Fragment (44) payload length: 40) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|32) 646 > 646: " +
             pdu_line(hello) + message_line("Hello", 0x0100, hello_message, 1) + " [|ldp]\n"},
    });
}

// A PDU the segment's end cuts goes on in the next segment: one begun there
// is shown cut, however little of it is at hand, as the capture cutting it
// shows it; the walk is quiet only where the segment ends with a PDU.
TEST(ldp, segment_ending_inside_a_pdu)
{
    const auto first = [](const bytes& b, size_t n) {
        return bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const bytes labels = pdu(concat({address_message, mapping_message}));
    std::vector<app_test::payload_case> cut;
    for (size_t k : {1, 9, 10, 17})
        cut.push_back({"after a whole PDU", concat({keepalive, first(keepalive, k)}),
                       keepalive_text + (k >= 10 ? pdu_line(keepalive) : "") + " [|ldp]", verbosity(1)});
    cut.push_back({"a PDU cut after its first message", first(labels, 10 + address_message.size()),
                   pdu_line(labels) + address_text + " [|ldp]", verbosity(1)});
    // Without -v only the first PDU's header is read.
    cut.push_back({"without -v, a PDU cut inside its message", first(keepalive, 12),
                   "LDP, Label-Space-ID: 10.0.0.1:0, pdu-length: 14"});
    std::vector<app_test::payload_case> cases = cut;
    for (app_test::payload_case c : cut) {
        // The capture cuts the same bytes where the segment goes on.
        c.captured = c.payload.size();
        c.payload = concat({c.payload, labels});
        cases.push_back(c);
    }
    cases.push_back({"a segment that ends with its PDUs", concat({keepalive, keepalive}),
                     keepalive_text + keepalive_text, verbosity(1)});
    app_test::run_in_segments(ldp_print, cases);
}
