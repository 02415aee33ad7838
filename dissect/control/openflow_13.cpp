// OpenFlow 1.3 messages: the message table and the body decoders of the
// types that have one. Flow, group, meter, packet and multipart messages
// are framed by name only.
#include <iterator>

#include "dissect/control/openflow_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name openflow_1_3_port_names[] = {
    {0xffffff00, "MAX"},        {0xfffffff8, "IN_PORT"},
    {0xfffffff9, "TABLE"},      {0xfffffffa, "NORMAL"},
    {0xfffffffb, "FLOOD"},      {0xfffffffc, "ALL"},
    {0xfffffffd, "CONTROLLER"}, {0xfffffffe, "LOCAL"},
    {0xffffffff, "ANY"},        {0, nullptr},
};

constexpr value_name openflow_1_3_port_config_names[] = {
    {0x1, "PORT_DOWN"}, {0x4, "NO_RECV"}, {0x20, "NO_FWD"}, {0x40, "NO_PACKET_IN"}, {0, nullptr},
};

constexpr value_name openflow_1_3_port_state_names[] = {
    {0x1, "LINK_DOWN"},
    {0x2, "BLOCKED"},
    {0x4, "LIVE"},
    {0, nullptr},
};

constexpr value_name openflow_1_3_port_feature_names[] = {
    {0x1, "10MB_HD"},       {0x2, "10MB_FD"},  {0x4, "100MB_HD"}, {0x8, "100MB_FD"},   {0x10, "1GB_HD"},
    {0x20, "1GB_FD"},       {0x40, "10GB_FD"}, {0x80, "40GB_FD"}, {0x100, "100GB_FD"}, {0x200, "1TB_FD"},
    {0x400, "OTHER"},       {0x800, "COPPER"}, {0x1000, "FIBER"}, {0x2000, "AUTONEG"}, {0x4000, "PAUSE"},
    {0x8000, "PAUSE_ASYM"}, {0, nullptr},
};

constexpr value_name openflow_1_3_capability_names[] = {
    {0x1, "FLOW_STATS"}, {0x2, "TABLE_STATS"},  {0x4, "PORT_STATS"},     {0x8, "GROUP_STATS"},
    {0x20, "IP_REASM"},  {0x40, "QUEUE_STATS"}, {0x100, "PORT_BLOCKED"}, {0, nullptr},
};

constexpr value_name openflow_1_3_config_flag_names[] = {
    {0, "FRAG_NORMAL"},
    {1, "FRAG_DROP"},
    {2, "FRAG_REASM"},
    {0, nullptr},
};

constexpr value_name openflow_1_3_miss_send_len_names[] = {{0xffe5, "MAX"}, {0xffff, "NO_BUFFER"}, {0, nullptr}};

constexpr value_name openflow_1_3_table_id_names[] = {{0xfe, "MAX"}, {0xff, "ALL"}, {0, nullptr}};

constexpr value_name openflow_1_3_role_names[] = {
    {0, "NOCHANGE"}, {1, "EQUAL"}, {2, "MASTER"}, {3, "SLAVE"}, {0, nullptr},
};

constexpr value_name openflow_1_3_hello_element_names[] = {{1, "VERSIONBITMAP"}, {0, nullptr}};

constexpr value_name openflow_1_3_version_bit_names[] = {
    {0x1, "1.0"}, {0x2, "1.1"}, {0x4, "1.2"}, {0x8, "1.3"}, {0x10, "1.4"}, {0x20, "1.5"}, {0, nullptr},
};

constexpr value_name openflow_1_3_packet_in_reason_bit_names[] = {
    {0x1, "NO_MATCH"},
    {0x2, "ACTION"},
    {0x4, "INVALID_TTL"},
    {0, nullptr},
};

constexpr value_name openflow_1_3_port_status_reason_names[] = {
    {0, "ADD"},
    {1, "DELETE"},
    {2, "MODIFY"},
    {0, nullptr},
};

constexpr value_name openflow_1_3_port_status_reason_bit_names[] = {
    {0x1, "ADD"},
    {0x2, "DELETE"},
    {0x4, "MODIFY"},
    {0, nullptr},
};

constexpr value_name openflow_1_3_flow_removed_reason_bit_names[] = {
    {0x1, "IDLE_TIMEOUT"},
    {0x2, "HARD_TIMEOUT"},
    {0x4, "DELETE"},
    {0, nullptr},
};

