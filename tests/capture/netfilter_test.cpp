// Netfilter log and queue capture: names and group lists, the reader on
// crafted netlink datagrams, and real NFLOG and NFQUEUE captures inside a
// network namespace of the test's own.
#include "capture/netfilter.h"

#include "tests/capture/capture_fixture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <linux/netlink.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace capture_test;

struct attribute {
    uint16_t type;
    std::vector<uint8_t> value;
};

// A netlink message with its netfilter header and attributes, host order
// but for the group.
std::vector<uint8_t> netlink_message(uint16_t type, uint16_t group, const std::vector<attribute>& attributes)
{
    byte_writer w{host_is_big_endian(), {}};
    w.u32(0).u16(type).u16(0).u32(0).u32(0);
    w.u8(AF_INET).u8(0).u8(static_cast<uint8_t>(group >> 8)).u8(static_cast<uint8_t>(group));
    for (const attribute& a : attributes)
        w.u16(static_cast<uint16_t>(4 + a.value.size())).u16(a.type).raw(a.value).pad4();
    uint32_t length = static_cast<uint32_t>(w.bytes.size());
    memcpy(w.bytes.data(), &length, 4);
    return w.bytes;
}

std::vector<uint8_t> text_bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> log_message(const std::string& payload, uint16_t group = 5)
{
    return netlink_message(0x400, group, {{10, text_bytes("prefix")}, {9, text_bytes(payload)}});
}

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& messages)
{
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& m : messages)
        all.insert(all.end(), m.begin(), m.end());
    return all;
}

std::string text_of(const packet& p)
{
    return std::string(p.bytes.begin(), p.bytes.end());
}

TEST(NetfilterNames, ClaimsTheLogAndQueueNames)
{
    const std::vector<claim_row> names = {{"nflog", 1},   {"nflog:5", 1},  {"nfqueue", 1},  {"nfqueue:1,2", 1},
                                          {"nflog:a", 1}, {"nflogger", 0}, {"nfqueue5", 0}, {"nflog/1", 0},
                                          {"nf", 0},      {"eth0", 0}};
    expect_claims(netfilter_create, names);
}

TEST(NetfilterNames, GroupLists)
{
    std::string all_32 = "nflog:";
    for (int i = 1; i <= 32; ++i)
        all_32 += std::to_string(i) + ",";
    const std::string too_many = all_32 + "33";
    std::vector<uint16_t> one_to_32;
    for (uint16_t i = 1; i <= 32; ++i)
        one_to_32.push_back(i);

    struct row {
        std::string device;
        netfilter_kind kind;
        std::vector<uint16_t> groups;
        std::string error;
    };
    for (const row& r : {
             row{"nflog:5,7", NETFILTER_LOG, {5, 7}},
             row{"nflog:0x10", NETFILTER_LOG, {16}},
             row{"nfqueue:010", NETFILTER_QUEUE, {8}},
             row{"nflog:", NETFILTER_LOG, {}},
             row{"nflog", NETFILTER_LOG, {}},
             row{"nflog:5,", NETFILTER_LOG, {5}},
             row{"nfqueue:65535", NETFILTER_QUEUE, {65535}},
             row{all_32, NETFILTER_LOG, one_to_32},
             row{"nflog:65536", NETFILTER_LOG, {}, "Netfilter group range from 0 to 65535 (got 65536)"},
             row{"nflog:-1", NETFILTER_LOG, {}, "Netfilter group range from 0 to 65535 (got -1)"},
             row{"nflog:a", NETFILTER_LOG, {}, "Can't get netfilter group(s) index from nflog:a"},
             row{"nflog:5;6", NETFILTER_LOG, {}, "Can't get netfilter group(s) index from nflog:5;6"},
             row{"nfqueue5", NETFILTER_QUEUE, {}, "Can't get netfilter group(s) index from nfqueue5"},
             row{too_many, NETFILTER_LOG, {}, "Maximum 32 netfilter groups! dev: " + too_many},
         }) {
        netfilter_kind kind = NETFILTER_QUEUE;
        uint16_t groups[NETFILTER_MAX_GROUPS] = {};
        int count = -1;
        char errbuf[PCAP_ERRBUF_SIZE] = "";
        int result = netfilter_parse_device(r.device.c_str(), &kind, groups, &count, errbuf);
        if (!r.error.empty()) {
            EXPECT_EQ(result, -1) << r.device;
            EXPECT_EQ(errbuf, r.error);
            continue;
        }
        ASSERT_EQ(result, 0) << r.device << ": " << errbuf;
        EXPECT_EQ(kind, r.kind) << r.device;
        EXPECT_EQ(std::vector<uint16_t>(groups, groups + count), r.groups) << r.device;
    }

    // Activation reads the list before it opens anything.
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    pcap_t* handle = pcap_create("nflog:a", errbuf);
    ASSERT_NE(handle, nullptr) << errbuf;
    EXPECT_EQ(pcap_activate(handle), PCAP_ERROR);
    EXPECT_STREQ(pcap_error_text(handle), "Can't get netfilter group(s) index from nflog:a");
    pcap_close(handle);
}

