#include "dissect/app/bootp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

const bytes cookie = from_hex("63825363");
const bytes client_mac = frames::mac_address("02:00:00:00:00:01");

struct bootp_message {
    uint8_t op = 1;
    uint8_t htype = 1;
    uint8_t hlen = 6;
    uint8_t hops = 0;
    uint32_t xid = 0x12345678;
    uint16_t secs = 0;
    uint16_t flags = 0;
    std::string addresses[4] = {"0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"};
    bytes sname;
    bytes file;
    bytes vendor = cookie;

    bytes build() const
    {
        bytes out = {op,
                     htype,
                     hlen,
                     hops,
                     static_cast<uint8_t>(xid >> 24),
                     static_cast<uint8_t>(xid >> 16),
                     static_cast<uint8_t>(xid >> 8),
                     static_cast<uint8_t>(xid),
                     static_cast<uint8_t>(secs >> 8),
                     static_cast<uint8_t>(secs),
                     static_cast<uint8_t>(flags >> 8),
                     static_cast<uint8_t>(flags)};
        for (const std::string& a : addresses) {
            bytes b = frames::ipv4_address(a);
            out.insert(out.end(), b.begin(), b.end());
        }
        bytes chaddr(16, 0);
        std::copy(client_mac.begin(), client_mac.end(), chaddr.begin());
        bytes sname_field(64, 0);
        std::copy(sname.begin(), sname.end(), sname_field.begin());
        bytes file_field(128, 0);
        std::copy(file.begin(), file.end(), file_field.begin());
        return concat({out, chaddr, sname_field, file_field, vendor});
    }
};

bytes with_options(const bytes& options)
{
    bootp_message m;
    m.vendor = concat({cookie, options});
    return m.build();
}

std::string length_of(const bytes& b)
{
    return std::to_string(b.size());
}

// What a DHCP request from the client prints before its options under -v.
std::string options_head(const bytes& message, int verbose)
{
    return "BOOTP/DHCP, Request from 02:00:00:00:00:01, length " + length_of(message) +
           ", xid 0x12345678, Flags [none]" + (verbose >= 2 ? " (0x0000)" : "") +
           "\n\t  Client-Ethernet-Address 02:00:00:00:00:01"
           "\n\t  Vendor-rfc1048 Extensions\n\t    Magic Cookie 0x63825363";
}

struct option_case {
    const char* what;
    bytes options;
    std::string expected; // after the cookie line
    int verbose = 1;
};

void run_options(const std::vector<option_case>& cases)
{
    std::vector<payload_case> rows;
    for (const option_case& c : cases) {
        bytes message = with_options(c.options);
        rows.push_back({c.what, message, options_head(message, c.verbose) + c.expected, verbosity(c.verbose)});
    }
    app_test::run(bootp_print, rows);
}

} // namespace

