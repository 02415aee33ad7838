#include "dissect/app/radius.h"
#include "dissect/core/packet_types.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

const bytes authenticator = from_hex("000102030405060708090a0b0c0d0e0f");
const std::string authenticator_text = "000102030405060708090a0b0c0d0e0f";

bytes attribute(uint8_t type, const bytes& value)
{
    return concat({{type, static_cast<uint8_t>(value.size() + 2)}, value});
}

bytes packet(uint8_t code, const bytes& attributes, std::optional<uint16_t> length = {})
{
    const uint16_t total = length ? *length : static_cast<uint16_t>(20 + attributes.size());
    return concat(
        {{code, 7, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)}, authenticator, attributes});
}

std::string header_v(uint32_t length, const std::string& code = "Access-Request (1)")
{
    return "RADIUS, length: " + std::to_string(length) + "\n\t" + code +
           ", id: 0x07, Authenticator: " + authenticator_text;
}

// One attribute in an Access-Request at -v: what the walk prints for it.
struct attribute_case {
    const char* what;
    uint8_t type;
    bytes value;
    std::string text; // after the attribute's header line
};

void run_attributes(const std::vector<attribute_case>& cases)
{
    std::vector<payload_case> rows;
    for (const attribute_case& c : cases) {
        const bytes a = attribute(c.type, c.value);
        rows.push_back({c.what, packet(1, a), header_v(static_cast<uint32_t>(20 + a.size())) + c.text, verbosity(1)});
    }
    app_test::run(radius_print, rows);
}

std::string line(const std::string& name, unsigned type, unsigned length, const std::string& value)
{
    return "\n\t  " + name + " Attribute (" + std::to_string(type) + "), length: " + std::to_string(length) +
           ", Value: " + value;
}

} // namespace

