#include "dissect/control/pim.h"
#include "dissect/core/context.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/core/transport_fixture.h"

#include <cstdio>

using dissect_test::options;
using frames::be16;
using frames::be32;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv4_address;

namespace
{

options verbosity(int v)
{
    return app_test::verbosity(v);
}

// A PIM version 2 message with its checksum over the whole message unless given.
bytes pim(uint8_t type, const bytes& body, uint8_t second = 0, int checksum = -1)
{
    bytes m = concat({{static_cast<uint8_t>(0x20 | type), second, 0, 0}, body});
    const uint16_t c = checksum < 0 ? frames::checksum(m) : static_cast<uint16_t>(checksum);
    m[2] = static_cast<uint8_t>(c >> 8);
    m[3] = static_cast<uint8_t>(c);
    return m;
}

std::string checksum_text(const bytes& m)
{
    char text[8];
    snprintf(text, sizeof text, "0x%02x%02x", m[2], m[3]);
    return text;
}

// Encoded unicast, group and source addresses (IPv4).
bytes unicast(const std::string& a)
{
    return concat({{1, 0}, ipv4_address(a)});
}
bytes group(const std::string& a, uint8_t mask = 32, uint8_t flags = 0)
{
    return concat({{1, 0, flags, mask}, ipv4_address(a)});
}
bytes source(const std::string& a, uint8_t mask = 32, uint8_t flags = 0)
{
    return group(a, mask, flags);
}

bytes option(uint16_t type, const bytes& value, int length = -1)
{
    return concat(
        {be16(type), be16(length < 0 ? static_cast<uint32_t>(value.size()) : static_cast<uint32_t>(length)), value});
}

const bytes ipv4_header = concat({{0x45}, bytes(19, 0)});

struct pim_case {
    const char* what;
    bytes message;
    std::string expected;
    int verbose = 1;
    std::optional<size_t> captured;
    std::optional<uint32_t> length;
};

// The message behind an IPv4 header, as ip_next_proto_print hands it over.
void run_pim(const std::vector<pim_case>& cases)
{
    for (const pim_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(verbosity(c.verbose));
        bytes data = concat({ipv4_header, c.message});
        if (c.captured)
            data.resize(ipv4_header.size() + *c.captured);
        const uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.message.size());
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             pim_print(ctx, {p + 20, length}, transport_test::carrier_of(p));
                         }),
                  c.expected);
    }
}

std::string head(const bytes& m, const std::string& type)
{
    return "PIMv2, length " + std::to_string(m.size()) + "\n\t" + type + ", cksum " + checksum_text(m) + " (correct)";
}

const bytes hello_options = concat({option(1, be16(105)), option(19, be32(1)), option(20, be32(0x12345678)),
                                    option(2, from_hex("81f4 0bb8")), option(21, from_hex("01 3c 0000")),
                                    option(22, {}), option(24, concat({unicast("10.0.0.1"), unicast("10.0.0.9")}))});
const bytes hello = pim(0, hello_options);

const std::string hello_v1 = head(hello, "Hello") +
                             "\n\t  Hold Time Option (1), length 2, Value: 1m45s"
                             "\n\t  DR Priority Option (19), length 4, Value: 1"
                             "\n\t  Generation ID Option (20), length 4, Value: 0x12345678"
                             "\n\t  LAN Prune Delay Option (2), length 4, Value: "
                             "\n\t    T-bit=1, LAN delay 500ms, Override interval 3000ms"
                             "\n\t  State Refresh Capability Option (21), length 4, Value: v1, interval 1m"
                             "\n\t  Bi-Directional Capability Option (22), length 0, Value: "
                             "\n\t  Address List Option (24), length 12, Value: ";

