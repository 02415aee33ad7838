#include "tests/dissect/app/isakmp_test_support.h"

using namespace isakmp_test;

namespace
{

// An IKEv1 message (responder cookie set, initiator never recorded: " ?")
// holding the payloads given, the first of the given type.
bytes v1(uint8_t first, const bytes& payloads)
{
    header_fields h;
    h.first_payload = first;
    return message(h, payloads);
}

const std::string prefix = "isakmp 1.0 msgid 00000000: phase 1 ? ident:";
// From -vv on the cookies are shown.
const std::string prefix_vv = "isakmp 1.0 msgid 00000000 cookie aaaaaaaaaaaaaaaa->0101010101010101: phase 1 ? ident:";

std::string line(const std::string& text, int depth = 1)
{
    return item(depth) + text + ")";
}

bytes proposal(uint8_t protocol, const bytes& spi, const bytes& transforms, uint8_t count = 1, uint8_t next = 0)
{
    return payload(next, concat({{1, protocol, static_cast<uint8_t>(spi.size()), count}, spi, transforms}));
}

bytes transform_payload(uint8_t number, uint8_t id, const bytes& attributes, uint8_t next = 0)
{
    return payload(next, concat({{number, id, 0, 0}, attributes}));
}

bytes ipsec_sa(const bytes& proposals, uint32_t situation = 1)
{
    return payload(0, concat({be32(1), be32(situation), proposals}));
}

} // namespace

