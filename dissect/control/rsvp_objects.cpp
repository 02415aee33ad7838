// RSVP object classes: sessions, hops, flowspecs and filterspecs with
// their Integrated Services parameters, MPLS-TE and GMPLS objects, refresh
// reduction and the Generalized UNI.

#include "dissect/control/rsvp_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

namespace
{

using outcome = rsvp_outcome;

const value_name rsvp_style_names[] = {
    {17, "Wildcard Filter"},
    {10, "Fixed Filter"},
    {18, "Shared Explicit"},
    {0, nullptr},
};

const value_name rsvp_intserv_service_names[] = {
    {1, "Default/Global Information"},
    {2, "Guaranteed Service"},
    {5, "Controlled Load"},
    {0, nullptr},
};

const value_name rsvp_intserv_parameter_names[] = {
    {4, "IS hop cnt"},
    {6, "Path b/w estimate"},
    {8, "Minimum path latency"},
    {10, "Composed MTU"},
    {127, "Token Bucket TSpec"},
    {130, "Guaranteed Service RSpec"},
    {133, "End-to-end composed value for C"},
    {134, "End-to-end composed value for D"},
    {135, "Since-last-reshaping point composed C"},
    {136, "Since-last-reshaping point composed D"},
    {0, nullptr},
};

const value_name rsvp_error_code_names[] = {
    {24, "Routing Problem"},          {25, "Notify Error"}, {28, "Diffserv TE Error"},
    {125, "Diffserv TE Error (Old)"}, {0, nullptr},
};

const value_name rsvp_routing_problem_names[] = {
    {1, "Bad EXPLICIT_ROUTE object"},
    {2, "Bad strict node"},
    {3, "Bad loose node"},
    {4, "Bad initial subobject"},
    {5, "No route available toward destination"},
    {6, "Unacceptable label value"},
    {7, "RRO indicated routing loops"},
    {8, "non-RSVP-capable router in the path"},
    {9, "MPLS label allocation failure"},
    {10, "Unsupported L3PID"},
    {0, nullptr},
};

const value_name rsvp_diffserv_te_error_names[] = {
    {1, "Unexpected CT object"},
    {2, "Unsupported CT"},
    {3, "Invalid CT value"},
    {4, "CT/setup priority do not form a configured TE-Class"},
    {5, "CT/holding priority do not form a configured TE-Class"},
    {6, "CT/setup priority and CT/holding priority do not form a configured TE-Class"},
    {7, "Inconsistency between signaled PSC and signaled CT"},
    {8, "Inconsistency between signaled PHBs and signaled CT"},
    {0, nullptr},
};

const value_name rsvp_ero_subobject_names[] = {
    {0, "Reserved"},
    {1, "IPv4 prefix"},
    {2, "IPv6 prefix"},
    {3, "Label"},
    {32, "Autonomous system number"},
    {64, "MPLS label switched path termination"},
    {0, nullptr},
};

const value_name rsvp_rro_ipv4_flag_names[] = {
    {1, "Local protection available"},
    {2, "Local protection in use"},
    {4, "Bandwidth protection"},
    {8, "Node protection"},
    {0, nullptr},
};

const value_name rsvp_label_subobject_flag_names[] = {
    {1, "Global"},
    {0, nullptr},
};

const value_name rsvp_session_attribute_flag_names[] = {
    {1, "Local Protection"},     {2, "Label Recording"},  {4, "SE Style"},
    {8, "Bandwidth protection"}, {16, "Node protection"}, {0, nullptr},
};

const value_name rsvp_property_tlv_names[] = {
    {1, "Cos"}, {2, "Metric 1"}, {4, "Metric 2"}, {8, "CCC Status"}, {16, "Path Type"}, {0, nullptr},
};

const value_name rsvp_admin_status_flag_names[] = {
    {0x80000000, "Reflect"}, {4, "Testing"}, {2, "Admin-down"}, {1, "Delete-in-progress"}, {0, nullptr},
};

const value_name rsvp_label_set_action_names[] = {
    {0, "Inclusive list"}, {1, "Exclusive list"}, {2, "Inclusive range"}, {3, "Exclusive range"}, {0, nullptr},
};

const value_name rsvp_gen_uni_subobject_names[] = {
    {1, "Source TNA address"}, {2, "Destination TNA address"}, {3, "Diversity"},
    {4, "Egress label"},       {5, "Service level"},           {0, nullptr},
};

const value_name rsvp_capability_flag_names[] = {
    {4, "RecoveryPath Transmit Enabled"},
    {2, "RecoveryPath Desired"},
    {1, "RecoveryPath Srefresh Capable"},
    {0, nullptr},
};

outcome session_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    const uint8_t* b = body.p;
    switch (c_type) {
    case 1:
        if (!body.has(ctx, 8))
            return outcome::too_short;
        ctx->print(ctx, "%s  IPv4 DestAddress: %s, Protocol ID: 0x%02x", indent, ipaddr_string(ctx, b), b[4]);
        ctx->print(ctx, "%s  Flags: [0x%02x], DestPort %u", indent, b[5], load_be_u16(b + 6));
        return outcome::decoded;
    case 2:
        if (!body.has(ctx, 20))
            return outcome::too_short;
        ctx->print(ctx, "%s  IPv6 DestAddress: %s, Protocol ID: 0x%02x", indent, ip6addr_string(ctx, b), b[16]);
        ctx->print(ctx, "%s  Flags: [0x%02x], DestPort %u", indent, b[17], load_be_u16(b + 18));
        return outcome::decoded;
    case 7:
    case 11:
        if (!body.has(ctx, 12))
            return outcome::too_short;
        ctx->print(ctx, "%s  IPv4 Tunnel EndPoint: %s, Tunnel ID: 0x%04x, Extended Tunnel ID: %s", indent,
                   ipaddr_string(ctx, b), load_be_u16(b + 6), ipaddr_string(ctx, b + 8));
        return outcome::decoded;
    case 8:
        if (!body.has(ctx, 36))
            return outcome::too_short;
        ctx->print(ctx, "%s  IPv6 Tunnel EndPoint: %s, Tunnel ID: 0x%04x, Extended Tunnel ID: %s", indent,
                   ip6addr_string(ctx, b), load_be_u16(b + 18), ip6addr_string(ctx, b + 20));
        return outcome::decoded;
    case 13:
        if (!body.has(ctx, 12))
            return outcome::too_short;
        ctx->print(ctx, "%s  IPv4 P2MP LSP ID: %s, Tunnel ID: 0x%04x, Extended Tunnel ID: %s", indent,
                   ipaddr_string(ctx, b), load_be_u16(b + 6), ipaddr_string(ctx, b + 8));
        return outcome::decoded;
    case 14:
        if (!body.has(ctx, 24))
            return outcome::too_short;
        ctx->print(ctx, "%s  IPv6 P2MP LSP ID: 0x%08x, Tunnel ID: 0x%04x, Extended Tunnel ID: %s", indent,
                   load_be_u32(b), load_be_u16(b + 6), ip6addr_string(ctx, b + 8));
        return outcome::decoded;
    default:
        return outcome::hex_dump;
    }
}

