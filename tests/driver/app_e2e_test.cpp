// Application protocols as real tools speak them: a client in one network
// namespace, a server in another, a veth pair between them, and trawl
// capturing on the server's end.
#include "tests/driver/daemon_fixture.h"

namespace
{

using namespace driver_test;

struct AppEndToEnd : daemon_pair {
};

// The release in busybox's banner: "BusyBox v1.35.0 (...) multi-call binary."
std::string busybox_version(const char* busybox)
{
    std::string banner = process_test::run(busybox, {}).out;
    std::smatch m;
    if (!std::regex_search(banner, m, std::regex(R"(^BusyBox v([^ ]+) )")))
        ADD_FAILURE() << "no release in busybox's banner: " << banner;
    return m.empty() ? "" : m[1].str();
}

TEST_F(AppEndToEnd, DnsQueryAndAnswer)
{
    REQUIRE_PROGRAM(dnsmasq, "/usr/sbin/dnsmasq");
    REQUIRE_PROGRAM(dig, "/usr/bin/dig");
    auto server = start_server({dnsmasq, "-k", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                "--bind-interfaces", "--listen-address=" + std::string(server_address), "--port=53",
                                "--host-record=www.example.test,198.51.100.7", "--edns-packet-max=1232",
                                "--pid-file=" + directory + "/dns.pid", "--user=root", "--group=root"},
                               "dnsmasq");
    ASSERT_TRUE(wait_listening(std::string(server_address) + ":53", false));
    ASSERT_TRUE(wait_listening(std::string(server_address) + ":53", true));
    const std::vector<replacement> dns_ids = {
        {R"(([: ])[0-9]+([+*]))", "$1ID$2"}, {R"(id [0-9]+,)", "id N,"}, {R"(COOKIE [0-9a-f]+)", "COOKIE C"}};
    // What the output shows of the query is given, not left to the client's
    // defaults, which change between releases.
    const std::vector<std::string> query = {dig,
                                            "@" + std::string(server_address),
                                            "www.example.test",
                                            "A",
                                            "+tries=1",
                                            "+time=3",
                                            "+edns=0",
                                            "+bufsize=1232",
                                            "+cookie",
                                            "+adflag"};

    auto plain = start_capture({"-c", "2", "udp port 53"});
    EXPECT_EQ(client(query).status, 0);
    EXPECT_EQ(normalize(finish(*plain), dns_ids),
              "IP 192.0.2.1.PORT > 192.0.2.2.53: ID+ [1au] A? www.example.test. (57)\n"
              "IP 192.0.2.2.53 > 192.0.2.1.PORT: ID* 1/0/1 A 198.51.100.7 (61)\n");

    auto detailed = start_capture({"-vv", "-K", "-c", "2", "udp port 53"});
    EXPECT_EQ(client(query).status, 0);
    EXPECT_EQ(normalize(finish(*detailed), dns_ids),
              "IP (tos 0x0, ttl 64, id N, offset 0, flags [none], proto UDP (17), length 85)\n"
              "    192.0.2.1.PORT > 192.0.2.2.53: ID+ [1au] A? www.example.test. ar: . OPT UDPsize=1232 "
              "[COOKIE C] (57)\n"
              "IP (tos 0x0, ttl 64, id N, offset 0, flags [DF], proto UDP (17), length 89)\n"
              "    192.0.2.2.53 > 192.0.2.1.PORT: ID* q: A? www.example.test. 1/0/1 www.example.test. A 198.51.100.7 "
              "ar: . OPT UDPsize=1232 (61)\n");

    std::vector<std::string> over_tcp = query;
    over_tcp.push_back("+tcp");
    auto tcp = start_capture({"-c", "2", "tcp port 53 and tcp[13] & 8 != 0"});
    EXPECT_EQ(client(over_tcp).status, 0);
    EXPECT_EQ(normalize(finish(*tcp), {dns_ids[0], {R"(Flags \[P\.\], .*, length)", "Flags [P.], ..., length"}}),
              "IP 192.0.2.1.PORT > 192.0.2.2.53: Flags [P.], ..., length 59 ID+ [1au] A? www.example.test. (57)\n"
              "IP 192.0.2.2.53 > 192.0.2.1.PORT: Flags [P.], ..., length 63 ID* 1/0/1 A 198.51.100.7 (61)\n");
}

TEST_F(AppEndToEnd, HttpRequestAndResponse)
{
    REQUIRE_PROGRAM(busybox, "/usr/bin/busybox", "/bin/busybox");
    REQUIRE_PROGRAM(curl, "/usr/bin/curl");
    std::string root = directory + "/www";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    frames::write_file(root + "/index.html", frames::text("<p>hello</p>\n"));
    auto server =
        start_server({busybox, "httpd", "-f", "-p", std::string(server_address) + ":80", "-h", root}, "httpd");
    ASSERT_TRUE(wait_listening(std::string(server_address) + ":80", true));

    // The request and the response head each end in a pushed segment.
    auto run = start_capture({"-c", "2", "tcp port 80 and tcp[13] & 8 != 0"});
    process_test::result got = client({curl, "-s", "http://" + std::string(server_address) + "/index.html"});
    EXPECT_EQ(got.out, "<p>hello</p>\n");
    EXPECT_EQ(normalize(finish(*run), {{R"(Flags \[P\.\], .*, length [0-9]+)", "Flags [P.], ..., length N"}}),
              "IP 192.0.2.1.PORT > 192.0.2.2.80: Flags [P.], ..., length N: HTTP: GET /index.html HTTP/1.1\n"
              "IP 192.0.2.2.80 > 192.0.2.1.PORT: Flags [P.], ..., length N: HTTP: HTTP/1.1 200 OK\n");
}

TEST_F(AppEndToEnd, DhcpExchange)
{
    REQUIRE_PROGRAM(dnsmasq, "/usr/sbin/dnsmasq");
    REQUIRE_PROGRAM(busybox, "/usr/bin/busybox", "/bin/busybox");
    auto server = start_server({dnsmasq, "-k", "--conf-file=/dev/null", "--port=0", "--bind-interfaces",
                                "--interface=vB", "--dhcp-range=192.0.2.50,192.0.2.60,255.255.255.0,1h",
                                "--dhcp-host=" + std::string(client_mac) + ",192.0.2.55", "--no-ping",
                                "--dhcp-leasefile=" + directory + "/leases", "--pid-file=" + directory + "/dhcp.pid",
                                "--user=root", "--group=root"},
                               "dnsmasq");
    ASSERT_TRUE(wait_listening(":67", false));

    auto run = start_capture({"-v", "-c", "4", "udp port 67 or udp port 68"});
    // The lease is only asked for: the script that would apply it does nothing.
    // The options asked for are named rather than left to the release's defaults.
    EXPECT_EQ(client({busybox, "udhcpc",   "-i",        "vA",     "-f", "-q",        "-n", "-t",     "3",  "-T",
                      "2",     "-s",       "/bin/true", "-o",     "-O", "subnet",    "-O", "router", "-O", "dns",
                      "-O",    "hostname", "-O",        "domain", "-O", "broadcast", "-O", "ntpsrv"})
                  .status,
              0);
    // The client names its release in the vendor class.
    const std::string vendor_class = "udhcp " + busybox_version(busybox);
    const std::string request_options = "\n\t    MSZ (57), length 2: 576"
                                        "\n\t    Parameter-Request (55), length 7: "
                                        "\n\t      Subnet-Mask (1), Default-Gateway (3), Domain-Name-Server (6), "
                                        "Hostname (12)"
                                        "\n\t      Domain-Name (15), BR (28), NTP (42)"
                                        "\n\t    Vendor-Class (60), length " +
                                        std::to_string(vendor_class.size()) + ": \"" + vendor_class +
                                        "\""
                                        "\n\t    Client-ID (61), length 7: ether 02:00:00:00:00:0a\n";
    const std::string reply_options = "\n\t    Server-ID (54), length 4: 192.0.2.2"
                                      "\n\t    Lease-Time (51), length 4: 3600"
                                      "\n\t    RN (58), length 4: 1800"
                                      "\n\t    RB (59), length 4: 3150"
                                      "\n\t    Subnet-Mask (1), length 4: 255.255.255.0"
                                      "\n\t    BR (28), length 4: 192.0.2.255"
                                      "\n\t    Default-Gateway (3), length 4: 192.0.2.2\n";
    const std::string request_head = "IP (tos 0x0, ttl 64, id 0, offset 0, flags [none], proto UDP (17), length 328)\n"
                                     "    0.0.0.0.68 > 255.255.255.255.67: BOOTP/DHCP, Request from "
                                     "02:00:00:00:00:0a, length 300, xid X, Flags [none]"
                                     "\n\t  Client-Ethernet-Address 02:00:00:00:00:0a"
                                     "\n\t  Vendor-rfc1048 Extensions\n\t    Magic Cookie 0x63825363";
    const std::string reply_head =
        "IP (tos 0xc0, ttl 64, id N, offset 0, flags [none], proto UDP (17), length 328)\n"
        "    192.0.2.2.67 > 192.0.2.55.68: BOOTP/DHCP, Reply, length 300, xid X, Flags [none]"
        "\n\t  Your-IP 192.0.2.55\n\t  Server-IP 192.0.2.2"
        "\n\t  Client-Ethernet-Address 02:00:00:00:00:0a"
        "\n\t  Vendor-rfc1048 Extensions\n\t    Magic Cookie 0x63825363";
    // The client counts the seconds since it began: on a loaded machine the
    // later messages carry "secs 1" or more.
    EXPECT_EQ(normalize(finish(*run),
                        {{R"(xid 0x[0-9a-f]+)", "xid X"}, {R"(id [1-9][0-9]*,)", "id N,"}, {R"(, secs [0-9]+)", ""}}),
              request_head + "\n\t    DHCP-Message (53), length 1: Discover" + request_options + reply_head +
                  "\n\t    DHCP-Message (53), length 1: Offer" + reply_options + request_head +
                  "\n\t    DHCP-Message (53), length 1: Request"
                  "\n\t    Requested-IP (50), length 4: 192.0.2.55"
                  "\n\t    Server-ID (54), length 4: 192.0.2.2" +
                  request_options + reply_head + "\n\t    DHCP-Message (53), length 1: ACK" + reply_options);
}

TEST_F(AppEndToEnd, NtpExchange)
{
    REQUIRE_PROGRAM(chronyd, "/usr/sbin/chronyd");
    // The server keeps its own time as a local reference and never sets the
    // clock; the client only asks.
    std::string conf = directory + "/chrony-server.conf";
    frames::write_file(conf, frames::text("local stratum 8\nallow all\nbindaddress " + std::string(server_address) +
                                          "\ncmdport 0\npidfile " + directory + "/chrony-server.pid\n"));
    auto server = start_server({chronyd, "-d", "-x", "-u", "root", "-f", conf}, "chronyd");
    ASSERT_TRUE(wait_listening(std::string(server_address) + ":123", false));
    const std::vector<std::string> ask = {chronyd,
                                          "-Q",
                                          "-t",
                                          "8",
                                          "-u",
                                          "root",
                                          "server " + std::string(server_address) +
                                              " iburst minpoll 6 maxpoll 6 maxsamples 1",
                                          "pidfile " + directory + "/chrony-client.pid",
                                          "cmdport 0"};

    auto plain = start_capture({"-c", "2", "udp port 123"});
    EXPECT_EQ(client(ask).status, 0);
    EXPECT_EQ(normalize(finish(*plain)), "IP 192.0.2.1.PORT > 192.0.2.2.123: NTPv4, Client, length 48\n"
                                         "IP 192.0.2.2.123 > 192.0.2.1.PORT: NTPv4, Server, length 48\n");

    auto detailed = start_capture({"-v", "-c", "2", "udp port 123"});
    EXPECT_EQ(client(ask).status, 0);
    const std::vector<replacement> varying = {
        {R"(id [0-9]+,)", "id N,"},
        {R"(precision -?[0-9]+)", "precision P"},
        {R"(Root dispersion: [0-9.]+)", "Root dispersion: R"},
        {R"([1-9][0-9]*\.[0-9]{9} \([-0-9T:Z]+\))", "T"},
        {R"([+-][0-9]+\.[0-9]{9})", "D"},
    };
    EXPECT_EQ(normalize(finish(*detailed), varying),
              "IP (tos 0x0, ttl 64, id N, offset 0, flags [DF], proto UDP (17), length 76)\n"
              "    192.0.2.1.PORT > 192.0.2.2.123: NTPv4, Client, length 48\n"
              "\tLeap indicator:  (0), Stratum 0 (unspecified), poll 6 (64s), precision P\n"
              "\tRoot Delay: 0.000000, Root dispersion: R, Reference-ID: (unspec)\n"
              "\t  Reference Timestamp:  0.000000000\n"
              "\t  Originator Timestamp: 0.000000000\n"
              "\t  Receive Timestamp:    0.000000000\n"
              "\t  Transmit Timestamp:   T\n"
              "\t    Originator - Receive Timestamp:  0.000000000\n"
              "\t    Originator - Transmit Timestamp: T\n"
              "IP (tos 0x0, ttl 64, id N, offset 0, flags [DF], proto UDP (17), length 76)\n"
              "    192.0.2.2.123 > 192.0.2.1.PORT: NTPv4, Server, length 48\n"
              "\tLeap indicator:  (0), Stratum 8 (secondary reference), poll 6 (64s), precision P\n"
              "\tRoot Delay: 0.000000, Root dispersion: R, Reference-ID: 0x7f7f0101\n"
              "\t  Reference Timestamp:  T\n"
              "\t  Originator Timestamp: T\n"
              "\t  Receive Timestamp:    T\n"
              "\t  Transmit Timestamp:   T\n"
              "\t    Originator - Receive Timestamp:  D\n"
              "\t    Originator - Transmit Timestamp: D\n");
}

TEST_F(AppEndToEnd, SyslogMessage)
{
    REQUIRE_PROGRAM(logger, "/usr/bin/logger", "/bin/logger");
    // Nothing listens: the message is seen on its way in all the same.
    auto run = start_capture({"-v", "-c", "1", "udp port 514"});
    EXPECT_EQ(client({logger, "--rfc5424=notq,notime,nohost", "-d", "-n", server_address, "-P", "514", "-t",
                      "trawl-test", "-p", "local3.warning", "hello from the test"})
                  .status,
              0);
    EXPECT_EQ(normalize(finish(*run), {{R"(id [0-9]+,)", "id N,"}}),
              "IP (tos 0x0, ttl 64, id N, offset 0, flags [DF], proto UDP (17), length 75)\n"
              "    192.0.2.1.PORT > 192.0.2.2.514: SYSLOG, length: 47\n"
              "\tFacility local3 (19), Severity warning (4)\n"
              "\tMsg: 1 - - trawl-test - - - hello from the test\n");
}

TEST_F(AppEndToEnd, TftpTransferWithOptions)
{
    REQUIRE_PROGRAM(dnsmasq, "/usr/sbin/dnsmasq");
    REQUIRE_PROGRAM(curl, "/usr/bin/curl");
    std::string root = directory + "/tftp";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    frames::write_file(root + "/file.bin", frames::bytes(1500, 'x'));
    auto server =
        start_server({dnsmasq, "-k", "--conf-file=/dev/null", "--port=0", "--bind-interfaces",
                      "--listen-address=" + std::string(server_address), "--enable-tftp", "--tftp-root=" + root,
                      "--pid-file=" + directory + "/tftp.pid", "--user=root", "--group=root"},
                     "dnsmasq");
    ASSERT_TRUE(wait_listening(std::string(server_address) + ":69", false));

    // After the request the transfer moves to ports of its own: -T follows it.
    // The timeout the client offers comes from its own defaults.
    auto run = start_capture({"-T", "tftp", "-c", "7", "udp"});
    std::string copy = directory + "/copy.bin";
    EXPECT_EQ(client({curl, "-s", "--tftp-blksize", "1024", "tftp://" + std::string(server_address) + "/file.bin", "-o",
                      copy})
                  .status,
              0);
    EXPECT_EQ(frames::read_file(copy).size(), 1500u);
    EXPECT_EQ(normalize(finish(*run), {{R"(length [0-9]+, RRQ (.*) timeout [0-9]+)", "length N, RRQ $1 timeout T"}}),
              "IP 192.0.2.1.PORT > 192.0.2.2.69: TFTP, length N, RRQ \"file.bin\" octet tsize 0 blksize 1024 "
              "timeout T\n"
              "IP 192.0.2.2.PORT > 192.0.2.1.PORT: TFTP, length 26, OACK blksize 1024 tsize 1500\n"
              "IP 192.0.2.1.PORT > 192.0.2.2.PORT: TFTP, length 4, ACK block 0\n"
              "IP 192.0.2.2.PORT > 192.0.2.1.PORT: TFTP, length 1028, DATA block 1\n"
              "IP 192.0.2.1.PORT > 192.0.2.2.PORT: TFTP, length 4, ACK block 1\n"
              "IP 192.0.2.2.PORT > 192.0.2.1.PORT: TFTP, length 480, DATA block 2\n"
              "IP 192.0.2.1.PORT > 192.0.2.2.PORT: TFTP, length 4, ACK block 2\n");
}

// Net-SNMP reads only what the test gives it: no system configuration, no
// MIB files, state in the test's directory.
std::vector<std::string> snmp_environment(const std::string& directory, const std::string& state)
{
    return {"/usr/bin/env", "MIBS=", "SNMPCONFPATH=" + directory, "SNMP_PERSISTENT_DIR=" + directory + "/" + state};
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& rest)
{
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

TEST_F(AppEndToEnd, SnmpGetAndTrap)
{
    REQUIRE_PROGRAM(snmpd, "/usr/sbin/snmpd");
    REQUIRE_PROGRAM(snmpget, "/usr/bin/snmpget");
    REQUIRE_PROGRAM(snmptrap, "/usr/bin/snmptrap");
    std::string conf = directory + "/snmpd.conf";
    frames::write_file(conf, frames::text("agentAddress udp:" + std::string(server_address) +
                                          ":161\n"
                                          "rocommunity trawltest 192.0.2.0/24\n"
                                          "sysName trawl-e2e\nsysLocation lab\n"
                                          "exactEngineID 0x800000020109840301\n"
                                          "createUser trawluser\nrouser trawluser noauth\n"));
    auto server = start_server(joined(snmp_environment(directory, "snmpd"),
                                      {snmpd, "-f", "-C", "-c", conf, "-Lo", "-p", directory + "/snmpd.pid"}),
                               "snmpd");
    ASSERT_TRUE(wait_listening(std::string(server_address) + ":161", false));
    const std::vector<std::string> get =
        joined(snmp_environment(directory, "client"), {snmpget, "-On", "-r", "0", "-t", "3"});
    const std::string sys_name = "1.3.6.1.2.1.1.5.0";
    const std::string sys_location = "1.3.6.1.2.1.1.6.0";
    // Request ids are random, and so is the size of their encoding.
    const std::vector<replacement> ids = {{R"(([A-Za-z]+)\([0-9]+\))", "$1(N)"}, {R"(R=[0-9]+)", "R=ID"}};

    auto v2c = start_capture({"-c", "2", "udp port 161"});
    process_test::result got = client(joined(get, {"-v2c", "-c", "trawltest", server_address, sys_name, sys_location}));
    EXPECT_EQ(got.out, ".1.3.6.1.2.1.1.5.0 = STRING: \"trawl-e2e\"\n.1.3.6.1.2.1.1.6.0 = STRING: \"lab\"\n") << got.err;
    EXPECT_EQ(normalize(finish(*v2c), ids),
              "IP 192.0.2.1.PORT > 192.0.2.2.161:  C=\"trawltest\" GetRequest(N)  .1.3.6.1.2.1.1.5.0 "
              ".1.3.6.1.2.1.1.6.0\n"
              "IP 192.0.2.2.161 > 192.0.2.1.PORT:  C=\"trawltest\" GetResponse(N)  .1.3.6.1.2.1.1.5.0=\"trawl-e2e\" "
              ".1.3.6.1.2.1.1.6.0=\"lab\"\n");

    auto v1 = start_capture({"-v", "-c", "2", "udp port 161"});
    EXPECT_EQ(client(joined(get, {"-v1", "-c", "trawltest", server_address, sys_name})).status, 0);
    EXPECT_EQ(normalize(finish(*v1), {ids[0],
                                      ids[1],
                                      {R"(id [0-9]+,)", "id N,"},
                                      {R"(flags \[[A-Z]*\])", "flags F"},
                                      {R"(length [0-9]+\))", "length N)"}}),
              "IP (tos 0x0, ttl 64, id N, offset 0, flags F, proto UDP (17), length N)\n"
              "    192.0.2.1.PORT > 192.0.2.2.161:  { SNMPv1 C=\"trawltest\" { GetRequest(N) R=ID  "
              ".1.3.6.1.2.1.1.5.0 } } \n"
              "IP (tos 0x0, ttl 64, id N, offset 0, flags F, proto UDP (17), length N)\n"
              "    192.0.2.2.161 > 192.0.2.1.PORT:  { SNMPv1 C=\"trawltest\" { GetResponse(N) R=ID  "
              ".1.3.6.1.2.1.1.5.0=\"trawl-e2e\" } } \n");

    // Engine discovery, then the request under the user's name.
    auto v3 = start_capture({"-c", "4", "udp port 161"});
    EXPECT_EQ(client(joined(get, {"-v3", "-l", "noAuthNoPriv", "-u", "trawluser", "-n", "", server_address, sys_name}))
                  .status,
              0);
    const std::string engine = "E=_80_00_00_02_01_09_84_03_01";
    EXPECT_EQ(normalize(finish(*v3), ids), "IP 192.0.2.1.PORT > 192.0.2.2.161:  F=r U=\"\" E= C=\"\" GetRequest(N) \n"
                                           "IP 192.0.2.2.161 > 192.0.2.1.PORT:  F= U=\"\" " +
                                               engine +
                                               " C=\"\" Report(N)  .1.3.6.1.6.3.15.1.1.4.0=1\n"
                                               "IP 192.0.2.1.PORT > 192.0.2.2.161:  F=r U=\"trawluser\" " +
                                               engine +
                                               " C=\"\" GetRequest(N)  .1.3.6.1.2.1.1.5.0\n"
                                               "IP 192.0.2.2.161 > 192.0.2.1.PORT:  F= U=\"trawluser\" " +
                                               engine + " C=\"\" GetResponse(N)  .1.3.6.1.2.1.1.5.0=\"trawl-e2e\"\n");

    // Nothing listens for traps: the message is seen on its way in.
    auto trap = start_capture({"-c", "1", "udp port 162"});
    EXPECT_EQ(client(joined(snmp_environment(directory, "client"),
                            {snmptrap, "-v1", "-c", "public", std::string(server_address) + ":162", "1.3.6.1.4.1.8072",
                             client_address, "6", "17", "1234", sys_name, "s", "hello"}))
                  .status,
              0);
    EXPECT_EQ(normalize(finish(*trap), ids),
              "IP 192.0.2.1.PORT > 192.0.2.2.162:  C=\"public\" Trap(N)  .1.3.6.1.4.1.8072 192.0.2.1 "
              "enterpriseSpecific s=17 1234 .1.3.6.1.2.1.1.5.0=\"hello\"\n");
}

TEST_F(AppEndToEnd, RedisCommandsAndReplies)
{
    REQUIRE_PROGRAM(redis_server, "/usr/bin/redis-server");
    REQUIRE_PROGRAM(redis_cli, "/usr/bin/redis-cli");
    auto server = start_server({redis_server, "--bind", server_address, "--port", "6379", "--save", "", "--appendonly",
                                "no", "--protected-mode", "no", "--dir", directory, "--daemonize", "no"},
                               "redis");
    ASSERT_TRUE(wait_listening(std::string(server_address) + ":6379", true));
    auto command = [&](const std::vector<std::string>& words) {
        return client(joined({redis_cli, "-h", server_address}, words));
    };

    // Each command and each reply is one pushed segment.
    auto run = start_capture({"-c", "8", "tcp port 6379 and tcp[13] & 8 != 0"});
    EXPECT_EQ(command({"SET", "greeting", "hello world"}).out, "OK\n");
    EXPECT_EQ(command({"GET", "greeting"}).out, "hello world\n");
    EXPECT_EQ(command({"RPUSH", "list", "a", "b"}).out, "2\n");
    EXPECT_EQ(command({"LRANGE", "list", "0", "-1"}).out, "a\nb\n");
    // The server's port has four digits, so it reads PORT as well.
    const std::string to = "IP 192.0.2.1.PORT > 192.0.2.2.PORT: Flags [P.], ..., length ";
    const std::string from = "IP 192.0.2.2.PORT > 192.0.2.1.PORT: Flags [P.], ..., length ";
    EXPECT_EQ(normalize(finish(*run), {{R"(Flags \[P\.\], .*, length)", "Flags [P.], ..., length"}}),
              to + "45: RESP \"SET\" \"greeting\" \"hello world\"\n" + from + "5: RESP \"OK\"\n" + to +
                  "27: RESP \"GET\" \"greeting\"\n" + from + "18: RESP \"hello world\"\n" + to +
                  "39: RESP \"RPUSH\" \"list\" \"a\" \"b\"\n" + from + "4: RESP \"2\"\n" + to +
                  "41: RESP \"LRANGE\" \"list\" \"0\" \"-1\"\n" + from + "18: RESP \"a\" \"b\"\n");
}

} // namespace
