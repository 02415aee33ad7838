// The optimized program against the unoptimized one, over a corpus of
// expressions and link types and thousands of generated frames: wherever the
// unoptimized program runs to a return, the optimized one gives the same
// result. Then the kernel, filtering the same frames on a veth pair, agrees
// with the interpreter.
#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"
#include "tests/support/process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <map>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace filter_test;
using frames::bytes;

namespace
{

// --- Frames -------------------------------------------------------------------------

struct frame_source {
    std::mt19937 rng;

    explicit frame_source(uint32_t seed) : rng(seed) {}

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng() % n); }

    template <typename T> T pick(std::initializer_list<T> choices)
    {
        return choices.begin()[below(static_cast<uint32_t>(choices.size()))];
    }

    bytes random_bytes(size_t n)
    {
        bytes b(n);
        for (uint8_t& x : b)
            x = static_cast<uint8_t>(rng());
        return b;
    }

    uint16_t port() { return pick<uint16_t>({80, 443, 22, 53, 1024, 1500, 2000, 65535, static_cast<uint16_t>(rng())}); }

    bytes transport(uint8_t protocol, bool ipv6)
    {
        bytes payload = random_bytes(below(24));
        switch (protocol) {
        case 6: {
            frames::tcp_fields t;
            t.source_port = port();
            t.destination_port = port();
            t.flags = static_cast<uint8_t>(pick<int>({0x02, 0x12, 0x10, 0x11, 0x04, static_cast<int>(rng() & 0xff)}));
            if (below(4) == 0)
                t.options = {2, 4, 5, 0xb4};
            return frames::tcp(t, payload);
        }
        case 17: {
            frames::udp_fields u;
            u.source_port = port();
            u.destination_port = port();
            return frames::udp(u, payload);
        }
        case 1:
            return frames::icmp(pick<uint8_t>({0, 8, 3, 11}), 0, 0, payload);
        case 58:
            return frames::icmp6(pick<uint8_t>({128, 129, 135, 1}), 0, 0, payload);
        default:
            (void)ipv6;
            return payload;
        }
    }

    std::string ipv4_host()
    {
        return pick<std::string>({"10.0.0.1", "10.0.0.2", "10.0.0.3", "192.0.2.1", "224.0.0.5", "255.255.255.255",
                                  "10.1.2.3", "192.168.1.255"});
    }

    bytes ipv4()
    {
        frames::ipv4_fields s;
        s.source = ipv4_host();
        s.destination = ipv4_host();
        s.protocol = pick<uint8_t>({6, 6, 17, 17, 1, 2, 47, 132});
        s.flags_offset = pick<uint16_t>({0, 0, 0, 0x4000, 0x2000, 0x0010});
        s.ttl = pick<uint8_t>({1, 64, 255});
        if (below(5) == 0)
            s.options = {1, 1, 1, 1};
        return frames::ipv4(s, transport(s.protocol, false));
    }

    bytes ipv6()
    {
        frames::ipv6_fields s;
        s.source = pick<std::string>({"2001:db8::1", "2001:db8::2", "fe80::1"});
        s.destination = pick<std::string>({"2001:db8::1", "2001:db8::2", "ff02::1"});
        uint8_t upper = pick<uint8_t>({6, 17, 58});
        if (below(4) == 0) {
            s.next_header = 44;
            bytes fragment = {upper, 0, 0, 0, 0, 0, 0, 1};
            return frames::ipv6(s, transport(upper, true), fragment);
        }
        s.next_header = upper;
        return frames::ipv6(s, transport(upper, true));
    }

    bytes arp()
    {
        bytes a = {0, 1, 8, 0, 6, 4, 0, static_cast<uint8_t>(pick<int>({1, 2}))};
        bytes sha = frames::mac_address("02:00:00:00:00:01");
        bytes tha = frames::mac_address("00:00:00:00:00:00");
        return frames::concat({a, sha, frames::ipv4_address(ipv4_host()), tha, frames::ipv4_address(ipv4_host())});
    }

    bytes llc()
    {
        switch (below(6)) {
        case 0:
            return frames::concat({{0x42, 0x42, 0x03}, random_bytes(35)});
        case 1:
            return frames::concat({{0xe0, 0xe0, 0x03}, random_bytes(30)});
        case 2:
            return frames::concat({{0xaa, 0xaa, 0x03, 0, 0, 0, 0x08, 0x00}, ipv4()});
        case 3:
            return frames::concat({{0xfe, 0xfe, 0x03, pick<uint8_t>({0x81, 0x82, 0x83})}, random_bytes(30)});
        case 4:
            return frames::concat({{0xff, 0xff}, random_bytes(30)});
        default:
            return frames::concat({{0xf0, 0xf0, 0x03}, random_bytes(30)});
        }
    }

    struct network {
        uint16_t type; // an ethertype, or 0 for an 802.2 LLC payload
        bytes payload;
    };

    network network_layer(bool ip_only)
    {
        uint32_t r = below(100);
        if (ip_only || r < 75)
            return r % 3 == 2 ? network{0x86dd, ipv6()} : network{0x0800, ipv4()};
        if (r < 85)
            return {static_cast<uint16_t>(pick<int>({0x0806, 0x0806, 0x8035})), arp()};
        if (r < 93)
            return {0, llc()};
        return {static_cast<uint16_t>(pick<int>({0x809b, 0x6003, 0x8137, 0x88cc, 0x8847, 0x8864})),
                random_bytes(below(60))};
    }

    bytes ethernet(bool with_vlan)
    {
        network n = network_layer(false);
        frames::ethernet_fields e;
        e.source = pick<std::string>({"02:00:00:00:00:01", "00:11:22:33:44:55", "02:00:00:00:00:02"});
        e.destination =
            pick<std::string>({"02:00:00:00:00:02", "ff:ff:ff:ff:ff:ff", "01:00:5e:00:00:05", "00:11:22:33:44:55"});
        e.type = n.type == 0 ? static_cast<uint16_t>(n.payload.size()) : n.type;
        if (with_vlan && below(6) == 0)
            e.vlans.push_back({pick<uint16_t>({0x8100, 0x88a8}), pick<uint16_t>({10, 20, 0x2010})});
        return frames::ethernet(e, n.payload);
    }

    bytes cooked()
    {
        network n = network_layer(false);
        bytes header = {0, pick<uint8_t>({0, 4}), 0, 1, 0, 6, 2, 0, 0, 0, 0, 1, 0, 0};
        uint16_t protocol = n.type == 0 ? 4 : n.type;
        header.push_back(static_cast<uint8_t>(protocol >> 8));
        header.push_back(static_cast<uint8_t>(protocol));
        return frames::concat({header, n.payload});
    }

    bytes loopback()
    {
        network n = network_layer(true);
        uint32_t family = n.type == 0x0800 ? 2 : pick<uint32_t>({10, 24, 28, 30});
        bytes header(4);
        memcpy(header.data(), &family, 4);
        return frames::concat({header, n.payload});
    }

    bytes raw() { return network_layer(true).payload; }

    // Some frames cut short or with a byte changed, to reach every branch.
    bytes damage(bytes f)
    {
        uint32_t r = below(10);
        if (r == 0 && !f.empty())
            f.resize(below(static_cast<uint32_t>(f.size())));
        else if (r == 1 && !f.empty())
            f[below(static_cast<uint32_t>(f.size()))] = static_cast<uint8_t>(rng());
        return f;
    }
};

