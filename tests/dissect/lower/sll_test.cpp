#include <gtest/gtest.h>

#include "dissect/lower/ipx.h"
#include "tests/dissect/lower/pseudo_header_test.h"

using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using network_frames::dumped;
using network_frames::hex_dumped;
using namespace pseudo_header_test;

namespace
{

const char* mac = "02:00:00:00:00:01";

// Version 1: packet type, ARPHRD type, address length, 8 address bytes, protocol.
bytes sll(uint16_t packet_type, uint16_t protocol, const bytes& payload, uint16_t hardware = 1,
          uint16_t address_length = 6)
{
    bytes address = frames::mac_address(mac);
    address.resize(8);
    return frames::concat({be16(packet_type), be16(hardware), be16(address_length), address, be16(protocol), payload});
}

// Version 2: protocol, reserved, interface index, ARPHRD type, packet type,
// address length, 8 address bytes.
bytes sll2(uint32_t ifindex, uint8_t packet_type, uint16_t protocol, const bytes& payload, uint8_t address_length = 6)
{
    bytes address = frames::mac_address(mac);
    address.resize(8);
    return frames::concat(
        {be16(protocol), be16(0), be32(ifindex), be16(1), {packet_type, address_length}, address, payload});
}

} // namespace

TEST(sll, version1)
{
    const bytes ip = inner_ipv4();
    const std::string ip_line = ip_text(ip);
    const std::string ip_line_e = ip_text(ip, {.print_link_header = 1});
    const bytes plain = sll(4, 0x0800, ip);
    const bytes unnamed_type = sll(9, 0x0800, ip, 1, 4);
    // An LLC header of a SAP nothing decodes: what Ethernet 802.3 shows for it.
    const bytes llc = frames::from_hex("f4 f4 03 01 02 03 04 05");
    const std::string llc_line = llc_text(llc);
    const bytes other = frames::from_hex("01 02 03 04 05 06");
    const bytes tagged = frames::concat({be16(0x2005), be16(0x0800), ip});
    const bytes untagged_llc = frames::concat({be16(0x0005), be16(0x0010), llc});
    const bytes unknown = sll(0, 0x1234, other);

    run_cases({
        {"IPv4 without -e", {plain, 113}, {}, ip_line + "\n"},
        {"IPv4 with -e",
         {plain, 113},
         {.print_link_header = 1},
         std::string("Out ") + mac + " ethertype IPv4 (0x0800)" + length_text(plain) + ip_line_e + "\n"},
        {"-e -q keeps the type and address",
         {plain, 113},
         {.quiet = 1, .print_link_header = 1},
         std::string("Out ") + mac + " " + ip_text(ip, {.quiet = 1, .print_link_header = 1}) + "\n"},
        {"unnamed packet type, no MAC for another address length",
         {unnamed_type, 113},
         {.print_link_header = 1},
         "  ? ethertype IPv4 (0x0800)" + length_text(unnamed_type) + ip_line_e + "\n"},
        {"802.2 the LLC printer does not take", {sll(0, 4, llc), 113}, {}, llc_line + "\n"},
        {"802.2 with -e",
         {sll(0, 4, llc), 113},
         {.print_link_header = 1},
         std::string(" In ") + mac + " 802.2, length 24: " + llc_text(llc, {.print_link_header = 1}) + "\n"},
        {"Novell raw 802.3 goes to IPX", {sll(0, 1, other), 113}, {}, printer_text(other, ipx_print) + "\n"},
        {"Novell raw 802.3 with -e",
         {sll(0, 1, other), 113},
         {.print_link_header = 1},
         std::string(" In ") + mac + " 802.3, length 22:  (invalid)\n"},
        {"protocol 2 is dumped without header text", {sll(1, 2, other), 113}, {}, dumped(other) + "\n"},
        {"protocol 2 with -e",
         {sll(1, 2, other), 113},
         {.print_link_header = 1},
         std::string("  B ") + mac + " ethertype Unknown (0x0002), length 22: " + dumped(other) + "\n"},
        {"unknown ethertype prints the header first",
         {unknown, 113},
         {},
         std::string(" In ") + mac + " ethertype Unknown (0x1234)" + length_text(unknown) + dumped(other) + "\n"},
        {"unknown ethertype, -e prints it once",
         {unknown, 113},
         {.print_link_header = 1},
         std::string(" In ") + mac + " ethertype Unknown (0x1234)" + length_text(unknown) + dumped(other) + "\n"},
        {"802.1Q tag", {sll(0, 0x8100, tagged), 113}, {}, "ethertype IPv4, " + ip_line + "\n"},
        {"802.1Q tag with -e",
         {sll(0, 0x8100, tagged), 113},
         {.print_link_header = 1},
         std::string(" In ") + mac + " ethertype 802.1Q (0x8100), length " + std::to_string(16 + tagged.size()) +
             ": vlan 5, p 1, ethertype IPv4, " + ip_line_e + "\n"},
        {"802.1Q tag, -q drops the inner type",
         {sll(0, 0x8100, tagged), 113},
         {.quiet = 1},
         ip_text(ip, {.quiet = 1}) + "\n"},
        {"802.1Q tag with a length inside is 802.2",
         {sll(0, 0x8100, untagged_llc), 113},
         {},
         "ethertype Unknown, " + llc_line + "\n"},
        {"802.1Q tag cut after 2 bytes", {sll(0, 0x8100, tagged), 113, 16 + 2}, {}, " [|vlan]\n"},
        {"802.1Q tag longer than the frame", {sll(0, 0x8100, be16(0x2005)), 113}, {}, " (invalid)\n"},
        {"header cut at 15 bytes", {plain, 113, 15}, {.print_link_header = 1}, " [|sll]\n"},
        {"payload cut in the IPv4 header", {plain, 113, 20}, {}, "IP  [|ip]\n"},
    });
}