const std::string hello_v2 = head(hello, "Hello") +
                             "\n\t  Hold Time Option (1), length 2, Value: 1m45s\n\t    0x0000:  0069"
                             "\n\t  DR Priority Option (19), length 4, Value: 1\n\t    0x0000:  0000 0001"
                             "\n\t  Generation ID Option (20), length 4, Value: 0x12345678\n\t    0x0000:  1234 5678"
                             "\n\t  LAN Prune Delay Option (2), length 4, Value: "
                             "\n\t    T-bit=1, LAN delay 500ms, Override interval 3000ms\n\t    0x0000:  81f4 0bb8"
                             "\n\t  State Refresh Capability Option (21), length 4, Value: v1, interval 1m"
                             "\n\t    0x0000:  013c 0000"
                             "\n\t  Bi-Directional Capability Option (22), length 0, Value: "
                             "\n\t  Address List Option (24), length 12, Value: \n\t    10.0.0.1\n\t    10.0.0.9"
                             "\n\t    0x0000:  0100 0a00 0001 0100 0a00 0009";

} // namespace

TEST(pim, hello)
{
    const bytes unknown = pim(0, option(99, from_hex("abcd")));
    const bytes short_hold = pim(0, concat({option(1, from_hex("000069")), option(19, be32(1))}));
    const bytes old_bidir = pim(0, option(18, {}));
    const bytes past_message = pim(0, option(1, be16(105), 8));
    const bytes ragged = pim(0, concat({option(20, be32(7)), from_hex("0001")}));
    const bytes list_of_two = pim(0, concat({option(24, from_hex("0100")), option(1, be16(105))}));
    const bytes list_past_option =
        pim(0, concat({option(24, concat({unicast("10.0.0.1"), from_hex("0100")})), option(1, be16(105))}));
    run_pim({
        {"without -v one line", hello, "PIMv2, Hello, length " + std::to_string(hello.size()), 0},
        {"each option at -v", hello, hello_v1},
        {"addresses and dumps at -vv", hello, hello_v2, 2},
        {"unknown option dumped at -v", unknown,
         head(unknown, "Hello") + "\n\t  Unknown Option (99), length 2, Value: \n\t    0x0000:  abcd"},
        {"unknown option dumped twice at -vv", unknown,
         head(unknown, "Hello") + "\n\t  Unknown Option (99), length 2, Value: \n\t    0x0000:  abcd", 2},
        {"hold time of three bytes ends the message", short_hold,
         head(short_hold, "Hello") + "\n\t  Hold Time Option (1), length 3, Value: [option length 3 != 2] (invalid)"},
        {"DR priority of length 0", old_bidir,
         head(old_bidir, "Hello") + "\n\t  DR Priority (Old) Option (18), length 0, Value: "
                                    "Bi-Directional Capability (Old)"},
        {"option running past the message is invalid, not cut", past_message,
         head(past_message, "Hello") + "\n\t  Hold Time Option (1), length 8, Value:  (invalid)"},
        {"option header the message cuts short", ragged,
         head(ragged, "Hello") + "\n\t  Generation ID Option (20), length 4, Value: 0x00000007 (invalid)"},
        {"option value not captured", hello,
         "PIMv2, length 62\n\tHello, cksum " + checksum_text(hello) +
             " (unverified)\n\t  Hold Time Option (1), length 2, Value:  [|pimv2]",
         1, 9},
        // An address is held to its option: none is made from the next option.
        {"address list of length 2, then a hold time", list_of_two,
         head(list_of_two, "Hello") + "\n\t  Address List Option (24), length 2, Value: \n\t     (invalid)", 2},
        {"address running past the option", list_past_option,
         head(list_past_option, "Hello") + "\n\t  Address List Option (24), length 8, Value: \n\t    10.0.0.1"
                                           "\n\t     (invalid)",
         2},
    });
}

