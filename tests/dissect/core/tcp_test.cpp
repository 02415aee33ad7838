#include <map>

#include <gtest/gtest.h>

#include "dissect/core/name_cache.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
#include "dissect/core/tcp.h"
#include "dissect/core/tcp_conn_internal.h"
#include "tests/dissect/core/transport_fixture.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using transport_test::carrier;
using transport_test::ip_family;

namespace
{

std::string tcp_text(runner& r, const carrier& c, const frames::tcp_fields& t, const bytes& payload = {})
{
    return transport_test::run(
        r, c, 6, frames::tcp(t, payload),
        [&](dissect_context* ctx, const uint8_t* segment, uint32_t length, const ip_carrier& ip) {
            transport_test::hand_up(ctx, {segment, length}, ip, [&](pdu_span held) { tcp_print(ctx, held, ip); });
        });
}

bytes filled(size_t n, char first = 'a')
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i % 26);
    return b;
}

using tcp_case = transport_test::transport_case<frames::tcp_fields>;

void run_tcp_cases(const std::vector<tcp_case>& cases)
{
    transport_test::run_cases(cases, tcp_text);
}

constexpr uint8_t SYN = 0x02, FIN = 0x01, RST = 0x04, PSH = 0x08, ACK = 0x10, URG = 0x20;

} // namespace

// The handshake prints what it carries; the segments after the one that
// creates the entry are relative to both initial sequence numbers.
TEST(tcp, connection_numbers_relative_after_the_entry_is_made)
{
    runner r;
    carrier client{.source = "198.51.100.1", .destination = "198.51.100.2"};
    carrier server{.source = "198.51.100.2", .destination = "198.51.100.1"};
    auto from_client = [&](uint32_t seq, uint32_t ack, uint8_t flags, const bytes& payload = {},
                           const bytes& opts = {}) {
        return tcp_text(
            r, client,
            {.source_port = 40000, .destination_port = 9000, .seq = seq, .ack = ack, .flags = flags, .options = opts},
            payload);
    };
    auto from_server = [&](uint32_t seq, uint32_t ack, uint8_t flags) {
        return tcp_text(r, server,
                        {.source_port = 9000, .destination_port = 40000, .seq = seq, .ack = ack, .flags = flags});
    };
    const bytes syn_options = frames::from_hex("020405b4 0402 080a0000000100000000 01 030307");

    EXPECT_EQ(from_client(1000, 0, SYN, {}, syn_options),
              "198.51.100.1.40000 > 198.51.100.2.9000: Flags [S], seq 1000, win 65535, "
              "options [mss 1460,sackOK,TS val 1 ecr 0,nop,wscale 7], length 0");
    EXPECT_EQ(from_server(5000, 1001, SYN | ACK),
              "198.51.100.2.9000 > 198.51.100.1.40000: Flags [S.], seq 5000, ack 1001, win 65535, length 0");
    EXPECT_EQ(from_client(1001, 5001, ACK),
              "198.51.100.1.40000 > 198.51.100.2.9000: Flags [.], ack 1, win 65535, length 0");
    EXPECT_EQ(from_client(1001, 5001, PSH | ACK, filled(27)),
              "198.51.100.1.40000 > 198.51.100.2.9000: Flags [P.], seq 1:28, ack 1, win 65535, length 27");
    EXPECT_EQ(from_server(5001, 1028, ACK),
              "198.51.100.2.9000 > 198.51.100.1.40000: Flags [.], ack 28, win 65535, length 0");
    EXPECT_EQ(from_server(5001, 1028, FIN | ACK),
              "198.51.100.2.9000 > 198.51.100.1.40000: Flags [F.], seq 1, ack 28, win 65535, length 0");
    EXPECT_EQ(from_client(1028, 5002, FIN | ACK),
              "198.51.100.1.40000 > 198.51.100.2.9000: Flags [F.], seq 28, ack 2, win 65535, length 0");

    // SACK edges name the receiver's sequence space.
    const bytes sack = frames::from_hex("0101 050a 000013ed 00001451");
    EXPECT_EQ(from_client(1029, 5002, ACK, {}, sack),
              "198.51.100.1.40000 > 198.51.100.2.9000: Flags [.], ack 2, win 65535, "
              "options [nop,nop,sack 1 {101:201}], length 0");

    // A new SYN-ACK resets the entry.
    EXPECT_EQ(from_server(7000, 3001, SYN | ACK),
              "198.51.100.2.9000 > 198.51.100.1.40000: Flags [S.], seq 7000, ack 3001, win 65535, length 0");
    EXPECT_EQ(from_client(3001, 7001, ACK),
              "198.51.100.1.40000 > 198.51.100.2.9000: Flags [.], ack 1, win 65535, length 0");
}