constexpr value_name openflow_1_3_error_type_names[] = {
    {0, "HELLO_FAILED"},
    {1, "BAD_REQUEST"},
    {2, "BAD_ACTION"},
    {3, "BAD_INSTRUCTION"},
    {4, "BAD_MATCH"},
    {5, "FLOW_MOD_FAILED"},
    {6, "GROUP_MOD_FAILED"},
    {7, "PORT_MOD_FAILED"},
    {8, "TABLE_MOD_FAILED"},
    {9, "QUEUE_OP_FAILED"},
    {10, "SWITCH_CONFIG_FAILED"},
    {11, "ROLE_REQUEST_FAILED"},
    {12, "METER_MOD_FAILED"},
    {13, "TABLE_FEATURES_FAILED"},
    {0xffff, "EXPERIMENTER"},
    {0, nullptr},
};

constexpr value_name hello_failed_code_names[] = {{0, "INCOMPATIBLE"}, {1, "EPERM"}, {0, nullptr}};
constexpr value_name bad_request_code_names[] = {
    {0, "BAD_VERSION"},    {1, "BAD_TYPE"},
    {2, "BAD_MULTIPART"},  {3, "BAD_EXPERIMENTER"},
    {4, "BAD_EXP_TYPE"},   {5, "EPERM"},
    {6, "BAD_LEN"},        {7, "BUFFER_EMPTY"},
    {8, "BUFFER_UNKNOWN"}, {9, "BAD_TABLE_ID"},
    {10, "IS_SLAVE"},      {11, "BAD_PORT"},
    {12, "BAD_PACKET"},    {13, "MULTIPART_BUFFER_OVERFLOW"},
    {0, nullptr},
};
constexpr value_name bad_action_code_names[] = {
    {0, "BAD_TYPE"},
    {1, "BAD_LEN"},
    {2, "BAD_EXPERIMENTER"},
    {3, "BAD_EXP_TYPE"},
    {4, "BAD_OUT_PORT"},
    {5, "BAD_ARGUMENT"},
    {6, "EPERM"},
    {7, "TOO_MANY"},
    {8, "BAD_QUEUE"},
    {9, "BAD_OUT_GROUP"},
    {10, "MATCH_INCONSISTENT"},
    {11, "UNSUPPORTED_ORDER"},
    {12, "BAD_TAG"},
    {13, "BAD_SET_TYPE"},
    {14, "BAD_SET_LEN"},
    {15, "BAD_SET_ARGUMENT"},
    {0, nullptr},
};
constexpr value_name bad_instruction_code_names[] = {
    {0, "UNKNOWN_INST"},
    {1, "UNSUP_INST"},
    {2, "BAD_TABLE_ID"},
    {3, "UNSUP_METADATA"},
    {4, "UNSUP_METADATA_MASK"},
    {5, "BAD_EXPERIMENTER"},
    {6, "BAD_EXP_TYPE"},
    {7, "BAD_LEN"},
    {8, "EPERM"},
    {0, nullptr},
};
constexpr value_name bad_match_code_names[] = {
    {0, "BAD_TYPE"},      {1, "BAD_LEN"},   {2, "BAD_TAG"},   {3, "BAD_DL_ADDR_MASK"}, {4, "BAD_NW_ADDR_MASK"},
    {5, "BAD_WILDCARDS"}, {6, "BAD_FIELD"}, {7, "BAD_VALUE"}, {8, "BAD_MASK"},         {9, "BAD_PREREQ"},
    {10, "DUP_FIELD"},    {11, "EPERM"},    {0, nullptr},
};
constexpr value_name flow_mod_failed_code_names[] = {
    {0, "UNKNOWN"},     {1, "TABLE_FULL"},  {2, "BAD_TABLE_ID"}, {3, "OVERLAP"}, {4, "EPERM"},
    {5, "BAD_TIMEOUT"}, {6, "BAD_COMMAND"}, {7, "BAD_FLAGS"},    {0, nullptr},
};
constexpr value_name group_mod_failed_code_names[] = {
    {0, "GROUP_EXISTS"},
    {1, "INVALID_GROUP"},
    {2, "WEIGHT_UNSUPPORTED"},
    {3, "OUT_OF_GROUPS"},
    {4, "OUT_OF_BUCKETS"},
    {5, "CHAINING_UNSUPPORTED"},
    {6, "WATCH_UNSUPPORTED"},
    {7, "LOOP"},
    {8, "UNKNOWN_GROUP"},
    {9, "CHAINED_GROUP"},
    {10, "BAD_TYPE"},
    {11, "BAD_COMMAND"},
    {12, "BAD_BUCKET"},
    {13, "BAD_MATCH"},
    {14, "EPERM"},
    {0, nullptr},
};
constexpr value_name port_mod_failed_code_names[] = {
    {0, "BAD_PORT"}, {1, "BAD_HW_ADDR"}, {2, "BAD_CONFIG"}, {3, "BAD_ADVERTISE"}, {4, "EPERM"}, {0, nullptr},
};
constexpr value_name table_mod_failed_code_names[] = {
    {0, "BAD_TABLE"},
    {1, "BAD_CONFIG"},
    {2, "EPERM"},
    {0, nullptr},
};
constexpr value_name queue_op_failed_code_names[] = {
    {0, "BAD_PORT"},
    {1, "BAD_QUEUE"},
    {2, "EPERM"},
    {0, nullptr},
};
constexpr value_name switch_config_failed_code_names[] = {
    {0, "BAD_FLAGS"},
    {1, "BAD_LEN"},
    {2, "EPERM"},
    {0, nullptr},
};
constexpr value_name role_request_failed_code_names[] = {
    {0, "STALE"},
    {1, "UNSUP"},
    {2, "BAD_ROLE"},
    {0, nullptr},
};
constexpr value_name meter_mod_failed_code_names[] = {
    {0, "UNKNOWN"},        {1, "METER_EXISTS"},  {2, "INVALID_METER"}, {3, "UNKNOWN_METER"}, {4, "BAD_COMMAND"},
    {5, "BAD_FLAGS"},      {6, "BAD_RATE"},      {7, "BAD_BURST"},     {8, "BAD_BAND"},      {9, "BAD_BAND_VALUE"},
    {10, "OUT_OF_METERS"}, {11, "OUT_OF_BANDS"}, {0, nullptr},
};
constexpr value_name table_features_failed_code_names[] = {
    {0, "BAD_TABLE"},    {1, "BAD_METADATA"}, {2, "BAD_TYPE"}, {3, "BAD_LEN"},
    {4, "BAD_ARGUMENT"}, {5, "EPERM"},        {0, nullptr},
};

