#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/core/icmp6_internal.h"
#include "tests/dissect/core/icmp6_support.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv6_address;

namespace
{

struct rpl_case {
    const char* what;
    uint8_t code;
    bytes base;
    std::string expected;
    options opts = {.verbose = 1};
    int length = -1; // -1: the base's size
};

void run_rpl_cases(const std::vector<rpl_case>& cases)
{
    for (const rpl_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        std::string text = icmp6_test::icmp6_body_text(r, c.base, c.length,
                                                       [&](dissect_context* ctx, const uint8_t* p, uint32_t length) {
                                                           rpl_message_print(ctx, c.code, {p, length});
                                                       });
        EXPECT_EQ(text, c.expected);
    }
}

const bytes dodag_id = ipv6_address("2001:db8::1");

// DIO base: instance 1, version 2, rank 256, then the G/MOP/preference byte.
bytes dio(uint8_t mode, const bytes& options = {})
{
    return concat({{1, 2, 1, 0, mode, 7, 0, 0}, dodag_id, options});
}

const bytes pad_options = from_hex("00 0102 0000");

} // namespace

TEST(rpl, message_names)
{
    run_rpl_cases({
        {"secured", 0x81, dio(0), ", (SEC) [worktodo]"},
        {"solicitation", 0, bytes(2), ", (CLR)DODAG Information Solicitation"},
        {"unknown code", 5, {}, ", (CLR)RPL message, unknown code 5"},
        {"no base without -v", 1, dio(0x8b), ", (CLR)DODAG Information Object", {}},
    });
}

TEST(rpl, information_object)
{
    run_rpl_cases({
        {"base object", 1, dio(0x8b),
         ", (CLR)DODAG Information Object [dagid:2001:db8::1,seq:7,instance:1,rank:256,grounded,mop:storing,prf:3]"},
        {"unnamed mode", 1, dio(0x28),
         ", (CLR)DODAG Information Object [dagid:2001:db8::1,seq:7,instance:1,rank:256,mop:mop5,prf:0]"},
        {"too short", 1, bytes(20), ", (CLR)DODAG Information Object [length 20 < 24] (invalid)"},
        {"options at -vv",
         1,
         dio(0x08, pad_options),
         ", (CLR)DODAG Information Object [dagid:2001:db8::1,seq:7,instance:1,rank:256,mop:storing,prf:0]"
         " opt:pad1 opt:padN len:4 ",
         {.verbose = 2}},
        {"option bytes at -vvv",
         1,
         dio(0x08, from_hex("0102 abcd")),
         ", (CLR)DODAG Information Object [dagid:2001:db8::1,seq:7,instance:1,rank:256,mop:storing,prf:0]"
         " opt:padN len:4  0x0000:  abcd",
         {.verbose = 3}},
        {"option longer than the object",
         1,
         dio(0x08, from_hex("0408 0000")),
         ", (CLR)DODAG Information Object [dagid:2001:db8::1,seq:7,instance:1,rank:256,mop:storing,prf:0]"
         " opt:config len:10  (invalid)",
         {.verbose = 2}},
        {"option without its length",
         1,
         dio(0x08, from_hex("00 05")),
         ", (CLR)DODAG Information Object [dagid:2001:db8::1,seq:7,instance:1,rank:256,mop:storing,prf:0]"
         " opt:pad1 (invalid)",
         {.verbose = 2}},
        {"option cut by the capture",
         1,
         dio(0x08, from_hex("0404 0000")),
         ", (CLR)DODAG Information Object [dagid:2001:db8::1,seq:7,instance:1,rank:256,mop:storing,prf:0]"
         " opt:config len:6  [|icmp6]",
         {.verbose = 2},
         30},
    });
}

TEST(rpl, destination_advertisement)
{
    bytes with_id = concat({from_hex("0140 0009"), dodag_id, pad_options});
    run_rpl_cases({
        {"elided id", 2, concat({from_hex("0180 0009"), bytes(16)}),
         ", (CLR)Destination Advertisement Object [dagid:<elided>,seq:9,instance:1,acK,flags:80]"},
        {"with id and options",
         2,
         with_id,
         ", (CLR)Destination Advertisement Object [dagid:2001:db8::1,seq:9,instance:1,Dagid,flags:40]"
         " opt:pad1 opt:padN len:4 ",
         {.verbose = 2}},
        {"shorter than its header",
         2,
         bytes(20),
         ", (CLR)Destination Advertisement Object [|length too short]",
         {.verbose = 1},
         3},
        {"shorter than its id",
         2,
         with_id,
         ", (CLR)Destination Advertisement Object [|length too short]",
         {.verbose = 1},
         10},
        {"base not captured", 2, from_hex("0100 0009"), ", (CLR)Destination Advertisement Object [|icmp6]"},
        {"ack with id", 3, concat({from_hex("0180 0500"), dodag_id}),
         ", (CLR)Destination Advertisement Object Ack [dagid:2001:db8::1,seq:5,instance:1,status:0]"},
        {"ack without id", 3, from_hex("0100 0502"),
         ", (CLR)Destination Advertisement Object Ack [dagid:<elided>,seq:5,instance:1,status:2]"},
        {"ack shorter than its id",
         3,
         concat({from_hex("0180 0500"), dodag_id}),
         ", (CLR)Destination Advertisement Object Ack [|dao-length too short]",
         {.verbose = 1},
         12},
        {"ack id not captured", 3, from_hex("0180 0500 2001"), ", (CLR)Destination Advertisement Object Ack [|icmp6]"},
    });
}

TEST(rpl, within_icmp6)
{
    bytes message = frames::icmp6(155, 1, 0, dio(0x8b));
    message.erase(message.begin() + 4, message.begin() + 8); // the base starts right after the checksum
    EXPECT_EQ(icmp6_test::icmp6_text({.verbose = 1}, message),
              "[icmp6 sum ok] ICMP6, RPL, (CLR)DODAG Information Object "
              "[dagid:2001:db8::1,seq:7,instance:1,rank:256,grounded,mop:storing,prf:3]");
}
