#include "dissect/app/ntp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes u32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

constexpr uint32_t epoch = 2208988800u; // 1970-01-01 in NTP seconds

struct stamp {
    uint32_t seconds;
    uint32_t fraction;
};

struct time_message {
    uint8_t first = 0x23; // version 4, client
    uint8_t stratum = 2;
    int8_t poll = 6;
    int8_t precision = -20;
    bytes root_delay = from_hex("00018000");
    bytes root_dispersion = from_hex("00000000");
    bytes reference_id = from_hex("c0000201");
    stamp reference = {epoch, 0};
    stamp originator = {epoch + 1, 0x40000000};
    stamp receive = {epoch + 2, 0x80000000};
    stamp transmit = {epoch + 2, 0xc0000000};
    bytes trailer;

    bytes build() const
    {
        bytes out = {first, stratum, static_cast<uint8_t>(poll), static_cast<uint8_t>(precision)};
        for (const bytes& b : {root_delay, root_dispersion, reference_id})
            out.insert(out.end(), b.begin(), b.end());
        for (const stamp& s : {reference, originator, receive, transmit})
            for (const bytes& b : {u32(s.seconds), u32(s.fraction)})
                out.insert(out.end(), b.begin(), b.end());
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }
};

const std::string header_v = "NTPv4, Client, length 48\n\tLeap indicator:  (0)";
const std::string fields = ", Stratum 2 (secondary reference), poll 6 (64s), precision -20"
                           "\n\tRoot Delay: 1.500000, Root dispersion: 0.000000, Reference-ID: ";
const std::string stamps = "\n\t  Reference Timestamp:  2208988800.000000000 (1970-01-01T00:00:00Z)"
                           "\n\t  Originator Timestamp: 2208988801.250000000 (1970-01-01T00:00:01Z)"
                           "\n\t  Receive Timestamp:    2208988802.500000000 (1970-01-01T00:00:02Z)"
                           "\n\t  Transmit Timestamp:   2208988802.750000000 (1970-01-01T00:00:02Z)";
const std::string deltas = "\n\t    Originator - Receive Timestamp:  +1.250000000"
                           "\n\t    Originator - Transmit Timestamp: +1.500000000";

time_message with_stratum(uint8_t stratum, const bytes& id = from_hex("c0000201"))
{
    time_message m;
    m.stratum = stratum;
    m.reference_id = id;
    return m;
}

std::string stratum_line(const std::string& name, unsigned stratum)
{
    return ", Stratum " + std::to_string(stratum) + " (" + name + "), poll 6 (64s), precision -20";
}

} // namespace

TEST(ntp, time_messages)
{
    const auto v1 = verbosity(1);
    time_message unsynchronized;
    unsynchronized.first = 0xe4;
    time_message poll_fraction;
    poll_fraction.poll = -2;
    time_message poll_too_large;
    poll_too_large.poll = 40;
    time_message no_originator;
    no_originator.originator = {0, 0};
    time_message equal_stamps;
    equal_stamps.receive = equal_stamps.originator;
    time_message backwards;
    backwards.receive = {epoch, 0x80000000};
    app_test::run(ntp_print,
                  {
                      {"one line at -v 0", time_message{}.build(), "NTPv4, Client, length 48"},
                      {"whole message", time_message{}.build(), header_v + fields + "0xc0000201" + stamps + deltas, v1},
                      {"leap indicator 3", unsynchronized.build(),
                       "NTPv4, Server, length 48\n\tLeap indicator: clock unsynchronized (192)" + fields +
                           "0xc0000201" + stamps + deltas,
                       v1},
                      {"negative poll", poll_fraction.build(),
                       header_v + ", Stratum 2 (secondary reference), poll -2 (1/4s), precision -20" +
                           fields.substr(fields.find("\n")) + "0xc0000201" + stamps + deltas,
                       v1},
                      {"poll beyond an interval", poll_too_large.build(),
                       header_v + ", Stratum 2 (secondary reference), poll 40, precision -20" +
                           fields.substr(fields.find("\n")) + "0xc0000201" + stamps + deltas,
                       v1},
                      {"zero originator shows the stamps themselves", no_originator.build(),
                       header_v + fields + "0xc0000201" +
                           "\n\t  Reference Timestamp:  2208988800.000000000 (1970-01-01T00:00:00Z)"
                           "\n\t  Originator Timestamp: 0.000000000"
                           "\n\t  Receive Timestamp:    2208988802.500000000 (1970-01-01T00:00:02Z)"
                           "\n\t  Transmit Timestamp:   2208988802.750000000 (1970-01-01T00:00:02Z)"
                           "\n\t    Originator - Receive Timestamp:  2208988802.500000000 (1970-01-01T00:00:02Z)"
                           "\n\t    Originator - Transmit Timestamp: 2208988802.750000000 (1970-01-01T00:00:02Z)",
                       v1},
                      {"equal stamps differ by minus zero", equal_stamps.build(),
                       header_v + fields + "0xc0000201" + stamps.substr(0, stamps.find("\n\t  Receive")) +
                           "\n\t  Receive Timestamp:    2208988801.250000000 (1970-01-01T00:00:01Z)" +
                           stamps.substr(stamps.find("\n\t  Transmit")) +
                           "\n\t    Originator - Receive Timestamp:  -0.000000000" +
                           "\n\t    Originator - Transmit Timestamp: +1.500000000",
                       v1},
                      {"receive before originator", backwards.build(),
                       header_v + fields + "0xc0000201" + stamps.substr(0, stamps.find("\n\t  Receive")) +
                           "\n\t  Receive Timestamp:    2208988800.500000000 (1970-01-01T00:00:00Z)" +
                           stamps.substr(stamps.find("\n\t  Transmit")) +
                           "\n\t    Originator - Receive Timestamp:  -0.750000000" +
                           "\n\t    Originator - Transmit Timestamp: +1.500000000",
                       v1},
                      {"mode 7 stops after the leap indicator", from_hex("27"),
                       "NTPv4, Reserved, length 1\n\tLeap indicator:  (0)", v1},
                      {"shorter than the header", from_hex("23 02 06 ec"),
                       "NTPv4, Client, length 4\n\tLeap indicator:  (0) (invalid)", v1},
                      {"shorter and not all captured", from_hex("23 02 06 ec"),
                       "NTPv4, Client, length 20\n\tLeap indicator:  (0) (invalid) [|ntp]", v1, std::nullopt, 20},
                      {"empty payload", {}, " (invalid)"},
                      {"nothing captured", from_hex("23"), " [|ntp]", {}, 0},
                  });
}