outcome hop_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    const uint8_t* b = body.p;
    switch (c_type) {
    case 1:
    case 3:
        if (!body.has(ctx, 8))
            return outcome::too_short;
        ctx->print(ctx, "%s  Previous/Next Interface: %s, Logical Interface Handle: 0x%08x", indent,
                   ipaddr_string(ctx, b), load_be_u32(b + 4));
        return body.left > 8 ? outcome::hex_dump : outcome::decoded;
    case 2:
    case 4:
        if (!body.has(ctx, 20))
            return outcome::too_short;
        ctx->print(ctx, "%s  Previous/Next Interface: %s, Logical Interface Handle: 0x%08x", indent,
                   ip6addr_string(ctx, b), load_be_u32(b + 16));
        return outcome::hex_dump;
    default:
        return outcome::hex_dump;
    }
}

outcome time_values_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    const uint8_t* b = body.take(ctx, 4);
    if (b == nullptr)
        return outcome::too_short;
    ctx->print(ctx, "%s  Refresh Period: %ums", indent, load_be_u32(b));
    return outcome::decoded;
}

void error_value_print(dissect_context* ctx, const value_name* names, uint32_t value)
{
    ctx->print(ctx, ", Error Value: %s (%u)", value_name_string(names, "unknown", value), value);
}

