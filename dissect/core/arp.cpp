// ARP, reverse and inverse ARP (RFC 826, 903, 2390) and ATM ARP (RFC 2225).
#include "dissect/core/arp.h"
#include "capture/registries/arp_hardware_types.h"
#include "capture/registries/ethertypes.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

namespace
{

constexpr value_name arp_op_names[] = {
    {1, "Request"},         {2, "Reply"},         {3, "Reverse Request"}, {4, "Reverse Reply"},
    {8, "Inverse Request"}, {9, "Inverse Reply"}, {10, "NACK Reply"},     {0, nullptr},
};

constexpr value_name arp_hardware_names[] = {
#define ARP_HARDWARE(identifier, number, name) {(number), (name)},
#define ARP_HARDWARE_UNNAMED(identifier, number)
#include "capture/registries/arp_hardware_types.def"
    {0, nullptr},
};

constexpr uint32_t link_kind_ethernet = 0;
constexpr uint32_t link_kind_q922 = 1;
constexpr uint32_t link_kind_hex = 3;

enum arp_op : uint16_t {
    op_request = 1,
    op_reply = 2,
    op_reverse_request = 3,
    op_reverse_reply = 4,
    op_inverse_request = 8,
    op_inverse_reply = 9,
    op_nack = 10,
};

bool is_ipv4_protocol(uint16_t protocol)
{
    // 0x1000 is the trailer-encapsulated IP that some old hosts announce.
    return protocol == ethertype_ipv4 || protocol == ethertype_trail;
}

const char* hardware_name(uint16_t hardware)
{
    return value_name_string(arp_hardware_names, "Unknown Hardware (%u)", hardware);
}

const char* protocol_name_of(uint16_t protocol)
{
    return value_name_string(ethertype_names, "Unknown Protocol (0x%04x)", protocol);
}

const char* op_name(uint16_t op)
{
    return value_name_string(arp_op_names, "Unknown (%u)", op);
}

// Offsets of the variable fields of an ARP packet. The printers below load
// them: the frame's span has been asked for every address first.
struct arp_layout {
    uint16_t protocol;
    uint8_t hardware_length;
    uint8_t protocol_length;
    uint32_t link_kind;
    const uint8_t* sender_hardware;
    const uint8_t* sender_protocol;
    const uint8_t* target_hardware;
    const uint8_t* target_protocol;
};

void print_arp_proto_addr(dissect_context* ctx, const arp_layout& arp, const uint8_t* address)
{
    if (!is_ipv4_protocol(arp.protocol))
        ctx->print(ctx, "<wrong proto type>");
    else if (arp.protocol_length != 4)
        ctx->print(ctx, "<wrong len>");
    else
        print_string(ctx, ipaddr_string(ctx, address));
}

void print_arp_source_proto_addr(dissect_context* ctx, const arp_layout& arp)
{
    print_arp_proto_addr(ctx, arp, arp.sender_protocol);
}

void print_arp_target_proto_addr(dissect_context* ctx, const arp_layout& arp)
{
    print_arp_proto_addr(ctx, arp, arp.target_protocol);
}

const char* hardware_address_text(dissect_context* ctx, const arp_layout& arp, const uint8_t* address)
{
    return linkaddr_string(ctx, address, arp.link_kind, arp.hardware_length);
}

bool arp_hw_addr_nonzero(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes[i] != 0)
            return true;
    }
    return false;
}

// ATM ARP: numbers and subaddresses of their own lengths on both sides.
struct atmarp_layout {
    uint16_t protocol;
    uint8_t sender_protocol_length;
    uint8_t target_protocol_length;
    const uint8_t* sender_number;
    uint8_t sender_number_length;
    const uint8_t* sender_subaddress;
    uint8_t sender_subaddress_length;
    const uint8_t* sender_protocol;
    const uint8_t* target_number;
    uint8_t target_number_length;
    const uint8_t* target_subaddress;
    uint8_t target_subaddress_length;
    const uint8_t* target_protocol;
};

void print_atm_address(dissect_context* ctx, const uint8_t* number, uint32_t number_length, const uint8_t* subaddress,
                       uint32_t subaddress_length)
{
    if (number_length == 0) {
        ctx->print(ctx, "<No address>");
        return;
    }
    ctx->print(ctx, "%s", linkaddr_string(ctx, number, link_kind_hex, number_length));
    if (subaddress_length != 0)
        ctx->print(ctx, ",%s", linkaddr_string(ctx, subaddress, link_kind_hex, subaddress_length));
}

