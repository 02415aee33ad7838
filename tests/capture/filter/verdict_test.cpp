// Compiled filters against a verdict the test computes from the fields it
// put into each packet: a few hundred generated Ethernet frames (IPv4, IPv6,
// ARP; TCP, UDP, ICMP, ICMPv6; fragments; VLAN tags) under a corpus of host,
// network, port, protocol and length expressions. The library's interpreter
// runs every program; the kernel runs them too, as socket filters on a veth
// pair in a namespace of the test's own.
#include "tests/capture/filter/filter_fixture.h"
#include "tests/capture/linux_test_support.h"
#include "tests/support/frames.h"
#include "tests/support/process.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

using namespace filter_test;
using frames::bytes;

namespace
{

constexpr uint32_t ACCEPT = SNAPLEN;
constexpr size_t PACKET_COUNT = 320;
constexpr size_t MARKER_SIZE = 4;

struct packet {
    bool vlan = false;
    uint16_t ethertype = 0;
    uint8_t source_mac = 0; // last byte of 02:00:00:00:00:xx
    uint8_t destination_mac = 0;
    uint32_t source4 = 0; // IPv4 or ARP sender, host order
    uint32_t destination4 = 0;
    std::string source6;
    std::string destination6;
    uint8_t protocol = 0;       // IPv4 protocol, or the fixed IPv6 header's next header
    uint8_t inner_protocol = 0; // behind an IPv6 fragment header
    bool later_fragment = false;
    bool ipv4_options = false;
    uint8_t ttl = 64;
    uint16_t source_port = 0;
    uint16_t destination_port = 0;
    uint8_t tcp_flags = 0;
    uint8_t icmp_type = 0;
    bytes frame; // ends with a 4-byte serial number
};

// --- Generation -------------------------------------------------------------------

const char* const ipv4_pool[] = {"10.0.0.1", "10.0.0.2", "10.1.2.3", "192.168.1.1", "192.168.1.200", "172.16.0.5"};
const char* const ipv6_pool[] = {"2001:db8::1", "2001:db8::2", "2001:db8:1::5", "fe80::1", "2001:db9::7"};
const uint16_t port_pool[] = {22, 53, 80, 443, 1024, 6000, 6005, 6011, 8080};
const uint8_t flag_pool[] = {0x02, 0x12, 0x10, 0x18, 0x11};
const uint8_t icmp_pool[] = {0, 3, 8, 11};
const uint8_t icmp6_pool[] = {1, 128, 129, 135};
const uint8_t ttl_pool[] = {1, 64, 255};

template <typename T, size_t N> T pick(std::mt19937& rng, const T (&pool)[N])
{
    return pool[rng() % N];
}

uint32_t ipv4_value(const char* text)
{
    in_addr a;
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

std::string mac_text(uint8_t last)
{
    char text[18];
    snprintf(text, sizeof text, "02:00:00:00:00:%02x", last);
    return text;
}

bytes transport_header(std::mt19937& rng, packet& p, uint8_t protocol)
{
    switch (protocol) {
    case 6:
        p.source_port = pick(rng, port_pool);
        p.destination_port = pick(rng, port_pool);
        p.tcp_flags = pick(rng, flag_pool);
        return frames::tcp({.source_port = p.source_port, .destination_port = p.destination_port, .flags = p.tcp_flags},
                           {});
    case 17:
        p.source_port = pick(rng, port_pool);
        p.destination_port = pick(rng, port_pool);
        return frames::udp({.source_port = p.source_port, .destination_port = p.destination_port}, {});
    case 1:
        p.icmp_type = pick(rng, icmp_pool);
        return frames::icmp(p.icmp_type, 0, 0, {});
    default:
        p.icmp_type = pick(rng, icmp6_pool);
        return frames::icmp6(p.icmp_type, 0, 0, {});
    }
}

bytes filler(std::mt19937& rng)
{
    bytes b(rng() % 140);
    for (uint8_t& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

bytes ipv4_body(std::mt19937& rng, packet& p)
{
    p.ethertype = 0x0800;
    frames::ipv4_fields ip;
    ip.source = pick(rng, ipv4_pool);
    ip.destination = pick(rng, ipv4_pool);
    p.source4 = ipv4_value(ip.source.c_str());
    p.destination4 = ipv4_value(ip.destination.c_str());
    const uint8_t protocols[] = {6, 17, 1};
    ip.protocol = p.protocol = pick(rng, protocols);
    ip.ttl = p.ttl = pick(rng, ttl_pool);
    p.ipv4_options = rng() % 4 == 0;
    if (p.ipv4_options)
        ip.options = {1, 1, 1, 1};
    switch (rng() % 6) {
    case 0:
        // A later fragment whose data looks like a transport header with
        // ports from the pool: no port may match it.
        p.later_fragment = true;
        ip.flags_offset = static_cast<uint16_t>(0x2000 | (1 + rng() % 200));
        break;
    case 1:
        ip.flags_offset = 0x2000; // first fragment
        break;
    default:
        ip.flags_offset = 0x4000;
        break;
    }
    ip.transport_checksum = 0;
    packet scratch;
    bytes header = transport_header(rng, p.later_fragment ? scratch : p, p.protocol);
    return frames::ipv4(ip, frames::concat({header, filler(rng)}));
}

bytes ipv6_body(std::mt19937& rng, packet& p)
{
    p.ethertype = 0x86dd;
    frames::ipv6_fields ip;
    ip.source = p.source6 = pick(rng, ipv6_pool);
    ip.destination = p.destination6 = pick(rng, ipv6_pool);
    const uint8_t protocols[] = {6, 17, 58};
    uint8_t protocol = pick(rng, protocols);
    ip.transport_checksum = 0;
    bytes header = transport_header(rng, p, protocol);
    bytes extensions;
    if (rng() % 6 == 0) {
        p.protocol = ip.next_header = 44;
        p.inner_protocol = protocol;
        extensions = {protocol, 0, 0, 0, 0, 0, 0, 1};
    } else {
        p.protocol = ip.next_header = protocol;
    }
    return frames::ipv6(ip, frames::concat({header, filler(rng)}), extensions);
}

bytes arp_body(std::mt19937& rng, packet& p)
{
    p.ethertype = 0x0806;
    const char* sender = pick(rng, ipv4_pool);
    const char* target = pick(rng, ipv4_pool);
    p.source4 = ipv4_value(sender);
    p.destination4 = ipv4_value(target);
    return frames::concat({frames::from_hex(rng() % 2 ? "0001 0800 0604 0001" : "0001 0800 0604 0002"),
                           frames::mac_address(mac_text(p.source_mac)), frames::ipv4_address(sender), bytes(6, 0),
                           frames::ipv4_address(target)});
}

std::vector<packet> generate_packets()
{
    std::mt19937 rng(20261214);
    std::vector<packet> packets;
    for (size_t serial = 0; serial < PACKET_COUNT; ++serial) {
        packet p;
        p.vlan = rng() % 8 == 0;
        p.source_mac = static_cast<uint8_t>(1 + rng() % 3);
        p.destination_mac = static_cast<uint8_t>(1 + rng() % 3);
        uint32_t kind = rng() % 20;
        bytes body = kind == 0 ? arp_body(rng, p) : kind <= 10 ? ipv4_body(rng, p) : ipv6_body(rng, p);
        frames::ethernet_fields ethernet;
        ethernet.source = mac_text(p.source_mac);
        ethernet.destination = mac_text(p.destination_mac);
        ethernet.type = p.ethertype;
        if (p.vlan)
            ethernet.vlans.push_back({0x8100, static_cast<uint16_t>(1 + rng() % 4094)});
        p.frame = frames::ethernet(ethernet, body);
        for (size_t i = 0; i < MARKER_SIZE; ++i)
            p.frame.push_back(static_cast<uint8_t>(serial >> (8 * (MARKER_SIZE - 1 - i))));
        packets.push_back(p);
    }
    return packets;
}

// The frame as the kernel's receive path shows it to socket filters: a VLAN
// tag is taken out of the data before the taps see it.
packet untagged(const packet& p)
{
    packet u = p;
    if (p.vlan) {
        u.vlan = false;
        u.frame.erase(u.frame.begin() + 12, u.frame.begin() + 16);
    }
    return u;
}

// --- Verdicts from the fields ------------------------------------------------------

bool is_ipv4(const packet& p)
{
    return !p.vlan && p.ethertype == 0x0800;
}

bool is_ipv6(const packet& p)
{
    return !p.vlan && p.ethertype == 0x86dd;
}

bool is_arp(const packet& p)
{
    return !p.vlan && p.ethertype == 0x0806;
}

// IPv4 whose transport header is in this packet.
bool ipv4_carries(const packet& p, uint8_t protocol)
{
    return is_ipv4(p) && p.protocol == protocol && !p.later_fragment;
}

// The transport behind the fixed IPv6 header, where port tests look.
bool ipv6_carries(const packet& p, uint8_t protocol)
{
    return is_ipv6(p) && p.protocol == protocol;
}

// The 'tcp', 'udp' and 'icmp6' keywords see through one fragment header.
bool ipv6_is(const packet& p, uint8_t protocol)
{
    return is_ipv6(p) && (p.protocol == protocol || (p.protocol == 44 && p.inner_protocol == protocol));
}

bool ip_is(const packet& p, uint8_t protocol)
{
    return (is_ipv4(p) && p.protocol == protocol) || ipv6_is(p, protocol);
}

bool has_port(const packet& p, uint16_t port, int direction)
{
    bool source = p.source_port == port;
    bool destination = p.destination_port == port;
    return direction == DIR_SRC ? source : direction == DIR_DST ? destination : source || destination;
}

bool port_match(const packet& p, uint8_t protocol, uint16_t port, int direction = DIR_DEFAULT)
{
    return (ipv4_carries(p, protocol) || ipv6_carries(p, protocol)) && has_port(p, port, direction);
}

bool any_port_match(const packet& p, uint16_t port, int direction = DIR_DEFAULT)
{
    return port_match(p, 6, port, direction) || port_match(p, 17, port, direction);
}

bool in_range(const packet& p, uint8_t protocol, uint16_t low, uint16_t high)
{
    auto inside = [&](uint16_t port) { return port >= low && port <= high; };
    return (ipv4_carries(p, protocol) || ipv6_carries(p, protocol)) &&
           (inside(p.source_port) || inside(p.destination_port));
}

// IPv4 or ARP address fields under a mask.
bool ipv4_address(const packet& p, uint32_t address, uint32_t mask, int direction, bool with_arp = true)
{
    if (!is_ipv4(p) && !(with_arp && is_arp(p)))
        return false;
    bool source = (p.source4 & mask) == address;
    bool destination = (p.destination4 & mask) == address;
    return direction == DIR_SRC ? source : direction == DIR_DST ? destination : source || destination;
}

bool ipv6_in(const std::string& text, const char* network, int length)
{
    bytes a = frames::ipv6_address(text);
    bytes n = frames::ipv6_address(network);
    for (int bit = 0; bit < length; ++bit) {
        uint8_t m = static_cast<uint8_t>(0x80 >> (bit % 8));
        if ((a[static_cast<size_t>(bit / 8)] & m) != (n[static_cast<size_t>(bit / 8)] & m))
            return false;
    }
    return true;
}

bool ipv6_address(const packet& p, const char* network, int length, int direction)
{
    if (!is_ipv6(p))
        return false;
    bool source = ipv6_in(p.source6, network, length);
    bool destination = ipv6_in(p.destination6, network, length);
    return direction == DIR_SRC ? source : direction == DIR_DST ? destination : source || destination;
}

size_t length(const packet& p)
{
    return p.frame.size();
}

struct case_row {
    const char* expression;
    std::function<bool(const packet&)> verdict;
    bool kernel = true; // false for programs the kernel refuses (backward jumps)
};

std::vector<case_row> corpus()
{
    const uint32_t host1 = ipv4_value("10.0.0.1");
    return {
        {"ip", is_ipv4},
        {"ip6", is_ipv6},
        {"arp", is_arp},
        {"tcp", [](const packet& p) { return ip_is(p, 6); }},
        {"udp", [](const packet& p) { return ip_is(p, 17); }},
        {"icmp", [](const packet& p) { return is_ipv4(p) && p.protocol == 1; }},
        {"icmp6", [](const packet& p) { return ipv6_is(p, 58); }},
        {"host 10.0.0.1", [=](const packet& p) { return ipv4_address(p, host1, 0xffffffff, DIR_DEFAULT); }},
        {"src host 10.0.0.1", [=](const packet& p) { return ipv4_address(p, host1, 0xffffffff, DIR_SRC); }},
        {"ip dst host 10.0.0.1", [=](const packet& p) { return ipv4_address(p, host1, 0xffffffff, DIR_DST, false); }},
        {"dst net 192.168.1.0/24", [](const packet& p) { return ipv4_address(p, 0xc0a80100, 0xffffff00, DIR_DST); }},
        {"net 10", [](const packet& p) { return ipv4_address(p, 0x0a000000, 0xff000000, DIR_DEFAULT); }},
        {"ip net 10.1.0.0 mask 255.255.0.0",
         [](const packet& p) { return ipv4_address(p, 0x0a010000, 0xffff0000, DIR_DEFAULT, false); }},
        {"src and dst net 10.0.0.0/30",
         [](const packet& p) {
             return ipv4_address(p, 0x0a000000, 0xfffffffc, DIR_SRC) &&
                    ipv4_address(p, 0x0a000000, 0xfffffffc, DIR_DST);
         }},
        {"ip6 host 2001:db8::1", [](const packet& p) { return ipv6_address(p, "2001:db8::1", 128, DIR_DEFAULT); }},
        {"src net 2001:db8::/32", [](const packet& p) { return ipv6_address(p, "2001:db8::", 32, DIR_SRC); }},
        {"dst net fe80::/10", [](const packet& p) { return ipv6_address(p, "fe80::", 10, DIR_DST); }},
        {"tcp port 80", [](const packet& p) { return port_match(p, 6, 80); }},
        {"port 53", [](const packet& p) { return any_port_match(p, 53); }},
        {"udp dst port 53", [](const packet& p) { return port_match(p, 17, 53, DIR_DST); }},
        {"src port 1024", [](const packet& p) { return any_port_match(p, 1024, DIR_SRC); }},
        {"src and dst portrange 22-80",
         [](const packet& p) {
             bool carried = ipv4_carries(p, 6) || ipv6_carries(p, 6) || ipv4_carries(p, 17) || ipv6_carries(p, 17);
             return carried && p.source_port >= 22 && p.source_port <= 80 && p.destination_port >= 22 &&
                    p.destination_port <= 80;
         }},
        {"tcp portrange 6000-6010", [](const packet& p) { return in_range(p, 6, 6000, 6010); }},
        {"portrange 440-450", [](const packet& p) { return in_range(p, 6, 440, 450) || in_range(p, 17, 440, 450); }},
        {"ip proto 17", [](const packet& p) { return is_ipv4(p) && p.protocol == 17; }},
        {"ip6 proto 6", [](const packet& p) { return ipv6_is(p, 6); }},
        {"proto 58", [](const packet& p) { return ipv6_is(p, 58); }},
        {"less 100", [](const packet& p) { return length(p) <= 100; }},
        {"greater 150", [](const packet& p) { return length(p) >= 150; }},
        {"len >= 80 and len <= 120", [](const packet& p) { return length(p) >= 80 && length(p) <= 120; }},
        {"len % 3 = 1", [](const packet& p) { return length(p) % 3 == 1; }},
        {"tcp[13] & 2 != 0", [](const packet& p) { return ipv4_carries(p, 6) && (p.tcp_flags & 2) != 0; }},
        {"tcp[tcpflags] = 0x12", [](const packet& p) { return ipv4_carries(p, 6) && p.tcp_flags == 0x12; }},
        {"icmp[icmptype] = icmp-echo", [](const packet& p) { return ipv4_carries(p, 1) && p.icmp_type == 8; }},
        {"icmp6[icmp6type] = icmp6-echo", [](const packet& p) { return ipv6_carries(p, 58) && p.icmp_type == 128; }},
        {"ip[8] = 64", [](const packet& p) { return is_ipv4(p) && p.ttl == 64; }},
        {"ip[0] & 0xf > 5", [](const packet& p) { return is_ipv4(p) && p.ipv4_options; }},
        {"ip[6:2] & 0x1fff != 0", [](const packet& p) { return is_ipv4(p) && p.later_fragment; }},
        {"udp[0:2] = 53 or udp[2:2] = 53",
         [](const packet& p) { return ipv4_carries(p, 17) && has_port(p, 53, DIR_DEFAULT); }},
        {"link[12:2] = 0x8100", [](const packet& p) { return p.vlan; }},
        {"ether src 02:00:00:00:00:01", [](const packet& p) { return p.source_mac == 1; }},
        {"ether dst 02:00:00:00:00:02 and not ip6",
         [](const packet& p) { return p.destination_mac == 2 && !is_ipv6(p); }},
        {"ether host 02:00:00:00:00:03 or arp",
         [](const packet& p) { return p.source_mac == 3 || p.destination_mac == 3 || is_arp(p); }},
        {"byte 5 & 2", [](const packet& p) { return (p.destination_mac & 2) != 0; }},
        {"(tcp or udp) and not port 53",
         [](const packet& p) { return (ip_is(p, 6) || ip_is(p, 17)) && !any_port_match(p, 53); }},
        {"not (host 10.0.0.1 or host 10.0.0.2)",
         [=](const packet& p) {
             return !ipv4_address(p, host1, 0xffffffff, DIR_DEFAULT) &&
                    !ipv4_address(p, host1 + 1, 0xffffffff, DIR_DEFAULT);
         }},
        {"udp and (src net 192.168 or dst port 6005)",
         [](const packet& p) {
             return ip_is(p, 17) &&
                    (ipv4_address(p, 0xc0a80000, 0xffff0000, DIR_SRC) || any_port_match(p, 6005, DIR_DST));
         }},
        {"host 192.168.1.200 and tcp[13] & 0x10 != 0",
         [](const packet& p) {
             return ipv4_address(p, 0xc0a801c8, 0xffffffff, DIR_DEFAULT) && ipv4_carries(p, 6) && (p.tcp_flags & 0x10);
         }},
        {"protochain 6", [](const packet& p) { return ip_is(p, 6); }, false},
        {"ip6 protochain 17", [](const packet& p) { return ipv6_is(p, 17); }, false},
    };
}

void compile_for_verdicts(compiled& c, const case_row& row)
{
    if (row.kernel) {
        compile_into(c, row.expression);
        return;
    }
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, SNAPLEN);
    c.status = pcap_compile(handle, &c.program, row.expression, 0, 0);
    c.error = c.status == 0 ? "" : pcap_error_text(handle);
    pcap_close(handle);
}

// --- The kernel on a veth pair ---------------------------------------------------------

struct kernel_run {
    std::string why_not; // empty when the kernel ran the filters
    // Per case, the serial numbers the kernel delivered.
    std::vector<std::vector<bool>> delivered;
};

using live_test::run_quietly;
using live_test::write_sysctl;

bool interface_running(const char* name)
{
    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request = {};
    snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name);
    bool running = ioctl(descriptor, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING) != 0;
    close(descriptor);
    return running;
}

// A receiving packet socket on the interface; filter null for all frames.
int open_receiver(int index, const filter_program* filter)
{
    int s = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    int size = 8 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    if (filter != nullptr) {
        struct {
            unsigned short len;
            const bpf_instruction* filter;
        } fprog = {static_cast<unsigned short>(filter->count), filter->instructions};
        if (setsockopt(s, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) {
            close(s);
            return -1;
        }
    }
    sockaddr_ll address = {};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = index;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Serial numbers of the frames waiting on the socket, received ones only.
void drain(int s, std::vector<bool>& seen, size_t* count)
{
    uint8_t buffer[2048];
    for (;;) {
        sockaddr_ll from = {};
        socklen_t from_size = sizeof from;
        ssize_t n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        if (n < 0)
            return;
        if (from.sll_pkttype == PACKET_OUTGOING || static_cast<size_t>(n) < MARKER_SIZE)
            continue;
        uint32_t serial = 0;
        for (size_t i = 0; i < MARKER_SIZE; ++i)
            serial = serial << 8 | buffer[static_cast<size_t>(n) - MARKER_SIZE + i];
        if (serial < seen.size() && !seen[serial]) {
            seen[serial] = true;
            if (count != nullptr)
                ++*count;
        }
    }
}

kernel_run run_in_kernel(const std::vector<packet>& packets, const std::vector<const compiled*>& programs)
{
    kernel_run run;
    run.why_not = process_test::root_unavailable("the kernel check needs root for a network namespace");
    if (!run.why_not.empty())
        return run;
    if (unshare(CLONE_NEWNET) != 0) {
        run.why_not = std::string("cannot create a network namespace: ") + strerror(errno);
        return run;
    }
    // No IPv6 chatter of the kernel's own on the pair.
    write_sysctl("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
    write_sysctl("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
    if (!run_quietly("ip link add tvd0 type veth peer name tvd1") || !run_quietly("ip link set tvd0 up") ||
        !run_quietly("ip link set tvd1 up")) {
        run.why_not = "cannot create a veth pair (ip link add ... type veth)";
        return run;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(interface_running("tvd0") && interface_running("tvd1"))) {
        if (std::chrono::steady_clock::now() > deadline) {
            run.why_not = "the veth pair never came up";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int sender_index = static_cast<int>(if_nametoindex("tvd0"));
    int receiver_index = static_cast<int>(if_nametoindex("tvd1"));

    std::vector<int> receivers;
    for (const compiled* c : programs) {
        int s = c != nullptr ? open_receiver(receiver_index, &c->program) : -1;
        receivers.push_back(s);
    }
    int everything = open_receiver(receiver_index, nullptr);
    int sender = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    auto close_all = [&] {
        for (int s : receivers) {
            if (s >= 0)
                close(s);
        }
        if (everything >= 0)
            close(everything);
        if (sender >= 0)
            close(sender);
    };
    if (everything < 0 || sender < 0) {
        close_all();
        run.why_not = std::string("cannot open packet sockets: ") + strerror(errno);
        return run;
    }
    sockaddr_ll to = {};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = sender_index;
    to.sll_halen = 6;
    for (const packet& p : packets) {
        if (sendto(sender, p.frame.data(), p.frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            close_all();
            run.why_not = std::string("cannot send on the veth pair: ") + strerror(errno);
            return run;
        }
    }
    // Every tap gets a frame in the same pass, so once the unfiltered socket
    // has them all, so have the others.
    std::vector<bool> all(packets.size(), false);
    size_t arrived = 0;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived < packets.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd wait = {everything, POLLIN, 0};
        poll(&wait, 1, 100);
        drain(everything, all, &arrived);
    }
    if (arrived < packets.size()) {
        close_all();
        run.why_not = "only " + std::to_string(arrived) + " of the frames arrived on the veth pair";
        return run;
    }
    for (int s : receivers) {
        run.delivered.emplace_back(packets.size(), false);
        if (s >= 0)
            drain(s, run.delivered.back(), nullptr);
    }
    close_all();
    return run;
}

} // namespace

TEST(FilterVerdicts, InterpreterAgreesWithTheFields)
{
    std::vector<packet> packets = generate_packets();
    for (const case_row& row : corpus()) {
        compiled c;
        compile_for_verdicts(c, row);
        ASSERT_EQ(c.status, 0) << row.expression << ": " << c.error;
        size_t matched = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            bool expected = row.verdict(packets[i]);
            matched += expected;
            EXPECT_EQ(c.run(packets[i].frame), expected ? ACCEPT : 0u) << row.expression << ", packet " << i;
        }
        // Every expression must be tried both ways by the generated packets.
        EXPECT_GT(matched, 0u) << row.expression;
        EXPECT_LT(matched, packets.size()) << row.expression;
    }
}

TEST(FilterVerdicts, KernelAgreesWithTheFields)
{
    std::vector<packet> packets = generate_packets();
    std::vector<case_row> cases = corpus();
    std::vector<compiled> programs(cases.size());
    std::vector<const compiled*> for_kernel;
    for (size_t i = 0; i < cases.size(); ++i) {
        compile_for_verdicts(programs[i], cases[i]);
        ASSERT_EQ(programs[i].status, 0) << cases[i].expression;
        for_kernel.push_back(cases[i].kernel ? &programs[i] : nullptr);
    }
    // The namespace belongs to a thread of its own and goes away with it.
    kernel_run run;
    std::thread worker([&] { run = run_in_kernel(packets, for_kernel); });
    worker.join();
    if (!run.why_not.empty())
        GTEST_SKIP() << run.why_not;
    ASSERT_EQ(run.delivered.size(), cases.size());
    for (size_t c = 0; c < cases.size(); ++c) {
        if (!cases[c].kernel)
            continue;
        for (size_t i = 0; i < packets.size(); ++i) {
            bool expected = cases[c].verdict(untagged(packets[i]));
            EXPECT_EQ(run.delivered[c][i], expected)
                << cases[c].expression << ", packet " << i << (packets[i].vlan ? " (VLAN tag removed)" : "");
        }
    }
}