TEST(tcp, connections_are_told_apart_by_address_and_wrap_around)
{
    runner r;
    carrier a{.source = "198.51.100.11", .destination = "198.51.100.12"};
    carrier b{.source = "198.51.100.13", .destination = "198.51.100.12"};
    frames::tcp_fields first{
        .source_port = 41000, .destination_port = 9000, .seq = 0xfffffff0, .ack = 10, .flags = ACK};
    // Same ports, other client: a separate entry in the same bucket.
    EXPECT_EQ(tcp_text(r, a, first),
              "198.51.100.11.41000 > 198.51.100.12.9000: Flags [.], ack 10, win 65535, length 0");
    EXPECT_EQ(tcp_text(r, b, {.source_port = 41000, .destination_port = 9000, .seq = 5, .ack = 500, .flags = ACK}),
              "198.51.100.13.41000 > 198.51.100.12.9000: Flags [.], ack 500, win 65535, length 0");
    first.seq = 0x10;
    first.ack = 20;
    EXPECT_EQ(tcp_text(r, a, first, filled(4)),
              "198.51.100.11.41000 > 198.51.100.12.9000: Flags [.], seq 32:36, ack 11, win 65535, length 4");

    // Equal ports: the lower address is the first endpoint either way.
    carrier low{.source = "198.51.100.21", .destination = "198.51.100.22"};
    carrier high{.source = "198.51.100.22", .destination = "198.51.100.21"};
    EXPECT_EQ(tcp_text(r, high, {.source_port = 7777, .destination_port = 7777, .seq = 100, .ack = 200, .flags = ACK}),
              "198.51.100.22.7777 > 198.51.100.21.7777: Flags [.], ack 200, win 65535, length 0");
    EXPECT_EQ(tcp_text(r, low, {.source_port = 7777, .destination_port = 7777, .seq = 200, .ack = 101, .flags = ACK}),
              "198.51.100.21.7777 > 198.51.100.22.7777: Flags [.], ack 1, win 65535, length 0");
}

// Thousands of clients on one port pair: each connection keeps its own bases
// while the table grows under them.
TEST(tcp, many_connections_on_one_port_pair_keep_their_own_numbers)
{
    struct row {
        const char* what;
        ip_family family;
        const char* client_format;
        const char* server;
    };
    const row rows[] = {
        {"IPv4", ip_family::v4, "100.64.%u.%u", "198.51.100.40"},
        {"IPv6", ip_family::v6, "2001:db8:7::%x:%x", "2001:db8:7::1"},
    };
    constexpr unsigned clients = 3000;
    for (const row& family : rows) {
        SCOPED_TRACE(family.what);
        runner r;
        auto client = [&](unsigned i) {
            char address[40];
            snprintf(address, sizeof address, family.client_format, i >> 8, i & 0xff);
            return carrier{.family = family.family, .source = address, .destination = family.server};
        };
        auto segment = [](unsigned i, uint32_t acked) {
            return frames::tcp_fields{.source_port = 44000,
                                      .destination_port = 9001,
                                      .seq = 1000 + i,
                                      .ack = 50000 + i + acked,
                                      .flags = ACK};
        };
        for (unsigned i = 0; i < clients; ++i)
            ASSERT_NE(tcp_text(r, client(i), segment(i, 0)).find(", ack " + std::to_string(50000 + i) + ","),
                      std::string::npos)
                << "the first segment of client " << i << " makes its entry";
        for (unsigned i = 0; i < clients; ++i)
            ASSERT_NE(tcp_text(r, client(i), segment(i, 7), filled(3)).find(": Flags [.], seq 0:3, ack 8, "),
                      std::string::npos)
                << "client " << i;
    }
}

