#include <gtest/gtest.h>

#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/lower/atm.h"
#include "dissect/lower/frame_relay.h"
#include "dissect/lower/ppp.h"
#include "tests/dissect/lower/serial_link_test.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using serial_link_test::ether_text;
using serial_link_test::inner_ipv4;
using serial_link_test::inner_ipv6;
using serial_link_test::inner_text;

namespace
{

// The pseudo-header's magic and flags, then whatever follows.
bytes jnx(uint8_t flags, const bytes& rest)
{
    return concat({from_hex("4d 47 43"), {flags}, rest});
}

using raw_printer = std::function<void(dissect_context*, const uint8_t*, uint32_t)>;

std::string text_of(const bytes& data, const raw_printer& print, const options& opts = {})
{
    dissect_test::runner r(opts);
    // The bytes are the whole payload, as a frame captured whole carries them.
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        const auto n = static_cast<uint32_t>(data.size());
        print_narrowed(ctx, p, n, [&] { print(ctx, p, n); });
    });
}

std::string text_of(const bytes& data, const std::function<void(dissect_context*, pdu_span)>& print,
                    const options& opts = {})
{
    return text_of(
        data,
        [&](dissect_context* ctx, const uint8_t* p, uint32_t n) {
            print(ctx, {p, n});
        },
        opts);
}

const bytes chdlc_unknown = from_hex("0f 00 12 34 aa bb");

} // namespace

TEST(juniper, pseudo_header)
{
    const options e{.print_link_header = 1};
    const options x{.hex_dump = 1};
    const options vvx{.verbose = 2, .hex_dump = 1};
    const options vv{.verbose = 2};
    const std::string chdlc_text = "unknown CHDLC protocol (0x1234)";
    const bytes tlvs = from_hex("03 01 05  06 01 12  82 02 01 00  02 03 61 62 63");
    run_cases({
        {"plain header, 4 bytes of link header",
         {jnx(0x00, chdlc_unknown), 181},
         x,
         chdlc_text + "\n\t0x0000:  0f00 1234 aabb\n"},
        {"direction in under -e",
         {jnx(0x01, chdlc_unknown), 181},
         e,
         " In hlen 4, proto 0x0000, unicast, ethertype Unknown (0x1234), length 6: \n"},
        {"direction out under -e",
         {jnx(0x00, chdlc_unknown), 181},
         e,
         "Out hlen 4, proto 0x0000, unicast, ethertype Unknown (0x1234), length 6: \n"},
        {"flags under -vv",
         {jnx(0x45, from_hex("00 00 00 00")), 181},
         vv,
         "\n\tJuniper PCAP Flags [Filter, IIF, In]"
         "unknown CHDLC protocol (0x0000)\n"},
        {"wrong magic adds nothing",
         {from_hex("4d 47 44 00 0f 00 12 34"), 181},
         x,
         "no magic-number found!\n\t0x0000:  4d47 4400 0f00 1234\n"},
        {"one extension, little-endian",
         {jnx(0x80, concat({from_hex("00 06 04 04 01 00 00 00"), chdlc_unknown})), 181},
         vvx,
         "\n\tJuniper PCAP Flags [Ext], PCAP Extension(s) total length 6"
         "\n\t  Logical Interface Index Extension TLV #4, length 4, value 1"
         "\n\t-----original packet-----\n\t" +
             chdlc_text + "\n\t0x0000:  0f00 1234 aabb\n"},
        {"extension kinds",
         {jnx(0x80, concat({from_hex("00 0f"), tlvs, chdlc_unknown})), 181},
         vv,
         "\n\tJuniper PCAP Flags [Ext], PCAP Extension(s) total length 15"
         "\n\t  Device Media Type Extension TLV #3, length 1, value Frame-Relay (5)"
         "\n\t  Logical Interface Encapsulation Extension TLV #6, length 1, value C-HDLC (18)"
         "\n\t  Unknown Extension TLV #130, length 2, value 256"
         "\n\t  Device Interface Name Extension TLV #2, length 3, value "
         "\n\t-----original packet-----\n\t" +
             chdlc_text + "\n"},
        {"a zero type ends the walk",
         {jnx(0x80, concat({from_hex("00 04 00 02 ff ff"), chdlc_unknown})), 181},
         x,
         chdlc_text + "\n\t0x0000:  0f00 1234 aabb\n"},
        {"extension overruns its total",
         {jnx(0x80, from_hex("00 04 01 05 00 00 0f 00 12 34")), 181},
         x,
         " [extension_length 4 < 7] (invalid)\n\t0x0000:  4d47 4380 0004 0105 0000 0f00 1234\n"},
        {"extensions not captured",
         {jnx(0x80, concat({from_hex("00 0a 01 01"), bytes(8, 0), chdlc_unknown})), 181, 8},
         {},
         " [|juniper_chdlc]\n"},
        {"extensions past the frame's end", {jnx(0x80, from_hex("00 0a 01 01")), 181}, {}, " (invalid)\n"},
        {"no layer 2, IPv4 follows",
         {jnx(0x02, concat({bytes(4, 0), inner_ipv4()})), 181},
         e,
         "Out no-L2-hdr, " + inner_text(inner_ipv4(), ip_print, e) + "\n"},
        {"no layer 2, nothing known, 8 bytes of header",
         {jnx(0x02, from_hex("00 00 00 00 00 11")), 181},
         x,
         "no IP-hdr found!\n\t0x0000:  0011\n"},
        {"magic cut", {jnx(0x00, chdlc_unknown), 181, 2}, {}, " [|juniper_chdlc]\n"},
        {"a 2-byte frame", {from_hex("4d 47"), 181}, {}, " (invalid)\n"},
        {"protocol word after the cookie cut",
         {jnx(0x00, concat({bytes(4, 0), inner_ipv4()})), 137, 9},
         {},
         " [|juniper_atm1]\n"},
        {"a frame that ends inside the protocol word",
         {jnx(0x00, from_hex("00 00 00 00 45")), 137},
         {},
         " (invalid)\n"},
    });
}

