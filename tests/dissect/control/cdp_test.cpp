#include "dissect/control/cdp.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using control_test::be16;
using control_test::cisco_tlv;
using control_test::hex_lines;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

// A TLV whose length field counts its 4 header bytes unless given.
// Version 2, 180 seconds, checksum 0x1234.
bytes cdp(const std::vector<bytes>& tlvs)
{
    bytes out = from_hex("02 b4 1234");
    for (const bytes& t : tlvs)
        out = concat({out, t});
    return out;
}

bytes ipv4_entry(const char* address)
{
    return concat({from_hex("01 01 cc 0004"), frames::ipv4_address(address)});
}

bytes ipv6_entry(const char* address)
{
    return concat({from_hex("02 08 aaaa0300000086dd 0010"), frames::ipv6_address(address)});
}

bytes address_list(uint32_t count, const std::vector<bytes>& entries)
{
    bytes out = {static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 8),
                 static_cast<uint8_t>(count)};
    for (const bytes& e : entries)
        out = concat({out, e});
    return out;
}

std::string head_v(size_t length)
{
    return "CDPv2, ttl: 180s, checksum: 0x1234 (unverified), length " + std::to_string(length);
}

std::string line(const char* name, unsigned type, size_t length)
{
    char buffer[160];
    snprintf(buffer, sizeof buffer, "\n\t%s (0x%02x), value length: %zu byte%s: ", name, type, length,
             length == 1 ? "" : "s");
    return buffer;
}

const bytes device_id = cisco_tlv(1, text("switch-a"));
const bytes addresses = cisco_tlv(2, address_list(2, {ipv4_entry("192.0.2.7"), ipv6_entry("2001:db8::7")}));
const bytes port_id = cisco_tlv(3, text("GigabitEthernet0/1"));
const bytes capability = cisco_tlv(4, from_hex("00000029"));
const bytes version = cisco_tlv(5, text("Linux 6.1\nx86_64"));
const bytes platform = cisco_tlv(6, text("Linux"));
const bytes neighbour = cdp({device_id, addresses, port_id, capability, version, platform});

const std::string neighbour_v = head_v(neighbour.size()) + line("Device-ID", 1, 8) + "'switch-a'" +
                                line("Address", 2, 41) + "IPv4 (2) 192.0.2.7 IPv6 (1) 2001:db8::7" +
                                line("Port-ID", 3, 18) + "'GigabitEthernet0/1'" + line("Capability", 4, 4) +
                                "(0x00000029): Router, L2 Switch, IGMP snooping" + line("Version String", 5, 16) +
                                "\n\t  Linux 6.1\n\t  x86_64" + line("Platform", 6, 5) + "'Linux'";

} // namespace

TEST(cdp, neighbour)
{
    run(cdp_print,
        {
            {"default shows the device id", neighbour,
             "CDPv2, ttl: 180s, Device-ID 'switch-a', length " + std::to_string(neighbour.size())},
            {"every TLV", neighbour, neighbour_v, verbosity(1)},
            {"-v 2 prints as -v 1", neighbour, neighbour_v, verbosity(2)},
            {"no TLVs", cdp({}), "CDPv2, ttl: 180s, length 4"},
            {"no TLVs, -v", cdp({}), head_v(4), verbosity(1)},
            {"a 3-byte packet", from_hex("02 b4 12"), " (packet length 3 < 4) (invalid)"},
            {"a 3-byte packet cut to 2", from_hex("02 b4 12"), " (packet length 3 < 4) (invalid) [|cdp]", {}, 2},
        });
}

TEST(cdp, fixed_values)
{
    const bytes vlan = cisco_tlv(10, be16(100));
    const bytes full = cisco_tlv(11, {2});
    const bytes half = cisco_tlv(11, {0});
    const bytes assignment = cisco_tlv(14, from_hex("01 0064"));
    const bytes request2 = cisco_tlv(15, from_hex("abcd"));
    const bytes request3 = cisco_tlv(15, from_hex("02 00c8"));
    const bytes power1 = cisco_tlv(16, {7});
    const bytes power2 = cisco_tlv(16, be16(1250));
    const bytes power3 = cisco_tlv(16, from_hex("01e240"));
    const bytes mtu = cisco_tlv(17, from_hex("000005dc"));
    const bytes trust = cisco_tlv(18, {0x01});
    const bytes cos = cisco_tlv(19, {0x05});
    const bytes message =
        cdp({vlan, full, half, assignment, request2, request3, power1, power2, power3, mtu, trust, cos});
    run(cdp_print,
        {
            {"walked but not shown by default", message, "CDPv2, ttl: 180s, length " + std::to_string(message.size())},
            {"every fixed value", message,
             head_v(message.size()) + line("Native VLAN ID", 10, 2) + "100" + line("Duplex", 11, 1) + "full" +
                 line("Duplex", 11, 1) + "half" + line("ATA-186 VoIP VLAN assignment", 14, 3) + "app 1, vlan 100" +
                 line("ATA-186 VoIP VLAN request", 15, 2) + "unknown 0xabcd" +
                 line("ATA-186 VoIP VLAN request", 15, 3) + "app 2, vlan 200" + line("power consumption", 16, 1) +
                 "0.01W" + line("power consumption", 16, 2) + "1.25W" + line("power consumption", 16, 3) + "123.46W" +
                 line("MTU", 17, 4) + "1500 bytes" + line("AVVID trust bitmap", 18, 1) + "0x01" +
                 line("AVVID untrusted ports CoS", 19, 1) + "0x05",
             verbosity(1)},
        });
}

