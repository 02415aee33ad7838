// OpenFlow 1.0 STATS_REQUEST and STATS_REPLY bodies.
#include <iterator>

#include "dissect/control/openflow_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name openflow_1_0_stats_type_names[] = {
    {0, "DESC"}, {1, "FLOW"},  {2, "AGGREGATE"},   {3, "TABLE"},
    {4, "PORT"}, {5, "QUEUE"}, {0xffff, "VENDOR"}, {0, nullptr},
};

constexpr value_name openflow_1_0_table_id_names[] = {{0xfe, "EMERG"}, {0xff, "ALL"}, {0, nullptr}};

constexpr value_name openflow_1_0_stats_reply_flag_names[] = {{0x1, "MORE"}, {0, nullptr}};

enum stats_type : uint16_t {
    STATS_DESC = 0,
    STATS_FLOW = 1,
    STATS_AGGREGATE = 2,
    STATS_TABLE = 3,
    STATS_PORT = 4,
    STATS_QUEUE = 5,
    STATS_VENDOR = 0xffff,
};

const char* table_id_string(uint8_t table_id)
{
    return value_name_string(openflow_1_0_table_id_names, "%u", table_id);
}

// A counter taken from the front of `s`.
void print_u64(dissect_context* ctx, const char* format, pdu_span& s)
{
    ctx->print(ctx, format, static_cast<unsigned long long>(openflow_take_u64(ctx, s)));
}

// Vendor statistics print no BSN subtypes: the data stays opaque.
void openflow_1_0_vendor_data_print(dissect_context* ctx, pdu_span data)
{
    openflow_1_0_vendor_print(ctx, data, openflow_data_print);
}

void openflow_1_0_desc_stats_reply_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t ");
    if (!openflow_length_is(ctx, body, 1056))
        return;
    struct text_field {
        const char* label;
        uint32_t width;
    };
    static constexpr text_field fields[] = {
        {" mfr_desc '", 256},       {"\n\t  hw_desc '", 256}, {"\n\t  sw_desc '", 256},
        {"\n\t  serial_num '", 32}, {"\n\t  dp_desc '", 256},
    };
    // Each text prints as far as the capture holds it.
    for (const text_field& f : fields) {
        const uint8_t* text = body.p;
        openflow_skip(ctx, body, f.width);
        ctx->print(ctx, "%s", f.label);
        print_packet_padded_text(ctx, text, f.width);
        ctx->print(ctx, "'");
    }
}

constexpr uint32_t flow_stats_entry_minimum = 88;

void openflow_1_0_flow_stats_reply_print(dissect_context* ctx, pdu_span entries)
{
    pdu_span entry;
    uint16_t entry_length = 0;
    uint8_t table_id = 0;
    while (entries.left != 0) {
        ctx->print(ctx, "\n\t");
        if (!entries.fits(flow_stats_entry_minimum))
            return openflow_length_complaint(ctx, "remaining length", entries.left, "<", flow_stats_entry_minimum,
                                             entries);
        // The length is read as it is printed; `rest` is what follows it.
        pdu_span rest = entries;
        if (!rest.read_be_u16(ctx, &entry_length))
            return;
        ctx->print(ctx, " length %u", entry_length);
        if (entry_length < flow_stats_entry_minimum)
            return openflow_length_complaint(ctx, "entry_len", entry_length, "<", flow_stats_entry_minimum, rest);
        const uint32_t left = entries.left;
        if (!entries.sub(entry_length, &entry))
            return openflow_length_complaint(ctx, "entry_len", entry_length, ">", left, rest);
        if (!entry.skip(2) || !entry.read_u8(ctx, &table_id) || !entry.skip(1))
            return;
        ctx->print(ctx, ", table_id %s", table_id_string(table_id));
        openflow_1_0_match_print(ctx, "\n\t  ", entry);
        // The entry's minimum holds the fixed fields.
        ctx->print(ctx, "\n\t  duration_sec %u", openflow_take_u32(ctx, entry));
        ctx->print(ctx, ", duration_nsec %u", openflow_take_u32(ctx, entry));
        ctx->print(ctx, ", priority %u", openflow_take_u16(ctx, entry));
        ctx->print(ctx, ", idle_timeout %u", openflow_take_u16(ctx, entry));
        ctx->print(ctx, ", hard_timeout %u", openflow_take_u16(ctx, entry));
        openflow_skip(ctx, entry, 6);
        print_u64(ctx, ", cookie 0x%016llx", entry);
        print_u64(ctx, ", packet_count %llu", entry);
        print_u64(ctx, ", byte_count %llu", entry);
        openflow_1_0_actions_print(ctx, "\n\t  ", entry);
        openflow_require_rest(ctx, entry);
    }
}