outcome error_spec_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    const bool ipv6 = c_type == 2 || c_type == 4;
    if (!ipv6 && c_type != 1 && c_type != 3)
        return outcome::hex_dump;
    const uint32_t address_length = ipv6 ? 16 : 4;
    const uint8_t* b = body.take(ctx, address_length + 4);
    if (b == nullptr)
        return outcome::too_short;
    const uint8_t* rest = b + address_length;
    const uint8_t code = rest[1];
    const uint16_t value = load_be_u16(rest + 2);
    ctx->print(ctx, "%s  Error Node Address: %s, Flags: [0x%02x]%s  Error Code: %s (%u)", indent,
               ipv6 ? ip6addr_string(ctx, b) : ipaddr_string(ctx, b), rest[0], indent,
               value_name_string(rsvp_error_code_names, "unknown", code), code);
    // The IPv6 forms name only routing problems.
    if (code == 24)
        error_value_print(ctx, rsvp_routing_problem_names, value);
    else if (!ipv6 && (code == 28 || code == 125))
        error_value_print(ctx, rsvp_diffserv_te_error_names, value);
    else if (!ipv6)
        ctx->print(ctx, ", Unknown Error Value (%u)", value);
    return outcome::decoded;
}

outcome style_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    const uint8_t* b = body.take(ctx, 4);
    if (b == nullptr)
        return outcome::too_short;
    ctx->print(ctx, "%s  Reservation Style: %s, Flags: [0x%02x]", indent,
               value_name_string(rsvp_style_names, "Unknown", load_be_u24(b + 1)), b[0]);
    return outcome::decoded;
}

outcome intserv_print_body(dissect_context* ctx, const char* indent, const uint8_t* header, pdu_span rest)
{
    const uint32_t overall = load_be_u16(header + 2) * 4u;
    ctx->print(ctx, "%s  Msg-Version: %u, length: %u", indent, header[0] >> 4, overall);
    // Services are held to the overall length, parameters to their service;
    // each is held to the object's body as well. Bytes of the body that the
    // overall length leaves out are not read as services.
    pdu_span services = rest;
    (void)rest.sub(overall < rest.left ? overall : rest.left, &services); // held to the body, so it fits
    pdu_span params = services;
    while (const uint8_t* head = services.take(ctx, 4)) {
        const uint8_t service = head[0];
        const uint32_t service_length = load_be_u16(head + 2) * 4u;
        ctx->print(ctx, "%s  Service Type: %s (%u), break bit %sset, Service length: %u", indent,
                   value_name_string(rsvp_intserv_service_names, "unknown", service), service,
                   (head[1] & 0x80) ? "" : "not ", service_length);
        const uint32_t held = service_length < services.left ? service_length : services.left;
        (void)services.sub(held, &params); // held to what is left, so it fits
        // A parameter that does not fit ends its service; the next service
        // starts at this one's end.
        while (params.left >= 4) {
            if (rsvp_intserv_param_print(ctx, params) == 0)
                break;
        }
    }
    if (rest.left != 0)
        print_invalid_marker(ctx);
    return outcome::decoded;
}

outcome intserv_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 2)
        return outcome::hex_dump;
    const uint8_t* header = body.take(ctx, 4);
    if (header == nullptr)
        return outcome::too_short;
    return print_nested(ctx, [&] { return intserv_print_body(ctx, indent, header, body); });
}

outcome filter_spec_common(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body,
                           bool sender_template)
{
    const uint8_t* b = body.p;
    switch (c_type) {
    case 1:
        if (!body.has(ctx, 8))
            return outcome::too_short;
        ctx->print(ctx, "%s  Source Address: %s, Source Port: %u", indent, ipaddr_string(ctx, b), load_be_u16(b + 6));
        return outcome::decoded;
    case 2:
        if (!body.has(ctx, 20))
            return outcome::too_short;
        ctx->print(ctx, "%s  Source Address: %s, Source Port: %u", indent, ip6addr_string(ctx, b), load_be_u16(b + 18));
        return outcome::decoded;
    case 7:
        if (!body.has(ctx, 8))
            return outcome::too_short;
        ctx->print(ctx,
                   sender_template ? "%s  IPv4 Tunnel Sender Address: %s, LSP-ID: 0x%04x"
                                   : "%s  Source Address: %s, LSP-ID: 0x%04x",
                   indent, ipaddr_string(ctx, b), load_be_u16(b + 6));
        return outcome::decoded;
    case 12:
        if (!body.has(ctx, 16))
            return outcome::too_short;
        ctx->print(ctx,
                   "%s  IPv4 Tunnel Sender Address: %s, LSP ID: 0x%04x%s  Sub-Group Originator ID: %s, "
                   "Sub-Group ID: 0x%04x",
                   indent, ipaddr_string(ctx, b), load_be_u16(b + 6), indent, ipaddr_string(ctx, b + 8),
                   load_be_u16(b + 12));
        return outcome::decoded;
    case 13:
        if (!body.has(ctx, 40))
            return outcome::too_short;
        ctx->print(ctx,
                   "%s  IPv6 Tunnel Sender Address: %s, LSP ID: 0x%04x%s  Sub-Group Originator ID: %s, "
                   "Sub-Group ID: 0x%04x",
                   indent, ip6addr_string(ctx, b), load_be_u16(b + 18), indent, ip6addr_string(ctx, b + 20),
                   load_be_u16(b + 38));
        return outcome::decoded;
    default:
        break;
    }
    if (sender_template)
        return outcome::hex_dump;
    switch (c_type) {
    case 3:
        if (!body.has(ctx, 20))
            return outcome::too_short;
        ctx->print(ctx, "%s  Source Address: %s, Flow Label: %u", indent, ip6addr_string(ctx, b), load_be_u24(b + 17));
        return outcome::decoded;
    case 8:
        if (!body.has(ctx, 20))
            return outcome::too_short;
        ctx->print(ctx, "%s  Source Address: %s, LSP-ID: 0x%04x", indent, ip6addr_string(ctx, b), load_be_u16(b + 18));
        return outcome::decoded;
    default:
        return outcome::hex_dump;
    }
}

