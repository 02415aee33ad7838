// OpenFlow 1.0 messages: the message table and one body decoder per type,
// with the Big Switch Networks vendor messages and the carried frames of
// PACKET_IN and PACKET_OUT.
#include <iterator>

#include "dissect/control/openflow_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ether.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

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

void openflow_1_0_error_print(dissect_context* ctx, pdu_span body)
{
    openflow_error_print(ctx, body, openflow_1_0_error_type_names, openflow_1_0_error_code_tables,
                         std::size(openflow_1_0_error_code_tables));
}

void openflow_1_0_bsn_message_print(dissect_context* ctx, pdu_span body)
{
    uint32_t subtype = 0;
    if (!openflow_1_0_bsn_subtype_print(ctx, "\n\t", openflow_1_0_bsn_subtype_names, body, &subtype))
        return;
    switch (subtype) {
    case 0:
    case 2:
        if (openflow_length_is(ctx, body, 8)) {
            ctx->print(ctx, ", index %u", openflow_take_u8(ctx, body));
            openflow_skip(ctx, body, 3);
            ctx->print(ctx, ", mask %s", ipaddr_string(ctx, openflow_take(ctx, body, 4)));
        }
        break;
    case 1:
        if (openflow_length_is(ctx, body, 8)) {
            ctx->print(ctx, ", index %u", openflow_take_u8(ctx, body));
            openflow_require_rest(ctx, body);
        }
        break;
    case 3:
    case 4:
    case 5:
        if (openflow_length_is(ctx, body, 4)) {
            ctx->print(ctx, ", report_mirror_ports %s",
                       value_name_string(openflow_1_0_bsn_on_off_names, "bogus (%u)", openflow_take_u8(ctx, body)));
            openflow_require_rest(ctx, body);
        }
        break;
    case 6: {
        uint32_t service = 0;
        if (!body.read_be_u32(ctx, &service))
            return openflow_length_complaint(ctx, "len", body.left, "<", 4, body);
        ctx->print(ctx, ", service %u", service);
        ctx->print(ctx, ", data '");
        print_packet_text_until(ctx, body.p, body.left, nullptr);
        ctx->print(ctx, "'");
        break;
    }
    case 7:
        ctx->print(ctx, ", data '");
        print_packet_text_until(ctx, body.p, body.left, nullptr);
        ctx->print(ctx, "'");
        break;
    case 8:
        if (openflow_length_is(ctx, body, 4))
            ctx->print(ctx, ", status 0x%08x", openflow_take_u32(ctx, body));
        break;
    case 9:
    case 13:
    case 19:
    case 21:
    case 27:
        openflow_length_is(ctx, body, 0);
        break;
    case 17:
        if (openflow_length_is(ctx, body, 4))
            ctx->print(ctx, ", vport_no %u", openflow_take_u32(ctx, body));
        break;
    default:
        field_require(ctx, body.p, body.left);
        break;
    }
}

void openflow_1_0_vendor_message_print(dissect_context* ctx, pdu_span body)
{
    openflow_1_0_vendor_print(ctx, body, openflow_1_0_bsn_message_print);
}

// The message table holds the fixed parts below whole: their fields are
// taken one by one as they are printed, and the variable part follows.
void openflow_1_0_features_reply_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t dpid 0x%016llx", static_cast<unsigned long long>(openflow_take_u64(ctx, body)));
    ctx->print(ctx, ", n_buffers %u", openflow_take_u32(ctx, body));
    ctx->print(ctx, ", n_tables %u", openflow_take_u8(ctx, body));
    openflow_skip(ctx, body, 3);
    openflow_bitmap_field_print(ctx, "\n\t capabilities 0x%08x", openflow_1_0_capability_names, 0xffffff10, body);
    openflow_bitmap_field_print(ctx, "\n\t actions 0x%08x", openflow_1_0_action_bit_names, 0xfffff000, body);
    pdu_span port;
    while (body.left != 0) {
        if (!body.sub(openflow_1_0_phy_port_length, &port))
            return openflow_length_complaint(ctx, "\n\t  port def. length", body.left, "<",
                                             openflow_1_0_phy_port_length, body);
        openflow_port_print(ctx, openflow_1_0_port_format, port);
    }
}

