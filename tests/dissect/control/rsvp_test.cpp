#include "dissect/control/rsvp.h"
#include "tests/dissect/control/mpls_signalling_test_support.h"

namespace
{

// A common header (version 1, ttl 255, checksum 0x1234) before the objects;
// the length field counts them unless given.
bytes message(uint8_t type, const bytes& objects, int length = -1, uint8_t first = 0x10)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(objects.size() + 8) : static_cast<uint32_t>(length);
    return concat({{first, type, 0x12, 0x34, 255, 0}, be16(n), objects});
}

bytes object(uint8_t class_num, uint8_t c_type, const bytes& body, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(body.size() + 4) : static_cast<uint32_t>(length);
    return concat({be16(n), {class_num, c_type}, body});
}

// The header line of a message at -v 1.
std::string head(const char* name, int type, const bytes& m)
{
    return std::string("\n\tRSVPv1 ") + name + " Message (" + std::to_string(type) +
           "), Flags: [none], length: " + std::to_string(m.size()) + ", ttl: 255, checksum: 0x1234";
}

const bytes session = object(1, 7, concat({ipv4_address("10.0.0.2"), from_hex("0000 0001"), ipv4_address("10.0.0.1")}));
const std::string session_text =
    "\n\t  Session Object (1) Flags: [reject if unknown], Class-Type: Tunnel IPv4 (7), length: 16"
    "\n\t    IPv4 Tunnel EndPoint: 10.0.0.2, Tunnel ID: 0x0001, Extended Tunnel ID: 10.0.0.1";
const bytes hop = object(3, 1, concat({ipv4_address("10.0.0.1"), from_hex("00000005")}));
const std::string hop_text = "\n\t  RSVP Hop Object (3) Flags: [reject if unknown], Class-Type: IPv4 (1), length: 12"
                             "\n\t    Previous/Next Interface: 10.0.0.1, Logical Interface Handle: 0x00000005";
const bytes time_values = object(5, 1, from_hex("00007530"));
const std::string time_text = "\n\t  Time Values Object (5) Flags: [reject if unknown], Class-Type: 1 (1), length: 8"
                              "\n\t    Refresh Period: 30000ms";
const bytes label_request = object(19, 1, from_hex("00000800"));
const std::string label_request_text =
    "\n\t  Label Request Object (19) Flags: [reject if unknown], Class-Type: without label range (1), length: 8"
    "\n\t    L3 Protocol ID: IPv4";
const bytes session_attribute = object(207, 7, concat({from_hex("07070404"), frames::text("lsp1")}));
const std::string session_attribute_text =
    "\n\t  Session Attribute Object (207) Flags: [ignore and forward if unknown], Class-Type: Tunnel IPv4 (7), "
    "length: 12"
    "\n\t    Session Name: lsp1"
    "\n\t    Setup Priority: 7, Holding Priority: 7, Flags: [SE Style] (0x4)";
const bytes sender_template = object(11, 7, concat({ipv4_address("10.0.0.1"), from_hex("0000 0001")}));
const std::string sender_template_text =
    "\n\t  Sender Template Object (11) Flags: [reject if unknown], Class-Type: Tunnel IPv4 (7), length: 12"
    "\n\t    IPv4 Tunnel Sender Address: 10.0.0.1, LSP-ID: 0x0001";
// Token bucket: 125000 bytes/s, 1000 bytes, peak 250000 bytes/s, 64, 1500.
const bytes tspec = object(12, 2, from_hex("00000007 01000006 7f000005 47f42400 447a0000 48742400 00000040 000005dc"));
const std::string tspec_text =
    "\n\t  Sender TSpec Object (12) Flags: [reject if unknown], Class-Type: IntServ (2), length: 36"
    "\n\t    Msg-Version: 0, length: 28"
    "\n\t    Service Type: Default/Global Information (1), break bit not set, Service length: 24"
    "\n\t      Parameter ID: Token Bucket TSpec (127), length: 20, Flags: [0x00]"
    "\n\t\tToken Bucket Rate: 1 Mbps\n\t\tToken Bucket Size: 1000 bytes\n\t\tPeak Data Rate: 2 Mbps"
    "\n\t\tMinimum Policed Unit: 64 bytes\n\t\tMaximum Packet Size: 1500 bytes";