TEST(pim, header)
{
    const bytes unverified = pim(0, option(20, be32(7)), 0, 0);
    const bytes wrong = pim(0, option(20, be32(7)), 0, 0x1234);
    const bytes raw = concat({{0x22, 0x04}, bytes(2, 0), {0, 32}, ipv4_address("239.1.1.1"), ipv4_address("10.1.1.1")});
    run_pim({
        {"version 1 over IP", from_hex("10 00 0000"), "PIMv1, length 4", 1},
        {"version 3 by default", from_hex("30 00 0000"), "PIMv3, length 4", 0},
        {"checksum field 0", unverified,
         "PIMv2, length 12\n\tHello, cksum 0x0000 (unverified)"
         "\n\t  Generation ID Option (20), length 4, Value: 0x00000007"},
        {"wrong checksum", wrong,
         "PIMv2, length 12\n\tHello, cksum 0x1234 (incorrect)"
         "\n\t  Generation ID Option (20), length 4, Value: 0x00000007"},
        {"tail not captured", pim(0, option(20, be32(7))),
         "PIMv2, length 12\n\tHello, cksum " + checksum_text(pim(0, option(20, be32(7)))) +
             " (unverified)"
             "\n\t  Generation ID Option (20), length 4, Value:  [|pimv2]",
         1, 10},
        {"one byte", from_hex("20"), "PIMv2, length 1\n\tHello[length 1 < 2] (invalid)"},
        {"three bytes", from_hex("22 04 00"),
         "PIMv2, length 3\n\tRegister Stop, RFC2117-encoding[length 3 < 4] (invalid)"},
        {"raw address encoding", raw,
         "PIMv2, length 14\n\tRegister Stop, RFC2117-encoding, cksum 0x0000 (unverified) group=239.1.1.1 "
         "source=10.1.1.1"},
        {"raw address length 5 fails every address", from_hex("22 05 0000 01020304 05"),
         "PIMv2, length 9\n\tRegister Stop, RFC2117-encoding, cksum 0x0000 (unverified) group= (invalid)"},
        {"type 12", pim(12, {}), "PIMv2, length 4\n\tUnknown Type, cksum 0xd3ff (correct) [type 12]"},
        {"type 11 by default", pim(11, {}), "PIMv2, ECMP Redirect, length 4", 0},
        {"empty message", {}, " (invalid)", 0},
        {"nothing captured", from_hex("2000 0000"), " [|pim]", 0, 0},
    });
}

TEST(pim, ipv6_checksum)
{
    const bytes message = pim(0, option(20, be32(7)), 0, 0);
    const bytes src = frames::ipv6_address("fe80::1");
    const bytes dst = frames::ipv6_address("ff02::d");
    bytes pseudo = concat({src, dst, be32(static_cast<uint32_t>(message.size())), be32(103), message});
    const uint16_t c = frames::checksum(pseudo);
    bytes good = message;
    good[2] = static_cast<uint8_t>(c >> 8);
    good[3] = static_cast<uint8_t>(c);
    frames::ipv6_fields f;
    f.source = "fe80::1";
    f.destination = "ff02::d";
    f.next_header = 103;
    for (const bool correct : {true, false}) {
        bytes m = good;
        if (!correct)
            m[3] ^= 1;
        const bytes packet = frames::ipv6(f, m);
        dissect_test::runner r(verbosity(1));
        const std::string text = r.call(packet, [&](dissect_context* ctx, const uint8_t* p) {
            pim_print(ctx, {p + 40, 12}, transport_test::carrier_of(p));
        });
        EXPECT_EQ(text, "PIMv2, length 12\n\tHello, cksum " + checksum_text(m) +
                            (correct ? " (correct)" : " (incorrect)") +
                            "\n\t  Generation ID Option (20), length 4, Value: 0x00000007");
    }
}