TEST(NetfilterNames, ListsLogAndQueueDevices)
{
    pcap_interface* list = nullptr;
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    ASSERT_EQ(netfilter_list_devices(&list, errbuf), 0) << errbuf;
    std::map<std::string, std::pair<std::string, uint32_t>> found;
    for (pcap_interface* device = list; device != nullptr; device = device->next)
        found[device->name] = {device->description, device->flags};
    pcap_free_device_list(list);
    EXPECT_EQ(found["nflog"], std::make_pair(std::string("Linux netfilter log (NFLOG) interface"), uint32_t(0x30)));
    EXPECT_EQ(found["nfqueue"],
              std::make_pair(std::string("Linux netfilter queue (NFQUEUE) interface"), uint32_t(0x30)));
}

// A handle whose socket is one end of a datagram pair the test writes to.
struct NetfilterReader : ::testing::Test {
    pcap_t* handle = nullptr;
    int peer = -1;
    std::vector<packet> packets;

    void open_reader(netfilter_kind kind, int snaplen = 0)
    {
        char errbuf[PCAP_ERRBUF_SIZE] = "";
        int claimed = 0;
        handle = netfilter_create(kind == NETFILTER_LOG ? "nflog" : "nfqueue", errbuf, &claimed);
        ASSERT_NE(handle, nullptr) << errbuf;
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
        handle->descriptor = pair[0];
        peer = pair[1];
        handle->snapshot = snaplen;
        ASSERT_EQ(netfilter_prepare_reading(handle, kind), 0) << pcap_error_text(handle);
        handle->activated = 1;
        // A receive the test did not expect fails instead of waiting.
        ASSERT_EQ(pcap_set_nonblocking(handle, 1, errbuf), 0) << errbuf;
    }

    void TearDown() override
    {
        if (handle != nullptr)
            pcap_close(handle);
        if (peer >= 0)
            close(peer);
    }