TEST(bootp, header)
{
    bootp_message ieee802;
    ieee802.htype = 6;
    bootp_message reply;
    reply.op = 2;
    reply.hops = 2;
    reply.secs = 5;
    reply.flags = 0x8000;
    reply.addresses[0] = "192.0.2.1";
    reply.addresses[1] = "192.0.2.2";
    reply.addresses[2] = "192.0.2.3";
    reply.addresses[3] = "192.0.2.4";
    reply.vendor = bytes(4, 0);
    bootp_message odd_op;
    odd_op.op = 3;
    odd_op.xid = 0;
    odd_op.flags = 0x0001;
    odd_op.vendor = from_hex("01020304");
    bootp_message names;
    names.sname = frames::text("srv");
    names.file = frames::text("boot/x.img");
    names.vendor = bytes(4, 0);
    bootp_message unended;
    unended.sname = bytes(64, 'a');
    const std::string reply_text = "BOOTP/DHCP, Reply, length 240, hops 2, xid 0x12345678, secs 5, Flags [Broadcast]";
    const std::string reply_lines = "\n\t  Client-IP 192.0.2.1\n\t  Your-IP 192.0.2.2\n\t  Server-IP 192.0.2.3"
                                    "\n\t  Gateway-IP 192.0.2.4\n\t  Client-Ethernet-Address 02:00:00:00:00:01";
    app_test::run(
        bootp_print,
        {
            {"request from an Ethernet client", bootp_message{}.build(),
             "BOOTP/DHCP, Request from 02:00:00:00:00:01, length 240"},
            {"another hardware type", ieee802.build(), "BOOTP/DHCP, Request, length 240"},
            {"which -v shows", ieee802.build(),
             "BOOTP/DHCP, Request, length 240, htype 6, hlen 6, xid 0x12345678, Flags [none]"
             "\n\t  Vendor-rfc1048 Extensions\n\t    Magic Cookie 0x63825363",
             verbosity(1)},
            {"reply at -v 0", reply.build(), "BOOTP/DHCP, Reply, length 240"},
            {"reply fields", reply.build(), reply_text + reply_lines, verbosity(1)},
            {"flags word from -vv", reply.build(),
             "BOOTP/DHCP, Reply, length 240, hops 2, xid 0x12345678, secs 5, Flags [Broadcast] (0x8000)" + reply_lines,
             verbosity(2)},
            {"unknown op, unnamed flag, other vendor magic", odd_op.build(),
             "BOOTP/DHCP, unknown (0x03), length 240, Flags [none]\n\t  Client-Ethernet-Address 02:00:00:00:00:01"
             "\n\t  Vendor-#0x1020304",
             verbosity(1)},
            {"server and boot file names", names.build(),
             "BOOTP/DHCP, Request from 02:00:00:00:00:01, length 240, xid 0x12345678, Flags [none]"
             "\n\t  Client-Ethernet-Address 02:00:00:00:00:01\n\t  sname \"srv\"\n\t  file \"boot/x.img\"",
             verbosity(1)},
            {"server name without its NUL", unended.build(),
             "BOOTP/DHCP, Request from 02:00:00:00:00:01, length 240, xid 0x12345678, Flags [none]"
             "\n\t  Client-Ethernet-Address 02:00:00:00:00:01\n\t  sname \"" +
                 std::string(64, 'a') + "\" (invalid)",
             verbosity(1)},
            {"server name cut by the capture", unended.build(),
             "BOOTP/DHCP, Request from 02:00:00:00:00:01, length 240, xid 0x12345678, Flags [none]"
             "\n\t  Client-Ethernet-Address 02:00:00:00:00:01\n\t  sname \"" +
                 std::string(20, 'a') + "\" [|bootp]",
             verbosity(1), 44 + 20},
            {"seconds not captured", ieee802.build(), "BOOTP/DHCP, Request, length 240 [|bootp]", verbosity(1), 9},
            {"vendor area not captured", bootp_message{}.build(),
             "BOOTP/DHCP, Request from 02:00:00:00:00:01, length 240, xid 0x12345678, Flags [none]"
             "\n\t  Client-Ethernet-Address 02:00:00:00:00:01 [|bootp]",
             verbosity(1), 238},
            {"client address cut at -v 0", bootp_message{}.build(), "BOOTP/DHCP, Request [|bootp]", {}, 30},
        });
}

TEST(bootp, cmu_vendor_block)
{
    bootp_message cmu;
    cmu.vendor =
        concat({frames::text(std::string("CMU\0", 4)), from_hex("02000000"), frames::ipv4_address("255.255.255.0"),
                frames::ipv4_address("192.0.2.254"), frames::ipv4_address("192.0.2.53"), bytes(12, 0),
                frames::ipv4_address("192.0.2.123"), bytes(4, 0)});
    bootp_message valid_mask = cmu;
    valid_mask.vendor[4] = 1;
    const std::string head = "BOOTP/DHCP, Request from 02:00:00:00:00:01, length 276, xid 0x12345678, Flags [none]"
                             "\n\t  Client-Ethernet-Address 02:00:00:00:00:01 vend-cmu";
    app_test::run(bootp_print,
                  {
                      {"mask not marked valid", cmu.build(),
                       head + " F:0x2 DG:192.0.2.254 SM*:255.255.255.0 NS1:192.0.2.53 TS1:192.0.2.123", verbosity(1)},
                      {"mask marked valid", valid_mask.build(),
                       head + " DG:192.0.2.254 SM:255.255.255.0 NS1:192.0.2.53 TS1:192.0.2.123", verbosity(1)},
                      {"cut by the capture", cmu.build(),
                       head + " F:0x2 DG:192.0.2.254 SM*:255.255.255.0 NS1:192.0.2.53 [|bootp]", verbosity(1), 256},
                  });
}