void openflow_1_0_switch_config_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t flags %s",
               value_name_string(openflow_1_0_config_flag_names, "invalid (0x%04x)", openflow_take_u16(ctx, body)));
    ctx->print(ctx, ", miss_send_len %u", openflow_take_u16(ctx, body));
}

void openflow_1_0_packet_data_print(dissect_context* ctx, pdu_span data, const uint8_t* message)
{
    if (data.left == 0)
        return;
    ctx->print(ctx, "\n\t data (%u octets)", data.left);
    if (ctx->options.verbose < 3) {
        data.require(ctx, data.left);
        return;
    }
    ctx->print(ctx, ", frame decoding below\n");
    // The frame prints less verbosely; a truncation inside it ends the
    // packet, and dissect_packet puts the verbosity back then.
    const int32_t verbose = ctx->options.verbose;
    ctx->options.verbose -= 3;
    // The switch may send only the start of the frame.
    const bool marked = marker_printed_by(ctx, [&] {
        print_partial(ctx, {carrier_kind::openflow_frame, nullptr, message}, data,
                      [&](pdu_span frame) { inner_ether_print(ctx, frame); });
    });
    ctx->options.verbose = verbose;
    // What follows in the segment is OpenFlow again; a truncation inside the
    // frame keeps the name of the protocol it cut.
    ctx->protocol_name = "openflow";
    // A frame cut short that printed its own marker needs no second one
    // (the framing stops after it); one whose printer stopped short of what
    // the capture lacks of the data is cut all the same.
    if (!marked)
        data.require(ctx, data.left);
}

void openflow_1_0_packet_in_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* message = body.p - openflow_header_length;
    ctx->print(ctx, "\n\t buffer_id %s",
               value_name_string(openflow_1_0_buffer_id_names, "0x%08x", openflow_take_u32(ctx, body)));
    ctx->print(ctx, ", total_len %u", openflow_take_u16(ctx, body));
    ctx->print(ctx, ", in_port %s", openflow_1_0_port_string(openflow_take_u16(ctx, body)));
    ctx->print(ctx, ", reason %s",
               value_name_string(openflow_1_0_packet_in_reason_names, "invalid (0x%02x)", openflow_take_u8(ctx, body)));
    // The padding byte is asked of the capture too.
    (void)openflow_take(ctx, body, 1);
    openflow_1_0_packet_data_print(ctx, body, message);
}

void openflow_1_0_flow_removed_print(dissect_context* ctx, pdu_span body)
{
    openflow_1_0_match_print(ctx, "\n\t ", body);
    ctx->print(ctx, "\n\t cookie 0x%016llx", static_cast<unsigned long long>(openflow_take_u64(ctx, body)));
    const uint16_t priority = openflow_take_u16(ctx, body);
    if (priority != 0)
        ctx->print(ctx, ", priority %u", priority);
    ctx->print(
        ctx, ", reason %s",
        value_name_string(openflow_1_0_flow_removed_reason_names, "unknown (0x%02x)", openflow_take_u8(ctx, body)));
    openflow_skip(ctx, body, 1);
    ctx->print(ctx, ", duration_sec %u", openflow_take_u32(ctx, body));
    ctx->print(ctx, ", duration_nsec %u", openflow_take_u32(ctx, body));
    const uint16_t idle_timeout = openflow_take_u16(ctx, body);
    if (idle_timeout != 0)
        ctx->print(ctx, ", idle_timeout %u", idle_timeout);
    openflow_skip(ctx, body, 2);
    ctx->print(ctx, ", packet_count %llu", static_cast<unsigned long long>(openflow_take_u64(ctx, body)));
    ctx->print(ctx, ", byte_count %llu", static_cast<unsigned long long>(openflow_take_u64(ctx, body)));
}

