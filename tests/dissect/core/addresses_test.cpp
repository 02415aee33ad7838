#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dissect/core/address_texts.h"
#include "dissect/core/addresses.h"
#include "dissect/core/appenders.h"
#include "dissect/core/dispatch.h"
#include "dissect/core/name_cache.h"
#include "tests/dissect/core/names_fixture.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;

TEST(address_text, ipv6_compression)
{
    struct row {
        const char* address;
        const char* expected;
    };
    const row rows[] = {
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"1:0:2:0:0:0:0:3", "1:0:2::3"},         // a single zero word stays "0"
        {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},     // the first of two equal runs
        {"fe80:0:0:0:1:0:0:1", "fe80::1:0:0:1"}, // the longer run wins
        {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
        {"::1.2.3.4", "::1.2.3.4"},
        {"::fffe:1.2.3.4", "::fffe:102:304"},
        {"2001:db8:0:1:2:3:4:5", "2001:db8:0:1:2:3:4:5"},
        {"2001:db8::ab:cdef", "2001:db8::ab:cdef"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.address);
        bytes address = frames::ipv6_address(r.address);
        char buffer[46];
        ASSERT_NE(ipv6_addr_to_text(address.data(), buffer, sizeof buffer), nullptr);
        EXPECT_STREQ(buffer, r.expected);
    }

    bytes longest = frames::ipv6_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
    char small[39];
    errno = 0;
    EXPECT_EQ(ipv6_addr_to_text(longest.data(), small, sizeof small), nullptr);
    EXPECT_EQ(errno, ENOSPC);
    char exact[40];
    EXPECT_STREQ(ipv6_addr_to_text(longest.data(), exact, sizeof exact), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
}

TEST(address_text, ipv4_and_small_helpers)
{
    bytes address = {10, 0, 200, 255};
    EXPECT_STREQ(intoa(load_host_u32(address.data())), "10.0.200.255");
    EXPECT_STREQ(intoa(0), "0.0.0.0");

    char buffer[16];
    EXPECT_STREQ(ipv4_addr_to_text(address.data(), buffer, sizeof buffer), "10.0.200.255");
    errno = 0;
    EXPECT_EQ(ipv4_addr_to_text(address.data(), buffer, 15), nullptr);
    EXPECT_EQ(errno, ENOSPC);

    char hex[3] = {};
    EXPECT_EQ(append_hex_byte(hex, 0xa5), hex + 2);
    EXPECT_STREQ(hex, "a5");

    EXPECT_STREQ(vlan_tci_string(1 << 13 | 0x1000 | 100), "vlan 100, p 1, DEI");
    EXPECT_STREQ(vlan_tci_string(5), "vlan 5, p 0");
    EXPECT_STREQ(vlan_tci_string(0xefff), "vlan 4095, p 7");
}

class address_names : public names_fixture
{
};

TEST_F(address_names, mac_texts)
{
    const bytes plain = frames::mac_address("00:11:22:33:44:55");
    const bytes cisco = frames::mac_address("00:00:0c:12:34:56");
    {
        runner r;
        EXPECT_STREQ(etheraddr_string(&r.context(), plain.data()), "00:11:22:33:44:55");
        EXPECT_STREQ(etheraddr_string(&r.context(), cisco.data()), "00:00:0c:12:34:56");
    }
    reset_name_caches();
    {
        runner r(names_on());
        const char* text = etheraddr_string(&r.context(), plain.data());
        EXPECT_STREQ(text, "00:11:22:33:44:55 (oui Unknown)");
        EXPECT_EQ(etheraddr_string(&r.context(), plain.data()), text) << "a second look-up is the cached text";
        EXPECT_STREQ(etheraddr_string(&r.context(), cisco.data()), "00:00:0c:12:34:56 (oui Cisco)");
    }
}

TEST_F(address_names, mac_names_from_ethers_are_escaped)
{
    ethers_database_path = database_file("# names\n"
                                         "0:11:22:33:44:55\tprinter   # office\n"
                                         "00:11:22:33:44:66 evil\x01\x9b"
                                         "x\n"
                                         "00:11:22:33:44:55 second\n"
                                         "00:11:22:33:44:77\n");
    runner r(names_on());
    auto name_of = [&](const char* mac) {
        return std::string(etheraddr_string(&r.context(), frames::mac_address(mac).data()));
    };
    EXPECT_EQ(name_of("00:11:22:33:44:55"), "printer");
    EXPECT_EQ(name_of("00:11:22:33:44:66"), "evil^AM-^[x");
    EXPECT_EQ(name_of("00:11:22:33:44:77"), "00:11:22:33:44:77 (oui Unknown)");
}

TEST_F(address_names, ipv4_reverse_lookup)
{
    hosts["10.1.2.3"] = "host.example";
    hosts["10.9.9.9"] = "odd\x7f\x81name.example";
    const bytes local = {10, 1, 2, 3};
    const bytes odd = {10, 9, 9, 9};
    const bytes remote = {192, 168, 1, 1};

    {
        runner r; // -n: nothing is asked
        EXPECT_STREQ(ipaddr_string(&r.context(), local.data()), "10.1.2.3");
        EXPECT_TRUE(questions.empty());
    }
    reset_name_caches();
    {
        runner r(names_on());
        EXPECT_STREQ(ipaddr_string(&r.context(), local.data()), "host.example");
        EXPECT_STREQ(ipaddr_string(&r.context(), odd.data()), "odd^?M-^Aname.example");
        EXPECT_STREQ(ipaddr_string(&r.context(), remote.data()), "192.168.1.1"); // no answer
        const char* first = ipaddr_string(&r.context(), local.data());
        EXPECT_EQ(ipaddr_string(&r.context(), local.data()), first);
        EXPECT_EQ(questions, (std::vector<std::string>{"10.1.2.3", "10.9.9.9", "192.168.1.1"}));
    }
    reset_name_caches();
    {
        options o = names_on();
        o.short_host_names = 1;
        runner r(o);
        EXPECT_STREQ(ipaddr_string(&r.context(), local.data()), "host");
    }
}

TEST_F(address_names, ipv4_lookup_only_on_the_local_network_under_f)
{
    hosts["10.1.2.3"] = "inside";
    hosts["192.168.1.1"] = "outside";
    const bytes network = {10, 0, 0, 0};
    const bytes netmask = {255, 0, 0, 0};
    options o = names_on();
    o.local_names_only = 1;
    runner r(o);
    init_name_tables(&r.context(), load_host_u32(network.data()), load_host_u32(netmask.data()));
    EXPECT_STREQ(ipaddr_string(&r.context(), bytes{192, 168, 1, 1}.data()), "192.168.1.1");
    EXPECT_STREQ(ipaddr_string(&r.context(), bytes{10, 1, 2, 3}.data()), "inside");
    EXPECT_EQ(questions, std::vector<std::string>{"10.1.2.3"});
}

TEST_F(address_names, ipv6_names)
{
    hosts["2001:db8::1"] = "v6.example";
    const bytes named = frames::ipv6_address("2001:db8::1");
    const bytes unnamed = frames::ipv6_address("2001:db8::2");
    {
        runner r;
        EXPECT_STREQ(ip6addr_string(&r.context(), named.data()), "2001:db8::1");
        EXPECT_TRUE(questions.empty());
    }
    reset_name_caches();
    {
        options o = names_on();
        o.short_host_names = 1;
        runner r(o);
        EXPECT_STREQ(ip6addr_string(&r.context(), named.data()), "v6");
        const char* text = ip6addr_string(&r.context(), unnamed.data());
        EXPECT_STREQ(text, "2001:db8::2");
        EXPECT_EQ(ip6addr_string(&r.context(), unnamed.data()), text);
        EXPECT_EQ(questions.size(), 2u);
    }
}

// While no name server can be reached an address prints as its number, but
// that number is not kept as its name: once the resolver answers, the name
// appears. Meanwhile each address keeps one text, however often it is seen.
TEST_F(address_names, numbers_given_while_no_server_answers_are_not_kept)
{
    hosts["10.1.2.3"] = "";
    hosts["2001:db8::1"] = "";
    const bytes v4 = {10, 1, 2, 3};
    const bytes v6 = frames::ipv6_address("2001:db8::1");
    runner r(names_on());
    dissect_context* ctx = &r.context();
    const char* v4_text = ipaddr_string(ctx, v4.data());
    const char* v6_text = ip6addr_string(ctx, v6.data());
    EXPECT_STREQ(v4_text, "10.1.2.3");
    EXPECT_STREQ(v6_text, "2001:db8::1");
    EXPECT_EQ(ipaddr_string(ctx, v4.data()), v4_text);
    EXPECT_EQ(ip6addr_string(ctx, v6.data()), v6_text);

    hosts["10.1.2.3"] = "four.example";
    hosts["2001:db8::1"] = "six.example";
    EXPECT_STREQ(ipaddr_string(ctx, v4.data()), "four.example");
    EXPECT_STREQ(ip6addr_string(ctx, v6.data()), "six.example");
    // Names are kept: not asked again.
    questions.clear();
    EXPECT_STREQ(ipaddr_string(ctx, v4.data()), "four.example");
    EXPECT_STREQ(ip6addr_string(ctx, v6.data()), "six.example");
    EXPECT_TRUE(questions.empty());
}

TEST(hosts_lookup_order, from_the_name_service_switch_configuration)
{
    struct row {
        const char* text;
        hosts_lookup_order order;
    };
    const row rows[] = {
        // No file, or no hosts line: the hosts file, then the name servers.
        {"", {.files_first = true, .asks_dns = true, .dns_last = true}},
        {"passwd: files\ngroup: files\n", {.files_first = true, .asks_dns = true, .dns_last = true}},
        {"hosts: files dns\n", {.files_first = true, .asks_dns = true, .dns_last = true}},
        {"hosts:\tdns files", {.files_first = false, .asks_dns = true, .dns_last = false}},
        {"hosts: files mdns4_minimal [NOTFOUND=return] dns\n",
         {.files_first = true, .asks_dns = true, .dns_last = true}},
        {"hosts:files[NOTFOUND=return]dns", {.files_first = true, .asks_dns = true, .dns_last = true}},
        {"hosts: dns [!UNAVAIL=return] files", {.files_first = false, .asks_dns = true, .dns_last = false}},
        {"hosts: mymachines files dns\n", {.files_first = false, .asks_dns = true, .dns_last = true}},
        {"hosts: files dns myhostname\n", {.files_first = true, .asks_dns = true, .dns_last = false}},
        {"hosts: files\n", {.files_first = true, .asks_dns = false, .dns_last = false}},
        {"hosts:\n", {.files_first = false, .asks_dns = false, .dns_last = false}},
        // Comments, blanks before the name, a blank in place of the colon.
        {"# hosts: dns\n  hosts files # dns\n", {.files_first = true, .asks_dns = false, .dns_last = false}},
        // Other databases, and names that only begin like it; the last hosts line counts.
        {"hostsx: dns\nhosts: dns files\nhosts: files dns\nnetworks: dns\n",
         {.files_first = true, .asks_dns = true, .dns_last = true}},
        {"HOSTS: dns\n", {.files_first = true, .asks_dns = true, .dns_last = true}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        hosts_lookup_order got = parse_hosts_lookup_order(r.text);
        EXPECT_EQ(got.files_first, r.order.files_first);
        EXPECT_EQ(got.asks_dns, r.order.asks_dns);
        EXPECT_EQ(got.dns_last, r.order.dns_last);
    }
}

TEST_F(address_names, link_and_eui64_addresses)
{
    runner r;
    dissect_context* ctx = &r.context();
    const bytes six = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    const bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_STREQ(linkaddr_string(ctx, six.data(), 0, 0), "<empty>");
    EXPECT_STREQ(linkaddr_string(ctx, six.data(), 0, 6), "02:00:00:00:00:01");
    EXPECT_STREQ(linkaddr_string(ctx, six.data(), 2, 3), "02:00:00");
    EXPECT_STREQ(linkaddr_string(ctx, eight.data(), 4, 8), "01:02:03:04:05:06:07:08");
    // The same bytes as an EUI-64 print last byte first: the two kinds never
    // share a cached text.
    EXPECT_STREQ(le64addr_string(ctx, eight.data()), "08:07:06:05:04:03:02:01");
    EXPECT_STREQ(linkaddr_string(ctx, eight.data(), 4, 8), "01:02:03:04:05:06:07:08");

    // Same first six bytes, or the same bytes at another length: each its own text.
    const bytes other = {1, 2, 3, 4, 5, 6, 9, 10};
    EXPECT_STREQ(le64addr_string(ctx, other.data()), "0a:09:06:05:04:03:02:01");
    EXPECT_STREQ(le64addr_string(ctx, eight.data()), "08:07:06:05:04:03:02:01");
    EXPECT_STREQ(linkaddr_string(ctx, eight.data(), 4, 7), "01:02:03:04:05:06:07");
    EXPECT_STREQ(linkaddr_string(ctx, other.data(), 4, 8), "01:02:03:04:05:06:09:0a");
    EXPECT_STREQ(linkaddr_string(ctx, eight.data(), 4, 4), "01:02:03:04");
    EXPECT_STREQ(linkaddr_string(ctx, other.data(), 4, 4), "01:02:03:04");
}

TEST_F(address_names, nsap_texts)
{
    runner r;
    dissect_context* ctx = &r.context();
    const bytes nsap = {0x49, 0x00, 0x01, 0x02, 0x03};
    EXPECT_STREQ(isonsap_string(ctx, nsap.data(), 5), "49.0001.0203");
    EXPECT_STREQ(isonsap_string(ctx, nsap.data(), 2), "49.00");
    EXPECT_STREQ(isonsap_string(ctx, nsap.data(), 0), "isonsap_string: illegal length");
    const bytes long_nsap(21, 0xab);
    EXPECT_STREQ(isonsap_string(ctx, long_nsap.data(), 21), "isonsap_string: illegal length");
    EXPECT_STREQ(isonsap_string(ctx, long_nsap.data(), 20), "ab.abab.abab.abab.abab.abab.abab.abab.abab.abab.ab");

    // Same last six bytes, different prefix or length.
    const bytes a = {0x49, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const bytes b = {0x47, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_STREQ(isonsap_string(ctx, a.data(), 8), "49.0001.0203.0405.06");
    EXPECT_STREQ(isonsap_string(ctx, b.data(), 8), "47.0001.0203.0405.06");
    EXPECT_STREQ(isonsap_string(ctx, a.data() + 1, 7), "00.0102.0304.0506");
    EXPECT_STREQ(isonsap_string(ctx, a.data(), 8), "49.0001.0203.0405.06");
}

TEST_F(address_names, numbers_without_names)
{
    runner r;
    dissect_context* ctx = &r.context();
    EXPECT_STREQ(tcpport_string(ctx, 80), "80");
    EXPECT_STREQ(udpport_string(ctx, 65535), "65535");
    EXPECT_STREQ(ipxsap_string(ctx, htons(4)), "0004");
    EXPECT_STREQ(ipxsap_string(ctx, htons(0xabcd)), "abcd");
    const char* decnet = decnet_addr_string(ctx, 1 << 10 | 2);
    const char* fresh = dnnum_string(ctx, 1 << 10 | 2); // the caller keeps this one
    EXPECT_STREQ(decnet, fresh);
    free(const_cast<char*>(fresh));
    EXPECT_EQ(decnet_addr_string(ctx, 1 << 10 | 2), decnet);
    // Ports whose low 12 bits agree share a bucket but not a text.
    EXPECT_STREQ(tcpport_string(ctx, 80 + 4096), "4176");
    EXPECT_STREQ(tcpport_string(ctx, 80), "80");
}

// Addresses come from packets: sets that shared one bucket under the fixed
// hashes these caches once had still get their own texts, in short chains.
TEST_F(address_names, crafted_addresses_spread_over_the_caches)
{
    struct row {
        const char* what;
        const char* (*text)(dissect_context* ctx, unsigned i);
        size_t (*longest_chain)();
        const char* text_of_1234;
    };
    const row rows[] = {
        {"a /16 of IPv4 addresses",
         [](dissect_context* ctx, unsigned i) {
             const uint8_t address[4] = {10, 1, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
             return ipaddr_string(ctx, address);
         },
         ipv4_cache_longest_chain, "10.1.18.52"},
        {"IPv4 words that are multiples of the inverse of a multiplicative hash",
         [](dissect_context* ctx, unsigned i) {
             uint32_t inverse = 0x9e3779b1u;
             for (int k = 0; k < 5; ++k)
                 inverse *= 2 - 0x9e3779b1u * inverse;
             uint32_t word = i * inverse;
             const uint8_t address[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                         static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
             return ipaddr_string(ctx, address);
         },
         ipv4_cache_longest_chain, "116.78.153.189"},
        {"MAC addresses whose bytes 2 and 3 equal bytes 4 and 5",
         [](dissect_context* ctx, unsigned i) {
             const uint8_t mac[6] = {0x02,
                                     0x00,
                                     static_cast<uint8_t>(i >> 8),
                                     static_cast<uint8_t>(i),
                                     static_cast<uint8_t>(i >> 8),
                                     static_cast<uint8_t>(i)};
             return etheraddr_string(ctx, mac);
         },
         mac_cache_longest_chain, "02:00:12:34:12:34"},
    };
    for (const row& set : rows) {
        SCOPED_TRACE(set.what);
        reset_name_caches();
        runner r;
        std::set<std::string> texts;
        for (unsigned i = 0; i < 65536; ++i)
            texts.insert(set.text(&r.context(), i));
        EXPECT_EQ(texts.size(), 65536u);
        EXPECT_LE(set.longest_chain(), 24u);
        EXPECT_STREQ(set.text(&r.context(), 0x1234), set.text_of_1234);
    }
}

// Recently named addresses are found again without the keyed cache; many
// addresses crowding the same few slots, asked in turn and again later, must
// each keep their own text, and the same text as when first made.
TEST_F(address_names, recent_names_keep_their_own_texts)
{
    struct row {
        const char* what;
        const char* (*text)(dissect_context* ctx, unsigned i);
        std::string (*expected)(unsigned i);
    };
    const row rows[] = {
        {"IPv4",
         [](dissect_context* ctx, unsigned i) {
             const uint8_t address[4] = {172, 16, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
             return ipaddr_string(ctx, address);
         },
         [](unsigned i) { return "172.16." + std::to_string(i >> 8) + "." + std::to_string(i & 0xff); }},
        {"IPv6",
         [](dissect_context* ctx, unsigned i) {
             bytes address = frames::ipv6_address("2001:db8::");
             address[14] = static_cast<uint8_t>(i >> 8);
             address[15] = static_cast<uint8_t>(i);
             return ip6addr_string(ctx, address.data());
         },
         [](unsigned i) {
             char text[32];
             snprintf(text, sizeof text, "2001:db8::%x", i);
             return std::string(i == 0 ? "2001:db8::" : text);
         }},
        {"MAC",
         [](dissect_context* ctx, unsigned i) {
             const uint8_t mac[6] = {0x02, 0, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
             return etheraddr_string(ctx, mac);
         },
         [](unsigned i) {
             char text[32];
             snprintf(text, sizeof text, "02:00:00:00:%02x:%02x", i >> 8, i & 0xff);
             return std::string(text);
         }},
    };
    for (const row& set : rows) {
        SCOPED_TRACE(set.what);
        reset_name_caches();
        runner r;
        std::vector<const char*> first(4096);
        for (unsigned round = 0; round < 3; ++round) {
            for (unsigned i = 0; i < first.size(); ++i) {
                // Every round visits the addresses in another order.
                unsigned n = (i * (2 * round + 1) + round * 977) % first.size();
                const char* text = set.text(&r.context(), n);
                ASSERT_EQ(text, set.expected(n)) << n;
                if (first[n] == nullptr)
                    first[n] = text;
                ASSERT_EQ(text, first[n]) << n;
            }
        }
    }
}

// A full cache gives the nodes of the oldest addresses to new ones, except
// nodes used in the current packet: a text handed out stays as it was until
// the packet is printed, and an address whose node was taken over comes back
// with its own text, not through a stale slot of the recent-hit table.
TEST_F(address_names, full_caches_replace_the_oldest_outside_the_packet)
{
    struct row {
        const char* what;
        const char* (*text)(dissect_context* ctx, uint32_t i);
        std::string (*expected)(uint32_t i);
    };
    const row rows[] = {
        {"IPv4",
         [](dissect_context* ctx, uint32_t i) {
             const uint8_t address[4] = {10, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
                                         static_cast<uint8_t>(i)};
             return ipaddr_string(ctx, address);
         },
         [](uint32_t i) {
             return "10." + std::to_string((i >> 16) & 0xff) + "." + std::to_string((i >> 8) & 0xff) + "." +
                    std::to_string(i & 0xff);
         }},
        {"IPv6",
         [](dissect_context* ctx, uint32_t i) {
             uint8_t address[16] = {0x20, 0x01, 0x0d, 0xb8};
             address[13] = static_cast<uint8_t>(i >> 16);
             address[14] = static_cast<uint8_t>(i >> 8);
             address[15] = static_cast<uint8_t>(i);
             return ip6addr_string(ctx, address);
         },
         [](uint32_t i) {
             char text[40];
             snprintf(text, sizeof text, "2001:db8::%x:%x", i >> 16, i & 0xffff);
             return std::string(text);
         }},
        {"MAC",
         [](dissect_context* ctx, uint32_t i) {
             const uint8_t mac[6] = {
                 0x02, 0, 0, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
             return etheraddr_string(ctx, mac);
         },
         [](uint32_t i) {
             char text[32];
             snprintf(text, sizeof text, "02:00:00:%02x:%02x:%02x", (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
             return std::string(text);
         }},
    };
    constexpr uint32_t first_new = name_cache_limit;
    for (const row& set : rows) {
        SCOPED_TRACE(set.what);
        reset_name_caches();
        runner r;
        dissect_context* ctx = &r.context();
        auto expect_text = [&](uint32_t i, const char* text) { EXPECT_EQ(text, set.expected(i)) << i; };

        // From 0x10000 on, an IPv6 text ends with two words after the "::".
        const uint32_t base = 1 << 16;
        ++name_cache_packet;
        const char* second_node_text = nullptr;
        for (uint32_t i = 0; i < name_cache_limit; ++i) {
            const char* text = set.text(ctx, base + i);
            if (i == 1)
                second_node_text = text;
        }

        // The oldest node and the 31st go into the recent-hit table.
        ++name_cache_packet;
        set.text(ctx, base);
        set.text(ctx, base + 30);

        ++name_cache_packet;
        const char* held = set.text(ctx, base); // a recent hit on the oldest node
        const char* newcomer = set.text(ctx, base + first_new);
        EXPECT_EQ(newcomer, second_node_text) << "the oldest node outside this packet is taken over";
        for (uint32_t i = 1; i < 40; ++i)
            set.text(ctx, base + first_new + i);
        expect_text(base, held);
        expect_text(base + first_new, newcomer);
        expect_text(base + 30, set.text(ctx, base + 30));

        ++name_cache_packet;
        expect_text(base + 1, set.text(ctx, base + 1));
        expect_text(base, set.text(ctx, base));
        expect_text(base + first_new + 1, set.text(ctx, base + first_new + 1));
    }
}

// The system look-up answers from the hosts file it read once; only the
// addresses the file names are asked here, so the resolver is never reached.
TEST_F(address_names, hosts_file_read_once)
{
    const char* saved = hosts_file_path;
    const char* saved_nsswitch = nsswitch_path;
    nsswitch_path = database_file("hosts: files dns\n");
    hosts_file_path = database_file("# comment 10.0.0.1 nobody\n"
                                    "10.0.0.1\tfirst alias # trailing\n"
                                    "10.0.0.1 second\n"
                                    "  2001:db8::7   six.example\n"
                                    "10.0.0.2\n"
                                    "bogus name\n");
    forget_hosts_file();
    const uint8_t v4[4] = {10, 0, 0, 1};
    const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    struct {
        const uint8_t* address;
        int family;
        const char* name;
    } rows[] = {
        {v4, AF_INET, "first"},
        {v6, AF_INET6, "six.example"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const char* name = system_host_name_lookup(row.address, row.family);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, row.name);
    }
    // A changed file is not read again until the names are forgotten.
    frames::write_file(hosts_file_path,
                       frames::bytes({'1', '0', '.', '0', '.', '0', '.', '1', ' ', 'n', 'e', 'w', '\n'}));
    EXPECT_STREQ(system_host_name_lookup(v4, AF_INET), "first");
    forget_hosts_file();
    EXPECT_STREQ(system_host_name_lookup(v4, AF_INET), "new");
    hosts_file_path = saved;
    nsswitch_path = saved_nsswitch;
    forget_hosts_file();
}