TEST(juniper, cookies_and_bundles)
{
    const options e{.print_link_header = 1};
    const options x{.hex_dump = 1};
    const bytes ip4 = inner_ipv4();
    const bytes ip6 = inner_ipv6();
    const bytes ppp_frame = concat({from_hex("00 21"), ip4});
    const bytes mfr_frame = from_hex("c1 01 01 02 00 01");
    run_cases({
        {"MLPPP 'G' cookie: bundle and protocol from the cookie",
         {jnx(0x00, concat({from_hex("47 00 00 00 00 10 00 38"), ip6})), 130},
         e,
         "Out MLPPP-PIC, cookie-len 8, cookie 0x4700000000100038: hlen 12, proto 0x0010, Bundle-ID 7: " +
             inner_text(ip6, ip6_print, e) + "\n"},
        {"MLPPP plain cookie hands PPP on",
         {jnx(0x00, concat({from_hex("0f 03"), ppp_frame})), 130},
         e,
         "Out MLPPP-PIC, cookie-len 2, cookie 0x0f03: hlen 6, proto 0x0021, Bundle-ID 15: " +
             text_of(ppp_frame, ppp_print, e) + "\n"},
        {"MLFR plain cookie, the protocol word is header",
         {jnx(0x00, concat({from_hex("00 07 12 34 aa bb")})), 131},
         x,
         "unknown protocol 0x1234, length 2\n\t0x0000:  aabb\n"},
        {"MFR child link has no cookie",
         {jnx(0x00, mfr_frame), 134},
         e,
         "Out MFR-PIC, cookie-len 0: hlen 4, proto 0xc101, " + text_of(mfr_frame, mfr_print, e) + "\n"},
        {"MFR 'T' cookie, OSI with the NLPID before the cursor",
         {jnx(0x00, concat({from_hex("54 05 00 00 00 00 03 8e"), ip6})), 134},
         e,
         "Out MFR-PIC, cookie-len 6, cookie 0x540500000000: hlen 12, proto 0x038e, Bundle-ID 5, " +
             text_of(concat({{0x8e}, ip6}), isoclns_print, e) + "\n"},
        {"'T' cookie on ATM2 is too long",
         {jnx(0x00, concat({{0x54}, bytes(13, 0)})), 135},
         e,
         "Out ATM2-PIC, cookie-len 10 (invalid)\n"},
        {"... and still counts as header",
         {jnx(0x00, concat({{0x54}, bytes(9, 0), from_hex("aa bb")})), 135},
         x,
         " (invalid)\n\t0x0000:  aabb\n"},
    });
}

