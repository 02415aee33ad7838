// Loopback, MPCP, MS NLB heartbeat and CALM FAST, reached by their ethertypes.
#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/lower/calm_fast.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

packet frame(uint16_t type, const bytes& payload)
{
    return {frames::ethernet({.type = type}, payload), 1};
}

packet frame(uint16_t type, const std::string& hex)
{
    return frame(type, from_hex(hex));
}

packet cut(packet p, uint32_t captured)
{
    p.captured_length = captured;
    return p;
}

} // namespace

TEST(ether_small, loopback)
{
    const bytes forty(40, 0x55);
    run_cases({
        {"reply",
         frame(0x9000, concat({from_hex("0000 0100 0700"), forty})),
         {},
         "Loopback, skipCount 0, Reply, receipt number 7, data (40 octets)\n"},
        {"forward data after a skipped message",
         frame(0x9000, "0800 0200020000000001 0200 020000000009 abcd"),
         {},
         "Loopback, skipCount 8, Forward Data, forwarding address 02:00:00:00:00:09, data (2 octets)\n"},
        {"skip count not a multiple of 8",
         frame(0x9000, "0300 aabbcc 0100 0100"),
         {},
         "Loopback, skipCount 3 (bogus), Reply, receipt number 1, data (0 octets)\n"},
        {"skip count beyond the frame", frame(0x9000, "4000 0100 0100"), {}, "Loopback, skipCount 64 (invalid)\n"},
        {"unknown function", frame(0x9000, "0000 0900 0102"), {}, "Loopback, skipCount 0,  invalid (9)\n"},
        {"reply without its receipt number",
         frame(0x9000, "0000 0100 01"),
         {},
         "Loopback, skipCount 0, Reply (invalid)\n"},
        {"forward data without a whole address",
         frame(0x9000, "0000 0200 0200000000"),
         {},
         "Loopback, skipCount 0, Forward Data (invalid)\n"},
        {"no function", frame(0x9000, "0000 01"), {}, "Loopback, skipCount 0 (invalid)\n"},
        {"no skip count", frame(0x9000, "00"), {}, "Loopback (invalid)\n"},
        {"data not captured",
         cut(frame(0x9000, concat({from_hex("0000 0100 0700"), forty})), 30),
         {},
         "Loopback, skipCount 0, Reply, receipt number 7, data (40 octets) [|loopback]\n"},
        {"skipped bytes not captured",
         cut(frame(0x9000, "0800 0200020000000001 0000 0100 0100"), 20),
         {},
         "Loopback, skipCount 8 [|loopback]\n"},
    });
}