TEST(radius, header)
{
    const bytes user = attribute(1, text("bob"));
    const bytes digest = from_hex("5e3adc9efc0102030405060708090a0b");
    const bytes signed_request = packet(1, concat({user, attribute(80, digest)}));
    const std::string signed_head = header_v(43) + line("User-Name", 1, 5, "bob") + "\n\t    0x0000:  626f 62";
    const std::string authenticator = "\n\t  Message-Authenticator Attribute (80), length: 18, Value: ";
    app_test::run(
        radius_print,
        {
            {"access request without -v", packet(1, user), "RADIUS, Access-Request (1), id: 0x07 length: 25"},
            {"unknown code", packet(99, {}), "RADIUS, Unknown Command (99), id: 0x07 length: 20"},
            {"disconnect request", packet(40, {}), "RADIUS, Disconnect-Request (40), id: 0x07 length: 20"},
            {"header with -v", packet(2, {}), header_v(20, "Access-Accept (2)"), verbosity(1)},
            {"attribute at -v", packet(1, user), header_v(25) + line("User-Name", 1, 5, "bob"), verbosity(1)},
            {"attribute hex dump at -vv", packet(1, user),
             header_v(25) + line("User-Name", 1, 5, "bob") + "\n\t    0x0000:  626f 62", verbosity(2)},
            {"a password prints no value below -vv", packet(1, attribute(2, bytes(16, 0x41))),
             header_v(38) + line("User-Password", 2, 18, ""), verbosity(1)},
            {"19 bytes", packet(1, {}), " [|radius]", {}, 19},
            {"a length field below 20", packet(1, {}, 19), " (invalid)"},
            {"a length field of 0", packet(1, {}, 0), " (invalid)", verbosity(1)},
            {"a length field past what a partial carrier holds: the walk keeps to it",
             packet(1, concat({user, attribute(1, text("x"))}), 200), header_v(25) + line("User-Name", 1, 5, "bob"),
             verbosity(1), std::nullopt, 25},
            {"an attribute header cut by the length", packet(1, concat({user, from_hex("01")})),
             header_v(26) + line("User-Name", 1, 5, "bob") + " (invalid)", verbosity(1)},
            {"an attribute header cut by the capture", packet(1, concat({user, from_hex("0103 41")})),
             header_v(28) + line("User-Name", 1, 5, "bob") + " [|radius]", verbosity(1), 26},
            {"length byte 1", packet(1, concat({from_hex("0101"), user})),
             header_v(27) + "\n\t  User-Name Attribute (1), length: 1 (bogus, must be >= 2)", verbosity(1)},
            {"length past the packet", packet(1, from_hex("0109 4142")),
             header_v(24) + "\n\t  User-Name Attribute (1), length: 9 (bogus, goes past end of packet)", verbosity(1)},
            {"values too short for their fixed fields, then a whole attribute",
             packet(1, concat({attribute(69, from_hex("0102")), attribute(26, from_hex("000009")), user})),
             header_v(34) + line("Tunnel-Password", 69, 4, "ERROR: length 2 < 3") +
                 line("Vendor-Specific", 26, 5, "ERROR: length 3 < 4") + line("User-Name", 1, 5, "bob"),
             verbosity(1)},
            {"an enterprise number cut by the capture", packet(1, attribute(26, from_hex("000009"))),
             header_v(25) + line("Vendor-Specific", 26, 5, " [|radius]"), verbosity(1), 24},
            {"a text value cut by the capture ends the walk with one marker",
             packet(1, concat({attribute(1, text("bobby")), user})),
             header_v(32) + line("User-Name", 1, 7, "") + " [|radius]", verbosity(1), 24},
            {"the same at -vv: the captured bytes' dump follows the marker",
             packet(1, concat({attribute(1, text("bobby")), user})),
             header_v(32) + line("User-Name", 1, 7, "") + " [|radius]\n\t    0x0000:  626f", verbosity(2), 24},
            {"a vendor attribute cut by the capture ends the walk with one marker",
             packet(1, concat({attribute(26, from_hex("00000009 0105 410042")), user})),
             header_v(36) + line("Vendor-Specific", 26, 11, "Vendor: Cisco (9)") + " [|radius]", verbosity(1), 28},
            {"a short vendor value cut by the capture", packet(1, concat({attribute(26, from_hex("000009")), user})),
             header_v(30) + line("Vendor-Specific", 26, 5, " [|radius]"), verbosity(1), 23},
            {"a location cut by the capture", packet(1, concat({attribute(128, from_hex("0002 6162")), user})),
             header_v(31) + line("Location-Data", 128, 6, " [|radius]"), verbosity(1), 25},
            {"a value printed without the capture's help, then a cut header",
             packet(1, concat({attribute(5, from_hex("0001")), user})),
             header_v(29) + line("NAS-Port", 5, 4, "ERROR: length 2 != 4") + " [|radius]", verbosity(1), 25},
            // The last attribute at -vv, whole and cut at several points: a
            // value the capture cuts prints one marker, then the dump of what
            // is captured of it.
            {"the last attribute at -vv", signed_request,
             signed_head + authenticator + "^:..............\n\t    0x0000:  5e3a dc9e fc01 0203 0405 0607 0809 0a0b",
             verbosity(2)},
            {"the same cut after the value's first 15 bytes", signed_request,
             signed_head + authenticator + " [|radius]\n\t    0x0000:  5e3a dc9e fc01 0203 0405 0607 0809 0a",
             verbosity(2), 42},
            {"the same cut after its first 5", signed_request,
             signed_head + authenticator + " [|radius]\n\t    0x0000:  5e3a dc9e fc", verbosity(2), 32},
            {"the same cut after its header", signed_request, signed_head + authenticator + " [|radius]", verbosity(2),
             27},
            {"the same cut inside its header", signed_request, signed_head + " [|radius]", verbosity(2), 26},
        });
}