TEST(bootp, option_formats)
{
    run_options({
        {"message type", from_hex("350103 ff"), "\n\t    DHCP-Message (53), length 1: Request"},
        {"message type of two bytes", from_hex("35020301 ff"), "\n\t    DHCP-Message (53), length 2: 3.1"},
        {"message type without a name", from_hex("350109 ff"), "\n\t    DHCP-Message (53), length 1: Unknown (9)"},
        {"addresses", from_hex("0608 c0000235 c0000236 ff"),
         "\n\t    Domain-Name-Server (6), length 8: 192.0.2.53,192.0.2.54"},
        {"address list with trailing bytes", from_hex("0306 0a000001 0102 ff"),
         "\n\t    Default-Gateway (3), length 6: 10.0.0.1\n\t  trailing data length 2"},
        {"unsigned and signed numbers", from_hex("3304 00000e10 0204 fffff1f0 ff"),
         "\n\t    Lease-Time (51), length 4: 3600\n\t    Time-Zone (2), length 4: -3600"},
        {"16-bit numbers", from_hex("3902 05dc ff"), "\n\t    MSZ (57), length 2: 1500"},
        {"address pairs", from_hex("1510 0a000001 ff000000 0a000002 ffff0000 ff"),
         "\n\t    PF (21), length 16: (10.0.0.1:255.0.0.0),(10.0.0.2:255.255.0.0)"},
        {"booleans", from_hex("1303 000102 ff"), "\n\t    IPF (19), length 3: N,Y,2?"},
        {"text", frames::concat({from_hex("0c04"), frames::text("host"), from_hex("ff")}),
         "\n\t    Hostname (12), length 4: \"host\""},
        {"bytes", from_hex("1701 40 ff"), "\n\t    TTL (23), length 1: 64"},
        {"unknown tag, length 6", from_hex("c806 000100020003 ff"), "\n\t    Unknown (200), length 6: 1,2,3"},
        {"unknown tag, length 8", from_hex("c808 0000000100000002 ff"), "\n\t    Unknown (200), length 8: 1,2"},
        {"unknown tag, length 5", from_hex("c805 0102030405 ff"), "\n\t    Unknown (200), length 5: 1.2.3.4.5"},
        {"empty option", from_hex("5000 ff"), "\n\t    SLP-NA (80), length 0\"\""},
        {"parameter request list", from_hex("3705 0103060f77 ff"),
         "\n\t    Parameter-Request (55), length 5: "
         "\n\t      Subnet-Mask (1), Default-Gateway (3), Domain-Name-Server (6), Domain-Name (15)"
         "\n\t      Unknown (119)"},
        // The option's data is not read from past the message's end.
        {"data past the message", from_hex("0c08 6869"), "\n\t    Hostname (12), length 8:  (invalid)"},
        {"a length byte past the message", from_hex("0c"), " (invalid)"},
        {"nothing after the end option", from_hex("ff 0c0161"), ""},
    });
    const bytes hostname = with_options(from_hex("0c08 6869 6a6b 6c6d 6e6f ff"));
    // The options run to the message's end: a capture that ends between
    // them, or in a run of pads, is shown.
    const bytes ack = with_options(from_hex("350105 3304 00000e10 ff"));
    const bytes pads = with_options(from_hex("350105 000000 ff"));
    app_test::run(
        bootp_print,
        {
            {"data past the capture", hostname,
             options_head(hostname, 1) + "\n\t    Hostname (12), length 8:  [|bootp]", verbosity(1),
             hostname.size() - 7},
            {"cut where the next option starts", ack,
             options_head(ack, 1) + "\n\t    DHCP-Message (53), length 1: ACK [|bootp]", verbosity(1), ack.size() - 7},
            {"cut where the end option starts", ack,
             options_head(ack, 1) +
                 "\n\t    DHCP-Message (53), length 1: ACK\n\t    Lease-Time (51), length 4: 3600 [|bootp]",
             verbosity(1), ack.size() - 1},
            {"cut where the options start", ack, options_head(ack, 1) + " [|bootp]", verbosity(1), 240},
            {"cut in a run of pads at -vvv", pads,
             options_head(pads, 3) +
                 "\n\t    DHCP-Message (53), length 1: ACK\n\t    PAD (0), length 0, occurs 2 [|bootp]",
             verbosity(3), pads.size() - 2},
        });
}

