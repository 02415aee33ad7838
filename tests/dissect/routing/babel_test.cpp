#include "dissect/routing/babel.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Header with the body length set to the TLVs given; `trailer` follows the body.
bytes babel(const std::vector<bytes>& tlvs, const bytes& trailer = {})
{
    const bytes body = concat(tlvs);
    return concat({from_hex("2a 02"), bytes{static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())},
                   body, trailer});
}

bytes tlv(uint8_t type, const std::string& value)
{
    const bytes v = from_hex(value);
    return concat({bytes{type, static_cast<uint8_t>(v.size())}, v});
}

// Seqno 5, every 4 seconds.
const bytes hello = tlv(4, "0000 0005 0190");
// IPv4 192.0.2.0/24 with the prefix and router-id flags, metric 96, seqno 7.
const bytes update_v4 = tlv(8, "01 c0 18 00 0190 0007 0060 c00002");
const std::string router_id = "01:02:03:04:05:06:07:08";

} // namespace

TEST(babel, summary_words)
{
    run(babel_print,
        {
            {"hello and update", babel({hello, update_v4}), "babel 2 (23) hello update/prefix/id"},
            {"every word",
             babel({from_hex("00"),
                    tlv(1, "00"),
                    tlv(2, "0000 1234 0190"),
                    tlv(3, "1234"),
                    tlv(5, "00 00 0100 0190"),
                    tlv(6, "0000 0102030405060708"),
                    tlv(7, "00 00"),
                    tlv(8, "00 3f 00 00 0190 0007 0060"),
                    tlv(9, "00 00"),
                    tlv(10, "00 00 0007 03 00 0102030405060708"),
                    tlv(11, "0001 00000064"),
                    tlv(12, "0001 00112233445566778899aabbccddeeff"),
                    tlv(13, "00 00 00 00 0190 0007 0060"),
                    tlv(14, "00 00 00"),
                    tlv(15, "00 00 0007 03 00 0102030405060708"),
                    tlv(16, "0102"),
                    tlv(17, "00000005"),
                    tlv(18, "0102"),
                    tlv(19, "0102"),
                    tlv(42, "")}),
             "babel 2 (153) pad1 padN ack-req ack ihu router-id nh update/unknown route-request seqno-request tspc "
             "hmac "
             "ss-update ss-request ss-mh-request mac pc challenge_request challenge_reply unknown"},
            {"update shorter than its fixed part", babel({tlv(8, "01 80 18 00")}), "babel 2 (6) update (invalid)"},
            {"trailer after the body", babel({hello}, tlv(1, "0000")), "babel 2 (8) hello | padN"},
            {"wrong magic", from_hex("2b 02 0000"), "babel invalid header"},
            {"other version", from_hex("2a 03 0000"), "babel 3 unknown version"},
            {"header not captured", babel({hello}), "babel [|babel]", {}, 3},
            {"a packet of 3 bytes", from_hex("2a 02 00"), "babel (invalid)"},
            {"body longer than the packet", from_hex("2a 02 0010 00"), "babel 2 (16) (invalid)"},
        });
}

