#include "dissect/app/lwres.h"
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

// The 28-byte header before the body, its length counting the body.
bytes lwres(uint32_t opcode, uint16_t flags, const bytes& body, uint16_t version = 0)
{
    return concat({be32(static_cast<uint32_t>(28 + body.size())), be16(version), be16(flags), be32(1), be32(opcode),
                   be32(0), be32(1024), be16(0), be16(0), body});
}

bytes counted_name(const std::string& name)
{
    return concat({be16(static_cast<uint32_t>(name.size())), text(name), {0}});
}

bytes ipv4_record(const std::string& address)
{
    return concat({be32(1), be16(4), frames::ipv4_address(address)});
}

constexpr uint32_t getaddrsbyname = 0x10001;
constexpr uint32_t getnamebyaddr = 0x10002;
constexpr uint32_t getrdatabyname = 0x10003;

// The message with its length field saying `length`.
bytes declared_length(bytes message, uint32_t length)
{
    const bytes field = be32(length);
    std::copy(field.begin(), field.end(), message.begin());
    return message;
}

const bytes addrs_request = lwres(getaddrsbyname, 0, concat({be32(0), be32(3), counted_name("example.com")}));

} // namespace

TEST(lwres, requests)
{
    app_test::run(
        lwres_print,
        {
            {"addresses by name", addrs_request, " lwres getaddrsbyname? IPv4/6 example.com"},
            {"addresses by name at -v", addrs_request, " lwres v0 getaddrsbyname? IPv4/6 example.com", verbosity(1)},
            {"addresses by name at -vv", addrs_request,
             " lwres v0 getaddrsbyname? (serial:0x1 result:0x0 recvlen:1024) IPv4/6 example.com", verbosity(2)},
            {"addresses by name at -vvv", addrs_request,
             " lwres v0 getaddrsbyname? (serial:0x1 result:0x0 recvlen:1024 authtype:0x0 authlen:0) flags:0x0 IPv4/6"
             " example.com",
             verbosity(3)},
            {"IPv4 only", lwres(getaddrsbyname, 0, concat({be32(0), be32(1), counted_name("a")})),
             " lwres getaddrsbyname? IPv4 a"},
            {"no address type", lwres(getaddrsbyname, 0, concat({be32(0), be32(0), counted_name("a")})),
             " lwres getaddrsbyname? a"},
            {"address types above 3", lwres(getaddrsbyname, 0, concat({be32(0), be32(7), counted_name("a")})),
             " lwres getaddrsbyname? IPv4/6[0x7] a"},
            {"extra flags", lwres(0, 2, {}), " lwres noop?[0x2]"},
            {"name by address", lwres(getnamebyaddr, 0, concat({be32(0), ipv4_record("192.0.2.1")})),
             " lwres getnamebyaddr? 192.0.2.1"},
            {"name by a short IPv4 address",
             lwres(getnamebyaddr, 0, concat({be32(0), be32(1), be16(3), from_hex("c00002")})),
             " lwres getnamebyaddr? (invalid)"},
            {"name by a short IPv6 address",
             lwres(getnamebyaddr, 0, concat({be32(0), be32(2), be16(4), from_hex("20010db8")})),
             " lwres getnamebyaddr? (invalid)"},
            {"name by an address of another family",
             lwres(getnamebyaddr, 0, concat({be32(0), be32(9), be16(2), from_hex("abcd")})),
             " lwres getnamebyaddr? 9/abcd"},
            {"record data by name", lwres(getrdatabyname, 0, concat({be32(0), be16(1), be16(16), counted_name("foo")})),
             " lwres getrdatabyname? TXT foo"},
            {"record data of another class",
             lwres(getrdatabyname, 0, concat({be32(0), be16(3), be16(999), counted_name("foo")})),
             " lwres getrdatabyname? Type999 CHAOS foo"},
            {"record data of an unnamed class",
             lwres(getrdatabyname, 0, concat({be32(0), be16(9), be16(1), counted_name("f")})),
             " lwres getrdatabyname? A Class9 f"},
            {"noop", lwres(0, 0, {}), " lwres noop?"},
            {"unnamed opcode never reports extra bytes", lwres(0x20000, 0, from_hex("00000000")), " lwres #0x20000?"},
            {"version 1", lwres(getaddrsbyname, 0, from_hex("00000000"), 1), " lwres v1"},
            {"version 1 with another UDP length",
             lwres(0, 0, from_hex("00000000"), 1),
             " lwres v1 [len: 32 != 30]",
             {},
             {},
             30},
            {"version 1 cut by the capture", lwres(0, 0, from_hex("00000000"), 1), " lwres v1 [|lwres]", {}, 30},
        });
}

