#include "dissect/app/netflow.h"
#include "dissect/core/packet_types.h"
#include "tests/dissect/app/app_test_support.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes be(uint64_t v, int width)
{
    bytes out;
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

bytes header(uint16_t version, uint16_t count)
{
    bytes h = concat({be(version, 2), be(count, 2), be(12345, 4), be(1700000000, 4), be(500, 4)});
    if (version != 1)
        h = concat({h, be(77, 4), from_hex("00 00 00 00")});
    return h;
}

struct flow {
    uint8_t protocol = 6;
    uint8_t tcp_flags = 0x12;
    uint8_t tos = 0;
    uint8_t encaps_in = 4;
    uint8_t encaps_out = 8;
};

bytes record(uint16_t version, const flow& f)
{
    bytes r =
        concat({frames::ipv4_address("10.0.0.1"), frames::ipv4_address("10.0.0.2"), frames::ipv4_address("10.0.0.254"),
                be(1, 2), be(2, 2), be(10, 4), be(1500, 4), be(10500, 4), be(12250, 4), be(1234, 2), be(80, 2)});
    if (version == 1) {
        // pad, protocol, tos, flags, padding
        r = concat({r, be(0, 2), {f.protocol, f.tos, f.tcp_flags}, bytes(7, 0)});
    } else {
        r = concat({r, {0, f.tcp_flags, f.protocol, f.tos}, be(1, 2), be(2, 2), {24, 16}});
        if (version == 5)
            r = concat({r, be(0, 2)});
        else
            r = concat({r, {f.encaps_in, f.encaps_out}, frames::ipv4_address("10.0.0.9")});
    }
    return r;
}

dissect_test::options names()
{
    dissect_test::options o;
    o.no_name_lookup = 0;
    return o;
}

const std::string v5_head = "NetFlow v5, 12.345 uptime, 1700000000.000000500, #77, ";
const std::string started = "\n  started 10.500, last 12.250";

void run_cnfp(const std::vector<app_test::payload_case>& cases)
{
    app_test::run(cnfp_print, cases);
}

} // namespace

TEST(netflow, versions)
{
    run_cnfp({
        {"version 5, one TCP record", concat({header(5, 1), record(5, {})}),
         v5_head + " 1 recs" + started +
             "\n    10.0.0.1/24:1:1234 > 10.0.0.2/16:2:80 >> 10.0.0.254\n    6 SA tos 0, 10 (1500 octets) "},
        {"version 1", concat({header(1, 1), record(1, {})}),
         "NetFlow v1, 12.345 uptime, 1700000000.000000500,  1 recs" + started +
             "\n    10.0.0.1:1234 > 10.0.0.2:80 >> 10.0.0.254\n    6 SA tos 0, 10 (1500 octets) "},
        {"version 6 with encapsulation sizes", concat({header(6, 1), record(6, {})}),
         "NetFlow v6, 12.345 uptime, 1700000000.000000500, #77,  1 recs" + started +
             "\n    10.0.0.1/24:1:1234 > 10.0.0.2/16:2:80 >> 10.0.0.254\n    6 SA tos 0, 10 (1500 octets) (4<>8 "
             "encaps)"},
        {"version 9", header(9, 0), "NetFlow v9"},
        {"version 10", header(10, 0), "NetFlow va"},
        {"count of 0", header(5, 0), v5_head + " 0 recs"},
        {"two records", concat({header(5, 2), record(5, {}), record(5, {.protocol = 17, .tos = 3})}),
         v5_head + " 2 recs" + started +
             "\n    10.0.0.1/24:1:1234 > 10.0.0.2/16:2:80 >> 10.0.0.254\n    6 SA tos 0, 10 (1500 octets) " + started +
             "\n    10.0.0.1/24:1:1234 > 10.0.0.2/16:2:80 >> 10.0.0.254\n    17 tos 3, 10 (1500 octets) "},
    });
}

TEST(netflow, records)
{
    auto one = [](const flow& f) { return concat({header(5, 1), record(5, f)}); };
    const std::string addresses = "\n    10.0.0.1/24:1:1234 > 10.0.0.2/16:2:80 >> 10.0.0.254\n    ";
    run_cnfp({
        {"TCP flags 0x40 print only the blank", one({.tcp_flags = 0x40}),
         v5_head + " 1 recs" + started + addresses + "6  tos 0, 10 (1500 octets) "},
        {"all named TCP flags", one({.tcp_flags = 0x3f}),
         v5_head + " 1 recs" + started + addresses + "6 FSRPAU tos 0, 10 (1500 octets) "},
        {"no TCP flags", one({.tcp_flags = 0}),
         v5_head + " 1 recs" + started + addresses + "6 tos 0, 10 (1500 octets) "},
        {"UDP prints no flags", one({.protocol = 17, .tcp_flags = 0x12}),
         v5_head + " 1 recs" + started + addresses + "17 tos 0, 10 (1500 octets) "},
        {"protocol named without -n", one({.protocol = 47, .tcp_flags = 0}),
         v5_head + " 1 recs" + started + addresses + "gre tos 0, 10 (1500 octets) ", names()},
        {"unassigned protocol without -n", one({.protocol = 200, .tcp_flags = 0}),
         v5_head + " 1 recs" + started + addresses + "200 tos 0, 10 (1500 octets) ", names()},
    });
}

TEST(netflow, truncation)
{
    run_cnfp({
        {"header cut", concat({header(5, 1), record(5, {})}), " [|cnfp]", {}, 20},
        {"second record cut",
         concat({header(5, 2), record(5, {}), record(5, {})}),
         v5_head + " 2 recs" + started +
             "\n    10.0.0.1/24:1:1234 > 10.0.0.2/16:2:80 >> 10.0.0.254\n    6 SA tos 0, 10 (1500 octets)  [|cnfp]",
         {},
         24 + 48 + 47},
        // The export ends with the datagram: records it counts past that are
        // not read from what follows.
        {"count beyond the data", header(1, 3), "NetFlow v1, 12.345 uptime, 1700000000.000000500,  3 recs (invalid)"},
        {"count beyond the data, the rest cut",
         concat({header(1, 3), record(1, {})}),
         "NetFlow v1, 12.345 uptime, 1700000000.000000500,  3 recs [|cnfp]",
         {},
         16 + 20},
        {"version cut", header(5, 0), " [|cnfp]", {}, 1},
        {"a length that leaves out the version", header(5, 0), " (invalid)", {}, {}, 1},
    });
}

TEST(netflow, over_udp)
{
    dissect_test::run_cases({
        {"-T cnfp",
         {frames::ethernet(
             {}, frames::ipv4({}, frames::udp({.source_port = 2055, .destination_port = 9995}, header(5, 0))))},
         {.packet_type = PT_CNFP},
         "IP 192.0.2.1.2055 > 192.0.2.2.9995: " + v5_head + " 0 recs\n"},
    });
}