TEST(pim, register)
{
    // A register's checksum may cover the header and flag word only.
    const bytes inner = frames::ipv4({.source = "10.1.1.1", .destination = "239.1.1.1", .protocol = 17},
                                     frames::udp({.source_port = 5000, .destination_port = 5001}, frames::text("hi")));
    const bytes flags_word = be32(0x40000000);
    const bytes covers_header = concat({pim(1, flags_word), inner});
    const bytes covers_all = pim(1, concat({flags_word, inner}));
    const bytes covers_neither = pim(1, concat({flags_word, inner}), 0, 0x4242);
    const bytes both_flags = pim(1, concat({be32(0xc0000000), from_hex("00"), bytes(11, 0), ipv4_address("10.1.1.1"),
                                            ipv4_address("239.1.1.1")}));
    const std::string inner_text = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 30)"
                                   "\n    10.1.1.1.5000 > 239.1.1.1.5001: UDP, length 2";
    run_pim({
        {"checksum over header and flags", covers_header,
         head(covers_header, "Register") + ", Flags [ Null ]\n\t" + inner_text},
        {"checksum over the whole", covers_all, head(covers_all, "Register") + ", Flags [ Null ]\n\t" + inner_text},
        {"checksum over neither", covers_neither,
         "PIMv2, length 38\n\tRegister, cksum 0x4242 (incorrect), Flags [ Null ]\n\t" + inner_text},
        {"both flags and a null header", both_flags,
         head(both_flags, "Register") + ", Flags [ none ]\n\tIP-Null-header 10.1.1.1 > 239.1.1.1"},
        {"flag word alone", pim(1, flags_word),
         head(pim(1, flags_word), "Register") + ", Flags [ Null ]\n\t (invalid)"},
        {"inner version 5", pim(1, concat({flags_word, from_hex("50")})),
         head(pim(1, concat({flags_word, from_hex("50")})), "Register") + ", Flags [ Null ]\n\tIP ver 5"},
        // The bytes after the declared end are there, and not read.
        {"a null header whose length leaves out the group", both_flags,
         "PIMv2, length 24\n\tRegister, cksum 0x23fa (incorrect), Flags [ none ]\n\t (invalid)", 1, std::nullopt, 24},
    });
}

TEST(pim, join_prune)
{
    const bytes body = concat({unicast("10.0.0.2"),
                               {0, 2},
                               be16(210),
                               group("239.1.1.1"),
                               be16(1),
                               be16(1),
                               source("10.1.1.1", 32, 0x07),
                               source("10.2.0.0", 16, 0x0c),
                               group("239.2.0.0", 24, 1),
                               be16(0),
                               be16(0)});
    const bytes join = pim(3, body);
    const std::string groups = "\n\t    group #1: 239.1.1.1, joined sources: 1, pruned sources: 1"
                               "\n\t      joined source #1: 10.1.1.1(SWR)"
                               "\n\t      pruned source #1: 10.2.0.0/16(S+0x08)"
                               "\n\t    group #2: 239.2.0.0/24(0x01), joined sources: 0, pruned sources: 0";
    const bytes infinite = pim(6, concat({unicast("10.0.0.2"), {0, 0}, be16(0xffff)}));
    const bytes ack_body = concat({{0, 1}, be16(210), group("239.1.1.1"), be16(0), be16(0)});
    const bytes ack = pim(7, ack_body);
    const bytes cut = pim(3, concat({unicast("10.0.0.2"), {0, 1}, be16(210), group("239.1.1.1"), be16(1), be16(0)}));
    run_pim({
        {"join/prune by default", join, "PIMv2, Join / Prune, length " + std::to_string(join.size()), 0},
        {"join/prune", join,
         head(join, "Join / Prune") + ", upstream-neighbor: 10.0.0.2\n\t  2 group(s), holdtime: 3m30s" + groups},
        {"graft with infinite hold time", infinite,
         head(infinite, "Graft") + ", upstream-neighbor: 10.0.0.2\n\t  0 group(s), holdtime: infinite"},
        {"graft acknowledgement", ack,
         head(ack, "Graft Acknowledgement") +
             "\n\t  1 group(s)\n\t    group #1: 239.1.1.1, joined sources: 0, pruned sources: 0"},
        {"more sources than the message holds", cut,
         head(cut, "Join / Prune") + ", upstream-neighbor: 10.0.0.2\n\t  1 group(s), holdtime: 3m30s"
                                     "\n\t    group #1: 239.1.1.1, joined sources: 1, pruned sources: 0"
                                     "\n\t      joined source #1:  (invalid)"},
        {"unknown address family", pim(3, from_hex("0300 0a000002")),
         head(pim(3, from_hex("0300 0a000002")), "Join / Prune") + ", upstream-neighbor:  (invalid)"},
        {"non-zero encoding type", pim(3, from_hex("0101 0a000002")),
         head(pim(3, from_hex("0101 0a000002")), "Join / Prune") + ", upstream-neighbor:  (invalid)"},
    });
}

