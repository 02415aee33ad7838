#include <gtest/gtest.h>

#include "dissect/app/afs_internal.h"
#include "tests/dissect/app/rx_frames.h"

using dissect_test::options;
using frames::bytes;
using frames::concat;
using rpc_frames::endpoint;
using rpc_frames::udp_frame;
using rpc_frames::without_ip_details;
using rpc_frames::words;
using namespace rx_frames;

namespace
{

const endpoint client{"192.0.2.1", 7001};
const endpoint file_server{"192.0.2.2", 7000};

options verbosity(int v)
{
    options o;
    o.verbose = v;
    return o;
}

// What follows the endpoints of the packet's one line.
std::string rx_text(dissect_test::runner& r, const endpoint& from, const endpoint& to, const bytes& payload,
                    bool v6 = false, std::optional<uint32_t> captured = {})
{
    dissect_test::packet p{.data = udp_frame(from, to, payload, v6)};
    if (captured)
        p.captured_length = static_cast<uint32_t>(p.data.size() - payload.size()) + *captured;
    std::string text = without_ip_details(r.dissect(p));
    size_t at = text.find(": ");
    if (at == std::string::npos || text.empty() || text.back() != '\n')
        return "unexpected: " + text;
    text = text.substr(at + 1, text.size() - at - 2);
    // -vv checks the UDP checksum before RX prints.
    const std::string checksum = " [udp sum ok]";
    return text.rfind(checksum, 0) == 0 ? text.substr(checksum.size()) : text;
}

std::string length_of(const bytes& payload)
{
    return " (" + std::to_string(payload.size()) + ")";
}

struct header_case {
    const char* what;
    bytes payload;
    int verbose;
    std::string expected; // before the length
    std::optional<uint32_t> captured = {};
};

} // namespace

TEST(rx, header)
{
    const bytes second = rx({.sequence = 2, .flags = 0x05});
    const bytes slow = rx({.type = 2, .flags = 0x20});
    const bytes jumbo = rx({.sequence = 2, .flags = 0x20});
    const bytes busy = rx({.type = 3, .flags = 0x22});
    const std::vector<header_case> cases = {
        {"a data packet past the first", second, 0, "  rx data"},
        {"-v adds sequence and serial", second, 1, "  rx data seq 2 ser 7"},
        {"-vv adds the connection, call and flags", second, 2,
         "  rx data cid abcd0001 call# 1 seq 2 ser 7 <client-init>,<last-pckt>"},
        {"-vvv adds security index and service", second, 3,
         "  rx data cid abcd0001 call# 1 seq 2 ser 7 secindex 2 serviceid 1 <client-init>,<last-pckt>"},
        {"0x20 on an acknowledgement", slow, 2, "  rx ack cid abcd0001 call# 1 seq 1 ser 7 <slow-start> (invalid)"},
        {"0x20 on a data packet", jumbo, 2, "  rx data cid abcd0001 call# 1 seq 2 ser 7 <jumbogram>"},
        {"0x20 on another type", busy, 2, "  rx busy cid abcd0001 call# 1 seq 1 ser 7 <req-ack>"},
        {"unnamed packet type", rx({.type = 11}), 0, "  rx type 11"},
        {"20 bytes captured", second, 0, "  [|rx]", 20},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        rx_call_cache_reset();
        dissect_test::runner r(verbosity(c.verbose));
        EXPECT_EQ(rx_text(r, client, file_server, c.payload, false, c.captured), c.expected + length_of(c.payload));
    }
}

