#include "dissect/core/span.h"
#include "tests/dissect/control/openflow_test_support.h"

using app_test::verbosity;
using frames::be16;
using frames::be32;
using frames::concat;
using namespace openflow_test;

namespace
{

struct match_fields {
    uint32_t wildcards = 0x3fffff;
    uint16_t in_port = 1;
    std::string dl_src = "02:00:00:00:00:01";
    std::string dl_dst = "02:00:00:00:00:02";
    uint16_t dl_vlan = 10;
    uint8_t dl_vlan_pcp = 3;
    uint16_t dl_type = 0x0800;
    uint8_t nw_tos = 0x10;
    uint8_t nw_proto = 6;
    std::string nw_src = "10.0.0.1";
    std::string nw_dst = "10.0.0.2";
    uint16_t tp_src = 1024;
    uint16_t tp_dst = 80;
};

bytes match(const match_fields& m)
{
    return concat({be32(m.wildcards),
                   be16(m.in_port),
                   frames::mac_address(m.dl_src),
                   frames::mac_address(m.dl_dst),
                   be16(m.dl_vlan),
                   {m.dl_vlan_pcp, 0},
                   be16(m.dl_type),
                   {m.nw_tos, m.nw_proto, 0, 0},
                   frames::ipv4_address(m.nw_src),
                   frames::ipv4_address(m.nw_dst),
                   be16(m.tp_src),
                   be16(m.tp_dst)});
}

void match_entry(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "openflow";
    openflow_1_0_match_print(ctx, "\n\t ", s);
}

void actions_entry(dissect_context* ctx, pdu_span actions)
{
    ctx->protocol_name = "openflow";
    openflow_1_0_actions_print(ctx, "\n\t ", actions);
}

} // namespace

TEST(openflow_1_0, match)
{
    app_test::run(match_entry,
                  {
                      {"everything wildcarded", match({}), ""},
                      {"everything wildcarded still needs all 40 bytes", match({}), " [|openflow]", {}, 39},
                      {"every field matched", match({.wildcards = 0}),
                       "\n\t match in_port 1\n\t match dl_src 02:00:00:00:00:01\n\t match dl_dst 02:00:00:00:00:02"
                       "\n\t match dl_vlan 10\n\t match dl_vlan_pcp 3\n\t match dl_type 0x0800\n\t match nw_tos 0x10"
                       "\n\t match nw_proto 6\n\t match nw_src 10.0.0.1/32\n\t match nw_dst 10.0.0.2/32"
                       "\n\t match tp_src 1024\n\t match tp_dst 80"},
                      {"source prefix of 24 bits", match({.wildcards = 0x3fc8ff, .nw_src = "10.0.0.0"}),
                       "\n\t match nw_src 10.0.0.0/24"},
                      {"destination wildcarded by 32 bits or more", match({.wildcards = 0x3a3fff}), ""},
                      {"ARP opcode", match({.wildcards = 0x3fffcf, .dl_type = 0x0806, .nw_proto = 1}),
                       "\n\t match dl_type 0x0806\n\t match arp_opcode 1"},
                      {"ARP type wildcarded keeps the protocol name",
                       match({.wildcards = 0x3fffdf, .dl_type = 0x0806, .nw_proto = 1}), "\n\t match nw_proto 1"},
                      {"ICMP type and code", match({.wildcards = 0x3fff0f, .nw_proto = 1, .tp_src = 8, .tp_dst = 0}),
                       "\n\t match dl_type 0x0800\n\t match nw_proto 1\n\t match icmp_type 8\n\t match icmp_code 0"},
                      {"no VLAN", match({.wildcards = 0x2ffffd, .dl_vlan = 0xffff, .dl_vlan_pcp = 7}),
                       "\n\t match dl_vlan NONE\n\t match dl_vlan_pcp 7"},
                      {"VLAN 0 and priority 8", match({.wildcards = 0x2ffffd, .dl_vlan = 0, .dl_vlan_pcp = 8}),
                       "\n\t match dl_vlan 0 (bogus)\n\t match dl_vlan_pcp 8 (bogus)"},
                      {"VLAN 4095", match({.wildcards = 0x3ffffd, .dl_vlan = 4095}), "\n\t match dl_vlan 4095 (bogus)"},
                      {"unassigned wildcard bits", match({.wildcards = 0x7ffffe, .in_port = 0xfffd}),
                       "\n\t wildcards 0x007ffffe (bogus)\n\t match in_port CONTROLLER"},
                  });
}