TEST(ntp, strata_and_reference_ids)
{
    const auto v1 = verbosity(1);
    const std::string delay = "\n\tRoot Delay: 1.500000, Root dispersion: 0.000000, Reference-ID: ";
    auto whole = [&](unsigned stratum, const std::string& name, const std::string& id) {
        return header_v + stratum_line(name, stratum) + delay + id + stamps + deltas;
    };
    app_test::run(
        ntp_print,
        {
            {"stratum 0", with_stratum(0).build(), whole(0, "unspecified", "(unspec)"), v1},
            {"stratum 1 names its clock", with_stratum(1, frames::text(std::string("GPS\0", 4))).build(),
             whole(1, "primary reference", "GPS^@"), v1},
            {"stratum 15", with_stratum(15).build(), whole(15, "secondary reference", "0xc0000201"), v1},
            {"stratum 16", with_stratum(16).build(), whole(16, "reserved", "0xc0000201"), v1},
            {"stratum 200", with_stratum(200).build(), whole(200, "reserved", "0xc0000201"), v1},
            {"stratum 62 ends the message", with_stratum(62).build(),
             header_v + stratum_line("reserved", 62) + delay + "192.0.2.1 INFO_QUERY", v1},
            {"stratum 63 ends the message", with_stratum(63).build(),
             header_v + stratum_line("reserved", 63) + delay + "192.0.2.1 INFO_REPLY", v1},
            {"identifier not captured", with_stratum(1, frames::text("GPS.")).build(),
             header_v + stratum_line("primary reference", 1) + delay.substr(0, delay.find(", Reference")) + " [|ntp]",
             v1, 14},
        });
}

TEST(ntp, trailers_and_truncation)
{
    const auto v1 = verbosity(1);
    auto with_trailer = [](const bytes& trailer) {
        time_message m;
        m.trailer = trailer;
        return m.build();
    };
    auto length_line = [](unsigned length) {
        return "NTPv4, Client, length " + std::to_string(length) + "\n\tLeap indicator:  (0)";
    };
    const std::string body = fields + "0xc0000201" + stamps + deltas;
    const bytes digest = from_hex("00000001 0000000200000003 0000000400000005");
    app_test::run(
        ntp_print,
        {
            {"key identifier", with_trailer(u32(7)), length_line(52) + body + "\n\tKey id: 7", v1},
            {"four digest words", with_trailer(concat({u32(7), from_hex("0000000100000002 0000000300000004")})),
             length_line(68) + body + "\n\tKey id: 7\n\tAuthentication: 00000001000000020000000300000004", v1},
            {"five digest words", with_trailer(concat({u32(7), digest})),
             length_line(72) + body + "\n\tKey id: 7\n\tAuthentication: 0000000100000002000000030000000400000005", v1},
            {"digest announced but not captured", with_trailer(concat({u32(7), digest})),
             length_line(72) + body + "\n\tKey id: 7 [|ntp]", v1, 60},
            {"other bytes after the header", with_trailer(bytes(12, 0)),
             length_line(60) + body + "\n\t(12 more bytes after the header)", v1},
            {"root dispersion not captured", time_message{}.build(),
             header_v + fields.substr(0, fields.find(", Root dispersion")) + " [|ntp]", v1, 10},
            {"a time stamp not captured", time_message{}.build(),
             header_v + fields + "0xc0000201" + stamps.substr(0, stamps.find("\n\t  Receive")) + " [|ntp]", v1, 36},
            // The fields before the cut are printed ahead of the marker.
            {"stratum not captured", time_message{}.build(), header_v + " [|ntp]", v1, 1},
            {"poll not captured", time_message{}.build(), header_v + ", Stratum 2 (secondary reference) [|ntp]", v1, 2},
            {"precision not captured", time_message{}.build(),
             header_v + ", Stratum 2 (secondary reference), poll 6 (64s) [|ntp]", v1, 3},
            {"key identifier not captured", with_trailer(u32(7)), length_line(52) + body + " [|ntp]", v1, 50},
        });
}

