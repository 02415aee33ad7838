#include "dissect/app/m3ua.h"
#include "dissect/core/context.h"
#include "dissect/lower/sctp.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/core/transport_fixture.h"

using app_test::run;
using frames::be16;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// A version-1 message whose length field covers the parameters given.
bytes m3ua(uint8_t message_class, uint8_t type, const bytes& params, int extra_length = 0)
{
    const auto n = static_cast<uint32_t>(8 + params.size() + static_cast<size_t>(extra_length));
    return concat({{1, 0, message_class, type}, be16(n >> 16), be16(n), params});
}

bytes param(uint16_t tag, const bytes& value, int length = -1)
{
    bytes p = concat(
        {be16(tag), be16(length < 0 ? static_cast<uint32_t>(value.size() + 4) : static_cast<uint32_t>(length)), value});
    p.resize((p.size() + 3) & ~size_t{3}, 0);
    return p;
}

constexpr uint8_t chunk_begins = 0x02;
constexpr uint8_t chunk_ends = 0x01;

// An SCTP packet of one DATA chunk of M3UA with the flags given that holds
// the first `held` bytes of `message` (all of them by default).
bytes m3ua_sctp_packet(uint8_t flags, const bytes& message, std::optional<size_t> held)
{
    const bytes user_data(message.begin(),
                          message.begin() + static_cast<std::ptrdiff_t>(held.value_or(message.size())));
    const auto chunk_length = static_cast<uint32_t>(16 + user_data.size());
    bytes chunk = concat({{0, flags}, be16(chunk_length), from_hex("00000001 0002 0003 00000003"), user_data});
    chunk.resize((chunk.size() + 3) & ~size_t{3}, 0);
    return concat({from_hex("03e8 07d0 00000000 00000000"), chunk});
}

struct chunk_case {
    const char* what;
    uint8_t flags;
    bytes message;
    std::optional<size_t> held; // bytes of the message the chunk holds; else all
    std::string expected;       // after the chunk's fields
};

} // namespace

TEST(m3ua, messages)
{
    run(m3ua_print,
        {
            {"seven bytes", from_hex("01000301 000000"), " (invalid)"},
            {"seven bytes not captured", from_hex("01000301 000000"), " (invalid) [|m3ua]", {}, 5},
            {"version 2", from_hex("02000303 00000008"), ""},
            {"heartbeat", m3ua(3, 3, {}), "\n\t\tASP Heartbeat Message"},
            {"class 5", m3ua(5, 1, {}), "\n\t\tUnknown message class 5"},
            {"unknown type", m3ua(4, 9, {}), "\n\t\tASP Unknown (0x09) Message"},
            {"routing context", m3ua(1, 1, param(6, from_hex("00000005"))),
             "\n\t\tTransfer Data Message\n\t\t\tRouting Context: 0x00000005"},
            {"short routing context", m3ua(1, 1, param(6, from_hex("0005"))),
             "\n\t\tTransfer Data Message\n\t\t\tRouting Context:  (invalid)"},
            {"protocol data and padding",
             m3ua(1, 1, concat({param(528, bytes(17, 0xaa)), param(19, from_hex("0000002a"))})),
             "\n\t\tTransfer Data Message\n\t\t\tProtocol Data: (length 21)\n\t\t\tCorrelation ID: 0x0000002a"},
            {"unknown parameter", m3ua(0, 1, param(0x4444, {})),
             "\n\t\tManagement Notify Message\n\t\t\tUnknown Parameter (0x4444): (length 4)"},
            {"parameter of length 2", m3ua(9, 1, concat({be16(512), be16(2)})),
             "\n\t\tRouting Key Management Registration Request Message\n\t\t\tNetwork Appearance:  (invalid)"},
            {"routing context crossing the message's end",
             m3ua(1, 1, from_hex("00060008 0000 00070000"), -4),
             "\n\t\tTransfer Data Message\n\t\t\tRouting Context:  (invalid)",
             {},
             std::nullopt,
             14},
            {"header length too large", m3ua(3, 1, {}, 4),
             "\n\t\tASP Up Message\n\t\t\t@@@@@@ Corrupted length 12 of message @@@@@@"},
            {"parameter not captured",
             m3ua(1, 1, param(528, bytes(17, 0xaa))),
             "\n\t\tTransfer Data Message\n\t\t\tProtocol Data:  [|m3ua]",
             {},
             20},
            {"the same in a chunk that holds part of it",
             m3ua(1, 1, param(528, bytes(17, 0xaa))),
             "\n\t\tTransfer Data Message\n\t\t\tProtocol Data:  [|m3ua]",
             {},
             20,
             24,
             true},
        });
}

// A DATA chunk that does not both begin and end its message holds only part
// of it: the message's own length still ends it, and what lies past the chunk
// is cut.
TEST(m3ua, in_data_chunks)
{
    const bytes forty = m3ua(1, 1, param(528, bytes(28, 0xaa)));
    const bytes forty_and_more = concat({forty, bytes(4, 0)});
    // The message ends 4 bytes into its Protocol Data's padded 12.
    const bytes short_of_parameter = m3ua(1, 1, param(528, bytes(8, 0xaa)), -4);
    const std::string data = "\n\t\tTransfer Data Message";
    const std::vector<chunk_case> cases = {
        {"whole chunk", chunk_begins | chunk_ends, forty, {}, data + "\n\t\t\tProtocol Data: (length 32)"},
        {"first chunk holding all of it", chunk_begins, forty, {}, data + "\n\t\t\tProtocol Data: (length 32)"},
        {"first chunk holding 16 bytes", chunk_begins, forty, 16, data + "\n\t\t\tProtocol Data:  [|m3ua]"},
        {"middle chunk holding 16 bytes", 0, forty, 16, data + "\n\t\t\tProtocol Data:  [|m3ua]"},
        {"whole chunk holding 16 bytes", chunk_begins | chunk_ends, forty, 16,
         data + "\n\t\t\t@@@@@@ Corrupted length 40 of message @@@@@@"},
        {"first chunk longer than its message",
         chunk_begins,
         forty_and_more,
         {},
         data + "\n\t\t\t@@@@@@ Corrupted length 40 of message @@@@@@"},
        {"whole chunk, a parameter past the message's end", chunk_begins | chunk_ends, short_of_parameter, 16,
         data + "\n\t\t\tProtocol Data:  (invalid)"},
        {"first chunk, a parameter past the message's end", chunk_begins, short_of_parameter, 16,
         data + "\n\t\t\tProtocol Data:  (invalid)"},
        {"middle chunk, a parameter past the message's end", 0, short_of_parameter, 16,
         data + "\n\t\t\tProtocol Data:  (invalid)"},
    };
    for (const chunk_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r({.verbose = 2});
        const transport_test::carrier ip;
        const std::string flags = std::string(c.flags & chunk_begins ? "(B)" : "") +
                                  (c.flags & chunk_ends ? "(E)" : "") + (c.flags != 0 ? " " : "");
        EXPECT_EQ(
            transport_test::run(r, ip, 132, m3ua_sctp_packet(c.flags, c.message, c.held),
                                [](dissect_context* ctx, const uint8_t* p, uint32_t length, const ip_carrier& carrier) {
                                    sctp_print(ctx, {p, length}, carrier);
                                }),
            "192.0.2.1.1000 > 192.0.2.2.2000: sctp\n\t1) [DATA] " + flags + "[TSN: 1] [SID: 2] [SSEQ 3] [PPID M3UA] " +
                c.expected);
    }
}
