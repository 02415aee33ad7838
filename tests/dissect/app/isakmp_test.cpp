#include "tests/dissect/app/isakmp_test_support.h"

using namespace isakmp_test;

namespace
{

const std::string v1_prefix = "isakmp 1.0 msgid 00000000: phase 1 ? ident:";

// One SA with one ISAKMP proposal and one IKE transform.
bytes main_mode_sa()
{
    bytes attributes = from_hex("80010005 80020002 80030001 80040002 800b0001 000c0004 00007080");
    bytes transform = payload(0, concat({from_hex("01 01 0000"), attributes}));
    bytes proposal = payload(0, concat({from_hex("01 01 00 01"), transform}));
    return payload(0, concat({from_hex("00000001 00000001"), proposal}));
}

const std::string main_mode_sa_text =
    item(1) + "sa: doi=ipsec situation=identity" + item(2) + "p: #1 protoid=isakmp transform=1" + item(3) +
    "t: #1 id=ike (type=enc value=3des)(type=hash value=sha1)(type=auth value=preshared)"
    "(type=group desc value=modp1024)(type=lifetype value=sec)(type=lifeduration len=4 value=00007080))))";

// An SA whose proposal holds one empty transform that names an SA as the
// payload after it, inside the same proposal, `levels` times over; the
// innermost transform ends it.
bytes nested_sas(int levels)
{
    bytes inner;
    for (int i = levels; i > 0; --i) {
        bytes transform = payload(i == levels ? 0 : 1, from_hex("01 01 0000"));
        bytes proposal = payload(0, concat({from_hex("01 01 00 01"), transform, inner}));
        inner = payload(0, concat({from_hex("00000001 00000001"), proposal}));
    }
    return inner;
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// An IKEv1 message of exchange `id`: the initiator cookie is seven `fill`
// bytes and the id; a reply carries a responder cookie.
bytes cookie_exchange(uint8_t fill, uint8_t id, bool reply)
{
    header_fields h;
    h.initiator = bytes(7, fill);
    h.initiator.push_back(id);
    h.responder = reply ? from_hex("5555555555555555") : from_hex("0000000000000000");
    return message(h, {});
}

} // namespace

TEST(isakmp, header_and_message_line)
{
    header_fields initiator;
    initiator.first_payload = 1;
    initiator.initiator = from_hex("1111111111111111");
    initiator.responder = from_hex("0000000000000000");
    const bytes first = message(initiator, main_mode_sa());

    header_fields encrypted;
    encrypted.first_payload = 8;
    encrypted.flags = 0x03;
    encrypted.message_id = 0x01020304;

    header_fields version3;
    version3.version = 0x30;

    header_fields unnamed_exchange;
    unnamed_exchange.exchange = 20;
    unnamed_exchange.flags = 0x40;

    run({
        {"27 bytes captured", message({}, {}), " [|isakmp]", 1, 27},
        {"without -v: phase, mark, exchange and flags only", first, "isakmp: phase 1 I ident", 0},
        {"with -v: version, message id and the payloads", first,
         "isakmp 1.0 msgid 00000000: phase 1 I ident:" + main_mode_sa_text, 1},
        {"with -vv: the cookies too", first,
         "isakmp 1.0 msgid 00000000 cookie 1111111111111111->0000000000000000: phase 1 I ident:" + main_mode_sa_text,
         2},
        {"encrypted and commit", message(encrypted, {}),
         "isakmp 1.0 msgid 01020304: phase 2/others ? ident[EC]: [encrypted hash]"},
        {"other flag bits print empty brackets; unnamed exchange", message(unnamed_exchange, {}),
         "isakmp: phase 1 ? #20[]", 0},
        {"version 3 prints nothing after the colon", message(version3, {}), "isakmp 3.0 msgid 00000000:"},
        {"length mismatch", message({}, {}), v1_prefix + " (len mismatch: isakmp 28/ip 40)", 1, std::nullopt, 40},
        {"no mismatch text without -v", message({}, {}), "isakmp: phase 1 ? ident", 0, std::nullopt, 40},
    });
}

TEST(isakmp, payload_chain)
{
    auto chain = [](const bytes& payloads, uint8_t first) {
        header_fields h;
        h.first_payload = first;
        return message(h, payloads);
    };
    run({
        {"a type without a printer prints its name and the walk goes on",
         chain(concat({payload(13, from_hex("00")), payload(0, from_hex("0102"))}), 20),
         v1_prefix + item(1) + "pay20)" + item(1) + "vid: len=2)"},
        {"a type above 48", chain(payload(0, from_hex("00")), 60), v1_prefix + item(1) + "#60)"},
        {"a length of 4 ends the walk after empty parentheses",
         chain(concat({payload(13, {}), payload(0, from_hex("0102"))}), 13), v1_prefix + item(1) + ")"},
        {"a length of 0 does the same", chain(payload_with_length(13, 0, {}), 13), v1_prefix + item(1) + ")"},
        {"a payload running past the captured bytes", chain(payload_with_length(0, 100, bytes(96, 1)), 4),
         v1_prefix + " [|ke]", 1, 28 + 6},
        {"a payload header cut short", chain(payload(0, from_hex("0102")), 4), v1_prefix + " [|ke]", 1, 28 + 2},
        {"a payload running past the message's length", chain(payload_with_length(0, 100, from_hex("0102")), 4),
         v1_prefix + " (invalid)"},
        {"a payload header running past the message's length", chain(from_hex("0000"), 4), v1_prefix + " (invalid)"},
        {"the message's length ends the chain, not the datagram's",
         message({.first_payload = 13, .length = 28 + 5},
                 concat({payload(13, from_hex("01")), payload(0, from_hex("02"))})),
         v1_prefix + item(1) + "vid: len=1)" + " (invalid) (len mismatch: isakmp 33/ip 38)"},
        {"a payload after the last one is not read", chain(concat({payload(0, from_hex("01")), from_hex("ff")}), 8),
         v1_prefix + item(1) + "hash: len=1)"},
    });
}

TEST(isakmp, nesting_ends_at_the_guard)
{
    header_fields h;
    h.first_payload = 1;
    const std::string shallow = print_message({"", message(h, nested_sas(3)), ""});
    const std::string sa = "sa: doi=ipsec situation=identity";
    const std::string p = "p: #1 protoid=isakmp transform=1";
    const std::string t = "t: #1 id=ike )";
    EXPECT_EQ(shallow, "isakmp 1.0 msgid 00000000: phase 1 ? ident:" + item(1) + sa + item(2) + p + item(3) + t +
                           item(3) + sa + item(4) + p + item(5) + t + item(5) + sa + item(6) + p + item(7) + t +
                           "))))))");

    // 1 level for the message's chain, 2 for each SA: the guard stops
    // the 16th SA's transform chain.
    const std::string deep = print_message({"", message(h, nested_sas(40)), ""});
    EXPECT_EQ(count_of(deep, "(sa:"), 16u);
    EXPECT_EQ(count_of(deep, "(p:"), 16u);
    EXPECT_EQ(count_of(deep, "(t:"), 15u);
    EXPECT_EQ(deep.substr(deep.size() - 10), " [|isakmp]");
}

TEST(isakmp, initiator_and_responder_from_the_cookie_cache)
{
    const bytes a = ipv4_header("192.0.2.1", "192.0.2.2");
    const bytes b = ipv4_header("192.0.2.2", "192.0.2.1");
    const bytes c = ipv4_header("192.0.2.3", "192.0.2.1");
    auto exchange = [](uint8_t id, bool reply) { return cookie_exchange(0xc0, id, reply); };
    run({
        {"first packet of an exchange", exchange(1, false), "isakmp: phase 1 I ident", 0, {}, {}, a},
        {"the reply from the other side", exchange(1, true), "isakmp: phase 1 R ident", 0, {}, {}, b},
        {"the initiator again", exchange(1, true), "isakmp: phase 1 I ident", 0, {}, {}, a},
        {"a third address", exchange(1, true), "isakmp: phase 1 ? ident", 0, {}, {}, c},
        {"a cookie never seen", exchange(2, true), "isakmp: phase 1 ? ident", 0, {}, {}, a},
        {"an all-zero initiator cookie", message({.initiator = bytes(8, 0)}, {}), "isakmp: phase 1 ? ident", 0},
    });
    // Twenty newer exchanges push the first one out.
    for (uint8_t id = 10; id < 30; ++id)
        run({{"filler", exchange(id, false), "isakmp: phase 1 I ident", 0, {}, {}, a}});
    run({
        {"forgotten", exchange(1, true), "isakmp: phase 1 ? ident", 0, {}, {}, b},
        {"recorded again", exchange(1, false), "isakmp: phase 1 I ident", 0, {}, {}, a},
        {"and known again", exchange(1, true), "isakmp: phase 1 R ident", 0, {}, {}, b},
        {"the newest filler is still known", exchange(29, true), "isakmp: phase 1 R ident", 0, {}, {}, b},
    });
}

// More exchanges than the cache holds, answered out of order: every reply
// finds its exchange while it is among the 20 newest, and the oldest go first.
TEST(isakmp, cookie_cache_keeps_the_twenty_newest_exchanges)
{
    const bytes a = ipv4_header("198.51.100.1", "198.51.100.2");
    const bytes b = ipv4_header("198.51.100.2", "198.51.100.1");
    auto exchange = [](uint8_t id, bool reply) { return cookie_exchange(0xe1, id, reply); };
    auto start = [&](uint8_t id) {
        return message_case{"start", exchange(id, false), "isakmp: phase 1 I ident", 0, {}, {}, a};
    };
    auto answer = [&](uint8_t id, const char* mark) {
        const std::string line = std::string("isakmp: phase 1 ") + mark + " ident";
        return message_case{"answer", exchange(id, true), line, 0, {}, {}, b};
    };
    std::vector<message_case> cases;
    // Exchange i is answered after exchange i + 3 starts.
    for (uint8_t id = 0; id < 30; ++id) {
        cases.push_back(start(id));
        if (id >= 3)
            cases.push_back(answer(static_cast<uint8_t>(id - 3), "R"));
    }
    for (uint8_t id = 29; id >= 10; --id)
        cases.push_back(answer(id, "R"));
    for (uint8_t id = 0; id < 10; ++id)
        cases.push_back(answer(id, "?"));
    // Started again, the oldest takes the slot of the oldest still known.
    cases.push_back(start(0));
    cases.push_back(answer(0, "R"));
    cases.push_back(answer(10, "?"));
    cases.push_back(answer(11, "R"));
    run(cases);
}

TEST(isakmp, cookie_cache_over_ipv6)
{
    const bytes a = frames::ipv6({.source = "2001:db8::a", .destination = "2001:db8::b"}, frames::udp({}, {}));
    const bytes b = frames::ipv6({.source = "2001:db8::b", .destination = "2001:db8::a"}, frames::udp({}, {}));
    const bytes a_header(a.begin(), a.begin() + 40);
    const bytes b_header(b.begin(), b.begin() + 40);
    header_fields first;
    first.initiator = from_hex("d6d6d6d6d6d6d6d6");
    first.responder = bytes(8, 0);
    header_fields reply = first;
    reply.responder = from_hex("0202020202020202");
    run({
        {"first packet", message(first, {}), "isakmp: phase 1 I ident", 0, {}, {}, a_header},
        {"reply", message(reply, {}), "isakmp: phase 1 R ident", 0, {}, {}, b_header},
    });
}

TEST(isakmp, udp_encapsulation_on_port_4500)
{
    auto frame = [](const bytes& payload) {
        return frames::ethernet(
            {}, frames::ipv4({}, frames::udp({.source_port = 4500, .destination_port = 4500}, payload)));
    };
    header_fields h;
    h.version = 0x20;
    h.exchange = 34;
    h.flags = 0x08;
    const std::string udp = "IP 192.0.2.1.4500 > 192.0.2.2.4500: ";
    dissect_test::options v;
    v.verbose = 1;
    dissect_test::run_cases({
        {"ESP in UDP",
         {frame(from_hex("00001000 00000001 deadbeef"))},
         {},
         udp + "UDP-encap: ESP(spi=0x00001000,seq=0x1), length 12\n"},
        {"ESP header cut short",
         {.data = frame(from_hex("00001000 00000001 deadbeef")), .captured_length = 42 + 6},
         {},
         udp + "UDP-encap:  [|esp]\n"},
        {"ESP header alone", {frame(from_hex("00001000 00000001"))}, {}, udp + "UDP-encap:  (invalid)\n"},
        {"keep-alive", {frame(from_hex("ff"))}, {}, udp + "isakmp-nat-keep-alive\n"},
        {"three bytes", {frame(from_hex("000000"))}, {}, udp + " (invalid)\n"},
        {"a single byte other than 0xff", {frame(from_hex("00"))}, {}, udp + " (invalid)\n"},
        {"marker cut by the capture",
         {.data = frame(concat({bytes(4, 0), message(h, {})})), .captured_length = 42 + 3},
         {},
         udp + " [|isakmp_rfc3948]\n"},
        {"ISAKMP behind the non-ESP marker",
         {frame(concat({bytes(4, 0), message(h, {})}))},
         {},
         udp + "NONESP-encap: isakmp: parent_sa ikev2_init[I]\n"},
        {"the length checked is the UDP length less the marker",
         {frame(concat({bytes(4, 0), message(h, {}), from_hex("00")}))},
         v,
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 61)\n    " + udp.substr(3) +
             "NONESP-encap: isakmp 2.0 msgid 00000000: parent_sa ikev2_init[I]: (len mismatch: isakmp 28/ip 29)\n"},
    });
}

TEST(isakmp, port_500_reaches_the_printer)
{
    dissect_test::run_cases({
        {"ISAKMP on port 500",
         {frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 500, .destination_port = 500},
                                                            message({.exchange = 5}, {}))))},
         {},
         "IP 192.0.2.1.500 > 192.0.2.2.500: isakmp: phase 1 ? inf\n"},
        {"a first IPv4 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 500, .destination_port = 500}, message({.exchange = 5}, {}), 20)},
         {},
         "IP 192.0.2.1.500 > 192.0.2.2.500:  [|isakmp]\n"},
        {"a first IPv6 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 500, .destination_port = 500}, message({.exchange = 5}, {}), 20,
                                     true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|28) 500 > 500:  [|isakmp]\n"},
    });
}
