#include "dissect/app/pptp.h"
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

// `s` NUL-padded to n bytes.
bytes padded(const std::string& s, size_t n)
{
    bytes out = text(s);
    out.resize(n, 0);
    return out;
}

// A control message of the given control type with its 12-byte header.
bytes message(uint16_t type, const bytes& body, uint32_t cookie = 0x1a2b3c4d, uint16_t kind = 1, uint16_t reserved = 0)
{
    return concat(
        {be16(static_cast<uint16_t>(12 + body.size())), be16(kind), be32(cookie), be16(type), be16(reserved), body});
}

const bytes sccrq =
    message(1, concat({from_hex("0100 0000 00000003 00000003 0000 0001"), padded("host", 64), padded("vend", 64)}));
const std::string sccrq_body =
    " PROTO_VER(1.0) FRAME_CAP(AS) BEARER_CAP(DA) MAX_CHAN(0) FIRM_REV(1) HOSTNAME(host) VENDOR(vend)";

} // namespace

TEST(pptp, header)
{
    app_test::run(
        pptp_print,
        {
            {"start request", sccrq, ": pptp CTRL_MSGTYPE=SCCRQ" + sccrq_body},
            {"start request at -v", sccrq,
             ": pptp Length=156 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=SCCRQ" + sccrq_body, verbosity(1)},
            {"wrong cookie", message(12, from_hex("0001 0000"), 0xdeadbeef),
             ": pptp UNEXPECTED Magic-Cookie!!(deadbeef) Magic-Cookie=deadbeef CTRL_MSGTYPE=CCRQ CALL_ID(1)"},
            {"management message", message(12, from_hex("0001 0000"), 0x1a2b3c4d, 2),
             ": pptp Length=16 MGMT-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=CCRQ CALL_ID(1)", verbosity(1)},
            {"unknown message kind", message(12, from_hex("0001 0000"), 0x1a2b3c4d, 9),
             ": pptp Length=16 UNKNOWN-MSG-TYPE Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=CCRQ CALL_ID(1)", verbosity(1)},
            {"type 0 has no body", message(0, from_hex("0001 0000")), ": pptp CTRL_MSGTYPE=NOT_DEFINED"},
            {"type 16 has no body", message(16, from_hex("0001 0000")), ": pptp UNKNOWN_CTRL_MSGTYPE(16)"},
            {"reserved header field", message(12, from_hex("0001 0000"), 0x1a2b3c4d, 1, 1),
             ": pptp CTRL_MSGTYPE=CCRQ [ERROR: reserved=1 must be zero] CALL_ID(1)"},
            {"cut inside the host name",
             sccrq,
             ": pptp CTRL_MSGTYPE=SCCRQ PROTO_VER(1.0) FRAME_CAP(AS) BEARER_CAP(DA)"
             " MAX_CHAN(0) FIRM_REV(1) HOSTNAME(ho [|pptp]",
             {},
             12 + 16 + 2},
            {"cut inside the header", sccrq, ": pptp [|pptp]", {}, 6},
            // Fields past the header's length are not read from what follows.
            {"a length that ends inside the cookie", concat({be16(6), be16(1), be32(0x1a2b3c4d), be16(5)}),
             ": pptp Length=6 CTRL-MSG (invalid)", verbosity(1)},
            {"a length that ends before the type", concat({be16(8), be16(1), be32(0x1a2b3c4d), be16(5), be16(0)}),
             ": pptp Length=8 CTRL-MSG Magic-Cookie=1a2b3c4d (invalid)", verbosity(1)},
            {"a length that ends before the reserved field",
             concat({be16(10), be16(1), be32(0x1a2b3c4d), be16(5), be16(1)}), ": pptp CTRL_MSGTYPE=ECHORQ (invalid)"},
            {"a length of 1 leaves out the kind", concat({be16(1), be16(1), be32(0x1a2b3c4d)}),
             ": pptp Length=1 (invalid)", verbosity(1)},
            {"a header the capture cuts inside its length", concat({be16(8), be16(1), be32(0x1a2b3c4d), be16(5)}),
             ": pptp Length=8 CTRL-MSG [|pptp]", verbosity(1), 6},
        });
}

