#include <gtest/gtest.h>

#include "dissect/core/ether.h"
#include "dissect/core/span.h"
#include "dissect/lower/macsec.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes icv()
{
    return bytes(16, 0xee);
}

bytes macsec_frame(const std::string& tag, const bytes& payload)
{
    return frames::ethernet({.type = 0x88e5}, concat({from_hex(tag), payload}));
}

} // namespace

TEST(macsec, through_ethernet)
{
    const options e{.print_link_header = 1};
    const options x{.hex_dump = 1};
    const bytes encrypted = macsec_frame("2c 00 00000001 0011223344556677", bytes(20, 0xab));
    // An integrity-only frame whose inner ethertype has no printer: what
    // reaches the payload shows that the check value was cut off.
    const bytes inner = concat({from_hex("1234 01 02 03 04"), icv()});
    const bytes integrity = macsec_frame("00 00 0000002a", inner);
    const bytes short_length = macsec_frame("40 04 0000002a", concat({from_hex("1234 01 02 03 04 ff ff"), icv()}));
    // A short length inside an ARP packet: its addresses lie past the short
    // length, so the packet is malformed.
    const bytes short_arp =
        macsec_frame("40 0a 0000002a",
                     concat({from_hex("0806 0001 0800 0604 0063 020000000001 0a000001 000000000000 0a000002"), icv()}));
    const std::string enc_length = std::to_string(encrypted.size());
    // A short length reaching a frame bridged over jumbo LLC: the inner walk's
    // count stops at it though the capture runs on to the check value.
    const bytes bridged = macsec_frame(
        "00 1e 0000002a",
        concat({from_hex("8870 aaaa03 0080c2 0007 0000"),
                frames::ethernet({.type = 0x1234}, from_hex("00010203 04050607 08090a0b 0c0d0e0f 10111213 1415")),
                icv()}));
    run_cases({
        {"encrypted with an SCI, -e",
         {encrypted, 1},
         e,
         "02:00:00:00:00:01 > 02:00:00:00:00:02, ethertype 802.1AE MACsec (0x88e5), length " + enc_length +
             ": an 0, pn 1, flags ECI, sci 0011223344556677, "
             "\n\t0x0000:  abab abab abab abab abab abab abab abab  ................"
             "\n\t0x0010:  abab abab                                ....\n"},
        {"encrypted, no -e",
         {encrypted, 1},
         {.quiet = 1},
         "02:00:00:00:00:01 > 02:00:00:00:00:02 802.1AE MACsec, an 0, pn 1, flags ECI, sci 0011223344556677, \n"},
        {"integrity only: the payload stops before the check value",
         {integrity, 1},
         {.quiet = 1},
         "02:00:00:00:00:01 > 02:00:00:00:00:02, Unknown Ethertype (0x1234), length " +
             std::to_string(integrity.size()) + ": \n"},
        {"integrity only, -e, the payload dump",
         {integrity, 1},
         e,
         "02:00:00:00:00:01 > 02:00:00:00:00:02, ethertype 802.1AE MACsec (0x88e5), length " +
             std::to_string(integrity.size()) + ": an 0, pn 42, flags none, ethertype Unknown (0x1234), " +
             "\n\t0x0000:  0102 0304                                ....\n"},
        {"short length cuts the padding",
         {short_length, 1},
         e,
         "02:00:00:00:00:01 > 02:00:00:00:00:02, ethertype 802.1AE MACsec (0x88e5), length " +
             std::to_string(short_length.size()) + ": an 0, pn 42, flags S, sl 4, ethertype Unknown (0x1234), " +
             "\n\t0x0000:  0102                                     ..\n"},
        {"short length inside ARP",
         {short_arp, 1},
         e,
         "02:00:00:00:00:01 > 02:00:00:00:00:02, ethertype 802.1AE MACsec (0x88e5), length " +
             std::to_string(short_arp.size()) + ": an 0, pn 42, flags S, sl 10, ethertype ARP (0x0806),  (invalid)\n"},
        {"short length inside a bridged frame",
         {bridged, 1},
         {},
         "02:00:00:00:00:01 > 02:00:00:00:00:02, ethertype Unknown (0x1234), length 18: "
         "\n\t0x0000:  0001 0203                                ....\n"},
        {"version bit", {macsec_frame("80 00 00000001", inner), 1}, x, " (invalid)\n"},
        {"reserved short-length bits", {macsec_frame("00 40 00000001", inner), 1}, x, " (invalid)\n"},
        {"four bytes of tag: the marker names the caller",
         {macsec_frame("00 00 00000001", inner), 1, 14 + 4},
         x,
         " [|ether]\n"},
        {"a frame that ends inside the tag", {macsec_frame("00 00 0000", {}), 1}, x, " (invalid)\n"},
        {"SCI announced, not captured",
         {macsec_frame("20 00 00000001 0011223344556677", inner), 1, 14 + 8},
         x,
         " [|ether]\n"},
        {"SCI announced, not there", {macsec_frame("20 00 00000001 0011", {}), 1}, x, " (invalid)\n"},
        {"no room for the check value", {macsec_frame("00 00 00000001", bytes(15, 0)), 1}, x, " (invalid)\n"},
        {"check value not captured", {macsec_frame("00 00 00000001", inner), 1, 14 + 6 + 10}, x, " [|ether]\n"},
        {"short length beyond the frame", {macsec_frame("00 20 00000001", inner), 1}, x, " (invalid)\n"},
    });
}

