#include <arpa/inet.h>

#include <fstream>
#include <sstream>

#include "dissect/core/addresses.h"
#include "dissect/core/dispatch.h"
#include "dissect/core/value_names.h"
#include "tests/dissect/core/names_fixture.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;

namespace
{

const char* protoid_name(dissect_context* ctx, const bytes& snap_header)
{
    return lookup_protoid(ctx, snap_header.data())->name;
}

} // namespace

class name_tables : public names_fixture
{
};

TEST_F(name_tables, nothing_is_prefilled_under_n)
{
    services_database_path = database_file("http 80/tcp\n");
    runner r;
    init_name_tables(&r.context(), 0, 0);
    EXPECT_STREQ(ipxsap_string(&r.context(), htons(4)), "0004");
    EXPECT_STREQ(tcpport_string(&r.context(), 80), "80");
    EXPECT_STREQ(etheraddr_string(&r.context(), frames::mac_address("ff:ff:ff:ff:ff:ff").data()), "ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(protoid_name(&r.context(), {0x00, 0x00, 0x00, 0x08, 0x00}), nullptr);
}

TEST_F(name_tables, built_in_names)
{
    runner r(names_on());
    dissect_context* ctx = &r.context();
    init_name_tables(ctx, 0, 0);
    EXPECT_STREQ(ipxsap_string(ctx, htons(4)), "FileServer");
    EXPECT_STREQ(ipxsap_string(ctx, htons(0xffff)), "AnyService/Wildcard");
    EXPECT_STREQ(ipxsap_string(ctx, htons(0x0432)), "UFHELPR???");
    EXPECT_STREQ(ipxsap_string(ctx, htons(0x0002)), "User Group");
    EXPECT_STREQ(ipxsap_string(ctx, htons(0x0010)), "0010");
    EXPECT_STREQ(etheraddr_string(ctx, frames::mac_address("ff:ff:ff:ff:ff:ff").data()), "Broadcast");
    EXPECT_STREQ(protoid_name(ctx, {0x00, 0x00, 0x0c, 0x20, 0x00}), "CiscoCDP");
    EXPECT_STREQ(protoid_name(ctx, {0x00, 0xe0, 0x2b, 0x00, 0xbb}), "ExtremeEDP");
    EXPECT_STREQ(protoid_name(ctx, {0x00, 0x00, 0x00, 0x08, 0x00}), "ip");
    EXPECT_STREQ(protoid_name(ctx, {0x00, 0x00, 0x00, 0x80, 0xf3}), "aarp");
    EXPECT_EQ(protoid_name(ctx, {0x00, 0x00, 0x0c, 0x20, 0x02}), nullptr);
}

// Rows from the start, the middle and the end of the table, among them names
// that two values share and values out of order.
TEST_F(name_tables, ipxsap_table_rows)
{
    const value_name rows[] = {
        {0x0000, "Unknown"},
        {0x0098, "NetwareAccessServer"},
        {0x009b, "NetwareAccessServer"},
        {0x05b8, "NLM to workstation communication (Revelation Software)"},
        {0x07c2, "Quarterdeck IWare Connect V2.x NLM"},
        {0x07c1, "Quarterdeck IWare Connect V3.x NLM"},
        {0x85be, "Cisco EIGRP"},
        {0xfbfb, "TopCallIII FaxServer"},
        {0xffff, "AnyService/Wildcard"},
    };
    for (const value_name& row : rows)
        EXPECT_STREQ(value_name_string(ipxsap_names, "none", row.value), row.name) << std::hex << row.value;
}

TEST_F(name_tables, ethers_name_replaces_broadcast)
{
    ethers_database_path = database_file("ff:ff:ff:ff:ff:ff all-hosts\n");
    runner r(names_on());
    init_name_tables(&r.context(), 0, 0);
    EXPECT_STREQ(etheraddr_string(&r.context(), frames::mac_address("ff:ff:ff:ff:ff:ff").data()), "all-hosts");
}

TEST_F(name_tables, services_database)
{
    services_database_path = database_file("# ports\n"
                                           "http\t80/tcp  www   # web\n"
                                           "domain 53/udp\n"
                                           "domain 53/tcp\n"
                                           "later 80/tcp\n"
                                           "odd\x01name 7/udp\n"
                                           "assoc 9/sctp\n"
                                           "nonsense\n"
                                           "huge 99999/tcp\n"
                                           "high 4176/tcp\n");
    {
        runner r(names_on());
        dissect_context* ctx = &r.context();
        init_name_tables(ctx, 0, 0);
        EXPECT_STREQ(tcpport_string(ctx, 80), "http") << "the first entry for a port wins";
        EXPECT_STREQ(udpport_string(ctx, 80), "80");
        EXPECT_STREQ(udpport_string(ctx, 53), "domain");
        EXPECT_STREQ(tcpport_string(ctx, 53), "domain");
        EXPECT_STREQ(udpport_string(ctx, 7), "odd^Aname");
        EXPECT_STREQ(tcpport_string(ctx, 9), "9");
        EXPECT_STREQ(tcpport_string(ctx, 99999 & 0xffff), "34463");
        EXPECT_STREQ(tcpport_string(ctx, 4176), "high"); // shares port 80's bucket
    }
    reset_name_caches();
    {
        runner r;
        init_name_tables(&r.context(), 0, 0);
        EXPECT_STREQ(tcpport_string(&r.context(), 80), "80");
    }
}

TEST_F(name_tables, system_services_database)
{
    services_database_path = "/etc/services";
    std::ifstream file(services_database_path);
    if (!file)
        GTEST_SKIP() << "no /etc/services on this machine (Debian package netbase)";
    // The first tcp entry of the file, found independently of the parser.
    std::string line, name;
    unsigned port = 0;
    while (name.empty() && std::getline(file, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string service, port_protocol;
        if (fields >> service >> port_protocol && port_protocol.ends_with("/tcp")) {
            name = service;
            port = static_cast<unsigned>(std::stoul(port_protocol));
        }
    }
    if (name.empty())
        GTEST_SKIP() << "/etc/services lists no tcp service";
    runner r(names_on());
    init_name_tables(&r.context(), 0, 0);
    EXPECT_EQ(tcpport_string(&r.context(), static_cast<uint16_t>(port)), name);
}

TEST_F(name_tables, local_network_is_kept_only_under_f)
{
    hosts["192.168.1.1"] = "router";
    const bytes network = {10, 0, 0, 0};
    const bytes netmask = {255, 0, 0, 0};
    runner r(names_on());
    init_name_tables(&r.context(), load_host_u32(network.data()), load_host_u32(netmask.data()));
    EXPECT_STREQ(ipaddr_string(&r.context(), bytes{192, 168, 1, 1}.data()), "router");
}