TEST(openflow_1_0, actions)
{
    app_test::run(
        actions_entry,
        {
            {"output to the controller", from_hex("0000 0008 fffd 0080"),
             "\n\t action type OUTPUT, len 8, port CONTROLLER, max_len 128"},
            {"output to a port", from_hex("0000 0008 0003 0080"), "\n\t action type OUTPUT, len 8, port 3"},
            {"VLAN and priority", from_hex("0001 0008 000a 0000 0002 0008 03 000000 0003 0008 00000000"),
             "\n\t action type SET_VLAN_VID, len 8, vlan_vid 10\n\t action type SET_VLAN_PCP, len 8, vlan_pcp 3"
             "\n\t action type STRIP_VLAN, len 8"},
            {"addresses", from_hex("0005 0010 020000000009 000000000000 0006 0008 c0000201"),
             "\n\t action type SET_DL_DST, len 16, dl_addr 02:00:00:00:00:09\n\t action type SET_NW_SRC, len 8, "
             "nw_addr 192.0.2.1"},
            {"tos, port and queue",
             from_hex("0008 0008 10 000000 000a 0008 0050 0000 000b 0010 0002 000000000000 ffffffff"),
             "\n\t action type SET_NW_TOS, len 8, nw_tos 0x10\n\t action type SET_TP_DST, len 8, tp_port 80"
             "\n\t action type ENQUEUE, len 16, port 2, queue_id ALL"},
            {"known type of the wrong length is passed over", from_hex("0004 0008 00000000 0000 0008 0001 0000"),
             "\n\t action type SET_DL_SRC, len 8 (bogus)\n\t action type OUTPUT, len 8, port 1"},
            {"unknown type is passed over unmarked", from_hex("000c 0008 00000000 0000 0008 0001 0000"),
             "\n\t action type invalid (0x000c), len 8\n\t action type OUTPUT, len 8, port 1"},
            {"vendor action not a multiple of 8", from_hex("ffff 000c 00002320 00000000 0000"),
             "\n\t action type VENDOR, len 12 (bogus)\n\t action [remaining length 2 < 8] (invalid)"},
            {"vendor action with data", from_hex("ffff 0010 00002320 0102030405060708"),
             "\n\t action type VENDOR, len 16, vendor 0x00002320 (Nicira Networks)\n\t data (8 octets)"},
            {"Big Switch mirror", from_hex("ffff 0018 005c16c7 00000001 00000007 81000005 01 000000"),
             "\n\t action type VENDOR, len 24, vendor 0x005c16c7 (Big Switch Networks)"
             "\n\t  subtype MIRROR, dest_port 7, vlan_tag 802.1Q (vlan 5, p 0), copy_stage EGRESS"},
            {"Big Switch mirror without a tag", from_hex("ffff 0018 005c16c7 00000001 00000007 00000000 05 000000"),
             "\n\t action type VENDOR, len 24, vendor 0x005c16c7 (Big Switch Networks)"
             "\n\t  subtype MIRROR, dest_port 7, vlan_tag none, copy_stage unknown (5)"},
            {"Big Switch mirror with another tag protocol",
             from_hex("ffff 0018 005c16c7 00000001 00000007 88a80005 00 000000"),
             "\n\t action type VENDOR, len 24, vendor 0x005c16c7 (Big Switch Networks)"
             "\n\t  subtype MIRROR, dest_port 7, vlan_tag unknown (0x88a8), copy_stage INGRESS"},
            {"Big Switch mirror of the wrong length", from_hex("ffff 0010 005c16c7 00000001 00000007"),
             "\n\t action type VENDOR, len 16, vendor 0x005c16c7 (Big Switch Networks)"
             "\n\t  subtype MIRROR [len 4 != 12] (invalid)"},
            {"Big Switch other subtype", from_hex("ffff 0010 005c16c7 00000004 00000000"),
             "\n\t action type VENDOR, len 16, vendor 0x005c16c7 (Big Switch Networks)\n\t  subtype CHECKSUM"},
            {"last bytes too few for a header", from_hex("0000 0008 0003 0000 000000000000"),
             "\n\t action type OUTPUT, len 8, port 3\n\t action [remaining length 6 < 8] (invalid)"},
            {"action shorter than a header", from_hex("0000 0004 0003 0000"),
             "\n\t action type OUTPUT, len 4 [alen 4 < 8] (invalid)"},
            {"action longer than the list", from_hex("0000 0010 0003 0000"),
             "\n\t action type OUTPUT, len 16 [alen 16 > 8] (invalid)"},
            {"complaint needs the rest of the list captured",
             from_hex("0000 0010 0003 0000"),
             "\n\t action type OUTPUT, len 16 [alen 16 > 8] (invalid) [|openflow]",
             {},
             6},
            {"skipped action must be captured",
             from_hex("000c 0010 0000000000000000 00000000"),
             "\n\t action type invalid (0x000c), len 16 [|openflow]",
             {},
             12},
        });
}

