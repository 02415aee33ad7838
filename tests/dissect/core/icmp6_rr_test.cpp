#include "tests/dissect/core/icmp6_support.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv6_address;
using namespace icmp6_test;

namespace
{

// Header: code and sequence number, then segment, flags, maximum delay and
// the reserved word.
bytes renumbering(uint8_t code, uint32_t sequence, const bytes& rest)
{
    return frames::icmp6(138, code, sequence, rest);
}

bytes match_part(uint8_t part_length)
{
    return concat({{1, part_length, 1, 48, 48, 64, 0, 0}, ipv6_address("2001:db8:1::")});
}

bytes use_part()
{
    return concat({from_hex("4030 40c0 ffff ffff 0000 0e10 8000 0000"), ipv6_address("2001:db8:2::")});
}

const bytes plain_header = from_hex("0000 0000 0000 0000");

} // namespace

TEST(router_renumbering, messages)
{
    bytes command = renumbering(0, 1, concat({plain_header, match_part(7), use_part()}));
    run_icmp6_cases({
        {"result", renumbering(1, 7, plain_header), "ICMP6, router renumbering, result, seq=7, length 16"},
        {"header fields at -v",
         renumbering(1, 7, from_hex("0290 0064 0000 0005")),
         "[icmp6 sum ok] ICMP6, router renumbering, result, seq=7[TS,seg=2,maxdelay=100rsvd=0x5]",
         {.verbose = 1}},
        {"sequence number reset", renumbering(255, 3, plain_header),
         "ICMP6, router renumbering, sequence number reset, seq=3, length 16"},
        {"other code", renumbering(9, 3, plain_header), "ICMP6, router renumbering, code-#9, seq=3, length 16"},
        {"command", command,
         "ICMP6, router renumbering, command, seq=1 match(add,2001:db8:1::/48) use(V,2001:db8:2::/64/48), length 72"},
        {"command at -v",
         command,
         "[icmp6 sum ok] ICMP6, router renumbering, command, seq=1[seg=0,maxdelay=0] "
         "match(add,ord=1,min=48,max=64,2001:db8:1::/48) "
         "use(V,mask=0x40,raflags=0xc0,vltime=infty,pltime=3600,2001:db8:2::/64/48)",
         {.verbose = 1}},
        {"command at -vv",
         command,
         "[icmp6 sum ok] ICMP6, router renumbering, command, seq=1[seg=0,maxdelay=0]"
         "\n\tmatch(add,ord=1,min=48,max=64,2001:db8:1::/48)"
         "\n\tuse(V,mask=0x40,raflags=0xc0,vltime=infty,pltime=3600,2001:db8:2::/64/48)",
         {.verbose = 2}},
        {"match part alone", renumbering(0, 1, concat({plain_header, match_part(3)})),
         "ICMP6, router renumbering, command, seq=1 match(add,2001:db8:1::/48), length 40"},
        // A malformed part ends the message's text; the length still follows.
        {"part length not 3 plus a multiple of 4", renumbering(0, 1, concat({plain_header, match_part(4)})),
         "ICMP6, router renumbering, command, seq=1 match(add,2001:db8:1::/48) (invalid), length 40"},
        {"use part not captured",
         command,
         "ICMP6, router renumbering, command, seq=1 match(add,2001:db8:1::/48) [|icmp6], length 72",
         {},
         70},
        {"match part not captured", command, "ICMP6, router renumbering, command, seq=1 [|icmp6], length 72", {}, 39},
        {"header not captured", command, "ICMP6, router renumbering [|icmp6], length 72", {}, 15},
    });
}
