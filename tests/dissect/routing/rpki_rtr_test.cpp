#include "dissect/core/unwind.h"
#include "dissect/routing/rpki_rtr.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

bytes u32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

// Version 0 PDU; the length field is the real size unless one is given.
bytes pdu(uint8_t type, uint16_t session, const bytes& body, std::optional<uint32_t> length = {})
{
    uint32_t size = length ? *length : static_cast<uint32_t>(8 + body.size());
    return concat({{0, type, static_cast<uint8_t>(session >> 8), static_cast<uint8_t>(session)}, u32(size), body});
}

bytes serial_pdu(uint8_t type, uint16_t session, uint32_t serial)
{
    return pdu(type, session, u32(serial));
}

bytes ipv4_prefix(uint8_t flags, uint8_t prefix_length, uint8_t max_length, const std::string& prefix, uint32_t as)
{
    return pdu(4, 0, concat({{flags, prefix_length, max_length, 0}, frames::ipv4_address(prefix), u32(as)}));
}

bytes ipv6_prefix(uint8_t flags, uint8_t prefix_length, uint8_t max_length, const std::string& prefix, uint32_t as)
{
    return pdu(6, 0, concat({{flags, prefix_length, max_length, 0}, frames::ipv6_address(prefix), u32(as)}));
}

// Error Report: code, encapsulated PDU, text; the two inner lengths are the
// real sizes unless given.
bytes error_report(uint16_t code, const bytes& encapsulated, const std::string& message,
                   std::optional<uint32_t> encapsulated_length = {}, std::optional<uint32_t> text_length = {})
{
    return pdu(
        10, code,
        concat({u32(encapsulated_length ? *encapsulated_length : static_cast<uint32_t>(encapsulated.size())),
                encapsulated, u32(text_length ? *text_length : static_cast<uint32_t>(message.size())), text(message)}));
}

const std::string header_indent = "\n\t";
const std::string body_indent = "\n\t  ";

std::string head(const std::string& name, int type, uint64_t length)
{
    return header_indent + "RPKI-RTRv0, " + name + " PDU (" + std::to_string(type) +
           "), length: " + std::to_string(length);
}

} // namespace

TEST(rpki_rtr, pdus)
{
    app_test::run(
        rpki_rtr_print,
        {
            {"without -v", serial_pdu(0, 0x1234, 77), ", RPKI-RTR"},
            {"serial notify", serial_pdu(0, 0x1234, 77),
             head("Serial Notify", 0, 12) + body_indent + "Session ID: 0x1234, Serial: 77", verbosity(1)},
            {"serial query", serial_pdu(1, 0xbeef, 4294967295u),
             head("Serial Query", 1, 12) + body_indent + "Session ID: 0xbeef, Serial: 4294967295", verbosity(1)},
            {"reset query", pdu(2, 0, {}), head("Reset Query", 2, 8), verbosity(1)},
            {"cache response", pdu(3, 7, {}), head("Cache Response", 3, 8) + body_indent + "Session ID: 0x0007",
             verbosity(1)},
            {"IPv4 prefix", ipv4_prefix(1, 24, 24, "192.0.2.0", 65001),
             head("IPV4 Prefix", 4, 20) + body_indent + "IPv4 Prefix 192.0.2.0/24-24, origin-as 65001, flags 0x01",
             verbosity(1)},
            {"IPv6 prefix", ipv6_prefix(0, 32, 48, "2001:db8::", 4200000000u),
             head("IPV6 Prefix", 6, 32) + body_indent +
                 "IPv6 Prefix 2001:db8::/32-48, origin-as 4200000000, flags 0x00",
             verbosity(1)},
            {"end of data", serial_pdu(7, 1, 2),
             head("End of Data", 7, 12) + body_indent + "Session ID: 0x0001, Serial: 2", verbosity(1)},
            {"cache reset", pdu(8, 0, {}), head("Cache Reset", 8, 8), verbosity(1)},
            {"several PDUs in one segment",
             concat({pdu(3, 5, {}), ipv4_prefix(1, 8, 16, "10.0.0.0", 1), serial_pdu(7, 5, 9)}),
             head("Cache Response", 3, 8) + body_indent + "Session ID: 0x0005" + head("IPV4 Prefix", 4, 20) +
                 body_indent + "IPv4 Prefix 10.0.0.0/8-16, origin-as 1, flags 0x01" + head("End of Data", 7, 12) +
                 body_indent + "Session ID: 0x0005, Serial: 9",
             verbosity(1)},
            {"unknown type is dumped", pdu(9, 0, {}),
             head("Unknown", 9, 8) + body_indent + "0x0000:  0009 0000 0000 0008", verbosity(1)},
            {"-vv dumps every PDU", pdu(2, 0, {}),
             head("Reset Query", 2, 8) + body_indent + "0x0000:  0002 0000 0000 0008", verbosity(2)},
            {"version 1 takes the rest of the segment", concat({from_hex("01020000 00000008"), pdu(2, 0, {})}),
             header_indent + "RPKI-RTRv1 (unknown)", verbosity(1)},
        });
}

