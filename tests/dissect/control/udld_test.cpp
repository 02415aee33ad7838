#include "dissect/control/udld.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using control_test::cisco_tlv;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

// Version 1, probe, flags RT and RSY, checksum 0xabcd.
bytes udld(const std::vector<bytes>& tlvs, uint8_t first = 0x21, uint8_t flags = 0x03)
{
    bytes out = {first, flags, 0xab, 0xcd};
    for (const bytes& t : tlvs)
        out = concat({out, t});
    return out;
}

std::string head(size_t length)
{
    return "UDLDv1, Code Probe message (1), Flags [RT, RSY] (0x03), length " + std::to_string(length);
}

std::string head_v(size_t length)
{
    return head(length) + "\n\tChecksum 0xabcd (unverified)";
}

const bytes probe =
    udld({cisco_tlv(1, text("FOC1234")), cisco_tlv(2, concat({text("Gi0/1"), {0, 0}})),
          cisco_tlv(3, from_hex("00 01 61 62")), cisco_tlv(4, {15}), cisco_tlv(5, {5}), cisco_tlv(6, text("sw1")),
          cisco_tlv(7, from_hex("0000002a")), cisco_tlv(9, from_hex("beef"))});

} // namespace

TEST(udld, messages)
{
    run(udld_print,
        {
            {"by default", probe, head(probe.size())},
            {"every TLV", probe,
             head_v(probe.size()) + "\n\tDevice-ID TLV (0x0001) TLV, length 11, FOC1234"
                                    "\n\tPort-ID TLV (0x0002) TLV, length 11, Gi0/1"
                                    "\n\tEcho TLV (0x0003) TLV, length 8, ^@^Aab"
                                    "\n\tMessage Interval TLV (0x0004) TLV, length 5, 15s"
                                    "\n\tTimeout Interval TLV (0x0005) TLV, length 5, 5s"
                                    "\n\tDevice Name TLV (0x0006) TLV, length 7, sw1"
                                    "\n\tSequence Number TLV (0x0007) TLV, length 8, 42"
                                    "\n\tUnknown (0x0009) TLV, length 6",
             verbosity(1)},
            {"echo, flush and reserved codes", udld({}, 0x22, 0),
             "UDLDv1, Code Echo message (2), Flags [none] (0x00), length 4"},
            {"flush", udld({}, 0x23, 0x80), "UDLDv1, Code Flush message (3), Flags [MBZ-7] (0x80), length 4"},
            {"an unnamed code", udld({}, 0x45, 0), "UDLDv2, Code Reserved (5), Flags [none] (0x00), length 4"},
            {"3 bytes", from_hex("210300"), " (invalid)"},
            {"by default a cut frame is marked", probe, head(probe.size()) + " [|udld]", {}, 20},
            {"an empty value", udld({cisco_tlv(1, {}), cisco_tlv(6, text("x"))}),
             head_v(13) + "\n\tDevice-ID TLV (0x0001) TLV, length 4 (invalid)", verbosity(1)},
            {"a message interval of 2 bytes", udld({cisco_tlv(4, {0, 15})}),
             head_v(10) + "\n\tMessage Interval TLV (0x0004) TLV, length 6 (invalid)", verbosity(1)},
            {"a sequence number of 2 bytes", udld({cisco_tlv(7, {0, 15})}),
             head_v(10) + "\n\tSequence Number TLV (0x0007) TLV, length 6 (invalid)", verbosity(1)},
            {"a TLV longer than the frame", udld({cisco_tlv(6, text("sw1"), 9)}),
             head_v(11) + "\n\tDevice Name TLV (0x0006) TLV, length 9 (invalid)", verbosity(1)},
            {"two bytes after a TLV", concat({udld({cisco_tlv(5, {5})}), {0, 1}}),
             head_v(11) + "\n\tTimeout Interval TLV (0x0005) TLV, length 5, 5s (invalid)", verbosity(1)},
            {"an invalid TLV whose rest is not captured", udld({cisco_tlv(4, {0, 15, 1, 2})}),
             head_v(12) + "\n\tMessage Interval TLV (0x0004) TLV, length 8 (invalid) [|udld]", verbosity(1), 11},
            {"an unknown value past the capture", udld({cisco_tlv(9, from_hex("beef"))}),
             head_v(10) + "\n\tUnknown (0x0009) TLV, length 6 [|udld]", verbosity(1), 9},
            {"a device id past the capture", probe,
             head_v(probe.size()) + "\n\tDevice-ID TLV (0x0001) TLV, length 11, FOC [|udld]", verbosity(1), 11},
        });
}

TEST(udld, reached_from_snap)
{
    const bytes frame = control_test::cisco_snap_frame(0x0111, udld({}));
    run_cases({{"Cisco SNAP", {frame}, {}, head(4) + "\n"}});
}

TEST(udld, every_cut_is_marked)
{
    control_test::expect_cuts_marked(udld_print, probe, " [|udld]");
}
