// PIM and MSDP as routing daemons speak them: two pimd routers, each in a
// network namespace of its own and joined by a veth pair, exchange hellos,
// join the shared tree towards the RP and peer over MSDP while trawl captures
// on one end of the pair.
//
// Router 1 learns its downstream interest from a PIM join that the test sends
// on a second link, not from IGMP: pimd takes IGMP through the kernel's
// multicast routing socket, which a kernel without multicast routing lacks.
#include "tests/driver/frr_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{

using namespace driver_test;
using frames::be16;
using frames::bytes;
using frames::concat;

constexpr const char* pimd_path = "/usr/lib/frr/pimd";

// Router 1: 10.0.12.1 on v1 towards router 2, 10.0.13.1 on d1 towards the
// downstream neighbour the test plays (10.0.13.2 on d0). Router 2: 10.0.12.2
// on v2, the RP for 239.0.0.0/8. Join/prune hold time: 3.5 join/prune intervals.
// MSDP timers of seconds (keepalive 2, hold 6, connect retry 1) instead of
// the default half minute before the first connection; they must come before
// the peer, which takes them when it is made.
const std::string router1_config = "hostname r1\n"
                                   "interface v1\n"
                                   " ip pim\n"
                                   " ip pim hello 2 7\n"
                                   " ip pim drpriority 10\n"
                                   "!\n"
                                   "interface d1\n"
                                   " ip pim\n"
                                   "!\n"
                                   "ip pim rp 10.0.12.2 239.0.0.0/8\n"
                                   "ip pim join-prune-interval 5\n"
                                   "ip msdp timers 2 6 1\n"
                                   "ip msdp peer 10.0.12.2 source 10.0.12.1\n";

const std::string router2_config = "hostname r2\n"
                                   "interface v2\n"
                                   " ip pim\n"
                                   " ip pim hello 3 11\n"
                                   "!\n"
                                   "ip pim rp 10.0.12.2 239.0.0.0/8\n"
                                   "ip pim join-prune-interval 5\n"
                                   "ip msdp timers 2 6 1\n"
                                   "ip msdp peer 10.0.12.1 source 10.0.12.2\n";

bytes pim_message(uint8_t type, const bytes& body)
{
    bytes m = concat({{static_cast<uint8_t>(0x20 | type), 0, 0, 0}, body});
    const uint16_t checksum = frames::checksum(m);
    m[2] = static_cast<uint8_t>(checksum >> 8);
    m[3] = static_cast<uint8_t>(checksum);
    return m;
}

// The downstream neighbour's hello (hold time 105 s) and its (*,239.1.1.1)
// join: upstream 10.0.13.1, the RP as a wildcard, RP-tree source.
const bytes downstream_hello = pim_message(0, frames::from_hex("0001 0002 0069"));
const bytes downstream_join =
    pim_message(3, concat({frames::from_hex("0100"), frames::ipv4_address("10.0.13.1"), frames::from_hex("0001"),
                           be16(210), frames::from_hex("0100 0020"), frames::ipv4_address("239.1.1.1"),
                           frames::from_hex("0001 0000 0100 0720"), frames::ipv4_address("10.0.12.2")}));

// A child in the namespace that sends the hello and the join every second,
// for at most two minutes; stopped by its own id when the test ends.
struct downstream_neighbor {
    pid_t pid = -1;

    explicit downstream_neighbor(const std::string& name_space)
    {
        pid = fork();
        if (pid != 0)
            return;
        enter_namespace(name_space);
        int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_PIM);
        in_addr local{};
        inet_pton(AF_INET, "10.0.13.2", &local);
        if (fd < 0 || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) != 0)
            _exit(3);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, "224.0.0.13", &to.sin_addr);
        for (int i = 0; i < 120; ++i) {
            for (const bytes* m : {&downstream_hello, &downstream_join})
                sendto(fd, m->data(), m->size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            sleep(1);
        }
        _exit(0);
    }

    downstream_neighbor(const downstream_neighbor&) = delete;
    downstream_neighbor& operator=(const downstream_neighbor&) = delete;

    ~downstream_neighbor()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct PimEndToEnd : frr_routers {
    std::string name_space[3] = {"trawl-pim-1-" + std::to_string(getpid()), "trawl-pim-2-" + std::to_string(getpid()),
                                 "trawl-pim-3-" + std::to_string(getpid())};
    std::unique_ptr<downstream_neighbor> downstream;

    void SetUp() override
    {
        set_up_routers(pimd_path, {name_space[0], name_space[1], name_space[2]});
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string& r1 = name_space[0];
        const std::string& r2 = name_space[1];
        const std::string& host = name_space[2];
        run_ip({
            {"link", "add", "v1", "netns", r1, "type", "veth", "peer", "name", "v2", "netns", r2},
            {"link", "add", "d1", "netns", r1, "type", "veth", "peer", "name", "d0", "netns", host},
            {"-n", r1, "addr", "add", "10.0.12.1/24", "dev", "v1"},
            {"-n", r1, "addr", "add", "10.0.13.1/24", "dev", "d1"},
            {"-n", r2, "addr", "add", "10.0.12.2/24", "dev", "v2"},
            {"-n", host, "addr", "add", "10.0.13.2/24", "dev", "d0"},
            {"-n", r1, "link", "set", "lo", "up"},
            {"-n", r2, "link", "set", "lo", "up"},
            {"-n", r1, "link", "set", "v1", "up"},
            {"-n", r1, "link", "set", "d1", "up"},
            {"-n", r2, "link", "set", "v2", "up"},
            {"-n", host, "link", "set", "d0", "up"},
        });
        if (HasFatalFailure())
            return;
        write_router(1, "pimd", router1_config);
        if (HasFatalFailure())
            return;
        write_router(2, "pimd", router2_config);
    }

    void TearDown() override
    {
        downstream.reset();
        frr_routers::TearDown();
    }
};