// EXPERIMENTER errors have codes of the experimenter's own.
constexpr value_table_entry openflow_1_3_error_code_tables[] = {
    {0, hello_failed_code_names},
    {1, bad_request_code_names},
    {2, bad_action_code_names},
    {3, bad_instruction_code_names},
    {4, bad_match_code_names},
    {5, flow_mod_failed_code_names},
    {6, group_mod_failed_code_names},
    {7, port_mod_failed_code_names},
    {8, table_mod_failed_code_names},
    {9, queue_op_failed_code_names},
    {10, switch_config_failed_code_names},
    {11, role_request_failed_code_names},
    {12, meter_mod_failed_code_names},
    {13, table_features_failed_code_names},
    {0xffff, nullptr},
};

constexpr uint16_t hello_element_versionbitmap = 1;

const char* port_string(uint32_t port)
{
    return value_name_string(openflow_1_3_port_names, "%u", port);
}

void openflow_1_3_hello_print(dissect_context* ctx, pdu_span elements)
{
    // Every element's length is called a bitmap length, whatever its type.
    static constexpr openflow_item_format element_item = {
        " type %s", openflow_1_3_hello_element_names, "unknown (0x%04x)", ", length %u", "bitmap length", 4,
    };
    uint16_t type = 0;
    uint16_t element_length = 0;
    pdu_span body;
    while (elements.left != 0) {
        ctx->print(ctx, "\n\t");
        if (!openflow_item_take(ctx, element_item, elements, &type, &element_length, &body))
            return;
        if (type == hello_element_versionbitmap) {
            if (element_length == 8)
                openflow_bitmap_field_print(ctx, ", bitmap 0x%08x", openflow_1_3_version_bit_names, 0xffffffc0, body);
            else
                ctx->print(ctx, " (bogus)");
        }
        openflow_require_rest(ctx, body);
    }
}

void openflow_1_3_error_print(dissect_context* ctx, pdu_span body)
{
    openflow_error_print(ctx, body, openflow_1_3_error_type_names, openflow_1_3_error_code_tables,
                         std::size(openflow_1_3_error_code_tables));
}