TEST(rx, acknowledgements)
{
    // buffer space, skew, first, previous, serial, reason, count, bytes.
    auto ack = [](uint32_t first, uint8_t reason, const bytes& acks, const bytes& trailer) {
        bytes body = concat({bytes{0x00, 0x10, 0x00, 0x02}, words({first, 0, 5}),
                             bytes{reason, static_cast<uint8_t>(acks.size())}, acks});
        if (!trailer.empty())
            body = concat({body, bytes{0, 0, 0}, trailer});
        return rx({.type = 2}, body);
    };
    const bytes trailer = words({1444, 1500, 32, 4});
    const bytes runs = ack(10, 1, {1, 1, 1, 0, 1, 0, 0}, {});
    const bytes full = ack(3, 6, {}, trailer);
    const bytes part = ack(3, 6, {}, words({1444, 1500}));
    const bytes cut = ack(5, 1, {1, 1, 1, 0, 1}, {});
    const std::vector<header_case> cases = {
        {"ranges", runs, 0, "  rx ack first 10 serial 5 reason ack requested acked 10-12,14 nacked 13,15-16"},
        {"one run of each", ack(5, 2, {1, 1, 1, 0, 1}, {}), 0,
         "  rx ack first 5 serial 5 reason duplicate packet acked 5-7,9 nacked 8"},
        {"bytes other than 0 and 1 are in neither list", ack(1, 9, {2, 1, 7}, {}), 0,
         "  rx ack first 1 serial 5 reason idle acked 2"},
        {"unnamed reason", ack(1, 12, {}, {}), 0, "  rx ack first 1 serial 5 reason #12"},
        {"trailer at -v", full, 1, "  rx ack seq 1 ser 7 first 3 serial 5 reason ping"},
        {"trailer at -vv", full, 2,
         "  rx ack cid abcd0001 call# 1 seq 1 ser 7 first 3 serial 5 reason ping ifmtu 1444 maxmtu 1500 rwind 32 "
         "maxpackets 4"},
        {"-vvv adds buffer space and skew", full, 3,
         "  rx ack cid abcd0001 call# 1 seq 1 ser 7 secindex 2 serviceid 1 bufspace 16 maxskew 2 first 3 serial 5 "
         "reason ping ifmtu 1444 maxmtu 1500 rwind 32 maxpackets 4"},
        {"a cut trailer ends quietly", part, 2,
         "  rx ack cid abcd0001 call# 1 seq 1 ser 7 first 3 serial 5 reason ping ifmtu 1444 maxmtu 1500"},
        {"fixed part cut", runs, 0, "  rx ack [|ack]", 28 + 17},
        {"acknowledgement bytes cut", cut, 0, "  rx ack first 5 serial 5 reason ack requested [|ack]", 28 + 18 + 4},
        {"acknowledgement bytes past the datagram", bytes(cut.begin(), cut.end() - 1), 0,
         "  rx ack first 5 serial 5 reason ack requested (invalid)"},
        {"a trailer cut by the capture shows the cut", full, 2,
         "  rx ack cid abcd0001 call# 1 seq 1 ser 7 first 3 serial 5 reason ping ifmtu 1444 [|ack]", 28 + 18 + 3 + 6},
        {"a trailer cut where a field starts", full, 2,
         "  rx ack cid abcd0001 call# 1 seq 1 ser 7 first 3 serial 5 reason ping ifmtu 1444 [|ack]", 28 + 18 + 3 + 4},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(verbosity(c.verbose));
        EXPECT_EQ(rx_text(r, client, file_server, c.payload, false, c.captured), c.expected + length_of(c.payload));
    }
}