TEST(ether_small, mpcp)
{
    const options v{.verbose = 1};
    const packet gate = frame(0x8808, "0002 00000064 0a 00000001 0010 00000002 0020 0030");
    run_cases({
        {"pause has no time stamp", frame(0x8808, "0001 00000010 0000"), v, "MPCP, Opcode Pause, length 8\n"},
        {"gate without -v", gate, {}, "MPCP, Opcode Gate, Timestamp 100 ticks, length 21\n"},
        {"gate", gate, v,
         "MPCP, Opcode Gate, Timestamp 100 ticks, length 21\n\tGrant Numbers 2, Flags [ Discovery ]"
         "\n\tGrant #1, Start-Time 1 ticks, duration 16 ticks\n\tGrant #2, Start-Time 2 ticks, duration 32 ticks"
         "\n\tSync-Time 48 ticks\n"},
        {"gate without grants or flags", frame(0x8808, "0002 00000001 00 0005"), v,
         "MPCP, Opcode Gate, Timestamp 1 ticks, length 9\n\tGrant Numbers 0, Flags [ ? ]\n\tSync-Time 5 ticks\n"},
        {"gate cut in its grants", cut(gate, 14 + 13), v,
         "MPCP, Opcode Gate, Timestamp 100 ticks, length 21\n\tGrant Numbers 2, Flags [ Discovery ]"
         "\n\tGrant #1, Start-Time 1 ticks, duration 16 ticks [|mpcp]\n"},
        {"report", frame(0x8808, "0003 00000001 02 01 0005 05 0006 0007 00"), v,
         "MPCP, Opcode Report, Timestamp 1 ticks, length 16\n\tTotal Queue-Sets 2"
         "\n\t  Queue-Set #1, Report-Bitmap [ Q0 ]\n\t    Q1 Report, Duration 5 ticks"
         "\n\t  Queue-Set #2, Report-Bitmap [ Q0, Q2 ]\n\t    Q1 Report, Duration 6 ticks"
         "\n\t    Q3 Report, Duration 7 ticks\n"},
        {"report with an empty bitmap", frame(0x8808, "0003 00000001 01 00"), v,
         "MPCP, Opcode Report, Timestamp 1 ticks, length 8\n\tTotal Queue-Sets 1"
         "\n\t  Queue-Set #1, Report-Bitmap [ Unknown ]\n"},
        {"register request naming both rows", frame(0x8808, "0004 00000001 03 04"), v,
         "MPCP, Opcode Register Request, Timestamp 1 ticks, length 8\n\tFlags [ Register, De-Register ], "
         "Pending-Grants 4\n"},
        {"register request, reserved flags", frame(0x8808, "0004 00000001 00 04"), v,
         "MPCP, Opcode Register Request, Timestamp 1 ticks, length 8\n\tFlags [ Reserved ], Pending-Grants 4\n"},
        {"register", frame(0x8808, "0005 00000001 0102 03 0004 05"), v,
         "MPCP, Opcode Register, Timestamp 1 ticks, length 12\n\tAssigned-Port 258, Flags [ Re-Register, "
         "De-Register, ACK ]\n\tSync-Time 4 ticks, Echoed-Pending-Grants 5\n"},
        {"register ACK with flags 0", frame(0x8808, "0006 00000001 00 0102 0003"), v,
         "MPCP, Opcode Register ACK, Timestamp 1 ticks, length 11\n\tEchoed-Assigned-Port 258, Flags [ Reserved ]"
         "\n\tEchoed-Sync-Time 3 ticks\n"},
        {"register ACK", frame(0x8808, "0006 00000001 01 0102 0003"), v,
         "MPCP, Opcode Register ACK, Timestamp 1 ticks, length 11\n\tEchoed-Assigned-Port 258, Flags [ ACK ]"
         "\n\tEchoed-Sync-Time 3 ticks\n"},
        {"unknown opcode", frame(0x8808, "0009 00000001 abcd"), v,
         "MPCP, Opcode Unknown (9), Timestamp 1 ticks, length 8\n\t0x0000:  0009 0000 0001 abcd\n"},
        {"time stamp not captured", cut(frame(0x8808, "0002 00000064 0a"), 18), v, " [|mpcp]\n"},
    });
}

TEST(ether_small, msnlb_and_calm_fast)
{
    const packet heartbeat = frame(0x886f, "0000000000000000 03000000 c000020a c000020b 00000000");
    const options v{.verbose = 1};
    run_cases({
        {"heartbeat",
         heartbeat,
         {},
         "MS NLB heartbeat, host priority: 3, cluster IP: 192.0.2.10, host IP: 192.0.2.11\n"},
        {"heartbeat cut",
         cut(heartbeat, 14 + 18),
         {},
         "MS NLB heartbeat, host priority: 3, cluster IP: 192.0.2.10 [|msnlb]\n"},
        {"CALM FAST", frame(0x1111, "01 02 abcd"), {}, "CALM FAST src:02:00:00:00:00:01; SrcNwref:1; DstNwref:2; \n"},
        {"CALM FAST with -v dumps the rest", frame(0x1111, "01 02 abcd"), v,
         "CALM FAST src:02:00:00:00:00:01; SrcNwref:1; DstNwref:2; \n\t0x0000:  abcd                                   "
         "  ..\n"},
        {"... even with -q",
         frame(0x1111, "01 02 abcd"),
         {.verbose = 1, .quiet = 1},
         "CALM FAST src:02:00:00:00:00:01; SrcNwref:1; DstNwref:2; \n\t0x0000:  abcd                                   "
         "  ..\n"},
        {"CALM FAST too short",
         frame(0x1111, "01"),
         {},
         "CALM FAST src:02:00:00:00:00:01;  (length 1 < 2) (invalid)\n"},
    });
}

TEST(ether_small, calm_fast_without_a_source)
{
    dissect_test::runner r;
    const bytes data = from_hex("05 06");
    EXPECT_EQ(r.call(data,
                     [](dissect_context* ctx, const uint8_t* p) {
                         calm_fast_print(ctx, {p, 2}, nullptr);
                     }),
              "CALM FAST; SrcNwref:5; DstNwref:6; ");
}