TEST(ikev1, security_association_proposal_transform)
{
    run({
        {"situation 3 with its labeled domain",
         v1(1, concat({payload(0, concat({be32(1), be32(3), be32(7), proposal(1, {}, transform_payload(1, 1, {}))}))})),
         prefix + item(1) + "sa: doi=ipsec situation=identity+secrecy ident=7" + item(2) +
             "p: #1 protoid=isakmp transform=1" + line("t: #1 id=ike ", 3) + "))"},
        {"situation 4 alone",
         v1(1, payload(0, concat({be32(1), be32(4), be32(9), proposal(1, {}, transform_payload(1, 1, {}))}))),
         prefix + item(1) + "sa: doi=ipsec situation=integrity ident=9" + item(2) + "p: #1 protoid=isakmp transform=1" +
             line("t: #1 id=ike ", 3) + "))"},
        {"another DOI: the walk goes on after the 12 bytes",
         v1(1, concat({payload_with_length(13, 12, concat({be32(2), be32(0)})), payload(0, from_hex("0102"))})),
         prefix + line("sa: doi=2 situation=0") + line("vid: len=2")},
        {"an SA too short for its fixed part, then a whole payload",
         v1(1, concat({payload_with_length(13, 8, be32(1)), payload(0, from_hex("0102"))})),
         prefix + line("sa: len=8 [bad: < 12]") + line("vid: len=2")},
        {"an SA that leaves out its labeled domain",
         v1(1, concat({payload(13, concat({be32(1), be32(3)})), payload(0, from_hex("0102"))})),
         prefix + line("sa: doi=ipsec situation=identity+secrecy len=12 [bad: < 16]") + line("vid: len=2")},
        {"a proposal crossing its SA's end: empty parentheses, and the walk goes on after the SA",
         v1(1, concat({payload(13, concat({be32(1), be32(1), payload_with_length(0, 40, from_hex("01010001"))})),
                       payload(0, from_hex("01"))})),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + line("", 2) + ")" + line("vid: len=1")},
        {"a proposal whose SPI runs past it, then a whole one",
         v1(1, ipsec_sa(concat(
                   {payload_with_length(2, 8, from_hex("01030401")), proposal(3, {}, transform_payload(1, 3, {}))}))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" +
             line("p: #1 protoid=ipsec-esp transform=1 len=8 [bad: < 12]", 2) + item(2) +
             "p: #1 protoid=ipsec-esp transform=1" + line("t: #1 id=3des ", 3) + "))"},
        {"a proposal with no room for its transforms, then a whole one",
         v1(1, ipsec_sa(concat({proposal(3, {}, {}, 1, 2), proposal(3, {}, transform_payload(1, 3, {}))}))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) + "p: #1 protoid=ipsec-esp transform=1" +
             line("", 3) + ")" + item(2) + "p: #1 protoid=ipsec-esp transform=1" + line("t: #1 id=3des ", 3) + "))"},
        {"a transform too short for its fixed part, then a whole one",
         v1(1, ipsec_sa(proposal(
                   3, {}, concat({payload_with_length(3, 6, from_hex("0103")), transform_payload(2, 3, {})}), 2))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) + "p: #1 protoid=ipsec-esp transform=2" +
             line("t: len=6 [bad: < 8]", 3) + line("t: #2 id=3des ", 3) + "))"},
        {"a proposal SPI and an ESP transform with a named attribute",
         v1(1, ipsec_sa(proposal(3, from_hex("01020304"), transform_payload(1, 12, from_hex("80040002"))))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) +
             "p: #1 protoid=ipsec-esp transform=1 spi=01020304" +
             line("t: #1 id=aes (type=enc mode value=transport)", 3) + "))"},
        {"values without names print in hex; TLV values by their length",
         v1(1, ipsec_sa(
                   proposal(1, {}, transform_payload(1, 1, from_hex("80040012 80010000 00140008 0102030405060708"))))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) + "p: #1 protoid=isakmp transform=1" +
             line("t: #1 id=ike (type=group desc value=0012)(type=enc value=0000)(type=#20 len=8 "
                  "value=0102030405060708)",
                  3) +
             "))"},
        {"AH and IPComp transform ids; unnamed protocol and id",
         v1(1, ipsec_sa(concat({proposal(2, {}, transform_payload(1, 5, from_hex("80050002")), 1, 2),
                                proposal(4, {}, transform_payload(1, 3, {}), 1, 2),
                                proposal(9, {}, transform_payload(1, 44, from_hex("80050002")))}))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) + "p: #1 protoid=ipsec-ah transform=1" +
             line("t: #1 id=sha2-256 (type=auth value=hmac-sha1)", 3) + ")" + item(2) +
             "p: #1 protoid=ipcomp transform=1" + line("t: #1 id=lzs ", 3) + ")" + item(2) +
             "p: #1 protoid=#9 transform=1" + line("t: #1 id=44 (type=#5 value=0002)", 3) + "))"},
        {"an attribute past the transform ends its attributes; the next transform follows",
         v1(1, ipsec_sa(proposal(3, {},
                                 concat({transform_payload(1, 12, from_hex("80040001 00060064 00"), 3),
                                         transform_payload(2, 3, from_hex("80040001"))}),
                                 2))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) + "p: #1 protoid=ipsec-esp transform=2" +
             line("t: #1 id=aes (type=enc mode value=tunnel) (invalid)", 3) +
             line("t: #2 id=3des (type=enc mode value=tunnel)", 3) + "))"},
        {"an attribute header cut by its transform's end where the capture ends",
         v1(1, ipsec_sa(proposal(1, {}, transform_payload(1, 1, from_hex("800b"))))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) + "p: #1 protoid=isakmp transform=1" +
             line("t: #1 id=ike  (invalid)", 3) + "))"},
        {"a TLV value running past its transform",
         v1(1, ipsec_sa(proposal(1, {}, transform_payload(1, 1, from_hex("000c0004 0000"))))),
         prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) + "p: #1 protoid=isakmp transform=1" +
             line("t: #1 id=ike  (invalid)", 3) + "))"},
        {"an SA cut by the capture", v1(1, ipsec_sa(proposal(3, from_hex("0102030405060708"), {}))), prefix + " [|sa]",
         1, 28 + 12 + 8 + 4},
    });
}