// The message table holds both words; each is read as it is printed.
void openflow_1_3_experimenter_print(dissect_context* ctx, pdu_span body)
{
    uint32_t experimenter = 0;
    uint32_t exp_type = 0;
    if (!body.read_be_u32(ctx, &experimenter))
        return;
    ctx->print(ctx, "\n\t experimenter 0x%08x (%s)", experimenter, openflow_vendor_name(experimenter));
    if (!body.read_be_u32(ctx, &exp_type))
        return;
    ctx->print(ctx, ", exp_type 0x%08x", exp_type);
    openflow_data_print(ctx, body);
}

// The message table holds the fixed bodies below whole: their fields are
// taken one by one as they are printed.
void openflow_1_3_features_reply_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t dpid 0x%016llx", static_cast<unsigned long long>(openflow_take_u64(ctx, body)));
    ctx->print(ctx, ", n_buffers %u", openflow_take_u32(ctx, body));
    ctx->print(ctx, ", n_tables %u", openflow_take_u8(ctx, body));
    ctx->print(ctx, ", auxiliary_id %u", openflow_take_u8(ctx, body));
    openflow_skip(ctx, body, 2);
    openflow_bitmap_field_print(ctx, "\n\t capabilities 0x%08x", openflow_1_3_capability_names, 0xfffffe90, body);
    openflow_require_rest(ctx, body);
}

void openflow_1_3_switch_config_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t flags %s",
               value_name_string(openflow_1_3_config_flag_names, "invalid (0x%04x)", openflow_take_u16(ctx, body)));
    ctx->print(ctx, ", miss_send_len %s",
               value_name_string(openflow_1_3_miss_send_len_names, "%u", openflow_take_u16(ctx, body)));
}

constexpr uint32_t openflow_1_3_port_length = 64;

void port_state_print(dissect_context* ctx, uint32_t state)
{
    ctx->print(ctx, "\n\t   state 0x%08x", state);
    openflow_bitmap_print(ctx, openflow_1_3_port_state_names, state, 0xfffffff8);
}

constexpr openflow_port_format openflow_1_3_port_format = {
    .port_no_width = 4,
    .port_string = port_string,
    .padding_after_port_no = 4,
    .padding_after_hw_addr = 2,
    .config_names = openflow_1_3_port_config_names,
    .config_unassigned = 0xffffff9a,
    .state_print = port_state_print,
    .feature_names = openflow_1_3_port_feature_names,
    .feature_unassigned = 0xffff0000,
    .speeds = true,
};

void openflow_1_3_port_status_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(
        ctx, "\n\t reason %s",
        value_name_string(openflow_1_3_port_status_reason_names, "invalid (0x%02x)", openflow_take_u8(ctx, body)));
    pdu_span port;
    if (body.skip(7) && body.sub(openflow_1_3_port_length, &port))
        openflow_port_print(ctx, openflow_1_3_port_format, port);
}

void openflow_1_3_port_mod_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t port_no %s", port_string(openflow_take_u32(ctx, body)));
    openflow_skip(ctx, body, 4);
    ctx->print(ctx, ", hw_addr %s", etheraddr_string(ctx, openflow_take(ctx, body, 6)));
    openflow_skip(ctx, body, 2);
    openflow_bitmap_field_print(ctx, "\n\t  config 0x%08x", openflow_1_3_port_config_names, 0xffffff9a, body);
    openflow_bitmap_field_print(ctx, "\n\t  mask 0x%08x", openflow_1_3_port_config_names, 0xffffff9a, body);
    openflow_bitmap_field_print(ctx, "\n\t  advertise 0x%08x", openflow_1_3_port_feature_names, 0xffff0000, body);
    openflow_require_rest(ctx, body);
}

void openflow_1_3_table_mod_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t table_id %s",
               value_name_string(openflow_1_3_table_id_names, "%u", openflow_take_u8(ctx, body)));
    openflow_skip(ctx, body, 3);
    ctx->print(ctx, ", config 0x%08x", openflow_take_u32(ctx, body));
}

void openflow_1_3_queue_get_config_request_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t port %s", port_string(openflow_take_u32(ctx, body)));
    openflow_require_rest(ctx, body);
}

void openflow_1_3_role_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t role %s",
               value_name_string(openflow_1_3_role_names, "invalid (0x%08x)", openflow_take_u32(ctx, body)));
    openflow_skip(ctx, body, 4);
    ctx->print(ctx, ", generation_id 0x%016llx", static_cast<unsigned long long>(openflow_take_u64(ctx, body)));
}