outcome filter_spec_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    return filter_spec_common(ctx, indent, c_type, body, false);
}

outcome sender_template_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    return filter_spec_common(ctx, indent, c_type, body, true);
}

// Objects that carry one IPv4 (C-type 1) or IPv6 (C-type 2) address at 0.
outcome address_object_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body,
                             const char* ipv4_format, const char* ipv6_format)
{
    const uint8_t* b = body.p;
    if (c_type == 1) {
        if (!body.has(ctx, 4))
            return outcome::too_short;
        ctx->print(ctx, ipv4_format, indent, ipaddr_string(ctx, b));
        return outcome::decoded;
    }
    if (c_type == 2) {
        if (!body.has(ctx, 16))
            return outcome::too_short;
        ctx->print(ctx, ipv6_format, indent, ip6addr_string(ctx, b));
        return outcome::decoded;
    }
    return outcome::hex_dump;
}

outcome confirm_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    return address_object_print(ctx, indent, c_type, body, "%s  IPv4 Receiver Address: %s",
                                "%s  IPv6 Receiver Address: %s");
}

outcome sub_lsp_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    return address_object_print(ctx, indent, c_type, body, "%s  Sub-LSP destination address: %s",
                                "%s  Sub-LSP destination address: %s");
}

outcome notify_request_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    return address_object_print(ctx, indent, c_type, body, "%s  IPv4 Notify Node Address: %s",
                                "%s  IPv6 Notify Node Address: %s");
}

outcome label_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    const uint8_t* b = body.p;
    switch (c_type) {
    case 1: {
        uint32_t label;
        while (body.read_be_u32(ctx, &label))
            ctx->print(ctx, "%s  Label: %u", indent, label);
        return outcome::decoded;
    }
    case 2:
        if (!body.has(ctx, 4))
            return outcome::too_short;
        ctx->print(ctx, "%s  Generalized Label: %u", indent, load_be_u32(b));
        return outcome::decoded;
    case 3:
        if (!body.has(ctx, 12))
            return outcome::too_short;
        ctx->print(ctx, "%s  Waveband ID: %u%s  Start Label: %u, Stop Label: %u", indent, load_be_u32(b), indent,
                   load_be_u32(b + 4), load_be_u32(b + 8));
        return outcome::decoded;
    default:
        return outcome::hex_dump;
    }
}

void l3_protocol_print(dissect_context* ctx, const char* indent, uint16_t protocol)
{
    ctx->print(ctx, "%s  L3 Protocol ID: %s", indent,
               value_name_string(ethertype_names, "Unknown Protocol (0x%04x)", protocol));
}