TEST(rpki_rtr, bad_lengths_end_the_segment)
{
    app_test::run(
        rpki_rtr_print,
        {
            {"cache reset of length 12", concat({pdu(8, 0, from_hex("00000000")), pdu(2, 0, {})}),
             head("Cache Reset", 8, 12) + " (invalid)", verbosity(1)},
            {"five bytes after a PDU", concat({pdu(2, 0, {}), from_hex("0002000000")}),
             head("Reset Query", 2, 8) + "(5 bytes is too few to decode) (invalid)", verbosity(1)},
            {"length below the header", pdu(2, 0, {}, 4), head("Reset Query", 2, 4) + " (invalid)", verbosity(1)},
            {"length beyond the segment", pdu(2, 0, {}, 9), head("Reset Query", 2, 9) + " (invalid)", verbosity(1)},
            {"IPv4 prefix of the IPv6 size", pdu(4, 0, bytes(24)), head("IPV4 Prefix", 4, 32) + " (invalid)",
             verbosity(1)},
            {"length near 2^32", pdu(2, 0, {}, 0xfffffff8u), head("Reset Query", 2, 4294967288) + " (invalid)",
             verbosity(1)},
            {"invalid rest not captured",
             pdu(2, 0, bytes(8), 20),
             head("Reset Query", 2, 20) + " (invalid) [|rpki_rtr]",
             verbosity(1),
             {},
             20},
            {"prefix cut by the capture", ipv4_prefix(0, 24, 24, "192.0.2.0", 1),
             head("IPV4 Prefix", 4, 20) + " [|rpki_rtr]", verbosity(1), 18},
            // A segment holds only part of the stream: a PDU that crosses its
            // end goes on in the next one.
            {"five bytes after a PDU, the segment ending there",
             concat({pdu(2, 0, {}), from_hex("0002000000")}),
             head("Reset Query", 2, 8) + " [|rpki_rtr]",
             verbosity(1),
             {},
             {},
             true},
            {"a prefix crossing the segment's end",
             ipv4_prefix(0, 24, 24, "192.0.2.0", 1),
             head("IPV4 Prefix", 4, 20) + " [|rpki_rtr]",
             verbosity(1),
             {},
             18,
             true},
            // Lengths within the segment that contradict each other.
            {"IPv4 prefix of the IPv6 size in a segment",
             pdu(4, 0, bytes(24)),
             head("IPV4 Prefix", 4, 32) + " (invalid)",
             verbosity(1),
             {},
             {},
             true},
        });
}

