#include "dissect/app/dhcp6.h"
#include "dissect/core/unwind.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::be16;
using app_test::be32;
using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

bytes ip6(const std::string& address)
{
    return frames::ipv6_address(address);
}

bytes opt(uint16_t code, const bytes& data)
{
    return concat({be16(code), be16(static_cast<uint32_t>(data.size())), data});
}

// A client/server message with the transaction id 0x1a2b3c.
bytes message(uint8_t type, const bytes& options)
{
    return concat({{type, 0x1a, 0x2b, 0x3c}, options});
}

bytes relay(uint8_t type, const std::string& link, const std::string& peer, const bytes& options)
{
    return concat({{type, 0}, ip6(link), ip6(peer), options});
}

const bytes duid_llt = from_hex("0001 0001 00000001 0a0b0c0d0e0f");
const std::string reply_head = "dhcp6 reply (xid=1a2b3c";

// A reply holding one option, and the text that option prints inside it.
payload_case one_option(const char* what, const bytes& option, const std::string& shown)
{
    return {what, message(7, option), reply_head + " " + shown + ")", verbosity(1)};
}

} // namespace

TEST(dhcp6, messages)
{
    const bytes solicit = message(
        1, concat({opt(1, duid_llt), opt(3, from_hex("00000001 00000000 00000000")), opt(8, from_hex("0000"))}));
    app_test::run(
        dhcp6_print,
        {
            {"solicit", solicit, "dhcp6 solicit"},
            {"solicit at -v", solicit,
             "dhcp6 solicit (xid=1a2b3c (client-ID hwaddr/time type 1 time 1 0a0b0c0d0e0f) (IA_NA IAID:1 T1:0 T2:0)"
             " (elapsed-time 0))",
             verbosity(1)},
            {"advertise", message(2, {}), "dhcp6 advertise"},
            {"request", message(3, {}), "dhcp6 request (xid=1a2b3c)", verbosity(1)},
            {"confirm", message(4, {}), "dhcp6 confirm"},
            {"renew", message(5, {}), "dhcp6 renew"},
            {"rebind", message(6, {}), "dhcp6 rebind"},
            {"reply", message(7, {}), "dhcp6 reply"},
            {"release", message(8, {}), "dhcp6 release"},
            {"decline", message(9, {}), "dhcp6 decline"},
            {"reconfigure", message(10, {}), "dhcp6 reconfigure"},
            {"information request", message(11, {}), "dhcp6 inf-req"},
            {"relay forward", relay(12, "2001:db8::1", "fe80::1", {}), "dhcp6 relay-fwd"},
            {"relay reply", relay(13, "2001:db8::1", "fe80::1", {}),
             "dhcp6 relay-reply (linkaddr=2001:db8::1 peeraddr=fe80::1)", verbosity(1)},
            {"lease query", message(14, {}), "dhcp6 leasequery"},
            {"lease query reply", message(15, {}), "dhcp6 leasequery-reply (xid=1a2b3c)", verbosity(1)},
            {"unnamed type", message(99, {}), "dhcp6 msgtype-99 (xid=1a2b3c)", verbosity(1)},
            {"shorter than its header", from_hex("01 1a2b"), "dhcp6 (invalid)"},
            {"header cut by the capture", message(1, {}), "dhcp6 [|dhcp6]", {}, 3},
            {"relay header cut by the capture", relay(12, "2001:db8::1", "fe80::1", {}),
             "dhcp6 relay-fwd (linkaddr=2001:db8::1 [|dhcp6]", verbosity(1), 20},
            {"relay header past the message, the bytes after it captured",
             relay(12, "2001:db8::1", "fe80::1", {}),
             "dhcp6 relay-fwd (linkaddr=2001:db8::1 (invalid)",
             verbosity(1),
             {},
             20},
        });
}

