// An IKEv2 exchange between two strongSwan daemons in namespaces of their
// own, captured live by trawl: the SPIs, exchange types and payload lists it
// prints must be those of the exchange the daemons report.
#include "tests/driver/live_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace driver_test
{
namespace
{

constexpr const char* charon = "/usr/lib/ipsec/charon";

// Runs one daemon in a mount namespace of its own (its pid file and control
// socket live under /run), loads the connection, and on the initiating side
// brings it up and lists the SAs; the responding side says when it is ready
// and waits for the test to say it is done. The daemon's pid goes to <dir>/charon.pid
// so that the test can end it whatever happens to the script.
constexpr const char* side_script = R"(d="$1"; side="$2"
mount -t tmpfs none /run || exit 2
STRONGSWAN_CONF="$d/strongswan.conf" "$3" > "$d/charon.log" 2>&1 &
pid=$!
echo $pid > "$d/charon.pid"
trap 'kill -9 $pid 2>/dev/null' EXIT INT TERM
i=0
while [ ! -S /run/charon.vici ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
swanctl --load-all --file "$d/swanctl.conf" > "$d/load.log" 2>&1 || exit 3
if [ "$side" = initiator ]; then
    swanctl --initiate --child c --timeout 10 > "$d/initiate.log" 2>&1
    swanctl --list-sas
else
    echo loaded
    while [ ! -e "$d/../done" ] && [ $i -lt 400 ]; do sleep 0.1; i=$((i+1)); done
fi
)";

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

void write_side(const std::string& dir, const std::string& local, const std::string& remote,
                const std::string& local_id, const std::string& remote_id)
{
    mkdir(dir.c_str(), 0700);
    write_text(dir + "/strongswan.conf", "charon {\n  load_modular = yes\n  install_routes = no\n"
                                         "  plugins {\n    include /etc/strongswan.d/charon/*.conf\n"
                                         "    bypass-lan { load = no }\n    resolve { load = no }\n  }\n}\n");
    write_text(dir + "/swanctl.conf",
               "connections {\n  t {\n    version = 2\n    local_addrs = " + local + "\n    remote_addrs = " + remote +
                   "\n    proposals = aes128-sha256-modp2048\n    local {\n      auth = psk\n      id = " + local_id +
                   "\n    }\n    remote {\n      auth = psk\n      id = " + remote_id +
                   "\n    }\n    children {\n      c {\n        local_ts = " + local +
                   "/32\n        remote_ts = " + remote +
                   "/32\n        esp_proposals = aes128-sha256\n      }\n    }\n  }\n}\n"
                   "secrets {\n  ike-1 {\n    id-1 = " +
                   local_id + "\n    id-2 = " + remote_id + "\n    secret = \"0123456789abcdef0123\"\n  }\n}\n");
}

// The packets of the capture, each with the payload names of its lines.
struct captured_message {
    std::string line;
    std::vector<std::string> payloads;
};

std::vector<captured_message> split_messages(const std::string& text)
{
    std::vector<captured_message> messages;
    std::istringstream in(text);
    std::string line;
    static const std::regex payload_line(R"(^\s+\(+([a-zA-Z0-9]+)(\[C\])?:)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.find("isakmp 2.0 ") != std::string::npos)
            messages.push_back({line, {}});
        else if (!messages.empty() && std::regex_search(line, m, payload_line))
            messages.back().payloads.push_back(m[1]);
    }
    return messages;
}

struct IkeLive : live_namespaces {
    std::string dir;
    std::string a = "ikeA" + std::to_string(getpid());
    std::string b = "ikeB" + std::to_string(getpid());
    std::unique_ptr<fed_run> responder;

    void SetUp() override
    {
        live_namespaces::SetUp();
        if (IsSkipped())
            return;
        if (access(charon, X_OK) != 0)
            GTEST_SKIP() << process_test::not_installed("charon");
        if (find_program({"/usr/sbin/swanctl", "/usr/bin/swanctl"}) == nullptr)
            GTEST_SKIP() << process_test::not_installed("swanctl");
        if (find_program({"/usr/bin/unshare", "/bin/unshare"}) == nullptr)
            GTEST_SKIP() << process_test::not_installed("unshare");
        dir = process_test::temporary_directory();
    }

    void TearDown() override
    {
        if (!dir.empty())
            write_text(dir + "/done", "");
        if (responder) {
            responder->wait_for(nullptr);
            responder.reset();
        }
        for (const char* side : {"/initiator", "/responder"}) {
            std::ifstream pid_file(dir + side + "/charon.pid");
            pid_t pid = 0;
            if (pid_file >> pid && pid > 0)
                kill(pid, SIGKILL);
        }
        live_namespaces::TearDown();
        if (!dir.empty())
            process_test::run("/bin/rm", {"-rf", dir});
    }

    std::vector<std::string> side(const std::string& name_space, const std::string& role) const
    {
        return in_namespace(name_space, {"timeout", "-s", "KILL", "40", "unshare", "-m", "sh", "-c", side_script,
                                         "side", dir + "/" + role, role, charon});
    }
};

TEST_F(IkeLive, Ikev2ExchangeWithPresharedKey)
{
    add_namespace(a);
    add_namespace(b);
    ASSERT_FALSE(HasFatalFailure());
    run_ip({
        {"link", "add", "vA", "netns", a, "type", "veth", "peer", "name", "vB", "netns", b},
        {"-n", a, "addr", "add", "10.99.0.1/24", "dev", "vA"},
        {"-n", b, "addr", "add", "10.99.0.2/24", "dev", "vB"},
        {"-n", a, "link", "set", "vA", "up"},
        {"-n", b, "link", "set", "vB", "up"},
        {"-n", a, "link", "set", "lo", "up"},
        {"-n", b, "link", "set", "lo", "up"},
    });
    ASSERT_FALSE(HasFatalFailure());
    write_side(dir + "/initiator", "10.99.0.1", "10.99.0.2", "a@test", "b@test");
    write_side(dir + "/responder", "10.99.0.2", "10.99.0.1", "b@test", "a@test");

    fed_run capture(
        ip, in_namespace(a, {TRAWL_BINARY, "-n", "-l", "-vv", "-i", "vA", "-c", "4", "udp port 500 or udp port 4500"}),
        false);
    ASSERT_TRUE(capture.read_error_until("listening on")) << capture.err;
    responder = std::make_unique<fed_run>(ip, side(b, "responder"), false);
    // A daemon without its connection refuses the first message.
    ASSERT_TRUE(responder->read_until("loaded")) << responder->out << responder->err;
    const process_test::result initiator = process_test::run(ip, side(a, "initiator"));
    ASSERT_TRUE(capture.read_until("")) << capture.out << capture.err;
    ASSERT_EQ(capture.wait_status(), 0) << capture.err;

    // The SPIs the initiating daemon reports: "<initiator>_i* <responder>_r".
    std::smatch spis;
    ASSERT_TRUE(std::regex_search(initiator.out, spis, std::regex("([0-9a-f]{16})_i\\* ([0-9a-f]{16})_r")))
        << initiator.out << initiator.err;
    const std::string cookies = "cookie " + spis[1].str() + "->" + spis[2].str() + ": ";
    const std::string first_cookies = "cookie " + spis[1].str() + "->0000000000000000: ";

    const std::vector<captured_message> messages = split_messages(capture.out);
    ASSERT_EQ(messages.size(), 4u) << capture.out;
    EXPECT_NE(messages[0].line.find("isakmp 2.0 msgid 00000000 " + first_cookies + "parent_sa ikev2_init[I]:"),
              std::string::npos)
        << messages[0].line;
    EXPECT_NE(messages[1].line.find("isakmp 2.0 msgid 00000000 " + cookies + "parent_sa ikev2_init[R]:"),
              std::string::npos)
        << messages[1].line;
    EXPECT_NE(messages[2].line.find("isakmp 2.0 msgid 00000001 " + cookies + "child_sa  ikev2_auth[I]:"),
              std::string::npos)
        << messages[2].line;
    EXPECT_NE(messages[3].line.find("isakmp 2.0 msgid 00000001 " + cookies + "child_sa  ikev2_auth[R]:"),
              std::string::npos)
        << messages[3].line;

    // IKE_SA_INIT: the SA with its one proposal of four transforms, the key
    // exchange, the nonce, then notifications; IKE_AUTH is all encrypted.
    const std::vector<std::string> init_start = {"sa", "p", "t", "t", "t", "t", "v2ke", "nonce", "n", "n"};
    for (int i : {0, 1}) {
        ASSERT_GE(messages[i].payloads.size(), init_start.size()) << capture.out;
        EXPECT_EQ(std::vector<std::string>(messages[i].payloads.begin(), messages[i].payloads.begin() + 10), init_start)
            << capture.out;
    }
    for (int i : {2, 3})
        EXPECT_EQ(messages[i].payloads, std::vector<std::string>{"v2e"}) << capture.out;
    EXPECT_NE(capture.out.find("(t: #1 type=encr id=aes (type=keylen value=0080))"), std::string::npos);
    EXPECT_NE(capture.out.find("(t: #4 type=dh id=modp2048 )"), std::string::npos);
    EXPECT_NE(capture.out.find("(v2ke: len=256 group=modp2048)"), std::string::npos);
    EXPECT_NE(capture.out.find("(n: prot_id=#0 type=16388(nat_detection_source_ip))"), std::string::npos);
}

} // namespace
} // namespace driver_test
