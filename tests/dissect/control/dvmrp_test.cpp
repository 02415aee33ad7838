#include "dissect/control/dvmrp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv4_address;

namespace
{

// The IGMP header of a DVMRP message: type 0x13, code, checksum, minor and major version.
bytes dvmrp(uint8_t type, const bytes& body)
{
    return concat({{0x13, type, 0, 0, 0, 0, 0xff, 3}, body});
}

} // namespace

TEST(dvmrp, messages)
{
    const bytes probe = dvmrp(1, concat({from_hex("00000102"), ipv4_address("10.0.0.2"), ipv4_address("10.0.0.3")}));
    const bytes report = dvmrp(2, concat({from_hex("ff0000 0a01 82"), from_hex("ffff00 0a0201 81")}));
    const bytes neighbors =
        dvmrp(4, concat({ipv4_address("10.0.0.1"), {1, 2, 2}, ipv4_address("10.0.0.2"), ipv4_address("10.0.0.3")}));
    const bytes neighbors2 = dvmrp(6, concat({ipv4_address("10.0.0.1"), {1, 2, 0x43, 1}, ipv4_address("10.0.0.2")}));
    const bytes neighbors2_short = dvmrp(6, concat({ipv4_address("10.0.0.1"), {1, 2, 0, 3}, ipv4_address("10.0.0.2")}));
    const bytes prune = dvmrp(7, concat({ipv4_address("10.1.1.1"), ipv4_address("239.1.1.1"), from_hex("00001c20")}));
    const bytes graft = dvmrp(8, concat({ipv4_address("10.1.1.1"), ipv4_address("239.1.1.1")}));
    run(dvmrp_print,
        {
            {"probe by default", probe, " Probe"},
            {"probe at -v", probe, " Probe genid 258", verbosity(1)},
            {"probe at -vv", probe, " Probe\n\tgenid 258\n\tneighbor 10.0.0.2\n\tneighbor 10.0.0.3", verbosity(2)},
            {"probe body of 3 bytes", dvmrp(1, from_hex("000001")), " Probe [full length 3 < 4] (invalid)",
             verbosity(1)},
            {"probe with a neighbour cut", dvmrp(1, from_hex("00000102 0a00")),
             " Probe\n\tgenid 258[remaining length 2 < 4] (invalid)", verbosity(2)},
            {"report at -v", report, " Report", verbosity(1)},
            {"report at -vv", report,
             " Report\n\tMask 255.255.0.0\n\t  10.1.0.0 metric 2\n\tMask 255.255.255.0\n\t  10.2.1.0 metric 1",
             verbosity(2)},
            {"report route without its end bit", dvmrp(2, from_hex("ff0000 0a01 02")),
             " Report\n\tMask 255.255.0.0\n\t  10.1.0.0 metric 2\n\t  [Truncated Report] (invalid)", verbosity(2)},
            {"report mask cut", dvmrp(2, from_hex("ff00")), " Report [length 2 < 3] (invalid)", verbosity(2)},
            {"neighbors", neighbors, " Neighbors(old) [10.0.0.1 -> 10.0.0.2, (1/2)] [10.0.0.1 -> 10.0.0.3, (1/2)]"},
            {"neighbors entry cut", dvmrp(4, from_hex("0a000001 0102")), " Neighbors(old) [length 6 < 7] (invalid)"},
            {"neighbors2", neighbors2, " Neighbors2 (v 3.255): [10.0.0.1 -> 10.0.0.2 (1/2/tunnel/srcrt/querier)]"},
            {"neighbors2 announcing more than it holds", neighbors2_short,
             " Neighbors2 (v 3.255): [10.0.0.1 -> 10.0.0.2 (1/2)] [ncount 1] (invalid)"},
            {"prune", prune, " Prune src 10.1.1.1 grp 239.1.1.1 timer 2h"},
            {"graft", graft, " Graft src 10.1.1.1 grp 239.1.1.1"},
            {"graft ack", dvmrp(9, concat({ipv4_address("10.1.1.1"), ipv4_address("239.1.1.1")})),
             " Graft-ACK src 10.1.1.1 grp 239.1.1.1"},
            {"ask neighbors", dvmrp(5, {}), " Ask-neighbors2"},
            {"type 10", dvmrp(10, {}), " [type 10]"},
            {"seven bytes", from_hex("13 01 0000 0000 ff"), " [length 7 < 8] (invalid)"},
            {"prune not captured", prune, " Prune [|dvmrp]", {}, 14},
            {"lifetime not captured", prune, " Prune src 10.1.1.1 grp 239.1.1.1 timer  [|dvmrp]", {}, 18},
            // The bytes after the declared end are there, and not read.
            {"a prune whose length leaves out the lifetime",
             prune,
             " Prune src 10.1.1.1 grp 239.1.1.1 timer  (invalid)",
             {},
             std::nullopt,
             16},
            {"a graft whose length leaves out the group", graft, " Graft (invalid)", {}, std::nullopt, 12},
            // A message is as long as its datagram: a first fragment holds
            // only its start, and its walks go on past the fragment's end.
            {"a probe in a first fragment", probe, " Probe\n\tgenid 258\n\tneighbor 10.0.0.2 [|dvmrp]", verbosity(2),
             std::nullopt, 16, true},
            {"a neighbor list in a first fragment",
             neighbors,
             " Neighbors(old) [10.0.0.1 -> 10.0.0.2, (1/2)] [10.0.0.1 -> 10.0.0.3, (1/2)] [|dvmrp]",
             {},
             std::nullopt,
             23,
             true},
            {"a header in a first fragment", prune, " [|dvmrp]", {}, std::nullopt, 1, true},
        });
}