TEST(dhcp6, options)
{
    const bytes ia_addr = opt(5, concat({ip6("2001:db8::10"), be32(7200), be32(7500)}));
    const std::string ia_addr_text = "(IA_ADDR 2001:db8::10 pltime:7200 vltime:7500)";
    const bytes auth_head = from_hex("01 00 0001000200030004");
    app_test::run(
        dhcp6_print,
        {
            one_option("DUID by enterprise number", opt(2, from_hex("0002 00000009 0102")),
                       "(server-ID enterprise 9 0102)"),
            one_option("DUID by link-layer address", opt(1, from_hex("0003 0001 0a0b0c0d0e0f")),
                       "(client-ID hwaddr type 1 0a0b0c0d0e0f)"),
            one_option("DUID as a UUID", opt(1, concat({from_hex("0004"), bytes(16, 0x5a)})),
                       "(client-ID uuid 5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a)"),
            one_option("DUID as a UUID of the wrong size", opt(1, from_hex("0004 0102")), "(client-ID uuid  ?)"),
            one_option("DUID of an unknown type", opt(1, from_hex("0009 0102")), "(client-ID type 9)"),
            one_option("DUID too short for its type", opt(1, from_hex("0001 0001 0000")), "(client-ID ?)"),
            one_option("DUID without a type", opt(1, from_hex("00")), "(client-ID ?)"),
            one_option("IA_NA holding an address", opt(3, concat({from_hex("00000001 00000e10 00001518"), ia_addr})),
                       "(IA_NA IAID:1 T1:3600 T2:5400 " + ia_addr_text + ")"),
            one_option("IA_NA too short", opt(3, from_hex("00000001")), "(IA_NA ?)"),
            one_option("address holding a status",
                       opt(5, concat({ip6("2001:db8::10"), be32(1), be32(2), opt(13, be16(0))})),
                       "(IA_ADDR 2001:db8::10 pltime:1 vltime:2 (status-code Success))"),
            one_option("temporary addresses", opt(4, concat({be32(5), ia_addr})),
                       "(IA_TA IAID:5 " + ia_addr_text + ")"),
            one_option("temporary addresses too short", opt(4, from_hex("000005")), "(IA_TA ?)"),
            one_option("delegated prefix",
                       opt(25, concat({from_hex("00000001 00000000 00000000"),
                                       opt(26, concat({be32(100), be32(200), {56}, ip6("2001:db8:100::")}))})),
                       "(IA_PD IAID:1 T1:0 T2:0 (IA_PD-prefix 2001:db8:100::/56 pltime:100 vltime:200))"),
            one_option("prefix too short", opt(26, bytes(24, 0)), "(IA_PD-prefix ?)"),
            one_option("option request", opt(6, from_hex("0017 0018 0038 00c8")),
                       "(option-request DNS-server DNS-search-list NTP-server opt_200)"),
            one_option("option request of odd length", opt(6, from_hex("0017 00")), "(option-request ?)"),
            one_option("echo request", opt(43, from_hex("0017")), "(Echo-request-option DNS-server)"),
            one_option("preference", opt(7, from_hex("ff")), "(preference 255)"),
            one_option("elapsed time of length 3", opt(8, from_hex("000000")), "(elapsed-time ?)"),
            one_option("lifetime", opt(32, be32(3600)), "(lifetime 3600)"),
            one_option("client time of the wrong size", opt(46, be16(1)), "(Clt-time ?)"),
            one_option("status code with its message", opt(13, concat({be16(2), text("none left")})),
                       "(status-code NoAddrsAvail)"),
            one_option("status code without a name", opt(13, be16(20)), "(status-code code20)"),
            one_option("status code above 255", opt(13, be16(300)), "(status-code INVALID code)"),
            one_option("status code too short", opt(13, from_hex("00")), "(status-code ?)"),
            one_option("rapid commit", opt(14, {}), "(rapid-commit)"),
            one_option("reconfigure accept", opt(20, {}), "(reconfigure-accept)"),
            one_option("user class", opt(15, concat({be16(3), text("abc"), be16(2), text("de")})),
                       "(user-class abc,de)"),
            one_option("user class whose first item claims too much", opt(15, concat({be16(9), text("abc")})),
                       "(user-class  ?)"),
            one_option("user class whose second item claims too much",
                       opt(15, concat({be16(3), text("abc"), be16(9), text("d")})), "(user-class abc, ?)"),
            one_option("user class with a byte left over", opt(15, concat({be16(3), text("abc"), {0}})),
                       "(user-class abc ?)"),
            one_option("SZTP redirect", opt(136, concat({be16(5), text("https")})), "(SZTP-redirect https)"),
            one_option("interface ID of 4 bytes", opt(18, text("eth0")), "(interface-ID 65746830...)"),
            one_option("interface ID of 12 bytes", opt(18, from_hex("0102030405060708090a0b0c")),
                       "(interface-ID 0102030405060708090a...)"),
            one_option("subscriber ID", opt(38, from_hex("aa")), "(Subscriber-ID aa...)"),
            one_option("remote ID", opt(37, concat({be32(9), from_hex("aabbcc")})), "(Remote-ID 9 aabbcc...)"),
            one_option("remote ID too short", opt(37, from_hex("000009")), "(Remote-ID ?)"),
            one_option("relay data for a lease query", opt(47, concat({ip6("2001:db8::1"), from_hex("0c00")})),
                       "(LQ-relay-data 2001:db8::1 0c00...)"),
            one_option("reconfigure for renew", opt(19, {5}), "(reconfigure-message for renew)"),
            one_option("reconfigure for information", opt(19, {11}), "(reconfigure-message for inf-req)"),
            one_option("reconfigure for something else", opt(19, {7}), "(reconfigure-message for ??\?(07))"),
            one_option("reconfigure of the wrong size", opt(19, {5, 5}), "(reconfigure-message ?)"),
            one_option("search list", opt(24, from_hex("07 6578616d706c65 03 636f6d 00 01 61 00")),
                       "(DNS-search-list example.com. a.)"),
            one_option("SIP server domains", opt(21, from_hex("03 736970 00")), "(SIP-servers-domain sip.)"),
            one_option("DNS servers", opt(23, concat({ip6("2001:db8::53"), ip6("2001:db8::54")})),
                       "(DNS-server 2001:db8::53 2001:db8::54)"),
            one_option("DNS servers of a wrong length", opt(23, bytes(17, 0)), "(DNS-server ?)"),
            one_option("SNTP servers", opt(31, ip6("2001:db8::7b")), "(SNTP-servers 2001:db8::7b)"),
            one_option("time zone", opt(41, concat({text("EST5EDT"), {0, 'x'}})), "(POSIX-timezone EST5EDT)"),
            one_option("time zone too short", opt(41, text("UTC")), "(POSIX-timezone ?)"),
            one_option("time zone database", opt(42, text("Europe/Paris")), "(POSIX-tz-database Europe/Paris)"),
            one_option("MUD URL", opt(112, text("https://m")), "(MUD-URL https://m)"),
            one_option("boot file URL", opt(59, text("tftp://x")), "(Bootfile-URL tftp://x)"),
            one_option("lease query by address", opt(44, concat({{1}, ip6("2001:db8::1"), opt(6, from_hex("0017"))})),
                       "(Lease-query by-address 2001:db8::1 (option-request DNS-server))"),
            one_option("lease query by client", opt(44, concat({{2}, ip6("::")})), "(Lease-query by-clientID ::)"),
            one_option("lease query of another type", opt(44, concat({{3}, ip6("::")})), "(Lease-query type_3 ::)"),
            one_option("lease query too short", opt(44, bytes(16, 0)), "(Lease-query ?)"),
            one_option("client data", opt(45, opt(46, be32(10))), "(LQ-client-data (Clt-time 10))"),
            one_option("empty client data", opt(45, {}), "(LQ-client-data)"),
            one_option(
                "NTP servers",
                opt(56, concat({opt(1, ip6("2001:db8::123")), opt(2, ip6("ff05::101")),
                                opt(3, from_hex("03 6e7470 07 6578616d706c65 00")), opt(1, be32(1)), opt(9, {})})),
                "(NTP-server subopt:1 2001:db8::123 subopt:2 ff05::101 subopt:3 ntp.example. subopt:1 ? subopt:9 ?)"),
            one_option("NTP servers after a sub-option of an unknown kind",
                       opt(56, concat({opt(9, from_hex("abcd")), opt(1, ip6("2001:db8::123"))})),
                       "(NTP-server subopt:9 ? subopt:1 2001:db8::123)"),
            one_option("NTP server too short", opt(56, be16(1)), "(NTP-server ?)"),
            one_option("AFTR name", opt(64, from_hex("04 61667472 07 6578616d706c65 00")), "(AFTR-Name aftr.example)"),
            one_option("AFTR name with a label past the option", opt(64, from_hex("04 616674 00")), "(AFTR-Name  ?)"),
            one_option("AFTR name too short", opt(64, from_hex("0000")), "(AFTR-Name ?)"),
            one_option("options shown by name only",
                       concat({opt(12, ip6("::1")), opt(16, from_hex("00000009")), opt(17, from_hex("00000009")),
                               opt(39, from_hex("00")), opt(300, from_hex("01"))}),
                       "(server-unicast) (vendor-class) (vendor-specific-info) (Client-FQDN) (opt_300)"),
            one_option(
                "delayed authentication",
                opt(11,
                    concat(
                        {{2}, auth_head, from_hex("abcd 00000005"), from_hex("01020304 05060708 090a0b0c 0d0e0f10")})),
                "(authentication proto: delayed, alg: HMAC-MD5, RDM: mono, RD: 0001 0002 0003 0004, realm: abcd,"
                " key ID: 00000005, HMAC-MD5: 01020304 05060708 090a0b0c 0d0e0f10)"),
            one_option("delayed authentication without a realm",
                       opt(11, concat({{2}, auth_head, be32(5), bytes(16, 0)})),
                       "(authentication proto: delayed, alg: HMAC-MD5, RDM: mono, RD: 0001 0002 0003 0004,"
                       " key ID: 00000005, HMAC-MD5: 00000000 00000000 00000000 00000000)"),
            one_option("delayed authentication without information", opt(11, concat({{2}, auth_head})),
                       "(authentication proto: delayed, alg: HMAC-MD5, RDM: mono, RD: 0001 0002 0003 0004)"),
            one_option("delayed authentication with too little information", opt(11, concat({{2}, auth_head, be32(5)})),
                       "(authentication proto: delayed, alg: HMAC-MD5, RDM: mono, RD: 0001 0002 0003 0004 ?\?)"),
            one_option(
                "reconfigure key",
                opt(11, concat({{3}, auth_head, {1}, from_hex("01020304 05060708 090a0b0c 0d0e0f10")})),
                "(authentication proto: reconfigure, alg: HMAC-MD5, RDM: mono, RD: 0001 0002 0003 0004 reconfig-key"
                " value: 01020304 05060708 090a0b0c 0d0e0f10)"),
            one_option(
                "reconfigure HMAC", opt(11, concat({{3}, auth_head, {2}, bytes(16, 0)})),
                "(authentication proto: reconfigure, alg: HMAC-MD5, RDM: mono, RD: 0001 0002 0003 0004 type: HMAC-MD5"
                " value: 00000000 00000000 00000000 00000000)"),
            one_option("reconfigure of another type", opt(11, concat({{3}, auth_head, {7}, bytes(16, 0)})),
                       "(authentication proto: reconfigure, alg: HMAC-MD5, RDM: mono, RD: 0001 0002 0003 0004 type: ??"
                       " value: 00000000 00000000 00000000 00000000)"),
            one_option("reconfigure of the wrong size", opt(11, concat({{3}, auth_head, {1}})),
                       "(authentication proto: reconfigure, alg: HMAC-MD5, RDM: mono, RD: 0001 0002 0003 0004 ?\?)"),
            one_option("other authentication protocol", opt(11, from_hex("04 05 06 0001000200030004")),
                       "(authentication proto: 4, alg: 5, RDM: 6, RD: 0001 0002 0003 0004 ?\?)"),
            one_option("authentication too short", opt(11, from_hex("02 01 00")), "(authentication ?)"),
        });
}