TEST(radius, attribute_values)
{
    run_attributes({
        {"type 0 is unknown", 0, from_hex("01"), line("Unknown", 0, 3, "")},
        {"type 200 is unknown", 200, from_hex("01"), line("Unknown", 200, 3, "")},
        {"text stops at a NUL; control bytes as dots", 18, from_hex("41 0a 42 00 43"),
         line("Reply-Message", 18, 7, "A.B")},
        {"service type", 6, from_hex("00000002"), line("Service-Type", 6, 6, "Framed")},
        {"service type without a name", 6, from_hex("00000014"), line("Service-Type", 6, 6, "#20")},
        {"a value below the first named one", 7, from_hex("00000000"), line("Framed-Protocol", 7, 6, "#0")},
        {"values named from 0", 10, from_hex("00000003"), line("Framed-Routing", 10, 6, "Send&Listen")},
        {"NAS port type 43", 61, from_hex("0000002b"), line("NAS-Port-Type", 61, 6, "WIMAX-WVS")},
        {"a number of the wrong length", 5, from_hex("0001"), line("NAS-Port", 5, 4, "ERROR: length 2 != 4")},
        {"a plain number", 5, from_hex("00010000"), line("NAS-Port", 5, 6, "65536")},
        {"59 seconds", 27, from_hex("0000003b"), line("Session-Timeout", 27, 6, "59 secs")},
        {"minutes", 28, from_hex("0000003d"), line("Idle-Timeout", 28, 6, "01:01 min")},
        {"an hour", 27, from_hex("00000e10"), line("Session-Timeout", 27, 6, "01:00:00 hours")},
        {"interim interval", 85, from_hex("0001517f"), line("Acct-Interim-Interval", 85, 6, "23:59:59 hours")},
        {"tunnel type, tag unused", 64, from_hex("00000003"), line("Tunnel-Type", 64, 6, "Tag[Unused] L2TP")},
        {"tunnel medium, tagged", 65, from_hex("01000002"), line("Tunnel-Medium-Type", 65, 6, "Tag[1] IPv6")},
        {"tunnel preference", 83, from_hex("02000005"), line("Tunnel-Preference", 83, 6, "Tag[2] 5")},
        {"IPX network: NAS select", 23, from_hex("fffffffe"), line("Framed-IPX-Network", 23, 6, "NAS Select")},
        {"AppleTalk link 0", 37, from_hex("00000000"), line("Framed-AppleTalk-Link", 37, 6, "Unnumbered")},
        {"AppleTalk network 0", 38, from_hex("00000000"), line("Framed-AppleTalk-Network", 38, 6, "NAS assigned")},
        {"egress VLAN id", 56, from_hex("31000064"), line("Egress-VLANID", 56, 6, "Tagged (0x31) 100")},
        {"framed address: NAS select", 8, from_hex("fffffffe"), line("Framed-IP-Address", 8, 6, "NAS Select")},
        {"framed address: user selected", 8, from_hex("ffffffff"), line("Framed-IP-Address", 8, 6, "User Selected")},
        {"NAS address prints the address", 4, from_hex("fffffffe"), line("NAS-IP-Address", 4, 6, "255.255.255.254")},
        {"address of the wrong length", 9, from_hex("ffffff"), line("Framed-IP-Netmask", 9, 5, "ERROR: length 3 != 4")},
        {"IPv6 address", 95, frames::ipv6_address("2001:db8::1"), line("NAS-IPv6-Address", 95, 18, "2001:db8::1")},
        {"IPv6 address of the wrong length", 98, from_hex("20010db8"),
         line("Login-IPv6-Host", 98, 6, "ERROR: length 4 != 16")},
        {"IPv6 prefix with fewer bytes than its length", 97, from_hex("0040 20010db8"),
         line("Framed-IPv6-Prefix", 97, 8, "2001:db8::/64 (inconsistent prefix length)")},
        {"IPv6 prefix", 123, from_hex("0020 20010db8"), line("Delegated-IPv6-Prefix", 123, 8, "2001:db8::/32")},
        {"IPv6 prefix length above 128", 97, from_hex("0081 20010db8"),
         line("Framed-IPv6-Prefix", 97, 8, "ERROR: netmask 129 not in range (0..128)")},
        {"IPv6 prefix too long", 97, bytes(19, 0),
         line("Framed-IPv6-Prefix", 97, 21, "ERROR: length 19 not in range (2..18)")},
        {"tagged endpoint", 66, concat({from_hex("00"), text("host")}),
         line("Tunnel-Client-Endpoint", 66, 7, "Tag[Unused] host")},
        {"untagged endpoint", 67, text("host"), line("Tunnel-Server-Endpoint", 67, 6, "host")},
        {"tagged group id", 81, concat({from_hex("05"), text("g")}),
         line("Tunnel-Private-Group-ID", 81, 4, "Tag[5] g")},
        {"tunnel password", 69, concat({from_hex("01 0203"), text("pw")}),
         line("Tunnel-Password", 69, 7, "Tag[1] Salt 515 pw")},
        {"tunnel password with an unused tag", 69, concat({from_hex("40 0001")}),
         line("Tunnel-Password", 69, 5, "Tag[Unused] Salt 1 ")},
        {"tunnel password too short", 69, from_hex("0102"), line("Tunnel-Password", 69, 4, "ERROR: length 2 < 3")},
        {"egress VLAN name", 58, concat({from_hex("32"), text("v")}),
         line("Egress-VLAN-Name", 58, 4, "Untagged (0x32) v")},
        {"egress VLAN name, unknown tag", 58, concat({from_hex("33"), text("v")}),
         line("Egress-VLAN-Name", 58, 4, "Unknown tag (0x33) v")},
        {"vendor specific", 26, concat({from_hex("00000009 01 05"), from_hex("41 00 42"), from_hex("02 02")}),
         line("Vendor-Specific", 26, 13,
              "Vendor: Cisco (9)\n\t    Vendor Attribute: 1, Length: 3, Value: A.B\n\t    Vendor Attribute: 2, Length: "
              "0, Value: ")},
        {"vendor specific: unknown enterprise", 26, from_hex("0000fff0"),
         line("Vendor-Specific", 26, 6, "Vendor: Unknown (65520)")},
        {"vendor attribute length 1", 26, from_hex("00000009 0101"),
         line("Vendor-Specific", 26, 8,
              "Vendor: Cisco (9)\n\t    Vendor Attribute: 1, Length: 1 (bogus, must be >= 2)")},
        {"vendor attribute past its attribute", 26, from_hex("00000009 0109 41"),
         line("Vendor-Specific", 26, 9,
              "Vendor: Cisco (9)\n\t    Vendor Attribute: 1, Length: 9 (bogus, goes past end of vendor-specific "
              "attribute)")},
        {"vendor specific too short", 26, from_hex("000009"), line("Vendor-Specific", 26, 5, "ERROR: length 3 < 4")},
        {"event time stamp", 55, from_hex("00000000"), line("Event-Timestamp", 55, 6, "Thu Jan  1 00:00:00 1970")},
        {"event time stamp of the wrong length", 55, from_hex("00"),
         line("Event-Timestamp", 55, 3, "ERROR: length 1 != 4")},
        {"ARAP password", 70, from_hex("000102030405060708090a0b0c0d0e0f"),
         line("ARAP-Password", 70, 18, "User_challenge (0001020304050607) User_resp(08090A0B0C0D0E0F)")},
        {"ARAP features", 71, from_hex("01 06 0a0b0c0d 00000010 11121314"),
         line("ARAP-Features", 71, 16,
              "User can change password, Min password length: 6, created at: 0A0B0C0D, expires in: 00000010, "
              "Current Time: 11121314")},
        {"ARAP features: cannot change", 71, from_hex("00 06 0a0b0c0d 00000010 11121314"),
         line("ARAP-Features", 71, 16,
              "User cannot change password, Min password length: 6, created at: 0A0B0C0D, expires in: 00000010, "
              "Current Time: 11121314")},
        {"ARAP challenge response", 84, from_hex("a1a2a3a4a5a6a7a8a9"),
         line("ARAP-Challenge-Response", 84, 11, "A1A2A3A4A5A6A7A8")},
        {"ARAP challenge response too short", 84, from_hex("a1a2"),
         line("ARAP-Challenge-Response", 84, 4, "ERROR: length 2 != 8")},
        {"error cause", 101, from_hex("000000c9"),
         line("Error-Cause", 101, 6, "Error cause 201: Residual Session Context Removed")},
        {"unknown error cause", 101, from_hex("000003e7"),
         line("Error-Cause", 101, 6, "Error cause 999: Error-Cause 999 not known")},
        {"error cause of the wrong length", 101, from_hex("00c9"), line("Error-Cause", 101, 4, "Error: length 2 != 4")},
        {"feature vector", 124, from_hex("00000100 00000001"),
         line("MIP6-Feature-Vector", 124, 10, "[MIP6_INTEGRATED, PMIP6_SUPPORTED]")},
        {"empty feature vector", 124, bytes(8, 0), line("MIP6-Feature-Vector", 124, 10, "[]")},
        {"home link prefix", 125, concat({from_hex("40"), frames::ipv6_address("2001:db8::")}),
         line("MIP6-Home-Link-Prefix", 125, 19, "2001:db8::/64")},
        {"home link prefix length above 128", 125, concat({from_hex("c8"), bytes(16, 0)}),
         line("MIP6-Home-Link-Prefix", 125, 19, "ERROR: netmask 200 not in range (0..128)")},
        {"home link prefix of the wrong length", 125, from_hex("40"),
         line("MIP6-Home-Link-Prefix", 125, 3, "ERROR: length 1 != 17")},
        {"operator name", 126, concat({from_hex("31"), text("example.net")}),
         line("Operator-Name", 126, 14, "[REALM] example.net")},
        {"operator name, unknown namespace", 126, from_hex("7f41"),
         line("Operator-Name", 126, 4, "[unknown namespace 127] A")},
        {"operator name too short", 126, from_hex("31"), line("Operator-Name", 126, 3, "ERROR: length 1 < 2")},
        {"location information", 127,
         concat({from_hex("0001 01 07"), from_hex("0000000000000000"), from_hex("83aa7e8000000000"), text("GPS")}),
         line("Location-Information", 127, 25,
              "index 1, code Geospatial, entity Unknown (7), sighting time 0.000000000, time to live "
              "2208988800.000000000 (1970-01-01T00:00:00Z), method \"GPS\"")},
        {"location information too short", 127, bytes(20, 0),
         line("Location-Information", 127, 22, "ERROR: length 20 < 21")},
        {"location data", 128, concat({from_hex("0002"), text("ab")}),
         line("Location-Data", 128, 6,
              "index 2, location\n\t    0x0000:  6162                                     ab")},
        {"location data too short", 128, from_hex("0002"), line("Location-Data", 128, 4, "ERROR: length 2 < 3")},
        {"location rules", 129, concat({from_hex("8001"), bytes(8, 0), text("n")}),
         line("Basic-Location-Policy-Rules", 129, 13,
              "flags [Retransmission Allowed, MBZ-15], retention expires 0.000000000, note well \"n\"")},
        {"location rules without a note", 129, bytes(10, 0),
         line("Basic-Location-Policy-Rules", 129, 12, "flags [none], retention expires 0.000000000")},
        {"location rules too short", 129, bytes(9, 0),
         line("Basic-Location-Policy-Rules", 129, 11, "ERROR: length 9 < 10")},
        {"EAP message", 79, from_hex("02 05 0008 01 626f62"),
         line("EAP-Message", 79, 10, "Response (2), id 5, len 8\n\t\t Type Identity (1), Identity: bob")},
    });
}