TEST(openflow_1_0, queues)
{
    const bytes min_rate_125 = from_hex("00000007 0018 0000 0001 0010 00000000 007d 000000000000");
    app_test::run(
        inner<openflow_1_0_queues_print>,
        {
            {"properties print at -vv", min_rate_125,
             "\n\t  queue_id 7, len 24\n\t   property MIN_RATE, len 16, rate 12.5%", verbosity(2)},
            {"but not at -v", min_rate_125, "\n\t  queue_id 7, len 24", verbosity(1)},
            {"properties checked at -v", min_rate_125, "\n\t  queue_id 7, len 24 [|openflow]", verbosity(1), 20},
            {"rate above 100 percent", from_hex("00000001 0018 0000 0001 0010 00000000 03e9 000000000000"),
             "\n\t  queue_id 1, len 24\n\t   property MIN_RATE, len 16, rate disabled", verbosity(2)},
            {"none, then a wrong size, then an unknown type",
             from_hex("00000001 0028 0000 0000 0008 00000000 0000 0010 00000000 0000000000000000 0005 0008 00000000"),
             "\n\t  queue_id 1, len 40\n\t   property NONE, len 8\n\t   property NONE, len 16 (bogus)"
             "\n\t   property invalid (0x0005), len 8",
             verbosity(2)},
            {"property shorter than its header", from_hex("00000001 0010 0000 0001 0004 00000000"),
             "\n\t  queue_id 1, len 16\n\t   property MIN_RATE, len 4 [property length 4 < 8] (invalid)", verbosity(2)},
            {"property longer than its queue", from_hex("00000001 0010 0000 0001 0010 00000000"),
             "\n\t  queue_id 1, len 16\n\t   property MIN_RATE, len 16 [property length 16 > 8] (invalid)",
             verbosity(2)},
            {"description shorter than its header", from_hex("00000001 0004 0000"),
             "\n\t  queue_id 1, len 4 [prop. desc. length 4 < 8] (invalid)", verbosity(1)},
            {"description longer than the list", from_hex("00000001 0010 0000"),
             "\n\t  queue_id 1, len 16 [prop. desc. length 16 > 8] (invalid)", verbosity(1)},
            {"too few bytes for a description", from_hex("00000001 0008 0000 000000000000"),
             "\n\t  queue_id 1, len 8\n\t  [remaining length 6 < 8] (invalid)", verbosity(1)},
        });
}
