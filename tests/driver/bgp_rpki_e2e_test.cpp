// Routing protocols as real daemons speak them: an RPKI cache and the routers
// that ask it, two BGP speakers peering; trawl captures on the server's end.
#include "tests/driver/daemon_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <sstream>

namespace
{

using namespace driver_test;

// One printed message or PDU: its first line and the indented lines under it,
// with the source address of the segment that carried it.
struct printed_message {
    std::string from;
    std::string text;
};

// Splits -v output into messages, leaving out the IP and TCP header lines.
std::vector<printed_message> printed_messages(const std::string& out)
{
    static const std::regex segment_head(R"(^    ([0-9.]+)\.[0-9]+ > )");
    std::vector<printed_message> messages;
    std::istringstream in(out);
    std::string line, from;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, segment_head)) {
            from = m[1];
        } else if (line.empty() || line.rfind("IP ", 0) == 0) {
            continue;
        } else if (line.size() > 1 && line[0] == '\t' && line[1] != ' ' && line[1] != '\t') {
            messages.push_back({from, line});
        } else if (!messages.empty()) {
            messages.back().text += "\n" + line;
        }
    }
    return messages;
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct BgpRpkiEndToEnd : daemon_pair {
    // What trawl printed once done() holds for it (or `seconds` have passed),
    // after stopping it as a user would.
    static std::string stop_when(fed_run& run, const std::function<bool(const std::string&)>& done, int seconds = 10)
    {
        for (int waited = 0; waited < seconds && !done(run.out); waited += 10)
            run.wait_for([&] { return done(run.out); });
        EXPECT_TRUE(done(run.out)) << "trawl printed:\n" << run.out;
        kill(run.pid, SIGINT);
        return finish(run);
    }
};

// ---------------------------------------------------------------------------
// RPKI-to-router

struct roa {
    std::string address;
    int prefix_length;
    int max_length;
    uint32_t as;
    bool ipv6;
};

std::string vrp_file(const std::vector<roa>& roas)
{
    std::string json = R"({"metadata":{"counts":)" + std::to_string(roas.size()) + R"(},"roas":[)";
    for (const roa& r : roas) {
        if (&r != &roas.front())
            json += ",";
        json += R"({"prefix":")" + r.address + "/" + std::to_string(r.prefix_length) + R"(","maxLength":)" +
                std::to_string(r.max_length) + R"(,"asn":"AS)" + std::to_string(r.as) + R"("})";
    }
    return json + "]}\n";
}

std::string rtr_head(const std::string& name, int type, int length)
{
    return "\tRPKI-RTRv0, " + name + " PDU (" + std::to_string(type) + "), length: " + std::to_string(length);
}

std::string prefix_pdu(const roa& r, int flags)
{
    char line[200];
    snprintf(line, sizeof line, "\n\t  IPv%c Prefix %s/%d-%d, origin-as %u, flags 0x%02x", r.ipv6 ? '6' : '4',
             r.address.c_str(), r.prefix_length, r.max_length, r.as, flags);
    return (r.ipv6 ? rtr_head("IPV6 Prefix", 6, 32) : rtr_head("IPV4 Prefix", 4, 20)) + line;
}

std::string session_line(uint32_t session)
{
    char line[40];
    snprintf(line, sizeof line, "\n\t  Session ID: 0x%04x", session);
    return line;
}

std::string serial_pdu(const std::string& name, int type, uint32_t session, uint32_t serial)
{
    return rtr_head(name, type, 12) + session_line(session) + ", Serial: " + std::to_string(serial);
}

std::vector<std::string> texts(const std::vector<printed_message>& messages, size_t from, size_t to)
{
    std::vector<std::string> out;
    for (size_t i = from; i < to && i < messages.size(); ++i)
        out.push_back(messages[i].text);
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A router that stays connected: it asks for everything once and then only
// listens, so the cache has someone to notify. Ends with the test.
struct listening_router {
    pid_t pid = -1;

    explicit listening_router(const std::string& name_space)
    {
        pid = fork();
        if (pid != 0)
            return;
        alarm(60);
        enter_namespace(name_space);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in cache = {};
        cache.sin_family = AF_INET;
        cache.sin_port = htons(323);
        inet_pton(AF_INET, server_address, &cache.sin_addr);
        if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&cache), sizeof cache) != 0)
            _exit(3);
        const uint8_t reset_query[8] = {0, 2, 0, 0, 0, 0, 0, 8};
        if (write(fd, reset_query, sizeof reset_query) != sizeof reset_query)
            _exit(4);
        char buffer[4096];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        _exit(0);
    }

    listening_router(const listening_router&) = delete;
    listening_router& operator=(const listening_router&) = delete;

    ~listening_router()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

