// EIGRP over IP, AppleTalk DDP and IPX: the header and, with -v, the TLVs.
#include "dissect/routing/eigrp.h"

#include <cstring>

#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t eigrp_header_length = 20;
constexpr uint32_t tlv_header_length = 4;

const value_name eigrp_opcode_names[] = {
    {1, "Update"}, {3, "Query"}, {4, "Reply"}, {5, "Hello"}, {6, "IPX SAP"}, {7, "Probe"}, {0, nullptr},
};

const value_name eigrp_flag_names[] = {
    {1, "Init"}, {2, "Conditionally Received"}, {4, "Restart"}, {8, "End-of-Table"}, {0, nullptr},
};

const value_name eigrp_tlv_names[] = {
    {0x0001, "General Parameters"},
    {0x0002, "Authentication"},
    {0x0003, "Sequence"},
    {0x0004, "Software Version"},
    {0x0005, "Next Multicast Sequence"},
    {0x0102, "IP Internal routes"},
    {0x0103, "IP External routes"},
    {0x0202, "AppleTalk Internal routes"},
    {0x0203, "AppleTalk External routes"},
    {0x0204, "AppleTalk Cable setup"},
    {0x0302, "IPX Internal routes"},
    {0x0303, "IPX External routes"},
    {0, nullptr},
};

const value_name eigrp_ext_proto_names[] = {
    {1, "IGRP"},  {2, "EIGRP"}, {3, "Static"}, {4, "RIP"},   {5, "Hello"},      {6, "OSPF"},
    {7, "IS-IS"}, {8, "EGP"},   {9, "BGP"},    {10, "IDRP"}, {11, "Connected"}, {0, nullptr},
};

// The metric fields every route TLV carries, from the delay on.
// The value printers are handed a TLV captured whole, whose length holds at
// least their row's minimum (and the prefix, which is checked).
void metric_print(dissect_context* ctx, const uint8_t* m)
{
    ctx->print(ctx, "\n\t      delay %u ms, bandwidth %u Kbps, mtu %u, hop %u, reliability %u, load %u",
               load_be_u32(m) / 100, load_be_u32(m + 4), load_be_u24(m + 8), m[11], m[12], m[13]);
}

// A TLV value too short for its fields: the TLV length it would need.
void too_short(dissect_context* ctx, uint32_t value_length)
{
    ctx->print(ctx, " (too short, < %zu)", size_t{value_length} + tlv_header_length);
}

void general_parameters_print(dissect_context* ctx, const uint8_t* v, uint32_t)
{
    ctx->print(ctx, "\n\t    holdtime: %us, k1 %u, k2 %u, k3 %u, k4 %u, k5 %u", load_be_u16(v + 6), v[0], v[1], v[2],
               v[3], v[4]);
}

void software_version_print(dissect_context* ctx, const uint8_t* v, uint32_t)
{
    ctx->print(ctx, "\n\t    IOS version: %u.%u, EIGRP version %u.%u", v[0], v[1], v[2], v[3]);
}

// The IPv4 route TLVs differ only in where their fields lie.
struct ipv4_route_layout {
    uint32_t metric;
    uint32_t prefix_length;
    bool external;
};

void ipv4_route_print(dissect_context* ctx, const uint8_t* v, uint32_t length, const ipv4_route_layout& layout)
{
    const uint8_t prefix_length = v[layout.prefix_length];
    if (prefix_length > 32) {
        ctx->print(ctx, "\n\t    illegal prefix length %u", prefix_length);
        return;
    }
    // The prefix bytes must lie inside the TLV, not in the one after it.
    const uint32_t prefix_end = layout.prefix_length + 1 + (prefix_length + 7u) / 8;
    if (prefix_end > length) {
        too_short(ctx, prefix_end);
        return;
    }
    uint8_t prefix[4] = {};
    memcpy(prefix, v + layout.prefix_length + 1, (prefix_length + 7u) / 8);
    ctx->print(ctx, "\n\t    IPv4 prefix: %15s/%u, nexthop: ", ipaddr_string(ctx, prefix), prefix_length);
    if (load_be_u32(v) == 0)
        ctx->print(ctx, "self");
    else
        ctx->print(ctx, "%s", ipaddr_string(ctx, v));
    if (layout.external)
        ctx->print(
            ctx, "\n\t      origin-router %s, origin-as %u, origin-proto %s, flags [0x%02x], tag 0x%08x, metric %u",
            ipaddr_string(ctx, v + 4), load_be_u32(v + 8), value_name_string(eigrp_ext_proto_names, "unknown", v[22]),
            v[23], load_be_u32(v + 12), load_be_u32(v + 16));
    metric_print(ctx, v + layout.metric);
}

void ipv4_internal_print(dissect_context* ctx, const uint8_t* v, uint32_t length)
{
    ipv4_route_print(ctx, v, length, {4, 20, false});
}

void ipv4_external_print(dissect_context* ctx, const uint8_t* v, uint32_t length)
{
    ipv4_route_print(ctx, v, length, {24, 40, true});
}

// Cable range and next hop (network.node) of the AppleTalk route TLVs.
void atalk_route_head_print(dissect_context* ctx, const uint8_t* v, const uint8_t* cable_range)
{
    ctx->print(ctx, "\n\t     Cable-Range: %u-%u, nexthop: ", load_be_u16(cable_range), load_be_u16(cable_range + 2));
    if (load_be_u32(v) == 0)
        ctx->print(ctx, "self");
    else
        ctx->print(ctx, "%u.%u", load_be_u16(v), load_be_u16(v + 2));
}

