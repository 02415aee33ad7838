// OpenFlow over TCP: splits the payload into messages, prints each common
// header and hands the body to the decoder of its wire version.
#include "dissect/control/openflow.h"
#include "dissect/control/openflow_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/dumps.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/tables.h"

namespace
{

constexpr uint8_t openflow_version_1_0 = 1;
constexpr uint8_t openflow_version_1_3 = 4;

constexpr value_name openflow_version_names[] = {
    {1, "1.0"}, {2, "1.1"}, {3, "1.2"}, {4, "1.3"}, {5, "1.4"}, {6, "1.5"}, {0, nullptr},
};

constexpr value_name openflow_experimenter_names[] = {
    {0x4f4e4600, "ONF Extensions"},
    {0xff000001, "Budapest University of Technology and Economics"},
    {0xff000002, "NoviFlow"},
    {0xff000003, "L3+ Extensions, Vendor Neutral"},
    {0xff000004, "L4-L7 Extensions"},
    {0xff000005, "Wireless and Mobility Extensions"},
    {0xff000006, "Forwarding Abstractions Extensions"},
    {0xff000007, "Optical Transport Extensions"},
    {0xff000008, "Network Benchmarking Lab, NCTU"},
    {0xff000009, "Mobile Packet Core Extensions"},
    {0xff00000a, "MPLS-TP OpenFlow Extensions for SPTN"},
    {0, nullptr},
};

const openflow_message_info* message_lookup(uint8_t version, uint8_t type)
{
    switch (version) {
    case openflow_version_1_0:
        return openflow_1_0_message_lookup(type);
    case openflow_version_1_3:
        return openflow_1_3_message_lookup(type);
    default:
        return nullptr;
    }
}

} // namespace

void openflow_print(dissect_context* ctx, pdu_span payload)
{
    ctx->protocol_name = "openflow";
    ctx->print(ctx, ": OpenFlow");
    uint8_t version;
    uint8_t type;
    uint16_t message_length;
    uint32_t xid;
    // A header or body that crosses the segment's end goes on in a later
    // segment: the span cuts it there as a capture would.
    while (payload.left != 0 && payload.read_u8(ctx, &version)) {
        ctx->print(ctx, "\n\tversion %s", value_name_string(openflow_version_names, "unknown (0x%02x)", version));
        if (!payload.read_u8(ctx, &type))
            return print_invalid_marker(ctx);
        const openflow_message_info* row = message_lookup(version, type);
        if (row != nullptr && row->name != nullptr)
            ctx->print(ctx, ", type %s", row->name);
        else
            ctx->print(ctx, ", type unknown (0x%02x)", type);
        if (!payload.read_be_u16(ctx, &message_length))
            return print_invalid_marker(ctx);
        ctx->print(ctx, ", length %u%s", message_length,
                   message_length < openflow_header_length ? " (too short!)" : "");
        if (message_length < openflow_header_length) {
            // The xid lies past the message's end and is not read; without a
            // usable length there is no next message to find.
            const uint32_t declared_rest = message_length > 4 ? message_length - 4u : 0;
            if (payload.has_or_mark(ctx, declared_rest))
                print_invalid_end(ctx, payload.p, payload.left);
            return;
        }
        if (!payload.read_be_u32(ctx, &xid))
            return print_invalid_marker(ctx);
        ctx->print(ctx, ", xid 0x%08x", xid);
        // The header's length ends the body: nothing inside reads on into the
        // next message.
        pdu_span body;
        if (!payload.sub(message_length - openflow_header_length, &body))
            return print_invalid_marker(ctx);
        const bool marked = marker_printed_by(
            ctx, [&] { print_narrowed(ctx, body.p, body.left, [&] { openflow_message_body_print(ctx, body, row); }); });
        // A body cut short whose carried frame printed the marker ends the
        // packet there: nothing after it is at hand.
        if (marked && !body.whole(ctx))
            return;
    }
}

void openflow_message_body_print(dissect_context* ctx, pdu_span body, const openflow_message_info* row)
{
    bool broken = row != nullptr && ((row->rule == OPENFLOW_LENGTH_FIXED && body.left != row->length) ||
                                     (row->rule == OPENFLOW_LENGTH_MINIMUM && body.left < row->length));
    if (broken) {
        print_invalid_marker(ctx);
    } else if (ctx->options.verbose >= 1 && row != nullptr && row->decoder != nullptr) {
        row->decoder(ctx, body);
        return;
    }
    field_require(ctx, body.p, body.left);
}

void openflow_data_print(dissect_context* ctx, pdu_span data)
{
    if (data.left == 0)
        return;
    ctx->print(ctx, "\n\t data (%u octets)", data.left);
    if (ctx->options.verbose >= 2)
        print_hex_ascii_dump(ctx, "\n\t  ", data.p, data.left);
    else
        field_require(ctx, data.p, data.left);
}

