#include "tests/dissect/control/openflow_test_support.h"

using app_test::verbosity;
using frames::concat;
using frames::text;
using namespace openflow_test;

namespace
{

bytes port_description(const std::string& number, const std::string& name, const std::string& words)
{
    bytes n = text(name);
    n.resize(16);
    return concat({from_hex(number + " 00000000 020000000005 0000"), n, from_hex(words)});
}

const std::string plain_words = "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000";

} // namespace

TEST(openflow_1_3, hello)
{
    run({
        {"version bitmap", of13(0, from_hex("0001 0008 00000012")),
         head13("HELLO", 16) + "\n\t type VERSIONBITMAP, length 8, bitmap 0x00000012 (1.1, 1.4)", verbosity(1)},
        {"unassigned version bit", of13(0, from_hex("0001 0008 00000048")),
         head13("HELLO", 16) + "\n\t type VERSIONBITMAP, length 8, bitmap 0x00000048 (1.3) (bogus)", verbosity(1)},
        {"bitmap of another length, then the next element", of13(0, from_hex("0001 000c 00000012 00000000 0002 0004")),
         head13("HELLO", 24) + "\n\t type VERSIONBITMAP, length 12 (bogus)\n\t type unknown (0x0002), length 4",
         verbosity(1)},
        {"element header cut to 3 bytes", of13(0, from_hex("0001 0008 00000010 000100")),
         head13("HELLO", 19) +
             "\n\t type VERSIONBITMAP, length 8, bitmap 0x00000010 (1.4)\n\t [remaining length 3 < 4] (invalid)",
         verbosity(1)},
        {"element shorter than its header", of13(0, from_hex("0001 0002")),
         head13("HELLO", 12) + "\n\t type VERSIONBITMAP, length 2 [bitmap length 2 < 4] (invalid)", verbosity(1)},
        {"element longer than the message", of13(0, from_hex("0002 0010 00000000")),
         head13("HELLO", 16) + "\n\t type unknown (0x0002), length 16 [bitmap length 16 > 8] (invalid)", verbosity(1)},
        {"hello at verbosity 0", of13(0, from_hex("0001 0008 00000012")), head13("HELLO", 16)},
    });
}

TEST(openflow_1_3, errors_and_experimenters)
{
    run({
        {"error with a code table", of13(1, from_hex("0003 0002 0102")),
         head13("ERROR", 14) + "\n\t type BAD_INSTRUCTION, code BAD_TABLE_ID\n\t data (2 octets)", verbosity(1)},
        {"experimenter error has no code table", of13(1, from_hex("ffff 0007")),
         head13("ERROR", 12) + "\n\t type EXPERIMENTER, code invalid (0x0007)", verbosity(1)},
        {"unknown error type", of13(1, from_hex("000e 0000")),
         head13("ERROR", 12) + "\n\t type invalid (0x000e), code invalid (0x0000)", verbosity(1)},
        {"code beyond its table", of13(1, from_hex("000b 0003")),
         head13("ERROR", 12) + "\n\t type ROLE_REQUEST_FAILED, code invalid (0x0003)", verbosity(1)},
        {"experimenter", of13(4, from_hex("ff000002 00000010 aabbcc")),
         head13("EXPERIMENTER", 19) +
             "\n\t experimenter 0xff000002 (NoviFlow), exp_type 0x00000010\n\t data (3 octets)",
         verbosity(1)},
        {"experimenter by OUI", of13(4, from_hex("00002320 00000001")),
         head13("EXPERIMENTER", 16) + "\n\t experimenter 0x00002320 (Nicira Networks), exp_type 0x00000001",
         verbosity(1)},
        {"experimenter too short", of13(4, from_hex("00002320")), head13("EXPERIMENTER", 12) + " (invalid)",
         verbosity(1)},
    });
}

TEST(openflow_1_3, switch_messages)
{
    run({
        {"features reply", of13(6, from_hex("0000000000000abc 00000100 fe 01 0000 0000014f 00000000")),
         head13("FEATURES_REPLY", 32) + "\n\t dpid 0x0000000000000abc, n_buffers 256, n_tables 254, auxiliary_id 1"
                                        "\n\t capabilities 0x0000014f (FLOW_STATS, TABLE_STATS, PORT_STATS, "
                                        "GROUP_STATS, QUEUE_STATS, PORT_BLOCKED)",
         verbosity(1)},
        {"features reply with an unassigned capability",
         of13(6, from_hex("0000000000000001 00000000 01 00 0000 00000010 00000000")),
         head13("FEATURES_REPLY", 32) + "\n\t dpid 0x0000000000000001, n_buffers 0, n_tables 1, auxiliary_id 0\n\t "
                                        "capabilities 0x00000010 (bogus)",
         verbosity(1)},
        {"features reply breaks its fixed length", of13(6, zeros(32)), head13("FEATURES_REPLY", 40) + " (invalid)",
         verbosity(1)},
        {"config reply", of13(8, from_hex("0002 ffe5")),
         head13("GET_CONFIG_REPLY", 12) + "\n\t flags FRAG_REASM, miss_send_len MAX", verbosity(1)},
        {"set config", of13(9, from_hex("0003 0080")),
         head13("SET_CONFIG", 12) + "\n\t flags invalid (0x0003), miss_send_len 128", verbosity(1)},
        {"table mod", of13(17, from_hex("ff 000000 00000003")),
         head13("TABLE_MOD", 16) + "\n\t table_id ALL, config 0x00000003", verbosity(1)},
        {"table mod of one table", of13(17, from_hex("05 000000 00000000")),
         head13("TABLE_MOD", 16) + "\n\t table_id 5, config 0x00000000", verbosity(1)},
        {"queue config request", of13(22, from_hex("fffffffd 00000000")),
         head13("QUEUE_GET_CONFIG_REQUEST", 16) + "\n\t port CONTROLLER", verbosity(1)},
        {"role request", of13(24, from_hex("00000002 00000000 0000000000000007")),
         head13("ROLE_REQUEST", 24) + "\n\t role MASTER, generation_id 0x0000000000000007", verbosity(1)},
        {"role reply with an unknown role", of13(25, from_hex("00000005 00000000 0000000000000000")),
         head13("ROLE_REPLY", 24) + "\n\t role invalid (0x00000005), generation_id 0x0000000000000000", verbosity(1)},
        {"empty requests", concat({of13(5, {}), of13(7, {}), of13(20, {}), of13(21, {}), of13(26, {})}),
         head13("FEATURES_REQUEST", 8) + header("1.3", "GET_CONFIG_REQUEST", 8) + header("1.3", "BARRIER_REQUEST", 8) +
             header("1.3", "BARRIER_REPLY", 8) + header("1.3", "GET_ASYNC_REQUEST", 8),
         verbosity(1)},
    });
}

