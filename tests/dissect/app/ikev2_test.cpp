#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/isakmp_test_support.h"

using namespace isakmp_test;

namespace
{

bytes v2(uint8_t first, const bytes& payloads, uint32_t message_id = 0, uint8_t exchange = 34, uint8_t flags = 0x08)
{
    header_fields h;
    h.first_payload = first;
    h.version = 0x20;
    h.exchange = exchange;
    h.flags = flags;
    h.message_id = message_id;
    return message(h, payloads);
}

const std::string prefix = "isakmp 2.0 msgid 00000000: parent_sa ikev2_init[I]:";
const std::string prefix_vv =
    "isakmp 2.0 msgid 00000000 cookie aaaaaaaaaaaaaaaa->0101010101010101: parent_sa ikev2_init[I]:";

std::string line(const std::string& text, int depth = 1)
{
    return item(depth) + text + ")";
}

bytes transform_payload(uint8_t next, uint8_t type, uint16_t id, const bytes& attributes = {})
{
    return payload(next, concat({{type, 0}, be16(id), attributes}));
}

bytes proposal(uint8_t next, uint8_t number, uint8_t protocol, const bytes& spi, uint8_t count, const bytes& transforms)
{
    return payload(next, concat({{number, protocol, static_cast<uint8_t>(spi.size()), count}, spi, transforms}));
}

} // namespace

TEST(ikev2, message_line)
{
    run({
        {"parent SA without -v", v2(0, {}), "isakmp: parent_sa ikev2_init[I]", 0},
        {"child SA: a second blank before the exchange", v2(0, {}, 7, 36, 0x20), "isakmp: child_sa  child_sa[R]", 0},
        {"all three flags", v2(0, {}, 0, 37, 0x38), "isakmp: parent_sa inf2[IVR]", 0},
        {"encrypted flag", v2(46, {}, 0, 35, 0x09),
         "isakmp 2.0 msgid 00000000: parent_sa ikev2_auth[I]: [encrypted v2e]"},
    });
}

TEST(ikev2, security_association)
{
    const bytes transforms = concat({transform_payload(3, 1, 12, from_hex("800e0080")), transform_payload(3, 2, 2),
                                     transform_payload(3, 3, 2), transform_payload(0, 4, 14)});
    const bytes sa = payload(0, proposal(0, 1, 1, {}, 4, transforms));
    const std::string four = line("t: #1 type=encr id=aes (type=keylen value=0080)", 3) +
                             line("t: #2 type=prf id=hmac-sha ", 3) + line("t: #3 type=integ id=hmac-sha ", 3) +
                             line("t: #4 type=dh id=modp2048 ", 3);
    const bytes two = payload(0, concat({proposal(2, 1, 3, from_hex("01020304"), 1, transform_payload(0, 5, 1)),
                                         proposal(0, 2, 3, from_hex("05060708"), 2,
                                                  concat({transform_payload(3, 1, 20), transform_payload(0, 7, 5)}))}));
    // The first transform claims 12 bytes where its proposal has 8 left.
    const bytes overlong = payload(
        0, concat({payload(2, concat({from_hex("01 01 00 01"), payload_with_length(0, 12, from_hex("02000001"))})),
                   proposal(0, 2, 1, {}, 1, transform_payload(0, 2, 1))}));
    run({
        {"one proposal, four transforms", v2(33, sa),
         prefix + item(1) + "sa: len=44" + item(2) + "p: #1 protoid=isakmp transform=4 len=44" + four + "))"},
        {"critical bit", v2(33, payload(0, proposal(0, 1, 1, {}, 0, {}), 0x80)),
         prefix + item(1) + "sa[C]: len=8" + line("p: #1 protoid=isakmp transform=0 len=8 (invalid)", 2) + ")"},
        {"two proposals: transforms numbered from 1 in each; unnamed types", v2(33, two),
         prefix + item(1) + "sa: len=48" + item(2) + "p: #1 protoid=ipsec-esp transform=1 len=20 spi=01020304" +
             line("t: #1 type=esn id=esn ", 3) + ")" + item(2) +
             "p: #2 protoid=ipsec-esp transform=2 len=28 spi=05060708" + line("t: #1 type=encr id=#20 ", 3) +
             line("t: #2 type=#7 id=5 ", 3) + "))"},
        {"a transform longer than its proposal: the SA walk goes on after the proposal", v2(33, overlong),
         prefix + item(1) + "sa: len=32" + item(2) + "p: #1 protoid=isakmp transform=1 len=16 (invalid))" +
             line("p: #2 protoid=isakmp transform=1 len=16" + line("t: #1 type=prf id=hmac-md5 ", 3), 2) + ")"},
        {"a proposal longer than the SA",
         v2(33, concat({payload_with_length(40, 12, payload_with_length(0, 20, from_hex("01010001"))),
                        payload(0, from_hex("0102"))})),
         prefix + line("sa: len=8 (invalid)") + line("nonce: len=2 data=(0102...)")},
        {"a proposal length of 4", v2(33, payload(0, payload_with_length(0, 4, from_hex("01010001")))),
         prefix + line("sa: len=8 (invalid)")},
        {"a proposal shorter than its fixed part, then a whole one",
         v2(33, payload(0, concat({payload_with_length(2, 6, from_hex("0101")),
                                   proposal(0, 2, 1, {}, 1, transform_payload(0, 2, 1))}))),
         prefix + item(1) + "sa: len=22" + line("p: len=6 < 8", 2) + item(2) +
             "p: #2 protoid=isakmp transform=1 len=16" + line("t: #1 type=prf id=hmac-md5 ", 3) + "))"},
        {"a transform shorter than its fixed part, then a whole one",
         v2(33,
            payload(0, proposal(0, 1, 1, {}, 2,
                                concat({payload_with_length(3, 6, from_hex("0200")), transform_payload(0, 2, 1)})))),
         prefix + item(1) + "sa: len=22" + item(2) + "p: #1 protoid=isakmp transform=2 len=22" +
             line("t: len=6 < 8", 3) + line("t: #2 type=prf id=hmac-md5 ", 3) + "))"},
        {"an SPI larger than the proposal", v2(33, payload(0, proposal(0, 1, 3, bytes(8, 1), 0, {}))),
         prefix + item(1) + "sa: len=16" +
             line("p: #1 protoid=ipsec-esp transform=0 len=16 spi=0101010101010101 (invalid)", 2) + ")"},
        {"substructures that are not proposals print their name",
         v2(33, payload(0, concat({proposal(5, 1, 1, {}, 1, transform_payload(0, 2, 1)),
                                   payload(0, from_hex("00000000"))}))),
         prefix + item(1) + "sa: len=24" + item(2) + "p: #1 protoid=isakmp transform=1 len=16" +
             line("t: #1 type=prf id=hmac-md5 ", 3) + ")" + line("id", 2) + ")"},
    });
}