TEST_F(BgpRpkiEndToEnd, RpkiCacheAndRouter)
{
    REQUIRE_PROGRAM(stayrtr, "/usr/bin/stayrtr");
    REQUIRE_PROGRAM(rtrdump, "/usr/bin/rtrdump");
    std::vector<roa> roas = {
        {"192.0.2.0", 24, 24, 65001, false},
        {"198.51.100.0", 22, 24, 65002, false},
        {"2001:db8::", 32, 48, 65003, true},
        {"2001:db8:1000::", 36, 40, 4200000001u, true},
    };
    const std::string vrps = directory + "/vrps.json";
    frames::write_file(vrps, frames::text(vrp_file(roas)));
    // Version 0 on both sides; the file is read again every second.
    auto cache = start_server({stayrtr, "-bind", std::string(server_address) + ":323", "-cache", vrps,
                               "-checktime=false", "-protocol", "0", "-refresh", "1", "-metrics.addr", ""},
                              "stayrtr");
    ASSERT_TRUE(wait_listening(std::string(server_address) + ":323", true));
    const std::string rtr_segments = "tcp port 323 and tcp[13] & 8 != 0";
    const std::string cache_at = std::string(server_address) + ":323";
    auto dump = [&](const std::vector<std::string>& more) {
        std::vector<std::string> command = {
            rtrdump, "-connect", cache_at, "-rtr.version", "0", "-file", directory + "/dump.json"};
        command.insert(command.end(), more.begin(), more.end());
        return client(command);
    };
    auto ended = [](const std::string& out) { return out.find("End of Data") != std::string::npos; };
    const std::regex cache_response(
        R"(^\tRPKI-RTRv0, Cache Response PDU \(3\), length: 8\n\t  Session ID: 0x([0-9a-f]{4})$)");
    const std::regex end_of_data(R"(\n\t  Session ID: 0x[0-9a-f]{4}, Serial: ([0-9]+)$)");

    // A router without data asks for everything.
    auto reset = start_capture({"-v", rtr_segments});
    EXPECT_EQ(dump({}).status, 0);
    std::vector<printed_message> got = printed_messages(stop_when(*reset, ended));
    ASSERT_EQ(got.size(), 3 + roas.size());
    EXPECT_EQ(got[0].text, rtr_head("Reset Query", 2, 8));
    EXPECT_EQ(got[0].from, client_address);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(got[1].text, m, cache_response)) << got[1].text;
    uint32_t session = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    std::vector<std::string> announced;
    for (const roa& r : roas)
        announced.push_back(prefix_pdu(r, 1));
    EXPECT_EQ(sorted(texts(got, 2, 2 + roas.size())), sorted(announced));
    const std::string& last = got.back().text;
    ASSERT_TRUE(std::regex_search(last, m, end_of_data)) << last;
    uint32_t serial = static_cast<uint32_t>(std::stoul(m[1]));
    EXPECT_EQ(last, serial_pdu("End of Data", 7, session, serial));
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i].from, server_address) << got[i].text;

    // New data: the cache tells the router that stayed connected.
    roa added = {"203.0.113.0", 24, 28, 64496, false};
    {
        auto notify = start_capture({"-v", rtr_segments});
        listening_router router(client_ns);
        ASSERT_TRUE(notify->wait_for([&] { return ended(notify->out); })) << notify->out;
        roas.push_back(added);
        frames::write_file(vrps + ".new", frames::text(vrp_file(roas)));
        ASSERT_EQ(rename((vrps + ".new").c_str(), vrps.c_str()), 0);
        got = printed_messages(
            stop_when(*notify, [](const std::string& out) { return out.find("Serial Notify") != std::string::npos; }));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().text, serial_pdu("Serial Notify", 0, session, serial + 1));
        EXPECT_EQ(got.back().from, server_address);
    }

    // The router asks for what changed since its serial.
    auto incremental = start_capture({"-v", rtr_segments});
    EXPECT_EQ(dump({"-serial", "-session.id", std::to_string(session), "-serial.value", std::to_string(serial)}).status,
              0);
    got = printed_messages(stop_when(*incremental, ended));
    std::vector<std::string> expected = {
        serial_pdu("Serial Query", 1, session, serial),
        rtr_head("Cache Response", 3, 8) + session_line(session),
        prefix_pdu(added, 1),
        serial_pdu("End of Data", 7, session, serial + 1),
    };
    EXPECT_EQ(texts(got, 0, got.size()), expected);
}