TEST(ntp, control_messages)
{
    const auto v1 = verbosity(1);
    const std::string head = "NTPv2, Control Message, length ";
    app_test::run(
        ntp_print,
        {
            {"request with status 0", from_hex("16 02 0001 0000 0000 0000 0000"),
             head + "12\n\tLeap indicator:  (0), Request, OK, Last, OpCode=2\n"
                    "\tSequence=1, Status=0, Assoc.=0, Offset=0, Count=0",
             v1},
            {"response with data", from_hex("16 e1 0002 0123 0004 0000 0004 61626364"),
             head + "16\n\tLeap indicator:  (0), Response, Error, More, OpCode=1\n"
                    "\tSequence=2, Status=0x123, Assoc.=4, Offset=0, Count=4\n\tTO-BE-DONE: data not interpreted",
             v1},
            {"count beyond the length", from_hex("16 81 0002 0000 0000 0000 0004 6162"),
             head + "14\n\tLeap indicator:  (0), Response, OK, Last, OpCode=1\n"
                    "\tSequence=2, Status=0, Assoc.=0, Offset=0, Count=4 (invalid)",
             v1},
            {"data not captured", from_hex("16 81 0002 0000 0000 0000 0004 6162 6364"),
             head + "16\n\tLeap indicator:  (0), Response, OK, Last, OpCode=1\n"
                    "\tSequence=2, Status=0, Assoc.=0, Offset=0, Count=4 [|ntp]",
             v1, 14},
            {"second line not captured", from_hex("16 81 0002 0000 0000 0000 0000"),
             head + "12\n\tLeap indicator:  (0), Response, OK, Last, OpCode=1\n [|ntp]", v1, 11},
            {"shorter than the header", from_hex("16 81 0002"), head + "4\n\tLeap indicator:  (0) (invalid)", v1},
            {"control at -v 0", from_hex("16 81 0002"), head + "4"},
        });
}

TEST(ntp, reached_from_udp)
{
    const bytes message = time_message{}.build();
    const std::string udp = "IP 192.0.2.1.123 > 192.0.2.2.123: ";
    dissect_test::run_cases({
        {"port 123",
         {frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 123, .destination_port = 123}, message)))},
         {},
         udp + "NTPv4, Client, length 48\n"},
        // Nothing after the datagram is read as the rest of the message.
        {"a datagram ending inside the time stamps",
         {app_test::short_datagram_frame(123, 123, message, 40)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 76)\n    " + udp.substr(3) +
             "NTPv4, Client, length 40\n\tLeap indicator:  (0) (invalid)\n"},
        {"a first IPv4 fragment ending inside the time stamps",
         {frames::udp_first_fragment({.source_port = 123, .destination_port = 123}, message, 40)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 68)\n    192.0.2.1.123 > "
         "192.0.2.2.123: NTPv4, Client, length 48\n\tLeap indicator:  (0), Stratum 2 (secondary reference), poll 6 "
         "(64s), precision -20\n\tRoot Delay: 1.500000, Root dispersion: 0.000000, Reference-ID: 0xc0000201\n\t  "
         "Reference Timestamp:  2208988800.000000000 (1970-01-01T00:00:00Z)\n\t  Originator Timestamp: "
         "2208988801.250000000 (1970-01-01T00:00:01Z)\n\t  Receive Timestamp:    2208988802.500000000 "
         "(1970-01-01T00:00:02Z) [|ntp]\n"},
        {"a first IPv6 fragment ending inside the root delay",
         {frames::udp_first_fragment({.source_port = 123, .destination_port = 123}, message, 6, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 22) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|14) 123 > 123: NTPv4, Client, length 48\n\tLeap indicator:  (0), Stratum 2 (secondary "
         "reference), poll 6 (64s), precision -20 [|ntp]\n"},
    });
}