// Replies carry no opcode: the call they answer tells it.
TEST(rx, replies_find_their_calls)
{
    const bytes fetch_status = call(132, fid(1, 2, 3));
    const bytes fetch_status_reply = reply(words({0}));
    const std::string call_text = "  rx data fs call fetch-status fid 1/2/3" + length_of(fetch_status);
    const std::string decoded = "  rx data fs reply fetch-status" + length_of(fetch_status_reply);
    const std::string undecoded = "  rx data" + length_of(fetch_status_reply);
    {
        SCOPED_TRACE("a reply without its call");
        rx_call_cache_reset();
        dissect_test::runner r;
        EXPECT_EQ(rx_text(r, file_server, client, fetch_status_reply), undecoded);
    }
    {
        SCOPED_TRACE("call, then its reply, twice");
        rx_call_cache_reset();
        dissect_test::runner r;
        EXPECT_EQ(rx_text(r, client, file_server, fetch_status), call_text);
        EXPECT_EQ(rx_text(r, file_server, client, fetch_status_reply), decoded);
        EXPECT_EQ(rx_text(r, file_server, client, fetch_status_reply), decoded);
    }
    {
        SCOPED_TRACE("an abort answers whatever its sequence number");
        rx_call_cache_reset();
        dissect_test::runner r;
        rx_text(r, client, file_server, fetch_status);
        bytes abort = rx({.sequence = 3, .type = 4}, words({106}));
        EXPECT_EQ(rx_text(r, file_server, client, abort),
                  "  rx abort fs reply fetch-status error volume offline" + length_of(abort));
    }
    {
        SCOPED_TRACE("a later data packet is not decoded");
        rx_call_cache_reset();
        dissect_test::runner r;
        rx_text(r, client, file_server, fetch_status);
        bytes later = rx({.sequence = 2}, words({1, 2}));
        EXPECT_EQ(rx_text(r, file_server, client, later), "  rx data" + length_of(later));
    }
    {
        SCOPED_TRACE("call number, hosts, service and port must all agree");
        rx_call_cache_reset();
        dissect_test::runner r;
        rx_text(r, client, file_server, fetch_status);
        EXPECT_EQ(rx_text(r, file_server, client, reply(words({0}), 2)), undecoded);
        EXPECT_EQ(rx_text(r, file_server, {"192.0.2.9", 7001}, fetch_status_reply), undecoded);
        EXPECT_EQ(rx_text(r, {"192.0.2.9", 7000}, client, fetch_status_reply), undecoded);
        bytes other_service = rx({.service = 2}, words({0}));
        EXPECT_EQ(rx_text(r, file_server, client, other_service), undecoded);
        EXPECT_EQ(rx_text(r, {"192.0.2.2", 7003}, client, fetch_status_reply), undecoded);
    }
    {
        SCOPED_TRACE("after 64 further calls the first is forgotten");
        rx_call_cache_reset();
        dissect_test::runner r;
        rx_text(r, client, file_server, fetch_status);
        for (uint32_t n = 100; n < 163; ++n)
            rx_text(r, client, file_server, call(132, fid(1, 2, 3), n));
        EXPECT_EQ(rx_text(r, file_server, client, fetch_status_reply), decoded);
        rx_text(r, client, file_server, call(132, fid(1, 2, 3), 163));
        EXPECT_EQ(rx_text(r, file_server, client, fetch_status_reply), undecoded);
    }
    {
        SCOPED_TRACE("a call whose opcode is not captured is not kept");
        rx_call_cache_reset();
        dissect_test::runner r;
        rx_text(r, client, file_server, fetch_status, false, 30);
        EXPECT_EQ(rx_text(r, file_server, client, fetch_status_reply), undecoded);
    }
    {
        SCOPED_TRACE("ports without a service keep their calls all the same");
        rx_call_cache_reset();
        dissect_test::runner r;
        bytes c = call(5);
        EXPECT_EQ(rx_text(r, client, {"192.0.2.2", 7006}, c), "  rx data" + length_of(c));
        EXPECT_EQ(rx_text(r, {"192.0.2.2", 7006}, client, fetch_status_reply), undecoded);
    }
}

// IPv6 calls are known by the whole addresses of both hosts.
TEST(rx, ipv6_calls)
{
    const bytes fetch_status = call(132, fid(1, 2, 3));
    const bytes answer = reply(words({0}));
    const std::string decoded = "  rx data fs reply fetch-status" + length_of(answer);
    const std::string undecoded = "  rx data" + length_of(answer);
    const endpoint caller{"2001:db8:0:1:0:2::1", 7001};
    const endpoint server{"2001:db8::2", 7000};
    rx_call_cache_reset();
    dissect_test::runner r;
    rx_text(r, caller, server, fetch_status, true);
    EXPECT_EQ(rx_text(r, server, caller, answer, true), decoded);
    // Same first half as the caller's address, another host.
    EXPECT_EQ(rx_text(r, server, {"2001:db8:0:1:0:2::9", 7001}, answer, true), undecoded);
    // A host whose middle words mirror the caller's would pass a test of
    // those words alone.
    EXPECT_EQ(rx_text(r, {"2001:db8:0:2:0:1::5", 7000}, {"2001:db8::77", 7001}, answer, true), undecoded);
    // The IPv4 call of the same number is another call.
    rx_text(r, client, file_server, call(131, fid(1, 2, 3)));
    EXPECT_EQ(rx_text(r, server, caller, answer, true), decoded);
}

// Many calls from many clients: only the latest 64 answer, each with its own
// operation, however many came before.
TEST(rx, many_calls)
{
    rx_call_cache_reset();
    dissect_test::runner r;
    auto host = [](uint32_t i) {
        return "10." + std::to_string((i >> 8) & 0xff) + "." + std::to_string(i & 0xff) + ".1";
    };
    constexpr uint32_t calls = 5000;
    for (uint32_t i = 0; i < calls; ++i)
        rx_text(r, {host(i), 7001}, file_server, call(i % 2 ? 131 : 132, fid(1, 2, 3), i));
    for (uint32_t i = calls - 70; i < calls; ++i) {
        SCOPED_TRACE(i);
        bytes answer = reply(words({0}), i);
        std::string expected = "  rx data";
        if (i >= calls - 64)
            expected += i % 2 ? " fs reply fetch-acl" : " fs reply fetch-status";
        EXPECT_EQ(rx_text(r, file_server, {host(i), 7001}, answer), expected + length_of(answer));
    }
}