// A full table gives up the connection seen least recently, whichever family
// it is; a connection seen again after that starts anew.
TEST(tcp, full_tables_replace_the_connection_seen_least_recently)
{
    struct small_tables {
        small_tables() { tcp_conn_tables_reset(3); }
        ~small_tables() { tcp_conn_tables_reset(name_cache_limit); }
    } tables;
    const std::map<std::string, carrier> connections = {
        {"a", {.source = "198.51.100.61", .destination = "198.51.100.60"}},
        {"b", {.source = "198.51.100.62", .destination = "198.51.100.60"}},
        {"c", {.source = "198.51.100.63", .destination = "198.51.100.60"}},
        {"d6", {.family = ip_family::v6, .source = "2001:db8:6::64", .destination = "2001:db8:6::60"}},
    };
    struct step {
        const char* connection;
        bool starts_anew;
        const char* why;
    };
    const step steps[] = {
        {"a", true, ""},
        {"b", true, ""},
        {"c", true, "the tables are full"},
        {"a", false, "b is now the least recent"},
        {"d6", true, "an IPv6 connection takes b's place"},
        {"b", true, "b comes back anew, in c's place"},
        {"a", false, ""},
        {"d6", false, "c, seen before d6, went first"},
        {"c", true, "in b's place"},
        {"b", true, "in a's place"},
        {"a", true, "an IPv4 connection takes d6's place"},
        {"d6", true, "in c's place"},
        {"b", false, ""},
    };
    runner r;
    for (const step& s : steps) {
        SCOPED_TRACE(std::string(s.connection) + ": " + s.why);
        std::string text =
            tcp_text(r, connections.at(s.connection),
                     {.source_port = 45000, .destination_port = 9000, .seq = 1000, .ack = 5000, .flags = ACK});
        std::string numbers = text.substr(text.find(": ") + 2);
        EXPECT_EQ(numbers,
                  s.starts_anew ? "Flags [.], ack 5000, win 65535, length 0" : "Flags [.], ack 1, win 65535, length 0");
    }
}

TEST(tcp, absolute_numbers_leave_the_table_alone)
{
    carrier c{.source = "198.51.100.31", .destination = "198.51.100.32"};
    frames::tcp_fields data{
        .source_port = 42000, .destination_port = 9000, .seq = 1001, .ack = 5001, .flags = PSH | ACK};
    {
        runner r({.absolute_tcp_seq = 1});
        EXPECT_EQ(tcp_text(r, c, data, filled(27)),
                  "198.51.100.31.42000 > 198.51.100.32.9000: Flags [P.], seq 1001:1028, ack 5001, win 65535, "
                  "length 27");
        EXPECT_EQ(tcp_text(r, c, data, filled(27)),
                  "198.51.100.31.42000 > 198.51.100.32.9000: Flags [P.], seq 1001:1028, ack 5001, win 65535, "
                  "length 27");
    }
    // Had -S made an entry, this segment would print relative numbers.
    runner r;
    EXPECT_EQ(tcp_text(r, c, data, filled(27)),
              "198.51.100.31.42000 > 198.51.100.32.9000: Flags [P.], seq 1001:1028, ack 5001, win 65535, length 27");
}

TEST(tcp, ipv6_connections_have_their_own_table)
{
    runner r;
    carrier client{.family = ip_family::v6, .source = "2001:db8::51", .destination = "2001:db8::52"};
    carrier server{.family = ip_family::v6, .source = "2001:db8::52", .destination = "2001:db8::51"};
    EXPECT_EQ(
        tcp_text(r, server, {.source_port = 9000, .destination_port = 43000, .seq = 77, .ack = 11, .flags = SYN | ACK}),
        "2001:db8::52.9000 > 2001:db8::51.43000: Flags [S.], seq 77, ack 11, win 65535, length 0");
    EXPECT_EQ(tcp_text(r, client, {.source_port = 43000, .destination_port = 9000, .seq = 11, .ack = 78, .flags = ACK},
                       filled(3)),
              "2001:db8::51.43000 > 2001:db8::52.9000: Flags [.], seq 1:4, ack 1, win 65535, length 3");
}

