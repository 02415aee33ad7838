// The device list: its order of merit, alias folding, addresses and flags, the
// "any" device, and the IPv4 network of a device.
#include "capture/devices.h"
#include "tests/capture/linux_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace live_test;

namespace
{

struct device_list {
    pcap_interface* head = nullptr;
    ~device_list() { pcap_free_device_list(head); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (pcap_interface* device = head; device != nullptr; device = device->next)
            result.push_back(device->name);
        return result;
    }
};

std::vector<std::string> ipv4_addresses(const pcap_interface* device)
{
    std::vector<std::string> result;
    for (const pcap_address* address = device->addresses; address != nullptr; address = address->next) {
        if (address->addr == nullptr || address->addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address->addr)->sin_addr, text, sizeof text);
        char mask[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address->netmask)->sin_addr, mask, sizeof mask);
        result.push_back(std::string(text) + "/" + mask);
    }
    return result;
}

} // namespace

TEST(DeviceList, OrderOfMerit)
{
    constexpr uint32_t UP_RUNNING = PCAP_IF_UP | PCAP_IF_RUNNING;
    const struct {
        const char* name;
        uint32_t flags;
        uint32_t key;
    } found[] = {
        {"lo", PCAP_IF_LOOPBACK | UP_RUNNING | PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE, 0x10000000},
        {"down0", PCAP_IF_CONNECTION_STATUS_DISCONNECTED, 0xe0000000},
        {"unplugged0", UP_RUNNING | PCAP_IF_CONNECTION_STATUS_DISCONNECTED, 0x20000000},
        {"wifi0", UP_RUNNING | PCAP_IF_WIRELESS | PCAP_IF_CONNECTION_STATUS_DISCONNECTED, 0},
        {"eth0", UP_RUNNING | PCAP_IF_CONNECTION_STATUS_CONNECTED, 0},
        {"any", UP_RUNNING | PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE, 0x08000000},
        {"eth1", UP_RUNNING | PCAP_IF_CONNECTION_STATUS_CONNECTED, 0},
        {"idle0", PCAP_IF_UP | PCAP_IF_CONNECTION_STATUS_UNKNOWN, 0x80000000},
    };
    device_list list;
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    for (const auto& device : found) {
        pcap_interface* added = add_device(&list.head, device.name, device.flags, nullptr, errbuf);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(device_merit_key(added), device.key) << device.name;
    }
    EXPECT_EQ(list.names(),
              (std::vector<std::string>{"wifi0", "eth0", "eth1", "any", "lo", "unplugged0", "idle0", "down0"}));

    // A device found again keeps its entry and its flags.
    pcap_interface* again = find_or_add_device(&list.head, "eth0", 0, nullptr, nullptr, errbuf);
    EXPECT_EQ(again, find_device(list.head, "eth0"));
    EXPECT_EQ(again->flags, UP_RUNNING | PCAP_IF_CONNECTION_STATUS_CONNECTED);
    EXPECT_EQ(find_device(list.head, "eth"), nullptr);

    sockaddr_in address = {};
    address.sin_family = AF_INET;
    sockaddr_in6 address6 = {};
    address6.sin6_family = AF_INET6;
    sockaddr_ll link = {};
    link.sll_family = AF_PACKET;
    EXPECT_EQ(sockaddr_length_for_family(reinterpret_cast<sockaddr*>(&address)), 16u);
    EXPECT_EQ(sockaddr_length_for_family(reinterpret_cast<sockaddr*>(&address6)), 28u);
    EXPECT_EQ(sockaddr_length_for_family(reinterpret_cast<sockaddr*>(&link)), 20u);
}

TEST(DeviceList, NetMaskOfPseudoDevices)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    for (const char* device : {"any", "usbmon1", static_cast<const char*>(nullptr)}) {
        uint32_t network = 1;
        uint32_t netmask = 1;
        EXPECT_EQ(pcap_device_net_mask(device, &network, &netmask, errbuf), 0);
        EXPECT_EQ(network, 0u);
        EXPECT_EQ(netmask, 0u);
    }
}