TEST(ikev1, other_payloads)
{
    auto id = [](uint8_t type, uint8_t protocol, uint16_t port, const bytes& data) {
        return payload(0, concat({{type, protocol}, be16(port), data}));
    };
    run({
        {"key exchange", v1(4, payload(0, from_hex("01020304"))), prefix + line("ke: key len=4")},
        {"key exchange at -vvv", v1(4, payload(0, from_hex("01020304"))), prefix_vv + line("ke: key len=4 01020304"),
         3},
        {"hash, signature and vendor id",
         v1(8, concat({payload(9, from_hex("01")), payload(13, from_hex("0203")), payload(0, from_hex("04"))})),
         prefix + line("hash: len=1") + line("sig: len=2") + line("vid: len=1")},
        {"certificate and request", v1(6, concat({payload(7, from_hex("04 aabb")), payload(0, from_hex("63 00"))})),
         prefix + line("cert: len=3 type=x509sign") + line("cr: len=2 type=#99")},
        {"certificate at -vvv", v1(6, payload(0, from_hex("04 aabb"))),
         prefix_vv + line("cert: len=3 type=x509sign 04aabb"), 3},
        {"identification: IPv4", v1(5, id(1, 17, 500, from_hex("c0000201"))),
         prefix + line("id: idtype=IPv4 protoid=17 port=500 len=4 192.0.2.1")},
        {"identification: IPv4 too short", v1(5, id(1, 0, 0, from_hex("c00002"))),
         prefix + line("id: idtype=IPv4 protoid=0 port=0 len=3 [bad: < 4]")},
        {"identification: FQDN with a control byte", v1(5, id(2, 0, 0, frames::text("a\x01z"))),
         prefix + line("id: idtype=FQDN protoid=0 port=0 len=3 a^Az")},
        {"identification: IPv4 network", v1(5, id(4, 0, 0, from_hex("c0000200 ffffff00"))),
         prefix + line("id: idtype=IPv4net protoid=0 port=0 len=8 192.0.2.0/255.255.255.0")},
        {"identification: IPv6", v1(5, id(5, 0, 0, frames::ipv6_address("2001:db8::1"))),
         prefix + line("id: idtype=IPv6 protoid=0 port=0 len=16 2001:db8::1")},
        {"identification: IPv6 network",
         v1(5, id(6, 0, 0, concat({frames::ipv6_address("2001:db8::"), frames::ipv6_address("ffff:ffff::")}))),
         prefix + line("id: idtype=IPv6net protoid=0 port=0 len=32 2001:db8::/0xffffffff000000000000000000000000")},
        {"identification: IPv4 range", v1(5, id(7, 0, 0, from_hex("c0000201 c0000209"))),
         prefix + line("id: idtype=IPv4range protoid=0 port=0 len=8 192.0.2.1-192.0.2.9")},
        {"identification: IPv6 range",
         v1(5, id(8, 0, 0, concat({frames::ipv6_address("2001:db8::1"), frames::ipv6_address("2001:db8::9")}))),
         prefix + line("id: idtype=IPv6range protoid=0 port=0 len=32 2001:db8::1-2001:db8::9")},
        {"identification: IPv6 range too short", v1(5, id(8, 0, 0, bytes(16, 0))),
         prefix + line("id: idtype=IPv6range protoid=0 port=0 len=16 [bad: < 32]")},
        {"identification: key id", v1(5, id(11, 0, 0, from_hex("abcd"))),
         prefix + line("id: idtype=keyid protoid=0 port=0 len=2")},
        {"identification: key id at -vvv", v1(5, id(11, 0, 0, from_hex("abcd"))),
         prefix_vv + line("id: idtype=keyid protoid=0 port=0 len=2 abcd"), 3},
        {"identification without data", v1(5, id(12, 0, 0, {})), prefix + line("id: idtype=#12 protoid=0 port=0")},
        {"identification too short for its port, then a whole payload",
         v1(5, concat({payload(13, from_hex("0111")), payload(0, from_hex("01"))})),
         prefix + line("id: len=6 [bad: < 8]") + line("vid: len=1")},
        {"delete with SPIs", v1(12, payload(0, concat({be32(1), from_hex("03 04 0002 01020304 05060708 00000000")}))),
         prefix + line("d: doi=ipsec proto=ipsec-esp spilen=4 nspi=2 spi=01020304,05060708")},
        {"delete with SPI size 0: the walk goes on after 12 bytes",
         v1(12, concat({payload_with_length(13, 12, concat({be32(2), from_hex("01 00 0003")})),
                        payload(0, from_hex("01"))})),
         prefix + line("d: doi=2 proto=1 spilen=0 nspi=3") + line("vid: len=1")},
        {"delete SPIs past its length, then a whole payload",
         v1(12, concat({payload(13, concat({be32(1), from_hex("03 04 0002 01020304")})), payload(0, from_hex("01"))})),
         prefix + line("d: doi=ipsec proto=ipsec-esp spilen=4 nspi=2 len=16 [bad: < 20]") + line("vid: len=1")},
        {"delete SPIs not captured",
         v1(12, payload_with_length(0, 24, concat({be32(1), from_hex("03 04 0002 01020304 05060708 00000000")}))),
         prefix + " [|d]", 1, 28 + 18},
        {"delete SPIs past the message's length",
         v1(12, payload_with_length(0, 24, concat({be32(1), from_hex("03 04 0002 01020304 0506")}))),
         prefix + " (invalid)"},
    });
}