TEST(sll, link_header_length_covers_tags_and_llc)
{
    const bytes ip = inner_ipv4();
    const bytes tagged = frames::concat({be16(0x0005), be16(0x0800), ip});
    const bytes snap = frames::concat({frames::from_hex("aa aa 03 00 00 00 08 00"), ip});
    const std::string ip_line = ip_text(ip);
    const bytes short_tag = sll(0, 0x8100, frames::from_hex("00 05 08"));
    run_cases({
        {"after a tag the dump starts at the IPv4 header",
         {sll(0, 0x8100, tagged), 113},
         {.hex_dump = 1},
         "ethertype IPv4, " + ip_line + hex_dumped(ip) + "\n"},
        {"after a SNAP header too",
         {sll(0, 4, snap), 113},
         {.hex_dump = 1},
         link_text(frames::ethernet({.type = static_cast<uint16_t>(snap.size())}, snap), 1, {.hex_dump = 1}) + "\n"},
        {"a cut tag counts the bytes it saw", {sll(0, 0x8100, tagged), 113, 16 + 3}, {.hex_dump = 1}, " [|vlan]\n"},
        {"a tag longer than the frame counts the bytes there", {short_tag, 113}, {.hex_dump = 1}, " (invalid)\n"},
    });
}

TEST(sll, radiotap_payload)
{
    // ARPHRD 803: the radiotap printer gets the rest, and the link header is
    // the cooked header plus what that printer consumed, so the -x dump
    // matches a radiotap capture of the same bytes.
    const bytes radio = frames::from_hex("00 00 0d 00 04 00 00 00 0c 00 00 00 00 48 00 00 00 01 02 03");
    const bytes packet = sll(0, 0x0800, radio, 803);
    options x{.hex_dump = 1};
    run_cases({
        {"same text and dump as link type 127", {packet, 113}, x, link_text(radio, 127, x) + "\n"},
    });
}

TEST(sll2, version2)
{
    const bytes ip = inner_ipv4();
    const std::string ip_line = ip_text(ip);
    const std::string ip_line_e = ip_text(ip, {.print_link_header = 1});
    const bytes lo = sll2(1, 4, 0x0800, ip);
    const bytes nowhere = sll2(0x7ffffff0, 3, 0x0800, ip, 8);
    const bytes other = frames::from_hex("01 02 03 04");
    const bytes unknown = sll2(1, 7, 0x1234, other);
    run_cases({
        {"interface name and packet type always", {lo, 276}, {}, "lo    Out " + ip_line + "\n"},
        {"with -e",
         {lo, 276},
         {.print_link_header = 1},
         std::string("lo    Out ifindex 1 ") + mac + " ethertype IPv4 (0x0800)" + length_text(lo) + ip_line_e + "\n"},
        {"-e -q",
         {lo, 276},
         {.quiet = 1, .print_link_header = 1},
         std::string("lo    Out ifindex 1 ") + mac + " " + ip_text(ip, {.quiet = 1, .print_link_header = 1}) + "\n"},
        {"an index without interface",
         {nowhere, 276},
         {.print_link_header = 1},
         "?     P   ifindex 2147483632 ethertype IPv4 (0x0800)" + length_text(nowhere) + ip_line_e + "\n"},
        {"unknown ethertype and packet type",
         {unknown, 276},
         {},
         std::string("lo    ?   ifindex 1 ") + mac + " ethertype Unknown (0x1234)" + length_text(unknown) +
             dumped(other) + "\n"},
        {"802.1Q tag",
         {sll2(1, 0, 0x8100, frames::concat({be16(5), be16(0x86dd), inner_ipv6()})), 276},
         {},
         "lo    In  ethertype IPv6, " + ip_text(inner_ipv6()) + "\n"},
        {"header cut at 19 bytes", {lo, 276, 19}, {}, " [|sll2]\n"},
    });
}