// ---------------------------------------------------------------------------
// BGP

struct bgp_speaker {
    std::string name_space;
    std::string interface;
    std::string mac;
    uint32_t as;
    std::string address; // also the router id
    std::string address6;
    std::string link_local6; // from the MAC
    std::string route4;
    std::string route6;
    std::string community4; // as printed, "high:low"
    std::string community6;
};

// The passive side waits for the other's connection: two speakers that both
// connect at once may each send an OPEN on two connections before one gives
// way, which a loaded machine makes likely.
std::string bird_config(const bgp_speaker& self, const bgp_speaker& peer, int hold_time, bool passive)
{
    auto community = [](const std::string& text) {
        return "bgp_community.add((" + std::regex_replace(text, std::regex(":"), ", ") + "));";
    };
    const std::string as = std::to_string(self.as);
    return "log stderr all;\n"
           "router id " +
           self.address +
           ";\n"
           "protocol device {}\n"
           "protocol static static4 {\n  ipv4;\n  route " +
           self.route4 + " blackhole { " + community(self.community4) + " bgp_large_community.add((" + as +
           ", 1, 2)); };\n}\n"
           "protocol static static6 {\n  ipv6;\n  route " +
           self.route6 + " blackhole { " + community(self.community6) +
           " };\n}\n"
           "protocol bgp peer {\n"
           "  local " +
           self.address + " as " + as +
           ";\n"
           "  neighbor " +
           peer.address + " as " + std::to_string(peer.as) +
           ";\n"
           "  hold time " +
           std::to_string(hold_time) +
           ";\n"
           "  connect delay time 1;\n" +
           std::string(passive ? "  passive on;\n" : "") +
           "  ipv4 { import all; export all; };\n"
           "  ipv6 { import all; export all; next hop address " +
           self.address6 +
           "; };\n"
           "}\n";
}

// Every line of `lines` is a line of the message.
void expect_lines(const printed_message& message, const std::vector<std::string>& lines)
{
    std::vector<std::string> have;
    std::istringstream in(message.text);
    for (std::string line; std::getline(in, line);)
        have.push_back(line);
    for (const std::string& line : lines)
        EXPECT_NE(std::find(have.begin(), have.end(), line), have.end()) << "no line \"" << line << "\" in:\n"
                                                                         << message.text;
}

// The one message from `from` whose text holds `marker`.
const printed_message* find_message(const std::vector<printed_message>& messages, const std::string& from,
                                    const std::string& marker)
{
    const printed_message* found = nullptr;
    for (const printed_message& m : messages) {
        if (m.from != from || m.text.find(marker) == std::string::npos)
            continue;
        EXPECT_EQ(found, nullptr) << "twice from " << from << ": " << marker;
        found = &m;
    }
    EXPECT_NE(found, nullptr) << "nothing from " << from << " with " << marker;
    return found;
}