TEST_F(live_capture, DeviceListInTheNamespace)
{
    // a and b are up and connected; a second pair has one end down, so the
    // other is up without a carrier; lo stays down.
    ASSERT_TRUE(run_quietly("ip link add trwc0 type veth peer name trwd0"));
    ASSERT_TRUE(run_quietly("ip link set trwc0 up"));
    ASSERT_TRUE(run_quietly("ip addr add 198.51.100.7/24 dev " + net.a));
    ASSERT_TRUE(run_quietly("ip addr add 198.51.100.9/25 dev " + net.a + " label " + net.a + ":1"));
    ASSERT_TRUE(run_quietly("ip addr add 203.0.113.5/24 dev " + net.b + " label " + net.b + ":x"));

    device_list list;
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    ASSERT_EQ(pcap_list_devices(&list.head, errbuf), 0) << errbuf;
    // Found in index order (lo, a, b, c, d), then the addresses; a label that
    // is not a number names a device of its own, whose link state is unknown.
    // Other capture sources add devices of their own; only these matter here.
    std::vector<std::string> ours;
    for (const std::string& name : list.names())
        if (name.rfind("trw", 0) == 0 || name == "any" || name == "lo")
            ours.push_back(name);
    const std::string& first = net.index_a < net.index_b ? net.a : net.b;
    const std::string& second = net.index_a < net.index_b ? net.b : net.a;
    EXPECT_EQ(ours, (std::vector<std::string>{first, second, net.b + ":x", "any", "trwc0", "lo", "trwd0"}));

    const pcap_interface* a = find_device(list.head, net.a.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, PCAP_IF_UP | PCAP_IF_RUNNING | PCAP_IF_CONNECTION_STATUS_CONNECTED);
    EXPECT_EQ(ipv4_addresses(a),
              (std::vector<std::string>{"198.51.100.7/255.255.255.0", "198.51.100.9/255.255.255.128"}));
    const pcap_interface* any = find_device(list.head, "any");
    ASSERT_NE(any, nullptr);
    EXPECT_STREQ(any->description, "Pseudo-device that captures on all interfaces");
    EXPECT_EQ(any->flags, 0x36u);
    EXPECT_EQ(any->addresses, nullptr);
    const pcap_interface* lo = find_device(list.head, "lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->flags, PCAP_IF_LOOPBACK | PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE);
    EXPECT_EQ(find_device(list.head, "trwc0")->flags, PCAP_IF_UP | PCAP_IF_CONNECTION_STATUS_DISCONNECTED);
    EXPECT_EQ(find_device(list.head, "trwd0")->flags, PCAP_IF_CONNECTION_STATUS_DISCONNECTED);
    // Every device has its link-layer address first.
    ASSERT_NE(a->addresses, nullptr);
    EXPECT_EQ(a->addresses->addr->sa_family, AF_PACKET);

    uint32_t network = 0;
    uint32_t netmask = 0;
    ASSERT_EQ(pcap_device_net_mask(net.a.c_str(), &network, &netmask, errbuf), 0) << errbuf;
    EXPECT_EQ(ntohl(network), 0xc6336400u);
    EXPECT_EQ(ntohl(netmask), 0xffffff00u);
    EXPECT_EQ(pcap_device_net_mask("trwc0", &network, &netmask, errbuf), -1);
    EXPECT_STREQ(errbuf, "trwc0: no IPv4 address assigned");
    EXPECT_EQ(pcap_device_net_mask("nosuch0", &network, &netmask, errbuf), -1);
    EXPECT_STREQ(errbuf, "SIOCGIFADDR: nosuch0: No such device");
}

TEST_F(live_capture, LookupPrefersAnyToTheLoopbackDevice)
{
    ASSERT_TRUE(run_quietly("ip link del " + net.a));
    ASSERT_TRUE(run_quietly("ip link set lo up"));
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    if (pcap_init_was_called()) {
        EXPECT_EQ(pcap_lookupdev(errbuf), nullptr);
        EXPECT_STREQ(errbuf, "pcap_lookupdev() is deprecated and is not supported in programs calling pcap_init()");
        return;
    }
    const char* name = pcap_lookupdev(errbuf);
    ASSERT_NE(name, nullptr) << errbuf;
    EXPECT_STREQ(name, "any");
}
