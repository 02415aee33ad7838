// Live-capture test helpers: a fresh network namespace with a veth pair for
// each test, frames to send through it, and bounded capture loops.
#pragma once

#include <net/if.h>

#include "capture/linux.h"
#include "capture/pcap.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace live_test
{

using bytes = std::vector<uint8_t>;

// Local experimental ethertype: nothing else on the veth pair uses it.
constexpr uint16_t TEST_ETHERTYPE = 0x88b5;
constexpr uint16_t OTHER_ETHERTYPE = 0x88b6;

inline bool run_quietly(const std::string& command)
{
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline void write_sysctl(const char* path, const char* value)
{
    int descriptor = open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ssize_t written = write(descriptor, value, strlen(value));
    (void)written;
    close(descriptor);
}

// This thread moves into a namespace of its own (threads and the commands it
// starts follow it), which goes away with everything in it when the test
// returns to the original one.
struct veth_namespace {
    int original = -1;
    bool entered = false;
    std::string a = "trwa0";
    std::string b = "trwb0";
    int index_a = 0;
    int index_b = 0;
    uint8_t mac_a[6] = {};
    uint8_t mac_b[6] = {};

    // Empty on success, else why the test cannot run here.
    std::string enter()
    {
        std::string no_root = process_test::root_unavailable("live capture tests need root");
        if (!no_root.empty())
            return no_root;
        original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original < 0)
            return "cannot open this thread's network namespace";
        if (unshare(CLONE_NEWNET) != 0)
            return std::string("cannot create a network namespace: ") + strerror(errno);
        entered = true;
        // No IPv6 chatter (router and listener messages) on the test links.
        write_sysctl("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
        write_sysctl("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
        if (!run_quietly("ip link add " + a + " type veth peer name " + b))
            return "cannot create a veth pair (ip link add ... type veth)";
        if (!run_quietly("ip link set " + a + " up") || !run_quietly("ip link set " + b + " up"))
            return "cannot bring the veth pair up";
        index_a = interface_index(a);
        index_b = interface_index(b);
        read_mac(a, mac_a);
        read_mac(b, mac_b);
        return wait_for_carrier();
    }

    void leave()
    {
        if (entered)
            setns(original, CLONE_NEWNET);
        if (original >= 0)
            close(original);
        original = -1;
        entered = false;
    }

    static int interface_index(const std::string& name)
    {
        int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request = {};
        snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
        int index = ioctl(descriptor, SIOCGIFINDEX, &request) == 0 ? request.ifr_ifindex : -1;
        close(descriptor);
        return index;
    }

    static unsigned interface_flags(const std::string& name)
    {
        int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request = {};
        snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
        unsigned flags = ioctl(descriptor, SIOCGIFFLAGS, &request) == 0 ? static_cast<uint16_t>(request.ifr_flags) : 0;
        close(descriptor);
        return flags;
    }

    static void read_mac(const std::string& name, uint8_t* mac)
    {
        int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request = {};
        snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
        if (ioctl(descriptor, SIOCGIFHWADDR, &request) == 0)
            memcpy(mac, request.ifr_hwaddr.sa_data, 6);
        close(descriptor);
    }

    // Both ends report a carrier before anything is sent (bounded).
    std::string wait_for_carrier()
    {
        for (int i = 0; i < 200; ++i) {
            if ((interface_flags(a) & IFF_RUNNING) && (interface_flags(b) & IFF_RUNNING))
                return "";
            usleep(10000);
        }
        return "the veth pair has no carrier";
    }
};

// A frame from a to b: addresses, ethertype, then the payload.
inline bytes ethernet_frame(const uint8_t* destination, const uint8_t* source, uint16_t ethertype,
                            size_t payload_length, uint8_t seed)
{
    bytes frame;
    frame.reserve(14 + payload_length);
    for (int i = 0; i < 6; ++i)
        frame.push_back(destination[i]);
    for (int i = 0; i < 6; ++i)
        frame.push_back(source[i]);
    frame.push_back(static_cast<uint8_t>(ethertype >> 8));
    frame.push_back(static_cast<uint8_t>(ethertype));
    for (size_t i = 0; i < payload_length; ++i)
        frame.push_back(static_cast<uint8_t>(seed + i * 7));
    return frame;
}

// A plain packet socket that sends on one interface and receives nothing.
struct frame_sender {
    int descriptor = -1;

    explicit frame_sender(int interface_index)
    {
        descriptor = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
        sockaddr_ll address = {};
        address.sll_family = AF_PACKET;
        address.sll_protocol = 0;
        address.sll_ifindex = interface_index;
        bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~frame_sender()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    bool send_frame(const bytes& frame) const
    {
        return send(descriptor, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
    }
};

struct captured_packet {
    pcap_packet_header header;
    bytes data;
};

struct collector {
    std::vector<captured_packet> packets;

    static void callback(void* user, const pcap_packet_header* header, const uint8_t* data)
    {
        auto* self = static_cast<collector*>(user);
        self->packets.push_back({*header, bytes(data, data + header->captured_length)});
    }
};

// pcap_loop for count packets, broken by a watchdog after a few seconds so
// that a test never hangs; the flag tells whether the watchdog had to.
struct watched_loop {
    int result = 0;
    bool watchdog_fired = false;
};

inline watched_loop loop_with_watchdog(pcap_t* handle, int count, collector* into, int limit_ms = 3000,
                                       packet_callback callback = collector::callback)
{
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    watched_loop outcome;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!done_signal.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return done; })) {
            outcome.watchdog_fired = true;
            pcap_breakloop(handle);
        }
    });
    outcome.result = pcap_loop(handle, count, callback, into);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    done_signal.notify_one();
    watchdog.join();
    return outcome;
}