const bytes ero = object(20, 1, from_hex("0108 0a000002 2000"));
const std::string ero_text = "\n\t  ERO Object (20) Flags: [reject if unknown], Class-Type: IPv4 (1), length: 12"
                             "\n\t    Subobject Type: IPv4 prefix, length 8, Strict, 10.0.0.2/32, Flags: [none]";

const bytes path =
    message(1, concat({session, hop, time_values, ero, label_request, session_attribute, sender_template, tspec}));
const std::string path_text = head("Path", 1, path) + session_text + hop_text + time_text + ero_text +
                              label_request_text + session_attribute_text + sender_template_text + tspec_text;

// Object lines of the scope (class 7) and label (class 16) objects.
const std::string scope_line = "\n\t  Scope Object (7) Flags: [reject if unknown], Class-Type: Unknown (1), length: 8";

} // namespace

TEST(rsvp, messages)
{
    const bytes scope_body = from_hex("0a000001");
    const bytes scope_message = message(2, object(7, 1, scope_body));
    const bytes unknown_type = message(9, from_hex("01020304"));
    const bytes refresh_capable = message(20, {}, -1, 0x11);
    run(rsvp_print,
        {
            {"a Path message in one line, with the caller's length",
             path,
             "RSVPv1 Path Message, length: 500",
             {},
             {},
             500},
            {"every object of a Path message", path, path_text, verbosity(1)},
            {"seven bytes captured", path, " [|rsvp]", {}, 7},
            {"seven bytes captured, -v 2", path, " [|rsvp]", verbosity(2), 7},
            // The bytes after the declared end are there, and not read.
            {"a datagram of seven bytes", path, " (invalid)", {}, {}, 7},
            {"a datagram of seven bytes, five captured", path, " (invalid)", {}, 5, 7},
            {"version 2", message(1, {}, -1, 0x20), "ERROR: RSVP version 2 packet not supported"},
            {"an unnamed message type", unknown_type, "RSVPv1 unknown (9) Message, length: 12"},
            {"an unnamed message type, -v 1", unknown_type,
             "\n\tRSVPv1 unknown, type: 9 Message (9), Flags: [none], length: 12, ttl: 255, checksum: 0x1234" +
                 hex_lines("\n\t    ", from_hex("01020304")),
             verbosity(1)},
            {"header flags", refresh_capable,
             "\n\tRSVPv1 Hello Message (20), Flags: [Refresh reduction capable], length: 8, ttl: 255, checksum: 0x1234",
             verbosity(1)},
            // Held to its datagram: no object is read from the bytes after it.
            {"a header length beyond the datagram",
             concat({message(1, time_values, 24), time_values}),
             "\n\tRSVPv1 Path Message (1), Flags: [none], length: 24, ttl: 255, checksum: 0x1234"
             "ERROR: common header too large 24 > 16",
             verbosity(1),
             {},
             16},
            {"a header length below the header", message(1, {}, 4),
             "\n\tRSVPv1 Path Message (1), Flags: [none], length: 4, ttl: 255, checksum: 0x1234"
             "ERROR: common header too short 4 < 8",
             verbosity(1)},
            {"an undecoded class dumps its body once at -v 1", scope_message,
             head("Resv", 2, scope_message) + scope_line + hex_lines("\n\t    ", scope_body), verbosity(1)},
            {"and once at -v 2", scope_message,
             head("Resv", 2, scope_message) + scope_line + hex_lines("\n\t    ", scope_body), verbosity(2)},
        });
}

