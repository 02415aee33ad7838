// Capture files of the pseudo-header link types, read by the built program.
#include "tests/driver/driver_fixture.h"

#include "capture/pcap.h"

namespace
{

using namespace driver_test;
using process_test::run_trawl;

std::string banner(const std::string& path, int link_type)
{
    return "reading from file " + path + ", link-type " + pcap_datalink_name(link_type) + " (" +
           pcap_datalink_description(link_type) + "), snapshot length 262144\n";
}

const std::string udp_text = "IP 192.0.2.1.1024 > 192.0.2.2.9999: UDP, length 5\n";

} // namespace

TEST(DriverPseudoLinks, CookedV2FileOfTheAnyDevice)
{
    workspace ws;
    // Protocol, reserved, interface 1, ARPHRD_ETHER, outgoing, address length 6.
    const frames::bytes cooked = frames::concat({frames::from_hex("0800 0000 00000001 0001 04 06"),
                                                 frames::mac_address("02:00:00:00:00:01"),
                                                 {0, 0},
                                                 udp_packet()});
    std::string file = ws.capture("any.pcap", {{cooked, 1}}, {.link_type = 276});
    // The names come from this machine, so the reader is warned.
    const std::string err = banner(file, 276) + "Warning: interface names might be incorrect\n";
    expect_result(run_trawl({"-n", "-r", file}), "00:00:01.000000 lo    Out " + udp_text, err, 0);
    expect_result(run_trawl({"-n", "-e", "-r", file}),
                  "00:00:01.000000 lo    Out ifindex 1 02:00:00:00:00:01 ethertype IPv4 (0x0800), length 53: " +
                      udp_text.substr(3),
                  err, 0);
}

TEST(DriverPseudoLinks, LoopbackFileOfTheOtherByteOrder)
{
    workspace ws;
    // The family is in the writer's byte order, which the file reader leaves alone.
    const frames::bytes looped = frames::concat({frames::from_hex("00000002"), udp_packet()});
    std::string file = ws.capture("null.pcap", {{looped, 2}}, {.link_type = 0, .swapped = true});
    expect_result(run_trawl({"-n", "-r", file}), "00:00:02.000000 " + udp_text, banner(file, 0), 0);
    expect_result(run_trawl({"-n", "-e", "-r", file}), "00:00:02.000000 AF IPv4 (2), length 37: " + udp_text.substr(3),
                  banner(file, 0), 0);
}