std::vector<bytes> make_frames(int link_type, size_t count, uint32_t seed, bool for_kernel = false)
{
    frame_source source(seed);
    std::vector<bytes> out;
    while (out.size() < count) {
        bytes f;
        switch (link_type) {
        case DLT_EN10MB:
            f = source.ethernet(!for_kernel);
            break;
        case DLT_LINUX_SLL:
            f = source.cooked();
            break;
        case DLT_NULL:
            f = source.loopback();
            break;
        default:
            f = source.raw();
            break;
        }
        if (!for_kernel)
            f = source.damage(f);
        out.push_back(f);
    }
    return out;
}

// --- Expressions -------------------------------------------------------------------------

const char* const corpus[] = {
    "ip",
    "ip6",
    "arp or rarp",
    "tcp",
    "udp or tcp",
    "icmp or icmp6",
    "not tcp",
    "ip and not (udp or tcp)",
    "ip proto 6 or ip proto 17 or ip6 proto 58",
    "host 10.0.0.1",
    "src host 10.0.0.1 and dst host 10.0.0.2",
    "host 10.0.0.1 or host 10.0.0.2 or host 10.0.0.3 or host 192.0.2.1 or host 10.1.2.3",
    "net 10.0.0.0/8 and not net 10.1.0.0/16",
    "dst net 224.0.0.0/4",
    "host 2001:db8::1 or host 2001:db8::2",
    "port 80",
    "tcp port 80 or udp port 53",
    "tcp src port 22 or tcp dst port 443 or udp port 2000",
    "portrange 1000-2000",
    "tcp and (port 80 or port 443) and not host 10.0.0.2",
    "ip6 and tcp port 80",
    "tcp[tcpflags] & tcp-syn != 0",
    "tcp[tcpflags] & (tcp-syn|tcp-ack) = tcp-syn",
    "icmp[icmptype] = icmp-echo or icmp[icmptype] = icmp-echoreply",
    "ip[0] & 0xf > 5",
    "ip[2:2] > 60",
    "ip[6:2] & 0x1fff = 0",
    "ip[8] < 5 or ip[8] = 255",
    "len > 100",
    "len - 14 = 46",
    "greater 64 and less 100",
    "ip[1] + ip[8] = 64",
    "ip[8] * 2 > 100",
    "ip[8] / 2 = 32",
    "ip[8] % 3 = 1",
    "ip[8] ^ 0xff = 0xbf",
    "ip[8] | 1 = 65",
    "ip[8] << 2 = 256",
    "ip[8] >> 1 = 32",
    "-ip[8] = 0xffffffc0",
    "ip[ip[0] & 0xf] = 1",
    "udp[8:4] = 0x12345678 or udp[2:2] = 53",
    "(tcp[12] >> 4) * 4 > 20",
    "ip and ip[9] = 6 and tcp[13] & 2 != 0",
    "ip multicast or ip broadcast",
    "ether src 02:00:00:00:00:01",
    "ether host 00:11:22:33:44:55 or ether dst ff:ff:ff:ff:ff:ff",
    "ether broadcast or ether multicast",
    "ether proto 0x88cc or ether proto 0x8137",
    "vlan",
    "vlan 10 and ip",
    "vlan and tcp port 80",
    "llc",
    "stp or ipx or netbeui",
    "iso or isis",
    "decnet or atalk",
    "mpls or pppoes",
    "(ip or ip6) and (tcp or udp) and not port 22",
    "ip and ip and ip",
    "tcp and tcp port 80 and tcp port 80",
    "not (ip or arp) or ip6",
    "udp and (udp port 53 or udp port 2000 or udp port 1500) and ip[8] > 1",
};

