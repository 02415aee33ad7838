#include "dissect/app/timed.h"
#include "dissect/core/context.h"
#include "tests/dissect/app/app_test_support.h"

using dissect_test::run_cases;
using frames::be32;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

// Version 1, sequence 2, the 8 bytes after them, the host name NUL-padded to 256.
bytes tsp(uint8_t type, const bytes& value, const std::string& name = "host-a")
{
    bytes host = text(name);
    host.resize(256);
    bytes eight = value;
    eight.resize(8);
    return concat({{type, 1, 0, 2}, eight, host});
}

bytes time_value(int32_t seconds, int32_t microseconds)
{
    return concat({be32(static_cast<uint32_t>(seconds)), be32(static_cast<uint32_t>(microseconds))});
}

struct timed_case {
    const char* what;
    bytes message;
    std::string expected;
    std::optional<size_t> captured;
};

void run(const std::vector<timed_case>& cases)
{
    for (const timed_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r;
        bytes data = c.message;
        if (c.captured)
            data.resize(*c.captured);
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             timed_print(ctx, {p, static_cast<uint32_t>(c.message.size())});
                         }),
                  c.expected);
    }
}

} // namespace

TEST(timed, messages)
{
    run({
        {"an acknowledgement", tsp(2, {}), "TSP_ACK vers 1 seq 2 name host-a"},
        {"a loop", tsp(24, {3}), "TSP_LOOP vers 1 seq 2 hopcnt 3 name host-a"},
        {"an unnamed type", tsp(30, {}), "(tsp_type 0x1e) vers 1 seq 2 name host-a"},
        {"an adjustment", tsp(1, time_value(5, 250)), "TSP_ADJTIME vers 1 seq 2 time 5.000250 name host-a"},
        {"half a second back", tsp(1, time_value(-1, 500000)), "TSP_ADJTIME vers 1 seq 2 time -0.500000 name host-a"},
        {"three seconds back", tsp(1, time_value(-3, 0)), "TSP_ADJTIME vers 1 seq 2 time -3.000000 name host-a"},
        {"a second and three quarters back", tsp(5, time_value(-2, 250000)),
         "TSP_SETTIME vers 1 seq 2 time -1.750000 name host-a"},
        {"negative microseconds end the message", tsp(5, time_value(7, static_cast<int32_t>(0x80000000))),
         "TSP_SETTIME vers 1 seq 2"},
        {"set date", tsp(22, time_value(1, 0)), "TSP_SETDATE vers 1 seq 2 time 1.000000 name host-a"},
        {"set date request", tsp(23, time_value(0, 1)), "TSP_SETDATEREQ vers 1 seq 2 time 0.000001 name host-a"},
        {"other types carry no time", tsp(14, time_value(1, 0)), "TSP_DATE vers 1 seq 2 name host-a"},
        {"a name of 256 bytes", tsp(13, {}, std::string(256, 'a')),
         "TSP_QUIT vers 1 seq 2 name " + std::string(256, 'a')},
        {"an escaped name", tsp(13, {}, "a\tb"), "TSP_QUIT vers 1 seq 2 name a^Ib"},
        {"a name cut by the capture", tsp(8, {}), "TSP_ELECTION vers 1 seq 2 name hos [|timed]", 15},
        {"a name cut before its NUL", tsp(8, {}), "TSP_ELECTION vers 1 seq 2 name host-a [|timed]", 18},
        {"a time cut by the capture", tsp(1, time_value(5, 250)), "TSP_ADJTIME vers 1 seq 2 [|timed]", 11},
        {"the sequence cut", tsp(1, {}), "TSP_ADJTIME vers 1 [|timed]", 3},
    });
}

TEST(timed, reached_from_udp)
{
    const bytes frame = frames::ethernet(
        {}, frames::ipv4({}, frames::udp({.source_port = 525, .destination_port = 525}, tsp(7, {}, "b"))));
    run_cases({{"port 525", {frame}, {}, "IP 192.0.2.1.525 > 192.0.2.2.525: TSP_SLAVEUP vers 1 seq 2 name b\n"}});
}

TEST(timed, datagram_ends_the_message)
{
    const std::string udp = "IP 192.0.2.1.525 > 192.0.2.2.525: ";
    run_cases({
        {"a datagram ending inside the time value",
         {app_test::short_datagram_frame(525, 525, tsp(1, time_value(5, 250)), 8)},
         {},
         udp + "TSP_ADJTIME vers 1 seq 2 (invalid)\n"},
        {"a datagram ending inside the name",
         {app_test::short_datagram_frame(525, 525, tsp(7, {}, "host-a"), 15)},
         {},
         udp + "TSP_SLAVEUP vers 1 seq 2 name hos (invalid)\n"},
        {"a first IPv4 fragment ending inside the time value",
         {frames::udp_first_fragment({.source_port = 525, .destination_port = 525}, tsp(1, time_value(5, 250)), 8)},
         {},
         udp + "TSP_ADJTIME vers 1 seq 2 [|timed]\n"},
        {"a first IPv6 fragment ending inside the name",
         {frames::udp_first_fragment({.source_port = 525, .destination_port = 525}, tsp(7, {}, "host-a"), 15, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|23) 525 > 525: TSP_SLAVEUP vers 1 seq 2 name hos [|timed]\n"},
    });
}

// The printer is handed less than the bytes hold: nothing past its length is
// read from what follows.
TEST(timed, length_ends_the_message)
{
    app_test::run(timed_print,
                  {
                      {"a length ending inside the time value",
                       tsp(1, time_value(5, 250)),
                       "TSP_ADJTIME vers 1 seq 2 (invalid)",
                       {},
                       {},
                       8},
                      {"a length ending inside the name",
                       tsp(7, {}, "host-a"),
                       "TSP_SLAVEUP vers 1 seq 2 name hos (invalid)",
                       {},
                       {},
                       15},
                      {"a length ending before the sequence", tsp(7, {}), "TSP_SLAVEUP vers 1 (invalid)", {}, {}, 3},
                      {"a length ending inside the name, cut before it",
                       tsp(7, {}, "host-a"),
                       "TSP_SLAVEUP vers 1 seq 2 name h [|timed]",
                       {},
                       13,
                       15},
                  });
}