TEST(pim, other_messages)
{
    const bytes stop = pim(2, concat({group("239.1.1.1"), unicast("10.1.1.1")}));
    const bytes bootstrap = pim(4, concat({be16(0x1234),
                                           {30, 64},
                                           unicast("10.0.0.1"),
                                           group("224.0.0.0", 4),
                                           {1, 1, 0, 0},
                                           unicast("10.0.0.5"),
                                           be16(150),
                                           {192, 0}}));
    const bytes assert_message = pim(5, concat({group("239.1.1.1"), unicast("10.1.1.1"), be32(0x80000065), be32(20)}));
    const bytes candidate = pim(8, concat({{1, 192}, be16(150), unicast("10.0.0.5"), group("224.0.0.0", 4)}));
    const bytes refresh = pim(9, concat({unicast("10.1.1.1"), group("239.1.1.1"), unicast("10.0.0.2"), be16(60)}));
    const bytes offer = pim(10, concat({unicast("10.0.0.5"), be32(110), be32(20)}), 0x10);
    const bytes backoff =
        pim(10, concat({unicast("10.0.0.5"), be32(110), be32(20), unicast("10.0.0.7"), be32(120), be32(10), be16(250)}),
            0x30);
    const bytes pass =
        pim(10, concat({unicast("10.0.0.5"), be32(110), be32(20), unicast("10.0.0.7"), be32(120), be32(10)}), 0x40);
    const bytes ipv6_stop = pim(2, concat({from_hex("0200 0080"), frames::ipv6_address("ff0e::1"), from_hex("0200"),
                                           frames::ipv6_address("2001:db8::1")}));
    run_pim({
        {"register stop", stop, head(stop, "Register Stop") + " group=239.1.1.1 source=10.1.1.1"},
        {"register stop over IPv6 addresses", ipv6_stop,
         "PIMv2, length 42\n\tRegister Stop, cksum " + checksum_text(ipv6_stop) +
             " (correct) group=ff0e::1 source=2001:db8::1"},
        {"bootstrap", bootstrap,
         head(bootstrap, "Bootstrap") +
             " tag=1234 hashmlen=30 BSRprio=64 BSR=10.0.0.1 (group0: 224.0.0.0/4 RPcnt=1 FRPcnt=1"
             " RP0=10.0.0.5,holdtime=2m30s,prio=192)"},
        {"assert", assert_message,
         head(assert_message, "Assert") + " group=239.1.1.1 src=10.1.1.1 RPT pref=101 metric=20"},
        {"candidate RP", candidate,
         head(candidate, "Candidate RP Advertisement") +
             " prefix-cnt=1 prio=192 holdtime=2m30s RP=10.0.0.5 Group0=224.0.0.0/4"},
        {"prune refresh", refresh,
         head(refresh, "Prune Refresh") + " src=10.1.1.1 grp=239.1.1.1 forwarder=10.0.0.2 TUNR 1m"},
        {"DF offer", offer, head(offer, "DF Election") + "\n\t  Offer, rpa=10.0.0.5 sender pref=110 sender metric=20"},
        {"a DF offer whose length leaves out the metric", offer,
         "PIMv2, length 14\n\tDF Election, cksum 0xca68 (incorrect)\n\t  Offer, rpa=10.0.0.5 sender pref=110 (invalid)",
         1, std::nullopt, 14},
        {"a DF backoff whose length leaves out the interval", backoff,
         "PIMv2, length 32\n\tDF Election, cksum 0xbdc5 (incorrect)\n\t  Backoff, rpa=10.0.0.5 sender pref=110 sender "
         "metric=20\n\t  offer addr=10.0.0.7 offer pref=120 offer metric=10 (invalid)",
         1, std::nullopt, 32},
        {"DF backoff", backoff,
         head(backoff, "DF Election") + "\n\t  Backoff, rpa=10.0.0.5 sender pref=110 sender metric=20"
                                        "\n\t  offer addr=10.0.0.7 offer pref=120 offer metric=10 interval 250ms"},
        {"DF pass", pass,
         head(pass, "DF Election") + "\n\t  Pass, rpa=10.0.0.5 sender pref=110 sender metric=20"
                                     "\n\t  new winner addr=10.0.0.7 new winner pref=120 new winner metric=10"},
        {"assert without its metric", pim(5, concat({group("239.1.1.1"), unicast("10.1.1.1"), be32(1)})),
         head(pim(5, concat({group("239.1.1.1"), unicast("10.1.1.1"), be32(1)})), "Assert") +
             " group=239.1.1.1 src=10.1.1.1 (invalid)"},
    });
}