TEST(bootp, pad_and_end_by_verbosity)
{
    const bytes options = from_hex("000000 350101 ff 00");
    run_options({
        {"invisible at -v", options, "\n\t    DHCP-Message (53), length 1: Discover"},
        {"invisible at -vv", options, "\n\t    DHCP-Message (53), length 1: Discover", 2},
        {"shown at -vvv, and the walk goes on after the end", options,
         "\n\t    PAD (0), length 0, occurs 3\n\t    DHCP-Message (53), length 1: Discover"
         "\n\t    END (255), length 0\n\t    PAD (0), length 0",
         3},
    });
}

TEST(bootp, option_decoders)
{
    run_options({
        {"netbios node type", from_hex("2e0108 ff"), "\n\t    Netbios-Node (46), length 1: h-node"},
        {"netbios node type, empty", from_hex("2e00 ff"),
         "\n\t    Netbios-Node (46), length 0[ERROR: length < 1 bytes]"},
        {"overload with a byte too many", from_hex("340203ff ff"),
         "\n\t    OO (52), length 2: file+sname\n\t  trailing data length 1"},
        {"client identifier, Ethernet", from_hex("3d07 01020000000001 ff"),
         "\n\t    Client-ID (61), length 7: ether 02:00:00:00:00:01"},
        {"client identifier, text", frames::concat({from_hex("3d04 00"), frames::text("abc"), from_hex("ff")}),
         "\n\t    Client-ID (61), length 4: \"abc\""},
        {"client identifier, unnamed type", from_hex("3d03 6301ff ff"),
         "\n\t    Client-ID (61), length 3: hardware-type 99, 01:ff"},
        {"user classes",
         frames::concat({from_hex("4d07 02"), frames::text("ab"), from_hex("03"), frames::text("cde"), from_hex("ff")}),
         "\n\t    User-Class (77), length 7: \n\t      instance#1: \"ab\", length 2\n\t      instance#2: \"cde\", "
         "length 3"},
        {"user class of length zero", from_hex("4d02 0061 ff"),
         "\n\t    User-Class (77), length 2: \n\t      instance#1: [ERROR: suboption length must be non-zero]"},
        {"user class past the option", from_hex("4d02 0561 ff"),
         "\n\t    User-Class (77), length 2: \n\t      instance#1: [ERROR: invalid option]"},
        {"user class too short", from_hex("4d01 01 ff"),
         "\n\t    User-Class (77), length 1: [ERROR: length < 2 bytes]"},
        {"client name with flags", frames::concat({from_hex("5108 05 0000"), frames::text("a.com"), from_hex("ff")}),
         "\n\t    FQDN (81), length 8: [SE] \"a.com\""},
        {"client name with a nibble that must be zero and codes",
         frames::concat({from_hex("5104 f2 ffff"), frames::text("a"), from_hex("ff")}),
         "\n\t    FQDN (81), length 4: [ERROR: MBZ nibble 0xf != 0] [O] 255/255 \"a\""},
        {"client name too short", from_hex("5102 0000 ff"), "\n\t    FQDN (81), length 2: [ERROR: length < 3 bytes]"},
        {"relay agent sub-options",
         frames::concat({from_hex("520d 0103"), frames::text("eth"), from_hex("0202 6869 0902 abcd ff")}),
         "\n\t    Agent-Information (82), length 13: "
         "\n\t      Circuit-ID SubOption 1, length 3: eth"
         "\n\t      Remote-ID SubOption 2, length 2: hi"
         "\n\t      Unknown SubOption 9, length 2: \n\t\t0x0000:  abcd"},
        {"relay agent sub-option past the option", from_hex("5203 0105 61 ff"),
         "\n\t    Agent-Information (82), length 3: "
         "\n\t      Circuit-ID SubOption 1, length 5: length goes past end of option"},
        {"relay agent with a byte left over", from_hex("5204 010161 06 ff"),
         "\n\t    Agent-Information (82), length 4: \n\t      Circuit-ID SubOption 1, length 1: a"
         "\n\t  trailing data length 1"},
        {"classless routes", from_hex("790d 18c0a801 0a000001 00 0a000001 ff"),
         "\n\t    Classless-Static-Route (121), length 13: (192.168.1.0/24:10.0.0.1),(default:10.0.0.1)"},
        {"classless route of 9 bits", from_hex("f907 09c0 80 0a000001 ff"),
         "\n\t    Classless-Static-Route-Microsoft (249), length 7: (192.128.0.0/9:10.0.0.1)"},
        {"mask wider than 32", from_hex("7905 21 0a000001 ff"),
         "\n\t    Classless-Static-Route (121), length 5: [ERROR: Mask width (33) > 32]"},
        {"route cut short", from_hex("7906 18c0a801 0a00 ff"),
         "\n\t    Classless-Static-Route (121), length 6: [ERROR: Remaining length (5) < 7 bytes]"},
        {"second route cut short", from_hex("7907 00 0a000001 08 0a ff"),
         "\n\t    Classless-Static-Route (121), length 7: (default:10.0.0.1),[ERROR: Remaining length (1) < 5 bytes]"},
        {"routes too short", from_hex("7904 000a0000 ff"),
         "\n\t    Classless-Static-Route (121), length 4: [ERROR: length < 5 bytes]"},
        {"configuration redirect", frames::concat({from_hex("8f05 0003"), frames::text("abc"), from_hex("ff")}),
         "\n\t    SZTP-Redirect (143), length 5: \n\t\t    length 3: \"abc\""},
        {"redirect longer than the option", frames::concat({from_hex("8f28 0102"), bytes(38, 'a'), from_hex("ff")}),
         "\n\t    SZTP-Redirect (143), length 40: \n\t\t    length 258: length goes past end of option"},
        {"redirect with a byte left over", from_hex("8f03 0000 61 ff"),
         "\n\t    SZTP-Redirect (143), length 3: \n\t\t    length 0: \"\"[ERROR: length < 2 bytes]"},
    });
}