struct program_pair {
    compiled plain;
    compiled optimized;
    // The plain program with its reject returns made to return 1, so that a
    // run ending in a load past the end (0) is told from a rejection.
    std::vector<bpf_instruction> marked;
};

// 0 when the plain program faults; else its result.
bool plain_result(const program_pair& p, const bytes& f, uint32_t* result)
{
    uint32_t r = bpf_run(p.marked.data(), f.data(), static_cast<uint32_t>(f.size()), static_cast<uint32_t>(f.size()));
    if (r == 0)
        return false;
    *result = r == 1 ? 0 : r;
    return true;
}

void compile_pair(program_pair& p, const char* expression, int link_type)
{
    compile_into(p.plain, expression, link_type, SNAPLEN, 0);
    compile_into(p.optimized, expression, link_type, SNAPLEN, 1);
    if (p.plain.status != 0)
        return;
    p.marked.assign(p.plain.program.instructions, p.plain.program.instructions + p.plain.program.count);
    for (bpf_instruction& i : p.marked) {
        if (i.opcode == (BPF_RET | BPF_K) && i.k == 0)
            i.k = 1;
    }
}

} // namespace

TEST(FilterOptimizerDifferential, OptimizedProgramsGiveTheSameVerdicts)
{
    const int link_types[] = {DLT_EN10MB, DLT_LINUX_SLL, DLT_RAW, DLT_NULL};
    for (int link_type : link_types) {
        std::vector<bytes> frames = make_frames(link_type, 3000, 1000 + static_cast<uint32_t>(link_type));
        size_t compared = 0;
        size_t accepted = 0;
        for (const char* expression : corpus) {
            program_pair p;
            compile_pair(p, expression, link_type);
            if (p.plain.status != 0)
                continue;
            bool rejects_all = p.optimized.status != 0;
            if (rejects_all)
                EXPECT_EQ(p.optimized.error, "expression rejects all packets") << expression;
            else
                EXPECT_LE(p.optimized.program.count, p.plain.program.count) << expression;
            size_t mismatches = 0;
            for (const bytes& f : frames) {
                uint32_t expected;
                if (!plain_result(p, f, &expected))
                    continue;
                ++compared;
                accepted += expected != 0;
                uint32_t got = rejects_all ? 0 : p.optimized.run(f);
                if (got != expected && ++mismatches <= 3) {
                    ADD_FAILURE() << "link type " << link_type << ", " << expression << ": " << got << " for "
                                  << expected << " on a frame of " << f.size() << " bytes\n"
                                  << p.optimized.text();
                }
            }
            EXPECT_EQ(mismatches, 0u) << expression;
        }
        // The frames reach both outcomes often enough to mean something.
        EXPECT_GT(compared, 20000u) << link_type;
        EXPECT_GT(accepted, 2000u) << link_type;
    }
}

// --- The kernel on a veth pair ----------------------------------------------------------------