// A PIM message runs to its datagram's end: a first fragment's end is where
// the capture of it ends, whichever item it falls in.
TEST(pim, first_fragment)
{
    const bytes candidate =
        pim(8, concat({{2, 192}, be16(150), unicast("10.0.0.5"), group("224.0.0.0", 4), group("239.0.0.0", 8)}));
    const bytes join = pim(
        3, concat({unicast("10.0.0.2"), {0, 1}, be16(210), group("239.1.1.1"), be16(1), be16(0), source("10.1.1.1")}));
    const std::string v4_long = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto PIM (103), length ";
    const std::string v1_long = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto IGMP (2), length ";
    const bytes v1_query = from_hex("1400 0000 1000 0000 1000 0069");
    dissect_test::run_cases({
        {"a hello ending inside an option's value",
         {frames::ip_first_fragment(103, hello, 9)},
         {.verbose = 1},
         v4_long + "29)\n    192.0.2.1 > 192.0.2.2: PIMv2, length 9\n\tHello, cksum " + checksum_text(hello) +
             " (unverified)\n\t  Hold Time Option (1), length 2, Value:  [|pimv2]\n"},
        {"a register ending before its flags",
         {frames::ip_first_fragment(103, pim(1, bytes(24, 0x45)), 4)},
         {.verbose = 1},
         v4_long + "24)\n    192.0.2.1 > 192.0.2.2: PIMv2, length 4\n\tRegister, cksum " +
             checksum_text(pim(1, bytes(24, 0x45))) + " (unverified) [|pimv2]\n"},
        {"a candidate RP ending between its groups",
         {frames::ip_first_fragment(103, candidate, 22)},
         {.verbose = 1},
         v4_long + "42)\n    192.0.2.1 > 192.0.2.2: PIMv2, length 22\n\tCandidate RP Advertisement, cksum " +
             checksum_text(candidate) +
             " (unverified) prefix-cnt=2 prio=192 holdtime=2m30s RP=10.0.0.5 Group0=224.0.0.0/4 Group1= [|pimv2]\n"},
        {"a join over IPv6 ending in the upstream neighbour",
         {frames::ip_first_fragment(103, join, 8, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 16) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|8) PIMv2, length 8\n\tJoin / Prune, cksum " +
             checksum_text(join) + " (unverified), upstream-neighbor:  [|pimv2]\n"},
        // The inner datagram is no fragment, but its end is the outer fragment's, not the message's.
        {"a hello in a datagram of no total length that a first fragment ends",
         {frames::ip_first_fragment(4, frames::ipv4({.protocol = 103, .total_length = 0}, hello), 29)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto IPIP (4), length 49)\n    192.0.2.1 > 192.0.2.2: IP "
         "(tos 0x0, ttl 64, id 1, offset 0, flags [none], proto PIM (103), length 29 [was 0, presumed TSO])\n    "
         "192.0.2.1 > 192.0.2.2: PIMv2, length 9\n\tHello, cksum " +
             checksum_text(hello) + " (unverified)\n\t  Hold Time Option (1), length 2, Value:  [|pimv2]\n"},
        // IGMP's checksum covers the whole message, which the fragment does not hold.
        {"a version-1 query in IGMP",
         {frames::ip_first_fragment(2, concat({v1_query, bytes(4, 0)}), 12)},
         {.verbose = 1},
         v1_long + "32)\n    192.0.2.1 > 192.0.2.2: igmp pimv1 Query Sparse-mode (Hold-time 1m45s)\n"},
        {"a version-1 register in IGMP",
         {frames::ip_first_fragment(2, from_hex("1401 0000 1000 0000"), 2)},
         {},
         "IP 192.0.2.1 > 192.0.2.2: igmp pimv1 Register [|pimv1]\n"},
    });
}

