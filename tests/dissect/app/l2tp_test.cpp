#include "dissect/app/l2tp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

// A control message with T, L and S set, tunnel 1, session 2, Ns 3, Nr 4 and
// its length field filled in from the AVPs.
bytes control(const bytes& avps)
{
    auto length = static_cast<uint16_t>(12 + avps.size());
    bytes header = from_hex("c802 0000 0001 0002 0003 0004");
    header[2] = static_cast<uint8_t>(length >> 8);
    header[3] = static_cast<uint8_t>(length);
    return concat({header, avps});
}

// A mandatory IETF AVP of the given type and value.
bytes avp(uint16_t type, const bytes& value, uint16_t flags = 0x8000)
{
    auto length = static_cast<uint16_t>(6 + value.size());
    uint16_t word = static_cast<uint16_t>(flags | length);
    return concat({{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0, 0, static_cast<uint8_t>(type >> 8),
                    static_cast<uint8_t>(type)},
                   value});
}

const std::string head = " l2tp:[TLS](1/2)Ns=3,Nr=4";

} // namespace

TEST(l2tp, header)
{
    app_test::run(
        l2tp_print,
        {
            {"version 1 is only named", from_hex("0001 0000"), " l2f:"},
            {"version 3", from_hex("0003 0000"), " Unknown Version, neither L2F(1) nor L2TP(2)"},
            {"zero-length control message", from_hex("c802 000c 0001 0002 0003 0004"), head + " ZLB"},
            {"control message without a length",
             concat({from_hex("8802 0001 0002 0003 0004"), avp(0, from_hex("0006"))}),
             " l2tp:[TS](1/2)Ns=3,Nr=4 No length"},
            {"length field beyond the packet", from_hex("c802 0040 0001 0002 0003 0004"),
             head + " Length 64 larger than packet"},
            // A field past the length field's end is not shown: the text for
            // the bad length stands in its place.
            {"length field below the header", from_hex("c802 0008 0001 0002 0003 0004"),
             " l2tp:[TLS](1/2) Length 8 smaller than header length"},
            {"length field ending before the tunnel id", from_hex("c802 0004 0001 0002 0003 0004"),
             " l2tp:[TLS] Length 4 smaller than header length"},
            {"length field ending inside the session id", from_hex("c802 0007 0001 0002 0003 0004"),
             " l2tp:[TLS](1/ Length 7 smaller than header length"},
            {"length field ending before Nr", from_hex("c802 000a 0001 0002 0003 0004"),
             " l2tp:[TLS](1/2)Ns=3, Length 10 smaller than header length"},
            {"length field ending before the offset size", from_hex("4202 0008 0001 0002 0004 aaaa aaaa"),
             " l2tp:[LO](1/2) Length 8 smaller than header length"},
            {"length field ending inside the offset padding", from_hex("4202 000c 0001 0002 0004 aaaa aaaa"),
             " l2tp:[LO](1/2) Length 12 smaller than header length"},
            {"length field below the header, the capture cut after it",
             from_hex("c802 0004 0001 0002 0003 0004"),
             " l2tp:[TLS] Length 4 smaller than header length",
             {},
             5},
            // Without a length field of its own the datagram ends the header.
            {"length field beyond a packet shorter than the header", from_hex("c802 0040 0001"),
             " l2tp:[TLS](1/ (invalid)"},
            {"packet shorter than its header",
             from_hex("0802 0001 0002 0003 0004"),
             " l2tp:[S](1/2)Ns=3, (invalid)",
             {},
             {},
             8},
            {"priority flag", from_hex("0102 0001 0002 ff03 00fd"), " l2tp:[P](1/2) {compressed PPP data}"},
            {"data message to the PPP printer", from_hex("0002 0001 0002 ff03 00fd"),
             " l2tp:[](1/2) {compressed PPP data}"},
            {"the length field bounds the PPP frame", from_hex("4002 0009 0001 0002 ff 00fd 00"),
             " l2tp:[L](1/2) { (invalid)}"},
            // A DNS query over IPv4 whose last byte lies past the length field.
            {"the length field bounds the datagram the frame carries",
             concat({from_hex("4002 0044 0001 0002 ff03 0021"),
                     frames::ipv4({}, frames::udp({}, concat({from_hex("0000 0100 0001 0000 0000 0000"),
                                                              text("\7example\3com"), from_hex("00 0001 0001")}))),
                     from_hex("41")}),
             " l2tp:[L](1/2) {IP [total length 57 > length 56] (invalid) 192.0.2.1.1024 > 192.0.2.2.53: 0+ (invalid)}"},
            {"offset padding is skipped", from_hex("0202 0001 0002 0002 aaaa ff03 00fd"),
             " l2tp:[O](1/2) {compressed PPP data}"},
            {"offset padding beyond the capture",
             concat({from_hex("0202 0001 0002 0010"), bytes(16, 0xaa)}),
             " l2tp:[O](1/2) [|l2tp]",
             {},
             10},
            {"header cut by the capture", from_hex("c802 000c 0001 0002 0003 0004"), " l2tp:[TLS](1/ [|l2tp]", {}, 6},
        });
}