void openflow_1_0_aggregate_stats_reply_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t");
    if (body.left != 24)
        return openflow_length_complaint(ctx, "remaining length", body.left, "!=", 24, body);
    print_u64(ctx, " packet_count %llu", body);
    print_u64(ctx, ", byte_count %llu", body);
    ctx->print(ctx, ", flow_count %u", openflow_take_u32(ctx, body));
    openflow_require_rest(ctx, body);
}

// Replies whose entries all have one size: each entry on its own line, its
// fields fetched at their offsets in the entry.
void fixed_entries_print(dissect_context* ctx, const char* line, pdu_span entries, uint32_t entry_length,
                         void (*entry_print)(dissect_context* ctx, pdu_span entry))
{
    pdu_span entry;
    while (entries.left != 0) {
        ctx->print(ctx, "%s", line);
        if (!entries.sub(entry_length, &entry))
            return openflow_length_complaint(ctx, "remaining length", entries.left, "<", entry_length, entries);
        entry_print(ctx, entry);
    }
}

void table_stats_entry_print(dissect_context* ctx, pdu_span entry)
{
    ctx->print(ctx, " table_id %s", table_id_string(openflow_take_u8(ctx, entry)));
    openflow_skip(ctx, entry, 3);
    // The name prints as far as the capture holds it.
    const uint8_t* name = entry.p;
    openflow_skip(ctx, entry, 32);
    ctx->print(ctx, ", name '");
    print_packet_padded_text(ctx, name, 32);
    ctx->print(ctx, "'");
    openflow_bitmap_field_print(ctx, "\n\t  wildcards 0x%08x", openflow_1_0_wildcard_names, 0xffc00000, entry);
    ctx->print(ctx, "\n\t  max_entries %u", openflow_take_u32(ctx, entry));
    ctx->print(ctx, ", active_count %u", openflow_take_u32(ctx, entry));
    print_u64(ctx, ", lookup_count %llu", entry);
    print_u64(ctx, ", matched_count %llu", entry);
}

void openflow_1_0_table_stats_reply_print(dissect_context* ctx, pdu_span entries)
{
    fixed_entries_print(ctx, "\n\t", entries, 64, table_stats_entry_print);
}

constexpr uint32_t port_stats_entry_length = 104;

void port_stats_entry_print(dissect_context* ctx, pdu_span entry)
{
    static constexpr const char* counter_formats[] = {
        ", rx_packets %llu",   ", tx_packets %llu",  ", rx_bytes %llu",   ", tx_bytes %llu",
        ", rx_dropped %llu",   ", tx_dropped %llu",  ", rx_errors %llu",  ", tx_errors %llu",
        ", rx_frame_err %llu", ", rx_over_err %llu", ", rx_crc_err %llu", ", collisions %llu",
    };
    ctx->print(ctx, " port_no %s", openflow_1_0_port_string(openflow_take_u16(ctx, entry)));
    if (ctx->options.verbose < 2) {
        openflow_require_rest(ctx, entry);
        return;
    }
    openflow_skip(ctx, entry, 6);
    for (const char* format : counter_formats)
        print_u64(ctx, format, entry);
}

void openflow_1_0_port_stats_reply_print(dissect_context* ctx, pdu_span entries)
{
    fixed_entries_print(ctx, "\n\t ", entries, port_stats_entry_length, port_stats_entry_print);
}