TEST(pim, hello_cut_at_every_length)
{
    // However short the capture, the text is the whole text or ends in the marker.
    for (int verbose = 1; verbose <= 2; ++verbose) {
        for (size_t n = 0; n < hello.size(); ++n) {
            dissect_test::runner r(verbosity(verbose));
            bytes data = concat({ipv4_header, bytes(hello.begin(), hello.begin() + static_cast<std::ptrdiff_t>(n))});
            const std::string text = r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
                pim_print(ctx, {p + 20, static_cast<uint32_t>(hello.size())}, transport_test::carrier_of(p));
            });
            EXPECT_TRUE(text.ends_with("]")) << n << " bytes: " << text;
        }
    }
}

TEST(pimv1, messages)
{
    auto v1 = [](uint8_t type, const bytes& body, uint8_t version = 0x10) {
        return concat({{0x14, type, 0, 0, version, 0, 0, 0}, body});
    };
    const bytes query = v1(0, from_hex("10 00 0069"));
    const bytes register_message = v1(1, concat({bytes(12, 0), ipv4_address("10.1.1.1"), ipv4_address("239.1.1.1")}));
    const bytes stop = v1(2, concat({ipv4_address("239.1.1.1"), ipv4_address("10.1.1.1")}));
    const bytes reachable = v1(4, concat({ipv4_address("239.1.1.1"), ipv4_address("255.255.255.0"),
                                          ipv4_address("10.0.0.5"), be16(0), be16(270)}));
    const bytes assert_message = v1(5, concat({ipv4_address("239.1.1.1"), ipv4_address("255.255.255.255"),
                                               ipv4_address("10.1.1.1"), be32(0x80000005), be32(7)}));
    const bytes compact_body = concat({ipv4_address("10.0.0.2"),
                                       be16(0),
                                       be16(180),
                                       {0, 0, 0, 1},
                                       ipv4_address("239.1.1.1"),
                                       ipv4_address("255.255.255.255"),
                                       be16(1),
                                       be16(0),
                                       {1, 0xa0},
                                       ipv4_address("10.1.1.1")});
    const bytes compact = v1(3, compact_body);
    const bytes general_body = concat({ipv4_address("10.0.0.2"),
                                       be16(0),
                                       be16(90),
                                       {0, 0, 0, 1},
                                       ipv4_address("239.1.1.1"),
                                       ipv4_address("255.255.0.0"),
                                       be16(1),
                                       be16(1),
                                       {1, 0x20},
                                       ipv4_address("10.1.1.1"),
                                       {0, 0xd8},
                                       ipv4_address("10.2.0.0")});
    const bytes general = v1(3, general_body);
    app_test::run(
        pimv1_print,
        {
            {"query", query, " Query Sparse-mode (Hold-time 1m45s)", verbosity(1)},
            {"query with the mode not captured", query, " Query [|pimv1]", verbosity(0), 8},
            {"query too short for the mode", query, " Query", verbosity(0), {}, 8},
            {"register", register_message, " Register for 10.1.1.1 > 239.1.1.1"},
            {"register cut", register_message, " Register [|pimv1]", {}, 27},
            {"register stop", stop, " Register-Stop for 239.1.1.1 > 10.1.1.1"},
            {"RP reachable by default", reachable, " RP-reachable"},
            {"RP reachable", reachable, " RP-reachable group 239.1.1.1/255.255.255.0 RP 10.0.0.5 hold 4m30s",
             verbosity(1)},
            {"assert", assert_message, " Assert for 10.1.1.1 > 239.1.1.1 RP-tree pref 5 metric 7"},
            {"compact join", compact, " Join/Prune RPF 10.0.0.2 Join (10.1.1.1/32, 239.1.1.1) Sparse WC SPT",
             verbosity(1)},
            {"general form at -v", general, " Join/Prune Upstream Nbr: 10.0.0.2 Hold time: 1m30s", verbosity(1)},
            // The capture is asked for the bytes that tell the forms apart.
            {"compact join cut before the counts", compact, " Join/Prune [|pimv1]", verbosity(1), 8 + 20},
            {"compact join cut after the counts", compact, " Join/Prune [|pimv1]", verbosity(1), 8 + 26},
            {"general form at -vv", general,
             " Join/Prune\n Upstream Nbr: 10.0.0.2\n Hold time: 1m30s\n\tGroup: 239.1.1.1/255.255.0.0 joined: 1 "
             "pruned: 1"
             "\n\tJoin  Sparse SPT 10.1.1.1/32\n\tPrune Dense WC RP 10.2.0.0/24",
             verbosity(2)},
            {"join/prune by default", general, " Join/Prune"},
            {"join/prune of 7 bytes", v1(3, {}), " Join/Prune (invalid)", verbosity(1), {}, 7},
            {"join/prune not captured", general, " Join/Prune [|pimv1]", verbosity(1), 7},
            {"version 2 inside", v1(2, concat({ipv4_address("239.1.1.1"), ipv4_address("10.1.1.1")}), 0x20),
             " Register-Stop for 239.1.1.1 > 10.1.1.1 [v2]"},
            {"type 9", v1(9, {}), " [type 9]"},
            // The bytes after the declared end are there, and not read.
            {"a register whose length leaves out the source", register_message, " Register (invalid)", {}, {}, 24},
            {"an RP reachable whose length leaves out the hold time",
             reachable,
             " RP-reachable group 239.1.1.1/255.255.255.0 RP 10.0.0.5 hold  (invalid)",
             verbosity(1),
             {},
             22},
            {"an assert whose length leaves out the metric",
             assert_message,
             " Assert for 10.1.1.1 > 239.1.1.1 (invalid)",
             {},
             {},
             24},
            {"a compact join whose length leaves out the source takes the general form",
             compact,
             " Join/Prune Upstream Nbr: 10.0.0.2 Hold time: 3m",
             verbosity(1),
             {},
             34},
            {"a query whose length leaves out the mode", query, " Query", {}, {}, 8},
        });
}