TEST(juniper, link_types)
{
    const options e{.print_link_header = 1};
    const options x{.hex_dump = 1};
    const bytes ip4 = inner_ipv4();
    const bytes eth = frames::ethernet({.type = 0x1234}, from_hex("aa bb"));
    const bytes eth_54 = frames::ethernet({.destination = "54:52:00:00:00:01"}, ip4);
    const std::string ether_line = "02:00:00:00:00:01 > 02:00:00:00:00:02, ethertype Unknown (0x1234), length 16: ";
    const bytes cell = concat({from_hex("00 00 00 4a 18"), bytes(47, 0)});
    const bytes atm2_oam_cookie = from_hex("00 00 00 00 00 00 00 10");
    const bytes atm2_ether_cookie = from_hex("00 00 00 01 00 00 00 00");
    const bytes es_auth = from_hex("00 01 40 03 00 00 01 00 0a 00 00 01 0a 00 00 02");
    const std::string es_length = std::to_string(ip4.size());
    const bytes service_header = from_hex("01 00 00 05 00 00 00 07");
    const bytes fr_frame = concat({from_hex("04 01 03 cc"), ip4});
    run_cases({
        {"Ethernet adds its own header", {jnx(0x00, eth), 178}, x, ether_line + "\n\t0x0000:  aabb\n"},
        {"PPPoE over Ethernet does not",
         {jnx(0x00, eth), 167},
         x,
         ether_line + "\n\t0x0000:  0200 0000 0002 0200 0000 0001 1234 aabb\n"},
        // A frame with no cookie is not mistaken for a 'T' cookie by its first byte.
        {"PPPoE over Ethernet to a MAC starting 0x54", {jnx(0x00, eth_54), 167}, {}, ether_text(eth_54) + "\n"},
        {"PPP",
         {jnx(0x00, concat({from_hex("ff 03"), ip4})), 179},
         {},
         text_of(concat({from_hex("ff 03"), ip4}), ppp_print) + "\n"},
        {"Frame Relay", {jnx(0x00, fr_frame), 180}, {}, text_of(fr_frame, fr_print) + "\n"},
        {"PPPoE over ATM, unknown ethertype",
         {jnx(0x00, from_hex("12 34 aa bb")), 168},
         {},
         "unknown ethertype 0x1234\n"},
        {"GGSN IPv4 with its VLAN",
         {jnx(0x00, concat({from_hex("00 00 02 00 00 64 00 00"), ip4})), 133},
         e,
         "Out GGSN-PIC, cookie-len 8, cookie 0x0000020000640000: hlen 12, proto 0x4500, proto IPv4 (2), vlan 100: " +
             inner_text(ip4, ip_print, e) + "\n"},
        {"GGSN unknown protocol",
         {jnx(0x00, concat({from_hex("00 00 09 00 00 64 00 00"), ip4})), 133},
         {},
         "unknown GGSN proto (9)\n"},
        {"ES invalid type",
         {jnx(0x00, from_hex("00 01 40 07 00 00 00 00 00 00 00 00 00 00 00 00")), 132},
         {},
         "ES Invalid type 7, length 16\n"},
        {"ES authentication header skipped",
         {jnx(0x00, concat({es_auth, ip4})), 132},
         e,
         "Out ES-PIC, cookie-len 0: hlen 4, proto 0x0001, ES SA, index 1, ttl 64 type ESP AUTH (3), spi 256, "
         "Tunnel 10.0.0.1 > 10.0.0.2, length " +
             es_length + "\n" + inner_text(ip4, ip_print, e) + "\n"},
        {"ES header cut", {jnx(0x00, concat({es_auth, ip4})), 132, 10}, {}, " [|juniper_es]\n"},
        {"ES header longer than the frame", {jnx(0x00, from_hex("00 01 40 03 00 00")), 132}, {}, " (invalid)\n"},
        {"monitor header, then IPv4",
         {jnx(0x00, concat({bytes(8, 0), service_header, ip4})), 164},
         e,
         "Out MONITOR-PIC, cookie-len 8, cookie 0x0000000000000000: hlen 12, proto 0x0100, "
         "service-id 7, iif 5, pkt-type 1: " +
             inner_text(ip4, ip_print, e) + "\n"},
        {"services header, then IPv4",
         {jnx(0x00, concat({bytes(8, 0), from_hex("03 81 01 02 00 00 00 09"), ip4})), 136},
         e,
         "Out AS-PIC, cookie-len 8, cookie 0x0000000000000000: hlen 12, proto 0x0381, "
         "service-id 3 flags 0x81 service-set-id 0x0102 iif 9: " +
             inner_text(ip4, ip_print, e) + "\n"},
        {"ATM1 guesses IPv4", {jnx(0x00, concat({bytes(4, 0), ip4})), 137}, {}, inner_text(ip4, ip_print) + "\n"},
        {"ATM1 OAM cell",
         {jnx(0x00, concat({from_hex("80 00 00 00"), cell})), 137},
         {},
         text_of(cell,
                 [](dissect_context* ctx, const uint8_t* p, uint32_t n) {
                     oam_print(ctx, {p, n}, 0);
                 }) +
             "\n"},
        {"ATM2 OAM cell after a control word",
         {jnx(0x00, concat({atm2_oam_cookie, from_hex("00 00 00 00"), cell})), 135},
         e,
         "Out ATM2-PIC, cookie-len 8, cookie 0x0000000000000010: control-word 0x00000000 hlen 16, proto 0x0000, " +
             text_of(
                 cell,
                 [](dissect_context* ctx, const uint8_t* p, uint32_t n) {
                     oam_print(ctx, {p, n}, 0);
                 },
                 e) +
             "\n"},
        {"ATM2 outbound Ethernet", {jnx(0x00, concat({atm2_ether_cookie, eth})), 135}, {}, ether_text(eth) + "\n"},
        {"ATM2 inbound is not Ethernet", {jnx(0x01, concat({atm2_ether_cookie, eth})), 135}, {}, "\n"},
        {"ATM2 guesses PPP",
         {jnx(0x01, concat({bytes(8, 0), from_hex("00 21"), ip4})), 135},
         {},
         text_of(concat({from_hex("00 21"), ip4}), ppp_print) + "\n"},
    });
}