outcome label_request_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    const uint8_t* b = body.p;
    switch (c_type) {
    case 1: {
        uint32_t word;
        while (body.read_be_u32(ctx, &word))
            l3_protocol_print(ctx, indent, word & 0xffff);
        return outcome::decoded;
    }
    case 2:
        if (!body.has(ctx, 12))
            return outcome::too_short;
        l3_protocol_print(ctx, indent, load_be_u16(b + 2));
        ctx->print(ctx, ",%s merge capability", (b[4] & 0x80) ? "" : "no");
        ctx->print(ctx, "%s  Minimum VPI/VCI: %u/%u", indent, load_be_u16(b + 4) & 0xfffu, load_be_u16(b + 6));
        ctx->print(ctx, "%s  Maximum VPI/VCI: %u/%u", indent, load_be_u16(b + 8) & 0xfffu, load_be_u16(b + 10));
        return outcome::decoded;
    case 3: {
        if (!body.has(ctx, 12))
            return outcome::too_short;
        l3_protocol_print(ctx, indent, load_be_u16(b + 2));
        const uint32_t dlci_length = (load_be_u16(b + 4) >> 7) & 3;
        ctx->print(ctx, "%s  Minimum/Maximum DLCI: %u/%u, %s%s bit DLCI", indent, load_be_u32(b + 4) & 0x7fffff,
                   load_be_u32(b + 8) & 0x7fffff, dlci_length == 0 ? "10" : "", dlci_length == 2 ? "23" : "");
        return outcome::decoded;
    }
    case 4: {
        if (!body.has(ctx, 4))
            return outcome::too_short;
        const uint8_t encoding = b[0];
        const uint8_t switching = b[1];
        const uint16_t payload = load_be_u16(b + 2);
        ctx->print(ctx, "%s  LSP Encoding Type: %s (%u)", indent,
                   value_name_string(gmpls_encoding_names, "Unknown", encoding), encoding);
        ctx->print(ctx, "%s  Switching Type: %s (%u), Payload ID: %s (0x%04x)", indent,
                   value_name_string(gmpls_switch_cap_names, "Unknown", switching), switching,
                   value_name_string(gmpls_payload_id_names, "Unknown", payload), payload);
        return outcome::decoded;
    }
    default:
        return outcome::hex_dump;
    }
}

outcome route_print_body(dissect_context* ctx, const char* indent, pdu_span subobjects)
{
    pdu_span subobject;
    while (subobjects.left >= 4) {
        const uint8_t* p = subobjects.p;
        if (!subobjects.available(ctx, 4))
            return outcome::truncated;
        const uint8_t type = p[0] & 0x7f;
        const uint32_t sub_length = p[1];
        ctx->print(ctx, "%s  Subobject Type: %s, length %u", indent,
                   value_name_string(rsvp_ero_subobject_names, "Unknown %u", type), sub_length);
        if (!subobjects.sub(sub_length, &subobject)) {
            ctx->print(ctx, "%s  ERROR: ERO subobject length > object length", indent);
            return outcome::decoded;
        }
        if (sub_length == 0) {
            ctx->print(ctx, "%s  ERROR: zero length ERO subtype", indent);
            return outcome::decoded;
        }
        if (type == 1 || type == 3) {
            if (sub_length != 8) {
                ctx->print(ctx, " ERROR: length != 8");
                return outcome::invalid;
            }
            if (!subobject.available(ctx, 8))
                return outcome::truncated;
        }
        if (type == 1) {
            const uint8_t prefix_length = p[6];
            if (prefix_length != 32) {
                ctx->print(ctx, " ERROR: Prefix length %u != 32", prefix_length);
                return outcome::invalid;
            }
            ctx->print(ctx, ", %s, %s/%u, Flags: [%s]", (p[0] & 0x80) ? "Loose" : "Strict", ipaddr_string(ctx, p + 2),
                       prefix_length, flag_names_string(rsvp_rro_ipv4_flag_names, "none", p[7]));
        } else if (type == 3) {
            ctx->print(ctx, ", Flags: [%s] (%#x), Class-Type: %s (%u), %u",
                       flag_names_string(rsvp_label_subobject_flag_names, "none", p[2]), p[2],
                       value_name_string(rsvp_class_type_names, "Unknown", 21u << 8 | p[3]), p[3], load_be_u32(p + 4));
        }
    }
    return outcome::decoded;
}

outcome route_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    return print_nested(ctx, [&] { return route_print_body(ctx, indent, body); });
}

outcome hello_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1 && c_type != 2)
        return outcome::hex_dump;
    const uint8_t* b = body.take(ctx, 8);
    if (b == nullptr)
        return outcome::too_short;
    ctx->print(ctx, "%s  Source Instance: 0x%08x, Destination Instance: 0x%08x", indent, load_be_u32(b),
               load_be_u32(b + 4));
    return outcome::decoded;
}

outcome message_id_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1 && c_type != 2)
        return outcome::hex_dump;
    const uint8_t* header = body.take(ctx, 4);
    if (header == nullptr)
        return outcome::too_short;
    ctx->print(ctx, "%s  Flags [0x%02x], epoch: %u", indent, header[0], load_be_u24(header + 1));
    uint32_t id;
    while (body.read_be_u32(ctx, &id))
        ctx->print(ctx, "%s    Message-ID 0x%08x (%u)", indent, id, id);
    return outcome::decoded;
}