    void send_datagram(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    int read(int count) { return pcap_read_packets(handle, count, collect_packet, &packets); }

    std::string error() const { return pcap_error_text(handle); }
};

TEST_F(NetfilterReader, AReceiveServesSeveralReads)
{
    open_reader(NETFILTER_LOG);
    EXPECT_EQ(pcap_datalink(handle), DLT_NFLOG);
    const std::vector<uint8_t> first = log_message("first");
    send_datagram(joined({first, log_message("second"), log_message("third")}));

    ASSERT_EQ(read(2), 2) << error();
    ASSERT_EQ(read(2), 1) << "the third message without receiving again";
    ASSERT_EQ(packets.size(), 3u);
    // The whole log message after the netlink header.
    EXPECT_EQ(packets[0].bytes, std::vector<uint8_t>(first.begin() + 16, first.end()));
    EXPECT_EQ(packets[0].header.captured_length, first.size() - 16);
    EXPECT_EQ(packets[0].header.original_length, first.size() - 16);
    EXPECT_GT(packets[0].header.seconds, 0);

    EXPECT_EQ(read(2), PCAP_ERROR) << "now the socket is read, and it is empty";
    EXPECT_EQ(error(), "Can't receive packet: Resource temporarily unavailable");

    pcap_statistics statistics = {};
    ASSERT_EQ(pcap_stats(handle, &statistics), 0);
    EXPECT_EQ(statistics.received, 3u);
    EXPECT_EQ(statistics.dropped, 0u);
}

TEST_F(NetfilterReader, UnderIPv4OnlyThePayloadIsDelivered)
{
    open_reader(NETFILTER_LOG);
    ASSERT_EQ(pcap_set_datalink(handle, DLT_IPV4), 0) << error();
    EXPECT_EQ(pcap_set_datalink(handle, DLT_EN10MB), -1);
    int* list = nullptr;
    ASSERT_EQ(pcap_list_datalinks(handle, &list), 2);
    EXPECT_EQ(list[0], DLT_NFLOG);
    EXPECT_EQ(list[1], DLT_IPV4);
    pcap_free_datalinks(list);

    send_datagram(joined({
        log_message("one"),
        netlink_message(0x400, 5, {{10, text_bytes("no payload")}}),
        netlink_message(NLMSG_DONE, 0, {}),
        netlink_message(0x400, 5, {{0x8009, text_bytes("flagged type")}}),
        netlink_message(0x400, 5, {{9, text_bytes("two")}, {2, {0, 1}}}),
    }));
    ASSERT_EQ(read(-1), 3) << error();
    EXPECT_EQ(text_of(packets[0]), "one");
    EXPECT_EQ(text_of(packets[1]), "flagged type");
    EXPECT_EQ(text_of(packets[2]), "two");
    EXPECT_EQ(packets[2].header.captured_length, 3u);
}

TEST_F(NetfilterReader, QueuedPacketsAreReadFromTheirPayload)
{
    open_reader(NETFILTER_QUEUE);
    EXPECT_EQ(pcap_datalink(handle), DLT_IPV4);
    send_datagram(netlink_message(0x300, 3, {{1, {0, 0, 0, 42, 8, 0, 3}}, {10, text_bytes("queued")}}));
    // The verdict cannot reach a socket pair; the packet is delivered anyway.
    ASSERT_EQ(read(-1), 1) << error();
    EXPECT_EQ(text_of(packets[0]), "queued");
}

TEST_F(NetfilterReader, DamagedMessages)
{
    open_reader(NETFILTER_LOG);
    std::vector<uint8_t> cut = log_message("a payload that is cut");
    cut.resize(24);
    send_datagram(cut);
    EXPECT_EQ(read(-1), PCAP_ERROR);
    EXPECT_EQ(error(), "Message truncated: (got: " + std::to_string(24) +
                           ") (nlmsg_len: " + std::to_string(log_message("a payload that is cut").size()) + ")");

    // The damaged datagram is dropped: the next read receives.
    send_datagram(log_message("after"));
    EXPECT_EQ(read(-1), 1) << error();

    ASSERT_EQ(pcap_set_datalink(handle, DLT_IPV4), 0);
    std::vector<uint8_t> short_message = {16, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (host_is_big_endian())
        short_message = {0, 0, 0, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    send_datagram(short_message);
    EXPECT_EQ(read(-1), PCAP_ERROR);
    EXPECT_EQ(error(), "Malformed message: (nlmsg_len: 16)");
}

TEST_F(NetfilterReader, ABreakFromTheCallbackKeepsTheRestOfTheDatagram)
{
    open_reader(NETFILTER_LOG);
    send_datagram(joined({log_message("1"), log_message("2"), log_message("3")}));
    auto breaking = [](void* user, const pcap_packet_header* header, const uint8_t* bytes) {
        auto* self = static_cast<NetfilterReader*>(user);
        collect_packet(&self->packets, header, bytes);
        pcap_breakloop(self->handle);
    };
    EXPECT_EQ(pcap_read_packets(handle, -1, breaking, this), 1);
    EXPECT_EQ(read(-1), PCAP_ERROR_BREAK);
    EXPECT_EQ(handle->break_loop, 0);
    EXPECT_EQ(read(-1), 2) << error();
    EXPECT_EQ(packets.size(), 3u);
}

TEST_F(NetfilterReader, ASmallSnapshotStillReceivesWholeDatagrams)
{
    open_reader(NETFILTER_LOG, 100);
    EXPECT_EQ(pcap_snapshot(handle), 100);
    EXPECT_GE(handle->buffer_size, NETFILTER_RECEIVE_MINIMUM);
    const std::string big(300, 'x');
    send_datagram(joined({log_message(big), log_message(big), log_message(big)}));
    EXPECT_EQ(read(-1), 3) << error();
}

TEST_F(NetfilterReader, TheFilterRunsOnThePacket)
{
    open_reader(NETFILTER_LOG);
    ASSERT_EQ(pcap_set_datalink(handle, DLT_IPV4), 0);
    // Keep packets whose first byte is 'k'.
    bpf_instruction keep_k[] = {
        {BPF_LD | BPF_B | BPF_ABS, 0, 0, 0},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 'k'},
        {BPF_RET | BPF_K, 0, 0, 262144},
        {BPF_RET | BPF_K, 0, 0, 0},
    };
    filter_program program = {4, keep_k};
    ASSERT_EQ(pcap_setfilter(handle, &program), 0);
    send_datagram(joined({log_message("drop"), log_message("keep"), log_message("dropped too")}));
    ASSERT_EQ(read(-1), 1);
    EXPECT_EQ(text_of(packets[0]), "keep");
    pcap_statistics statistics = {};
    ASSERT_EQ(pcap_stats(handle, &statistics), 0);
    EXPECT_EQ(statistics.received, 1u);
}

TEST_F(NetfilterReader, HandleOperationsAndCleanup)
{
    open_reader(NETFILTER_QUEUE);
    EXPECT_EQ(pcap_inject_packet(handle, "x", 1), -1);
    EXPECT_EQ(error(), "Packet injection is not supported on netfilter devices");
    EXPECT_EQ(pcap_setdirection(handle, PCAP_DIRECTION_IN), -1);
    EXPECT_EQ(error(), "Setting direction is not supported on this device");
    handle->cleanup_op(handle);
    handle->cleanup_op(handle);
    EXPECT_EQ(handle->descriptor, -1);
    EXPECT_EQ(handle->buffer, nullptr);
}

// --- Real captures ---------------------------------------------------------

const char* find_command(std::initializer_list<const char*> paths)
{
    for (const char* path : paths)
        if (access(path, X_OK) == 0)
            return path;
    return nullptr;
}

const char* nft_command()
{
    return find_command({"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"});
}

using clock_type = std::chrono::steady_clock;
constexpr auto wait_limit = std::chrono::seconds(5);

// Logs UDP to port 9999 (group 5) and 9997 (group 7).
const char* ruleset = R"(table ip trawl_test {
    chain output {
        type filter hook output priority 0; policy accept;
        udp dport 9999 log group 5
        udp dport 9997 log group 7
    }
}
)";

