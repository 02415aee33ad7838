// DECnet Phase IV routing layer: padding, short and long data headers and the
// routing control messages. Every multi-byte field is little-endian.
#include "dissect/lower/decnet.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/lower/decnet_internal.h"

namespace
{

constexpr uint32_t length_field_size = 2;
constexpr uint32_t message_minimum = 6;
constexpr uint32_t short_header_length = 6;
constexpr uint32_t long_header_length = 21;
constexpr uint32_t route_segment_length = 6;
// Segments that claim more are taken as not valid.
constexpr uint32_t route_count_maximum = 1024;

constexpr uint8_t flag_padding = 0x80;
constexpr uint8_t flag_future_version = 0x40;
constexpr uint8_t flag_intra_ethernet = 0x20;
constexpr uint8_t flag_return_to_sender = 0x10;
constexpr uint8_t flag_return_requested = 0x08;
constexpr uint8_t flag_control = 0x01;
constexpr uint8_t data_form_mask = 0x07;
constexpr uint8_t data_form_short = 0x02;
constexpr uint8_t data_form_long = 0x06;

// The default printer here is called whatever the suppress count says.
void dump_rest(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->default_print(ctx, p, pdu_span{p, length}.captured(ctx));
}

void node_type_print(dissect_context* ctx, uint8_t info)
{
    static constexpr const char* node_types[] = {"reserved-ntype? ", "l2rout ", "l1rout ", "endnode "};
    ctx->print(ctx, "%s", node_types[info & 3]);
}

void decnet_init_info_print(dissect_context* ctx, uint8_t info)
{
    node_type_print(ctx, info);
    if (info & 0x04)
        ctx->print(ctx, "verif ");
    if (info & 0x08)
        ctx->print(ctx, "blo ");
}

void decnet_hello_info_print(dissect_context* ctx, uint8_t info)
{
    node_type_print(ctx, info);
    if (info & 0x04)
        ctx->print(ctx, "verif ");
    if (info & 0x20)
        ctx->print(ctx, "nomcast ");
    if (info & 0x40)
        ctx->print(ctx, "blo ");
}

// The last segment is never followed to the message's end: a routing message
// ends in a checksum.
void decnet_routes_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const char* format)
{
    pdu_span s{p, length};
    while (s.left > route_segment_length) {
        const uint8_t* segment = s.take(ctx, route_segment_length);
        if (segment == nullptr)
            return;
        const uint32_t count = load_le_u16(segment);
        if (count > route_count_maximum)
            return;
        const uint32_t first = load_le_u16(segment + 2);
        const uint32_t info = load_le_u16(segment + 4);
        ctx->print(ctx, format, first, first + count, info & 0x1ff, (info >> 10) & 0x1f);
    }
}

void decnet_l1_routes_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    decnet_routes_print(ctx, p, length, "{ids %u-%u cost %u hops %u} ");
}

void decnet_l2_routes_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    decnet_routes_print(ctx, p, length, "{areas %u-%u cost %u hops %u} ");
}

// The control printers take the message from its flags byte to its end,
// held by the type's minimum length; each loads the fields it asked for.
const char* source_string(dissect_context* ctx, const uint8_t* p)
{
    return decnet_addr_string(ctx, load_le_u16(p));
}

void init_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* p = message.p; // the minimum, captured
    decnet_init_info_print(ctx, p[3]);
    ctx->print(ctx, "src %sblksize %u vers %u eco %u ueco %u hello %u", source_string(ctx, p + 1), load_le_u16(p + 4),
               p[6], p[7], p[8], load_le_u16(p + 9));
}

void verification_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* p = message.at(ctx, 0, 4);
    ctx->print(ctx, "src %s fcnval %o", source_string(ctx, p + 1), p[3]);
}

void test_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* p = message.at(ctx, 0, 4);
    ctx->print(ctx, "src %s data %o", source_string(ctx, p + 1), p[3]);
}

void l1_routing_print(dissect_context* ctx, pdu_span message)
{
    ctx->print(ctx, "src %s ", source_string(ctx, message.p + 1));
    decnet_l1_routes_print(ctx, message.p + 4, message.left - 4);
}

void l2_routing_print(dissect_context* ctx, pdu_span message)
{
    ctx->print(ctx, "src %s ", source_string(ctx, message.p + 1));
    decnet_l2_routes_print(ctx, message.p + 4, message.left - 4);
}

// The router list after the fixed fields is not shown.
void router_hello_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* p = message.p; // the minimum, captured
    decnet_hello_info_print(ctx, p[10]);
    ctx->print(ctx, "vers %u eco %u ueco %u src %s blksize %u pri %u hello %u", p[1], p[2], p[3],
               source_string(ctx, p + 8), load_le_u16(p + 11), p[13], load_le_u16(p + 15));
}

// The node information prints before the rest of the fields is asked for.
void endnode_hello_print(dissect_context* ctx, pdu_span message)
{
    decnet_hello_info_print(ctx, message.at(ctx, 10, 1)[0]);
    const uint8_t* p = message.at(ctx, 0, 32);
    ctx->print(ctx, "vers %u eco %u ueco %u src %s blksize %u rtr %s hello %u data %o", p[1], p[2], p[3],
               source_string(ctx, p + 8), load_le_u16(p + 11), source_string(ctx, p + 26), load_le_u16(p + 28), p[31]);
}