// Waits (bounded) until the socket has seen this many frames.
inline void wait_until_received(pcap_t* handle, uint32_t count)
{
    pcap_statistics statistics = {};
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(pcap_stats(handle, &statistics), 0);
        if (statistics.received >= count)
            return;
        usleep(10000);
    }
    FAIL() << "only " << statistics.received << " of " << count << " frames arrived";
}

// The kernel reports the length of the attached program, 0 when none.
inline int attached_length(pcap_t* handle)
{
    socklen_t length = 0;
    if (getsockopt(handle->descriptor, SOL_SOCKET, SO_GET_FILTER, nullptr, &length) != 0)
        return -1;
    return static_cast<int>(length);
}

// A handle on a device with the options tests use most, activated.
struct live_options {
    int snaplen = 0;
    int promisc = 0;
    int immediate = 0;
    int timeout_ms = 20;
    int buffer_size = 0;
    int precision = PCAP_TSTAMP_PRECISION_MICRO;
};

inline pcap_t* open_live(const std::string& device, const live_options& options, int* status)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = pcap_create(device.c_str(), errbuf);
    if (handle == nullptr) {
        ADD_FAILURE() << "pcap_create: " << errbuf;
        return nullptr;
    }
    if (options.snaplen)
        pcap_set_snaplen(handle, options.snaplen);
    pcap_set_promisc(handle, options.promisc);
    pcap_set_immediate_mode(handle, options.immediate);
    pcap_set_timeout(handle, options.timeout_ms);
    if (options.buffer_size)
        pcap_set_buffer_size(handle, options.buffer_size);
    pcap_set_tstamp_precision(handle, options.precision);
    *status = pcap_activate(handle);
    return handle;
}

class live_capture : public ::testing::Test
{
  protected:
    veth_namespace net;

    void SetUp() override
    {
        std::string reason = net.enter();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
    void TearDown() override { net.leave(); }

    // Activated with status 0 or the test fails.
    pcap_t* open_ok(const std::string& device, const live_options& options = {})
    {
        int status = 0;
        pcap_t* handle = open_live(device, options, &status);
        if (handle != nullptr && status != 0) {
            ADD_FAILURE() << "activate " << device << ": " << status << " " << pcap_error_text(handle);
            pcap_close(handle);
            return nullptr;
        }
        return handle;
    }

    bytes frame_to_b(size_t payload_length, uint8_t seed, uint16_t ethertype = TEST_ETHERTYPE) const
    {
        return ethernet_frame(net.mac_b, net.mac_a, ethertype, payload_length, seed);
    }
};

} // namespace live_test
