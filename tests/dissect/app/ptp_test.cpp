#include "dissect/app/ptp.h"
#include "dissect/core/packet_types.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

struct header_fields {
    uint8_t type = 0;
    uint8_t sdo = 0;
    uint8_t versions = 0x02;
    std::string flags = "0200";
    std::string correction = "000000000000 0000";
    std::string identity = "0011 22ff fe33 4455";
    uint8_t control = 0;
    uint8_t interval = 0xfd;
};

bytes ptp(const header_fields& h, const bytes& body)
{
    const size_t length = 34 + body.size();
    return concat({{static_cast<uint8_t>(h.sdo << 4 | h.type), h.versions, static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(length), 24, 0},
                   from_hex(h.flags),
                   from_hex(h.correction),
                   from_hex("00000000"),
                   from_hex(h.identity),
                   from_hex("0001 0007"),
                   {h.control, h.interval},
                   body});
}

std::string head(const char* name, size_t length, const char* control = "0 (Sync)", const char* flags = "two step")
{
    return std::string("PTPv2, majorSdoId : 0x0, msg type : ") + name + ", length : " + std::to_string(length) +
           ", domain : 24, reserved1 : 0, Flags [" + flags +
           "], NS correction : 0, sub NS correction : 0"
           ", reserved2 : 0, clock identity : 0x1122fffe334455, port id : 1, seq id : 7, control : " +
           control + ", log message interval : 253";
}

// 1700000000 seconds and 123456789 nanoseconds.
const bytes stamp = from_hex("00006553f100 075bcd15");
const std::string stamp_text = " 1700000000 seconds, 123456789 nanoseconds";
const bytes requester = from_hex("a0b0c0fffed0e0f0 0002");
const std::string requester_text = ", port identity : 0xa0b0c0fffed0e0f0, port id : 2";

const bytes announce_body = concat({stamp, from_hex("0025 00 80 f8 fe ffff 80 0011 22ff fe33 4455 0000 a0")});
const std::string announce_text = ", originTimeStamp : 1700000000 seconds 123456789 nanoseconds, origin cur utc :37"
                                  ", rsvd : 0, gm priority_1 : 128, gm clock class : 248, gm clock accuracy : 254"
                                  ", gm clock variance : 65535, gm priority_2 : 128, gm clock id : 0x1122fffe334455"
                                  ", steps removed : 0, time source : 0xa0";

} // namespace

TEST(ptp, message_types)
{
    run(ptp_print,
        {
            {"sync", ptp({.type = 0}, stamp), head("sync msg", 44) + ", originTimeStamp :" + stamp_text},
            {"delay request", ptp({.type = 1, .control = 1}, stamp),
             head("delay req msg", 44, "1 (Delay_Req)") + ", originTimeStamp :" + stamp_text},
            {"peer delay request", ptp({.type = 2, .control = 5}, concat({stamp, requester})),
             head("peer delay req msg", 54, "5 (Other)") + ", preciseOriginTimeStamp :" + stamp_text + requester_text},
            {"peer delay response", ptp({.type = 3, .control = 5}, concat({stamp, requester})),
             head("peer delay resp msg", 54, "5 (Other)") + ", receiveTimeStamp :" + stamp_text + requester_text},
            {"follow up", ptp({.type = 8, .control = 2}, stamp),
             head("follow up msg", 44, "2 (Follow_Up)") + ", preciseOriginTimeStamp :" + stamp_text},
            {"delay response", ptp({.type = 9, .control = 3}, concat({stamp, requester})),
             head("delay resp msg", 54, "3 (Delay_Resp)") + ", receiveTimeStamp :" + stamp_text + requester_text},
            {"peer delay response follow up", ptp({.type = 10, .control = 5}, concat({stamp, requester})),
             head("pdelay resp fup msg", 54, "5 (Other)") + ", preciseOriginTimeStamp :" + stamp_text + requester_text},
            {"announce", ptp({.type = 11, .flags = "0008", .control = 5}, announce_body),
             head("announce msg", 64, "5 (Other)", "timescale") + announce_text},
            {"signaling", ptp({.type = 12, .control = 5}, concat({requester, from_hex("0001 0006 000000000000")})),
             head("signaling msg", 54, "5 (Other)") + requester_text},
            {"management", ptp({.type = 13, .control = 4}, concat({requester, from_hex("01 02 03 04")})),
             head("management msg", 48, "4 (Management)") + requester_text +
                 ", , start boundary hops  1, , boundary hops  2, , flags  0x3, , reserved  0x4"},
            {"a reserved type has no body", ptp({.type = 5, .control = 6}, from_hex("0102")),
             head("Reserved", 36, "6 (Reserved)")},
            {"type 15", ptp({.type = 15}, {}), head("Reserved", 34)},
        });
}