TEST(cisco_autorp, announcements)
{
    const bytes mapping = concat({{0x12, 2},
                                  be16(181),
                                  bytes(4, 0),
                                  ipv4_address("10.0.0.5"),
                                  {0x03, 2},
                                  {0x00, 4},
                                  ipv4_address("224.0.0.0"),
                                  {0x03, 8},
                                  ipv4_address("239.0.0.0"),
                                  ipv4_address("10.0.0.6"),
                                  {0x06, 1},
                                  {0x04, 16},
                                  ipv4_address("239.1.0.0")});
    app_test::run(cisco_autorp_print,
                  {
                      {"mapping", mapping,
                       " auto-rp mapping Hold 3m1s RP 10.0.0.5 PIMv1+2 224.0.0.0/4,!239.0.0.0/8 bidir"
                       " RP 10.0.0.6 PIMv2 [rsvd=0x04] 239.1.0.0/16[rsvd=0x04]"},
                      {"hold time forever", from_hex("11 00 0000 00000000"), " auto-rp candidate-advert Hold FOREVER"},
                      {"other type", from_hex("21 00 0001 00000000"), " auto-rp type-0x21 Hold 1s"},
                      {"seven bytes", from_hex("11 00 0000 000000"), " (invalid)"},
                      {"a group the message's length cuts",
                       mapping,
                       " auto-rp mapping Hold 3m1s RP 10.0.0.5 PIMv1+2 224.0.0.0/4 (invalid)",
                       {},
                       {},
                       24},
                      {"a group the capture cuts",
                       mapping,
                       " auto-rp mapping Hold 3m1s RP 10.0.0.5 PIMv1+2 224.0.0.0/4 [|cisco_autorp]",
                       {},
                       24},
                  });
    // A first fragment's end is where the capture of the datagram ends.
    const frames::udp_fields ports{.source_port = 496, .destination_port = 496};
    dissect_test::run_cases({
        {"a group cut by a first IPv4 fragment",
         {frames::udp_first_fragment(ports, mapping, 24)},
         {},
         "IP 192.0.2.1.496 > 192.0.2.2.496:  auto-rp mapping Hold 3m1s RP 10.0.0.5 PIMv1+2 224.0.0.0/4 "
         "[|cisco_autorp]\n"},
        {"the header cut by a first IPv6 fragment",
         {frames::udp_first_fragment(ports, mapping, 5, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|13) 496 > 496:  auto-rp mapping Hold 3m1s [|cisco_autorp]\n"},
    });
}
