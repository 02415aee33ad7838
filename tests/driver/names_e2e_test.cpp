// Reverse host names as the system's resolver gives them. trawl runs in a
// network namespace of the test's own, where dnsmasq serves the names, and in
// a mount namespace where the test's hosts file, resolver configuration and
// name-service switch configuration stand in for the system's.
#include "tests/driver/fed_run.h"
#include "tests/driver/live_fixture.h"

#include "dissect/core/names_internal.h"

#include <chrono>
#include <thread>

namespace
{

using namespace driver_test;

struct reverse_names : live_namespaces {
    std::string name_space = "trawl-names-" + std::to_string(getpid());
    std::string directory;
    const char* dnsmasq = nullptr;
    const char* unshare = nullptr;

    void SetUp() override
    {
        live_namespaces::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dnsmasq = find_program({"/usr/sbin/dnsmasq"});
        if (dnsmasq == nullptr)
            GTEST_SKIP() << process_test::not_installed("dnsmasq");
        unshare = find_program({"/usr/bin/unshare", "/bin/unshare"});
        if (unshare == nullptr)
            GTEST_SKIP() << process_test::not_installed("unshare");
        for (const char* file : {"/etc/hosts", "/etc/resolv.conf", "/etc/nsswitch.conf"})
            if (access(file, F_OK) != 0)
                GTEST_SKIP() << file << " does not exist: there is nothing to mount the test's own over";
        add_namespace(name_space);
        if (HasFatalFailure())
            return;
        run_ip({{"-n", name_space, "link", "set", "lo", "up"}});
        directory = process_test::temporary_directory();
        // The hosts file and the name server disagree on 192.0.2.5.
        write("hosts", "192.0.2.5 fromfile\n192.0.2.8 eight\n");
        write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    }

    void TearDown() override
    {
        live_namespaces::TearDown();
        if (!directory.empty())
            process_test::run("/bin/rm", {"-rf", directory});
    }

    void write(const std::string& name, const std::string& content) const
    {
        frames::write_file(directory + "/" + name, frames::text(content));
    }

    // The arguments to ip that run trawl in the namespace with the test's
    // files, the name-service switch configuration from the file named.
    std::vector<std::string> trawl_in_namespace(const std::vector<std::string>& trawl_args,
                                                const std::string& nsswitch = "nsswitch.conf") const
    {
        const std::string script = "mount --bind \"$0/hosts\" /etc/hosts && "
                                   "mount --bind \"$0/resolv.conf\" /etc/resolv.conf && "
                                   "mount --bind \"$0/$1\" /etc/nsswitch.conf && shift && exec \"$@\"";
        std::vector<std::string> command = {unshare, "-m", "/bin/sh", "-c", script, directory, nsswitch, TRAWL_BINARY};
        command.insert(command.end(), trawl_args.begin(), trawl_args.end());
        return in_namespace(name_space, command);
    }