TEST(ikev2, other_payloads)
{
    const bytes nonce = payload(0, from_hex("0102030405060708090a0b0c0d0e0f10"));
    const bytes key_exchange = payload(40, concat({from_hex("000e 0000"), from_hex("1122334455667788")}));
    run({
        {"key exchange and nonce", v2(34, concat({key_exchange, nonce})),
         prefix + line("v2ke: len=8 group=modp2048") +
             line("nonce: len=16 data=(0102030405060708090a...0b0c0d0e0f10)")},
        {"key exchange and nonce at -vv", v2(34, concat({key_exchange, nonce})),
         prefix_vv + line("v2ke: len=8 group=modp2048") +
             line("nonce: len=16 nonce=(0102030405060708090a0b0c0d0e0f10) "),
         2},
        {"key exchange data at -vvv", v2(34, concat({key_exchange, nonce})),
         prefix_vv + line("v2ke: len=8 group=modp2048 1122334455667788") +
             line("nonce: len=16 nonce=(0102030405060708090a0b0c0d0e0f10) "),
         3},
        {"key exchange of 6 bytes", v2(34, concat({payload(40, from_hex("000e")), nonce})),
         prefix + line("v2ke: len=6 < 8") + line("nonce: len=16 data=(0102030405060708090a...0b0c0d0e0f10)")},
        {"a short key exchange ending the capture is whole", v2(34, payload(0, from_hex("000e"))),
         prefix + line("v2ke: len=6 < 8")},
        {"identification: FQDN with DEL",
         v2(35, payload(0, concat({from_hex("02000000"), frames::text("a\x7f"
                                                                      "b")}))),
         prefix + line("v2IDi: len=7 fqdn:a.b")},
        {"identification: IPv4 in hex", v2(36, payload(0, from_hex("01000000 c0000201"))),
         prefix + line("v2IDr: len=8 ipv4:c0000201")},
        {"identification: other types print no data", v2(35, payload(0, from_hex("04000000 c0000201"))),
         prefix + line("v2IDi: len=8")},
        {"identification shorter than its fixed part", v2(35, concat({payload(40, from_hex("02")), nonce})),
         prefix + line("v2IDi: len=5 < 8") + line("nonce: len=16 data=(0102030405060708090a...0b0c0d0e0f10)")},
        {"authentication at -v", v2(39, payload(0, from_hex("02000000 deadbeef"))),
         prefix + line("v2auth: len=8 method=shared-secret data=(deadbeef...)")},
        {"the excerpts end with their payloads",
         v2(39, concat({payload(40, from_hex("02000000 deadbeef")), payload(43, from_hex("0102")),
                        payload(0, frames::text("ab"))})),
         prefix + line("v2auth: len=8 method=shared-secret data=(deadbeef...)") + line("nonce: len=2 data=(0102...)") +
             line("v2vid: len=2 vid=ab")},
        {"authentication at -vv", v2(39, payload(0, from_hex("02000000 deadbeef"))),
         prefix_vv + line("v2auth: len=8 method=shared-secret authdata=(deadbeef) "), 2},
        {"authentication of 6 bytes at -vv", v2(39, concat({payload(40, from_hex("09 00")), nonce})),
         prefix_vv + line("v2auth: len=6 < 8") + line("nonce: len=16 nonce=(0102030405060708090a0b0c0d0e0f10) "), 2},
        {"vendor id", v2(43, payload(0, frames::text("ab\x01"))), prefix + line("v2vid: len=3 vid=ab.")},
        {"vendor id at -vvv", v2(43, payload(0, frames::text("abcde"))),
         prefix_vv + line("v2vid: len=5 vid=abcde 6162636465"), 3},
        {"undecoded bodies",
         v2(37, concat({payload(38, from_hex("01")), payload(42, from_hex("02")), payload(44, {1}), payload(45, {1}),
                        payload(47, {1}), payload(48, {1}), payload(0, {1})})),
         prefix + line("v2cert: len=1") + line("v2cr: len=1") + line("v2d: len=1") + line("v2TSi: len=1") +
             line("v2TSr: len=1") + line("v2cp: len=1") + line("v2eap: len=1")},
        {"undecoded body at -vvv", v2(44, payload(0, from_hex("abcd"))), prefix_vv + line("v2TSi: len=2 abcd"), 3},
        {"an encrypted payload ends the chain", v2(46, concat({payload(40, from_hex("0102")), nonce})),
         prefix + line("v2e: len=2")},
        {"encrypted data at -vvv", v2(46, payload(0, from_hex("0102030405"))),
         prefix_vv + line("v2e: len=5 0102030405"), 3},
        {"an IKEv1 payload inside IKEv2", v2(13, payload(0, from_hex("01"))), prefix + line("vid: len=1")},
    });
}