void openflow_1_0_port_status_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(
        ctx, "\n\t reason %s",
        value_name_string(openflow_1_0_port_status_reason_names, "invalid (0x%02x)", openflow_take_u8(ctx, body)));
    pdu_span port;
    if (body.skip(7) && body.sub(openflow_1_0_phy_port_length, &port))
        openflow_port_print(ctx, openflow_1_0_port_format, port);
}

void openflow_1_0_packet_out_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* message = body.p - openflow_header_length;
    ctx->print(ctx, "\n\t buffer_id 0x%08x", openflow_take_u32(ctx, body));
    ctx->print(ctx, ", in_port %s", openflow_1_0_port_string(openflow_take_u16(ctx, body)));
    const uint16_t actions_length = openflow_take_u16(ctx, body);
    ctx->print(ctx, ", actions_len %u", actions_length);
    pdu_span actions;
    if (!body.sub(actions_length, &actions))
        return openflow_length_complaint(ctx, "actions_len", actions_length, ">", body.left, body);
    openflow_1_0_actions_print(ctx, "\n\t ", actions);
    openflow_require_rest(ctx, actions);
    openflow_1_0_packet_data_print(ctx, body, message);
}

void openflow_1_0_flow_mod_print(dissect_context* ctx, pdu_span body)
{
    openflow_1_0_match_print(ctx, "\n\t ", body);
    ctx->print(ctx, "\n\t cookie 0x%016llx", static_cast<unsigned long long>(openflow_take_u64(ctx, body)));
    const uint16_t command = openflow_take_u16(ctx, body);
    ctx->print(ctx, ", command %s",
               value_name_string(openflow_1_0_flow_mod_command_names, "invalid (0x%04x)", command));
    static constexpr const char* optional_words[] = {"idle_timeout", "hard_timeout", "priority"};
    for (const char* word : optional_words) {
        const uint16_t value = openflow_take_u16(ctx, body);
        if (value != 0)
            ctx->print(ctx, ", %s %u", word, value);
    }
    const uint32_t buffer_id = openflow_take_u32(ctx, body);
    if (command == flow_mod_add || command == flow_mod_modify || command == flow_mod_modify_strict)
        ctx->print(ctx, ", buffer_id %s", value_name_string(openflow_1_0_buffer_id_names, "0x%08x", buffer_id));
    const uint16_t out_port = openflow_take_u16(ctx, body);
    if (command == flow_mod_delete || command == flow_mod_delete_strict)
        ctx->print(ctx, ", out_port %s", openflow_1_0_port_string(out_port));
    const uint16_t flags = openflow_take_u16(ctx, body);
    ctx->print(ctx, ", flags 0x%04x", flags);
    openflow_bitmap_print(ctx, openflow_1_0_flow_mod_flag_names, flags, 0xfffffff8);
    openflow_1_0_actions_print(ctx, "\n\t ", body);
}

void openflow_1_0_port_mod_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t port_no %s", openflow_1_0_port_string(openflow_take_u16(ctx, body)));
    ctx->print(ctx, ", hw_addr %s", etheraddr_string(ctx, openflow_take(ctx, body, 6)));
    openflow_bitmap_field_print(ctx, "\n\t  config 0x%08x", openflow_1_0_port_config_names, 0xffffff80, body);
    openflow_bitmap_field_print(ctx, "\n\t  mask 0x%08x", openflow_1_0_port_config_names, 0xffffff80, body);
    openflow_bitmap_field_print(ctx, "\n\t  advertise 0x%08x", openflow_1_0_port_feature_names, 0xfffff000, body);
    openflow_require_rest(ctx, body);
}

void openflow_1_0_queue_get_config_request_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t port %s", openflow_1_0_port_string(openflow_take_u16(ctx, body)));
    openflow_require_rest(ctx, body);
}

void openflow_1_0_queue_get_config_reply_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t port %s", openflow_1_0_port_string(openflow_take_u16(ctx, body)));
    // The head's padding is asked of the capture too.
    (void)openflow_take(ctx, body, 6);
    openflow_1_0_queues_print(ctx, body);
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
