#include "tests/dissect/control/openflow_test_support.h"

using app_test::verbosity;
using frames::concat;
using frames::text;
using namespace openflow_test;

namespace
{

const bytes all_wildcarded = concat({from_hex("003fffff"), zeros(36)});

bytes padded_text(const std::string& s, size_t width)
{
    bytes b = text(s);
    b.resize(width);
    return b;
}

bytes request(const std::string& type_and_flags, const bytes& rest = {})
{
    return of10(16, concat({from_hex(type_and_flags), rest}));
}

bytes reply(const std::string& type_and_flags, const bytes& rest = {})
{
    return of10(17, concat({from_hex(type_and_flags), rest}));
}

unsigned length_of(const bytes& m)
{
    return static_cast<unsigned>(m.size());
}

} // namespace

TEST(openflow_1_0, stats_requests)
{
    const bytes desc_extra = request("0000 0000", zeros(4));
    const bytes flow = request("0001 0000", concat({all_wildcarded, from_hex("ff 00 fffb")}));
    const bytes port = request("0004 0000", from_hex("0002 000000000000"));
    const bytes queue = request("0005 0000", from_hex("0002 0000 ffffffff"));
    const bytes vendor = request("ffff 0000", from_hex("00002320 0102"));
    run({
        {"description", request("0000 0000"), head10("STATS_REQUEST", 12) + "\n\t type DESC, flags 0x0000",
         verbosity(1)},
        {"description with extra bytes", desc_extra,
         head10("STATS_REQUEST", 16) + "\n\t type DESC, flags 0x0000 [len 4 != 0] (invalid)", verbosity(1)},
        {"flags set", request("0003 0001"), head10("STATS_REQUEST", 12) + "\n\t type TABLE, flags 0x0001 (bogus)",
         verbosity(1)},
        {"flow", flow,
         head10("STATS_REQUEST", length_of(flow)) + "\n\t type FLOW, flags 0x0000\n\t table_id ALL, out_port FLOOD",
         verbosity(1)},
        {"aggregate of the wrong size", request("0002 0000", zeros(40)),
         head10("STATS_REQUEST", 52) + "\n\t type AGGREGATE, flags 0x0000 [len 40 != 44] (invalid)", verbosity(1)},
        {"port", port, head10("STATS_REQUEST", 20) + "\n\t type PORT, flags 0x0000\n\t port_no 2", verbosity(1)},
        {"queue for all queues", queue,
         head10("STATS_REQUEST", 20) + "\n\t type QUEUE, flags 0x0000\n\t port_no 2, queue_id ALL", verbosity(1)},
        {"vendor", vendor,
         head10("STATS_REQUEST", 18) +
             "\n\t type VENDOR, flags 0x0000, vendor 0x00002320 (Nicira Networks)\n\t data (2 octets)",
         verbosity(1)},
        {"vendor without an id", request("ffff 0000", from_hex("0023")),
         head10("STATS_REQUEST", 14) + "\n\t type VENDOR, flags 0x0000 [len 2 < 4] (invalid)", verbosity(1)},
        {"unknown type", request("0009 0000", zeros(3)),
         head10("STATS_REQUEST", 15) + "\n\t type invalid (0x0009), flags 0x0000", verbosity(1)},
    });
}