TEST(ikev2, notify)
{
    auto notify = [](uint16_t type, const bytes& spi, const bytes& data, uint8_t next = 0) {
        return payload(next, concat({{3, static_cast<uint8_t>(spi.size())}, be16(type), spi, data}));
    };
    const bytes twelve = from_hex("0102030405060708090a0b0c");
    const bytes forty = bytes(40, 0xee);
    run({
        {"a cookie of 12 bytes shows them all", v2(41, notify(16390, {}, twelve)),
         prefix + line("n: prot_id=ipsec-esp type=16390(cookie) data=(0102030405060708090a0b0c)")},
        {"a cookie's data ends with its payload",
         v2(41, concat({notify(16390, {}, from_hex("0102"), 40), payload(0, {3})})),
         prefix + line("n: prot_id=ipsec-esp type=16390(cookie) data=(0102)") + line("nonce: len=1 data=(03...)")},
        {"a long cookie shows the excerpt", v2(41, notify(16390, {}, forty)),
         prefix + line("n: prot_id=ipsec-esp type=16390(cookie) data=(eeeeeeeeeeeeeeeeeeee..." + std::string(40, 'e') +
                       ")")},
        {"NAT detection shows its SPI but no data", v2(41, notify(16388, from_hex("aabb"), twelve)),
         prefix + line("n: prot_id=ipsec-esp type=16388(nat_detection_source_ip) spi=aabb")},
        {"its data at -vvvv", v2(41, notify(16388, from_hex("aabb"), twelve)),
         prefix_vv +
             line("n: prot_id=ipsec-esp type=16388(nat_detection_source_ip) spi=aabb data=(0102030405060708090a0b0c)"),
         4},
        {"a type that hides its SPI", v2(41, notify(16384, from_hex("aabb"), {})),
         prefix + line("n: prot_id=ipsec-esp type=16384(initial_contact)")},
        {"unnamed types by range",
         v2(41, concat({notify(2, {}, {}, 41), notify(9000, {}, {}, 41), notify(20000, {}, {}, 41),
                        notify(50000, {}, {})})),
         prefix + line("n: prot_id=ipsec-esp type=2(error)") + line("n: prot_id=ipsec-esp type=9000(private-error)") +
             line("n: prot_id=ipsec-esp type=20000(status)") + line("n: prot_id=ipsec-esp type=50000(private-status)")},
        {"a notify shorter than its fixed part, then a whole payload",
         v2(41, concat({payload(40, from_hex("0300")), payload(0, from_hex("0102"))})),
         prefix + line("n: len=6 < 8") + line("nonce: len=2 data=(0102...)")},
        {"an SPI past the notify",
         v2(41, concat({payload(40, concat({{3, 4}, be16(16388)})), payload(0, from_hex("0102"))})),
         prefix + line("n: prot_id=ipsec-esp type=16388(nat_detection_source_ip) len=8 < 12") +
             line("nonce: len=2 data=(0102...)")},
        {"a type showing neither SPI nor data is not held to them",
         v2(41, concat({payload(40, concat({{3, 4}, be16(16384)})), payload(0, from_hex("0102"))})),
         prefix + line("n: prot_id=ipsec-esp type=16384(initial_contact)") + line("nonce: len=2 data=(0102...)")},
        {"critical bit", v2(41, payload(0, from_hex("00 00 4000"), 0x80)),
         prefix + line("n[C]: prot_id=#0 type=16384(initial_contact)")},
    });
}

