// -x and -X after a packet whose printer stopped early: a capture cut inside
// a message dumps the whole frame, a carrier's end leaves the link header out
// as a packet that ends well does.
#include "tests/driver/driver_fixture.h"

namespace
{

using namespace driver_test;
using process_test::run_trawl;

// A RESP request whose last length line the TCP segment's end cuts.
frames::bytes resp_segment()
{
    return frames::ipv4({.protocol = 6},
                        frames::tcp({.source_port = 40000, .destination_port = 6379, .seq = 1, .ack = 1, .flags = 0x18},
                                    frames::text("*2\r\n$3\r\nGET\r\n$10")));
}

TEST(DriverDumps, LinkHeaderAfterAMarker)
{
    const frames::bytes loopback = frames::concat({frames::from_hex("02000000"), resp_segment()});
    const frames::bytes ethernet = frames::ethernet({}, resp_segment());
    const std::string line = " IP 192.0.2.1.40000 > 192.0.2.2.6379: Flags [P.], seq 1:17, ack 1, win 65535, length 16: "
                             "RESP \"GET\" [|resp]\n";
    const std::string datagram = "\t0x0000:  4500 0038 0001 0000 4006 f6bb c000 0201\n"
                                 "\t0x0010:  c000 0202 9c40 18eb 0000 0001 0000 0001\n"
                                 "\t0x0020:  5018 ffff 376b 0000 2a32 0d0a 2433 0d0a\n";
    struct dump_case {
        const char* what;
        frames::bytes frame;
        uint32_t link_type;
        std::optional<size_t> captured; // else the whole frame
        std::string option;
        std::string dump;
        std::string text; // else the RESP line
    };
    // IGRP's header read by the plain fetchers past a first fragment's end.
    const frames::bytes igrp_fragment = frames::ethernet(
        {}, frames::ipv4({.protocol = 9, .flags_offset = 0x2000}, frames::from_hex("1164000000000000")));
    const std::vector<dump_case> cases = {
        {"a segment's end, loopback", loopback, 0, {}, "-x", datagram + "\t0x0030:  4745 540d 0a24 3130"},
        {"a segment's end, Ethernet", ethernet, 1, {}, "-x", datagram + "\t0x0030:  4745 540d 0a24 3130"},
        {"the capture's cut, loopback", loopback, 0, loopback.size() - 3, "-x",
         "\t0x0000:  0200 0000 4500 0038 0001 0000 4006 f6bb\n"
         "\t0x0010:  c000 0201 c000 0202 9c40 18eb 0000 0001\n"
         "\t0x0020:  0000 0001 5018 ffff 376b 0000 2a32 0d0a\n"
         "\t0x0030:  2433 0d0a 4745 540d 0a"},
        {"a first fragment's end, read by a plain fetcher",
         igrp_fragment,
         1,
         {},
         "-x",
         "\t0x0000:  4500 001c 0001 2000 4009 d6d4 c000 0201\n"
         "\t0x0010:  c000 0202 1164 0000 0000 0000",
         " IP 192.0.2.1 > 192.0.2.2: igrp: [|igrp]\n"},
    };
    for (const dump_case& c : cases) {
        SCOPED_TRACE(c.what);
        workspace ws;
        frames::bytes data = c.frame;
        if (c.captured)
            data.resize(*c.captured);
        frames::record r{data, 1};
        r.original_length = static_cast<uint32_t>(c.frame.size());
        const std::string file = ws.capture("dump.pcap", {r}, {.link_type = c.link_type});
        const result got = run_trawl({"-n", c.option, "-r", file});
        EXPECT_EQ(got.out, "00:00:01.000000" + (c.text.empty() ? line : c.text) + c.dump + "\n");
        EXPECT_EQ(got.status, 0);
    }
}

} // namespace
