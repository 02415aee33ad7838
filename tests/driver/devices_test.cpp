// The device listing line and device numbers.
#include "tests/driver/live_fixture.h"

#include "driver/driver.h"

#include <cstdlib>
#include <cstring>

namespace
{

std::string interface_line(int number, const char* name, const char* description, uint32_t flags)
{
    pcap_interface device = {};
    device.name = const_cast<char*>(name);
    device.description = const_cast<char*>(description);
    device.flags = flags;
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    print_interface_line(stream, number, &device);
    fclose(stream);
    std::string line(text, size);
    free(text);
    return line;
}

TEST(DriverDevices, ListingLines)
{
    struct row {
        const char* name;
        const char* description;
        uint32_t flags;
        std::string line;
    };
    const row rows[] = {
        {"eth0", nullptr, 0x16, "1.eth0 [Up, Running, Connected]\n"},
        {"any", "Pseudo-device that captures on all interfaces", 0x36,
         "1.any (Pseudo-device that captures on all interfaces) [Up, Running]\n"},
        {"lo", nullptr, 0x37, "1.lo [Up, Running, Loopback]\n"},
        {"eth1", nullptr, 0x22, "1.eth1 [Up, Disconnected]\n"},
        {"eth2", nullptr, 0x02, "1.eth2 [Up, Connection status unknown]\n"},
        {"wlan0", nullptr, 0x1e, "1.wlan0 [Up, Running, Wireless, Associated]\n"},
        {"wlan1", nullptr, 0x2a, "1.wlan1 [Up, Wireless, Not associated]\n"},
        {"wlan2", nullptr, 0x08, "1.wlan2 [Wireless, Association status unknown]\n"},
        {"nflog", "Linux netfilter log (NFLOG) interface", 0x30,
         "1.nflog (Linux netfilter log (NFLOG) interface) [none]\n"},
        {"down", nullptr, 0x00, "1.down\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(interface_line(1, r.name, r.description, r.flags), r.line);
    }
    EXPECT_EQ(interface_line(12, "x", nullptr, 0), "12.x\n");
}

TEST(DriverDevices, InterfaceNumbers)
{
    EXPECT_EQ(parse_interface_number("2"), 2);
    EXPECT_EQ(parse_interface_number("rpcap://host/3"), 3);
    EXPECT_EQ(parse_interface_number("eth0"), -1);
    EXPECT_EQ(parse_interface_number("2x"), -1);
    EXPECT_EQ(parse_interface_number(""), -1);
    // Without a further '/', nothing is skipped and the text is no number.
    EXPECT_EQ(parse_interface_number("rpcap://host"), -1);
}

TEST(DriverDevices, BadInterfaceNumbersAreFatal)
{
    using process_test::run_trawl;
    // Without packet sockets, opening a device fails before its name is looked at.
    if (!driver_test::packet_sockets_available())
        GTEST_SKIP() << "packet sockets are not available";
    driver_test::expect_result(run_trawl({"-i", "0"}), "", "trawl: Invalid adapter index 0\n", 1);
    driver_test::expect_result(run_trawl({"-i", "-2"}), "", "trawl: Invalid adapter index -2\n", 1);
    driver_test::expect_result(run_trawl({"-i", "rpcap://host/0"}), "", "trawl: Invalid adapter index 0\n", 1);
    driver_test::expect_result(run_trawl({"-i", "99999999999"}), "", "trawl: Invalid adapter index 99999999999\n", 1);
}

} // namespace