TEST(openflow_1_3, ports)
{
    const std::string words = "00000065 00000005 00002820 00000000 00010000 00000000 00989680 05f5e100";
    const bytes status = of13(12, concat({from_hex("02 00000000000000"), port_description("00000001", "eth1", words)}));
    const std::string port_line = "\n\t  port_no 1, hw_addr 02:00:00:00:00:05, name 'eth1'";
    run({
        {"port status at -v", status, head13("PORT_STATUS", 80) + "\n\t reason MODIFY" + port_line, verbosity(1)},
        {"port status at -vv", status,
         head13("PORT_STATUS", 80) + "\n\t reason MODIFY" + port_line +
             "\n\t   config 0x00000065 (PORT_DOWN, NO_RECV, NO_FWD, NO_PACKET_IN)"
             "\n\t   state 0x00000005 (LINK_DOWN, LIVE)\n\t   curr 0x00002820 (1GB_FD, COPPER, AUTONEG)"
             "\n\t   advertised 0x00000000\n\t   supported 0x00010000 (bogus)\n\t   peer 0x00000000"
             "\n\t   curr_speed 10000000kbps\n\t   max_speed 100000000kbps",
         verbosity(2)},
        {"unknown reason and a reserved port",
         of13(12, concat({from_hex("07 00000000000000"), port_description("fffffffe", "lo", plain_words)})),
         head13("PORT_STATUS", 80) +
             "\n\t reason invalid (0x07)\n\t  port_no LOCAL, hw_addr 02:00:00:00:00:05, name 'lo'",
         verbosity(1)},
        {"port description checked at -v", status,
         head13("PORT_STATUS", 80) + "\n\t reason MODIFY" + port_line + " [|openflow]", verbosity(1), 79},
        {"port mod", of13(16, from_hex("00000003 00000000 020000000003 0000 00000002 00000001 0000a000 00000000")),
         head13("PORT_MOD", 40) +
             "\n\t port_no 3, hw_addr 02:00:00:00:00:03\n\t  config 0x00000002 (bogus)\n\t  mask 0x00000001 (PORT_DOWN)"
             "\n\t  advertise 0x0000a000 (AUTONEG, PAUSE_ASYM)",
         verbosity(1)},
    });
}

TEST(openflow_1_3, async_configuration)
{
    run({
        {"all masks clear", of13(28, zeros(24)),
         head13("SET_ASYNC", 32) + "\n\t packet_in_mask[EM] 0x00000000\n\t packet_in_mask[S] 0x00000000"
                                   "\n\t port_status_mask[EM] 0x00000000\n\t port_status_mask[S] 0x00000000"
                                   "\n\t flow_removed_mask[EM] 0x00000000\n\t flow_removed_mask[S] 0x00000000",
         verbosity(1)},
        {"named and unassigned bits", of13(27, from_hex("00000007 00000001 00000006 00000000 00000003 0000000b")),
         head13("GET_ASYNC_REPLY", 32) +
             "\n\t packet_in_mask[EM] 0x00000007 (NO_MATCH, ACTION, INVALID_TTL)\n\t packet_in_mask[S] 0x00000001 "
             "(NO_MATCH)"
             "\n\t port_status_mask[EM] 0x00000006 (DELETE, MODIFY)\n\t port_status_mask[S] 0x00000000"
             "\n\t flow_removed_mask[EM] 0x00000003 (IDLE_TIMEOUT, HARD_TIMEOUT)"
             "\n\t flow_removed_mask[S] 0x0000000b (IDLE_TIMEOUT, HARD_TIMEOUT) (bogus)",
         verbosity(1)},
    });
}

// Flow, group, meter, packet and multipart messages are framed by name;
// their bodies are only checked for capture, at any verbosity.
TEST(openflow_1_3, messages_without_a_decoder)
{
    struct named {
        uint8_t type;
        const char* name;
    };
    const std::vector<named> types = {
        {10, "PACKET_IN"}, {11, "FLOW_REMOVED"},      {13, "PACKET_OUT"},      {14, "FLOW_MOD"},
        {15, "GROUP_MOD"}, {18, "MULTIPART_REQUEST"}, {19, "MULTIPART_REPLY"}, {23, "QUEUE_GET_CONFIG_REPLY"},
        {29, "METER_MOD"}};
    for (const named& t : types) {
        SCOPED_TRACE(t.name);
        run({
            {"header line only", of13(t.type, zeros(5)), head13(t.name, 13), verbosity(3)},
            {"empty body", of13(t.type, {}), head13(t.name, 8), verbosity(1)},
            {"body beyond the capture", of13(t.type, zeros(5)), head13(t.name, 13) + " [|openflow]", verbosity(3), 12},
        });
    }
}