outcome label_set_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    const uint8_t* header = body.take(ctx, 4);
    if (header == nullptr)
        return outcome::too_short;
    const uint8_t action = header[0];
    ctx->print(ctx, "%s  Action: %s (%u), Label type: %u", indent,
               value_name_string(rsvp_label_set_action_names, "Unknown", action), action, header[3] & 0x7fu);
    uint32_t label;
    if (action == 2 || action == 3) {
        uint32_t end;
        if (!body.read_be_u32(ctx, &label) || !body.read_be_u32(ctx, &end))
            return outcome::too_short;
        ctx->print(ctx, "%s  Start range: %u, End range: %u", indent, label, end);
        return outcome::decoded;
    }
    for (uint32_t number = 1; body.read_be_u32(ctx, &label); ++number)
        ctx->print(ctx, "%s  Subchannel #%u: %u", indent, number, label);
    return outcome::decoded;
}

outcome detour_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 7)
        return outcome::hex_dump;
    while (const uint8_t* pair = body.take(ctx, 8))
        ctx->print(ctx, "%s  PLR-ID: %s, Avoid-Node-ID: %s", indent, ipaddr_string(ctx, pair),
                   ipaddr_string(ctx, pair + 4));
    return outcome::decoded;
}

outcome class_type_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    const uint8_t* b = body.take(ctx, 4);
    if (b == nullptr)
        return outcome::too_short;
    ctx->print(ctx, "%s  CT: %u", indent, load_be_u32(b) & 0x7);
    return outcome::decoded;
}

outcome restart_capability_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    const uint8_t* b = body.take(ctx, 8);
    if (b == nullptr)
        return outcome::too_short;
    ctx->print(ctx, "%s  Restart  Time: %ums, Recovery Time: %ums", indent, load_be_u32(b), load_be_u32(b + 4));
    return outcome::decoded;
}

outcome capability_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    const uint8_t* b = body.take(ctx, 4);
    if (b == nullptr)
        return outcome::too_short;
    const uint32_t value = load_be_u32(b);
    if (value > 7)
        ctx->print(ctx, "%s  [reserved=0x%08x must be zero]", indent, value & ~7u);
    ctx->print(ctx, "%s  Flags: [%s]", indent, flag_names_string(rsvp_capability_flag_names, "none", value & 7));
    return outcome::decoded;
}

outcome admin_status_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    const uint8_t* b = body.take(ctx, 4);
    if (b == nullptr)
        return outcome::too_short;
    ctx->print(ctx, "%s  Flags [%s]", indent, flag_names_string(rsvp_admin_status_flag_names, "none", load_be_u32(b)));
    return outcome::decoded;
}

outcome properties_print_body(dissect_context* ctx, const char* indent, const uint8_t* header, pdu_span tlvs)
{
    const uint32_t padding = load_be_u16(header + 2);
    ctx->print(ctx, "%s  TLV count: %u, padding bytes: %u", indent, load_be_u16(header), padding);
    pdu_span tlv;
    // The padding at the end holds no TLV. A TLV's length counts its own
    // two header bytes, which print before the length is held to the object.
    while (tlvs.fits(padding + 2u)) {
        const uint8_t type = tlvs.p[0];
        const uint32_t tlv_length = tlvs.p[1];
        ctx->print(ctx, "%s    %s TLV (0x%02x), length: %u", indent,
                   value_name_string(rsvp_property_tlv_names, "unknown", type), type, tlv_length);
        if (!tlvs.sub(tlv_length, &tlv))
            return outcome::too_short;
        if (!tlv.skip(2)) {
            ctx->print(ctx, "%sERROR: property TLV is too short", indent);
            return outcome::stopped;
        }
        print_unknown_data(ctx, tlv.p, "\n\t\t", tlv.left);
    }
    return outcome::decoded;
}

outcome properties_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    const uint8_t* header = body.take(ctx, 4);
    if (header == nullptr)
        return outcome::too_short;
    return print_nested(ctx, [&] { return properties_print_body(ctx, indent, header, body); });
}

void priorities_bandwidth_print(dissect_context* ctx, const char* indent, const uint8_t* b)
{
    const float bandwidth = load_bandwidth_mbps(b + 4);
    ctx->print(ctx, "%s  Setup Priority: %u, Holding Priority: %u, Hop-limit: %u, Bandwidth: %.10g Mbps", indent, b[0],
               b[1], b[2], static_cast<double>(bandwidth));
}

