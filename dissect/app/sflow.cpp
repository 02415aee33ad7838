// sFlow version 5: the datagram header, and under -v the samples with the
// common flow and counter records.
#include "dissect/app/sflow.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

constexpr uint32_t sflow_ipv4_header_length = 28;
constexpr uint32_t sflow_ipv6_header_length = 40;

constexpr value_name sflow_sample_type_names[] = {
    {1, "flow sample"}, {2, "counter sample"}, {3, "expanded flow sample"}, {4, "expanded counter sample"},
    {0, nullptr},
};

constexpr value_name sflow_flow_type_names[] = {
    {1, "Raw packet"},
    {2, "Ethernet frame"},
    {3, "IPv4 Data"},
    {4, "IPv6 Data"},
    {1001, "Extended Switch data"},
    {1002, "Extended Router data"},
    {1003, "Extended Gateway data"},
    {1004, "Extended User data"},
    {1005, "Extended URL data"},
    {1006, "Extended MPLS data"},
    {1007, "Extended NAT data"},
    {1008, "Extended MPLS tunnel"},
    {1009, "Extended MPLS VC"},
    {1010, "Extended MPLS FEC"},
    {1011, "Extended MPLS LVP FEC"},
    {1012, "Extended VLAN Tunnel"},
    {0, nullptr},
};

constexpr value_name sflow_counter_type_names[] = {
    {1, "Generic counter"},
    {2, "Ethernet counter"},
    {3, "Token ring counter"},
    {4, "100 BaseVG counter"},
    {5, "Vlan counter"},
    {1001, "Processor counter"},
    {0, nullptr},
};

constexpr value_name sflow_header_protocol_names[] = {
    {1, "Ethernet"},
    {11, "IPv4"},
    {12, "IPv6"},
    {0, nullptr},
};

constexpr value_name sflow_iface_direction_names[] = {
    {0, "unknown"}, {1, "full-duplex"}, {2, "half-duplex"}, {3, "in"}, {4, "out"}, {0, nullptr},
};

// Record and sample printers answer true when printed, false when the body is
// too short for them. `body` is the sample's or record's own bytes, so a field its
// length leaves out is never read from the item after it.
using sflow_body_printer = bool (*)(dissect_context* ctx, pdu_span body);

struct sflow_body_row {
    uint32_t format;
    sflow_body_printer printer;
};

// A sample is asked of the capture whole before its printer runs, and each
// fixed part is cut from the sample or record it belongs to: its fields are
// loaded.
uint32_t be32(const uint8_t* p, uint32_t offset)
{
    return load_be_u32(p + offset);
}

uint64_t be64(const uint8_t* p, uint32_t offset)
{
    return load_be_u64(p + offset);
}

// The datagram header's fields print before its length is held to them (the
// "tlen" text), so they are read as far as the capture holds them.
const uint8_t* header_field(dissect_context* ctx, const uint8_t* p, uint32_t offset, uint32_t n)
{
    pdu_span field = undeclared_span(p + offset);
    return field.take(ctx, n);
}

bool sflow_raw_packet_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(16, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    uint32_t protocol = be32(p, 0);
    ctx->print(ctx, "\n\t      protocol %s (%u), length %u, stripped bytes %u, header_size %u",
               value_name_string(sflow_header_protocol_names, "Unknown", protocol), protocol, be32(p, 4), be32(p, 8),
               be32(p, 12));
    return true;
}

bool sflow_ethernet_frame_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(24, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    ctx->print(ctx, "\n\t      frame len %u, type %u", be32(p, 0), be32(p, 20));
    return true;
}

bool sflow_extended_switch_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(16, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    ctx->print(ctx, "\n\t      src vlan %u, src pri %u, dst vlan %u, dst pri %u", be32(p, 0), be32(p, 4), be32(p, 8),
               be32(p, 12));
    return true;
}

