#include "dissect/app/lwapp.h"
#include "dissect/core/span.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

void control_to_ap(dissect_context* ctx, pdu_span pdu)
{
    lwapp_control_print(ctx, pdu, true);
}

void control_from_ap(dissect_context* ctx, pdu_span pdu)
{
    lwapp_control_print(ctx, pdu, false);
}

const bytes ap_identity = from_hex("001122334455");
// Radio 1, control bit, two empty messages.
const bytes discovery = concat(
    {ap_identity, from_hex("0c 00 0010 0000"), from_hex("01 05 0000 12345678"), from_hex("02 06 0000 12345678")});

} // namespace

TEST(lwapp, control_channel)
{
    app_test::run(
        control_to_ap,
        {
            {"terse line", discovery, "LWAPPv0, Control frame, Flags [Control Bit], length 28"},
            {"messages at -v", discovery,
             "LWAPPv0, Control frame, Radio-id 1, Flags [Control Bit], Frag-id 0, length 16"
             "\n\tAP identity: 00:11:22:33:44:55"
             "\n\t  Msg type: Discovery req (1), Seqnum: 5, Msg len: 0, Session: 0x12345678"
             "\n\t  Msg type: Discovery resp (2), Seqnum: 6, Msg len: 0, Session: 0x12345678",
             verbosity(1)},
            {"message with elements", concat({ap_identity, from_hex("05 03 000c 0000 16 01 0004 00000009 aabbccdd")}),
             "LWAPPv0, Control frame, Radio-id 0, Flags [Last Fragment Bit, Control Bit], Frag-id 3, length 12"
             "\n\tAP identity: 00:11:22:33:44:55"
             "\n\t  Msg type: Echo req (22), Seqnum: 1, Msg len: 4, Session: 0x00000009",
             verbosity(1)},
            {"unnamed message type", concat({ap_identity, from_hex("04 00 0008 0000 63 01 0000 00000009")}),
             "LWAPPv0, Control frame, Radio-id 0, Flags [Control Bit], Frag-id 0, length 8"
             "\n\tAP identity: 00:11:22:33:44:55"
             "\n\t  Msg type: Unknown (99), Seqnum: 1, Msg len: 0, Session: 0x00000009",
             verbosity(1)},
            {"version 1", concat({ap_identity, from_hex("44 00 0000 0000")}), "LWAPP version 1 packet not supported",
             verbosity(1)},
            {"transport length below a message header",
             concat({ap_identity, from_hex("04 00 0004 0000 01 05 0000 12345678")}),
             "LWAPPv0, Control frame, Radio-id 0, Flags [Control Bit], Frag-id 0, length 4"
             "\n\tAP identity: 00:11:22:33:44:55\n\t  Msg goes past end of PDU",
             verbosity(1)},
            {"same, with the message header not captured",
             concat({ap_identity, from_hex("04 00 0004 0000 01 05 0000")}),
             "LWAPPv0, Control frame, Radio-id 0, Flags [Control Bit], Frag-id 0, length 4"
             "\n\tAP identity: 00:11:22:33:44:55 [|lwapp_control]",
             verbosity(1)},
            {"message elements past the transport length",
             concat({ap_identity, from_hex("04 00 0010 0000 01 05 0014 12345678 0000000000000000")}),
             "LWAPPv0, Control frame, Radio-id 0, Flags [Control Bit], Frag-id 0, length 16"
             "\n\tAP identity: 00:11:22:33:44:55\n\t  Msg goes past end of PDU",
             verbosity(1)},
            {"message elements past the capture",
             concat({ap_identity, from_hex("04 00 0014 0000 01 05 000c 12345678 000000")}),
             "LWAPPv0, Control frame, Radio-id 0, Flags [Control Bit], Frag-id 0, length 20"
             "\n\tAP identity: 00:11:22:33:44:55"
             "\n\t  Msg type: Discovery req (1), Seqnum: 5, Msg len: 12, Session: 0x12345678 [|lwapp_control]",
             verbosity(1)},
            {"AP identity not captured", from_hex("0011 2233"), " [|lwapp_control]"},
            {"transport header not captured", concat({ap_identity, from_hex("04 00")}), " [|lwapp_control]"},
        });
    // From the AC port the same bytes have no AP identity: the MAC address is
    // taken as the transport header.
    app_test::run(control_from_ap,
                  {
                      {"no AP identity from the AC", discovery,
                       "LWAPPv0, Data frame, Radio-id 0, Flags [none], Frag-id 17, length 8755"
                       "\n\t  Msg type: Update req (12), Seqnum: 0, Msg len: 16, Session: 0x00000105 [|lwapp_control]",
                       verbosity(1)},
                  });
}

TEST(lwapp, data_channel)
{
    app_test::run(
        lwapp_data_print,
        {
            {"terse line shows the UDP length", from_hex("13 07 0005 0000 aabbccdd"),
             "LWAPPv0, Data frame, Flags [Last Fragment Bit, Fragment Bit], length 10"},
            {"data dumped at -v", from_hex("13 07 000a 0000 aabbccdd"),
             "LWAPPv0, Data frame, Radio-id  2, Flags [Last Fragment Bit, Fragment Bit], Frag-id  7, length 10"
             "\n\t0x0000:  aabb ccdd",
             verbosity(1)},
            {"dump cut to the capture", from_hex("10 07 0020 0000 aabbcc"),
             "LWAPPv0, Data frame, Radio-id  2, Flags [none], Frag-id  7, length 32\n\t0x0000:  aabb cc", verbosity(1)},
            {"length field below the transport header", from_hex("13 07 0005 0000 aabbccdd"),
             "LWAPPv0, Data frame, Radio-id  2, Flags [Last Fragment Bit, Fragment Bit], length 5 < transport header "
             "length",
             verbosity(1)},
            {"version 2", from_hex("80 07 000a 0000"), "LWAPP version 2 packet not supported"},
            {"transport header not captured", from_hex("13 07 00"), " [|lwapp_data]"},
        });
}

TEST(lwapp, ports_reach_the_printers)
{
    auto udp_frame = [](uint16_t source, uint16_t destination, const bytes& payload) {
        return frames::ethernet(
            {}, frames::ipv4({}, frames::udp({.source_port = source, .destination_port = destination}, payload)));
    };
    dissect_test::run_cases({
        {"to the AP identity port",
         {udp_frame(1024, 12223, discovery)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.12223: LWAPPv0, Control frame, Flags [Control Bit], length 28\n"},
        {"from the AP identity port",
         {udp_frame(12223, 1024, discovery)},
         {},
         "IP 192.0.2.1.12223 > 192.0.2.2.1024: LWAPPv0, Data frame, Flags [none], length 28\n"},
        {"data port",
         {udp_frame(12222, 12222, from_hex("00 00 0006 0000"))},
         {},
         "IP 192.0.2.1.12222 > 192.0.2.2.12222: LWAPPv0, Data frame, Flags [none], length 6\n"},
    });
}