void atalk_internal_print(dissect_context* ctx, const uint8_t* v, uint32_t)
{
    atalk_route_head_print(ctx, v, v + 20);
    metric_print(ctx, v + 4);
}

void atalk_external_print(dissect_context* ctx, const uint8_t* v, uint32_t)
{
    atalk_route_head_print(ctx, v, v + 36);
    ctx->print(ctx, "\n\t      origin-router %u, origin-as %u, origin-proto %s, flags [0x%02x], tag 0x%08x, metric %u",
               load_be_u32(v + 4), load_be_u32(v + 8), value_name_string(eigrp_ext_proto_names, "unknown", v[16]),
               v[17], load_be_u32(v + 12), load_be_u16(v + 18));
    metric_print(ctx, v + 20);
}

void atalk_cable_setup_print(dissect_context* ctx, const uint8_t* v, uint32_t)
{
    ctx->print(ctx, "\n\t    Cable-range: %u-%u, Router-ID %u", load_be_u16(v), load_be_u16(v + 2), load_be_u32(v + 4));
}

struct tlv_row {
    uint16_t type;
    uint32_t minimum_value_length;
    void (*print)(dissect_context* ctx, const uint8_t* value, uint32_t length);
};

constexpr tlv_row tlv_rows[] = {
    {0x0001, 8, general_parameters_print}, {0x0004, 4, software_version_print}, {0x0102, 22, ipv4_internal_print},
    {0x0103, 42, ipv4_external_print},     {0x0202, 24, atalk_internal_print},  {0x0203, 40, atalk_external_print},
    {0x0204, 8, atalk_cable_setup_print},
};

void tlv_value_print(dissect_context* ctx, uint16_t type, const uint8_t* value, uint32_t length)
{
    for (const tlv_row& row : tlv_rows) {
        if (row.type != type)
            continue;
        if (length < row.minimum_value_length)
            too_short(ctx, row.minimum_value_length);
        else
            row.print(ctx, value, length);
        return;
    }
    if (ctx->options.verbose == 1)
        print_unknown_data(ctx, value, "\n\t    ", length);
}

// A bad TLV length sends the rest of the packet after that TLV's header to
// the dump; a header the packet's length cuts is invalid, unless the capture
// ends first. The packet runs to its datagram's end: past a partial carrier's
// end it goes on, and the next TLV is not captured.
void tlvs_print(dissect_context* ctx, pdu_span tlvs)
{
    while (tlvs.may_hold(1)) {
        const uint8_t* header = tlvs.p;
        if (!tlvs.may_hold(tlv_header_length) && field_available(ctx, header, tlvs.left)) {
            print_invalid_marker(ctx);
            return;
        }
        if (!field_available(ctx, header, tlv_header_length)) {
            print_truncation_marker(ctx);
            return;
        }
        const uint16_t type = load_be_u16(header);
        const uint16_t tlv_length = load_be_u16(header + 2);
        pdu_span tlv;
        // Past a partial carrier's end, a TLV no datagram could hold is as bad.
        if (tlv_length < tlv_header_length || !tlvs.sub(tlv_length, &tlv) ||
            (!tlvs.ends_with_message() && !within_declared_end(ctx, header, tlv_length))) {
            print_unknown_data(ctx, header + tlv_header_length, "\n\t    ", tlvs.left - tlv_header_length);
            return;
        }
        ctx->print(ctx, "\n\t  %s TLV (0x%04x), length: %u", value_name_string(eigrp_tlv_names, "Unknown", type), type,
                   tlv_length);
        if (!tlv.has_or_mark(ctx, tlv_length))
            return;
        (void)tlv.skip(tlv_header_length); // the TLV's length holds its header, as asked above
        tlv_value_print(ctx, type, tlv.p, tlv.left);
        if (ctx->options.verbose >= 2)
            print_unknown_data(ctx, tlv.p, "\n\t    ", tlv.left);
    }
}

} // namespace

void eigrp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "eigrp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (!field_available(ctx, p, eigrp_header_length)) {
        print_truncation_marker(ctx);
        return;
    }
    const uint8_t version = p[0];
    if (version != 2) {
        ctx->print(ctx, "EIGRP version %u packet not supported", version);
        return;
    }
    const uint8_t opcode = p[1];
    if (ctx->options.verbose == 0) {
        ctx->print(ctx, "EIGRP %s, length: %u", value_name_string(eigrp_opcode_names, "unknown (%u)", opcode), length);
        return;
    }
    if (length < eigrp_header_length) {
        ctx->print(ctx, "EIGRP %s, length: %u (too short, < %zu)",
                   value_name_string(eigrp_opcode_names, "unknown (%u)", opcode), length, size_t{eigrp_header_length});
        return;
    }
    ctx->print(ctx, "\n\tEIGRP v%u, opcode: %s (%u), chksum: 0x%04x, Flags: [%s]", version,
               value_name_string(eigrp_opcode_names, "unknown, type: %u", opcode), opcode, load_be_u16(p + 2),
               flag_names_string(eigrp_flag_names, "none", load_be_u32(p + 4)));
    ctx->print(ctx, "\n\tseq: 0x%08x, ack: 0x%08x, VRID: %u, AS: %u, length: %u", load_be_u32(p + 8),
               load_be_u32(p + 12), load_be_u16(p + 16), load_be_u16(p + 18), length - eigrp_header_length);
    pdu_span tlvs = pdu;
    (void)tlvs.skip(eigrp_header_length); // the length was checked above
    tlvs_print(ctx, tlvs);
}