// Names inside options are not compressed: a pointer can only lead outside
// the option and is refused, even when it points back into the option.
TEST(dhcp6, domain_names_stay_inside_their_option)
{
    app_test::run(
        dhcp6_print,
        {
            {"pointer back to the first name", message(7, opt(24, from_hex("07 6578616d706c65 03 636f6d 00 c0 00"))),
             reply_head + " (DNS-search-list example.com. <BAD PTR> [|dhcp6])", verbosity(1)},
            {"pointer into the message", concat({message(7, opt(24, from_hex("01 61 c0 00"))), opt(14, {})}),
             reply_head + " (DNS-search-list a.<BAD PTR> [|dhcp6])", verbosity(1)},
            {"pointer in an NTP server name", message(7, opt(56, opt(3, from_hex("01 61 c0 04")))),
             reply_head + " (NTP-server subopt:3 a.<BAD PTR> [|dhcp6])", verbosity(1)},
            {"name running past its option, then the next option",
             message(7, concat({opt(24, from_hex("07 6578616d706c")), opt(8, be16(0))})),
             reply_head + " (DNS-search-list (invalid)) (elapsed-time 0))", verbosity(1)},
            {"search list cut by the capture", message(7, opt(24, from_hex("07 6578616d706c65 03 636f6d 00"))),
             reply_head + " [|dhcp6])", verbosity(1), 4 + 4 + 6},
        });
}

