// Socket set-up and interface queries where the machine lacks the hardware:
// time stamps, switch tags, other link types and offloads come from a stand-in
// for the interface ioctls and a sysfs tree of the test's own.
#include "tests/capture/linux_test_support.h"

#include <filesystem>
#include <fstream>
#include <linux/ethtool.h>
#include <linux/net_tstamp.h>
#include <linux/sockios.h>

using namespace live_test;

namespace
{

// What the stand-in answers; every other request reaches the kernel.
struct ioctl_answers {
    int hardware_type = -1;    // SIOCGIFHWADDR family, after the real call
    int hwtstamp_error = -1;   // SIOCSHWTSTAMP: 0 success, else the errno
    bool fake_ts_info = false; // ETHTOOL_GET_TS_INFO
    int ts_info_error = 0;
    uint32_t so_timestamping = 0;
    uint32_t rx_filters = 0;
    bool offloads_off = false; // the offload queries answer 0
    int link_error = 0;        // ETHTOOL_GLINK
    int link_state = -1;       // -1: the kernel's answer
};

ioctl_answers answers;

int fail_with(int error)
{
    errno = error;
    return -1;
}

int stand_in_ioctl(int descriptor, unsigned long request, void* argument)
{
    ifreq* interface_request = static_cast<ifreq*>(argument);
    if (request == SIOCSHWTSTAMP && answers.hwtstamp_error >= 0)
        return answers.hwtstamp_error == 0 ? 0 : fail_with(answers.hwtstamp_error);
    if (request == SIOCETHTOOL) {
        uint32_t command = *reinterpret_cast<uint32_t*>(interface_request->ifr_data);
        if (command == ETHTOOL_GET_TS_INFO && answers.fake_ts_info) {
            if (answers.ts_info_error != 0)
                return fail_with(answers.ts_info_error);
            auto* info = reinterpret_cast<ethtool_ts_info*>(interface_request->ifr_data);
            info->so_timestamping = answers.so_timestamping;
            info->rx_filters = answers.rx_filters;
            return 0;
        }
        if (answers.offloads_off && (command == ETHTOOL_GTSO || command == ETHTOOL_GGSO || command == ETHTOOL_GFLAGS ||
                                     command == ETHTOOL_GGRO || command == ETHTOOL_GUFO)) {
            reinterpret_cast<ethtool_value*>(interface_request->ifr_data)->data = 0;
            return 0;
        }
        if (command == ETHTOOL_GLINK && answers.link_error != 0)
            return fail_with(answers.link_error);
        if (command == ETHTOOL_GLINK && answers.link_state >= 0) {
            reinterpret_cast<ethtool_value*>(interface_request->ifr_data)->data = answers.link_state;
            return 0;
        }
    }
    int result = ioctl(descriptor, request, argument);
    if (result == 0 && request == SIOCGIFHWADDR && answers.hardware_type >= 0)
        interface_request->ifr_hwaddr.sa_family = static_cast<sa_family_t>(answers.hardware_type);
    return result;
}

// Installs the stand-ins and an empty sysfs tree; restores both at the end.
struct stand_ins {
    std::filesystem::path root;
    std::string root_text;
    interface_ioctl_function saved_ioctl = linux_interface_ioctl;
    const char* saved_root = linux_sysfs_root;