TEST(openflow_1_0, stats_replies)
{
    const bytes desc = concat({padded_text("maker", 256), padded_text("box", 256), padded_text("1.2", 256),
                               padded_text("42", 32), padded_text("dp", 256)});
    const bytes flow_entry = concat({from_hex("0060 00 00"), all_wildcarded,
                                     from_hex("00000005 00000006 0000 0000 0000 000000000000 0000000000000009 "
                                              "0000000000000002 0000000000000080 0000 0008 0001 0000")});
    const bytes table_entry = concat({from_hex("fe 000000"), padded_text("emergency", 32),
                                      from_hex("00300011 00000100 00000002 0000000000000010 0000000000000004")});
    const bytes port_entry = concat(
        {from_hex("0003 000000000000"), from_hex("0000000000000001 0000000000000002 "
                                                 "0000000000000003 0000000000000004 0000000000000005 0000000000000006 "
                                                 "0000000000000007 0000000000000008 0000000000000009 000000000000000a "
                                                 "000000000000000b 000000000000000c")});
    const bytes queue_entry = from_hex("0003 0000 ffffffff 0000000000000100 0000000000000002 0000000000000000");
    const bytes desc_reply = reply("0000 0000", desc);
    const bytes flow_reply = reply("0001 0001", concat({flow_entry, flow_entry}));
    const bytes timed_flow_reply =
        reply("0001 0000", concat({from_hex("0060 07 00"), all_wildcarded,
                                   from_hex("00000005 00000006 0007 0008 0009 000000000000 0000000000000009 "
                                            "0000000000000002 0000000000000080 0000 0008 0001 0000")}));
    const bytes table_reply = reply("0003 0000", table_entry);
    const bytes port_reply = reply("0004 0000", concat({port_entry, port_entry}));
    const std::string flow_text =
        "\n\t length 96, table_id 0\n\t  duration_sec 5, duration_nsec 6, priority 0, idle_timeout 0, hard_timeout 0, "
        "cookie 0x0000000000000009, packet_count 2, byte_count 128\n\t  action type OUTPUT, len 8, port 1";
    const std::string counters =
        ", rx_packets 1, tx_packets 2, rx_bytes 3, tx_bytes 4, rx_dropped 5, tx_dropped 6, rx_errors 7, tx_errors 8, "
        "rx_frame_err 9, rx_over_err 10, rx_crc_err 11, collisions 12";
    run({
        {"description", desc_reply,
         head10("STATS_REPLY", length_of(desc_reply)) +
             "\n\t type DESC, flags 0x0000\n\t  mfr_desc 'maker'\n\t  hw_desc 'box'\n\t  sw_desc '1.2'"
             "\n\t  serial_num '42'\n\t  dp_desc 'dp'",
         verbosity(1)},
        {"description one byte short", reply("0000 0000", zeros(1055)),
         head10("STATS_REPLY", 1067) + "\n\t type DESC, flags 0x0000\n\t  [len 1055 != 1056] (invalid)", verbosity(1)},
        {"two flows, more to come", flow_reply,
         head10("STATS_REPLY", length_of(flow_reply)) + "\n\t type FLOW, flags 0x0001 (MORE)" + flow_text + flow_text,
         verbosity(1)},
        {"a flow entry's table, priority and timers", timed_flow_reply,
         head10("STATS_REPLY", length_of(timed_flow_reply)) +
             "\n\t type FLOW, flags 0x0000\n\t length 96, table_id 7\n\t  duration_sec 5, duration_nsec 6, "
             "priority 7, idle_timeout 8, hard_timeout 9, cookie 0x0000000000000009, packet_count 2, byte_count 128"
             "\n\t  action type OUTPUT, len 8, port 1",
         verbosity(1)},
        {"flow entry shorter than its fields", reply("0001 0000", concat({from_hex("0050 00 00"), zeros(84)})),
         head10("STATS_REPLY", 100) + "\n\t type FLOW, flags 0x0000\n\t length 80 [entry_len 80 < 88] (invalid)",
         verbosity(1)},
        {"flow entry longer than the reply", reply("0001 0000", concat({from_hex("0060 00 00"), zeros(84)})),
         head10("STATS_REPLY", 100) + "\n\t type FLOW, flags 0x0000\n\t length 96 [entry_len 96 > 88] (invalid)",
         verbosity(1)},
        {"too little left for a flow entry", reply("0001 0000", zeros(20)),
         head10("STATS_REPLY", 32) + "\n\t type FLOW, flags 0x0000\n\t [remaining length 20 < 88] (invalid)",
         verbosity(1)},
        {"aggregate", reply("0002 0000", from_hex("0000000000000007 0000000000000200 00000003 00000000")),
         head10("STATS_REPLY", 36) +
             "\n\t type AGGREGATE, flags 0x0000\n\t packet_count 7, byte_count 512, flow_count 3",
         verbosity(1)},
        {"aggregate of the wrong size", reply("0002 0000", zeros(20)),
         head10("STATS_REPLY", 32) + "\n\t type AGGREGATE, flags 0x0000\n\t [remaining length 20 != 24] (invalid)",
         verbosity(1)},
        {"table", table_reply,
         head10("STATS_REPLY", length_of(table_reply)) +
             "\n\t type TABLE, flags 0x0000\n\t table_id EMERG, name 'emergency'"
             "\n\t  wildcards 0x00300011 (IN_PORT, DL_TYPE, DL_VLAN_PCP, NW_TOS)"
             "\n\t  max_entries 256, active_count 2, lookup_count 16, matched_count 4",
         verbosity(1)},
        {"table entry cut short", reply("0003 0000", zeros(60)),
         head10("STATS_REPLY", 72) + "\n\t type TABLE, flags 0x0000\n\t [remaining length 60 < 64] (invalid)",
         verbosity(1)},
        {"ports at -v", port_reply,
         head10("STATS_REPLY", length_of(port_reply)) + "\n\t type PORT, flags 0x0000\n\t  port_no 3\n\t  port_no 3",
         verbosity(1)},
        {"ports at -vv", port_reply,
         head10("STATS_REPLY", length_of(port_reply)) + "\n\t type PORT, flags 0x0000\n\t  port_no 3" + counters +
             "\n\t  port_no 3" + counters,
         verbosity(2)},
        {"port counters checked at -v", port_reply,
         head10("STATS_REPLY", length_of(port_reply)) + "\n\t type PORT, flags 0x0000\n\t  port_no 3 [|openflow]",
         verbosity(1), 12 + 100},
        {"queue ids are plain numbers", reply("0005 0000", queue_entry),
         head10("STATS_REPLY", 44) + "\n\t type QUEUE, flags 0x0000\n\t  port_no 3, queue_id 4294967295, tx_bytes 256, "
                                     "tx_packets 2, tx_errors 0",
         verbosity(1)},
        {"vendor", reply("ffff 0000", from_hex("ff000002")),
         head10("STATS_REPLY", 16) + "\n\t type VENDOR, flags 0x0000, vendor 0xff000002 (NoviFlow)", verbosity(1)},
        {"unknown type is only checked", reply("0009 0002", zeros(4)),
         head10("STATS_REPLY", 16) + "\n\t type invalid (0x0009), flags 0x0002 (bogus)", verbosity(1)},
        {"unknown type beyond the capture", reply("0009 0000", zeros(4)),
         head10("STATS_REPLY", 16) + "\n\t type invalid (0x0009), flags 0x0000 [|openflow]", verbosity(1), 14},
    });
}