void openflow_1_3_async_config_print(dissect_context* ctx, pdu_span body)
{
    struct mask_line {
        const char* format;
        const value_name* table;
    };
    static constexpr mask_line lines[] = {
        {"\n\t packet_in_mask[EM] 0x%08x", openflow_1_3_packet_in_reason_bit_names},
        {"\n\t packet_in_mask[S] 0x%08x", openflow_1_3_packet_in_reason_bit_names},
        {"\n\t port_status_mask[EM] 0x%08x", openflow_1_3_port_status_reason_bit_names},
        {"\n\t port_status_mask[S] 0x%08x", openflow_1_3_port_status_reason_bit_names},
        {"\n\t flow_removed_mask[EM] 0x%08x", openflow_1_3_flow_removed_reason_bit_names},
        {"\n\t flow_removed_mask[S] 0x%08x", openflow_1_3_flow_removed_reason_bit_names},
    };
    for (const mask_line& line : lines)
        openflow_bitmap_field_print(ctx, line.format, line.table, 0xfffffff8, body);
}

constexpr openflow_message_info openflow_1_3_messages[] = {
    {"HELLO", openflow_1_3_hello_print, OPENFLOW_LENGTH_MINIMUM, 0},
    {"ERROR", openflow_1_3_error_print, OPENFLOW_LENGTH_MINIMUM, 4},
    {"ECHO_REQUEST", openflow_data_print, OPENFLOW_LENGTH_MINIMUM, 0},
    {"ECHO_REPLY", openflow_data_print, OPENFLOW_LENGTH_MINIMUM, 0},
    {"EXPERIMENTER", openflow_1_3_experimenter_print, OPENFLOW_LENGTH_MINIMUM, 8},
    {.name = "FEATURES_REQUEST", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {"FEATURES_REPLY", openflow_1_3_features_reply_print, OPENFLOW_LENGTH_FIXED, 24},
    {.name = "GET_CONFIG_REQUEST", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {"GET_CONFIG_REPLY", openflow_1_3_switch_config_print, OPENFLOW_LENGTH_FIXED, 4},
    {"SET_CONFIG", openflow_1_3_switch_config_print, OPENFLOW_LENGTH_FIXED, 4},
    {.name = "PACKET_IN", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
    {.name = "FLOW_REMOVED", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
    {"PORT_STATUS", openflow_1_3_port_status_print, OPENFLOW_LENGTH_FIXED, 72},
    {.name = "PACKET_OUT", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
    {.name = "FLOW_MOD", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
    {.name = "GROUP_MOD", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
    {"PORT_MOD", openflow_1_3_port_mod_print, OPENFLOW_LENGTH_FIXED, 32},
    {"TABLE_MOD", openflow_1_3_table_mod_print, OPENFLOW_LENGTH_FIXED, 8},
    {.name = "MULTIPART_REQUEST", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
    {.name = "MULTIPART_REPLY", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
    {.name = "BARRIER_REQUEST", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {.name = "BARRIER_REPLY", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {"QUEUE_GET_CONFIG_REQUEST", openflow_1_3_queue_get_config_request_print, OPENFLOW_LENGTH_FIXED, 8},
    {.name = "QUEUE_GET_CONFIG_REPLY", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
    {"ROLE_REQUEST", openflow_1_3_role_print, OPENFLOW_LENGTH_FIXED, 16},
    {"ROLE_REPLY", openflow_1_3_role_print, OPENFLOW_LENGTH_FIXED, 16},
    {.name = "GET_ASYNC_REQUEST", .decoder = nullptr, .rule = OPENFLOW_LENGTH_FIXED, .length = 0},
    {"GET_ASYNC_REPLY", openflow_1_3_async_config_print, OPENFLOW_LENGTH_FIXED, 24},
    {"SET_ASYNC", openflow_1_3_async_config_print, OPENFLOW_LENGTH_FIXED, 24},
    {.name = "METER_MOD", .decoder = nullptr, .rule = OPENFLOW_LENGTH_ANY, .length = 0},
};

} // namespace

const openflow_message_info* openflow_1_3_message_lookup(uint8_t type)
{
    return type < std::size(openflow_1_3_messages) ? &openflow_1_3_messages[type] : nullptr;
}