TEST(cdp, text_values)
{
    const bytes hello = cisco_tlv(8, from_hex("00000c 0112 0102"));
    const bytes domain = cisco_tlv(9, text("lab"));
    const bytes name = cisco_tlv(20, text("sw\x01"));
    const bytes oid = cisco_tlv(21, from_hex("2b0601"));
    const bytes location = cisco_tlv(23, concat({{0x05}, text("rack 4")}));
    const bytes location_byte = cisco_tlv(23, {0x07});
    const bytes prefixes = cisco_tlv(7, from_hex("0a000000 08 c0a80100 18"));
    const bytes message = cdp({hello, domain, name, oid, location, location_byte, prefixes});
    run(cdp_print,
        {
            {"text, OID, hello and prefixes", message,
             head_v(message.size()) + line("Protocol-Hello option", 8, 7) + line("VTP Management Domain", 9, 3) +
                 "'lab'" + line("System Name", 20, 3) + "'sw^A'" + line("System Object ID (not decoded)", 21, 3) +
                 line("Physical Location", 23, 7) + "0x05/rack 4" + line("Physical Location", 23, 1) + "0x07" +
                 line("Prefixes", 7, 10) + " IPv4 Prefixes (2): 10.0.0.0/8 192.168.1.0/24",
             verbosity(1)},
            {"prefixes not a multiple of 5", cdp({cisco_tlv(7, from_hex("0a000000 08 00"))}),
             head_v(14) + line("Prefixes", 7, 6) + " [length 6 is not a multiple of 5]", verbosity(1)},
            {"prefixes not a multiple of 5 past the capture", cdp({cisco_tlv(7, from_hex("0a000000 08 00"))}),
             head_v(14) + line("Prefixes", 7, 6) + " [length 6 is not a multiple of 5] [|cdp]", verbosity(1), 13},
            {"device id cut by the capture", cdp({device_id}), "CDPv2, ttl: 180s, Device-ID 'swit [|cdp]", {}, 12},
            {"a version string cut by the capture", cdp({version}),
             head_v(24) + line("Version String", 5, 16) + "\n\t  Linux 6.1\n\t  x86_ [|cdp]", verbosity(1), 22},
        });
}

TEST(cdp, unknown_and_malformed)
{
    const bytes short_capability = cisco_tlv(4, from_hex("000001"));
    const bytes unknown = cisco_tlv(30, from_hex("0102 0304 05"));
    const bytes reserved = cisco_tlv(12, from_hex("0102"));
    const bytes device_empty = cisco_tlv(1, {});
    run(cdp_print,
        {
            {"a short capability by default", cdp({device_id, short_capability}),
             "CDPv2, ttl: 180s, Device-ID 'switch-a' (malformed TLV), length 23"},
            {"a short capability dumped at -v", cdp({short_capability}),
             head_v(11) + line("Capability", 4, 3) + " (malformed TLV)" + hex_lines("\n\t  ", from_hex("000001")),
             verbosity(1)},
            {"an unknown type is dumped", cdp({unknown}),
             head_v(13) + line("unknown field type", 30, 5) + hex_lines("\n\t  ", from_hex("0102030405")),
             verbosity(1)},
            {"type 12 has a row but no name", cdp({reserved}), head_v(10) + line("unknown field type", 12, 2),
             verbosity(1)},
            {"an empty device id", cdp({device_empty}), "CDPv2, ttl: 180s, Device-ID '', length 8"},
            {"an unknown type dumped past the capture", cdp({unknown}),
             head_v(13) + line("unknown field type", 30, 5) + " [|cdp]", verbosity(1), 12},
            {"a TLV length below 4", cdp({cisco_tlv(3, {}, 1), device_id}),
             "CDPv2, ttl: 180s, Port-ID TLV length 1 too short (invalid)"},
            {"a TLV length below 4, -v", cdp({cisco_tlv(3, {}, 1), device_id}),
             head_v(20) + "\n\tPort-ID (0x03), TLV length: 1 byte (too short) (invalid)", verbosity(1)},
            {"a TLV length of 0 on an unknown type, -v", cdp({cisco_tlv(40, {}, 0)}),
             head_v(8) + "\n\tunknown field type (0x28), TLV length: 0 bytes (too short) (invalid)", verbosity(1)},
            {"a TLV longer than the packet", cdp({cisco_tlv(6, text("ab"), 20)}),
             "CDPv2, ttl: 180s (TLV length 20 > 6) (invalid)"},
            {"a TLV longer than the packet, its rest not captured",
             cdp({cisco_tlv(6, text("ab"), 20)}),
             "CDPv2, ttl: 180s (TLV length 20 > 6) (invalid) [|cdp]",
             {},
             9},
            {"two bytes after the TLVs", concat({cdp({device_id}), from_hex("0001")}),
             "CDPv2, ttl: 180s, Device-ID 'switch-a' (remaining packet length 2 < 4) (invalid)"},
        });
}