TEST(l2tp, avps)
{
    app_test::run(
        l2tp_print,
        {
            {"start-control-connection request",
             control(concat({avp(0, from_hex("0001")), avp(2, from_hex("0100")), avp(3, from_hex("00000003")),
                             avp(7, text("lac01")), avp(9, from_hex("0001"))})),
             head + " *MSGTYPE(SCCRQ) *PROTO_VER(1.0) *FRAMING_CAP(AS) *HOST_NAME(lac01) *ASSND_TUN_ID(1)"},
            {"message types",
             control(concat({avp(0, from_hex("000e")), avp(0, from_hex("0005")), avp(0, from_hex("00"))})),
             head + " *MSGTYPE(CDN) *MSGTYPE(MSGTYPE-#5) *MSGTYPE(AVP too short)"},
            {"hidden AVP", control(avp(7, text("x"), 0xc000)), head + " *?HOST_NAME(??\?)"},
            {"vendor AVP", control(from_hex("000a 0009 0001 deadbeef")), head + " VENDOR0009:ATTR0001(deadbeef)"},
            {"empty host name", control(avp(7, {}, 0)), head + " HOST_NAME()"},
            {"result codes",
             control(concat({avp(1, from_hex("0001")), avp(1, from_hex("0001 00")), avp(1, from_hex("0002 0006")),
                             avp(1, concat({from_hex("0002 0006"), text("oops")})), avp(1, from_hex("00"))})),
             head + " *RESULT_CODE(1) *RESULT_CODE(1 AVP too short) *RESULT_CODE(2/6) *RESULT_CODE(2/6 oops)"
                    " *RESULT_CODE(AVP too short)"},
            {"capabilities and types",
             control(concat({avp(3, from_hex("00000001")), avp(4, from_hex("00000003")), avp(18, from_hex("00000001")),
                             avp(19, from_hex("00000002")), avp(4, from_hex("000003"))})),
             head + " *FRAMING_CAP(S) *BEARER_CAP(AD) *BEARER_TYPE(D) *FRAMING_TYPE(A) *BEARER_CAP(AVP too short)"},
            {"numbers",
             control(concat({avp(6, from_hex("0680")), avp(10, from_hex("0004")), avp(14, from_hex("0007")),
                             avp(15, from_hex("00000009")), avp(16, from_hex("00002710")), avp(17, from_hex("0001"))})),
             head + " *FIRM_VER(1664) *RECV_WIN_SIZE(4) *ASSND_SESS_ID(7) *CALL_SER_NUM(9) *MINIMUM_BPS(10000)"
                    " *MAXIMUM_BPS(AVP too short)"},
            {"octet strings",
             control(concat({avp(5, from_hex("0102030405060708 09")), avp(5, from_hex("01")), avp(11, from_hex("abcd")),
                             avp(13, bytes(16, 0xee)), avp(13, bytes(15, 0xee))})),
             head + " *TIE_BREAKER(0102030405060708) *TIE_BREAKER(AVP too short) *CHALLENGE(abcd)"
                    " *CHALLENGE_RESP(eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee) *CHALLENGE_RESP(AVP too short)"},
            {"text is escaped", control(avp(22, from_hex("31 0a 32"))), head + " *CALLING_NUMBER(1^J2)"},
            {"Q.931 cause",
             control(concat({avp(12, concat({from_hex("0010 22"), text("busy")})), avp(12, from_hex("0010 22")),
                             avp(12, from_hex("0010"))})),
             head + " *Q931_CC(16, 22 busy) *Q931_CC(16, 22) *Q931_CC(AVP too short)"},
            {"proxy authentication",
             control(concat({avp(29, from_hex("0002")), avp(29, from_hex("0009")), avp(32, from_hex("0105")),
                             avp(30, text("bob"))})),
             head + " *PROXY_AUTH_TYPE(CHAP) *PROXY_AUTH_TYPE(AuthType-#9) *PROXY_AUTH_ID(5) *PROXY_AUTH_NAME(bob)"},
            {"call errors", control(avp(34, from_hex("0000 00000001 00000002 00000003 00000004 00000005 00000006"))),
             head + " *CALL_ERRORS(CRCErr=1 FrameErr=2 HardOver=3 BufOver=4 Timeout=5 AlignErr=6 )"},
            {"call errors cut short", control(avp(34, from_hex("0000 00000001 00000002 0003"))),
             head + " *CALL_ERRORS(CRCErr=1 FrameErr=2 AVP too short)"},
            {"call errors without the reserved bytes", control(avp(34, from_hex("00"))),
             head + " *CALL_ERRORS(AVP too short)"},
            {"ACCM", control(concat({avp(35, from_hex("0000 ffffffff 0000000a")), avp(35, from_hex("0000 ffffffff"))})),
             head + " *ACCM(send=ffffffff recv=0000000a ) *ACCM(send=ffffffff AVP too short)"},
            {"PPP disconnect cause",
             control(
                 concat({avp(46, from_hex("0001 c021 01")), avp(46, concat({from_hex("0002 c021 05"), text("bye")})),
                         avp(46, from_hex("0001 c021"))})),
             head + " *PPP_DISCON_CC(0001, c021 at peer) *PPP_DISCON_CC(0002, c021 Direction-#5 bye)"
                    " *PPP_DISCON_CC(AVP too short)"},
            {"types without a value printer",
             control(concat(
                 {avp(20, from_hex("0001")), avp(39, {}), avp(46 + 4, from_hex("01")), avp(36, from_hex("0a"))})),
             head + " *PACKET_PROC_DELAY(obsolete) *SEQ_REQUIRED() *AVP-#50() *RANDOM_VECTOR(0a)"},
        });
}