TEST(dhcp6, options_running_past_their_parent)
{
    const bytes elapsed = opt(8, be16(0));
    app_test::run(
        dhcp6_print,
        {
            // Past the message's declared end, an option is malformed; past the
            // capture, cut.
            {"top-level option past the message", message(1, concat({elapsed, from_hex("0008 000a 0000")})),
             "dhcp6 solicit (xid=1a2b3c (elapsed-time 0) (invalid))", verbosity(1)},
            {"option header past the message", message(1, concat({elapsed, from_hex("0008 00")})),
             "dhcp6 solicit (xid=1a2b3c (elapsed-time 0) (invalid))", verbosity(1)},
            {"option past the UDP length",
             message(1, concat({elapsed, elapsed})),
             "dhcp6 solicit (xid=1a2b3c (elapsed-time 0) (invalid))",
             verbosity(1),
             {},
             4 + 6 + 5},
            {"option past the capture", message(1, concat({elapsed, elapsed})),
             "dhcp6 solicit (xid=1a2b3c (elapsed-time 0) [|dhcp6])", verbosity(1), 4 + 6 + 5},
            {"option past the message, the capture cut inside the message",
             message(1, concat({elapsed, from_hex("0008 000a 0000")})),
             "dhcp6 solicit (xid=1a2b3c (elapsed-time 0) (invalid))", verbosity(1), 4 + 6 + 5},
            {"option header cut by the capture", message(1, concat({elapsed, elapsed})),
             "dhcp6 solicit (xid=1a2b3c (elapsed-time 0) [|dhcp6])", verbosity(1), 4 + 6 + 3},
            {"cut where the next option starts", message(1, concat({elapsed, elapsed})),
             "dhcp6 solicit (xid=1a2b3c (elapsed-time 0) [|dhcp6])", verbosity(1), 4 + 6},
            {"cut where the options start", message(1, elapsed), "dhcp6 solicit (xid=1a2b3c [|dhcp6])", verbosity(1),
             4},
            {"inner option past its IA_NA: the outer walk goes on",
             message(1, concat({opt(3, concat({from_hex("00000001 00000000 00000000"), from_hex("0005 0018 0000")})),
                                elapsed})),
             "dhcp6 solicit (xid=1a2b3c (IA_NA IAID:1 T1:0 T2:0 (invalid)) (elapsed-time 0))", verbosity(1)},
            {"NTP sub-option past its option: the list ends, the next option prints",
             message(7, concat({opt(56, concat({opt(1, ip6("::1")), from_hex("0003 0009 00")})), elapsed})),
             reply_head + " (NTP-server subopt:1 ::1 ?) (elapsed-time 0))", verbosity(1)},
            {"NTP sub-option header cut by its option's end, the last bytes captured",
             message(7, opt(56, concat({opt(1, ip6("::1")), from_hex("0003")}))),
             reply_head + " (NTP-server subopt:1 ::1 ?))", verbosity(1)},
        });
}