outcome fast_reroute_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    const uint8_t* b = body.p;
    if (c_type == 1) {
        if (!body.has(ctx, 20))
            return outcome::too_short;
        priorities_bandwidth_print(ctx, indent, b);
        ctx->print(ctx, "%s  Include-any: 0x%08x, Exclude-any: 0x%08x, Include-all: 0x%08x", indent, load_be_u32(b + 8),
                   load_be_u32(b + 12), load_be_u32(b + 16));
        return outcome::decoded;
    }
    if (c_type == 7) {
        if (!body.has(ctx, 16))
            return outcome::too_short;
        priorities_bandwidth_print(ctx, indent, b);
        ctx->print(ctx, "%s  Include Colors: 0x%08x, Exclude Colors: 0x%08x", indent, load_be_u32(b + 8),
                   load_be_u32(b + 12));
        return outcome::decoded;
    }
    return outcome::hex_dump;
}

outcome session_attribute_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 7)
        return outcome::hex_dump;
    const uint8_t* header = body.take(ctx, 4);
    if (header == nullptr)
        return outcome::too_short;
    const uint32_t name_length = header[3];
    const uint8_t* name = body.take(ctx, name_length);
    if (name == nullptr)
        return outcome::too_short;
    ctx->print(ctx, "%s  Session Name: ", indent);
    for (uint32_t i = 0; i < name_length; ++i)
        print_escaped_char(ctx, name[i]);
    const uint8_t flags = header[2];
    ctx->print(ctx, "%s  Setup Priority: %u, Holding Priority: %u, Flags: [%s] (%#x)", indent, header[0], header[1],
               flag_names_string(rsvp_session_attribute_flag_names, "none", flags), flags);
    return outcome::decoded;
}

// The length a Generalized UNI subobject needs, 0 when any will do.
uint32_t gen_uni_minimum(uint8_t type, uint8_t family)
{
    if (type == 1 || type == 2)
        return family == 1 ? 8 : family == 2 ? 20 : 0;
    if (type == 4)
        return 16;
    if (type == 5)
        return 8;
    return 0;
}

outcome gen_uni_print_body(dissect_context* ctx, const char* indent, pdu_span subobjects)
{
    bool hex_dump = false;
    pdu_span subobject;
    while (subobjects.left != 0) {
        const uint8_t* p = subobjects.p;
        if (!subobjects.has(ctx, 4))
            return outcome::invalid;
        const uint32_t sub_length = load_be_u16(p);
        const uint8_t type = p[2];
        const uint8_t family = p[3];
        ctx->print(ctx, "%s  Subobject Type: %s (%u), AF: %s (%u), length: %u", indent,
                   value_name_string(rsvp_gen_uni_subobject_names, "Unknown", type), type,
                   value_name_string(address_family_names, "Unknown", family), family, sub_length);
        if (sub_length < 4 || !subobjects.sub(sub_length, &subobject))
            return outcome::invalid;
        if (!subobject.fits(gen_uni_minimum(type, family))) {
            ctx->print(ctx, "%sERROR: sub-object is too short", indent);
            return outcome::stopped;
        }
        switch (type) {
        case 1:
        case 2:
            if (family == 1)
                ctx->print(ctx, "%s    UNI IPv4 TNA address: %s", indent, ipaddr_string(ctx, p + 4));
            else if (family == 2)
                ctx->print(ctx, "%s    UNI IPv6 TNA address: %s", indent, ip6addr_string(ctx, p + 4));
            else if (family == 3)
                hex_dump = true;
            break;
        case 3:
            if (sub_length > 4)
                hex_dump = true;
            break;
        case 4: {
            const uint32_t word = load_be_u32(p + 4);
            ctx->print(ctx, "%s    U-bit: %x, Label type: %u, Logical port id: %u, Label: %u", indent, word >> 31,
                       word & 0xff, load_be_u32(p + 8), load_be_u32(p + 12));
            break;
        }
        case 5:
            ctx->print(ctx, "%s    Service level: %u", indent, p[4]);
            break;
        default:
            hex_dump = true;
            break;
        }
    }
    return hex_dump ? outcome::hex_dump : outcome::decoded;
}

outcome gen_uni_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return outcome::hex_dump;
    if (!body.has(ctx, 4))
        return outcome::too_short;
    return print_nested(ctx, [&] { return gen_uni_print_body(ctx, indent, body); });
}