    std::unique_ptr<server_process> start_name_server()
    {
        auto server = std::make_unique<server_process>(
            ip,
            in_namespace(name_space,
                         {dnsmasq, "-k", "--conf-file=/dev/null", "--no-resolv", "--no-hosts", "--bind-interfaces",
                          "--listen-address=127.0.0.1", "--port=53", "--host-record=five.example,192.0.2.5",
                          "--host-record=seven.example,192.0.2.7", "--host-record=six.example,2001:db8::6",
                          "--pid-file=" + directory + "/dns.pid", "--user=root", "--group=root"}),
            directory + "/dnsmasq.log");
        const char* ss = find_program({"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"});
        for (int i = 0; ss != nullptr && i < 50; ++i) {
            if (process_test::run(ip, in_namespace(name_space, {ss, "-H", "-lun"})).out.find("127.0.0.1:53") !=
                std::string::npos)
                return server;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "dnsmasq is not listening";
        return server;
    }
};

frames::bytes udp_between(const std::string& source, const std::string& destination)
{
    frames::bytes payload = frames::udp({.source_port = 1024, .destination_port = 9999}, frames::text("hello"));
    if (source.find(':') == std::string::npos)
        return frames::ethernet({}, frames::ipv4({.source = source, .destination = destination}, payload));
    return frames::ethernet({.type = 0x86dd}, frames::ipv6({.source = source, .destination = destination}, payload));
}

frames::bytes record_of(const frames::bytes& frame)
{
    frames::bytes file = frames::pcap_file({{frame, 1}});
    return frames::bytes(file.begin() + 24, file.end());
}

TEST_F(reverse_names, the_system_order_decides_between_hosts_file_and_name_server)
{
    auto server = start_name_server();
    std::string capture = directory + "/five.pcap";
    frames::write_file(capture, frames::pcap_file({{udp_between("192.0.2.5", "192.0.2.8"), 1}}));
    struct row {
        const char* nsswitch;
        const char* line;
    };
    const row rows[] = {
        {"hosts: files dns\n", "IP fromfile.1024 > eight.9999: UDP, length 5\n"},
        // The name server wins; the resolver still reads the hosts file after it.
        {"hosts: dns files\n", "IP five.example.1024 > eight.9999: UDP, length 5\n"},
        // No hosts line: the C library's order, the hosts file first.
        {"passwd: files\n", "IP fromfile.1024 > eight.9999: UDP, length 5\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.nsswitch);
        write("nsswitch.conf", r.nsswitch);
        result got = process_test::run(ip, trawl_in_namespace({"-t", "-r", capture}));
        EXPECT_EQ(got.out, r.line);
        EXPECT_EQ(got.status, 0) << got.err;
    }
}

// trawl starts while no name server answers: addresses print as numbers, and
// the resolver is left alone even once the server is up, until the retry is
// due; then the addresses first seen during the outage get their names. The
// server refuses the question for 192.0.2.9: an answer, not another outage.
// With the name servers asked first, the hosts file answers after them, and
// their failure is seen all the same.
TEST_F(reverse_names, names_come_back_after_an_outage)
{
    const frames::bytes v4 = record_of(udp_between("192.0.2.7", "192.0.2.9"));
    const frames::bytes v6 = record_of(udp_between("2001:db8::6", "2001:db8::9"));
    const std::string v4_number = "IP 192.0.2.7.1024 > 192.0.2.9.9999: UDP, length 5\n";
    const std::string v6_number = "IP6 2001:db8::6.1024 > 2001:db8::9.9999: UDP, length 5\n";
    const std::string v4_name = "IP seven.example.1024 > 192.0.2.9.9999: UDP, length 5\n";
    const std::string v6_name = "IP6 six.example.1024 > 2001:db8::9.9999: UDP, length 5\n";

    // Both orders at once, so that the test waits out the retry only once.
    const std::vector<std::string> orders = {"hosts: files dns\n", "hosts: dns files\n"};
    std::vector<std::unique_ptr<fed_run>> runs;
    for (size_t i = 0; i < orders.size(); ++i) {
        write("nsswitch-" + std::to_string(i), orders[i]);
        runs.push_back(std::make_unique<fed_run>(
            ip, trawl_in_namespace({"-l", "-t", "-r", "-"}, "nsswitch-" + std::to_string(i)), false));
    }
    auto feed = [&](const std::vector<frames::bytes>& records) {
        for (auto& run : runs)
            for (const frames::bytes& record : records)
                run->feed(record);
    };
    auto printed = [&](const std::string& text) {
        for (size_t i = 0; i < runs.size(); ++i)
            if (!runs[i]->read_until(text)) {
                ADD_FAILURE() << orders[i] << runs[i]->out << runs[i]->err;
                return false;
            }
        return true;
    };

    feed({file_header(), v4, v6});
    ASSERT_TRUE(printed(v4_number + v6_number));
    auto unreachable_since = std::chrono::steady_clock::now();

    auto server = start_name_server();
    feed({v4});
    ASSERT_TRUE(printed(v4_number + v6_number + v4_number));

    std::this_thread::sleep_until(unreachable_since + std::chrono::seconds(resolver_retry_seconds + 1));
    feed({v4, v6});
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(orders[i]);
        runs[i]->close_input();
        ASSERT_TRUE(runs[i]->read_until("")) << runs[i]->out << runs[i]->err;
        EXPECT_EQ(runs[i]->out, v4_number + v6_number + v4_number + v4_name + v6_name);
        EXPECT_EQ(runs[i]->wait_status(), 0) << runs[i]->err;
    }
}

} // namespace
