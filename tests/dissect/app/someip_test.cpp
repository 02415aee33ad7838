#include "dissect/app/someip.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using frames::from_hex;

TEST(someip, headers)
{
    const std::string request = "SOMEIP, service 4660, method 1, len 8, client 2, session 3, pver 1, iver 1, "
                                "msgtype REQUEST, retcode E_OK\n";
    app_test::run(
        someip_print,
        {
            {"request", from_hex("1234 0001 00000008 0002 0003 01 01 00 00"), request},
            {"payload after the header is not printed", from_hex("1234 0001 00000008 0002 0003 01 01 00 00 deadbeef"),
             request},
            {"event", from_hex("1234 8001 00000010 0000 0000 01 02 02 00"),
             "SOMEIP, service 4660, event 1, len 16, client 0, session 0, pver 1, iver 2, msgtype NOTIFICATION, "
             "retcode E_OK\n"},
            {"error response", from_hex("ffff 7fff ffffffff ffff ffff ff ff 81 0f"),
             "SOMEIP, service 65535, method 32767, len 4294967295, client 65535, session 65535, pver 255, iver 255, "
             "msgtype ERROR, retcode E_E2E_NO_NEW_DATA\n"},
            {"transport-protocol response", from_hex("0001 0002 00000008 0001 0001 01 01 a0 07"),
             "SOMEIP, service 1, method 2, len 8, client 1, session 1, pver 1, iver 1, msgtype TP_RESPONSE, "
             "retcode E_WRONG_PROTOCOL_VERSION\n"},
            {"unknown message type and return code", from_hex("0001 0002 00000008 0001 0001 01 01 03 10"),
             "SOMEIP, service 1, method 2, len 8, client 1, session 1, pver 1, iver 1, msgtype Unknown, "
             "retcode Unknown\n"},
            {"15 bytes are too few", from_hex("1234 0001 00000008 0002 0003 01 01 00"), "SOMEIP (invalid)"},
            {"header cut by the capture",
             from_hex("1234 0001 00000008 0002 0003 01 01 00 00"),
             "SOMEIP, service 4660, method 1, len 8, client 2, session 3, pver 1, iver 1, msgtype REQUEST [|someip]",
             {},
             15},
            {"a length leaving out the return code", from_hex("1234 0001 00000007 0002 0003 01 01 00 00"),
             "SOMEIP, service 4660, method 1, len 7, client 2, session 3, pver 1, iver 1, msgtype REQUEST (invalid)"},
            {"a length holding the request id only", from_hex("1234 0001 00000004 0002 0003 01 01 00 00"),
             "SOMEIP, service 4660, method 1, len 4, client 2, session 3 (invalid)"},
            {"a length of 0", from_hex("1234 0001 00000000 0002 0003 01 01 00 00"),
             "SOMEIP, service 4660, method 1, len 0 (invalid)"},
            {"a length leaving out the return code, captured without it",
             from_hex("1234 0001 00000007 0002 0003 01 01 00 00"),
             "SOMEIP, service 4660, method 1, len 7, client 2, session 3, pver 1, iver 1, msgtype REQUEST (invalid)",
             {},
             15},
            {"length field not compared with the datagram", from_hex("1234 0001 00001000 0002 0003 01 01 01 00"),
             "SOMEIP, service 4660, method 1, len 4096, client 2, session 3, pver 1, iver 1, "
             "msgtype REQUEST_NO_RETURN, retcode E_OK\n"},
        });
}

TEST(someip, through_udp)
{
    frames::bytes header = from_hex("1234 0001 00000008 0002 0003 01 01 00 00");
    frames::bytes frame =
        frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 30490, .destination_port = 30490}, header)));
    dissect_test::run_cases({
        {"port 30490",
         {frame},
         {},
         "IP 192.0.2.1.30490 > 192.0.2.2.30490: SOMEIP, service 4660, method 1, len 8, client 2, session 3, "
         "pver 1, iver 1, msgtype REQUEST, retcode E_OK\n\n"},
        {"a first IPv4 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 30490, .destination_port = 30490}, header, 10)},
         {},
         "IP 192.0.2.1.30490 > 192.0.2.2.30490: SOMEIP, service 4660, method 1, len 8 [|someip]\n"},
        {"a first IPv6 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 30490, .destination_port = 30490}, header, 6, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|14) 30490 > 30490: SOMEIP, service 4660, method 1 [|someip]\n"},
    });
}