// The packets of a verbose capture: each begins with its "IP (" line.
std::vector<std::string> packets_of(const std::string& out)
{
    std::vector<std::string> packets;
    size_t at = out.find("IP (");
    while (at != std::string::npos) {
        size_t next = out.find("\nIP (", at + 1);
        packets.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return packets;
}

// Waits, at most 60 seconds, until each wanted packet has been printed: a
// packet holding every text of one entry. Names the entries never seen.
std::string missing_packets(fed_run& run, const std::vector<std::vector<std::string>>& wanted)
{
    auto seen = [&](const std::vector<std::string>& texts) {
        for (const std::string& packet : packets_of(run.out)) {
            bool all = true;
            for (const std::string& t : texts)
                all = all && packet.find(t) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    };
    return missing_entries(
        run, wanted, seen, [](const std::vector<std::string>& w) { return w.front() + " ..."; }, 6);
}

TEST_F(PimEndToEnd, HellosJoinsAndMsdp)
{
    auto summary = start_capture(name_space[1], "v2", {});
    auto verbose = start_capture(name_space[1], "v2", {"-vv"});
    // Router 2 first: of two MSDP peers the one with the lower address
    // connects, and router 1 does so when its first retry timer runs out.
    for (int n : {2, 1}) {
        start_router(name_space[n - 1], n, pimd_path, "pimd");
        if (HasFatalFailure())
            return;
    }
    downstream = std::make_unique<downstream_neighbor>(name_space[2]);
    const std::string hello = "\n\tHello, cksum 0x";
    const std::string missing_details = missing_packets(
        *verbose,
        {
            {"10.0.12.1 > 224.0.0.13: PIMv2, length ", hello, " (correct)",
             "\n\t  Hold Time Option (1), length 2, Value: 7s", "\n\t  DR Priority Option (19), length 4, Value: 10"},
            {"10.0.12.2 > 224.0.0.13: PIMv2, length ", hello, " (correct)",
             "\n\t  Hold Time Option (1), length 2, Value: 11s", "\n\t  DR Priority Option (19), length 4, Value: 1\n"},
            {"10.0.12.1 > 224.0.0.13: PIMv2, length 34\n\tJoin / Prune, cksum 0x", " (correct)",
             ", upstream-neighbor: 10.0.12.2\n\t  1 group(s), holdtime: 17s"
             "\n\t    group #1: 239.1.1.1, joined sources: 1, pruned sources: 0"
             "\n\t      joined source #1: 10.0.12.2(SWR)"},
            {"10.0.12.1.", " > 10.0.12.2.639: Flags [P.]", "length 3: msdp [len 3] Keepalive"},
            {"10.0.12.2.639 > 10.0.12.1.", ": Flags [P.]", "length 3: msdp [len 3] Keepalive"},
        });
    EXPECT_EQ(missing_details, "") << verbose->out.substr(0, 20000);
    const std::string missing_summary =
        missing_from(*summary, {
                                   "10.0.12.1 > 224.0.0.13: PIMv2, Hello, length ",
                                   "10.0.12.2 > 224.0.0.13: PIMv2, Hello, length ",
                                   "10.0.12.1 > 224.0.0.13: PIMv2, Join / Prune, length 34",
                                   ", length 3: msdp Keepalive",
                               });
    EXPECT_EQ(missing_summary, "") << summary->out.substr(0, 20000);
    // Every message the daemons sent carries a checksum that verifies.
    EXPECT_EQ(verbose->out.find("(incorrect)"), std::string::npos);
}

} // namespace
