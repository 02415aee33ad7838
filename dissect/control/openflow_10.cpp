// OpenFlow 1.0 messages: the message table and one body decoder per type,
// with the Big Switch Networks vendor messages and the carried frames of
// PACKET_IN and PACKET_OUT.
#include <iterator>

#include "dissect/control/openflow_internal.h"
#include "dissect/core/ether.h"

namespace
{

constexpr value_name openflow_1_0_capability_names[] = {
    {0x1, "FLOW_STATS"}, {0x2, "TABLE_STATS"},  {0x4, "PORT_STATS"},    {0x8, "STP"}, {0x10, "RESERVED"},
    {0x20, "IP_REASM"},  {0x40, "QUEUE_STATS"}, {0x80, "ARP_MATCH_IP"}, {0, nullptr},
};

constexpr value_name openflow_1_0_action_bit_names[] = {
    {0x1, "OUTPUT"},       {0x2, "SET_VLAN_VID"}, {0x4, "SET_VLAN_PCP"}, {0x8, "STRIP_VLAN"},   {0x10, "SET_DL_SRC"},
    {0x20, "SET_DL_DST"},  {0x40, "SET_NW_SRC"},  {0x80, "SET_NW_DST"},  {0x100, "SET_NW_TOS"}, {0x200, "SET_TP_SRC"},
    {0x400, "SET_TP_DST"}, {0x800, "ENQUEUE"},    {0, nullptr},
};

constexpr value_name openflow_1_0_config_flag_names[] = {
    {0, "FRAG_NORMAL"},
    {1, "FRAG_DROP"},
    {2, "FRAG_REASM"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_flow_mod_command_names[] = {
    {0, "ADD"}, {1, "MODIFY"}, {2, "MODIFY_STRICT"}, {3, "DELETE"}, {4, "DELETE_STRICT"}, {0, nullptr},
};

constexpr value_name openflow_1_0_buffer_id_names[] = {
    {0xffffffff, "NONE"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_flow_mod_flag_names[] = {
    {0x1, "SEND_FLOW_REM"},
    {0x2, "CHECK_OVERLAP"},
    {0x4, "EMERG"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_packet_in_reason_names[] = {
    {0, "NO_MATCH"},
    {1, "ACTION"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_flow_removed_reason_names[] = {
    {0, "IDLE_TIMEOUT"},
    {1, "HARD_TIMEOUT"},
    {2, "DELETE"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_port_status_reason_names[] = {
    {0, "ADD"},
    {1, "DELETE"},
    {2, "MODIFY"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_error_type_names[] = {
    {0, "HELLO_FAILED"},    {1, "BAD_REQUEST"},     {2, "BAD_ACTION"}, {3, "FLOW_MOD_FAILED"},
    {4, "PORT_MOD_FAILED"}, {5, "QUEUE_OP_FAILED"}, {0, nullptr},
};

constexpr value_name hello_failed_code_names[] = {{0, "INCOMPATIBLE"}, {1, "EPERM"}, {0, nullptr}};
constexpr value_name bad_request_code_names[] = {
    {0, "BAD_VERSION"}, {1, "BAD_TYPE"}, {2, "BAD_STAT"},     {3, "BAD_VENDOR"},     {4, "BAD_SUBTYPE"},
    {5, "EPERM"},       {6, "BAD_LEN"},  {7, "BUFFER_EMPTY"}, {8, "BUFFER_UNKNOWN"}, {0, nullptr},
};
constexpr value_name bad_action_code_names[] = {
    {0, "BAD_TYPE"},     {1, "BAD_LEN"}, {2, "BAD_VENDOR"}, {3, "BAD_VENDOR_TYPE"}, {4, "BAD_OUT_PORT"},
    {5, "BAD_ARGUMENT"}, {6, "EPERM"},   {7, "TOO_MANY"},   {8, "BAD_QUEUE"},       {0, nullptr},
};
constexpr value_name flow_mod_failed_code_names[] = {
    {0, "ALL_TABLES_FULL"}, {1, "OVERLAP"},     {2, "EPERM"}, {3, "BAD_EMERG_TIMEOUT"},
    {4, "BAD_COMMAND"},     {5, "UNSUPPORTED"}, {0, nullptr},
};
constexpr value_name port_mod_failed_code_names[] = {{0, "BAD_PORT"}, {1, "BAD_HW_ADDR"}, {0, nullptr}};
constexpr value_name queue_op_failed_code_names[] = {{0, "BAD_PORT"}, {1, "BAD_QUEUE"}, {2, "EPERM"}, {0, nullptr}};

constexpr value_table_entry openflow_1_0_error_code_tables[] = {
    {0, hello_failed_code_names},    {1, bad_request_code_names},     {2, bad_action_code_names},
    {3, flow_mod_failed_code_names}, {4, port_mod_failed_code_names}, {5, queue_op_failed_code_names},
};

constexpr value_name openflow_1_0_bsn_subtype_names[] = {
    {0, "SET_IP_MASK"},
    {1, "GET_IP_MASK_REQUEST"},
    {2, "GET_IP_MASK_REPLY"},
    {3, "SET_MIRRORING"},
    {4, "GET_MIRRORING_REQUEST"},
    {5, "GET_MIRRORING_REPLY"},
    {6, "SHELL_COMMAND"},
    {7, "SHELL_OUTPUT"},
    {8, "SHELL_STATUS"},
    {9, "GET_INTERFACES_REQUEST"},
    {10, "GET_INTERFACES_REPLY"},
    {11, "SET_PKTIN_SUPPRESSION_REQUEST"},
    {12, "SET_L2_TABLE_REQUEST"},
    {13, "GET_L2_TABLE_REQUEST"},
    {14, "GET_L2_TABLE_REPLY"},
    {15, "VIRTUAL_PORT_CREATE_REQUEST"},
    {16, "VIRTUAL_PORT_CREATE_REPLY"},
    {17, "VIRTUAL_PORT_REMOVE_REQUEST"},
    {18, "BW_ENABLE_SET_REQUEST"},
    {19, "BW_ENABLE_GET_REQUEST"},
    {20, "BW_ENABLE_GET_REPLY"},
    {21, "BW_CLEAR_DATA_REQUEST"},
    {22, "BW_CLEAR_DATA_REPLY"},
    {23, "BW_ENABLE_SET_REPLY"},
    {24, "SET_L2_TABLE_REPLY"},
    {25, "SET_PKTIN_SUPPRESSION_REPLY"},
    {26, "VIRTUAL_PORT_REMOVE_REPLY"},
    {27, "HYBRID_GET_REQUEST"},
    {28, "HYBRID_GET_REPLY"},
    {31, "PDU_TX_REQUEST"},
    {32, "PDU_TX_REPLY"},
    {33, "PDU_RX_REQUEST"},
    {34, "PDU_RX_REPLY"},
    {35, "PDU_RX_TIMEOUT"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_bsn_on_off_names[] = {{0, "OFF"}, {1, "ON"}, {0, nullptr}};

constexpr uint16_t flow_mod_add = 0;
constexpr uint16_t flow_mod_modify = 1;
constexpr uint16_t flow_mod_modify_strict = 2;
constexpr uint16_t flow_mod_delete = 3;
constexpr uint16_t flow_mod_delete_strict = 4;

void openflow_1_0_error_print(dissect_context* ctx, const uint8_t* body, uint16_t length)
{
    openflow_error_print(ctx, body, length, openflow_1_0_error_type_names, openflow_1_0_error_code_tables,
                         std::size(openflow_1_0_error_code_tables));
}

void openflow_1_0_bsn_message_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    pdu_span data{p, length};
    uint32_t subtype = 0;
    if (!openflow_1_0_bsn_subtype_print(ctx, "\n\t", openflow_1_0_bsn_subtype_names, data, &subtype))
        return;
    const uint8_t* body = data.p;
    const uint32_t body_length = data.left;
    switch (subtype) {
    case 0:
    case 2:
        if (openflow_length_is(ctx, body, body_length, 8)) {
            ctx->print(ctx, ", index %u", fetch_u8(ctx, body));
            ctx->print(ctx, ", mask %s", fetch_ipaddr_string(ctx, body + 4));
        }
        break;
    case 1:
        if (openflow_length_is(ctx, body, body_length, 8)) {
            ctx->print(ctx, ", index %u", fetch_u8(ctx, body));
            field_require(ctx, body + 1, 7);
        }
        break;
    case 3:
    case 4:
    case 5:
        if (openflow_length_is(ctx, body, body_length, 4)) {
            ctx->print(ctx, ", report_mirror_ports %s",
                       value_name_string(openflow_1_0_bsn_on_off_names, "bogus (%u)", fetch_u8(ctx, body)));
            field_require(ctx, body + 1, 3);
        }
        break;
    case 6:
        if (body_length < 4)
            return openflow_length_complaint(ctx, "len", body_length, "<", 4, body, body_length);
        ctx->print(ctx, ", service %u", fetch_be_u32(ctx, body));
        ctx->print(ctx, ", data '");
        print_packet_text_until(ctx, body + 4, body_length - 4, nullptr);
        ctx->print(ctx, "'");
        break;
    case 7:
        ctx->print(ctx, ", data '");
        print_packet_text_until(ctx, body, body_length, nullptr);
        ctx->print(ctx, "'");
        break;
    case 8:
        if (openflow_length_is(ctx, body, body_length, 4))
            ctx->print(ctx, ", status 0x%08x", fetch_be_u32(ctx, body));
        break;
    case 9:
    case 13:
    case 19:
    case 21:
    case 27:
        openflow_length_is(ctx, body, body_length, 0);
        break;
    case 17:
        if (openflow_length_is(ctx, body, body_length, 4))
            ctx->print(ctx, ", vport_no %u", fetch_be_u32(ctx, body));
        break;
    default:
        field_require(ctx, body, body_length);
        break;
    }
}

void openflow_1_0_vendor_message_print(dissect_context* ctx, const uint8_t* body, uint16_t length)
{
    if (openflow_vendor_id_print(ctx, body) == openflow_bsn_vendor_id)
        openflow_1_0_bsn_message_print(ctx, body + 4, length - 4u);
    else
        openflow_data_print(ctx, body + 4, static_cast<uint16_t>(length - 4));
}

void openflow_1_0_features_reply_print(dissect_context* ctx, const uint8_t* body, uint16_t length)
{
    ctx->print(ctx, "\n\t dpid 0x%016llx", static_cast<unsigned long long>(fetch_be_u64(ctx, body)));
    ctx->print(ctx, ", n_buffers %u", fetch_be_u32(ctx, body + 8));
    ctx->print(ctx, ", n_tables %u", fetch_u8(ctx, body + 12));
    openflow_bitmap_field_print(ctx, "\n\t capabilities 0x%08x", openflow_1_0_capability_names, 0xffffff10, body + 16);
    openflow_bitmap_field_print(ctx, "\n\t actions 0x%08x", openflow_1_0_action_bit_names, 0xfffff000, body + 20);
    pdu_span ports{body + 24, length - 24u};
    while (ports.left != 0) {
        const uint8_t* port = ports.p;
        if (!ports.skip(openflow_1_0_phy_port_length))
            return openflow_length_complaint(ctx, "\n\t  port def. length", ports.left, "<",
                                             openflow_1_0_phy_port_length, ports.p, ports.left);
        openflow_1_0_phy_port_print(ctx, port);
    }
}

void openflow_1_0_switch_config_print(dissect_context* ctx, const uint8_t* body, uint16_t)
{
    ctx->print(ctx, "\n\t flags %s",
               value_name_string(openflow_1_0_config_flag_names, "invalid (0x%04x)", fetch_be_u16(ctx, body)));
    ctx->print(ctx, ", miss_send_len %u", fetch_be_u16(ctx, body + 2));
}

void openflow_1_0_packet_data_print(dissect_context* ctx, const uint8_t* frame, uint32_t length)
{
    if (length == 0)
        return;
    ctx->print(ctx, "\n\t data (%u octets)", length);
    if (ctx->options.verbose < 3) {
        field_require(ctx, frame, length);
        return;
    }
    ctx->print(ctx, ", frame decoding below\n");
    // The frame prints less verbosely; a truncation inside it ends the
    // packet, and dissect_packet puts the verbosity back then.
    const int32_t verbose = ctx->options.verbose;
    ctx->options.verbose -= 3;
    // The switch may send only the start of the frame.
    print_partial(ctx, frame, length, [&] { inner_ether_print(ctx, {frame, length}); });
    ctx->options.verbose = verbose;
    // What follows in the segment is OpenFlow again; a truncation inside the
    // frame keeps the name of the protocol it cut.
    ctx->protocol_name = "openflow";
}

void openflow_1_0_packet_in_print(dissect_context* ctx, const uint8_t* body, uint16_t length)
{
    ctx->print(ctx, "\n\t buffer_id %s",
               value_name_string(openflow_1_0_buffer_id_names, "0x%08x", fetch_be_u32(ctx, body)));
    ctx->print(ctx, ", total_len %u", fetch_be_u16(ctx, body + 4));
    ctx->print(ctx, ", in_port %s", openflow_1_0_port_string(fetch_be_u16(ctx, body + 6)));
    ctx->print(ctx, ", reason %s",
               value_name_string(openflow_1_0_packet_in_reason_names, "invalid (0x%02x)", fetch_u8(ctx, body + 8)));
    field_require(ctx, body + 9, 1);
    openflow_1_0_packet_data_print(ctx, body + 10, length - 10u);
}

void openflow_1_0_flow_removed_print(dissect_context* ctx, const uint8_t* body, uint16_t)
{
    openflow_1_0_match_print(ctx, "\n\t ", body);
    ctx->print(ctx, "\n\t cookie 0x%016llx", static_cast<unsigned long long>(fetch_be_u64(ctx, body + 40)));
    uint16_t priority = fetch_be_u16(ctx, body + 48);
    if (priority != 0)
        ctx->print(ctx, ", priority %u", priority);
    ctx->print(ctx, ", reason %s",
               value_name_string(openflow_1_0_flow_removed_reason_names, "unknown (0x%02x)", fetch_u8(ctx, body + 50)));
    ctx->print(ctx, ", duration_sec %u", fetch_be_u32(ctx, body + 52));
    ctx->print(ctx, ", duration_nsec %u", fetch_be_u32(ctx, body + 56));
    uint16_t idle_timeout = fetch_be_u16(ctx, body + 60);
    if (idle_timeout != 0)
        ctx->print(ctx, ", idle_timeout %u", idle_timeout);
    ctx->print(ctx, ", packet_count %llu", static_cast<unsigned long long>(fetch_be_u64(ctx, body + 64)));
    ctx->print(ctx, ", byte_count %llu", static_cast<unsigned long long>(fetch_be_u64(ctx, body + 72)));
}

void openflow_1_0_port_status_print(dissect_context* ctx, const uint8_t* body, uint16_t)
{
    ctx->print(ctx, "\n\t reason %s",
               value_name_string(openflow_1_0_port_status_reason_names, "invalid (0x%02x)", fetch_u8(ctx, body)));
    openflow_1_0_phy_port_print(ctx, body + 8);
}

void openflow_1_0_packet_out_print(dissect_context* ctx, const uint8_t* body, uint16_t length)
{
    ctx->print(ctx, "\n\t buffer_id 0x%08x", fetch_be_u32(ctx, body));
    ctx->print(ctx, ", in_port %s", openflow_1_0_port_string(fetch_be_u16(ctx, body + 4)));
    uint16_t actions_length = fetch_be_u16(ctx, body + 6);
    ctx->print(ctx, ", actions_len %u", actions_length);
    pdu_span rest{body + 8, length - 8u};
    pdu_span actions;
    if (!rest.sub(actions_length, &actions))
        return openflow_length_complaint(ctx, "actions_len", actions_length, ">", rest.left, rest.p, rest.left);
    openflow_1_0_actions_print(ctx, "\n\t ", actions.p, actions.left);
    openflow_require_rest(ctx, actions);
    openflow_1_0_packet_data_print(ctx, rest.p, rest.left);
}

void openflow_1_0_flow_mod_print(dissect_context* ctx, const uint8_t* body, uint16_t length)
{
    openflow_1_0_match_print(ctx, "\n\t ", body);
    ctx->print(ctx, "\n\t cookie 0x%016llx", static_cast<unsigned long long>(fetch_be_u64(ctx, body + 40)));
    uint16_t command = fetch_be_u16(ctx, body + 48);
    ctx->print(ctx, ", command %s",
               value_name_string(openflow_1_0_flow_mod_command_names, "invalid (0x%04x)", command));
    static constexpr const char* optional_words[] = {"idle_timeout", "hard_timeout", "priority"};
    for (uint32_t i = 0; i < 3; ++i) {
        uint16_t value = fetch_be_u16(ctx, body + 50 + 2 * i);
        if (value != 0)
            ctx->print(ctx, ", %s %u", optional_words[i], value);
    }
    uint32_t buffer_id = fetch_be_u32(ctx, body + 56);
    if (command == flow_mod_add || command == flow_mod_modify || command == flow_mod_modify_strict)
        ctx->print(ctx, ", buffer_id %s", value_name_string(openflow_1_0_buffer_id_names, "0x%08x", buffer_id));
    uint16_t out_port = fetch_be_u16(ctx, body + 60);
    if (command == flow_mod_delete || command == flow_mod_delete_strict)
        ctx->print(ctx, ", out_port %s", openflow_1_0_port_string(out_port));
    uint16_t flags = fetch_be_u16(ctx, body + 62);
    ctx->print(ctx, ", flags 0x%04x", flags);
    openflow_bitmap_print(ctx, openflow_1_0_flow_mod_flag_names, flags, 0xfffffff8);
    openflow_1_0_actions_print(ctx, "\n\t ", body + 64, length - 64u);
}

void openflow_1_0_port_mod_print(dissect_context* ctx, const uint8_t* body, uint16_t)
{
    ctx->print(ctx, "\n\t port_no %s", openflow_1_0_port_string(fetch_be_u16(ctx, body)));
    ctx->print(ctx, ", hw_addr %s", fetch_etheraddr_string(ctx, body + 2));
    openflow_bitmap_field_print(ctx, "\n\t  config 0x%08x", openflow_1_0_port_config_names, 0xffffff80, body + 8);
    openflow_bitmap_field_print(ctx, "\n\t  mask 0x%08x", openflow_1_0_port_config_names, 0xffffff80, body + 12);
    openflow_bitmap_field_print(ctx, "\n\t  advertise 0x%08x", openflow_1_0_port_feature_names, 0xfffff000, body + 16);
    field_require(ctx, body + 20, 4);
}

void openflow_1_0_queue_get_config_request_print(dissect_context* ctx, const uint8_t* body, uint16_t)
{
    ctx->print(ctx, "\n\t port %s", openflow_1_0_port_string(fetch_be_u16(ctx, body)));
    field_require(ctx, body + 2, 2);
}

void openflow_1_0_queue_get_config_reply_print(dissect_context* ctx, const uint8_t* body, uint16_t length)
{
    ctx->print(ctx, "\n\t port %s", openflow_1_0_port_string(fetch_be_u16(ctx, body)));
    field_require(ctx, body + 2, 6);
    openflow_1_0_queues_print(ctx, body + 8, length - 8u);
}

constexpr openflow_message_info openflow_1_0_messages[] = {
    {"HELLO", openflow_data_print, OPENFLOW_LENGTH_MINIMUM, 0},
    {"ERROR", openflow_1_0_error_print, OPENFLOW_LENGTH_MINIMUM, 4},
    {"ECHO_REQUEST", openflow_data_print, OPENFLOW_LENGTH_MINIMUM, 0},
    {"ECHO_REPLY", openflow_data_print, OPENFLOW_LENGTH_MINIMUM, 0},
    {"VENDOR", openflow_1_0_vendor_message_print, OPENFLOW_LENGTH_MINIMUM, 4},
    {.name = "FEATURES_REQUEST", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {"FEATURES_REPLY", openflow_1_0_features_reply_print, OPENFLOW_LENGTH_MINIMUM, 24},
    {.name = "GET_CONFIG_REQUEST", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {"GET_CONFIG_REPLY", openflow_1_0_switch_config_print, OPENFLOW_LENGTH_FIXED, 4},
    {"SET_CONFIG", openflow_1_0_switch_config_print, OPENFLOW_LENGTH_FIXED, 4},
    {"PACKET_IN", openflow_1_0_packet_in_print, OPENFLOW_LENGTH_MINIMUM, 10},
    {"FLOW_REMOVED", openflow_1_0_flow_removed_print, OPENFLOW_LENGTH_FIXED, 80},
    {"PORT_STATUS", openflow_1_0_port_status_print, OPENFLOW_LENGTH_FIXED, 56},
    {"PACKET_OUT", openflow_1_0_packet_out_print, OPENFLOW_LENGTH_MINIMUM, 8},
    {"FLOW_MOD", openflow_1_0_flow_mod_print, OPENFLOW_LENGTH_MINIMUM, 64},
    {"PORT_MOD", openflow_1_0_port_mod_print, OPENFLOW_LENGTH_FIXED, 24},
    {"STATS_REQUEST", openflow_1_0_stats_request_print, OPENFLOW_LENGTH_MINIMUM, 4},
    {"STATS_REPLY", openflow_1_0_stats_reply_print, OPENFLOW_LENGTH_MINIMUM, 4},
    {.name = "BARRIER_REQUEST", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {.name = "BARRIER_REPLY", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {"QUEUE_GET_CONFIG_REQUEST", openflow_1_0_queue_get_config_request_print, OPENFLOW_LENGTH_FIXED, 4},
    {"QUEUE_GET_CONFIG_REPLY", openflow_1_0_queue_get_config_reply_print, OPENFLOW_LENGTH_MINIMUM, 8},
};

} // namespace

const openflow_message_info* openflow_1_0_message_lookup(uint8_t type)
{
    return type < std::size(openflow_1_0_messages) ? &openflow_1_0_messages[type] : nullptr;
}
