#include "tests/dissect/core/icmp6_support.h"

#include "dissect/core/context.h"
#include "dissect/core/icmp6_internal.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv6_address;
using frames::text;
using namespace icmp6_test;

namespace
{

const bytes nonce = from_hex("0102 0304 0506 0708");

// Node information message: type, code, query type, flags, nonce, data.
bytes node_info(uint8_t type, uint8_t code, uint16_t qtype, uint16_t flags, const bytes& data = {})
{
    return frames::icmp6(type, code, uint32_t{qtype} << 16 | flags, concat({nonce, data}));
}

bytes query(uint8_t subject, uint16_t qtype, uint16_t flags, const bytes& data = {})
{
    return node_info(139, subject, qtype, flags, data);
}

bytes reply(uint8_t code, uint16_t qtype, uint16_t flags, const bytes& data = {})
{
    return node_info(140, code, qtype, flags, data);
}

const bytes alpha_beta = concat({from_hex("05"), text("alpha"), from_hex("04"), text("beta"), from_hex("00")});

const std::string query_head = "ICMP6, who-are-you request node information query";
const std::string reply_head = "ICMP6, who-are-you reply node information reply";

} // namespace

TEST(node_info, queries)
{
    run_icmp6_cases({
        {"draft node addresses query", query(0, 3, 0), query_head + " (node addresses, 03 draft), length 16"},
        {"address flags", query(0, 3, 0x3e), query_head + " (node addresses [GSLCA], 03 draft), length 16"},
        {"noop", query(0, 0, 0), query_head + " (noop), length 16"},
        {"noop with data at -v",
         query(0, 0, 0, bytes(8)),
         "[icmp6 sum ok] " + query_head + " (noop, invalid len)",
         {.verbose = 1}},
        {"supported qtypes", query(0, 1, 1), query_head + " (supported qtypes [C]), length 16"},
        {"ipv6 subject", query(0, 2, 0, ipv6_address("2001:db8::1")),
         query_head + " (DNS name, subject=2001:db8::1), length 32"},
        {"ipv6 subject of the wrong size at -v",
         query(0, 2, 0, bytes(24)),
         "[icmp6 sum ok] " + query_head + " (DNS name, invalid subject len)",
         {.verbose = 1}},
        {"ipv4 subject", query(2, 3, 0, frames::ipv4_address("192.0.2.1")),
         query_head + " (node addresses, subject=192.0.2.1), length 20"},
        {"name subject", query(1, 2, 0, alpha_beta),
         query_head + " (DNS name, subject=DNS name, \"alpha.beta.\"), length 28"},
        {"draft name subject at -v",
         query(1, 2, 0, concat({from_hex("03"), text("a\x01z")})),
         "[icmp6 sum ok] " + query_head + " (DNS name, subject=DNS name, 03 draft, \"a^Az\")",
         {.verbose = 1}},
        {"label longer than the rest", query(1, 2, 0, concat({from_hex("09"), text("ab")})),
         query_head + " (DNS name, subject=DNS name, \"???\"), length 19"},
        {"unknown subject", query(7, 2, 0, bytes(4)), query_head + " (DNS name, unknown subject), length 20"},
        // The message's own truncation ends its text; the length still follows.
        {"fixed part not captured", query(0, 3, 0, bytes(8)), query_head + " [|icmp6], length 24", {}, 14},
        // The form follows the query's size, not how much of it is captured.
        {"who-are-you request cut",
         frames::icmp6(139, 0, 0, bytes(4)),
         "ICMP6, who-are-you request who-are-you request, length 12",
         {},
         9},
        {"ipv6 subject cut",
         query(0, 2, 0, ipv6_address("2001:db8::1")),
         query_head + " (DNS name [|icmp6], length 32",
         {},
         24},
        {"ipv4 subject cut",
         query(2, 3, 0, frames::ipv4_address("192.0.2.1")),
         query_head + " (node addresses [|icmp6], length 20",
         {},
         18},
        {"name subject cut",
         query(1, 2, 0, alpha_beta),
         query_head + " (DNS name, subject=DNS name [|icmp6], length 28",
         {},
         22},
    });
}

TEST(node_info, replies)
{
    bytes addresses = concat({from_hex("0000 003c"), ipv6_address("2001:db8::1"), from_hex("0000 0078"),
                              ipv6_address("2001:db8::2"), from_hex("0000")});
    bytes host_name = concat({from_hex("0000 012c 04"), text("host"), from_hex("07"), text("example"), from_hex("00")});
    run_icmp6_cases({
        {"name with its ttl", reply(0, 2, 1, host_name),
         reply_head + " (DNS name, \"host.example.\" [TTL=300]), length 34"},
        {"success named at -v",
         reply(0, 2, 0, host_name),
         "[icmp6 sum ok] " + reply_head + " (success, DNS name, \"host.example.\")",
         {.verbose = 1}},
        {"draft name", reply(0, 2, 0, concat({from_hex("0000 0000 04"), text("node")})),
         reply_head + " (DNS name, \"node\"), length 25"},
        {"addresses; a partial entry is left out", reply(0, 3, 0x03, addresses),
         reply_head + " (node addresses 2001:db8::1(60) 2001:db8::2(120) [AT]), length 58"},
        {"supported qtypes", reply(0, 1, 0), reply_head + " (supported qtypes), length 16"},
        {"noop", reply(0, 0, 0), reply_head + " (noop), length 16"},
        {"unknown query type", reply(0, 9, 0), reply_head + " (unknown), length 16"},
        {"refused", reply(1, 2, 0), reply_head + " (refused), length 16"},
        {"unknown to the responder at -v",
         reply(2, 2, 0, bytes(4)),
         "[icmp6 sum ok] " + reply_head + " (unknown, invalid length)",
         {.verbose = 1}},
        {"other result codes", reply(5, 2, 0), reply_head + " (), length 16"},
        {"not wholly captured", reply(0, 2, 1, host_name), "ICMP6, who-are-you reply [|icmp6], length 34", {}, 30},
    });
}

TEST(node_info, name_endings)
{
    struct name_case {
        const char* what;
        bytes name;
        std::string expected;
    };
    const std::vector<name_case> cases = {
        {"root only", from_hex("00"), ", \".\""},
        {"ends with two zero bytes", concat({from_hex("01"), text("a"), from_hex("00 00")}), ", \"a\""},
        {"junk after the end", concat({from_hex("01"), text("a"), from_hex("00 00 00")}), ", \"a???\""},
        {"no final zero", concat({from_hex("01"), text("a"), from_hex("01"), text("b")}), ", \"a.b\""},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r;
        EXPECT_EQ(r.call(c.name,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             node_info_name_print(ctx, {p, static_cast<uint32_t>(c.name.size())});
                         }),
                  c.expected);
    }
}
