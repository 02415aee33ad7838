// GeoNetworking common header, its extended-header sizes and BTP.
#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/lower/geonet.h"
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

// Version 1, hop limit 1, address 01:..:08, latitude 100, longitude 200.
bytes common(uint8_t next_header, uint8_t type_subtype, const std::string& payload_length = "0000")
{
    return concat({bytes{static_cast<uint8_t>(0x10 | next_header), type_subtype}, from_hex("0000"),
                   from_hex(payload_length), from_hex("00 01 0102030405060708 00000000 00000064 000000c8"),
                   bytes(8, 0)});
}

packet frame(const bytes& payload, uint16_t type = 0x8947)
{
    return {frames::ethernet({.type = type}, payload), 1};
}

packet cut(packet p, uint32_t captured)
{
    p.captured_length = captured;
    return p;
}

const std::string head = "GeoNet src:02:00:00:00:00:01; v:1 ";
const std::string position = "HopLim:1 Payload:0 GN_ADDR:01:02:03:04:05:06:07:08 lat:100 lon:200";

} // namespace

TEST(geonet, common_header)
{
    const packet beacon = frame(concat({common(0, 0x10), from_hex("abcd")}));
    const std::string beacon_text = head + "NH:0-Any HT:1-0-Beacon " + position;
    const std::string dump = "\n\t0x0000:  abcd                                     ..";
    run_cases({
        {"beacon", beacon, {}, beacon_text + "\n"},
        {"beacon under -v dumps the rest", beacon, {.verbose = 1}, beacon_text + dump + "\n"},
        {"... even with -q", beacon, {.verbose = 1, .quiet = 1}, beacon_text + dump + "\n"},
        {"ethertype 0x0707", frame(concat({common(0, 0x10), from_hex("abcd")}), 0x0707), {}, beacon_text + "\n"},
        {"unnamed next header and type",
         frame(concat({common(5, 0x33, "0102"), from_hex("abcd")})),
         {},
         head + "NH:5-Unknown HT:3-3-Unknown HopLim:1 Payload:258 GN_ADDR:01:02:03:04:05:06:07:08 lat:100 lon:200\n"},
        {"geo-broadcast over IPv6",
         frame(common(3, 0x42)),
         {},
         head + "NH:3-IPv6 HT:4-2-GeoBroadcastElipse " + position + "\n"},
        {"location reply", frame(common(0, 0x61)), {}, head + "NH:0-Any HT:6-1-LocService-Reply " + position + "\n"},
        {"shorter than the common header",
         frame(bytes(30, 0x10)),
         {},
         "GeoNet src:02:00:00:00:00:01;  (common header length 30 < 36) (invalid)\n"},
        {"common header cut after the latitude",
         cut(beacon, 14 + 26),
         {},
         head + "NH:0-Any HT:1-0-Beacon HopLim:1 Payload:0 GN_ADDR:01:02:03:04:05:06:07:08 lat:100  [|geonet]\n"},
        {"common header cut before the hop limit",
         cut(beacon, 14 + 6),
         {},
         head + "NH:0-Any HT:1-0-Beacon  [|geonet]\n"},
        {"common header cut after the longitude", cut(beacon, 14 + 30), {}, beacon_text + " [|geonet]\n"},
    });
}

TEST(geonet, extended_headers_and_btp)
{
    const bytes btp_b = from_hex("07d1 0000 0102 ffff");
    const std::string shb = head + "NH:2-BTP-B HT:5-0-TopoScopeBcast-SH " + position;
    const std::string btp_text = "; BTP Dst:2001 Src:0; ItsPduHeader v:1 t:2-unknown (2)";
    const packet multi_hop = frame(concat({common(1, 0x51), bytes(32, 0), from_hex("0001 0002 0200")}));
    run_cases({
        {"single-hop broadcast with BTP-B", frame(concat({common(2, 0x50), btp_b})), {}, shb + btp_text + "\n"},
        {"the ITS PDU header is dumped too",
         frame(concat({common(2, 0x50), btp_b})),
         {.verbose = 1},
         shb + btp_text + "\n\t0x0000:  0102 ffff                                ....\n"},
        {"multi-hop broadcast skips its extended header",
         multi_hop,
         {},
         head + "NH:1-BTP-A HT:5-1-TopoScopeBcast-MH " + position + "; BTP Dst:1 Src:2; ItsPduHeader v:2 t:0-CAM\n"},
        {"multi-hop extended header longer than the packet",
         frame(concat({common(1, 0x51), bytes(20, 0)})),
         {},
         head + "NH:1-BTP-A HT:5-1-TopoScopeBcast-MH " + position + " (header size 32 > 20) (invalid)\n"},
        {"multi-hop extended header not captured",
         cut(multi_hop, 14 + 36 + 31),
         {},
         head + "NH:1-BTP-A HT:5-1-TopoScopeBcast-MH " + position + " [|geonet]\n"},
        {"BTP without an ITS PDU header",
         frame(concat({common(1, 0x50), from_hex("0001 0002 03")})),
         {},
         head + "NH:1-BTP-A HT:5-0-TopoScopeBcast-SH " + position + "; BTP Dst:1 Src:2\n"},
        {"BTP header short",
         frame(concat({common(1, 0x50), from_hex("0001 00")})),
         {},
         head + "NH:1-BTP-A HT:5-0-TopoScopeBcast-SH " + position + " (BTP length 3 < 4) (invalid)\n"},
        {"BTP header not captured",
         cut(frame(concat({common(1, 0x50), btp_b})), 14 + 36 + 3),
         {},
         head + "NH:1-BTP-A HT:5-0-TopoScopeBcast-SH " + position + "; BTP Dst:2001 [|geonet]\n"},
        {"geo-unicast decodes nothing after the common header",
         frame(concat({common(2, 0x20), btp_b})),
         {},
         head + "NH:2-BTP-B HT:2-0-GeoUnicast " + position + "\n"},
        {"geo-unicast under -v",
         frame(concat({common(2, 0x20), btp_b})),
         {.verbose = 1},
         head + "NH:2-BTP-B HT:2-0-GeoUnicast " + position +
             "\n\t0x0000:  07d1 0000 0102 ffff                      ........\n"},
    });
}

TEST(geonet, without_a_source_address)
{
    dissect_test::runner r;
    const bytes data = common(0, 0x00);
    EXPECT_EQ(r.call(data,
                     [&](dissect_context* ctx, const uint8_t* p) {
                         geonet_print(ctx, {p, static_cast<uint32_t>(data.size())}, nullptr);
                     }),
              "GeoNet ; v:1 NH:0-Any HT:0-0-Any " + position);
}