struct class_row {
    uint8_t class_num;
    rsvp_class_decoder decode;
};

constexpr class_row class_rows[] = {
    {1, session_print},        {3, hop_print},
    {5, time_values_print},    {6, error_spec_print},
    {8, style_print},          {9, intserv_print},
    {10, filter_spec_print},   {11, sender_template_print},
    {12, intserv_print},       {13, intserv_print},
    {15, confirm_print},       {16, label_print},
    {19, label_request_print}, {20, route_print},
    {21, route_print},         {22, hello_print},
    {23, message_id_print},    {24, message_id_print},
    {25, message_id_print},    {34, label_print},
    {35, label_print},         {36, label_set_print},
    {50, sub_lsp_print},       {63, detour_print},
    {66, class_type_print},    {125, class_type_print},
    {129, label_print},        {131, restart_capability_print},
    {134, capability_print},   {195, notify_request_print},
    {196, admin_status_print}, {204, properties_print},
    {205, fast_reroute_print}, {207, session_attribute_print},
    {229, gen_uni_print},
};

} // namespace

rsvp_class_decoder rsvp_find_class_decoder(uint8_t class_num)
{
    for (const class_row& row : class_rows)
        if (row.class_num == class_num)
            return row.decode;
    return nullptr;
}

uint32_t rsvp_intserv_param_print(dissect_context* ctx, pdu_span& params)
{
    // Taken from a copy: a parameter that does not fit leaves the list as it was.
    pdu_span rest = params;
    const uint8_t* head = rest.take(ctx, 4);
    if (head == nullptr)
        return 0;
    const uint8_t id = head[0];
    const uint8_t flags = head[1];
    const uint32_t value_length = load_be_u16(head + 2) * 4u;
    ctx->print(ctx, "\n\t      Parameter ID: %s (%u), length: %u, Flags: [0x%02x]",
               value_name_string(rsvp_intserv_parameter_names, "unknown", id), id, value_length, flags);
    pdu_span value;
    if (!rest.sub(value_length, &value))
        return 0;
    const uint8_t* v = value.p;
    switch (id) {
    case 4:
        if (value_length == 4)
            ctx->print(ctx, "\n\t\tIS hop count: %u", load_be_u32(v));
        break;
    case 6:
        if (value_length == 4)
            ctx->print(ctx, "\n\t\tPath b/w estimate: %.10g Mbps", static_cast<double>(load_be_float(v) / 125000.0f));
        break;
    case 8:
        if (value_length == 4) {
            const uint32_t latency = load_be_u32(v);
            ctx->print(ctx, "\n\t\tMinimum path latency: ");
            if (latency == 0xffffffff)
                ctx->print(ctx, "don't care");
            else
                ctx->print(ctx, "%u", latency);
        }
        break;
    case 10:
        if (value_length == 4)
            ctx->print(ctx, "\n\t\tComposed MTU: %u bytes", load_be_u32(v));
        break;
    case 127:
        if (value_length == 20) {
            if (!value.has_or_mark(ctx, 20))
                return 0;
            ctx->print(ctx, "\n\t\tToken Bucket Rate: %.10g Mbps", static_cast<double>(load_be_float(v) / 125000.0f));
            ctx->print(ctx, "\n\t\tToken Bucket Size: %.10g bytes", static_cast<double>(load_be_float(v + 4)));
            ctx->print(ctx, "\n\t\tPeak Data Rate: %.10g Mbps", static_cast<double>(load_be_float(v + 8) / 125000.0f));
            ctx->print(ctx, "\n\t\tMinimum Policed Unit: %u bytes", load_be_u32(v + 12));
            ctx->print(ctx, "\n\t\tMaximum Packet Size: %u bytes", load_be_u32(v + 16));
        }
        break;
    case 130:
        if (value_length == 8) {
            if (!value.has_or_mark(ctx, 8))
                return 0;
            ctx->print(ctx, "\n\t\tRate: %.10g Mbps", static_cast<double>(load_be_float(v) / 125000.0f));
            ctx->print(ctx, "\n\t\tSlack Term: %u", load_be_u32(v + 4));
        }
        break;
    case 133:
    case 134:
    case 135:
    case 136:
        if (value_length == 4)
            ctx->print(ctx, "\n\t\tValue: %u", load_be_u32(v));
        break;
    default:
        if (ctx->options.verbose == 1)
            print_unknown_data(ctx, v, "\n\t\t", value_length);
        break;
    }
    params = rest;
    return 4 + value_length;
}