TEST(babel, tlvs_in_full)
{
    run(babel_print,
        {
            {"hello and update", babel({hello, update_v4}),
             "babel 2 (23)\n\tHello seqno 5 interval 4.00s\n\tUpdate/prefix/id 192.0.2.0/24 metric 96 seqno 7 interval "
             "4.00s",
             verbosity(1)},
            {"unicast hello, unscheduled, with a time stamp", babel({tlv(4, "8000 0006 0000 03 04 000f4240")}),
             "babel 2 (14)\n\tHello (Unicast) seqno 6 unscheduled sub-timestamp 1.000000s", verbosity(1)},
            {"diversity in a hello is bogus", babel({tlv(4, "0000 0005 0190 02 02 01 ff")}),
             "babel 2 (12)\n\tHello seqno 5 interval 4.00s sub-diversity 1-all (bogus)", verbosity(1)},
            {"omitted bytes come from the last update with the prefix flag",
             babel({update_v4, tlv(8, "01 00 18 02 ffff 0008 0060 05")}),
             "babel 2 (28)\n\tUpdate/prefix/id 192.0.2.0/24 metric 96 seqno 7 interval 4.00s"
             "\n\tUpdate 192.0.5.0/24 metric 96 seqno 8 interval infinity",
             verbosity(1)},
            {"IPv6 update with omitted bytes and a diversity sub-TLV",
             babel({tlv(8, "02 80 40 00 0190 0001 0100 20010db800000001"),
                    tlv(8, "02 00 40 06 0190 0002 0100 0002 02 01 00")}),
             "babel 2 (37)\n\tUpdate/prefix 2001:db8:0:1::/64 metric 256 seqno 1 interval 4.00s"
             "\n\tUpdate 2001:db8:0:2::/64 metric 256 seqno 2 interval 4.00s sub-diversity reserved",
             verbosity(1)},
            {"omitted bytes with nothing stored before take the initial prefix",
             babel({tlv(8, "01 00 18 02 0190 0001 0100 07")}),
             "babel 2 (13)\n\tUpdate 0.0.7.0/24 metric 256 seqno 1 interval 4.00s", verbosity(1)},
            {"more omitted bytes than the prefix has", babel({tlv(8, "01 00 08 02 0190 0001 0100")}),
             "babel 2 (12)\n\tUpdate (invalid)", verbosity(1)},
            {"wildcard retraction", babel({tlv(8, "00 40 00 00 0190 0003 ffff")}),
             "babel 2 (12)\n\tUpdate/id any metric 65535 seqno 3 interval 4.00s", verbosity(1)},
            {"acknowledgments", babel({tlv(2, "0000 1234 0000"), tlv(3, "1234")}),
             "babel 2 (12)\n\tAcknowledgment Request 1234 0.0s (bogus)\n\tAcknowledgment 1234", verbosity(1)},
            {"link-local IHU with time stamps and next hop",
             babel({tlv(5, "03 00 0100 0190 0000000000000001 03 08 000f4240 001e8480"),
                    tlv(7, "03 00 0000000000000002")}),
             "babel 2 (38)\n\tIHU fe80::1 rxcost 256 interval 4.00s sub-timestamp 1.000000s|2.000000s"
             "\n\tNext Hop fe80::2",
             verbosity(1)},
            {"IPv4 IHU and a next hop with AE 0", babel({tlv(5, "01 00 0060 0190 c0000202"), tlv(7, "00 00")}),
             "babel 2 (16)\n\tIHU 192.0.2.2 rxcost 96 interval 4.00s\n\tNext Hop invalid AE 0", verbosity(1)},
            {"IHU whose address runs past it, then the next TLV", babel({tlv(5, "02 00 0060 0190 20010db8"), hello}),
             "babel 2 (20)\n\tIHU  (invalid)\n\tHello seqno 5 interval 4.00s", verbosity(1)},
            {"IHU with an unknown address encoding, then the next TLV", babel({tlv(5, "09 00 0060 0190"), hello}),
             "babel 2 (16)\n\tIHU  (invalid)\n\tHello seqno 5 interval 4.00s", verbosity(1)},
            {"router id and requests",
             babel({tlv(6, "0000 0102030405060708"), tlv(9, "00 00"), tlv(9, "01 10 0a01"),
                    tlv(10, "01 18 0007 03 00 0102030405060708 c00002")}),
             "babel 2 (41)\n\tRouter Id " + router_id +
                 "\n\tRoute Request for any\n\tRoute Request for 10.1.0.0/16"
                 "\n\tSeqno Request (3 hops) for 192.0.2.0/24 seqno 7 id " +
                 router_id,
             verbosity(1)},
            {"seqno request for AE 0", babel({tlv(10, "00 00 0007 03 00 0102030405060708")}),
             "babel 2 (16)\n\tSeqno Request (3 hops) for invalid AE 0 seqno 7 id " + router_id, verbosity(1)},
            {"security TLVs",
             babel({tlv(11, "0001 00000064"), tlv(12, "0001 00112233445566778899aabbccddeeff"), tlv(16, "01020304"),
                    tlv(17, "00000005 abcd"), tlv(18, "0102030405060708"), tlv(19, "01")}),
             "babel 2 (55)\n\tTS/PC timestamp 100 packetcounter 1"
             "\n\tHMAC key-id 1 digest-16 00112233445566778899AABBCCDDEEFF\n\tMAC len 4\n\tPC value 5 index len 2"
             "\n\tChallenge Request len 8\n\tChallenge Reply len 1",
             verbosity(1)},
            {"challenge nonce above 192 bytes", babel({concat({from_hex("12 c1"), bytes(193, 0)})}),
             "babel 2 (195)\n\tChallenge Request (invalid)", verbosity(1)},
            {"source-specific TLVs",
             babel({tlv(13, "01 10 18 00 0190 0007 0060 c00002 0a01"), tlv(14, "02 20 00 20010db8"),
                    tlv(14, "00 00 00"), tlv(15, "01 18 0007 02 08 0102030405060708 c00002 0a")}),
             "babel 2 (51)\n\tSS-Update 192.0.2.0/24 from 10.1.0.0/16 metric 96 seqno 7 interval 4.00s"
             "\n\tSS-Request for (2001:db8::/32, ::/0)\n\tSS-Request for any"
             "\n\tSS-MH-Request (2 hops) for (192.0.2.0/24, 10.0.0.0/8) seqno 7 id " +
                 router_id,
             verbosity(1)},
            {"pads, unknown type and a mandatory unknown sub-TLV",
             babel({from_hex("00"), tlv(1, "0000"), tlv(42, "01"), tlv(4, "0000 0005 0190 00 01 00 85 00")}),
             "babel 2 (21)\n\tPad 1\n\tPad 4\n\tUnknown message type 42"
             "\n\tHello seqno 5 interval 4.00s sub-pad1 sub-padn (M) sub-unknown-0x85",
             verbosity(1)},
            {"sub-TLV running past its TLV", babel({tlv(4, "0000 0005 0190 02 05 01")}),
             "babel 2 (11)\n\tHello seqno 5 interval 4.00s (invalid)", verbosity(1)},
            {"short timestamp sub-TLV", babel({tlv(5, "00 00 0100 0190 03 04 000f4240")}),
             "babel 2 (14)\n\tIHU any rxcost 256 interval 4.00s sub-timestamp (invalid)", verbosity(1)},
            {"TLV shorter than its minimum keeps its heading", babel({tlv(6, "0000")}),
             "babel 2 (4)\n\tRouter Id (invalid)", verbosity(1)},
            {"trailer after the body", babel({hello}, tlv(1, "0000")),
             "babel 2 (8)\n\tHello seqno 5 interval 4.00s\n\t----\n\tPad 4", verbosity(1)},
        });
}