TEST(tcp, header_forms)
{
    run_tcp_cases({
        {"no flags, urgent and the other letters",
         {},
         {.destination_port = 9000, .flags = 0},
         {},
         {},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [none], win 65535, length 0"},
        {"URG, ECE and CWR",
         {},
         {.destination_port = 9000, .flags = URG | PSH | 0xc0 | SYN, .urgent = 7},
         {},
         {},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [SPUEW], seq 1, win 65535, urg 7, length 0"},
        {"-vv prints the sequence number of an empty segment",
         {},
         {.destination_port = 9000, .flags = 0},
         {},
         {.verbose = 2, .no_checksum_verify = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [none], seq 1, win 65535, length 0"},
        {"headers between IP and TCP leave only the ports",
         {.protocol = 51},
         {.destination_port = 9000},
         {},
         {},
         "1024 > 9000: Flags [S], seq 1, win 65535, length 0"},
        {"quiet", {}, {.destination_port = 9000}, filled(5), {.quiet = 1}, "192.0.2.1.1024 > 192.0.2.2.9000: tcp 5"},
        {"quiet with a header longer than the IP payload",
         {.length = 10},
         {.destination_port = 9000},
         {},
         {.quiet = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: tcp 4294967286 [bad hdr length 20 - too long, > 10]"},
        {"header longer than the IP payload",
         {.length = 10},
         {.destination_port = 9000},
         {},
         {},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S] [bad hdr length 20 - too long, > 10]"},
        {"destination port not captured",
         {.captured = 3},
         {.destination_port = 9000},
         {},
         {},
         "192.0.2.1 > 192.0.2.2: [|tcp]"},
        {"fixed header not captured",
         {.captured = 19},
         {.destination_port = 9000},
         {},
         {},
         "192.0.2.1.1024 > 192.0.2.2.9000:  [|tcp]"},
        {"options not all captured before the payload",
         {.captured = 26},
         {.destination_port = 9000, .options = frames::from_hex("01010101 01010101")},
         filled(4),
         {},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S], seq 1:5, win 65535, options [nop,nop,nop,nop,nop,nop,"
         " [|tcp]"},
    });
}

TEST(tcp, header_length_below_twenty)
{
    runner r;
    bytes segment = frames::tcp({.destination_port = 9000}, {});
    segment[12] = 0x40;
    carrier c;
    std::string text = transport_test::run(
        r, c, 6, segment, [](dissect_context* ctx, const uint8_t* p, uint32_t length, const ip_carrier& ip) {
            tcp_print(ctx, {p, length}, ip);
        });
    EXPECT_EQ(text, "192.0.2.1.1024 > 192.0.2.2.9000:  tcp 4 [bad hdr length 16 - too short, < 20]");
}

TEST(tcp, remaining_caplen_below_header_length)
{
    runner r;
    carrier c{.captured = 22};
    frames::tcp_fields t{.destination_port = 9000, .flags = 0, .options = frames::from_hex("00000000")};
    std::string text =
        transport_test::run(r, c, 6, frames::tcp(t, filled(4)),
                            [](dissect_context* ctx, const uint8_t* p, uint32_t length, const ip_carrier& ip) {
                                tcp_print(ctx, {p, length}, ip);
                            });
    EXPECT_EQ(text, "192.0.2.1.1024 > 192.0.2.2.9000: Flags [none], seq 1:5, win 65535, options [eol], length 4"
                    " [remaining caplen(22) < header length(24)] [|tcp]");
}

TEST(tcp, checksum_verdicts)
{
    frames::tcp_fields syn{.destination_port = 9000};
    bytes segment = frames::tcp(syn, {});
    carrier v4;
    carrier v6{.family = ip_family::v6};
    std::string good4 = transport_test::correct_checksum_text(v4, 6, segment, 16);
    std::string good6 = transport_test::correct_checksum_text(v6, 6, segment, 16);
    const std::string tail = ", seq 1, win 65535, length 0";
    run_tcp_cases({
        {"correct over IPv4",
         v4,
         syn,
         {},
         {.verbose = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S], cksum 0x" + good4 + " (correct)" + tail},
        {"incorrect over IPv4",
         {.checksum = 0x1234},
         syn,
         {},
         {.verbose = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S], cksum 0x1234 (incorrect -> 0x" + good4 + ")" + tail},
        {"correct over IPv6",
         v6,
         syn,
         {},
         {.verbose = 1},
         "2001:db8::1.1024 > 2001:db8::2.9000: Flags [S], cksum 0x" + good6 + " (correct)" + tail},
        {"incorrect over IPv6",
         {.family = ip_family::v6, .checksum = 0x1234},
         syn,
         {},
         {.verbose = 1},
         "2001:db8::1.1024 > 2001:db8::2.9000: Flags [S], cksum 0x1234 (incorrect -> 0x" + good6 + ")" + tail},
        {"-K",
         {.checksum = 0x1234},
         syn,
         {},
         {.verbose = 1, .no_checksum_verify = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S]" + tail},
        {"fragment",
         {.checksum = 0x1234, .fragmented = true},
         syn,
         {},
         {.verbose = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S]" + tail},
        {"not verbose", {.checksum = 0x1234}, syn, {}, {}, "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S]" + tail},
        {"segment not all captured",
         {.checksum = 0x1234, .captured = 20},
         syn,
         filled(4),
         {.verbose = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S], seq 1:5, win 65535, length 4"},
    });
}

TEST(tcp, reset_data)
{
    bytes forty = filled(40);
    forty[0] = 0x01;
    const std::string thirty = "^Abcdefghijklmnopqrstuvwxyzabcd";
    run_tcp_cases({
        {"more than 30 bytes under -v",
         {},
         {.destination_port = 9000, .flags = RST},
         forty,
         {.verbose = 1, .no_checksum_verify = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [R], seq 1:41, win 65535, length 40 [RST+ " + thirty + "]"},
        {"not all captured",
         {.captured = 30},
         {.destination_port = 9000, .flags = RST},
         forty,
         {.verbose = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [R], seq 1:41, win 65535, length 40 [!RST+ ^Abcdefghij]"},
        {"short",
         {},
         {.destination_port = 9000, .flags = RST},
         frames::text("bye"),
         {.verbose = 1, .no_checksum_verify = 1},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [R], seq 1:4, win 65535, length 3 [RST bye]"},
        {"not without -v, and port rows still apply",
         {},
         {.destination_port = 9000, .flags = RST},
         frames::text("bye"),
         {},
         "192.0.2.1.1024 > 192.0.2.2.9000: Flags [R], seq 1:4, win 65535, length 3"},
    });
}

// The dissector a row chose is seen by the protocol name it stores.
TEST(tcp, port_rows_in_order)
{
    struct row_case {
        const char* what;
        uint16_t source, destination;
        int packet_type;
        const char* protocol;
        std::string text;
    };
    const std::vector<row_case> cases = {
        {"row 21 before row 22", 22, 21, 0, "ftp",
         "192.0.2.1.22 > 192.0.2.2.21: Flags [S], seq 1:5, win 65535, length 4: "},
        {"row 22 before row 80", 80, 22, 0, "ssh",
         "192.0.2.1.80 > 192.0.2.2.22: Flags [S], seq 1:5, win 65535, length 4"},
        {"row 53 before row 2049", 2049, 53, 0, "domain",
         "192.0.2.1.2049 > 192.0.2.2.53: Flags [S], seq 1:5, win 65535, length 4"},
        {"second OpenFlow port", 6653, 45000, 0, "openflow",
         "192.0.2.1.6653 > 192.0.2.2.45000: Flags [S], seq 1:5, win 65535, length 4"},
        {"no row", 45000, 9000, 0, "tcp", "192.0.2.1.45000 > 192.0.2.2.9000: Flags [S], seq 1:5, win 65535, length 4"},
        {"-T rtp takes no TCP payload", 45000, 80, PT_RTP, "tcp",
         "192.0.2.1.45000 > 192.0.2.2.80: Flags [S], seq 1:5, win 65535, length 4"},
        {"-T resp", 45000, 80, PT_RESP, "resp",
         "192.0.2.1.45000 > 192.0.2.2.80: Flags [S], seq 1:5, win 65535, length 4"},
        {"-T zmtp1", 45000, 80, PT_ZMTP1, "zmtp1",
         "192.0.2.1.45000 > 192.0.2.2.80: Flags [S], seq 1:5, win 65535, length 4"},
        {"-T domain", 45000, 80, PT_DOMAIN, "domain",
         "192.0.2.1.45000 > 192.0.2.2.80: Flags [S], seq 1:5, win 65535, length 4"},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r({.packet_type = c.packet_type});
        std::string text =
            tcp_text(r, {}, {.source_port = c.source, .destination_port = c.destination}, frames::text("abcd"));
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_STREQ(r.context().protocol_name, c.protocol);
    }
}

TEST(tcp, nfs_record_marking)
{
    // Record mark (last fragment, 16 bytes), xid, direction, then the rest.
    const bytes call = frames::from_hex("80000010 00000005 00000000 00000002 000186a3");
    const bytes reply = frames::from_hex("80000010 00000006 00000001 00000000 00000000");
    const std::string head = ", win 65535, length 20";
    struct nfs_case {
        const char* what;
        uint16_t source, destination;
        bytes payload;
        std::string text;
        const char* protocol;
    };
    const std::vector<nfs_case> cases = {
        {"call to 2049", 800, 2049, call, ": NFS request xid 5 16 (invalid)", "nfs"},
        {"reply from 2049", 2049, 800, reply, ": NFS reply xid 6 reply ok 16", "nfs"},
        {"reply to 2049 is neither", 800, 2049, reply, "", "tcp"},
        {"call from 2049 is neither", 2049, 800, call, "", "tcp"},
    };
    for (const nfs_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r;
        std::string text =
            tcp_text(r, {}, {.source_port = c.source, .destination_port = c.destination, .flags = 0}, c.payload);
        std::string expected = "192.0.2.1." + std::to_string(c.source) + " > 192.0.2.2." +
                               std::to_string(c.destination) + ": Flags [none], seq 1:21" + head + c.text;
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_STREQ(r.context().protocol_name, c.protocol);
    }
}

// Whole frames through Ethernet and IP.
TEST(tcp, whole_frames)
{
    const bytes syn_options = frames::from_hex("020405b4 0402 080a0000000100000000 01 030307");
    const bytes syn =
        frames::tcp({.source_port = 40000, .destination_port = 9000, .seq = 1000, .options = syn_options}, {});
    const bytes data = frames::tcp({.source_port = 40000,
                                    .destination_port = 9000,
                                    .seq = 1000,
                                    .flags = PSH,
                                    .options = frames::from_hex("0101080a 00000001 00000000")},
                                   filled(10));
    const bytes ipv4_syn = frames::ipv4({.protocol = 6}, syn);
    const bytes ipv6_syn = frames::ipv6({.next_header = 6}, syn);
    const bytes v4_frame = frames::ethernet({}, ipv4_syn);
    const bytes v6_frame = frames::ethernet({.type = 0x86dd}, ipv6_syn);
    const bytes first_fragment =
        frames::ethernet({}, frames::ipv4({.protocol = 6, .flags_offset = 0x2000, .transport_checksum = 0x1234}, syn));
    dissect_test::run_cases({
        {"IPv4",
         {v4_frame},
         {},
         "IP 192.0.2.1.40000 > 192.0.2.2.9000: Flags [S], seq 1000, win 65535, "
         "options [mss 1460,sackOK,TS val 1 ecr 0,nop,wscale 7], length 0\n"},
        {"IPv6",
         {v6_frame},
         {},
         "IP6 2001:db8::1.40000 > 2001:db8::2.9000: Flags [S], seq 1000, win 65535, "
         "options [mss 1460,sackOK,TS val 1 ecr 0,nop,wscale 7], length 0\n"},
        {"cut inside the options",
         {v4_frame, 1, 14 + 20 + 30},
         {},
         "IP 192.0.2.1.40000 > 192.0.2.2.9000: Flags [S], seq 1000, win 65535, "
         "options [mss 1460,sackOK,TS [|tcp]>\n"},
        {"timestamp's end not captured",
         {v4_frame, 1, 68},
         {},
         "IP 192.0.2.1.40000 > 192.0.2.2.9000: Flags [S], seq 1000, win 65535, "
         "options [mss 1460,sackOK,TS [|tcp]>\n"},
        // The same bytes as a whole frame: the option runs past the frame.
        {"timestamp past a frame captured whole",
         {bytes(v4_frame.begin(), v4_frame.begin() + 68)},
         {},
         "IP [total length 60 > length 54] (invalid) 192.0.2.1.40000 > 192.0.2.2.9000: Flags [S], seq 1000, "
         "win 65535, options [mss 1460,sackOK,TS[bad opt]]\n"},
        {"quiet", {v4_frame}, {.quiet = 1}, "IP 192.0.2.1.40000 > 192.0.2.2.9000: tcp 0\n"},
        {"no checksum for a fragment",
         {first_fragment},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto TCP (6), length 60)\n"
         "    192.0.2.1.40000 > 192.0.2.2.9000: Flags [S], seq 1000, win 65535, "
         "options [mss 1460,sackOK,TS val 1 ecr 0,nop,wscale 7], length 0\n"},
        // A first fragment's end is where the capture of the header ends.
        {"a first fragment ending inside the options",
         {frames::ip_first_fragment(6, syn, 30)},
         {},
         "IP 192.0.2.1.40000 > 192.0.2.2.9000: Flags [S], seq 1000, win 65535, "
         "options [mss 1460,sackOK,TS [|tcp]>\n"},
        {"an IPv6 first fragment ending inside the options",
         {frames::ip_first_fragment(6, syn, 30, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|30) 40000 > 9000: Flags [S], seq 1000, win 65535, "
         "options [mss 1460,sackOK,TS [|tcp]>\n"},
        {"quiet, a first fragment ending inside the options",
         {frames::ip_first_fragment(6, syn, 30)},
         {.quiet = 1},
         "IP 192.0.2.1.40000 > 192.0.2.2.9000: tcp 0\n"},
        // It holds none of the data, so it shows no sequence range.
        {"a first fragment ending inside the options of a segment with data",
         {frames::ip_first_fragment(6, data, 30)},
         {},
         "IP 192.0.2.1.40000 > 192.0.2.2.9000: Flags [P], win 65535, options [nop,nop,TS [|tcp]>\n"},
    });
}

// An IP length that runs past a frame captured whole: what the segment
// carries is still held to the frame's end, so a read past it is malformed,
// not cut (nothing is missing from the capture).
TEST(tcp, a_segment_lifts_no_end_before_its_own)
{
    const auto segment = [](uint16_t source_port, const bytes& payload) {
        return frames::tcp({.source_port = source_port, .destination_port = 40000, .seq = 1, .ack = 1, .flags = 0x18},
                           payload);
    };
    const bytes ok = segment(6379, frames::text("+OK\r\n"));
    const bytes hello = segment(6633, frames::from_hex("0100000800000001"));
    const std::string resp = ": Flags [P.], seq 1:161, ack 1, win 65535, length 160: RESP \"OK\" (invalid)\n";
    const std::string openflow = ": Flags [P.], seq 1:161, ack 1, win 65535, length 160: OpenFlow\n\tversion 1.0, type "
                                 "HELLO, length 8, xid 0x00000001 (invalid)\n";
    // Both IP lengths claim 160 bytes of payload, more than the frame holds.
    const auto over_ipv4 = [](const bytes& s) {
        return frames::ethernet({}, frames::ipv4({.protocol = 6, .total_length = 200}, s));
    };
    const auto over_ipv6 = [](const bytes& s) {
        return frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 6, .payload_length = 180}, s));
    };
    const options o{.absolute_tcp_seq = 1};
    dissect_test::run_cases({
        {"RESP over IPv4",
         {over_ipv4(ok)},
         o,
         "IP [total length 200 > length 45] (invalid) 192.0.2.1.6379 > 192.0.2.2.40000" + resp},
        {"RESP over IPv6",
         {over_ipv6(ok)},
         o,
         "IP6 [header+payload length 220 > length 65] (invalid) 2001:db8::1.6379 > 2001:db8::2.40000" + resp},
        {"an OpenFlow HELLO whole in the frame",
         {over_ipv4(hello)},
         o,
         "IP [total length 200 > length 48] (invalid) 192.0.2.1.6633 > 192.0.2.2.40000" + openflow},
        {"an OpenFlow HELLO whole in the frame, over IPv6",
         {over_ipv6(hello)},
         o,
         "IP6 [header+payload length 220 > length 68] (invalid) 2001:db8::1.6633 > 2001:db8::2.40000" + openflow},
        {"the capture's cut within the frame still marks",
         {over_ipv4(ok), 1, 14 + 20 + 20 + 2},
         o,
         "IP [total length 200 > length 45] (invalid) 192.0.2.1.6379 > 192.0.2.2.40000: Flags [P.], seq 1:161, ack "
         "1, win 65535, length 160: RESP [|resp]\n"},
    });
}