void unknown_control_print(dissect_context* ctx, pdu_span message)
{
    ctx->print(ctx, "unknown control message");
    dump_rest(ctx, message.p, message.left);
}

struct control_row {
    uint8_t type;
    const char* word;
    uint32_t minimum;
    bool minimum_captured; // else fields unwind one by one when cut
    void (*print)(dissect_context* ctx, pdu_span message);
};

constexpr control_row control_rows[] = {
    {0x01, "init ", 12, true, init_print},
    {0x03, "verification ", 4, false, verification_print},
    {0x05, "test ", 4, false, test_print},
    {0x07, "lev-1-routing ", 4, true, l1_routing_print},
    {0x09, "lev-2-routing ", 4, true, l2_routing_print},
    {0x0b, "router-hello ", 18, true, router_hello_print},
    {0x0d, "endnode-hello ", 32, false, endnode_hello_print},
    {0x0f, "", 0, false, unknown_control_print},
};

// True when printed, false when the message is too short for its type. Its flags
// byte is captured.
bool decnet_control_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t type = message.p[0] & 0x0f;
    for (const control_row& row : control_rows) {
        if (row.type != type)
            continue;
        ctx->print(ctx, "%s", row.word);
        if (!message.fits(row.minimum))
            return false;
        if (row.minimum_captured)
            message.require(ctx, row.minimum);
        row.print(ctx, message);
        return true;
    }
    return true;
}

} // namespace

void decnet_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "decnet";
    const uint8_t* p = frame.p;
    uint32_t length = frame.left;
    if (length < message_minimum) {
        ctx->print(ctx, " (length %u < %zu)", length, size_t{message_minimum});
        print_invalid_marker(ctx);
        return;
    }
    frame.require(ctx, length_field_size);
    const uint32_t packet_length = load_le_u16(p);
    if (packet_length < message_minimum) {
        ctx->print(ctx, " (pktlen %u < %zu)", packet_length, size_t{message_minimum});
        print_invalid_marker(ctx);
        return;
    }
    if (packet_length > length) {
        ctx->print(ctx, " (pktlen %u > %u)", packet_length, length);
        print_invalid_marker(ctx);
        return;
    }
    length = packet_length;

    // The message's fields are read through the frame, from the length field
    // on; padding moves that start.
    pdu_span message = frame;
    message.require(ctx, length_field_size + 1);
    uint8_t flags = p[length_field_size];
    if (flags & flag_padding) {
        const uint32_t pad_length = flags & 0x7fu;
        if (ctx->options.verbose)
            ctx->print(ctx, "[pad:%u] ", pad_length);
        if (length < pad_length + 2) {
            ctx->print(ctx, " (length %u < %u)", length, pad_length + 2);
            print_invalid_marker(ctx);
            return;
        }
        message.require(ctx, length_field_size + pad_length);
        (void)message.skip(pad_length); // within the bytes just asked for
        p = message.p;
        length -= pad_length;
        message.require(ctx, length_field_size + 1);
        flags = p[length_field_size];
    }

    if (flags & flag_future_version) {
        ctx->print(ctx, "future-version-decnet");
        dump_rest(ctx, p, length);
        return;
    }

    const uint8_t* header = p + length_field_size;
    if (flags & flag_control) {
        if (!decnet_control_print(ctx, {header, length}))
            print_invalid_marker(ctx);
        return;
    }

    uint16_t destination;
    uint16_t source;
    uint32_t hops;
    uint32_t header_length;
    switch (flags & data_form_mask) {
    case data_form_long:
        header_length = long_header_length;
        if (length < header_length) {
            ctx->print(ctx, " (length %u < %zu)", length, size_t{header_length});
            print_invalid_marker(ctx);
            return;
        }
        message.require(ctx, length_field_size + header_length);
        destination = load_le_u16(header + 7);
        source = load_le_u16(header + 15);
        hops = header[18];
        break;
    case data_form_short:
        header_length = short_header_length;
        // Padding can leave less than a short header behind.
        if (length < header_length) {
            ctx->print(ctx, " (length %u < %zu)", length, size_t{header_length});
            print_invalid_marker(ctx);
            return;
        }
        message.require(ctx, length_field_size + header_length);
        destination = load_le_u16(header + 1);
        source = load_le_u16(header + 3);
        hops = (header[5] & 0x3fu) + 1u;
        break;
    default:
        ctx->print(ctx, "unknown message flags under mask");
        dump_rest(ctx, p, length);
        return;
    }

    ctx->print(ctx, "%s > %s %u ", decnet_addr_string(ctx, source), decnet_addr_string(ctx, destination),
               packet_length);
    if (ctx->options.verbose) {
        if (flags & flag_return_requested)
            ctx->print(ctx, "RQR ");
        if (flags & flag_return_to_sender)
            ctx->print(ctx, "RTS ");
        if (flags & flag_intra_ethernet)
            ctx->print(ctx, "IE ");
        ctx->print(ctx, "%u hops ", hops);
    }
    if (!nsp_print(ctx, {header + header_length, length - header_length}))
        print_invalid_marker(ctx);
}