TEST(bootp, port_reaches_the_printer)
{
    bytes message = with_options(from_hex("350101 ff"));
    dissect_test::run_cases({
        {"client to server",
         {frames::ethernet({}, frames::ipv4({.source = "0.0.0.0", .destination = "255.255.255.255"},
                                            frames::udp({.source_port = 68, .destination_port = 67}, message)))},
         {},
         "IP 0.0.0.0.68 > 255.255.255.255.67: BOOTP/DHCP, Request from 02:00:00:00:00:01, length 244\n"},
    });
}

TEST(bootp, datagram_ends_the_message)
{
    const bytes message = with_options(from_hex("350101 ff"));
    const std::string udp = "192.0.2.1.68 > 192.0.2.2.67: ";
    dissect_test::run_cases({
        {"a datagram ending inside the header",
         {app_test::short_datagram_frame(68, 67, message, 100)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 272)\n    " + udp +
             "BOOTP/DHCP, Request from 02:00:00:00:00:01, length 100, xid 0x12345678, Flags [none]"
             "\n\t  Client-Ethernet-Address 02:00:00:00:00:01 (invalid)\n"},
        {"a datagram ending inside the options",
         {app_test::short_datagram_frame(68, 67, message, 242)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 272)\n    " + udp +
             options_head(bytes(242), 1) + "\n\t    DHCP-Message (53), length 1:  (invalid)\n"},
        {"a first IPv4 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 68, .destination_port = 67}, message, 100)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 128)\n    192.0.2.1.68 > "
         "192.0.2.2.67: BOOTP/DHCP, Request from 02:00:00:00:00:01, length 244, xid 0x12345678, Flags [none]\n\t  "
         "Client-Ethernet-Address 02:00:00:00:00:01 [|bootp]\n"},
        {"a first IPv6 fragment ending inside the options",
         {frames::udp_first_fragment({.source_port = 68, .destination_port = 67}, message, 242, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 258) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|250) 68 > 67: BOOTP/DHCP, Request from 02:00:00:00:00:01, length 244, xid 0x12345678, Flags "
         "[none]\n\t  Client-Ethernet-Address 02:00:00:00:00:01\n\t  Vendor-rfc1048 Extensions\n\t    Magic Cookie "
         "0x63825363\n\t    DHCP-Message (53), length 1:  [|bootp]\n"},
    });
}