// Record data follows the canonical name with no blank between them.
TEST(lwres, responses)
{
    const uint16_t response = 1;
    app_test::run(
        lwres_print,
        {
            {"addresses by name",
             lwres(getaddrsbyname, response,
                   concat({be32(0), be16(0), be16(1), counted_name("example.com"), ipv4_record("192.0.2.1")})),
             " lwres getaddrsbyname 0/1 example.com 192.0.2.1"},
            {"addresses by name at -v",
             lwres(getaddrsbyname, response,
                   concat({be32(0), be16(0), be16(1), counted_name("example.com"), ipv4_record("192.0.2.1")})),
             " lwres v0 getaddrsbyname 0/1 example.com 192.0.2.1", verbosity(1)},
            {"aliases and an IPv6 address",
             lwres(getaddrsbyname, response,
                   concat({be32(0), be16(2), be16(1), counted_name("example.com"), counted_name("www"),
                           counted_name("w"), be32(2), be16(16), frames::ipv6_address("2001:db8::1")})),
             " lwres getaddrsbyname 2/1 example.com www w 2001:db8::1"},
            {"a long IPv4 record is stepped over whole",
             lwres(getaddrsbyname, response,
                   concat({be32(0), be16(0), be16(2), counted_name("a"), be32(1), be16(8),
                           from_hex("c0000201 ffffffff"), be32(9), be16(2), from_hex("abcd")})),
             " lwres getaddrsbyname 0/2 a 192.0.2.1 9/abcd"},
            {"a short address ends the output",
             lwres(getaddrsbyname, response,
                   concat({be32(0), be16(0), be16(2), counted_name("a"), be32(1), be16(2), from_hex("c000"),
                           ipv4_record("192.0.2.1")})),
             " lwres getaddrsbyname 0/2 a (invalid)"},
            {"name by address",
             lwres(getnamebyaddr, response, concat({be32(0), be16(1), counted_name("host"), counted_name("h")})),
             " lwres getnamebyaddr 1 host h"},
            {"record data by name",
             lwres(getrdatabyname, response,
                   concat({be32(0), be16(1), be16(1), be32(3661), be16(1), be16(1), counted_name("foo"), be16(4),
                           from_hex("c0000201"), be16(2), from_hex("abcd")})),
             " lwres getrdatabyname A TTL 1h1m1s 1/1 fooc0000201abcd"},
            {"record data of another class",
             lwres(getrdatabyname, response,
                   concat({be32(0), be16(4), be16(16), be32(0), be16(0), be16(0), counted_name("foo")})),
             " lwres getrdatabyname TXT HS TTL 0s 0/0 foo"},
        });
}

TEST(lwres, length_checks)
{
    app_test::run(
        lwres_print,
        {
            {"bytes after the body", concat({addrs_request, from_hex("0000")}),
             " lwres getaddrsbyname? IPv4/6 example.com [len: 50 != 52]"},
            {"declared length beyond the body", lwres(0, 0, from_hex("00000000")), " lwres noop?[extra]"},
            {"declared length beyond the body and the datagram",
             lwres(0, 0, from_hex("00000000")),
             " lwres noop? [len: 32 != 28][extra]",
             {},
             {},
             28},
            {"a name without its NUL", lwres(getaddrsbyname, 0, concat({be32(0), be32(3), be16(3), text("abcx")})),
             " lwres getaddrsbyname? IPv4/6 abc (not NUL-terminated!)"},
            {"a name cut by the capture", addrs_request, " lwres getaddrsbyname? IPv4/6 exa [|lwres]", {}, 41},
            {"a body cut before its name", addrs_request, " lwres getaddrsbyname? [|lwres]", {}, 36},
            {"a header cut by the capture", addrs_request, " [|lwres]", {}, 27},
            {"a name past the packet's length", declared_length(addrs_request, 46),
             " lwres getaddrsbyname? IPv4/6 example. (invalid)"},
            {"a NUL past the packet's length", declared_length(addrs_request, 49),
             " lwres getaddrsbyname? IPv4/6 example.com (invalid)"},
            {"a name cut by the capture, bytes after the packet",
             concat({addrs_request, from_hex("0000")}),
             " lwres getaddrsbyname? IPv4/6 exa [|lwres]",
             {},
             41},
            {"a packet length shorter than its header", declared_length(addrs_request, 20),
             " lwres getaddrsbyname? (invalid)"},
            {"an address record past the packet's length",
             declared_length(lwres(getnamebyaddr, 0, concat({be32(0), ipv4_record("192.0.2.1")})), 40),
             " lwres getnamebyaddr? (invalid)"},
        });
}

TEST(lwres, port_reaches_the_printer)
{
    dissect_test::run_cases({
        {"request",
         {frames::ethernet({},
                           frames::ipv4({.source = "127.0.0.1", .destination = "127.0.0.1"},
                                        frames::udp({.source_port = 1024, .destination_port = 921}, addrs_request)))},
         {},
         "IP 127.0.0.1.1024 > 127.0.0.1.921:  lwres getaddrsbyname? IPv4/6 example.com\n"},
    });
}

TEST(lwres, datagram_ends_the_message)
{
    dissect_test::run_cases({
        {"a datagram ending inside the name",
         {app_test::short_datagram_frame(1024, 921, addrs_request, 41)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.921:  lwres getaddrsbyname? IPv4/6 exa (invalid)\n"},
        {"a datagram ending inside the header",
         {app_test::short_datagram_frame(1024, 921, addrs_request, 20)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.921:  (invalid)\n"},
        {"a first IPv4 fragment ending inside the name",
         {frames::udp_first_fragment({.source_port = 1024, .destination_port = 921}, addrs_request, 41)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.921:  lwres getaddrsbyname? IPv4/6 exa [|lwres]\n"},
        {"a first IPv6 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 1024, .destination_port = 921}, addrs_request, 20, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|28) 1024 > 921:  [|lwres]\n"},
    });
}
