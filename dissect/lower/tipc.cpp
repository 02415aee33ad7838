// TIPC message headers carried directly in Ethernet; bodies are not decoded.
#include "dissect/lower/tipc.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name tipc_user_names[] = {
    {0, "Low Importance Data payload"},
    {1, "Medium Importance Data payload"},
    {2, "High Importance Data payload"},
    {3, "Critical Importance Data payload"},
    {5, "Broadcast Link Protocol internal"},
    {6, "Message Bundler Protocol internal"},
    {7, "Link State Protocol internal"},
    {8, "Connection Manager internal"},
    {10, "Link Changeover Protocol internal"},
    {11, "Name Table Update Protocol internal"},
    {12, "Message Fragmentation Protocol internal"},
    {13, "Neighbor Detection Protocol internal"},
    {0, nullptr},
};

constexpr value_name tipc_message_type_names[] = {
    {0, "CONN_MSG"}, {1, "MCAST_MSG"}, {2, "NAMED_MSG"}, {3, "DIRECT_MSG"}, {0, nullptr},
};

constexpr value_name tipc_link_config_type_names[] = {
    {0, "Link request"},
    {1, "Link response"},
    {0, nullptr},
};

// Fields of the first two words, common to every layout.
struct tipc_common {
    uint32_t version;
    const char* user;
    uint32_t header_length;
    uint32_t message_size;
    uint32_t message_type;
    uint32_t w1;
};

// The message's size is its declared end: a word past it is not read, and
// the message is malformed.
uint32_t word(dissect_context* ctx, const pdu_span& message, int index)
{
    message.require(ctx, 4 * (uint32_t(index) + 1));
    return load_be_u32(message.p + 4 * index);
}

tipc_common common_fields(dissect_context* ctx, const pdu_span& message)
{
    uint32_t w0 = word(ctx, message, 0);
    uint32_t w1 = word(ctx, message, 1);
    return {w0 >> 29,
            value_name_string(tipc_user_names, "unknown", (w0 >> 25) & 0xf),
            ((w0 >> 21) & 0xf) * 4,
            w0 & 0x1ffff,
            w1 >> 29,
            w1};
}

uint32_t zone(uint32_t address)
{
    return address >> 24;
}
uint32_t cluster(uint32_t address)
{
    return (address >> 12) & 0xfff;
}
uint32_t node(uint32_t address)
{
    return address & 0xfff;
}

void tipc_payload_print(dissect_context* ctx, const pdu_span& p)
{
    const tipc_common c = common_fields(ctx, p);
    uint32_t previous_node = word(ctx, p, 3);
    uint32_t origin_port = word(ctx, p, 4);
    uint32_t destination_port = word(ctx, p, 5);
    const char* type = value_name_string(tipc_message_type_names, "Unknown", c.message_type);
    if (c.header_length <= 6 * 4) {
        ctx->print(ctx, "TIPC v%u.0 %u.%u.%u:%u > %u, headerlength %u bytes, MessageSize %u bytes, %s, messageType %s",
                   c.version, zone(previous_node), cluster(previous_node), node(previous_node), origin_port,
                   destination_port, c.header_length, c.message_size, c.user, type);
        return;
    }
    uint32_t origin_node = word(ctx, p, 6);
    uint32_t destination_node = word(ctx, p, 7);
    ctx->print(ctx,
               "TIPC v%u.0 %u.%u.%u:%u > %u.%u.%u:%u, headerlength %u bytes, MessageSize %u bytes, %s, "
               "messageType %s",
               c.version, zone(origin_node), cluster(origin_node), node(origin_node), origin_port,
               zone(destination_node), cluster(destination_node), node(destination_node), destination_port,
               c.header_length, c.message_size, c.user, type);
    if (ctx->options.verbose) {
        uint32_t w2 = word(ctx, p, 2);
        ctx->print(ctx, "\n\tPrevious Node %u.%u.%u, Broadcast Ack %u, Link Ack %u, Link Sequence %u",
                   zone(previous_node), cluster(previous_node), node(previous_node), c.w1 & 0xffff, w2 >> 16,
                   w2 & 0xffff);
    }
}

// The summary line of the layouts that name two nodes and no ports.
void node_line_print(dissect_context* ctx, const tipc_common& c, uint32_t from, uint32_t to, const char* type)
{
    ctx->print(ctx, "TIPC v%u.0 %u.%u.%u > %u.%u.%u, headerlength %u bytes, MessageSize %u bytes, %s, messageType %s",
               c.version, zone(from), cluster(from), node(from), zone(to), cluster(to), node(to), c.header_length,
               c.message_size, c.user, type);
}

void tipc_internal_print(dissect_context* ctx, const pdu_span& p)
{
    const tipc_common c = common_fields(ctx, p);
    uint32_t origin_node = word(ctx, p, 6);
    uint32_t destination_node = word(ctx, p, 7);
    node_line_print(ctx, c, origin_node, destination_node,
                    value_name_string(tipc_message_type_names, "Unknown", c.message_type));
    ctx->print(ctx, " (0x%08x)", c.w1);
    if (!ctx->options.verbose)
        return;
    uint32_t w2 = word(ctx, p, 2);
    uint32_t previous_node = word(ctx, p, 3);
    uint32_t w4 = word(ctx, p, 4);
    uint32_t w5 = word(ctx, p, 5);
    uint32_t transport_sequence = word(ctx, p, 8);
    uint32_t w9 = word(ctx, p, 9);
    ctx->print(ctx,
               "\n\tPrevious Node %u.%u.%u, Session No. %u, Broadcast Ack %u, Sequence Gap %u,  Broadcast Gap "
               "After %u, Broadcast Gap To %u, Last Sent Packet No. %u, Next sent Packet No. %u, Transport "
               "Sequence %u, msg_count %u, Link Tolerance %u",
               zone(previous_node), cluster(previous_node), node(previous_node), w5 >> 16, c.w1 & 0xffff,
               (c.w1 >> 16) & 0x1fff, w2 >> 16, w2 & 0xffff, w4 >> 16, w4 & 0xffff, transport_sequence, w9 >> 16,
               w9 & 0xffff);
}

void tipc_link_config_print(dissect_context* ctx, const pdu_span& p)
{
    const tipc_common c = common_fields(ctx, p);
    uint32_t destination_domain = word(ctx, p, 2);
    uint32_t previous_node = word(ctx, p, 3);
    node_line_print(ctx, c, previous_node, destination_domain,
                    value_name_string(tipc_link_config_type_names, "Unknown", c.message_type));
    if (!ctx->options.verbose)
        return;
    uint32_t network_id = word(ctx, p, 4);
    uint32_t media_id = word(ctx, p, 5) & 0xff;
    ctx->print(ctx, "\n\tNodeSignature %u, network_id %u, media_id %u", c.w1 & 0xffff, network_id, media_id);
}

} // namespace

void tipc_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "tipc";
    const uint32_t w0 = word(ctx, pdu, 0);
    // A size beyond the frame leaves the frame's end in force.
    pdu_span message = pdu;
    (void)pdu.sub(w0 & 0x1ffff, &message);
    switch ((w0 >> 25) & 0xf) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 8:
    case 11:
        tipc_payload_print(ctx, message);
        break;
    case 5:
    case 6:
    case 7:
    case 10:
    case 12:
        tipc_internal_print(ctx, message);
        break;
    case 13:
        tipc_link_config_print(ctx, message);
        break;
    default:
        break;
    }
}