TEST(pptp, messages)
{
    const bytes ocrq_head = from_hex("0001 0002 0000012c 0000fa00 00000003 00000002 0010 0000");
    const std::string ocrq_text =
        ": pptp CTRL_MSGTYPE=OCRQ CALL_ID(1) CALL_SER_NUM(2) MIN_BPS(300) MAX_BPS(64000) BEARER_TYPE(Any)"
        " FRAME_TYPE(S) RECV_WIN(16) PROC_DELAY(0)";
    app_test::run(
        pptp_print,
        {
            {"start reply",
             message(2, concat({from_hex("0100 01 00 00000001 00000002 0001 0002"), padded("h", 64), padded("", 64)})),
             ": pptp CTRL_MSGTYPE=SCCRP PROTO_VER(1.0) RESULT_CODE(1) ERR_CODE(0) FRAME_CAP(A) BEARER_CAP(D)"
             " MAX_CHAN(1) FIRM_REV(2) HOSTNAME(h) VENDOR()"},
            {"start reply at -v names its codes",
             message(2, concat({from_hex("0100 05 06 00000002 00000001 0001 0002"), padded("h", 64), padded("", 64)})),
             ": pptp Length=156 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=SCCRP PROTO_VER(1.0)"
             " RESULT_CODE(5:The protocol version of the requester is not supported) ERR_CODE(6:PAC-Error) FRAME_CAP(S)"
             " BEARER_CAP(A) MAX_CHAN(1) FIRM_REV(2) HOSTNAME(h) VENDOR()",
             verbosity(1)},
            {"stop request", message(3, from_hex("02 00 0000")), ": pptp CTRL_MSGTYPE=StopCCRQ REASON(2)"},
            {"stop request at -v", message(3, from_hex("02 05 0007")),
             ": pptp Length=16 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=StopCCRQ REASON(2:Stop-Protocol)"
             " [ERROR: reserved=5 must be zero] [ERROR: reserved=7 must be zero]",
             verbosity(1)},
            {"stop request with an unnamed reason", message(3, from_hex("09 00 0000")),
             ": pptp Length=16 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=StopCCRQ REASON(9:?)", verbosity(1)},
            {"stop reply", message(4, from_hex("01 00 0000")),
             ": pptp Length=16 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=StopCCRP RESULT_CODE(1:OK) ERR_CODE(0:None)",
             verbosity(1)},
            {"echo request", message(5, from_hex("00000007")), ": pptp CTRL_MSGTYPE=ECHORQ ID(7)"},
            {"echo reply", message(6, from_hex("00000007 02 03 0000")),
             ": pptp Length=20 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=ECHORP ID(7) RESULT_CODE(2:General Error)"
             " ERR_CODE(3:Bad-Value)",
             verbosity(1)},
            {"outgoing call request",
             message(7, concat({ocrq_head, from_hex("0010 0000"), padded("5551234", 64), padded("sub", 64)})),
             ocrq_text + " PHONE_NO_LEN(16) PHONE_NO(5551234) SUB_ADDR(sub)"},
            {"a phone number longer than its field",
             message(7, concat({ocrq_head, from_hex("0064 0000"), bytes(64, '7'), padded("sub", 64)})),
             ocrq_text + " PHONE_NO_LEN(100) PHONE_NO(" + std::string(64, '7') + ") SUB_ADDR(sub)"},
            {"a phone number cut by its length",
             message(7, concat({ocrq_head, from_hex("0003 0000"), padded("5551234", 64), padded("", 64)})),
             ocrq_text + " PHONE_NO_LEN(3) PHONE_NO(555) SUB_ADDR()"},
            {"outgoing call reply with an unnamed result",
             message(8, from_hex("0001 0002 09 00 0000 0000fa00 0010 0000 00000005")),
             ": pptp Length=32 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=OCRP CALL_ID(1) PEER_CALL_ID(2)"
             " RESULT_CODE(9:?) ERR_CODE(0:None) CAUSE_CODE(0) CONN_SPEED(64000) RECV_WIN(16) PROC_DELAY(0)"
             " PHY_CHAN_ID(5)",
             verbosity(1)},
            {"incoming call request",
             message(9, concat({from_hex("0001 0002 00000001 00000003 0003 0002"), padded("123", 64), padded("45", 64),
                                padded("", 64)})),
             ": pptp CTRL_MSGTYPE=ICRQ CALL_ID(1) CALL_SER_NUM(2) BEARER_TYPE(A) PHY_CHAN_ID(3) DIALED_NO_LEN(3)"
             " DIALING_NO_LEN(2) DIALED_NO(123) DIALING_NO(45) SUB_ADDR()"},
            {"incoming call reply", message(10, from_hex("0001 0002 01 00 0008 0000 0000")),
             ": pptp Length=24 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=ICRP CALL_ID(1) PEER_CALL_ID(2)"
             " RESULT_CODE(1:Connect) ERR_CODE(0:None) RECV_WIN(8) PROC_DELAY(0)",
             verbosity(1)},
            {"incoming call connected", message(11, from_hex("0002 0000 000003e8 0008 0000 00000001")),
             ": pptp CTRL_MSGTYPE=ICCN PEER_CALL_ID(2) CONN_SPEED(1000) RECV_WIN(8) PROC_DELAY(0) FRAME_TYPE(A)"},
            {"unnamed bearer and framing types", message(11, from_hex("0002 0000 000003e8 0008 0000 00000009")),
             ": pptp CTRL_MSGTYPE=ICCN PEER_CALL_ID(2) CONN_SPEED(1000) RECV_WIN(8) PROC_DELAY(0) FRAME_TYPE(?)"},
            {"call clear request", message(12, from_hex("0001 0000")), ": pptp CTRL_MSGTYPE=CCRQ CALL_ID(1)"},
            {"call disconnect notify", message(13, concat({from_hex("0001 04 00 0000 0000"), padded("stats", 128)})),
             ": pptp Length=148 CTRL-MSG Magic-Cookie=1a2b3c4d CTRL_MSGTYPE=CDN CALL_ID(1) RESULT_CODE(4:Request)"
             " ERR_CODE(0:None) CAUSE_CODE(0) CALL_STATS(stats)",
             verbosity(1)},
            {"WAN error notify",
             message(14, from_hex("0002 0000 00000001 00000002 00000003 00000004 00000005 00000006")),
             ": pptp CTRL_MSGTYPE=WEN PEER_CALL_ID(2) CRC_ERR(1) FRAMING_ERR(2) HARDWARE_OVERRUN(3) BUFFER_OVERRUN(4)"
             " TIMEOUT_ERR(5) ALIGN_ERR(6)"},
            {"set link info", message(15, from_hex("0002 0000 ffffffff 00000000")),
             ": pptp CTRL_MSGTYPE=SLI PEER_CALL_ID(2) SEND_ACCM(0xffffffff) RECV_ACCM(0x00000000)"},
        });
}