TEST(rsvp, object_walk_errors)
{
    const bytes odd = message(1, concat({object(5, 1, from_hex("0000"), 6), time_values}));
    const bytes zero = message(1, concat({object(5, 1, {}, 0), time_values}));
    const bytes past = message(1, object(5, 1, from_hex("00007530"), 12));
    const bytes two_left = message(1, concat({time_values, from_hex("0000")}));
    const bytes cut = message(1, concat({time_values, session}));
    auto line = [](const bytes& m) { return head("Path", 1, m); };
    run(rsvp_print,
        {
            {"an object length not a multiple of 4", odd,
             line(odd) + "\n\t  ERROR: object header size 6 not a multiple of 4", verbosity(1)},
            {"an object length below its header", zero, line(zero) + "\n\t  ERROR: object header too short 0 < 4",
             verbosity(1)},
            {"an object that runs past the message", past,
             line(past) + "\n\t  Time Values Object (5) Flags: [reject if unknown], Class-Type: 1 (1), length: 12"
                          "\n\t  ERROR: object goes past end of objects TLV",
             verbosity(1)},
            {"two bytes after the last object", two_left, line(two_left) + time_text, verbosity(1)},
            {"an object cut short in the capture", cut,
             line(cut) + time_text +
                 "\n\t  Session Object (1) Flags: [reject if unknown], Class-Type: Tunnel IPv4 (7), length: 16 [|rsvp]",
             verbosity(1), cut.size() - 2},
        });
}

TEST(rsvp, bundle)
{
    const bytes first = message(1, time_values);
    const bytes second = message(2, time_values, 40);
    const bytes bundle = message(12, concat({first, second}));
    const bytes ragged = concat({message(12, concat({first, from_hex("10020000")})), from_hex("ff00 0008")});
    run(rsvp_print, {
                        {"a sub-message longer than the rest of the bundle", bundle,
                         "\n\tRSVPv1 Bundle Message (12), Flags: [none], length: 40, ttl: 255, checksum: 0x1234"
                         "\n\t  RSVPv1 Path Message (1), Flags: [none], length: 16, ttl: 255, checksum: 0x1234"
                         "\n\t    Time Values Object (5) Flags: [reject if unknown], Class-Type: 1 (1), length: 8"
                         "\n\t      Refresh Period: 30000ms"
                         "\n\t  RSVPv1 Resv Message (2), Flags: [none], length: 40, ttl: 255, checksum: 0x1234"
                         "ERROR: common header too large 40 > 16",
                         verbosity(1)},
                        {"a sub-message header the bundle cuts short", ragged,
                         "\n\tRSVPv1 Bundle Message (12), Flags: [none], length: 28, ttl: 255, checksum: 0x1234"
                         "\n\t  RSVPv1 Path Message (1), Flags: [none], length: 16, ttl: 255, checksum: 0x1234"
                         "\n\t    Time Values Object (5) Flags: [reject if unknown], Class-Type: 1 (1), length: 8"
                         "\n\t      Refresh Period: 30000ms (invalid)",
                         verbosity(1)},
                    });
}

