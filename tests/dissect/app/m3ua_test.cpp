#include "dissect/app/m3ua.h"
#include "tests/dissect/app/app_test_support.h"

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
        });
}