TEST(pptp, port_reaches_the_printer)
{
    bytes payload = message(5, from_hex("00000007"));
    dissect_test::run_cases({
        {"echo request",
         {frames::ethernet(
             {}, frames::ipv4({.protocol = 6}, frames::tcp({.destination_port = 1723, .flags = 0x18}, payload)))},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.1723: Flags [P.], seq 1:17, ack 0, win 65535, length 16: pptp"
         " CTRL_MSGTYPE=ECHORQ ID(7)\n"},
        // The identifier is not read from the message after it.
        {"an echo request of length 12, then another message",
         {frames::ethernet({}, frames::ipv4({.protocol = 6},
                                            frames::tcp({.source_port = 1025, .destination_port = 1723, .flags = 0x18},
                                                        concat({message(5, {}), payload}))))},
         {},
         "IP 192.0.2.1.1025 > 192.0.2.2.1723: Flags [P.], seq 1:29, ack 0, win 65535, length 28: pptp"
         " CTRL_MSGTYPE=ECHORQ (invalid)\n"},
        // The type lies past the length: it is not read from the message
        // after it.
        {"a header of length 8, then another message",
         {frames::ethernet({}, frames::ipv4({.protocol = 6},
                                            frames::tcp({.source_port = 1027, .destination_port = 1723, .flags = 0x18},
                                                        concat({be16(8), be16(1), be32(0x1a2b3c4d), payload}))))},
         {},
         "IP 192.0.2.1.1027 > 192.0.2.2.1723: Flags [P.], seq 1:25, ack 0, win 65535, length 24: pptp (invalid)\n"},
        {"an echo request cut by the capture",
         {.data = frames::ethernet(
              {}, frames::ipv4({.protocol = 6},
                               frames::tcp({.source_port = 1026, .destination_port = 1723, .flags = 0x18}, payload))),
          .captured_length = 54 + 14},
         {},
         "IP 192.0.2.1.1026 > 192.0.2.2.1723: Flags [P.], seq 1:17, ack 0, win 65535, length 16: pptp"
         " CTRL_MSGTYPE=ECHORQ [|pptp]\n"},
    });
}