TEST(ptp, header)
{
    run(ptp_print,
        {
            {"33 bytes", bytes(33, 0), " [length 33 < 34] (invalid)"},
            {"33 bytes, none captured", bytes(33, 0), " [length 33 < 34] (invalid)", {}, 0},
            {"cut before the message length: the fields ahead of it",
             ptp({.type = 0}, stamp),
             "PTPv2, majorSdoId : 0x0, msg type : sync msg [|ptp]",
             {},
             2},
            {"version 2.1", ptp({.versions = 0x12}, stamp),
             "PTPv2.1" + head("sync msg", 44).substr(5) + ", originTimeStamp :" + stamp_text},
            {"version 1", ptp({.versions = 0x01}, stamp), "PTPv1 (not implemented)"},
            {"version 3", ptp({.versions = 0x03}, stamp), "PTPv3"},
            {"version 0.15", ptp({.versions = 0xf0}, stamp), "PTPv0.15"},
            {"flags in table order", ptp({.type = 4, .flags = "0208"}, {}),
             head("Reserved", 34, "0 (Sync)", "timescale, two step")},
            {"every named flag", ptp({.type = 4, .flags = "ffff"}, {}),
             head("Reserved", 34, "0 (Sync)",
                  "l1 61, l1 59, utc reasonable, timescale, time tracable, frequency tracable, alternate master, "
                  "two step, unicast, profile specific 1, profile specific 2, security mask, unknown")},
            {"some reserved bits name nothing", ptp({.type = 4, .flags = "0840"}, {}),
             head("Reserved", 34, "0 (Sync)", "none")},
            {"transport specific", ptp({.type = 4, .sdo = 0xa, .flags = "0000"}, {}),
             "PTPv2, majorSdoId : 0xa" + head("Reserved", 34, "0 (Sync)", "none").substr(23)},
            {"64-bit fields in full",
             ptp({.type = 4, .correction = "ffffffffffff ffff", .identity = "ffeeddccbbaa9988"}, {}),
             "PTPv2, majorSdoId : 0x0, msg type : Reserved, length : 34, domain : 24, reserved1 : 0, Flags [two step]"
             ", NS correction : 281474976710655, sub NS correction : 65535, reserved2 : 0"
             ", clock identity : 0xffeeddccbbaa9988, port id : 1, seq id : 7, control : 0 (Sync)"
             ", log message interval : 253"},
            {"a sync without its time stamp", ptp({.type = 0}, {}),
             head("sync msg", 34) + ", originTimeStamp : (invalid)"},
            {"a sync whose length leaves out its time stamp", concat({ptp({.type = 0}, {}), stamp}),
             head("sync msg", 34) + ", originTimeStamp : (invalid)"},
            {"a sync's time stamp cut by the capture",
             ptp({.type = 0}, stamp),
             head("sync msg", 44) + ", originTimeStamp : [|ptp]",
             {},
             36},
            {"a body cut by the capture",
             ptp({.type = 9}, concat({stamp, requester})),
             head("delay resp msg", 54, "0 (Sync)") + ", receiveTimeStamp :" + stamp_text + " [|ptp]",
             {},
             48},
            {"an announce cut by the capture",
             ptp({.type = 11}, announce_body),
             head("announce msg", 64) +
                 ", originTimeStamp : 1700000000 seconds 123456789 nanoseconds, origin cur utc :37"
                 ", rsvd : 0, gm priority_1 : 128, gm clock class : 248, gm clock accuracy : 254"
                 ", gm clock variance : 65535, gm priority_2 : 128 [|ptp]",
             {},
             60},
            {"a length past the datagram's end: the body is not read after it",
             ptp({.type = 0}, stamp),
             head("sync msg", 44) + ", originTimeStamp : (invalid)",
             {},
             {},
             34},
            {"the same, cut inside the datagram",
             ptp({.type = 0}, stamp),
             head("sync msg", 44).substr(0, head("sync msg", 44).rfind(", control")) + " [|ptp]",
             {},
             32,
             34},
        });
}