// Through UDP: nothing after a payload's or the datagram's end is read.
TEST(ikev2, datagram_and_payload_ends)
{
    auto frame = [](const bytes& message, std::optional<size_t> kept = {}) {
        if (kept)
            return app_test::short_datagram_frame(500, 500, message, *kept);
        return frames::ethernet({},
                                frames::ipv4({}, frames::udp({.source_port = 500, .destination_port = 500}, message)));
    };
    auto udp = [](int length) {
        return "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length " + std::to_string(length) +
               ")\n    192.0.2.1.500 > 192.0.2.2.500: ";
    };
    const bytes request = v2(38, concat({payload(40, from_hex("0102030405060708")), payload(0, from_hex("0a0b"))}));
    // The same with a header length one byte short of the nonce's end, and
    // one shorter than the header itself.
    bytes short_message = request;
    short_message[27] = 45;
    bytes header_only = request;
    header_only[27] = 20;
    // A notify of 8 bytes (no data), then a nonce.
    const bytes notify_then_nonce =
        v2(41, concat({payload(40, concat({{3, 0}, be16(16388)})), payload(0, from_hex("0102030405060708"))}));
    dissect_test::run_cases({
        {"a payload crossing the datagram",
         {frame(request, 28 + 8)},
         {.verbose = 1},
         udp(74) + prefix + " (invalid) (len mismatch: isakmp 46/ip 36)\n"},
        {"a payload crossing the message's length",
         {frame(short_message)},
         {.verbose = 1},
         udp(74) + prefix + line("v2cr: len=8") + " (invalid) (len mismatch: isakmp 45/ip 46)\n"},
        {"a payload crossing the message's length, cut by the capture",
         {.data = frame(short_message), .captured_length = 42 + 28 + 12 + 3},
         {.verbose = 1},
         udp(74) + prefix + line("v2cr: len=8") + " [|v2nonce] (len mismatch: isakmp 45/ip 46)\n"},
        {"a message length shorter than its header",
         {frame(header_only)},
         {.verbose = 1},
         udp(74) + prefix + " (invalid) (len mismatch: isakmp 20/ip 46)\n"},
        {"a payload crossing the datagram, cut by the capture",
         {.data = frame(request), .captured_length = 42 + 28 + 6},
         {.verbose = 1},
         udp(74) + prefix + " [|v2cr]\n"},
        {"a notify of 8 bytes at -vvvv",
         {frame(notify_then_nonce)},
         {.verbose = 4},
         udp(76) + "[udp sum ok] " + prefix_vv + line("n: prot_id=ipsec-esp type=16388(nat_detection_source_ip)") +
             line("nonce: len=8 nonce=(0102030405060708) ") + "\n"},
    });
}