namespace
{

int run_quietly(const char* command)
{
    int status = system(command);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A packet socket on an interface; with a program, it receives only what
// the program accepts, from the moment it is bound.
int packet_socket(unsigned index, const filter_program* program)
{
    int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int size = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    if (program != nullptr) {
        struct {
            unsigned short len;
            const bpf_instruction* filter;
        } fprog = {static_cast<unsigned short>(program->count), program->instructions};
        if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(index);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Frames read until none arrives for quiet_ms, `enough` of them are in, or
// the deadline passes.
std::vector<bytes> drain(int fd, int quiet_ms, size_t enough, std::chrono::steady_clock::time_point deadline)
{
    std::vector<bytes> got;
    uint8_t buffer[2048];
    while (got.size() < enough && std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0)
            break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            break;
        got.emplace_back(buffer, buffer + n);
    }
    return got;
}

struct kernel_run {
    std::string skip;
    std::vector<std::string> failures;
    size_t frames_compared = 0;
};

// In a network namespace of this thread's own: a veth pair, frames sent on
// one end, and for every program the frames the kernel let through on the
// other end compared with the interpreter's verdicts.
void kernel_comparison(kernel_run* out)
{
    if (unshare(CLONE_NEWNET) != 0) {
        out->skip = std::string("no network namespace: ") + strerror(errno);
        return;
    }
    // Nothing but our frames on the link.
    if (run_quietly("sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 "
                    ">/dev/null 2>&1; ip link add vOptA type veth peer name vOptB && ip link set vOptA up && "
                    "ip link set vOptB up") != 0) {
        out->skip = "could not make a veth pair";
        return;
    }
    unsigned send_index = if_nametoindex("vOptA");
    unsigned receive_index = if_nametoindex("vOptB");
    int sender = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(send_index);
    to.sll_halen = 6;
    // Frames the kernel would change on the way (VLAN tags are taken into
    // the packet's metadata) or cannot send (shorter than a header).
    std::vector<bytes> frames;
    for (bytes& f : make_frames(DLT_EN10MB, 800, 7, true)) {
        uint16_t type = f.size() >= 14 ? static_cast<uint16_t>(f[12] << 8 | f[13]) : 0;
        if (f.size() >= 14 && f.size() <= 1514 && type != 0x8100 && type != 0x88a8)
            frames.push_back(f);
    }
    for (const char* expression : corpus) {
        compiled c;
        compile_into(c, expression, DLT_EN10MB, SNAPLEN, 1);
        if (c.status != 0)
            continue;
        int all = packet_socket(receive_index, nullptr);
        int filtered = packet_socket(receive_index, &c.program);
        if (all < 0 || filtered < 0) {
            out->failures.push_back(std::string(expression) + ": packet sockets: " + strerror(errno));
            break;
        }
        std::map<bytes, bool> expected;
        for (const bytes& f : frames) {
            expected[f] = c.run(f) != 0;
            sendto(sender, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Once the unfiltered socket holds every frame, every frame has
        // been offered to the filtered one too.
        size_t seen = 0;
        for (const bytes& f : drain(all, 2000, frames.size(), deadline))
            seen += expected.count(f);
        std::map<bytes, bool> passed;
        for (const bytes& f : drain(filtered, 50, SIZE_MAX, deadline + std::chrono::seconds(1)))
            passed[f] = true;
        if (seen < frames.size())
            out->failures.push_back(std::string(expression) + ": only " + std::to_string(seen) + " of " +
                                    std::to_string(frames.size()) + " frames arrived");
        size_t wrong = 0;
        for (const auto& [frame, accept] : expected) {
            ++out->frames_compared;
            if (accept != (passed.count(frame) != 0) && ++wrong == 1)
                out->failures.push_back(std::string(expression) + ": the kernel " + (accept ? "dropped" : "passed") +
                                        " a frame of " + std::to_string(frame.size()) + " bytes");
        }
        close(all);
        close(filtered);
    }
    close(sender);
}

} // namespace

TEST(FilterOptimizerDifferential, KernelFiltersFramesAsTheInterpreterDoes)
{
    std::string no_root = process_test::root_unavailable("a network namespace with a veth pair needs root");
    if (!no_root.empty())
        GTEST_SKIP() << no_root;
    if (run_quietly("ip -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << process_test::not_installed("ip");
    kernel_run result;
    // The namespace belongs to that thread alone and ends with it.
    std::thread worker(kernel_comparison, &result);
    worker.join();
    if (!result.skip.empty())
        GTEST_SKIP() << result.skip;
    for (const std::string& failure : result.failures)
        ADD_FAILURE() << failure;
    EXPECT_GT(result.frames_compared, 10000u);
}