bool sflow_generic_counters_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(88, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    uint32_t direction = be32(p, 16);
    ctx->print(ctx, "\n\t      ifindex %u, iftype %u, ifspeed %" PRIu64 ", ifdirection %u (%s)", be32(p, 0), be32(p, 4),
               be64(p, 8), direction, value_name_string(sflow_iface_direction_names, "Unknown", direction));
    uint32_t status = be32(p, 20);
    ctx->print(ctx, "\n\t      ifstatus %u, adminstatus: %s, operstatus: %s", status, (status & 1) ? "up" : "down",
               (status & 2) ? "up" : "down");
    ctx->print(ctx,
               "\n\t      In octets %" PRIu64 ", unicast pkts %u, multicast pkts %u, broadcast pkts %u, discards %u",
               be64(p, 24), be32(p, 32), be32(p, 36), be32(p, 40), be32(p, 44));
    ctx->print(ctx, "\n\t      In errors %u, unknown protos %u", be32(p, 48), be32(p, 52));
    ctx->print(ctx,
               "\n\t      Out octets %" PRIu64 ", unicast pkts %u, multicast pkts %u, broadcast pkts %u, discards %u",
               be64(p, 56), be32(p, 64), be32(p, 68), be32(p, 72), be32(p, 76));
    ctx->print(ctx, "\n\t      Out errors %u, promisc mode %u", be32(p, 80), be32(p, 84));
    return true;
}

bool sflow_ethernet_counters_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(52, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    ctx->print(ctx,
               "\n\t      align errors %u, fcs errors %u, single collision %u, multiple collision %u, test error %u",
               be32(p, 0), be32(p, 4), be32(p, 8), be32(p, 12), be32(p, 16));
    ctx->print(ctx, "\n\t      deferred %u, late collision %u, excessive collision %u, mac trans error %u", be32(p, 20),
               be32(p, 24), be32(p, 28), be32(p, 32));
    ctx->print(ctx, "\n\t      carrier error %u, frames too long %u, mac receive errors %u, symbol errors %u",
               be32(p, 36), be32(p, 40), be32(p, 44), be32(p, 48));
    return true;
}

bool sflow_token_ring_counters_print(dissect_context*, pdu_span)
{
    return true;
}

bool sflow_100basevg_counters_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(80, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    ctx->print(ctx, "\n\t      in high prio frames %u, in high prio octets %" PRIu64, be32(p, 0), be64(p, 4));
    ctx->print(ctx, "\n\t      in norm prio frames %u, in norm prio octets %" PRIu64, be32(p, 12), be64(p, 16));
    ctx->print(ctx, "\n\t      in ipm errors %u, oversized %u, in data errors %u, null addressed frames %u",
               be32(p, 24), be32(p, 28), be32(p, 32), be32(p, 36));
    ctx->print(ctx, "\n\t      out high prio frames %u, out high prio octets %" PRIu64 ", trans into frames %u",
               be32(p, 40), be64(p, 44), be32(p, 52));
    ctx->print(ctx,
               "\n\t      in hc high prio octets %" PRIu64 ", in hc norm prio octets %" PRIu64
               ", out hc high prio octets %" PRIu64,
               be64(p, 56), be64(p, 64), be64(p, 72));
    return true;
}

bool sflow_vlan_counters_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(28, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    ctx->print(ctx,
               "\n\t      vlan_id %u, octets %" PRIu64
               ", unicast_pkt %u, multicast_pkt %u, broadcast_pkt %u, discards %u",
               be32(p, 0), be64(p, 4), be32(p, 12), be32(p, 16), be32(p, 20), be32(p, 24));
    return true;
}

bool sflow_processor_counters_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(28, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    ctx->print(ctx, "\n\t      5sec %u, 1min %u, 5min %u, total_mem %" PRIu64 ", free_mem %" PRIu64, be32(p, 0),
               be32(p, 4), be32(p, 8), be64(p, 12), be64(p, 20));
    return true;
}

bool sflow_no_body_print(dissect_context*, pdu_span)
{
    return true;
}

