// LLDP as a real agent sends it: lldpd on both ends of a veth pair, each end
// in a network namespace of its own, and trawl capturing on the second end.
#include "tests/driver/live_fixture.h"

#include <memory>

namespace
{

using namespace driver_test;

struct agent_fields {
    std::string chassis_id;
    std::string system_name;
    int hold; // advertisements a neighbour keeps: the TTL in seconds at one a second
};

// Commands lldpd hands its control tool at start-up: a locally assigned
// chassis id, the interface name as port id, one advertisement a second.
std::string agent_config(const agent_fields& f)
{
    return "configure system hostname " + f.system_name + "\n" + "configure system chassisid " + f.chassis_id + "\n" +
           "configure lldp tx-interval 1\n"
           "configure lldp tx-hold " +
           std::to_string(f.hold) + "\n" + "configure lldp portidsubtype ifname\n";
}

// The basic TLVs trawl prints at -v for the agent's advertisement on `port`.
std::string advertisement_text(const agent_fields& f, const std::string& port)
{
    return "\n\tChassis ID TLV (1), length " + std::to_string(f.chassis_id.size() + 1) +
           "\n\t  Subtype Local (7): " + f.chassis_id + "\n\tPort ID TLV (2), length " +
           std::to_string(port.size() + 1) + "\n\t  Subtype Interface Name (5): " + port +
           "\n\tTime to Live TLV (3), length 2: TTL " + std::to_string(f.hold) + "s" +
           "\n\tSystem Name TLV (5), length " + std::to_string(f.system_name.size()) + ": " + f.system_name + "\n";
}

const agent_fields left_agent = {"chassis-left", "trawl-left", 3};
const agent_fields right_agent = {"chassis-right", "trawl-right", 4};

struct LldpEndToEnd : namespace_pair {
    const char* lldpd = nullptr;
    std::vector<std::unique_ptr<fed_run>> agents;

    LldpEndToEnd() : namespace_pair("trawl-lldp") {}

    void SetUp() override
    {
        namespace_pair::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        lldpd = find_program({"/usr/sbin/lldpd", "/usr/bin/lldpd", "/sbin/lldpd"});
        if (lldpd == nullptr)
            GTEST_SKIP() << process_test::not_installed("lldpd");
        make_pair({});
    }

    void TearDown() override
    {
        // Each agent is asked to stop by its own process id; one that does
        // not within five seconds is killed when its record goes.
        for (const std::unique_ptr<fed_run>& agent : agents) {
            kill(agent->pid, SIGTERM);
            for (int i = 0; i < 50; ++i) {
                if (waitpid(agent->pid, nullptr, WNOHANG) == agent->pid) {
                    agent->pid = -1;
                    break;
                }
                usleep(100000);
            }
        }
        agents.clear();
        namespace_pair::TearDown();
    }

    void start_agent(const std::string& name_space, const std::string& interface, const agent_fields& fields)
    {
        const std::string config = directory + "/" + fields.system_name + ".conf";
        frames::write_file(config, frames::text(agent_config(fields)));
        agents.push_back(std::make_unique<fed_run>(
            ip,
            in_namespace(name_space, {lldpd, "-d", "-u", directory + "/" + fields.system_name + ".socket", "-O", config,
                                      "-I", interface}),
            false));
    }
};

TEST_F(LldpEndToEnd, BothAgentsAdvertisements)
{
    auto capture = std::make_unique<fed_run>(
        ip, in_namespace(second_ns, {TRAWL_BINARY, "-l", "-n", "-t", "-v", "-i", "vB", "ether proto 0x88cc"}), false);
    ASSERT_TRUE(capture->read_error_until("listening on vB")) << capture->err;
    start_agent(first_ns, "vA", left_agent);
    start_agent(second_ns, "vB", right_agent);

    const std::vector<std::string> texts = {
        advertisement_text(left_agent, "vA"),
        advertisement_text(right_agent, "vB"),
    };
    auto all_printed = [&] {
        for (const std::string& text : texts)
            if (capture->out.find(text) == std::string::npos)
                return false;
        return true;
    };
    // Ten seconds a round, three rounds at most: a loaded machine is slow to
    // start the agents.
    for (int round = 0; round < 3 && !all_printed(); ++round)
        capture->wait_for(all_printed);
    for (const std::string& text : texts)
        EXPECT_NE(capture->out.find(text), std::string::npos) << "missing:\n" << text << "\nin:\n" << capture->out;
    // Every advertisement starts its own line and ends with the End TLV.
    EXPECT_EQ(capture->out.rfind("LLDP, length ", 0), 0u) << capture->out;
    EXPECT_NE(capture->out.find("\n\tEnd TLV (0), length 0\n"), std::string::npos) << capture->out;
}

} // namespace