struct NetfilterLive : ::testing::Test {
    int home = -1; // the namespace the test process came from
    pcap_t* handle = nullptr;
    int sender = -1;
    int receiver = -1;

    void SetUp() override
    {
        std::string no_root = process_test::root_unavailable("netfilter capture in a network namespace needs root");
        if (!no_root.empty())
            GTEST_SKIP() << no_root;
        const char* nft = nft_command();
        if (nft == nullptr)
            GTEST_SKIP() << process_test::not_installed("nft");
        home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(home, 0);
        if (unshare(CLONE_NEWNET) != 0)
            GTEST_SKIP() << "cannot create a network namespace: " << strerror(errno);
        bring_loopback_up();
        process_test::result loaded = process_test::run(nft, {"-f", "/dev/stdin"}, {.stdin_text = ruleset});
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(sender, 0);
    }

    void TearDown() override
    {
        if (handle != nullptr)
            pcap_close(handle);
        for (int descriptor : {sender, receiver})
            if (descriptor >= 0)
                close(descriptor);
        if (home >= 0) {
            EXPECT_EQ(setns(home, CLONE_NEWNET), 0);
            close(home);
        }
    }

    void bring_loopback_up()
    {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(s, 0);
        ifreq request = {};
        strcpy(request.ifr_name, "lo");
        ASSERT_EQ(ioctl(s, SIOCGIFFLAGS, &request), 0);
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ASSERT_EQ(ioctl(s, SIOCSIFFLAGS, &request), 0);
        close(s);
    }