constexpr sflow_body_row sflow_flow_record_rows[] = {
    {1, sflow_raw_packet_print},
    {2, sflow_ethernet_frame_print},
    {3, sflow_no_body_print},
    {4, sflow_no_body_print},
    {1001, sflow_extended_switch_print},
    {1002, sflow_no_body_print},
    {1003, sflow_no_body_print},
    {1004, sflow_no_body_print},
    {1005, sflow_no_body_print},
    {1006, sflow_no_body_print},
    {1007, sflow_no_body_print},
    {1008, sflow_no_body_print},
    {1009, sflow_no_body_print},
    {1010, sflow_no_body_print},
    {1011, sflow_no_body_print},
    {1012, sflow_no_body_print},
    {0, nullptr},
};

constexpr sflow_body_row sflow_counter_record_rows[] = {
    {1, sflow_generic_counters_print},
    {2, sflow_ethernet_counters_print},
    {3, sflow_token_ring_counters_print},
    {4, sflow_100basevg_counters_print},
    {5, sflow_vlan_counters_print},
    {1001, sflow_processor_counters_print},
    {0, nullptr},
};

struct sflow_record_kind {
    const char* header_format;
    const value_name* names;
    const sflow_body_row* rows;
};

constexpr sflow_record_kind sflow_flow_records = {"\n\t    enterprise %u %s (%u) length %u", sflow_flow_type_names,
                                                  sflow_flow_record_rows};
constexpr sflow_record_kind sflow_counter_records = {"\n\t    enterprise %u, %s (%u) length %u",
                                                     sflow_counter_type_names, sflow_counter_record_rows};

sflow_body_printer sflow_find_printer(const sflow_body_row* rows, uint32_t format)
{
    for (; rows->printer != nullptr; ++rows)
        if (rows->format == format)
            return rows->printer;
    return nullptr;
}

bool sflow_records_print(dissect_context* ctx, const sflow_record_kind& kind, pdu_span s, uint32_t count)
{
    for (; count != 0; --count) {
        const uint8_t* header = s.take(ctx, 8);
        if (header == nullptr)
            return false;
        uint32_t word = be32(header, 0);
        uint32_t format = word & 0xfff;
        uint32_t enterprise = word >> 12;
        uint32_t length = be32(header, 4);
        ctx->print(ctx, kind.header_format, enterprise,
                   enterprise == 0 ? value_name_string(kind.names, "Unknown", format) : "Unknown", format, length);
        pdu_span body;
        if (!s.sub(length, &body))
            return false;
        if (enterprise == 0) {
            sflow_body_printer printer = sflow_find_printer(kind.rows, format);
            if (printer != nullptr) {
                if (!printer(ctx, body))
                    return false;
            } else if (ctx->options.verbose == 1) {
                print_unknown_data(ctx, body.p, "\n\t\t", body.left);
            }
        }
    }
    return true;
}

bool sflow_flow_records_print(dissect_context* ctx, pdu_span records, uint32_t count)
{
    return sflow_records_print(ctx, sflow_flow_records, records, count);
}

bool sflow_counter_records_print(dissect_context* ctx, pdu_span records, uint32_t count)
{
    return sflow_records_print(ctx, sflow_counter_records, records, count);
}

bool sflow_flow_sample_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(32, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    uint32_t records = be32(p, 28);
    ctx->print(ctx, " seqnum %u, type %u, idx %u, rate %u, pool %u, drops %u, input %u output %u records %u",
               be32(p, 0), p[4], load_be_u24(p + 5), be32(p, 8), be32(p, 12), be32(p, 16), be32(p, 20), be32(p, 24),
               records);
    return sflow_flow_records_print(ctx, body, records);
}

bool sflow_counter_sample_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(12, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    uint32_t records = be32(p, 8);
    ctx->print(ctx, " seqnum %u, type %u, idx %u, records %u", be32(p, 0), p[4], load_be_u24(p + 5), records);
    return sflow_counter_records_print(ctx, body, records);
}

bool sflow_expanded_flow_sample_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(44, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    uint32_t records = be32(p, 40);
    ctx->print(ctx, " seqnum %u, type %u, idx %u, rate %u, pool %u, drops %u, records %u", be32(p, 0), be32(p, 4),
               be32(p, 8), be32(p, 12), be32(p, 16), be32(p, 20), records);
    return sflow_flow_records_print(ctx, body, records);
}

