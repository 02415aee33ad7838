// Layer-2 and time protocols as real daemons send them, each on a veth pair
// between two network namespaces with trawl capturing on one end: CDP from
// lldpd, PTP from a master and a slave ptp4l (over Ethernet and over UDP) and
// AoE query-config answers from vblade.
#include "tests/driver/daemon_fixture.h"

#include <memory>

namespace
{

using namespace driver_test;

constexpr const char* first_mac = "02:00:00:00:00:0a";
constexpr const char* second_mac = "02:00:00:00:00:0b";

struct Layer2EndToEnd : namespace_pair {
    Layer2EndToEnd() : namespace_pair("trawl-l2") {}

    void SetUp() override
    {
        namespace_pair::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        make_pair({
            {"-n", first_ns, "link", "set", "vA", "address", first_mac},
            {"-n", second_ns, "link", "set", "vB", "address", second_mac},
            {"-n", first_ns, "addr", "add", "192.0.2.1/24", "dev", "vA"},
            {"-n", second_ns, "addr", "add", "192.0.2.2/24", "dev", "vB"},
        });
    }

    // Waits, three ten-second rounds at most (a loaded machine is slow to
    // start daemons), until the normalised output holds every text.
    static void expect_printed(fed_run& capture, const std::vector<std::string>& texts,
                               const std::vector<replacement>& patterns)
    {
        auto missing = [&] {
            const std::string out = normalize(capture.out, patterns);
            for (const std::string& text : texts)
                if (out.find(text) == std::string::npos)
                    return text;
            return std::string();
        };
        for (int round = 0; round < 3 && !missing().empty(); ++round)
            capture.wait_for([&] { return missing().empty(); });
        const std::string left = missing();
        EXPECT_TRUE(left.empty()) << "missing:\n" << left << "\nin:\n" << normalize(capture.out, patterns);
    }
};

// CDP: lldpd sends version 2 on the first end and version 1 on the second.

struct cdp_agent {
    std::string system_name;
    std::string interface;
    std::string address;
    int hold; // advertisements a neighbour keeps: the TTL in seconds at one a second
    std::vector<std::string> options;
};

// Version 2 only, with a platform name of its own; version 1 always, and
// version 2 as well once it hears a version 2 neighbour.
const cdp_agent left_agent = {"trawl-left", "vA", "192.0.2.1", 3, {"-ccccc", "-P", "trawl-platform"}};
const cdp_agent right_agent = {"trawl-right", "vB", "192.0.2.2", 2, {"-cc"}};

const std::vector<replacement> cdp_patterns = {
    {"checksum: 0x[0-9a-f]{4}", "checksum: 0xSUM"},
    {", length [0-9]+\n", ", length N\n"},
};

TEST_F(Layer2EndToEnd, CdpFromLldpd)
{
    REQUIRE_PROGRAM(lldpd, "/usr/sbin/lldpd", "/usr/bin/lldpd", "/sbin/lldpd");
    auto verbose = start_capture(second_ns, "vB", {"-v", "ether", "dst", "01:00:0c:cc:cc:cc"});
    auto brief = start_capture(first_ns, "vA", {"ether", "dst", "01:00:0c:cc:cc:cc"});
    for (const cdp_agent& a : {left_agent, right_agent}) {
        const std::string config = directory + "/" + a.system_name + ".conf";
        frames::write_file(config, frames::text("configure system hostname " + a.system_name +
                                                "\nconfigure lldp tx-interval 1\nconfigure lldp tx-hold " +
                                                std::to_string(a.hold) + "\nconfigure lldp portidsubtype ifname\n"));
        const std::string socket = directory + "/" + a.system_name + ".socket";
        std::vector<std::string> command = {lldpd,  "-d", "-u",        socket, "-O",
                                            config, "-I", a.interface, "-m",   a.address};
        command.insert(command.end(), a.options.begin(), a.options.end());
        start_daemon(a.interface == "vA" ? first_ns : second_ns, command, a.system_name);
    }

    expect_printed(*verbose,
                   {
                       "CDPv2, ttl: 3s, checksum: 0xSUM (unverified), length N\n"
                       "\tDevice-ID (0x01), value length: 10 bytes: 'trawl-left'\n"
                       "\tAddress (0x02), value length: 13 bytes: IPv4 (1) 192.0.2.1\n"
                       "\tPort-ID (0x03), value length: 2 bytes: 'vA'\n"
                       "\tCapability (0x04), value length: 4 bytes: (0x",
                       "\n\tPlatform (0x06), value length: 14 bytes: 'trawl-platform'\n",
                       "CDPv1, ttl: 2s, checksum: 0xSUM (unverified), length N\n"
                       "\tDevice-ID (0x01), value length: 11 bytes: 'trawl-right'\n"
                       "\tAddress (0x02), value length: 13 bytes: IPv4 (1) 192.0.2.2\n"
                       "\tPort-ID (0x03), value length: 2 bytes: 'vB'\n"
                       "\tCapability (0x04), value length: 4 bytes: (0x",
                   },
                   cdp_patterns);
    expect_printed(*brief,
                   {
                       "CDPv2, ttl: 3s, Device-ID 'trawl-left', length N\n",
                       "CDPv1, ttl: 2s, Device-ID 'trawl-right', length N\n",
                   },
                   cdp_patterns);
}

// PTP: a master and a slave-only ptp4l with software time stamps. Neither
// touches the system clock: the slave runs free.

std::string ptp_config(const std::string& directory, const std::string& name, const char* identity, int priority)
{
    return "[global]\n"
           "domainNumber 24\n"
           "priority1 " +
           std::to_string(priority) +
           "\n"
           "priority2 20\n"
           "clockIdentity " +
           identity +
           "\n"
           "free_running 1\n"
           "logAnnounceInterval -2\n"
           "logSyncInterval -2\n"
           "logMinDelayReqInterval -2\n"
           "uds_address " +
           directory + "/" + name + ".uds\n";
}

// The common header as printed for the master (port identity ...0e01) or the
// slave (...0e02), from the length to the control field.
std::string ptp_head(const char* type, int length, const char* flags, bool master, const char* control)
{
    return std::string("PTPv2, majorSdoId : 0x0, msg type : ") + type + ", length : " + std::to_string(length) +
           ", domain : 24, reserved1 : 0, Flags [" + flags +
           "], NS correction : 0, sub NS correction : 0, reserved2 : 0, clock identity : 0x8a0b0cfffe0d0e0" +
           (master ? "1" : "2") + ", port id : 1, seq id : N, control : " + control;
}

const std::vector<replacement> ptp_patterns = {
    {"seq id : [0-9]+", "seq id : N"},
    {"[0-9]+ seconds(,?) [0-9]+ nanoseconds", "S seconds$1 N nanoseconds"},
};

struct ptp_transport {
    const char* option;
    std::vector<std::string> filter;
    // What precedes the PTP text of each kind of message: at -v the IPv4
    // header has a line of its own and the ports begin the next.
    std::string event_from_master;
    std::string general_from_master;
    std::string event_from_slave;
};

void run_ptp(Layer2EndToEnd& t, const ptp_transport& transport)
{
    const char* ptp4l = find_program({"/usr/sbin/ptp4l", "/usr/bin/ptp4l", "/sbin/ptp4l"});
    if (ptp4l == nullptr)
        GTEST_SKIP() << process_test::not_installed("ptp4l");
    std::vector<std::string> options = {"-v"};
    options.insert(options.end(), transport.filter.begin(), transport.filter.end());
    auto capture = t.start_capture(t.second_ns, "vB", options);
    const std::string master_config = t.directory + "/master.cfg";
    const std::string slave_config = t.directory + "/slave.cfg";
    frames::write_file(master_config, frames::text(ptp_config(t.directory, "master", "8a0b0c.fffe.0d0e01", 10)));
    frames::write_file(slave_config, frames::text(ptp_config(t.directory, "slave", "8a0b0c.fffe.0d0e02", 200)));
    t.start_daemon(t.first_ns, {ptp4l, transport.option, "-S", "-q", "-m", "-f", master_config, "-i", "vA"}, "master");
    t.start_daemon(t.second_ns, {ptp4l, transport.option, "-S", "-s", "-q", "-m", "-f", slave_config, "-i", "vB"},
                   "slave");

    Layer2EndToEnd::expect_printed(
        *capture,
        {
            transport.general_from_master + ptp_head("announce msg", 64, "none", true, "5 (Other)") +
                ", log message interval : 254, originTimeStamp : S seconds N nanoseconds, origin cur utc :37"
                ", rsvd : 0, gm priority_1 : 10, gm clock class : 248, gm clock accuracy : 254"
                ", gm clock variance : 65535, gm priority_2 : 20, gm clock id : 0x8a0b0cfffe0d0e01"
                ", steps removed : 0, time source : 0xa0\n",
            transport.event_from_master + ptp_head("sync msg", 44, "two step", true, "0 (Sync)") +
                ", log message interval : 254, originTimeStamp : S seconds, N nanoseconds\n",
            transport.general_from_master + ptp_head("follow up msg", 44, "none", true, "2 (Follow_Up)") +
                ", log message interval : 254, preciseOriginTimeStamp : S seconds, N nanoseconds\n",
            transport.event_from_slave + ptp_head("delay req msg", 44, "none", false, "1 (Delay_Req)") +
                ", log message interval : 127, originTimeStamp : S seconds, N nanoseconds\n",
            transport.general_from_master + ptp_head("delay resp msg", 54, "none", true, "3 (Delay_Resp)") +
                ", log message interval : 254, receiveTimeStamp : S seconds, N nanoseconds"
                ", port identity : 0x8a0b0cfffe0d0e02, port id : 1\n",
        },
        ptp_patterns);
}

TEST_F(Layer2EndToEnd, PtpOverEthernet)
{
    run_ptp(*this, {"-2", {"ether", "proto", "0x88f7"}, "", "", ""});
}

TEST_F(Layer2EndToEnd, PtpOverUdp)
{
    run_ptp(*this, {"-4",
                    {"udp", "port", "319", "or", "udp", "port", "320"},
                    "    192.0.2.1.319 > 224.0.1.129.319: ",
                    "    192.0.2.1.320 > 224.0.1.129.320: ",
                    "    192.0.2.2.319 > 224.0.1.129.319: "});
}

// AoE: vblade exports a file as shelf 7, slot 3 with 16 buffers; the test
// broadcasts query-config commands that set and then read its config string.

frames::bytes aoe_query(uint32_t tag, uint8_t config_command, const std::string& config)
{
    const frames::bytes header = {0x10,
                                  0x00,
                                  0xff,
                                  0xff,
                                  0xff,
                                  0x01,
                                  static_cast<uint8_t>(tag >> 24),
                                  static_cast<uint8_t>(tag >> 16),
                                  static_cast<uint8_t>(tag >> 8),
                                  static_cast<uint8_t>(tag)};
    const frames::bytes arguments = {
        0, 0, 0, 0, 0, static_cast<uint8_t>(0x10 | config_command), 0, static_cast<uint8_t>(config.size())};
    return frames::ethernet({.source = first_mac, .destination = "ff:ff:ff:ff:ff:ff", .type = 0x88a2},
                            frames::concat({header, arguments, frames::text(config)}));
}

TEST_F(Layer2EndToEnd, AoeQueryConfigAnsweredByVblade)
{
    REQUIRE_PROGRAM(vblade, "/usr/sbin/vblade", "/usr/bin/vblade", "/sbin/vblade");
    const std::string disk = directory + "/disk";
    frames::write_file(disk, frames::bytes(1 << 20, 0));
    auto capture = start_capture(first_ns, "vA", {"-v", "ether", "proto", "0x88a2"});
    start_daemon(second_ns, {vblade, "-b", "16", "7", "3", "vB", disk}, "vblade");

    // Until vblade listens, queries go unanswered: they are sent again every
    // 200 ms, for 20 seconds at most.
    const frames::bytes set = aoe_query(0x7472a001, 3, "trawl-e2e");
    const frames::bytes read = aoe_query(0x7472a002, 0, "");
    pid_t sender = fork();
    if (sender == 0) {
        packet_out out = packet_out_in(first_ns, "vA");
        for (int i = 0; i < 100; ++i) {
            if (!out.send(set) || !out.send(read))
                _exit(4);
            usleep(200000);
        }
        _exit(0);
    }
    ASSERT_GT(sender, 0);

    const std::string answer_head =
        "AoE length 27, Ver 1, Flags: [Response]\n\tMajor: 0x0007, Minor: 0x03, Command: Query Config Information, ";
    const std::string answer_tail = "\tBuffer Count: 16, Firmware Version: N, Sector Count: N, AoE: 1, CCmd: ";
    expect_printed(*capture,
                   {
                       "AoE length 27, Ver 1, Flags: [none]\n\tMajor: 0xffff, Minor: 0xff, Command: Query Config "
                       "Information, Tag: 0x7472a001\n\tBuffer Count: 0, Firmware Version: N, Sector Count: N, "
                       "AoE: 1, CCmd: set config string\n\tConfig String (length 9): trawl-e2e\n",
                       answer_head + "Tag: 0x7472a001\n" + answer_tail +
                           "set config string\n\tConfig String (length 9): trawl-e2e\n",
                       answer_head + "Tag: 0x7472a002\n" + answer_tail +
                           "read config string\n\tConfig String (length 9): trawl-e2e\n",
                   },
                   {
                       {"Firmware Version: [0-9]+", "Firmware Version: N"},
                       {"Sector Count: [0-9]+, AoE", "Sector Count: N, AoE"},
                   });
    kill(sender, SIGKILL);
    int status = 0;
    waitpid(sender, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
}

} // namespace