TEST(macsec, updates_the_caller)
{
    struct row {
        const char* what;
        bytes data;
        macsec_verdict verdict;
        uint32_t left;
        ptrdiff_t advanced;
    };
    const row rows[] = {
        {"integrity only, short length 16 with 60 bytes after the tag",
         concat({from_hex("00 10 00000001"), bytes(60, 0)}), macsec_inner, 16, 6},
        {"integrity only with an SCI", concat({from_hex("20 00 00000001 0000000000000001"), bytes(30, 0)}),
         macsec_inner, 14, 14},
        {"encrypted", concat({from_hex("08 00 00000001"), bytes(30, 0)}), macsec_opaque, 30, 6},
        {"invalid: the frame stays as it was", concat({from_hex("00 c0 00000001"), bytes(30, 0)}), macsec_ended, 36, 0},
    };
    for (const row& r : rows) {
        dissect_test::runner run;
        const uint8_t* start = nullptr;
        pdu_span frame{};
        macsec_verdict verdict = macsec_ended;
        const uint8_t* end_after = nullptr;
        run.call(r.data, [&](dissect_context* ctx, const uint8_t* p) {
            start = p;
            frame = {p, static_cast<uint32_t>(r.data.size())};
            verdict = macsec_print(ctx, &frame, nullptr, nullptr);
            end_after = ctx->snapshot_end;
        });
        EXPECT_EQ(verdict, r.verdict) << r.what;
        EXPECT_EQ(frame.left, r.left) << r.what;
        EXPECT_EQ(frame.p - start, r.advanced) << r.what;
        // Cutting the check value off is the caller's, for the payload alone.
        EXPECT_EQ(end_after - start, static_cast<ptrdiff_t>(r.data.size())) << r.what;
    }
}

TEST(macsec, the_check_value_is_cut_for_the_payload_alone)
{
    const bytes frame = macsec_frame("00 00 0000002a", concat({from_hex("1234 01 02 03 04"), icv()}));
    dissect_test::runner run;
    run.call(frame, [&](dissect_context* ctx, const uint8_t* p) {
        const uint8_t* end = ctx->snapshot_end;
        const auto size = static_cast<uint32_t>(frame.size());
        ether_print(ctx, {p, size}, nullptr, nullptr);
        EXPECT_EQ(ctx->snapshot_end, end);
    });
}
