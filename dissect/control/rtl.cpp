// The Realtek layer-2 protocols of ethertype 0x8899: each is named, and the
// remote control protocol (RRCP) is decoded.
#include "dissect/control/rtl.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

void rrcp_print(dissect_context* ctx, pdu_span pdu);

namespace
{

constexpr uint8_t rtl_rrcp_type = 0x01;

const value_name rtl_type_names[] = {
    {0x02, "REP"}, {0x03, "RLDP"}, {0x23, "RLDP"}, {0x04, "Realtek 8-byte DSA tag"}, {0, nullptr},
};

const value_name rrcp_opcode_names[] = {
    {0, "hello"},
    {1, "get"},
    {2, "set"},
    {0, nullptr},
};

constexpr uint8_t rrcp_reply_bit = 0x80;
constexpr uint8_t rrcp_opcode_mask = 0x7f;
constexpr uint8_t rrcp_hello = 0;
constexpr uint8_t rrcp_get = 1;
constexpr uint8_t rrcp_set = 2;

// The name of a type other than RRCP, or its number.
const char* rtl_type_name(uint8_t type)
{
    if (type >= 0x90 && type <= 0x9f)
        return "Realtek RTL8306 4-byte DSA tag";
    if (type >= 0xa0 && type <= 0xaf)
        return "Realtek RTL8366RB 4-byte DSA tag";
    return value_name_string(rtl_type_names, "Realtek unknown type 0x%02x", type);
}

} // namespace

// The fields are not printed in their order: each print asks both ends for
// the furthest byte it reads.
void rrcp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "rrcp";
    const uint8_t* p = pdu.p;
    if (!pdu.has(ctx, 2))
        return print_invalid_marker(ctx);
    const uint8_t second = p[1];
    const uint8_t opcode = second & rrcp_opcode_mask;
    const bool reply = (second & rrcp_reply_bit) != 0;
    ctx->print(ctx, "RRCP %s: %s", reply ? "reply" : "query",
               value_name_string(rrcp_opcode_names, "unknown opcode (0x%02x)", opcode));
    const bool register_access = opcode == rrcp_get || opcode == rrcp_set;
    if (register_access) {
        if (!pdu.has(ctx, 10))
            return print_invalid_marker(ctx);
        ctx->print(ctx, " addr=0x%04x, data=0x%08x", load_le_u16(p + 4), load_le_u32(p + 6));
    }
    if (!pdu.has(ctx, 4))
        return print_invalid_marker(ctx);
    ctx->print(ctx, ", auth=0x%04x", load_be_u16(p + 2));
    if (opcode == rrcp_hello && reply) {
        if (!pdu.has(ctx, 18))
            return print_invalid_marker(ctx);
        ctx->print(ctx, " downlink_port=%u, uplink_port=%u, uplink_mac=%s, vendor_id=%08x ,chip_id=%04x ", p[4], p[5],
                   etheraddr_string(ctx, p + 6), load_be_u32(p + 14), load_be_u16(p + 12));
    } else if (register_access) {
        if (!pdu.has(ctx, 18))
            return print_invalid_marker(ctx);
        ctx->print(ctx, ", cookie=0x%08x%08x ", load_be_u32(p + 14), load_be_u32(p + 10));
    }
}

void rtl_print(dissect_context* ctx, pdu_span pdu, const link_address_ref* source, const link_address_ref* destination)
{
    ctx->protocol_name = "rtl";
    if (source != nullptr && destination != nullptr)
        ctx->print(ctx, "%s > %s, ", source->to_text(ctx, source->address),
                   destination->to_text(ctx, destination->address));
    if (!pdu.has(ctx, 1))
        return print_invalid_marker(ctx);
    const uint8_t type = pdu.p[0];
    if (type == rtl_rrcp_type)
        return rrcp_print(ctx, pdu);
    ctx->print(ctx, "%s", rtl_type_name(type));
}