TEST(rpki_rtr, error_report)
{
    const std::string error_line =
        body_indent + "Error code: Unsupported Protocol Version (4), Encapsulated PDU length: ";
    const std::string encapsulated_marker = "\n\t    -----encapsulated PDU-----";
    app_test::run(
        rpki_rtr_print,
        {
            {"encapsulated reset query and text", error_report(4, pdu(2, 0, {}), "hello"),
             head("Error Report", 10, 29) + error_line + "8" + encapsulated_marker + head("Reset Query", 2, 8) +
                 body_indent + "Error text: hello",
             verbosity(1)},
            {"no PDU and no text", error_report(2, {}, ""),
             head("Error Report", 10, 16) + body_indent +
                 "Error code: No Data Available (2), Encapsulated PDU length: 0",
             verbosity(1)},
            {"unknown code, text escaped", error_report(99, {}, "a\x01\xc1"),
             head("Error Report", 10, 19) + body_indent + "Error code: Unknown (99), Encapsulated PDU length: 0" +
                 body_indent + "Error text: a^AM-A",
             verbosity(1)},
            {"the encapsulated PDU is indented by two more", error_report(4, serial_pdu(1, 3, 4), ""),
             head("Error Report", 10, 28) + error_line + "12" + encapsulated_marker + head("Serial Query", 1, 12) +
                 "\n\t    Session ID: 0x0003, Serial: 4",
             verbosity(1)},
            {"an Error Report inside is decoded one level only",
             error_report(4, error_report(4, pdu(2, 0, {}), "in"), "out"),
             head("Error Report", 10, 45) + error_line + "26" + encapsulated_marker + head("Error Report", 10, 26) +
                 "\n\t    Error code: Unsupported Protocol Version (4), Encapsulated PDU length: 8" +
                 "\n\t    Error text: in" + body_indent + "Error text: out",
             verbosity(1)},
            {"a bad encapsulated PDU ends only itself", error_report(4, pdu(8, 0, bytes(4), 12), "x"),
             head("Error Report", 10, 29) + error_line + "12" + encapsulated_marker + head("Cache Reset", 8, 12) +
                 " (invalid)" + body_indent + "Error text: x",
             verbosity(1)},
            {"encapsulated length beyond the PDU", error_report(4, pdu(2, 0, {}), "", 13),
             head("Error Report", 10, 24) + error_line + "13 (invalid)", verbosity(1)},
            {"the same, the PDU ending with its segment",
             error_report(4, pdu(2, 0, {}), "", 13),
             head("Error Report", 10, 24) + error_line + "13 (invalid)",
             verbosity(1),
             {},
             {},
             true},
            {"an encapsulated PDU too short for a header, in a segment",
             error_report(4, from_hex("0002000000"), "x"),
             head("Error Report", 10, 22) + error_line + "5" + encapsulated_marker +
                 "(5 bytes is too few to decode) (invalid)" + body_indent + "Error text: x",
             verbosity(1),
             {},
             {},
             true},
            // 0xfffffff8 + 12 wraps to 4 in 32 bits and would pass for any PDU.
            {"encapsulated length near 2^32", error_report(4, pdu(2, 0, {}), "", 0xfffffff8u),
             head("Error Report", 10, 24) + error_line + "4294967288 (invalid)", verbosity(1)},
            {"text length beyond the PDU", error_report(4, {}, "abc", {}, 4),
             head("Error Report", 10, 19) + error_line + "0 (invalid)", verbosity(1)},
            // 0xfffffffc + 12 + 4 wraps to 0 in 32 bits.
            {"text length near 2^32", error_report(4, {}, "abcd", {}, 0xfffffffcu),
             head("Error Report", 10, 20) + error_line + "0 (invalid)", verbosity(1)},
            {"no room for the text length", pdu(10, 4, u32(0)),
             head("Error Report", 10, 12) + error_line + "0 (invalid)", verbosity(1)},
            {"text cut by the capture", error_report(4, {}, "hello"),
             head("Error Report", 10, 21) + error_line + "0" + body_indent + "Error text: he [|rpki_rtr]", verbosity(1),
             18},
        });
}

TEST(rpki_rtr, encapsulated_pdu_counts_as_nesting)
{
    dissect_test::runner r(verbosity(1));
    r.context().nesting_depth = maximum_nesting_depth;
    bytes report = error_report(4, pdu(2, 0, {}), "");
    std::string out = r.call(report, [&](dissect_context* ctx, const uint8_t* p) {
        rpki_rtr_print(ctx, {p, static_cast<uint32_t>(report.size())});
    });
    EXPECT_EQ(out, head("Error Report", 10, 24) + body_indent +
                       "Error code: Unsupported Protocol Version (4), Encapsulated PDU length: 8\n\t    "
                       "-----encapsulated PDU----- [|rpki_rtr]");
}

TEST(rpki_rtr, indent_string)
{
    struct row {
        uint32_t indent;
        std::string expected;
    };
    for (const row& r : std::vector<row>{
             {0, "\n"},
             {8, "\n\t"},
             {12, "\n\t    "},
             {144, "\n" + std::string(18, '\t')},
             {145, ""},
             {160, ""},
             {4294967295u, ""},
         }) {
        SCOPED_TRACE(r.indent);
        char text[rpki_rtr_indent_text_size];
        EXPECT_EQ(rpki_rtr_indent_string(text, r.indent), r.expected);
    }
}

TEST(rpki_rtr, tcp_port_323)
{
    auto segment = [](uint16_t from, uint16_t to, const bytes& payload) {
        return frames::ethernet(
            {},
            frames::ipv4({.protocol = 6},
                         frames::tcp({.source_port = from, .destination_port = to, .seq = 1, .ack = 1, .flags = 0x18},
                                     payload)));
    };
    dissect_test::run_cases({
        {"to the cache",
         {segment(40000, 323, pdu(2, 0, {}))},
         {},
         "IP 192.0.2.1.40000 > 192.0.2.2.323: Flags [P.], seq 1:9, ack 1, win 65535, length 8, RPKI-RTR\n"},
        {"from the cache",
         {segment(323, 40000, pdu(3, 1, {}))},
         {},
         "IP 192.0.2.1.323 > 192.0.2.2.40000: Flags [P.], seq 1:9, ack 1, win 65535, length 8, RPKI-RTR\n"},
    });
}