TEST(babel, tlvs_that_do_not_fit)
{
    run(babel_print,
        {
            {"TLV running past the body", concat({from_hex("2a 02 0004"), hello}), "babel 2 (4) (invalid)"},
            {"TLV running past the trailer", concat({babel({hello}), from_hex("01 05 00")}),
             "babel 2 (8) hello | (invalid)"},
            {"TLV not wholly captured", babel({hello, update_v4}), "babel 2 (23) hello [|babel]", {}, 16},
            {"TLV header not captured", babel({hello, update_v4}), "babel 2 (23) hello [|babel]", {}, 13},
        });
}

TEST(babel, from_udp)
{
    const frames::udp_fields ports{.source_port = 6696, .destination_port = 6696};
    dissect_test::run_cases({
        {"whole",
         {frames::ethernet({.type = 0x86dd}, frames::ipv6({.destination = "ff02::1:6", .hop_limit = 1},
                                                          frames::udp(ports, babel({hello}))))},
         {},
         "IP6 2001:db8::1.6696 > ff02::1:6.6696: babel 2 (8) hello\n"},
        // A first fragment's end is where the capture of the datagram ends.
        {"a first IPv4 fragment ending inside a TLV",
         {frames::udp_first_fragment(ports, babel({hello, update_v4}), 16)},
         {},
         "IP 192.0.2.1.6696 > 192.0.2.2.6696: babel 2 (23) hello [|babel]\n"},
        {"a first IPv6 fragment ending inside the trailer",
         {frames::udp_first_fragment(ports, babel({hello}, tlv(1, "0000")), 13, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|21) 6696 > 6696: babel 2 (8) hello | [|babel]\n"},
    });
}