TEST(dhcp6, relayed_messages)
{
    const bytes inner = message(1, opt(8, be16(0)));
    const std::string inner_text = "(dhcp6 solicit (xid=1a2b3c (elapsed-time 0)))";
    app_test::run(
        dhcp6_print,
        {
            {"relay forward", relay(12, "2001:db8::1", "fe80::1", concat({opt(18, text("eth0")), opt(9, inner)})),
             "dhcp6 relay-fwd (linkaddr=2001:db8::1 peeraddr=fe80::1 (interface-ID 65746830...) (relay-message " +
                 inner_text + ")",
             verbosity(1)},
            {"relay within a relay",
             relay(12, "2001:db8::1", "fe80::1", opt(9, relay(12, "2001:db8::2", "fe80::2", opt(9, inner)))),
             "dhcp6 relay-fwd (linkaddr=2001:db8::1 peeraddr=fe80::1 (relay-message (dhcp6 relay-fwd"
             " (linkaddr=2001:db8::2 peeraddr=fe80::2 (relay-message " +
                 inner_text + ")))",
             verbosity(1)},
            {"the relayed message ends at its option",
             relay(13, "2001:db8::1", "fe80::1",
                   concat({opt(9, message(7, from_hex("0008 000a 0000"))), opt(18, text("eth0"))})),
             "dhcp6 relay-reply (linkaddr=2001:db8::1 peeraddr=fe80::1 (relay-message (dhcp6 reply (xid=1a2b3c"
             " (invalid))) (interface-ID 65746830...))",
             verbosity(1)},
            {"relayed headers their options leave out, then a whole option",
             relay(12, "2001:db8::1", "fe80::1",
                   concat({opt(9, concat({{12, 0}, ip6("2001:db8::2")})), opt(9, from_hex("0700")), opt(8, be16(7))})),
             "dhcp6 relay-fwd (linkaddr=2001:db8::1 peeraddr=fe80::1 (relay-message ?) (relay-message ?) (elapsed-time "
             "7))",
             verbosity(1)},
            {"relay at -v 0", relay(12, "::", "::", opt(9, inner)), "dhcp6 relay-fwd"},
        });
}