void print_atmarp_source_proto_addr(dissect_context* ctx, const atmarp_layout& arp)
{
    if (!is_ipv4_protocol(arp.protocol))
        ctx->print(ctx, "<wrong proto type>");
    else if (arp.sender_protocol_length != 4)
        ctx->print(ctx, "<wrong splen>");
    else
        ctx->print(ctx, "%s", ipaddr_string(ctx, arp.sender_protocol));
}

void print_atmarp_target_proto_addr(dissect_context* ctx, const atmarp_layout& arp)
{
    if (!is_ipv4_protocol(arp.protocol))
        ctx->print(ctx, "<wrong proto type>");
    else if (arp.target_protocol_length != 4)
        ctx->print(ctx, "<wrong tplen>");
    else
        ctx->print(ctx, "%s", ipaddr_string(ctx, arp.target_protocol));
}

void print_atmarp_sender(dissect_context* ctx, const atmarp_layout& arp)
{
    print_atm_address(ctx, arp.sender_number, arp.sender_number_length, arp.sender_subaddress,
                      arp.sender_subaddress_length);
}

void print_atmarp_target(dissect_context* ctx, const atmarp_layout& arp)
{
    print_atm_address(ctx, arp.target_number, arp.target_number_length, arp.target_subaddress,
                      arp.target_subaddress_length);
}

void atmarp_print(dissect_context* ctx, pdu_span frame)
{
    const uint8_t* p = frame.p;
    const uint32_t length = frame.left;
    // The fixed part and the addresses its lengths declare lie within the
    // frame, or the message is malformed: none is read from what follows.
    if (!frame.has(ctx, 12))
        return print_invalid_marker(ctx);
    const uint16_t hardware = load_be_u16(p);
    atmarp_layout arp{};
    arp.protocol = load_be_u16(p + 2);
    const uint16_t op = load_be_u16(p + 6);
    arp.sender_number_length = p[4] & 0x3f;
    arp.sender_subaddress_length = p[5] & 0x3f;
    arp.sender_protocol_length = p[8];
    arp.target_number_length = p[9] & 0x3f;
    arp.target_subaddress_length = p[10] & 0x3f;
    arp.target_protocol_length = p[11];

    // Offsets stay small (at most 12 + 4 * 63 + 2 * 255), so they are formed
    // only once the last field is known to be captured.
    const uint32_t sender_number = 12;
    const uint32_t sender_subaddress = sender_number + arp.sender_number_length;
    const uint32_t sender_protocol = sender_subaddress + arp.sender_subaddress_length;
    const uint32_t target_number = sender_protocol + arp.sender_protocol_length;
    const uint32_t target_subaddress = target_number + arp.target_number_length;
    const uint32_t target_protocol = target_subaddress + arp.target_subaddress_length;
    if (!frame.has(ctx, target_protocol + arp.target_protocol_length))
        return print_invalid_marker(ctx);
    arp.sender_number = p + sender_number;
    arp.sender_subaddress = p + sender_subaddress;
    arp.sender_protocol = p + sender_protocol;
    arp.target_number = p + target_number;
    arp.target_subaddress = p + target_subaddress;
    arp.target_protocol = p + target_protocol;

    if (!ctx->options.print_link_header)
        ctx->print(ctx, "ARP, ");
    if (!is_ipv4_protocol(arp.protocol) || arp.sender_protocol_length != 4 || arp.target_protocol_length != 4 ||
        ctx->options.verbose) {
        ctx->print(ctx, "%s, %s (len %u/%u)", hardware_name(hardware), protocol_name_of(arp.protocol),
                   arp.sender_protocol_length, arp.target_protocol_length);
        if (!ctx->options.verbose) {
            ctx->print(ctx, ", length %u", length);
            return;
        }
    }
    ctx->print(ctx, "%s%s ", ctx->options.verbose ? ", " : "", op_name(op));

    switch (op) {
    case op_request:
        ctx->print(ctx, "who-has ");
        print_atmarp_target_proto_addr(ctx, arp);
        if (arp.target_number_length != 0) {
            ctx->print(ctx, " (");
            print_atmarp_target(ctx, arp);
            ctx->print(ctx, ")");
        }
        ctx->print(ctx, " tell ");
        print_atmarp_source_proto_addr(ctx, arp);
        break;
    case op_reply:
        print_atmarp_source_proto_addr(ctx, arp);
        ctx->print(ctx, " is-at ");
        print_atmarp_sender(ctx, arp);
        break;
    case op_inverse_request:
        ctx->print(ctx, "who-is ");
        print_atmarp_target(ctx, arp);
        ctx->print(ctx, " tell ");
        print_atmarp_sender(ctx, arp);
        break;
    case op_inverse_reply:
        print_atmarp_sender(ctx, arp);
        ctx->print(ctx, " at ");
        print_atmarp_source_proto_addr(ctx, arp);
        break;
    case op_nack:
        ctx->print(ctx, "for ");
        print_atmarp_source_proto_addr(ctx, arp);
        break;
    default:
        // As in arp_print, all that is captured.
        ctx->default_print(ctx, p, bytes_available_after(ctx, p));
        return;
    }
    print_length_field(ctx, length);
}

} // namespace