void queue_stats_entry_print(dissect_context* ctx, pdu_span entry)
{
    ctx->print(ctx, " port_no %s", openflow_1_0_port_string(openflow_take_u16(ctx, entry)));
    openflow_skip(ctx, entry, 2);
    ctx->print(ctx, ", queue_id %u", openflow_take_u32(ctx, entry));
    print_u64(ctx, ", tx_bytes %llu", entry);
    print_u64(ctx, ", tx_packets %llu", entry);
    print_u64(ctx, ", tx_errors %llu", entry);
}

void openflow_1_0_queue_stats_reply_print(dissect_context* ctx, pdu_span entries)
{
    fixed_entries_print(ctx, "\n\t ", entries, 32, queue_stats_entry_print);
}

using stats_body_printer = void (*)(dissect_context* ctx, pdu_span body);

struct stats_reply_row {
    uint16_t type;
    stats_body_printer printer;
};

constexpr stats_reply_row stats_reply_rows[] = {
    {STATS_DESC, openflow_1_0_desc_stats_reply_print},
    {STATS_FLOW, openflow_1_0_flow_stats_reply_print},
    {STATS_AGGREGATE, openflow_1_0_aggregate_stats_reply_print},
    {STATS_TABLE, openflow_1_0_table_stats_reply_print},
    {STATS_PORT, openflow_1_0_port_stats_reply_print},
    {STATS_QUEUE, openflow_1_0_queue_stats_reply_print},
    {STATS_VENDOR, openflow_1_0_vendor_data_print},
};

} // namespace

// Both bodies lead with a type and flags, which the message table holds;
// each is read as it is printed.
void openflow_1_0_stats_request_print(dissect_context* ctx, pdu_span body)
{
    uint16_t type = 0;
    uint16_t flags = 0;
    if (!body.read_be_u16(ctx, &type))
        return;
    ctx->print(ctx, "\n\t type %s", value_name_string(openflow_1_0_stats_type_names, "invalid (0x%04x)", type));
    if (!body.read_be_u16(ctx, &flags))
        return;
    ctx->print(ctx, ", flags 0x%04x%s", flags, flags != 0 ? " (bogus)" : "");
    switch (type) {
    case STATS_DESC:
    case STATS_TABLE:
        openflow_length_is(ctx, body, 0);
        break;
    case STATS_FLOW:
    case STATS_AGGREGATE:
        if (openflow_length_is(ctx, body, 44)) {
            openflow_1_0_match_print(ctx, "\n\t ", body);
            ctx->print(ctx, "\n\t table_id %s", table_id_string(openflow_take_u8(ctx, body)));
            openflow_skip(ctx, body, 1);
            ctx->print(ctx, ", out_port %s", openflow_1_0_port_string(openflow_take_u16(ctx, body)));
        }
        break;
    case STATS_PORT:
        if (openflow_length_is(ctx, body, 8)) {
            ctx->print(ctx, "\n\t port_no %s", openflow_1_0_port_string(openflow_take_u16(ctx, body)));
            openflow_require_rest(ctx, body);
        }
        break;
    case STATS_QUEUE:
        if (openflow_length_is(ctx, body, 8)) {
            ctx->print(ctx, "\n\t port_no %s", openflow_1_0_port_string(openflow_take_u16(ctx, body)));
            openflow_skip(ctx, body, 2);
            ctx->print(ctx, ", queue_id %s", openflow_1_0_queue_id_string(openflow_take_u32(ctx, body)));
        }
        break;
    case STATS_VENDOR:
        openflow_1_0_vendor_data_print(ctx, body);
        break;
    default:
        break;
    }
}

void openflow_1_0_stats_reply_print(dissect_context* ctx, pdu_span body)
{
    uint16_t type = 0;
    uint16_t flags = 0;
    if (!body.read_be_u16(ctx, &type))
        return;
    ctx->print(ctx, "\n\t type %s", value_name_string(openflow_1_0_stats_type_names, "invalid (0x%04x)", type));
    if (!body.read_be_u16(ctx, &flags))
        return;
    ctx->print(ctx, ", flags 0x%04x", flags);
    openflow_bitmap_print(ctx, openflow_1_0_stats_reply_flag_names, flags, 0xfffffffe);
    for (const stats_reply_row& row : stats_reply_rows) {
        if (row.type == type)
            return row.printer(ctx, body);
    }
    field_require(ctx, body.p, body.left);
}