TEST_F(BgpRpkiEndToEnd, BgpSession)
{
    REQUIRE_PROGRAM(bird, "/usr/sbin/bird");
    const int hold_time = 90;
    const bgp_speaker speakers[2] = {
        {client_ns, "vA", client_mac, 65001, client_address, "2001:db8::1", "fe80::ff:fe00:a", "198.51.100.0/24",
         "2001:db8:100::/48", "65001:100", "65001:200"},
        {server_ns, "vB", "02:00:00:00:00:0b", 4200000002u, server_address, "2001:db8::2", "fe80::ff:fe00:b",
         "203.0.113.0/24", "2001:db8:200::/48", "64999:300", "64999:400"},
    };
    // Both ends come up again with known MACs, hence known link-local
    // addresses, usable at once.
    for (const bgp_speaker& s : speakers) {
        run_ip({{"-n", s.name_space, "link", "set", s.interface, "down"},
                {"-n", s.name_space, "link", "set", s.interface, "address", s.mac},
                in_namespace(s.name_space,
                             {"/bin/sh", "-c", "echo 0 > /proc/sys/net/ipv6/conf/" + s.interface + "/accept_dad"}),
                {"-n", s.name_space, "link", "set", s.interface, "up"},
                {"-n", s.name_space, "addr", "add", s.address6 + "/64", "dev", s.interface, "nodad"}});
        ASSERT_FALSE(HasFatalFailure());
    }

    auto run = start_capture({"-v", "tcp port 179 and tcp[13] & 8 != 0"});
    std::vector<std::unique_ptr<server_process>> daemons;
    for (int i = 0; i < 2; ++i) {
        const bgp_speaker& self = speakers[i];
        std::string name = "bird-" + std::to_string(i);
        frames::write_file(directory + "/" + name + ".conf",
                           frames::text(bird_config(self, speakers[1 - i], hold_time, i == 1)));
        daemons.push_back(std::make_unique<server_process>(
            ip,
            in_namespace(self.name_space, {bird, "-f", "-c", directory + "/" + name + ".conf", "-s",
                                           directory + "/" + name + ".ctl", "-P", directory + "/" + name + ".pid"}),
            directory + "/" + name + ".log"));
    }
    // Each side ends its routes of each family with an End-of-RIB marker.
    const std::string out = stop_when(
        *run, [](const std::string& printed) { return count_of(printed, "End-of-Rib Marker") >= 4; }, 40);
    SCOPED_TRACE("trawl printed:\n" + out);
    std::vector<printed_message> got = printed_messages(out);

    for (int i = 0; i < 2; ++i) {
        const bgp_speaker& s = speakers[i];
        SCOPED_TRACE(s.address);
        const std::string as = std::to_string(s.as);
        const std::string path_as = std::to_string(s.as) + " ";
        // The OPEN's 16-bit AS is AS_TRANS when the real one needs 32 bits.
        const std::string open_as = s.as > 65535 ? "23456" : as;
        if (const printed_message* open = find_message(got, s.address, "Open Message"))
            expect_lines(
                *open,
                {"\t  Version 4, my AS " + open_as + ", Holdtime " + std::to_string(hold_time) + "s, ID " + s.address,
                 "\t\tAFI IPv4 (1), SAFI Unicast (1)", "\t\tAFI IPv6 (2), SAFI Unicast (1)", "\t\t 4 Byte AS " + as});
        find_message(got, s.address, "\tKeepalive Message (4), length: 19");
        if (const printed_message* update = find_message(got, s.address, "Updated routes:"))
            expect_lines(*update, {"\t  Origin (1), length: 1, Flags [T]: IGP",
                                   "\t  AS Path (2), length: 6, Flags [T]: " + path_as,
                                   "\t  Next Hop (3), length: 4, Flags [T]: " + s.address,
                                   "\t  Community (8), length: 4, Flags [OT]: " + s.community4,
                                   "\t  Large Community (32), length: 12, Flags [OT]: ", "\t    " + as + ":1:2",
                                   "\t    " + s.route4});
        if (const printed_message* update = find_message(got, s.address, "Multi-Protocol Reach NLRI"))
            expect_lines(*update, {"\t  Multi-Protocol Reach NLRI (14), length: 44, Flags [OE]: ",
                                   "\t    AFI: IPv6 (2), SAFI: Unicast (1)",
                                   "\t    nexthop: " + s.address6 + ", " + s.link_local6 + ", nh-length: 32, no SNPA",
                                   "\t      " + s.route6, "\t  Origin (1), length: 1, Flags [T]: IGP",
                                   "\t  AS Path (2), length: 6, Flags [T]: " + path_as,
                                   "\t  Community (8), length: 4, Flags [OT]: " + s.community6});
        if (const printed_message* end = find_message(got, s.address, "\t  End-of-Rib Marker (empty NLRI)")) {
            EXPECT_EQ(end->text, "\tUpdate Message (2), length: 23\n\t  End-of-Rib Marker (empty NLRI)");
        }
        if (const printed_message* end = find_message(got, s.address, "\t      End-of-Rib Marker (empty NLRI)")) {
            EXPECT_EQ(end->text, "\tUpdate Message (2), length: 29"
                                 "\n\t  Multi-Protocol Unreach NLRI (15), length: 3, Flags [O]: "
                                 "\n\t    AFI: IPv6 (2), SAFI: Unicast (1)"
                                 "\n\t      End-of-Rib Marker (empty NLRI)");
        }
    }
    for (const printed_message& m : got)
        EXPECT_EQ(m.text.find("Notification"), std::string::npos) << m.text;
}

} // namespace