void openflow_error_print(dissect_context* ctx, pdu_span body, const value_name* type_names,
                          const value_table_entry* code_tables, size_t code_table_count)
{
    // The message tables hold both fields: each is read as it is printed.
    uint16_t type = 0;
    uint16_t code = 0;
    if (!body.read_be_u16(ctx, &type))
        return;
    ctx->print(ctx, "\n\t type %s", value_name_string(type_names, "invalid (0x%04x)", type));
    if (!body.read_be_u16(ctx, &code))
        return;
    const value_name* codes = value_table_find(code_tables, code_table_count, type);
    if (codes != nullptr)
        ctx->print(ctx, ", code %s", value_name_string(codes, "invalid (0x%04x)", code));
    else
        ctx->print(ctx, ", code invalid (0x%04x)", code);
    openflow_data_print(ctx, body);
}

void openflow_bitmap_print(dissect_context* ctx, const value_name* table, uint32_t value, uint32_t unassigned)
{
    // Named bits print even when the mask counts them as unassigned.
    if ((value & ~unassigned) != 0)
        ctx->print(ctx, " (%s)", flag_names_string(table, "", value));
    if ((value & unassigned) != 0)
        ctx->print(ctx, " (bogus)");
}

const char* openflow_vendor_name(uint32_t id)
{
    if (id <= 0xffffff)
        return value_name_string(oui_names, "unknown", id);
    return value_name_string(openflow_experimenter_names, "unknown", id);
}

void openflow_length_complaint(dissect_context* ctx, const char* label, uint32_t value, const char* relation,
                               uint32_t bound, pdu_span rest)
{
    ctx->print(ctx, " [%s %u %s %u]", label, value, relation, bound);
    print_invalid_end(ctx, rest.p, rest.left);
}

bool openflow_length_is(dissect_context* ctx, pdu_span s, uint32_t wanted)
{
    if (s.left == wanted)
        return true;
    openflow_length_complaint(ctx, "len", s.left, "!=", wanted, s);
    return false;
}

void openflow_bitmap_field_print(dissect_context* ctx, const char* format, const value_name* table, uint32_t unassigned,
                                 pdu_span& s)
{
    const uint32_t value = openflow_take_u32(ctx, s);
    ctx->print(ctx, format, value);
    openflow_bitmap_print(ctx, table, value, unassigned);
}

void openflow_port_print(dissect_context* ctx, const openflow_port_format& format, pdu_span port)
{
    const uint32_t port_no = format.port_no_width == 2 ? openflow_take_u16(ctx, port) : openflow_take_u32(ctx, port);
    ctx->print(ctx, "\n\t  port_no %s", format.port_string(port_no));
    openflow_skip(ctx, port, format.padding_after_port_no);
    ctx->print(ctx, ", hw_addr %s", etheraddr_string(ctx, openflow_take(ctx, port, 6)));
    openflow_skip(ctx, port, format.padding_after_hw_addr);
    // The name prints as far as the capture holds it.
    const uint8_t* name = port.p;
    openflow_skip(ctx, port, 16);
    ctx->print(ctx, ", name '");
    print_packet_padded_text(ctx, name, 16);
    ctx->print(ctx, "'");
    if (ctx->options.verbose < 2) {
        field_require(ctx, port.p, port.left); // not shown, but it must be captured
        return;
    }
    openflow_bitmap_field_print(ctx, "\n\t   config 0x%08x", format.config_names, format.config_unassigned, port);
    format.state_print(ctx, openflow_take_u32(ctx, port));
    static constexpr const char* feature_formats[] = {"\n\t   curr 0x%08x", "\n\t   advertised 0x%08x",
                                                      "\n\t   supported 0x%08x", "\n\t   peer 0x%08x"};
    for (const char* feature_format : feature_formats)
        openflow_bitmap_field_print(ctx, feature_format, format.feature_names, format.feature_unassigned, port);
    if (format.speeds) {
        ctx->print(ctx, "\n\t   curr_speed %ukbps", openflow_take_u32(ctx, port));
        ctx->print(ctx, "\n\t   max_speed %ukbps", openflow_take_u32(ctx, port));
    }
}

bool openflow_vendor_id_take(dissect_context* ctx, pdu_span& data, uint32_t* id)
{
    if (!data.read_be_u32(ctx, id)) {
        openflow_length_complaint(ctx, "len", data.left, "<", 4, data);
        return false;
    }
    ctx->print(ctx, ", vendor 0x%08x (%s)", *id, openflow_vendor_name(*id));
    return true;
}

bool openflow_item_take(dissect_context* ctx, const openflow_item_format& format, pdu_span& items, uint16_t* type,
                        uint16_t* length, pdu_span* body)
{
    if (!items.fits(format.minimum)) {
        openflow_length_complaint(ctx, "remaining length", items.left, "<", format.minimum, items);
        return false;
    }
    // The head's fields are printed one by one, each read as it is printed;
    // `rest` is what follows the head.
    pdu_span rest = items;
    if (!rest.read_be_u16(ctx, type))
        return false;
    ctx->print(ctx, format.type_format, value_name_string(format.type_names, format.unknown_type, *type));
    if (!rest.read_be_u16(ctx, length))
        return false;
    ctx->print(ctx, format.length_format, *length);
    if (*length < format.minimum) {
        openflow_length_complaint(ctx, format.length_label, *length, "<", format.minimum, rest);
        return false;
    }
    const uint32_t left = items.left;
    if (!items.sub(*length, body)) {
        openflow_length_complaint(ctx, format.length_label, *length, ">", left, rest);
        return false;
    }
    return body->skip(4);
}
