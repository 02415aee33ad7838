#include "dissect/app/wb.h"
#include "dissect/core/packet_types.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/rpc_frames.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using rpc_frames::words;

namespace
{

bytes message(uint8_t type, const bytes& body, uint8_t flags = 0)
{
    bytes header(10, 0);
    header.push_back(type);
    header.push_back(flags);
    return concat({header, body});
}

bytes address(const char* dotted)
{
    return frames::ipv4_address(dotted);
}

// A drawing operation: sequence number, length, one unused byte, type, body.
bytes dop(uint8_t type, uint16_t length, uint32_t sequence = 0)
{
    bytes op =
        concat({words({sequence}), bytes{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0, type},
                bytes(length, 0x55)});
    op.resize((op.size() + 3) & ~size_t{3}, 0);
    return op;
}

bytes dops_message(uint32_t first, uint32_t last, const bytes& ops)
{
    return message(0, concat({address("10.0.0.1"), words({5, first, last}), ops}));
}

bytes id_message(uint16_t count, const bytes& entries, const std::string& name)
{
    bytes text = frames::text(name);
    text.resize((text.size() + 4) & ~size_t{3}, 0);
    return message(1,
                   concat({words({1}), address("10.0.0.9"), words({2, 3}), address("10.0.0.1"), words({4}),
                           bytes{static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), 0, 0}, entries, text}));
}

const bytes two_entries = concat({address("10.0.0.2"), words({7}), address("10.0.0.3"), words({8})});
const bytes shapes = concat({dop(2, 0), dop(3, 4), dop(9, 6)});

} // namespace

TEST(wb, messages)
{
    const bytes repair = concat({address("10.0.0.1"), address("10.0.0.2"), words({3, 4, 5})});
    app_test::run(
        wb_print,
        {
            {"10 bytes", bytes(10, 0), " (invalid)"},
            {"unknown type", message(6, {}), " wb-6! (invalid)"},
            {"kill", message(4, words({1, 2})), " wb-kill"},
            {"flags before the tag", message(4, {}, 0x80), "* wb-kill"},
            {"header cut", message(4, {}), " [|wb]", {}, 11},
            {"drawing operations", dops_message(5, 7, shapes), " wb-dop: 10.0.0.1:5<5:7>"},
            {"drawing operations at -v", dops_message(5, 7, shapes), " wb-dop: 10.0.0.1:5<5:7> < RECT LINE STR >",
             verbosity(1)},
            {"drawing body too short", message(0, bytes(15, 0)), " wb-dop: (invalid)"},
            {"unnamed operation type", dops_message(1, 1, dop(20, 0)), " wb-dop: 10.0.0.1:5<1:1> < dop-20! >",
             verbosity(1)},
            {"skip forward", dops_message(1, 5, concat({dop(14, 0, 4), dop(15, 0, 9)})),
             " wb-dop: 10.0.0.1:5<1:5> < SKIP4 HOLE5 (invalid) >", verbosity(1)},
            {"skip back ends the list", dops_message(5, 9, concat({dop(2, 0), dop(14, 0, 3), dop(2, 0)})),
             " wb-dop: 10.0.0.1:5<5:9> < RECT SKIP4294967294 (invalid)", verbosity(1)},
            {"operations running out before the last", dops_message(5, 10, shapes),
             " wb-dop: 10.0.0.1:5<5:10> < RECT LINE STR (invalid)", verbosity(1)},
            {"operations cut", dops_message(5, 10, shapes), " wb-dop: 10.0.0.1:5<5:10> < RECT LINE [|wb]", verbosity(1),
             12 + 16 + 24},
            {"an operation crossing the message's end", dops_message(5, 7, shapes),
             " wb-dop: 10.0.0.1:5<5:7> < RECT LINE (invalid)", verbosity(1), std::nullopt, 12 + 16 + 20 + 4},
            {"identification", id_message(2, two_entries, "alice"),
             " wb-id: 3/10.0.0.1:4 (max 1/10.0.0.9:2) <10.0.0.2:7,10.0.0.3:8> \"alice\""},
            {"identification without entries", id_message(0, {}, "bob"),
             " wb-id: 3/10.0.0.1:4 (max 1/10.0.0.9:2) > \"bob\""},
            {"more entries than the body holds", id_message(5, two_entries, "alice"),
             " wb-id: 3/10.0.0.1:4 (max 1/10.0.0.9:2)  (invalid)"},
            {"identification too short", message(1, bytes(27, 0)), " wb-id: (invalid)"},
            {"repair request", message(2, repair), " wb-rreq: please repair 10.0.0.1 10.0.0.2:3<4:5>"},
            {"repair reply", message(3, concat({repair, dop(2, 0), dop(3, 0)})),
             " wb-rrep: for 10.0.0.1 10.0.0.2:3<4:5>"},
            {"repair reply at -v", message(3, concat({repair, dop(2, 0), dop(3, 0)})),
             " wb-rrep: for 10.0.0.1 10.0.0.2:3<4:5> < RECT LINE >", verbosity(1)},
            {"repair request too short", message(2, bytes(19, 0)), " wb-rreq: (invalid)"},
            {"page-state request", message(5, concat({address("10.0.0.1"), words({2, 3, 0})})),
             " wb-preq: need 3/10.0.0.1:2"},
            {"page-state request cut",
             message(5, concat({address("10.0.0.1"), words({2, 3, 0})})),
             " wb-preq: need 3/10.0.0.1:2 [|wb]",
             {},
             12 + 14},
            {"page-state reply",
             message(7, concat({words({2, 9}), address("10.0.0.1"), words({10}), bytes{2, 0, 0, 0}, two_entries,
                                words({11}), address("10.0.0.4"), words({12}), bytes{0, 0, 0, 0}})),
             " wb-prep: 9/10.0.0.1:10<10.0.0.2:7,10.0.0.3:8> 11/10.0.0.4:12>"},
            {"a page-state record running past the message",
             message(7, concat({words({2, 9}), address("10.0.0.1"), words({10}), bytes{2, 0, 0, 0}, two_entries,
                                words({11}), address("10.0.0.4"), words({12}), bytes{0, 0, 0, 0}})),
             " wb-prep: 9/10.0.0.1:10<10.0.0.2:7,10.0.0.3:8> (invalid)",
             {},
             std::nullopt,
             12 + 4 + 32 + 8},
            {"page-state reply too short", message(7, bytes(3, 0)), " wb-prep: (invalid)"},
        });
}

// udp_print hands wb the datagrams sent to port 4567, and any datagram with
// -T wb.
TEST(wb, reached_through_udp)
{
    const bytes kill = message(4, {});
    dissect_test::runner r;
    EXPECT_EQ(r.dissect({rpc_frames::udp_frame({"192.0.2.1", 1024}, {"192.0.2.2", 4567}, kill)}),
              "IP 192.0.2.1.1024 > 192.0.2.2.4567:  wb-kill\n");
    dissect_test::options wb_type;
    wb_type.packet_type = PT_WB;
    dissect_test::runner typed(wb_type);
    EXPECT_EQ(typed.dissect({rpc_frames::udp_frame({"192.0.2.1", 1024}, {"192.0.2.2", 9}, kill)}),
              "IP 192.0.2.1.1024 > 192.0.2.2.9:  wb-kill\n");
}