    stand_ins()
    {
        answers = {};
        char pattern[] = "/tmp/trawl-sysfs-XXXXXX";
        root = mkdtemp(pattern);
        root_text = root.string();
        linux_interface_ioctl = stand_in_ioctl;
        linux_sysfs_root = root_text.c_str();
    }
    ~stand_ins()
    {
        linux_interface_ioctl = saved_ioctl;
        linux_sysfs_root = saved_root;
        std::filesystem::remove_all(root);
    }
    void write(const std::string& device, const std::string& file, const std::string& text) const
    {
        std::filesystem::path path = root / device / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
};

std::vector<int> tstamp_types(pcap_t* handle)
{
    return std::vector<int>(handle->tstamp_type_list, handle->tstamp_type_list + handle->tstamp_type_count);
}

std::vector<int> link_types(pcap_t* handle)
{
    return std::vector<int>(handle->link_type_list, handle->link_type_list + handle->link_type_count);
}

} // namespace

TEST(LinuxInterfaces, TimeStampTypesFromTheDriver)
{
    stand_ins fake;
    const uint32_t all_received = 1u << HWTSTAMP_FILTER_ALL;
    const struct {
        const char* what;
        const char* device;
        int error;
        uint32_t so_timestamping;
        uint32_t rx_filters;
        std::vector<int> expected;
    } cases[] = {
        {"software and raw hardware",
         "dev0",
         0,
         SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_RAW_HARDWARE,
         all_received,
         {PCAP_TSTAMP_HOST, PCAP_TSTAMP_ADAPTER_UNSYNCED}},
        {"all three",
         "dev0",
         0,
         0x70,
         all_received | 1,
         {PCAP_TSTAMP_HOST, PCAP_TSTAMP_ADAPTER, PCAP_TSTAMP_ADAPTER_UNSYNCED}},
        {"not every received packet", "dev0", 0, 0x70, 1, {}},
        {"no capability of ours", "dev0", 0, 0x01, all_received, {}},
        {"query unsupported",
         "dev0",
         EOPNOTSUPP,
         0,
         0,
         {PCAP_TSTAMP_HOST, PCAP_TSTAMP_ADAPTER, PCAP_TSTAMP_ADAPTER_UNSYNCED}},
        {"query invalid", "dev0", EINVAL, 0, 0, {PCAP_TSTAMP_HOST, PCAP_TSTAMP_ADAPTER, PCAP_TSTAMP_ADAPTER_UNSYNCED}},
        {"no such device", "dev0", ENODEV, 0, 0, {}},
        {"the any device asks nothing", "any", EIO, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.fake_ts_info = true;
        answers.ts_info_error = c.error;
        answers.so_timestamping = c.so_timestamping;
        answers.rx_filters = c.rx_filters;
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        pcap_t* handle = pcap_create(c.device, errbuf);
        ASSERT_NE(handle, nullptr) << errbuf;
        EXPECT_EQ(tstamp_types(handle), c.expected);
        // Without a list only the host's stamps can be chosen.
        EXPECT_EQ(pcap_set_tstamp_type(handle, PCAP_TSTAMP_ADAPTER_UNSYNCED),
                  c.expected.size() > 1 ? 0 : PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED);
        pcap_close(handle);
    }

    answers.ts_info_error = EIO;
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    EXPECT_EQ(pcap_create("dev0", errbuf), nullptr);
    EXPECT_STREQ(errbuf, "dev0: SIOCETHTOOL(ETHTOOL_GET_TS_INFO) ioctl failed: Input/output error");
}

TEST(LinuxInterfaces, HardwareTypeToLinkType)
{
    stand_ins fake;
    fake.write("dsa0", "dsa/tagging", "brcm-prepend\n");
    fake.write("wlan0", "wireless/.present", "");
    const struct {
        int hardware_type;
        const char* device;
        int cooked_allowed;
        int link_type;
        std::vector<int> list;
    } cases[] = {
        {1, "eth0", 1, DLT_EN10MB, {DLT_EN10MB, DLT_DOCSIS}},
        {1, "cdma_rmnet0", 1, DLT_RAW, {}},
        {1, "wlan0", 1, DLT_EN10MB, {}},
        {1, "dsa0", 1, DLT_DSA_TAG_BRCM_PREPEND, {}},
        {772, "lo", 1, DLT_EN10MB, {}},
        {0xfffe, "tun0", 1, DLT_RAW, {}},
        {776, "sit0", 1, DLT_RAW, {}},
        {19, "atm0", 1, DLT_LINUX_SLL, {}},
        {19, "atm0", 0, -1, {}},
        {512, "ppp0", 1, DLT_LINUX_SLL, {}},
        {512, "ppp0", 0, DLT_RAW, {}},
        {280, "can0", 1, DLT_CAN_SOCKETCAN, {}},
        {785, "fc0", 1, DLT_FC_2, {DLT_FC_2, DLT_FC_2_WITH_FRAME_DELIMS, DLT_IP_OVER_FC}},
        {803, "mon0", 1, DLT_IEEE802_11_RADIO, {}},
        {824, "nlmon0", 1, DLT_NETLINK, {}},
        {8445, "lapd0", 1, DLT_LINUX_LAPD, {}},
        {0x1234, "odd0", 1, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hardware_type << " " << c.device);
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        pcap_t* handle = pcap_create(c.device, errbuf);
        ASSERT_NE(handle, nullptr) << errbuf;
        EXPECT_EQ(map_arptype_to_link_type(handle, c.hardware_type, c.device, c.cooked_allowed), 0);
        EXPECT_EQ(handle->link_type, c.link_type);
        EXPECT_EQ(link_types(handle), c.list);
        pcap_close(handle);
    }
}

TEST(LinuxInterfaces, DeviceFlagsFromSysfsAndLinkState)
{
    stand_ins fake;
    fake.write("wlan0", "wireless/.present", "");
    fake.write("radio0", "type", "801\n");
    fake.write("loop9", "type", "772\n");
    fake.write("odd0", "type", "1\n");
    const struct {
        const char* what;
        const char* device;
        uint32_t flags_in;
        int link_error;
        int link_state;
        int result;
        uint32_t flags_out;
        const char* message;
    } cases[] = {
        {"loopback asks nothing", "lo", PCAP_IF_LOOPBACK, EIO, -1, 0,
         PCAP_IF_LOOPBACK | PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE, ""},
        {"link up", "odd0", PCAP_IF_UP, 0, 1, 0, PCAP_IF_UP | PCAP_IF_CONNECTION_STATUS_CONNECTED, ""},
        {"link down", "odd0", 0, 0, 0, 0, PCAP_IF_CONNECTION_STATUS_DISCONNECTED, ""},
        {"no link state", "odd0", 0, EOPNOTSUPP, -1, 0, PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE, ""},
        {"link state refused", "odd0", 0, EINVAL, -1, 0, PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE, ""},
        {"gone meanwhile", "odd0", 0, ENODEV, -1, 0, 0, ""},
        {"link state failure", "odd0", 0, EIO, -1, -1, 0,
         "odd0: SIOCETHTOOL(ETHTOOL_GLINK) ioctl failed: Input/output error"},
        {"wireless directory", "wlan0", 0, 0, 1, 0, PCAP_IF_WIRELESS | PCAP_IF_CONNECTION_STATUS_CONNECTED, ""},
        {"wireless by type", "radio0", 0, 0, 0, 0, PCAP_IF_WIRELESS | PCAP_IF_CONNECTION_STATUS_DISCONNECTED, ""},
        {"loopback by type", "loop9", 0, EIO, -1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.link_error = c.link_error;
        answers.link_state = c.link_state;
        uint32_t flags = c.flags_in;
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        EXPECT_EQ(linux_device_flags(c.device, &flags, errbuf), c.result);
        EXPECT_EQ(flags, c.flags_out);
        EXPECT_STREQ(errbuf, c.message);
    }
    EXPECT_TRUE(device_is_wireless("wlan0"));
    EXPECT_FALSE(device_is_wireless("radio0"));
}

TEST(LinuxInterfaces, SwitchTags)
{
    stand_ins fake;
    const struct {
        const char* text;
        int result;
        int link_type;
        const char* message;
    } cases[] = {
        {"edsa\n", 1, DLT_DSA_TAG_EDSA, ""},
        {"dsa", 1, DLT_DSA_TAG_DSA, ""},
        {"brcm\n", 1, DLT_DSA_TAG_BRCM, ""},
        {"none\n", 0, DLT_EN10MB, ""},
        {"edsa\n\n", -1, 0, "unsupported DSA tag: edsa\n"},
        {"ocelot\n", -1, 0, "unsupported DSA tag: ocelot"},
        {"", -1, 0, "read: Success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fake.write("sw0", "dsa/tagging", c.text);
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        pcap_t* handle = pcap_create("sw0", errbuf);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(query_dsa_tag("sw0", handle), c.result);
        EXPECT_EQ(handle->link_type, c.link_type);
        EXPECT_STREQ(handle->errbuf, c.message);
        pcap_close(handle);
    }
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = pcap_create("plain0", errbuf);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(query_dsa_tag("plain0", handle), 0);
    pcap_close(handle);
}

TEST(LinuxInterfaces, RingArithmetic)
{
    const struct {
        uint32_t frames;
        uint32_t per_block;
        uint32_t next;
    } shrinks[] = {
        {100, 1, 95}, {95, 1, 91}, {20, 1, 19}, {19, 1, 18}, {2, 1, 1}, {1, 1, 1}, {38, 19, 37}, {19, 19, 19},
    };
    for (const auto& c : shrinks)
        EXPECT_EQ(shrink_ring_frame_count(c.frames, c.per_block), c.next) << c.frames << "/" << c.per_block;

    const struct {
        const char* release;
        bool unreliable;
    } releases[] = {
        {"6.18.44-fc", false}, {"3.19.0", false},  {"3.19", false}, {"4.0", false}, {"3.18.9", true},
        {"2.6.32", true},      {"3.19-rc1", true}, {"x.y", true},   {"5", true},
    };
    for (const auto& c : releases)
        EXPECT_EQ(release_v3_timeout_unreliable(c.release), c.unreliable) << c.release;

    const bool old_kernel = kernel_v3_timeout_unreliable();
    const struct {
        int version;
        int timeout;
        int expected;
    } polls[] = {
        {RING_VERSION_V3, 0, old_kernel ? 1 : -1},
        {RING_VERSION_V3, 250, old_kernel ? 250 : -1},
        {RING_VERSION_V3, ~250, 0},
        {RING_VERSION_V2, 0, -1},
        {RING_VERSION_V2, 250, 250},
        {RING_VERSION_V2, -1, 0},
    };
    for (const auto& c : polls) {
        linux_capture_state state = {};
        state.ring_version = c.version;
        state.timeout = c.timeout;
        linux_set_poll_timeout(&state);
        EXPECT_EQ(state.poll_timeout, c.expected) << c.version << " " << c.timeout;
    }
}

TEST(LinuxInterfaces, SysfsCounters)
{
    stand_ins fake;
    fake.write("eth9", "statistics/rx_missed_errors", "12\n");
    fake.write("eth9", "statistics/rx_fifo_errors", "30000000000\n");
    EXPECT_EQ(linux_sysfs_counter("eth9", "rx_missed_errors"), 12u);
    EXPECT_EQ(linux_interface_drops("eth9"), 30000000012u);
    EXPECT_EQ(linux_interface_drops("missing0"), 0u);
    EXPECT_EQ(get_device_mtu(-1, nullptr, nullptr), 65536);
}

// --- On a veth pair ----------------------------------------------------------

TEST_F(live_capture, HardwareTimeStampsThroughTheDriver)
{
    stand_ins fake;
    answers.fake_ts_info = true;
    answers.so_timestamping = SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_RAW_HARDWARE;
    answers.rx_filters = 1u << HWTSTAMP_FILTER_ALL;
    const struct {
        const char* what;
        int hwtstamp_error;
        int hardware_type;
        int status;
        const char* message;
        int source; // PACKET_TIMESTAMP read back; -1 not checked
    } cases[] = {
        {"accepted", 0, -1, 0, "", SOF_TIMESTAMPING_RAW_HARDWARE},
        {"not supported", EOPNOTSUPP, -1, PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED, "", 0},
        {"out of range", ERANGE, -1, PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED, "", 0},
        {"not permitted", EPERM, -1, PCAP_ERROR_PERMISSION_DENIED,
         "Attempt to set hardware timestamp failed - CAP_NET_ADMIN may be required", -1},
        {"other failure", EIO, -1, PCAP_ERROR, "SIOCSHWTSTAMP failed: Input/output error", -1},
        {"after the cooked fallback", EOPNOTSUPP, 0x1234, PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED,
         "arptype 4660 not supported by trawlkit - falling back to cooked socket", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.hwtstamp_error = c.hwtstamp_error;
        answers.hardware_type = c.hardware_type;
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        pcap_t* handle = pcap_create(net.b.c_str(), errbuf);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(tstamp_types(handle), (std::vector<int>{PCAP_TSTAMP_HOST, PCAP_TSTAMP_ADAPTER_UNSYNCED}));
        ASSERT_EQ(pcap_set_tstamp_type(handle, PCAP_TSTAMP_ADAPTER_UNSYNCED), 0);
        EXPECT_EQ(pcap_set_tstamp_type(handle, PCAP_TSTAMP_ADAPTER), PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED);
        EXPECT_EQ(pcap_activate(handle), c.status);
        EXPECT_STREQ(pcap_error_text(handle), c.message);
        if (c.source >= 0) {
            int source = -1;
            socklen_t length = sizeof source;
            ASSERT_EQ(getsockopt(handle->descriptor, SOL_PACKET, PACKET_TIMESTAMP, &source, &length), 0);
            EXPECT_EQ(source, c.source);
        }
        pcap_close(handle);
    }
}

TEST_F(live_capture, LinkTypeFromTheInterface)
{
    // Names that decide the link type on their own, on veth pairs.
    ASSERT_TRUE(run_quietly("ip link add isdn0 type veth peer name cdma_rmnet0"));
    ASSERT_TRUE(run_quietly("ip link set isdn0 up"));
    ASSERT_TRUE(run_quietly("ip link set cdma_rmnet0 up"));
    stand_ins fake;
    fake.write(net.a, "dsa/tagging", "edsa\n");
    fake.write(net.b, "dsa/tagging", "none\n");
    fake.write("isdn0", "dsa/tagging", "bogus\n");
    const struct {
        std::string device;
        int hardware_type;
        int status;
        int link_type;
        std::vector<int> list;
        int cooked;
        const char* message;
    } cases[] = {
        {net.a, -1, 0, DLT_DSA_TAG_EDSA, {}, 0, ""},
        {net.b, -1, 0, DLT_EN10MB, {DLT_EN10MB, DLT_DOCSIS}, 0, ""},
        {"cdma_rmnet0", -1, 0, DLT_RAW, {}, 0, ""},
        {net.b, 0xfffe, 0, DLT_RAW, {}, 0, ""},
        {net.b,
         0x1234,
         PCAP_WARNING,
         DLT_LINUX_SLL,
         {},
         1,
         "arptype 4660 not supported by trawlkit - falling back to cooked socket"},
        {net.b, 783, 0, DLT_LINUX_IRDA, {}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " " << c.hardware_type);
        answers.hardware_type = c.hardware_type;
        int status = 0;
        pcap_t* handle = open_live(c.device, {}, &status);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(pcap_datalink(handle), c.link_type);
        EXPECT_EQ(link_types(handle), c.list);
        EXPECT_EQ(linux_state(handle)->cooked, c.cooked);
        EXPECT_STREQ(pcap_error_text(handle), c.message);
        if (c.cooked) {
            uint8_t byte = 0;
            EXPECT_EQ(pcap_inject_packet(handle, &byte, 1), -1);
            EXPECT_STREQ(pcap_error_text(handle), "Sending packets isn't supported in cooked mode");
        }
        pcap_close(handle);
    }

    // An unknown tag fails the activation.
    answers.hardware_type = -1;
    int status = 0;
    pcap_t* handle = open_live("isdn0", {}, &status);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(status, PCAP_ERROR);
    EXPECT_STREQ(pcap_error_text(handle), "unsupported DSA tag: bogus");
    pcap_close(handle);

    // An ISDN name falls back to a cooked socket without a warning.
    std::filesystem::remove_all(fake.root / "isdn0");
    handle = open_live("isdn0", {}, &status);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pcap_datalink(handle), DLT_LINUX_SLL);
    EXPECT_EQ(linux_state(handle)->cooked, 1);
    pcap_close(handle);
}

TEST_F(live_capture, RingSizes)
{
    stand_ins fake;
    pcap_t* handle = open_ok(net.b);
    ASSERT_NE(handle, nullptr);
    const int page = getpagesize();
    EXPECT_EQ(handle->bytes_left, 2097152 / 262144);
    EXPECT_EQ(handle->buffer_size, 262144u);
    EXPECT_EQ(linux_state(handle)->ring_mapping_length, page <= 262144 ? 2097152u : uint64_t(page) * 8);
    pcap_close(handle);

    // TPACKET_V2 frames: the header, the address, the link header room and
    // the reserve before the packet; offloads raise the packet to 65553.
    const struct {
        bool offloads_off;
        int snaplen;
        uint32_t frame_size;
    } cases[] = {
        {false, 0, 65632},
        {true, 0, 1600},
        {true, 200, 272},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offloads_off << " " << c.snaplen);
        answers.offloads_off = c.offloads_off;
        live_options options;
        options.immediate = 1;
        options.snaplen = c.snaplen;
        handle = open_ok(net.b, options);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(linux_state(handle)->ring_version, RING_VERSION_V2);
        EXPECT_EQ(handle->buffer_size, c.frame_size);
        uint32_t per_block = 1;
        uint32_t block = static_cast<uint32_t>(page);
        while (block < c.frame_size)
            block *= 2;
        per_block = block / c.frame_size;
        uint32_t frames = (2097152 + c.frame_size - 1) / c.frame_size / per_block * per_block;
        EXPECT_EQ(static_cast<uint32_t>(handle->bytes_left), frames);
        pcap_close(handle);
    }
}

TEST_F(live_capture, ActivationFailures)
{
    const struct {
        const char* what;
        std::string device;
        int rfmon;
        int status;
        const char* message;
    } cases[] = {
        {"name too long", "abcdefghijklmnop", 0, PCAP_ERROR_NO_SUCH_DEVICE, "No such device exists"},
        {"no such device", "nosuch0", 0, PCAP_ERROR_NO_SUCH_DEVICE, "No such device exists"},
        {"monitor mode", net.b, 1, PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED, "That device doesn't support monitor mode"},
        {"monitor mode on any", "any", 1, PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED,
         "That device doesn't support monitor mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        pcap_t* handle = pcap_create(c.device.c_str(), errbuf);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(pcap_can_set_rfmon(handle), 0);
        pcap_set_rfmon(handle, c.rfmon);
        EXPECT_EQ(pcap_activate(handle), c.status);
        EXPECT_STREQ(pcap_error_text(handle), c.message);
        EXPECT_EQ(handle->descriptor, -1);
        // Cleaned up once already; closing must free nothing twice.
        pcap_close(handle);
    }

    ASSERT_TRUE(run_quietly("ip link set " + net.b + " down"));
    int status = 0;
    pcap_t* handle = open_live(net.b, {}, &status);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(status, PCAP_ERROR_DEVICE_NOT_UP);
    EXPECT_STREQ(pcap_error_text(handle), "That device is not up");
    pcap_close(handle);

    // The setting that cannot change after activation.
    handle = open_ok(net.a);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(pcap_set_capture_protocol(handle, 0x0800), PCAP_ERROR_ALREADY_ACTIVATED);
    EXPECT_EQ(pcap_activate(handle), PCAP_ERROR_ALREADY_ACTIVATED);
    pcap_close(handle);
}

TEST_F(live_capture, CaptureProtocolLimitsTheSocket)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = pcap_create(net.b.c_str(), errbuf);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(pcap_set_capture_protocol(handle, OTHER_ETHERTYPE), 0);
    pcap_set_timeout(handle, 20);
    ASSERT_EQ(pcap_activate(handle), 0);
    frame_sender sender(net.index_a);
    bytes wanted = frame_to_b(50, 2, OTHER_ETHERTYPE);
    ASSERT_TRUE(sender.send_frame(frame_to_b(50, 1)));
    ASSERT_TRUE(sender.send_frame(wanted));
    collector got;
    EXPECT_EQ(loop_with_watchdog(handle, 1, &got).result, 0);
    ASSERT_EQ(got.packets.size(), 1u);
    EXPECT_EQ(got.packets[0].data, wanted);
    pcap_close(handle);
}

TEST_F(live_capture, InterfaceDropsFromSysfsWhilePromiscuous)
{
    stand_ins fake;
    fake.write(net.b, "statistics/rx_missed_errors", "5\n");
    fake.write(net.b, "statistics/rx_fifo_errors", "2\n");
    live_options options;
    options.promisc = 1;
    pcap_t* handle = open_ok(net.b, options);
    ASSERT_NE(handle, nullptr);
    fake.write(net.b, "statistics/rx_missed_errors", "9\n");
    pcap_statistics statistics = {};
    ASSERT_EQ(pcap_stats(handle, &statistics), 0);
    EXPECT_EQ(statistics.interface_dropped, 4u);
    fake.write(net.b, "statistics/rx_fifo_errors", "3\n");
    ASSERT_EQ(pcap_stats(handle, &statistics), 0);
    EXPECT_EQ(statistics.interface_dropped, 5u);
    pcap_close(handle);
}

TEST(LinuxFrames, CanHeadersAreRepaired)
{
    const struct {
        const char* what;
        uint16_t protocol;
        bytes frame;
        bytes expected;
    } cases[] = {
        {"CAN",
         0x000c,
         {0x23, 0x01, 0x00, 0x80, 0x88, 0x11, 0x22, 0x33, 0xaa},
         {0x80, 0x00, 0x01, 0x23, 0x08, 0x00, 0x00, 0x00, 0xaa}},
        {"CAN FD",
         0x000d,
         {0x23, 0x01, 0x00, 0x00, 0x8f, 0xff, 0x22, 0x33},
         {0x00, 0x00, 0x01, 0x23, 0x0f, 0x07, 0x00, 0x00}},
        {"CAN XL",
         0x000e,
         {0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04},
         {0x00, 0x00, 0x00, 0x01, 0x81, 0x02, 0x03, 0x04}},
        {"too short to touch", 0x000c, {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes frame = c.frame;
        repair_can_header(frame.data(), static_cast<uint32_t>(frame.size()), c.protocol);
        EXPECT_EQ(frame, c.expected);
    }
}

TEST(LinuxFrames, DirectionOfAFrame)
{
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* handle = pcap_create("unused0", errbuf);
    ASSERT_NE(handle, nullptr);
    linux_state(handle)->loopback_index = 1;
    const struct {
        int packet_type;
        int interface_index;
        int hardware_type;
        int direction;
        bool kept;
    } cases[] = {
        {PACKET_OUTGOING, 1, 772, PCAP_DIRECTION_INOUT, false}, {PACKET_OUTGOING, 1, 772, PCAP_DIRECTION_OUT, false},
        {PACKET_HOST, 1, 772, PCAP_DIRECTION_INOUT, true},      {PACKET_OUTGOING, 3, 280, PCAP_DIRECTION_INOUT, false},
        {PACKET_OUTGOING, 3, 280, PCAP_DIRECTION_OUT, true},    {PACKET_OUTGOING, 3, 1, PCAP_DIRECTION_INOUT, true},
        {PACKET_OUTGOING, 3, 1, PCAP_DIRECTION_IN, false},      {PACKET_OUTGOING, 3, 1, PCAP_DIRECTION_OUT, true},
        {PACKET_BROADCAST, 3, 1, PCAP_DIRECTION_IN, true},      {PACKET_OTHERHOST, 3, 1, PCAP_DIRECTION_OUT, false},
    };
    for (const auto& c : cases) {
        sockaddr_ll link = {};
        link.sll_pkttype = static_cast<unsigned char>(c.packet_type);
        link.sll_ifindex = c.interface_index;
        link.sll_hatype = static_cast<unsigned short>(c.hardware_type);
        handle->direction = c.direction;
        EXPECT_EQ(linux_frame_direction_ok(handle, &link), c.kept)
            << c.packet_type << " " << c.interface_index << " " << c.hardware_type << " " << c.direction;
    }
    pcap_close(handle);
}