TEST(rsvp, objects)
{
    auto in_path = [](const bytes& obj) { return message(1, obj); };
    auto line = [](const bytes& m) { return head("Path", 1, m); };
    struct row {
        const char* what;
        bytes obj;
        std::string text;
        int verbose = 1;
    };
    const bytes integrity_body = from_hex("80 00 0102 03040506 00000001 00000002 aaaaaaaa bbbbbbbb cccccccc dddddddd");
    const bytes label8 = from_hex("00000011 00000022");
    const bytes hop12 = concat({ipv4_address("10.0.0.1"), from_hex("00000005 00000000")});
    const std::vector<row> rows = {
        {"an INTEGRITY object too short", object(4, 1, bytes(28, 0)),
         "\n\t  Integrity Object (4) Flags: [reject if unknown], Class-Type: Unknown (1), length: 32"
         "\n\t  ERROR: object is too short"},
        {"an INTEGRITY object", object(4, 1, integrity_body),
         "\n\t  Integrity Object (4) Flags: [reject if unknown], Class-Type: Unknown (1), length: 36"
         "\n\t    Key-ID 0x010203040506, Sequence 0x0000000100000002, Flags [Handshake]"
         "\n\t    MD5-sum 0xaaaaaaaabbbbbbbbccccccccdddddddd  (unchecked)"},
        {"a label per word", object(16, 1, label8),
         "\n\t  Label Object (16) Flags: [reject if unknown], Class-Type: Label (1), length: 12\n\t    Label: 17"
         "\n\t    Label: 34"},
        {"and the body dumped at -v 2", object(16, 1, label8),
         "\n\t  Label Object (16) Flags: [reject if unknown], Class-Type: Label (1), length: 12\n\t    Label: 17"
         "\n\t    Label: 34" +
             hex_lines("\n\t    ", label8),
         2},
        {"a generalized label", object(16, 2, from_hex("00010002")),
         "\n\t  Label Object (16) Flags: [reject if unknown], Class-Type: Generalized Label (2), length: 8"
         "\n\t    Generalized Label: 65538"},
        {"an RSVP Hop with more than it decodes", object(3, 1, hop12),
         "\n\t  RSVP Hop Object (3) Flags: [reject if unknown], Class-Type: IPv4 (1), length: 16"
         "\n\t    Previous/Next Interface: 10.0.0.1, Logical Interface Handle: 0x00000005" +
             hex_lines("\n\t    ", hop12)},
        {"an IPv6 error object names no Diffserv error", object(6, 2, concat({bytes(16, 0), from_hex("01 1c 0002")})),
         "\n\t  Error Spec Object (6) Flags: [reject if unknown], Class-Type: IPv6 (2), length: 24"
         "\n\t    Error Node Address: ::, Flags: [0x01]\n\t    Error Code: Diffserv TE Error (28)"},
        {"an IPv4 error object does", object(6, 1, from_hex("0a000001 00 1c 0002")),
         "\n\t  Error Spec Object (6) Flags: [reject if unknown], Class-Type: IPv4 (1), length: 12"
         "\n\t    Error Node Address: 10.0.0.1, Flags: [0x00]\n\t    Error Code: Diffserv TE Error (28)"
         ", Error Value: Unsupported CT (2)"},
        {"an ERO IPv4 subobject of length 12", concat({object(20, 1, from_hex("010c 0a000002 2000 00000000")), hop}),
         "\n\t  ERO Object (20) Flags: [reject if unknown], Class-Type: IPv4 (1), length: 16"
         "\n\t    Subobject Type: IPv4 prefix, length 12 ERROR: length != 8 (invalid)"},
        {"an ERO IPv6 subobject, then a label subobject",
         object(20, 1, concat({{0x02, 20}, bytes(18, 0), from_hex("0308 0101 00000010")})),
         "\n\t  ERO Object (20) Flags: [reject if unknown], Class-Type: IPv4 (1), length: 32"
         "\n\t    Subobject Type: IPv6 prefix, length 20"
         "\n\t    Subobject Type: Label, length 8, Flags: [Global] (0x1), Class-Type: IPv4 (1), 16"},
        {"an RRO subobject past its object", object(21, 1, from_hex("8110 0a000002 2000")),
         "\n\t  RRO Object (21) Flags: [reject if unknown], Class-Type: IPv4 (1), length: 12"
         "\n\t    Subobject Type: IPv4 prefix, length 16"
         "\n\t    ERROR: ERO subobject length > object length"},
        {"a prefix length of 24", object(20, 1, from_hex("8108 0a000002 1800")),
         "\n\t  ERO Object (20) Flags: [reject if unknown], Class-Type: IPv4 (1), length: 12"
         "\n\t    Subobject Type: IPv4 prefix, length 8 ERROR: Prefix length 24 != 32 (invalid)"},
        {"an Integrated Services parameter of the wrong length",
         object(9, 2, from_hex("00000007 05000006 7f000004 00000000 00000000 00000000 00000000 08000001 ffffffff")),
         "\n\t  Flowspec Object (9) Flags: [reject if unknown], Class-Type: IntServ (2), length: 40"
         "\n\t    Msg-Version: 0, length: 28"
         "\n\t    Service Type: Controlled Load (5), break bit not set, Service length: 24"
         "\n\t      Parameter ID: Token Bucket TSpec (127), length: 16, Flags: [0x00]"
         "\n\t      Parameter ID: Minimum path latency (8), length: 4, Flags: [0x00] (invalid)"},
        {"one running past its service is not read from the next; the next service follows",
         object(9, 2, from_hex("00000008 05000002 7f000005 ffffffff 02000004 0a000001 000005dc 04000001 00000005")),
         "\n\t  Flowspec Object (9) Flags: [reject if unknown], Class-Type: IntServ (2), length: 40"
         "\n\t    Msg-Version: 0, length: 32"
         "\n\t    Service Type: Controlled Load (5), break bit not set, Service length: 8"
         "\n\t      Parameter ID: Token Bucket TSpec (127), length: 20, Flags: [0x00]"
         "\n\t    Service Type: Guaranteed Service (2), break bit not set, Service length: 16"
         "\n\t      Parameter ID: Composed MTU (10), length: 4, Flags: [0x00]\n\t\tComposed MTU: 1500 bytes"
         "\n\t      Parameter ID: IS hop cnt (4), length: 4, Flags: [0x00]\n\t\tIS hop count: 5"},
        {"reserved capability bits", object(134, 1, from_hex("00000009")),
         "\n\t  Capability Object (134) Flags: [ignore silently if unknown], Class-Type: 1 (1), length: 8"
         "\n\t    [reserved=0x00000008 must be zero]\n\t    Flags: [RecoveryPath Srefresh Capable]"},
        {"an ATM label request that can merge", object(19, 2, from_hex("0000 0800 8001 0020 0002 0100")),
         "\n\t  Label Request Object (19) Flags: [reject if unknown], Class-Type: with ATM label range (2), length: 16"
         "\n\t    L3 Protocol ID: IPv4, merge capability\n\t    Minimum VPI/VCI: 1/32\n\t    Maximum VPI/VCI: 2/256"},
        {"one that cannot", object(19, 2, from_hex("0000 0800 0001 0020 0002 0100")),
         "\n\t  Label Request Object (19) Flags: [reject if unknown], Class-Type: with ATM label range (2), length: 16"
         "\n\t    L3 Protocol ID: IPv4,no merge capability\n\t    Minimum VPI/VCI: 1/32\n\t    Maximum VPI/VCI: 2/256"},
        {"a generalized label request", object(19, 4, from_hex("02 33 0021")),
         "\n\t  Label Request Object (19) Flags: [reject if unknown], Class-Type: Generalized Label (4), length: 8"
         "\n\t    LSP Encoding Type: Ethernet V2/DIX (2)"
         "\n\t    Switching Type: Layer-2 Switch Capable (51), Payload ID: Ethernet PHY (0x0021)"},
        {"an IPv6 P2MP session", object(1, 14, concat({from_hex("00000001 0000 0002"), bytes(16, 0)})),
         "\n\t  Session Object (1) Flags: [reject if unknown], Class-Type: IPv6 P2MP LSP Tunnel (14), length: 28"
         "\n\t    IPv6 P2MP LSP ID: 0x00000001, Tunnel ID: 0x0002, Extended Tunnel ID: ::"},
        {"a label set range", object(36, 1, from_hex("02000001 00000010 00000020")),
         "\n\t  Label Set Object (36) Flags: [reject if unknown], Class-Type: 1 (1), length: 16"
         "\n\t    Action: Inclusive range (2), Label type: 1\n\t    Start range: 16, End range: 32"},
        {"a label set range too short", object(36, 1, from_hex("02000001 00000010")),
         "\n\t  Label Set Object (36) Flags: [reject if unknown], Class-Type: 1 (1), length: 12"
         "\n\t    Action: Inclusive range (2), Label type: 1\n\t  ERROR: object is too short"},
        {"a fast reroute", object(205, 1, from_hex("07 00 10 00 47f42400 00000001 00000002 00000003")),
         "\n\t  Fast Re-Route Object (205) Flags: [ignore and forward if unknown], Class-Type: 1 (1), length: 24"
         "\n\t    Setup Priority: 7, Holding Priority: 0, Hop-limit: 16, Bandwidth: 1 Mbps"
         "\n\t    Include-any: 0x00000001, Exclude-any: 0x00000002, Include-all: 0x00000003"},
        {"a session name longer than its object", object(207, 7, from_hex("07070408 6c737031")),
         "\n\t  Session Attribute Object (207) Flags: [ignore and forward if unknown], Class-Type: Tunnel IPv4 (7), "
         "length: 12\n\t  ERROR: object is too short"},
        {"a Generalized UNI",
         object(229, 1, concat({from_hex("0008 01 01"), ipv4_address("192.0.2.1"), from_hex("0008 05 00 07000000")})),
         "\n\t  Generalized UNI Object (229) Flags: [ignore and forward if unknown], Class-Type: 1 (1), length: 20"
         "\n\t    Subobject Type: Source TNA address (1), AF: IPv4 (1), length: 8"
         "\n\t      UNI IPv4 TNA address: 192.0.2.1"
         "\n\t    Subobject Type: Service level (5), AF: Reserved (0), length: 8"
         "\n\t      Service level: 7"},
        {"a Generalized UNI subobject too short for its type", object(229, 1, from_hex("0004 04 00")),
         "\n\t  Generalized UNI Object (229) Flags: [ignore and forward if unknown], Class-Type: 1 (1), length: 8"
         "\n\t    Subobject Type: Egress label (4), AF: Reserved (0), length: 4"
         "\n\t  ERROR: sub-object is too short"},
        {"properties", object(204, 1, from_hex("0001 0000 0104 abcd")),
         "\n\t  Properties Object (204) Flags: [ignore and forward if unknown], Class-Type: 1 (1), length: 12"
         "\n\t    TLV count: 1, padding bytes: 0\n\t      Cos TLV (0x01), length: 4" +
             hex_lines("\n\t\t", from_hex("abcd"))},
        {"message identifiers", object(25, 1, from_hex("01000002 00000010")),
         "\n\t  Message ID List Object (25) Flags: [reject if unknown], Class-Type: 1 (1), length: 12"
         "\n\t    Flags [0x01], epoch: 2\n\t      Message-ID 0x00000010 (16)"},
        {"a detour", object(63, 7, concat({ipv4_address("10.0.0.1"), ipv4_address("10.0.0.9")})),
         "\n\t  Detour Object (63) Flags: [reject if unknown], Class-Type: Tunnel IPv4 (7), length: 12"
         "\n\t    PLR-ID: 10.0.0.1, Avoid-Node-ID: 10.0.0.9"},
        {"only whole pairs of a detour",
         object(63, 7, concat({ipv4_address("10.0.0.1"), ipv4_address("10.0.0.9"), ipv4_address("10.0.0.5")})),
         "\n\t  Detour Object (63) Flags: [reject if unknown], Class-Type: Tunnel IPv4 (7), length: 16"
         "\n\t    PLR-ID: 10.0.0.1, Avoid-Node-ID: 10.0.0.9"},
        {"administrative status", object(196, 1, from_hex("80000002")),
         "\n\t  Administrative Status Object (196) Flags: [ignore and forward if unknown], Class-Type: 1 (1), "
         "length: 8\n\t    Flags [Reflect, Admin-down]"},
        {"an undecoded C-type", object(8, 2, from_hex("0000000a")),
         "\n\t  Style Object (8) Flags: [reject if unknown], Class-Type: Unknown (2), length: 8" +
             hex_lines("\n\t    ", from_hex("0000000a"))},
    };
    for (const row& r : rows) {
        const bytes m = in_path(r.obj);
        run(rsvp_print, {{r.what, m, line(m) + r.text, verbosity(r.verbose)}});
    }
}