void arp_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "arp";
    const uint8_t* p = frame.p;
    const uint32_t length = frame.left;
    // As for ATM ARP: the fixed part and the addresses lie within the frame.
    if (!frame.has(ctx, 8))
        return print_invalid_marker(ctx);
    const uint16_t hardware = load_be_u16(p);
    if (hardware == arp_hardware_atm) {
        atmarp_print(ctx, frame);
        return;
    }

    arp_layout arp{};
    arp.protocol = load_be_u16(p + 2);
    arp.hardware_length = p[4];
    arp.protocol_length = p[5];
    const uint16_t op = load_be_u16(p + 6);
    arp.link_kind = hardware == arp_hardware_frame_relay ? link_kind_q922 : link_kind_ethernet;

    const uint32_t target_protocol = 8 + 2u * arp.hardware_length + arp.protocol_length;
    if (!frame.has(ctx, target_protocol + arp.protocol_length))
        return print_invalid_marker(ctx);
    arp.sender_hardware = p + 8;
    arp.sender_protocol = arp.sender_hardware + arp.hardware_length;
    arp.target_hardware = arp.sender_protocol + arp.protocol_length;
    arp.target_protocol = p + target_protocol;

    if (!ctx->options.print_link_header)
        print_literal(ctx, "ARP, ");
    if (!is_ipv4_protocol(arp.protocol) || arp.protocol_length != 4 || arp.hardware_length == 0 ||
        ctx->options.verbose) {
        ctx->print(ctx, "%s (len %u), %s (len %u)", hardware_name(hardware), arp.hardware_length,
                   protocol_name_of(arp.protocol), arp.protocol_length);
        if (!ctx->options.verbose) {
            print_length_field(ctx, length);
            return;
        }
    }
    if (ctx->options.verbose)
        print_literal(ctx, ", ");
    print_string(ctx, op_name(op));
    print_char(ctx, ' ');

    switch (op) {
    case op_request:
        print_literal(ctx, "who-has ");
        print_arp_target_proto_addr(ctx, arp);
        if (arp_hw_addr_nonzero(arp.target_hardware, arp.hardware_length))
            ctx->print(ctx, " (%s)", hardware_address_text(ctx, arp, arp.target_hardware));
        print_literal(ctx, " tell ");
        print_arp_source_proto_addr(ctx, arp);
        break;
    case op_reply: {
        print_arp_source_proto_addr(ctx, arp);
        const char* hardware_text = hardware_address_text(ctx, arp, arp.sender_hardware);
        print_literal(ctx, " is-at ");
        print_string(ctx, hardware_text);
        break;
    }
    case op_reverse_request:
    case op_inverse_request:
        ctx->print(ctx, "who-is %s", hardware_address_text(ctx, arp, arp.target_hardware));
        ctx->print(ctx, " tell %s", hardware_address_text(ctx, arp, arp.sender_hardware));
        break;
    case op_reverse_reply:
        ctx->print(ctx, "%s at ", hardware_address_text(ctx, arp, arp.target_hardware));
        print_arp_target_proto_addr(ctx, arp);
        break;
    case op_inverse_reply:
        ctx->print(ctx, "%s at ", hardware_address_text(ctx, arp, arp.sender_hardware));
        print_arp_source_proto_addr(ctx, arp);
        break;
    default:
        // All that is captured, as the addresses were read: the length
        // handed in does not end it.
        ctx->default_print(ctx, p, bytes_available_after(ctx, p));
        return;
    }
    ctx->print(ctx, ", length %u", length);
}
