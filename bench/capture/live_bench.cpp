// Live capture rate: one core sends minimum-size frames as fast as it can on
// one end of a veth pair, another captures them on the other end through the
// receive ring; prints packets per second captured and the kernel's drops.
// Needs root; runs in a network namespace of its own, which vanishes with it.
//
//   live_bench [seconds] [immediate] [buffer-bytes]
#include "capture/pcap.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

bool run(const char* command)
{
    char line[256];
    snprintf(line, sizeof line, "%s >/dev/null 2>&1", command);
    return system(line) == 0;
}

int interface_index(const char* name)
{
    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request = {};
    snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name);
    int index = ioctl(descriptor, SIOCGIFINDEX, &request) == 0 ? request.ifr_ifindex : -1;
    close(descriptor);
    return index;
}

void pin_to_core(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core % static_cast<int>(std::thread::hardware_concurrency()), &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

std::atomic<bool> sending{true};
std::atomic<uint64_t> sent{0};

// Batches of 64 frames per system call; a full queue just means try again.
void send_flood(int interface)
{
    pin_to_core(1);
    int descriptor = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    sockaddr_ll address = {};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = interface;
    bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    uint8_t frame[60] = {0x02, 0, 0, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0x01, 0x88, 0xb5};
    constexpr int batch = 64;
    iovec vectors[batch];
    mmsghdr messages[batch] = {};
    for (int i = 0; i < batch; ++i) {
        vectors[i] = {frame, sizeof frame};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    while (sending.load(std::memory_order_relaxed)) {
        int count = sendmmsg(descriptor, messages, batch, 0);
        if (count > 0)
            sent.fetch_add(static_cast<uint64_t>(count), std::memory_order_relaxed);
    }
    close(descriptor);
}

void count_packet(void* user, const pcap_packet_header*, const uint8_t*)
{
    ++*static_cast<uint64_t*>(user);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 3.0;
    const int immediate = argc > 2 ? atoi(argv[2]) : 0;
    const int buffer_bytes = argc > 3 ? atoi(argv[3]) : 0;
    if (geteuid() != 0) {
        fprintf(stderr, "live_bench: needs root (packet sockets, a network namespace, a veth pair)\n");
        return 1;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        perror("live_bench: unshare");
        return 1;
    }
    if (!run("ip link add benchtx type veth peer name benchrx") || !run("ip link set benchtx up") ||
        !run("ip link set benchrx up")) {
        fprintf(stderr, "live_bench: cannot create the veth pair\n");
        return 1;
    }
    usleep(200000); // carrier

    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* handle = pcap_create("benchrx", errbuf);
    if (handle == nullptr) {
        fprintf(stderr, "live_bench: %s\n", errbuf);
        return 1;
    }
    pcap_set_snaplen(handle, 262144);
    pcap_set_timeout(handle, 100);
    pcap_set_immediate_mode(handle, immediate);
    if (buffer_bytes > 0)
        pcap_set_buffer_size(handle, buffer_bytes);
    int status = pcap_activate(handle);
    if (status < 0) {
        fprintf(stderr, "live_bench: %s\n", pcap_error_text(handle));
        return 1;
    }
    pin_to_core(0);

    uint64_t captured = 0;
    std::thread sender(send_flood, interface_index("benchtx"));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        pcap_breakloop(handle);
    });
    auto start = std::chrono::steady_clock::now();
    int result = pcap_loop(handle, -1, count_packet, &captured);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sending = false;
    stopper.join();
    sender.join();

    pcap_statistics statistics = {};
    pcap_stats(handle, &statistics);
    printf("ring %s%s, %.1f s: sent %llu, captured %llu (%.0f packets/s), kernel received %u, dropped %u%s\n",
           immediate ? "TPACKET_V2" : "TPACKET_V3", buffer_bytes > 0 ? " (buffer set)" : "", elapsed,
           static_cast<unsigned long long>(sent.load()), static_cast<unsigned long long>(captured),
           static_cast<double>(captured) / elapsed, statistics.received, statistics.dropped,
           result == -2 ? "" : " (loop ended early)");
    pcap_close(handle);
    return 0;
}