    void open_capture(const char* device, int snaplen = 0)
    {
        char errbuf[PCAP_ERRBUF_SIZE] = "";
        handle = pcap_create(device, errbuf);
        ASSERT_NE(handle, nullptr) << errbuf;
        if (snaplen != 0)
            pcap_set_snaplen(handle, snaplen);
        ASSERT_EQ(pcap_activate(handle), 0) << pcap_error_text(handle);
        EXPECT_EQ(fcntl(pcap_descriptor(handle), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }

    void send_to(uint16_t port, const std::string& text)
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(sender, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(text.size()))
            << strerror(errno);
    }

    void listen_on(uint16_t port)
    {
        receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    }

    // Queues UDP to port 9998 on queue 3. Kernels without the nftables queue
    // expression still queue through the iptables target.
    bool add_queue_rule(std::string* why)
    {
        process_test::result nft = process_test::run(
            nft_command(), {"add", "rule", "ip", "trawl_test", "output", "udp", "dport", "9998", "queue", "num", "3"});
        if (nft.status == 0)
            return true;
        const char* iptables = find_command({"/usr/sbin/iptables", "/sbin/iptables", "/usr/bin/iptables"});
        if (iptables == nullptr) {
            *why = "the kernel refuses the nftables queue rule (" + nft.err + ") and " +
                   process_test::not_installed("iptables");
            return false;
        }
        process_test::result legacy = process_test::run(
            iptables, {"-A", "OUTPUT", "-p", "udp", "--dport", "9998", "-j", "NFQUEUE", "--queue-num", "3"});
        *why = "neither nft nor iptables could add a queue rule: " + nft.err + legacy.err;
        return legacy.status == 0;
    }

    // Reads until `want` packets arrived or the wait limit passed.
    std::vector<packet> capture(size_t want)
    {
        std::vector<packet> got;
        const auto deadline = clock_type::now() + wait_limit;
        while (got.size() < want && clock_type::now() < deadline) {
            pollfd ready = {pcap_selectable_descriptor(handle), POLLIN, 0};
            if (poll(&ready, 1, 100) != 1)
                continue;
            int result = pcap_read_packets(handle, -1, collect_packet, &got);
            EXPECT_GE(result, 0) << pcap_error_text(handle);
            if (result < 0)
                break;
        }
        return got;
    }

    // The datagrams that reached the receiver within the wait.
    std::vector<std::string> received(size_t want, std::chrono::milliseconds limit = wait_limit)
    {
        std::vector<std::string> got;
        const auto deadline = clock_type::now() + limit;
        while (got.size() < want && clock_type::now() < deadline) {
            pollfd ready = {receiver, POLLIN, 0};
            if (poll(&ready, 1, 50) != 1)
                continue;
            char data[2048];
            ssize_t n = recv(receiver, data, sizeof data, 0);
            if (n > 0)
                got.emplace_back(data, static_cast<size_t>(n));
        }
        return got;
    }
};

// The IPv4 datagram's UDP destination port and payload.
struct udp_view {
    uint16_t port = 0;
    std::string payload;
};

udp_view udp_in(const uint8_t* ip, size_t length)
{
    udp_view view;
    if (length < 20 || ip[0] >> 4 != 4 || ip[9] != IPPROTO_UDP)
        return view;
    size_t header = (ip[0] & 0x0F) * 4u;
    if (length < header + 8)
        return view;
    view.port = static_cast<uint16_t>(ip[header + 2] << 8 | ip[header + 3]);
    view.payload.assign(reinterpret_cast<const char*>(ip + header + 8), length - header - 8);
    return view;
}

// The payload attribute of a log message as captured under NFLOG.
udp_view udp_in_log_message(const packet& p, uint16_t* group)
{
    *group = static_cast<uint16_t>(p.bytes[2] << 8 | p.bytes[3]);
    size_t at = 4;
    while (at + 4 <= p.bytes.size()) {
        uint16_t length;
        uint16_t type;
        memcpy(&length, &p.bytes[at], 2);
        memcpy(&type, &p.bytes[at + 2], 2);
        if (length < 4 || at + length > p.bytes.size())
            break;
        if ((type & 0x7FFF) == 9)
            return udp_in(&p.bytes[at + 4], length - 4u);
        at += (length + 3u) & ~3u;
    }
    return {};
}

TEST_F(NetfilterLive, LoggedPacketsArriveAsLogMessagesOrAsIPv4)
{
    open_capture("nflog:5,7");
    EXPECT_EQ(pcap_datalink(handle), DLT_NFLOG);
    send_to(9999, "logged-0");
    send_to(9997, "logged-1");
    send_to(9999, "logged-2");

    std::vector<packet> got = capture(3);
    ASSERT_EQ(got.size(), 3u);
    std::map<std::string, uint16_t> groups;
    for (const packet& p : got) {
        EXPECT_EQ(p.bytes[0], AF_INET);
        EXPECT_EQ(p.header.captured_length, p.header.original_length);
        uint16_t group = 0;
        udp_view udp = udp_in_log_message(p, &group);
        groups[udp.payload] = group;
        EXPECT_EQ(udp.port, group == 5 ? 9999 : 9997);
    }
    EXPECT_EQ(groups, (std::map<std::string, uint16_t>{{"logged-0", 5}, {"logged-1", 7}, {"logged-2", 5}}));

    ASSERT_EQ(pcap_set_datalink(handle, DLT_IPV4), 0);
    send_to(9999, "as-ipv4");
    got = capture(1);
    ASSERT_EQ(got.size(), 1u);
    udp_view udp = udp_in(got[0].bytes.data(), got[0].bytes.size());
    EXPECT_EQ(udp.port, 9999);
    EXPECT_EQ(udp.payload, "as-ipv4");

    pcap_statistics statistics = {};
    ASSERT_EQ(pcap_stats(handle, &statistics), 0);
    EXPECT_EQ(statistics.received, 4u);
}

// The kernel gathers log messages into one datagram; a small snapshot length
// must not cut it.
TEST_F(NetfilterLive, ASmallSnapshotLengthKeepsBatchedLogMessages)
{
    open_capture("nflog:5", 100);
    const std::string payload(200, 'p');
    for (int i = 0; i < 5; ++i)
        send_to(9999, payload);
    std::vector<packet> got = capture(5);
    ASSERT_EQ(got.size(), 5u);
    for (const packet& p : got) {
        uint16_t group = 0;
        udp_view udp = udp_in_log_message(p, &group);
        EXPECT_EQ(udp.port, 9999);
        EXPECT_EQ(udp.payload.size(), 100u - 28u) << "the copy range is the snapshot length";
    }
}

TEST_F(NetfilterLive, QueuedPacketsAreDeliveredAndFlowOn)
{
    std::string why;
    if (!add_queue_rule(&why))
        GTEST_SKIP() << why;
    listen_on(9998);
    open_capture("nfqueue:3");
    EXPECT_EQ(pcap_datalink(handle), DLT_IPV4);
    for (int i = 0; i < 3; ++i)
        send_to(9998, "queued-" + std::to_string(i));
    EXPECT_TRUE(received(1, std::chrono::milliseconds(300)).empty()) << "held in the queue until a verdict";

    std::vector<packet> got = capture(3);
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        udp_view udp = udp_in(got[i].bytes.data(), got[i].bytes.size());
        EXPECT_EQ(udp.port, 9998);
        EXPECT_EQ(udp.payload, "queued-" + std::to_string(i));
    }
    EXPECT_EQ(received(3), (std::vector<std::string>{"queued-0", "queued-1", "queued-2"}));

    // Packets the filter rejects get their verdict too.
    bpf_instruction reject[] = {{BPF_RET | BPF_K, 0, 0, 0}};
    filter_program program = {1, reject};
    ASSERT_EQ(pcap_setfilter(handle, &program), 0);
    send_to(9998, "filtered-0");
    send_to(9998, "filtered-1");
    std::vector<std::string> passed;
    std::vector<packet> delivered;
    const auto deadline = clock_type::now() + wait_limit;
    while (passed.size() < 2 && clock_type::now() < deadline) {
        pollfd ready = {pcap_selectable_descriptor(handle), POLLIN, 0};
        if (poll(&ready, 1, 50) == 1) {
            ASSERT_GE(pcap_read_packets(handle, -1, collect_packet, &delivered), 0) << pcap_error_text(handle);
        }
        for (const std::string& text : received(2 - passed.size(), std::chrono::milliseconds(10)))
            passed.push_back(text);
    }
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(passed, (std::vector<std::string>{"filtered-0", "filtered-1"}));
}

} // namespace