// Each relay level is one more nested walk; the walk stops at the nesting
// limit as a truncated packet.
TEST(dhcp6, nested_relays_end_at_the_limit)
{
    bytes packet = message(1, {});
    const int levels = 40;
    for (int i = 0; i < levels; ++i)
        packet = relay(12, "::", "::", opt(9, packet));
    std::string expected;
    const int printed = maximum_nesting_depth + 1;
    for (int i = 0; i < printed; ++i)
        expected += std::string(i == 0 ? "" : " (relay-message (") + "dhcp6 relay-fwd (linkaddr=:: peeraddr=::";
    expected += " [|dhcp6]";
    app_test::run(dhcp6_print, {{"forty relays", packet, expected, verbosity(1)}});

    bytes shallow = message(1, {});
    std::string shallow_text = "dhcp6 solicit (xid=1a2b3c)";
    for (int i = 0; i < maximum_nesting_depth - 1; ++i) {
        shallow = relay(12, "::", "::", opt(9, shallow));
        shallow_text = "dhcp6 relay-fwd (linkaddr=:: peeraddr=:: (relay-message (" + shallow_text + "))";
    }
    app_test::run(dhcp6_print, {{"relays just inside the limit", shallow, shallow_text, verbosity(1)}});
}

TEST(dhcp6, ports_reach_the_printer)
{
    bytes solicit = message(1, opt(8, be16(0)));
    dissect_test::options v;
    v.verbose = 1;
    dissect_test::run_cases({
        {"client to server",
         {frames::ethernet({.type = 0x86dd},
                           frames::ipv6({.source = "fe80::1", .destination = "ff02::1:2"},
                                        frames::udp({.source_port = 546, .destination_port = 547}, solicit)))},
         {},
         "IP6 fe80::1.546 > ff02::1:2.547: dhcp6 solicit\n"},
        {"server to client at -v",
         {frames::ethernet({.type = 0x86dd},
                           frames::ipv6({.source = "fe80::2", .destination = "fe80::1"},
                                        frames::udp({.source_port = 547, .destination_port = 546}, solicit)))},
         v,
         "IP6 (hlim 64, next-header UDP (17) payload length: 18) fe80::2.547 > fe80::1.546: [udp sum ok] dhcp6 solicit"
         " (xid=1a2b3c (elapsed-time 0))\n"},
    });
}

TEST(dhcp6, datagram_ends_the_message)
{
    const bytes solicit = message(1, concat({opt(8, be16(0)), opt(1, duid_llt)}));
    dissect_test::run_cases({
        {"a datagram ending inside an option",
         {app_test::short_datagram_frame(546, 547, solicit, 12)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 56)\n    "
         "192.0.2.1.546 > 192.0.2.2.547: dhcp6 solicit (xid=1a2b3c (elapsed-time 0) (invalid))\n"},
        {"a first IPv4 fragment ending inside an option",
         {frames::udp_first_fragment({.source_port = 546, .destination_port = 547}, solicit, 12)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 40)\n    192.0.2.1.546 > "
         "192.0.2.2.547: dhcp6 solicit (xid=1a2b3c (elapsed-time 0) [|dhcp6])\n"},
        {"a first IPv6 fragment ending inside an option",
         {frames::udp_first_fragment({.source_port = 546, .destination_port = 547}, solicit, 12, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 28) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|20) 546 > 547: dhcp6 solicit (xid=1a2b3c (elapsed-time 0) [|dhcp6])\n"},
    });
}