bool sflow_expanded_counter_sample_print(dissect_context* ctx, pdu_span body)
{
    pdu_span fixed;
    if (!body.sub(16, &fixed))
        return false;
    const uint8_t* p = fixed.p;
    uint32_t records = be32(p, 12);
    ctx->print(ctx, " seqnum %u, type %u, idx %u, records %u", be32(p, 0), be32(p, 4), be32(p, 8), records);
    return sflow_counter_records_print(ctx, body, records);
}

constexpr sflow_body_row sflow_sample_rows[] = {
    {1, sflow_flow_sample_print},
    {2, sflow_counter_sample_print},
    {3, sflow_expanded_flow_sample_print},
    {4, sflow_expanded_counter_sample_print},
    {0, nullptr},
};

} // namespace

void sflow_print(dissect_context* ctx, pdu_span datagram)
{
    ctx->protocol_name = "sflow";
    const uint8_t* p = datagram.p;
    const uint32_t length = datagram.left;
    const uint32_t address_type = load_be_u32(header_field(ctx, p, 4, 4));
    const uint32_t header_length = address_type == 1 ? sflow_ipv4_header_length : sflow_ipv6_header_length;
    if ((address_type == 1 || address_type == 2) && length < header_length) {
        ctx->print(ctx, "sFlowv%u [length %u < %u]", load_be_u32(p), length, header_length);
        print_invalid_marker(ctx);
        return;
    }
    (void)header_field(ctx, p, 0, sflow_ipv4_header_length); // no header is shorter

    const uint32_t version = be32(p, 0);
    if (version != 5) {
        ctx->print(ctx, "sFlow version %u packet not supported", version);
        return;
    }
    const char* family = address_type == 1 ? "IPv4" : "IPv6";
    const char* agent =
        address_type == 1 ? ipaddr_string(ctx, p + 8) : ip6addr_string(ctx, header_field(ctx, p, 8, 16));
    // At -v the sample count as well.
    const uint8_t* fields = header_field(ctx, p, header_length - 16, ctx->options.verbose ? 16 : 4);
    if (!ctx->options.verbose) {
        ctx->print(ctx, "sFlowv%u, %s agent %s, agent-id %u, length %u", version, family, agent, be32(fields, 0),
                   length);
        return;
    }
    uint32_t samples = be32(fields, 12);
    ctx->print(ctx, "sFlowv%u, %s agent %s, agent-id %u, seqnum %u, uptime %u, samples %u, length %u", version, family,
               agent, be32(fields, 0), be32(fields, 4), be32(fields, 8), samples, length);
    if (length < header_length) {
        ctx->print(ctx, " [%s %u %s %u]", "tlen", length, "<", header_length);
        print_invalid_end(ctx, p, length);
        return;
    }

    pdu_span s{p + header_length, length - header_length};
    for (; samples != 0 && s.left != 0; --samples) {
        // The sample header is fetched before its length is checked: a cut
        // header prints truncated, not invalid.
        uint32_t word = load_be_u32(header_field(ctx, s.p, 0, 4));
        uint32_t sample_length = load_be_u32(header_field(ctx, s.p, 4, 4));
        if (!s.skip(8)) {
            print_invalid_end(ctx, s.p, s.left);
            return;
        }
        uint32_t format = word & 0xfff;
        ctx->print(ctx, "\n\t%s (%u), length %u,", value_name_string(sflow_sample_type_names, "Unknown", format),
                   format, sample_length);
        if (format == 0 || sample_length == 0)
            return;
        // A sample or record too short for its fields ends the datagram as
        // invalid; the rest of the datagram must still be captured.
        const pdu_span rest = s;
        pdu_span body;
        if (!s.sub(sample_length, &body)) {
            print_invalid_end(ctx, s.p, s.left);
            return;
        }
        field_require(ctx, body.p, body.left);
        sflow_body_printer printer = sflow_find_printer(sflow_sample_rows, format);
        if (printer != nullptr) {
            if (!printer(ctx, body)) {
                print_invalid_end(ctx, rest.p, rest.left);
                return;
            }
        } else if (ctx->options.verbose == 1) {
            print_unknown_data(ctx, body.p, "\n\t    ", body.left);
        }
    }
}