TEST(ikev1, nonce_by_verbosity)
{
    const bytes nonce =
        v1(10, payload(0, from_hex("000102030405060708090a0b0c0d0e0f 101112131415161718191a1b1c1d1e1f")));
    run({
        {"-v: the length only", nonce, prefix + line("nonce: n len=32"), 1},
        {"-vv: 10 leading and 20 trailing bytes", nonce,
         prefix_vv + line("nonce: n len=32  data=(00010203040506070809...0c0d0e0f101112131415161718191a1b1c1d1e1f)"),
         2},
        {"-vvv: all of it", nonce,
         prefix_vv + line("nonce: n len=32 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), 3},
        {"-vv on a short nonce: the tail starts after the head",
         v1(10, payload(0, from_hex("0102030405060708090a0b0c"))),
         prefix_vv + line("nonce: n len=12  data=(0102030405060708090a...0b0c)"), 2},
        {"-vv: the excerpt ends with the nonce", v1(10, concat({payload(13, from_hex("0102")), payload(0, {3})})),
         prefix_vv + line("nonce: n len=2  data=(0102...)") + line("vid: len=1"), 2},
    });
}

TEST(ikev1, notification)
{
    auto notify = [](uint32_t doi, uint8_t protocol, uint16_t type, const bytes& spi, const bytes& data) {
        return payload(0, concat({be32(doi), {protocol, static_cast<uint8_t>(spi.size())}, be16(type), spi, data}));
    };
    run({
        {"an error with its data excerpt", v1(11, notify(1, 1, 14, {}, from_hex("0102"))),
         prefix + line("n: doi=ipsec proto=isakmp type=NO-PROPOSAL-CHOSEN data=(0102...)")},
        {"no data", v1(11, notify(1, 3, 24578, from_hex("11223344"), {})),
         prefix + line("n: doi=ipsec proto=ipsec-esp type=INITIAL-CONTACT spi=11223344")},
        {"status names count from their range", v1(11, notify(1, 1, 16385, {}, {})),
         prefix + line("n: doi=ipsec proto=isakmp type=#1")},
        {"IPsec errors", v1(11, notify(1, 1, 8192, {}, {})), prefix + line("n: doi=ipsec proto=isakmp type=RESERVED")},
        {"IPsec errors without a name", v1(11, notify(1, 1, 8200, {}, {})),
         prefix + line("n: doi=ipsec proto=isakmp type=#8")},
        {"types from 32768 print whole", v1(11, notify(1, 1, 40000, {}, {})),
         prefix + line("n: doi=ipsec proto=isakmp type=#40000")},
        {"replay status", v1(11, notify(1, 3, 24577, {}, be32(1))),
         prefix + line("n: doi=ipsec proto=ipsec-esp type=REPLAY-STATUS status=(replay detection enabled)")},
        {"replay status off", v1(11, notify(1, 3, 24577, {}, be32(0))),
         prefix + line("n: doi=ipsec proto=ipsec-esp type=REPLAY-STATUS status=(replay detection disabled)")},
        {"responder lifetime", v1(11, notify(1, 3, 24576, {}, from_hex("800b0001 000c0004 00000e10"))),
         prefix + line("n: doi=ipsec proto=ipsec-esp type=RESPONDER-LIFETIME attrs=((type=lifetype value=sec)"
                       "(type=lifeduration len=4 value=00000e10))")},
        {"other DOI: numbers, and the walk goes on after the SPI",
         v1(11, concat({payload_with_length(13, 14, concat({be32(2), from_hex("03 02 2000 abcd")})),
                        payload(0, from_hex("01"))})),
         prefix + line("n: doi=2 proto=3 type=#8192 spi=abcd") + line("vid: len=1")},
        {"a notification too short for its fixed part, then a whole payload",
         v1(11, concat({payload_with_length(13, 8, be32(1)), payload(13, from_hex("0300 4000")),
                        payload(0, from_hex("01"))})),
         prefix + line("n: len=8 [bad: < 12]") + line("vid: len=4") + line("vid: len=1")},
        {"an SPI past the notification",
         v1(11, concat({payload(13, concat({be32(1), {3, 4}, be16(24578)})), payload(0, from_hex("0102"))})),
         prefix + line("n: doi=ipsec proto=ipsec-esp type=INITIAL-CONTACT len=12 [bad: < 16]") + line("vid: len=2")},
        {"a replay status the notification leaves out",
         v1(11, concat({payload(13, concat({be32(1), {3, 0}, be16(24577)})), payload(0, from_hex("01020304"))})),
         prefix + line("n: doi=ipsec proto=ipsec-esp type=REPLAY-STATUS len=12 [bad: < 16]") + line("vid: len=4")},
        {"-vvvv: all the data", v1(11, notify(1, 1, 14, {}, from_hex("0102"))),
         prefix_vv + line("n: doi=ipsec proto=isakmp type=NO-PROPOSAL-CHOSEN data=(0102)"), 4},
        {"the data excerpt ends with the notification",
         v1(11,
            concat({payload(13, concat({be32(1), {1, 0}, be16(14), from_hex("0102")})), payload(0, from_hex("0a0b"))})),
         prefix + line("n: doi=ipsec proto=isakmp type=NO-PROPOSAL-CHOSEN data=(0102...)") + line("vid: len=2")},
        {"-vvvv: the data ends with the notification",
         v1(11,
            concat({payload(13, concat({be32(1), {1, 0}, be16(14), from_hex("0102")})), payload(0, from_hex("0a0b"))})),
         prefix_vv + line("n: doi=ipsec proto=isakmp type=NO-PROPOSAL-CHOSEN data=(0102)") + line("vid: len=2 0a0b"),
         4},
        {"no data before the next payload",
         v1(11, concat({payload(13, concat({be32(1), {1, 0}, be16(14)})), payload(0, from_hex("0a0b"))})),
         prefix + line("n: doi=ipsec proto=isakmp type=NO-PROPOSAL-CHOSEN") + line("vid: len=2")},
    });
}

// The walk after an SA goes on at the SA's own end, wherever its proposals
// stopped inside it, and prints the payloads after it.
TEST(ikev1, payloads_after_an_sa_whose_proposals_stop_early)
{
    auto frame = [](const bytes& message) {
        return frames::ethernet({},
                                frames::ipv4({}, frames::udp({.source_port = 500, .destination_port = 500}, message)));
    };
    // A proposal too short for its fixed part ends the SA's chain; the bytes
    // after it inside the SA would read as a payload crossing the message.
    const bytes short_proposal =
        payload(9, concat({be32(1), be32(1), payload_with_length(0, 6, from_hex("0101")), from_hex("0000ffff 0000")}));
    // A transform claiming more than its proposal holds.
    const bytes crossing_transform =
        payload(9, concat({be32(1), be32(1), proposal(3, {}, payload_with_length(0, 40, from_hex("01030000")), 1),
                           from_hex("0000ffff 0000")}));
    const bytes after = concat({payload(13, from_hex("0102")), payload(0, from_hex("03"))});
    auto udp = [](int length) {
        return "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length " + std::to_string(length) +
               ")\n    192.0.2.1.500 > 192.0.2.2.500: ";
    };
    dissect_test::run_cases({
        {"a short proposal",
         {frame(v1(1, concat({short_proposal, after})))},
         {.verbose = 1},
         udp(91) + prefix + item(1) + "sa: doi=ipsec situation=identity" + line("p: len=6 [bad: < 8]", 2) + ")" +
             line("sig: len=2") + line("vid: len=1") + "\n"},
        {"a transform crossing its proposal",
         {frame(v1(1, concat({crossing_transform, after})))},
         {.verbose = 1},
         udp(101) + prefix + item(1) + "sa: doi=ipsec situation=identity" + item(2) +
             "p: #1 protoid=ipsec-esp transform=1" + line("", 3) + "))" + line("sig: len=2") + line("vid: len=1") +
             "\n"},
    });
}