TEST(l2tp, avp_walk_ends)
{
    app_test::run(
        l2tp_print,
        {
            {"an AVP length below the header ends the walk",
             control(concat({from_hex("8005 0000 0007 00"), avp(9, from_hex("0001"))})), head + " AVP too short"},
            {"an AVP running past the message",
             concat({from_hex("c802 0018 0001 0002 0003 0004"), avp(9, from_hex("0001")), avp(7, text("abc"))}),
             head + " *ASSND_TUN_ID(1)  (invalid)"},
            {"an AVP running past the capture",
             control(concat({avp(9, from_hex("0001")), avp(7, text("abcdef"))})),
             head + " *ASSND_TUN_ID(1)  [|l2tp]",
             {},
             12 + 8 + 6 + 3},
            {"an AVP header cut by the capture",
             control(concat({avp(9, from_hex("0001")), avp(7, text("abc"))})),
             head + " *ASSND_TUN_ID(1)  [|l2tp]",
             {},
             12 + 8 + 1},
        });
}

TEST(l2tp, port_reaches_the_printer)
{
    bytes message = control(avp(0, from_hex("0006")));
    const bytes open = concat({bytes(16, 0xff), from_hex("001d 01 04 fde8 00b4 c0000201 00")});
    dissect_test::run_cases({
        {"hello",
         {frames::ethernet({},
                           frames::ipv4({}, frames::udp({.source_port = 1701, .destination_port = 1701}, message)))},
         {},
         "IP 192.0.2.1.1701 > 192.0.2.2.1701:  l2tp:[TLS](1/2)Ns=3,Nr=4 *MSGTYPE(HELLO)\n"},
        // The walk must not read an AVP word past the message: the packet
        // is not abandoned, so the dump starts at the IP header.
        {"a stray byte after the last AVP, at the end of the capture",
         {frames::ethernet({},
                           frames::ipv4({}, frames::udp({.source_port = 1701, .destination_port = 1701},
                                                        control(concat({avp(0, from_hex("0006")), from_hex("01")})))))},
         {.hex_dump = 1},
         "IP 192.0.2.1.1701 > 192.0.2.2.1701:  l2tp:[TLS](1/2)Ns=3,Nr=4 *MSGTYPE(HELLO)  (invalid)\n"
         "\t0x0000:  4500 0031 0001 0000 4011 f6b7 c000 0201\n"
         "\t0x0010:  c000 0202 06a5 06a5 001d 2536 c802 0015\n"
         "\t0x0020:  0001 0002 0003 0004 8008 0000 0000 0006\n"
         "\t0x0030:  01\n"},
        // The segment carried over PPP is a partial carrier, wherever it lies.
        {"PPP data: a TCP segment that ends inside a BGP OPEN",
         {frames::ethernet(
             {}, frames::ipv4(
                     {}, frames::udp({.source_port = 1701, .destination_port = 1701},
                                     concat({from_hex("0002 0001 0002 ff03 0021"),
                                             frames::ipv4({.protocol = 6},
                                                          frames::tcp({.destination_port = 179, .flags = 0x18},
                                                                      bytes(open.begin(), open.begin() + 24)))}))))},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 102)\n"
         "    192.0.2.1.1701 > 192.0.2.2.1701:  l2tp:[](1/2) {IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], "
         "proto TCP (6), length 64)\n"
         "    192.0.2.1.1024 > 192.0.2.2.179: Flags [P.], cksum 0x273f (correct), seq 1:25, ack 0, win 65535, length "
         "24: BGP\n[|BGP Open]}\n"},
        {"a length field below the header, the ids after it in the datagram",
         {frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 1701, .destination_port = 1701},
                                                            from_hex("c802 0004 0001 0002 0003 0004"))))},
         {},
         "IP 192.0.2.1.1701 > 192.0.2.2.1701:  l2tp:[TLS] Length 4 smaller than header length\n"},
    });
}