TEST(cdp, address_lists)
{
    auto addresses_tlv = [](const bytes& value) { return cdp({cisco_tlv(2, value)}); };
    auto expect = [](const bytes& value, const std::string& text) {
        return head_v(value.size() + 8) + line("Address", 2, value.size()) + text;
    };
    const bytes one_of_two = address_list(2, {ipv4_entry("192.0.2.1")});
    const bytes stray = concat({address_list(1, {ipv4_entry("192.0.2.1")}), from_hex("00000000")});
    const bytes other = address_list(1, {from_hex("01 02 abcd 0003 010203")});
    const bytes short_address = address_list(1, {from_hex("01 01 cc 0004 c000")});
    const bytes short_protocol = address_list(1, {from_hex("02 08 aaaa0300")});
    const bytes short_count = from_hex("0000");
    const bytes ipv6_wrong_al =
        address_list(1, {concat({from_hex("02 08 aaaa0300000086dd 0004"), from_hex("01020304")})});
    const bytes none = address_list(0, {});
    const bytes three = address_list(3, {ipv4_entry("192.0.2.1"), ipv4_entry("192.0.2.2"), ipv4_entry("192.0.2.3")});
    run(cdp_print,
        {
            {"the count counts down", addresses_tlv(three),
             expect(three, "IPv4 (3) 192.0.2.1 IPv4 (2) 192.0.2.2 IPv4 (1) 192.0.2.3"), verbosity(1)},
            {"claims two, holds one", addresses_tlv(one_of_two),
             expect(one_of_two, "IPv4 (2) 192.0.2.1  (not enough space for PT+PL)"), verbosity(1)},
            {"stray data", addresses_tlv(stray), expect(stray, "IPv4 (1) 192.0.2.1 (4 bytes of stray data)"),
             verbosity(1)},
            {"another protocol", addresses_tlv(other), expect(other, "pt=0x01, pl=2, pb= ab cd, al=3, a= 01 02 03"),
             verbosity(1)},
            {"an IPv6 protocol with a 4-byte address", addresses_tlv(ipv6_wrong_al),
             expect(ipv6_wrong_al, "pt=0x02, pl=8, pb= aa aa 03 00 00 00 86 dd, al=4, a= 01 02 03 04"), verbosity(1)},
            {"an address shorter than its length", addresses_tlv(short_address),
             expect(short_address, " (not enough space for A)"), verbosity(1)},
            {"a protocol shorter than its length", addresses_tlv(short_protocol),
             expect(short_protocol, " (not enough space for P+AL)"), verbosity(1)},
            {"no room for the count", addresses_tlv(short_count), expect(short_count, " (not enough space for num)"),
             verbosity(1)},
            {"no addresses", addresses_tlv(none), expect(none, ""), verbosity(1)},
            {"management addresses need 4 bytes", cdp({cisco_tlv(22, from_hex("000000"))}),
             head_v(11) + line("Management Addresses", 22, 3) + " (malformed TLV)" +
                 hex_lines("\n\t  ", from_hex("000000")),
             verbosity(1)},
            {"management addresses", cdp({cisco_tlv(22, address_list(1, {ipv4_entry("198.51.100.1")}))}),
             head_v(21) + line("Management Addresses", 22, 13) + "IPv4 (1) 198.51.100.1", verbosity(1)},
            {"an address list running past the capture", addresses_tlv(three),
             head_v(three.size() + 8) + line("Address", 2, three.size()) +
                 "IPv4 (3) 192.0.2.1 IPv4 (2) 192.0.2.2  [|cdp]",
             verbosity(1), 36},
            {"an early end whose rest is not captured", addresses_tlv(short_address),
             head_v(short_address.size() + 8) + line("Address", 2, short_address.size()) +
                 " (not enough space for A) [|cdp]",
             verbosity(1), 18},
        });
}

TEST(cdp, reached_from_snap)
{
    const bytes frame = control_test::cisco_snap_frame(0x2000, cdp({device_id}));
    run_cases({
        {"Cisco SNAP", {frame}, {}, "CDPv2, ttl: 180s, Device-ID 'switch-a', length 16\n"},
    });
}

TEST(cdp, every_cut_is_marked)
{
    const bytes everything =
        cdp({device_id, addresses, port_id, capability, version, platform, cisco_tlv(7, from_hex("0a000000 08")),
             cisco_tlv(16, be16(1250)), cisco_tlv(22, address_list(1, {ipv4_entry("198.51.100.1")})),
             cisco_tlv(23, concat({{0x05}, text("rack")})), cisco_tlv(30, from_hex("0102"))});
    control_test::expect_cuts_marked(cdp_print, everything, " [|cdp]");
}
