#include "dissect/routing/igrp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Version 1, update, edition 3, AS 100, the route counts, checksum 0xabcd.
bytes igrp(uint8_t interior, uint8_t system, uint8_t exterior, const bytes& entries)
{
    return concat({from_hex("11 03 0064"), {0, interior, 0, system, 0, exterior}, from_hex("abcd"), entries});
}

// Network a.b.c, delay 100 (1000 us), bandwidth 1000 (10000 kbit/s), MTU 1500, reliability 255, load 1, 2 hops.
bytes entry(const std::string& network)
{
    return concat({from_hex(network), from_hex("000064 0003e8 05dc ff 01 02")});
}

const std::string metric_text = " d=1000 b=10000 r=255 l=1 M=1100 mtu=1500 in 2 hops";

} // namespace

TEST(igrp, updates)
{
    run(igrp_print,
        {
            {"interior and exterior", igrp(1, 0, 1, concat({entry("0a0102"), entry("c00002")})),
             "igrp: update V1 edit=3 AS=100 (1/0/1) *.10.1.2" + metric_text + " X192.0.2.0" + metric_text},
            {"system route and the checksum at -v", igrp(0, 1, 0, entry("0a0102")),
             "igrp: update V1 edit=3 AS=100 (0/1/0) checksum=0xabcd 10.1.2.0" + metric_text, verbosity(1)},
            {"bandwidth 0", igrp(1, 0, 0, from_hex("0a0102 000064 000000 05dc ff 01 02")),
             "igrp: update V1 edit=3 AS=100 (1/0/0) *.10.1.2 d=1000 b=0 r=255 l=1 M=100 mtu=1500 in 2 hops"},
            {"metric capped", igrp(1, 0, 0, from_hex("0a0102 fffff0 000020 05dc ff 01 02")),
             "igrp: update V1 edit=3 AS=100 (1/0/0) *.10.1.2 d=167772000 b=312500 r=255 l=1 M=16777215 mtu=1500 in 2 "
             "hops"},
            {"request", from_hex("12 00 0064 0000 0000 0000 0000"), "igrp: request V1 edit=0 AS=100 (0/0/0)"},
            {"unknown opcode", from_hex("15 00 0064 0000 0000 0000 0000"), "igrp: op-#5 V1 edit=0 AS=100 (0/0/0)"},
        });
}

TEST(igrp, counts_that_do_not_match)
{
    run(igrp_print, {
                        {"thirteen bytes after the last entry", igrp(1, 0, 0, concat({entry("0a0102"), bytes(13, 0)})),
                         "igrp: update V1 edit=3 AS=100 (1/0/0) *.10.1.2" + metric_text + " (invalid)"},
                        {"an entry beyond the counts", igrp(0, 0, 0, entry("0a0102")),
                         "igrp: update V1 edit=3 AS=100 (0/0/0) [extra bytes 14] (invalid)"},
                        {"counts beyond the entries", igrp(2, 0, 0, entry("0a0102")),
                         "igrp: update V1 edit=3 AS=100 (2/0/0) *.10.1.2" + metric_text + " (invalid)"},
                        {"an entry not captured",
                         igrp(2, 0, 0, concat({entry("0a0102"), entry("0a0103")})),
                         "igrp: update V1 edit=3 AS=100 (2/0/0) *.10.1.2" + metric_text + " *.10.1.3 [|igrp]",
                         {},
                         12 + 14 + 8},
                        // The counts are not read from past the datagram.
                        {"a length that leaves out the counts",
                         igrp(1, 0, 0, entry("0a0102")),
                         "igrp: (invalid)",
                         {},
                         std::nullopt,
                         8},
                        {"a length that leaves out the checksum", igrp(1, 0, 0, entry("0a0102")),
                         "igrp: update V1 edit=3 AS=100 (1/0/0) (invalid)", verbosity(1), std::nullopt, 10},
                        {"header not captured", igrp(1, 0, 0, {}), "igrp: [|igrp]", {}, 6},
                        // A first fragment holds only the start of the datagram.
                        {"a first fragment ending inside an entry",
                         igrp(2, 0, 0, concat({entry("0a0102"), entry("0a0103")})),
                         "igrp: update V1 edit=3 AS=100 (2/0/0) *.10.1.2" + metric_text + " *.10.1.3 [|igrp]",
                         {},
                         {},
                         12 + 14 + 8,
                         true},
                        {"a first fragment ending between entries the counts ask for",
                         igrp(2, 0, 0, concat({entry("0a0102"), entry("0a0103")})),
                         "igrp: update V1 edit=3 AS=100 (2/0/0) *.10.1.2" + metric_text + " [|igrp]",
                         {},
                         {},
                         12 + 14,
                         true},
                        {"a first fragment ending after the last entry counted",
                         igrp(1, 0, 0, concat({entry("0a0102"), entry("0a0103")})),
                         "igrp: update V1 edit=3 AS=100 (1/0/0) *.10.1.2" + metric_text,
                         {},
                         {},
                         12 + 14,
                         true},
                    });
}