TEST(rsvp, cuts_are_marked)
{
    control_test::expect_cuts_marked(rsvp_print, path, " [|rsvp]");
}

TEST(rsvp, reached_over_ipv4_and_ipv6)
{
    const bytes over_ipv4 = frames::ethernet({}, frames::ipv4({.protocol = 46}, path));
    const bytes over_ipv6 = frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 46}, path));
    const std::string line = "RSVPv1 Path Message, length: " + std::to_string(path.size()) + "\n";
    for (const bytes& frame : {over_ipv4, over_ipv6}) {
        dissect_test::runner r;
        const std::string text = r.dissect({frame});
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), line.size())), line) << text;
    }
    // A first fragment's end is where the capture of the message ends.
    dissect_test::run_cases({
        {"a first IPv4 fragment ending inside the objects",
         {frames::ip_first_fragment(46, path, 40)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto RSVP (46), length 60)\n    192.0.2.1 > 192.0.2.2: " +
             head("Path", 1, path) + session_text + hop_text +
             "\n\t  Time Values Object (5) Flags: [reject if unknown], Class-Type: 1 (1), length: 8 [|rsvp]\n"},
        {"a first IPv6 fragment ending after the common header",
         {frames::ip_first_fragment(46, path, 8, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 16) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|8) " +
             head("Path", 1, path) + " [|rsvp]\n"},
    });
}