TEST(ptp, reached_from_ethernet_and_udp)
{
    const bytes sync = ptp({.type = 0}, stamp);
    const std::string text = head("sync msg", 44) + ", originTimeStamp :" + stamp_text + "\n";
    auto over_udp = [&](uint16_t port) {
        return frames::ethernet({}, frames::ipv4({.destination = "224.0.1.129"},
                                                 frames::udp({.source_port = port, .destination_port = port}, sync)));
    };
    const bytes ether = frames::ethernet({.destination = "01:1b:19:00:00:00", .type = 0x88f7}, sync);
    const bytes other_port = frames::ethernet({}, frames::ipv4({}, frames::udp({.destination_port = 4000}, sync)));
    run_cases({
        {"ethertype 0x88f7", {ether}, {}, text},
        {"UDP port 319", {over_udp(319)}, {}, "IP 192.0.2.1.319 > 224.0.1.129.319: " + text},
        {"UDP port 320", {over_udp(320)}, {}, "IP 192.0.2.1.320 > 224.0.1.129.320: " + text},
        {"-T ptp", {other_port}, {.packet_type = PT_PTP}, "IP 192.0.2.1.1024 > 192.0.2.2.4000: " + text},
        // A frame padded to the least Ethernet size: the padding is no time stamp.
        {"a sync without its time stamp in a padded frame",
         {frames::ethernet({.destination = "01:1b:19:00:00:00", .type = 0x88f7},
                           concat({ptp({.type = 0}, {}), bytes(12, 0)}))},
         {},
         head("sync msg", 34) + ", originTimeStamp : (invalid)\n"},
        {"a datagram ending inside the time stamp",
         {app_test::short_datagram_frame(319, 319, sync, 40)},
         {},
         "IP 192.0.2.1.319 > 192.0.2.2.319: " + head("sync msg", 44) +
             ", originTimeStamp : 1700000000 seconds, (invalid)\n"},
        {"a first IPv4 fragment ending inside the time stamp",
         {frames::udp_first_fragment({.source_port = 319, .destination_port = 319}, sync, 40)},
         {},
         "IP 192.0.2.1.319 > 192.0.2.2.319: " + head("sync msg", 44) +
             ", originTimeStamp : 1700000000 seconds, [|ptp]\n"},
        {"a first IPv6 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 319, .destination_port = 319}, sync, 20, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|28) 319 > 319: PTPv2, majorSdoId : 0x0, msg type : sync msg, length : "
         "44, domain : 24, reserved1 : 0, Flags [two step], NS correction : 0, sub NS correction : 0, reserved2 : 0 "
         "[|ptp]\n"},
    });
}

TEST(ptp, every_cut_is_marked)
{
    control_test::expect_cuts_marked(ptp_print, ptp({.type = 11}, announce_body), " [|ptp]");
    control_test::expect_cuts_marked(ptp_print, ptp({.type = 13}, concat({requester, from_hex("01 02 03 04")})),
                                     " [|ptp]");
}