TEST(radius, ports_reach_the_printer)
{
    auto frame = [](uint16_t port) {
        return frames::ethernet(
            {}, frames::ipv4({}, frames::udp({.source_port = 1024, .destination_port = port}, packet(4, {}))));
    };
    std::vector<dissect_test::dissect_case> cases;
    for (uint16_t port : {1645, 1646, 1700, 1812, 1813, 3799})
        cases.push_back({"RADIUS port",
                         {frame(port)},
                         {},
                         "IP 192.0.2.1.1024 > 192.0.2.2." + std::to_string(port) +
                             ": RADIUS, Accounting-Request (4), id: 0x07 length: 20\n"});
    dissect_test::run_cases(cases);
}

// What follows the UDP datagram inside the IP packet is never read as RADIUS.
TEST(radius, datagram_ends_the_packet)
{
    const bytes user = attribute(1, text("bob"));
    const bytes request = packet(1, concat({user, attribute(1, text("x"))}));
    const std::string udp = "IP 192.0.2.1.1024 > 192.0.2.2.1812: ";
    const std::string ip_v = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 56)\n    ";
    auto whole = [](const bytes& message) {
        return frames::ethernet(
            {}, frames::ipv4({}, frames::udp({.source_port = 1024, .destination_port = 1812}, message)));
    };
    dissect_test::run_cases({
        {"an empty datagram",
         {app_test::short_datagram_frame(1024, 1812, request, 0)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 56)\n    " + udp.substr(3) +
             " (invalid)\n"},
        {"a datagram ending inside the header",
         {app_test::short_datagram_frame(1024, 1812, request, 8)},
         {},
         udp + " (invalid)\n"},
        // A length past the datagram is malformed, however much of the
        // message the capture holds.
        {"a datagram ending inside an attribute header",
         {app_test::short_datagram_frame(1024, 1812, request, 26)},
         {.verbose = 1},
         ip_v + udp.substr(3) + header_v(26) + " (invalid)\n"},
        {"a datagram ending after an attribute",
         {app_test::short_datagram_frame(1024, 1812, request, 25)},
         {.verbose = 1},
         ip_v + udp.substr(3) + header_v(25) + " (invalid)\n"},
        {"the same cut inside the attribute by the capture",
         {.data = app_test::short_datagram_frame(1024, 1812, request, 25), .captured_length = 42 + 22},
         {.verbose = 1},
         ip_v + udp.substr(3) + header_v(25) + " (invalid)\n"},
        {"the same without -v",
         {app_test::short_datagram_frame(1024, 1812, request, 25)},
         {},
         udp + "RADIUS, Access-Request (1), id: 0x07 length: 25 (invalid)\n"},
        {"the same cut by the capture without -v",
         {.data = app_test::short_datagram_frame(1024, 1812, request, 25), .captured_length = 42 + 20},
         {},
         udp + "RADIUS, Access-Request (1), id: 0x07 length: 25 (invalid)\n"},
        {"-T radius at -vv, a length past the datagram",
         {app_test::short_datagram_frame(1024, 9999, request, 25)},
         {.verbose = 2, .packet_type = PT_RADIUS},
         ip_v + "192.0.2.1.1024 > 192.0.2.2.9999: " + header_v(25) + " (invalid)\n"},
        {"the same cut by the capture",
         {.data = app_test::short_datagram_frame(1024, 9999, request, 25), .captured_length = 42 + 21},
         {.verbose = 2, .packet_type = PT_RADIUS},
         ip_v + "192.0.2.1.1024 > 192.0.2.2.9999: " + header_v(25) + " (invalid)\n"},
        {"-T radius at -vv, a whole message cut inside its first attribute",
         {.data = whole(request), .captured_length = 42 + 23},
         {.verbose = 2, .packet_type = PT_RADIUS},
         ip_v + udp.substr(3) + header_v(28) + line("User-Name", 1, 5, " [|radius]") + "\n\t    0x0000:  62\n"},
        {"a whole message cut inside an attribute",
         {.data = whole(request), .captured_length = 42 + 22},
         {.verbose = 1},
         ip_v + udp.substr(3) + header_v(28) + line("User-Name", 1, 5, " [|radius]") + "\n"},
        {"length 0", {whole(packet(1, {}, 0))}, {}, udp + " (invalid)\n"},
        {"the header cut by the capture",
         {.data = whole(request), .captured_length = 42 + 10},
         {},
         udp + " [|radius]\n"},
        // A first fragment's end is where the capture of the datagram ends.
        {"an attribute cut by a first IPv4 fragment",
         {frames::udp_first_fragment({.source_port = 1024, .destination_port = 1812}, request, 22)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 50)\n    " + udp.substr(3) +
             header_v(28) + line("User-Name", 1, 5, " [|radius]") + "\n"},
        {"the header cut by a first IPv6 fragment",
         {frames::udp_first_fragment({.source_port = 1024, .destination_port = 1812}, request, 10, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|18) 1024 > 1812:  [|radius]\n"},
    });
}
