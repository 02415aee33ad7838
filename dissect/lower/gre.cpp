// GRE: version 0 with its optional checksum, offset, key, sequence number and
// source routes, and the enhanced version 1 that carries PPP for PPTP.
//
// Every header field is checked against both the captured bytes and the
// GRE length before it is read; a miss ends the header with the truncation
// marker printed here rather than by an unwind.
#include "dissect/lower/gre.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/mpls.h"
#include "dissect/lower/ppp.h"

namespace
{

constexpr uint16_t gre_checksum_present = 0x8000;
constexpr uint16_t gre_routing_present = 0x4000;
constexpr uint16_t gre_key_present = 0x2000;
constexpr uint16_t gre_sequence_present = 0x1000;
constexpr uint16_t gre_ack_present = 0x0080;
constexpr uint16_t gre_version_mask = 0x0007;

constexpr value_name gre_flag_names[] = {
    {0x8000, "checksum present"},
    {0x4000, "routing present"},
    {0x2000, "key present"},
    {0x1000, "sequence# present"},
    {0x0800, "source routing present"},
    {0x0080, "ack present"},
    {0, nullptr},
};

// A route's address family is an ethertype, but for the AS numbers.
constexpr uint16_t sre_family_ip = ethertype_ipv4;
constexpr uint16_t sre_family_asn = 0xfffe;

// A field past the GRE length is malformed; one the capture lacks is cut.
constexpr span_stop gre_stop{.short_text = " (invalid)"};

// Reads a 2- or 4-byte field; false after printing why it is not there.
bool gre_field(dissect_context* ctx, pdu_span& s, uint32_t width, uint32_t* value)
{
    const uint8_t* field = s.take_or_mark(ctx, width, gre_stop);
    if (field == nullptr)
        return false;
    *value = width == 2 ? load_be_u16(field) : load_be_u32(field);
    return true;
}

// Reads a field and prints it with `format` (the value masked by `mask`);
// false after printing why it is not there.
bool gre_field_print(dissect_context* ctx, pdu_span& s, uint32_t width, const char* format, uint32_t mask = 0xffffffff)
{
    uint32_t value = 0;
    if (!gre_field(ctx, s, width, &value))
        return false;
    ctx->print(ctx, format, value & mask);
    return true;
}

void gre_print_proto_and_length(dissect_context* ctx, uint16_t protocol, uint32_t whole_length)
{
    if (ctx->options.print_link_header)
        ctx->print(ctx, ", proto %s (0x%04x)", value_name_string(ethertype_names, "unknown", protocol), protocol);
    ctx->print(ctx, ", length %u", whole_length);
}

struct gre_payload_row {
    uint16_t protocol;
    void (*print)(dissect_context* ctx, pdu_span payload);
};

constexpr gre_payload_row gre_payload_rows[] = {
    {ethertype_ipv4, print_pdu<ip_print>},           {ethertype_ipv6, print_pdu<ip6_print>},
    {ethertype_mpls_unicast, print_pdu<mpls_print>}, {ethertype_ipx, print_pdu<ipx_print>},
    {ethertype_appletalk, print_pdu<atalk_print>},   {ethertype_gre_osi, print_pdu<isoclns_print>},
};

void gre_payload_print(dissect_context* ctx, uint16_t protocol, const pdu_span& payload)
{
    for (const gre_payload_row& row : gre_payload_rows) {
        if (row.protocol == protocol) {
            row.print(ctx, payload);
            return;
        }
    }
    if (protocol == ethertype_transparent_bridging)
        inner_ether_print(ctx, payload);
    else
        ctx->print(ctx, "gre-proto-0x%x", protocol);
}

// Addresses of element_size bytes each, the one at the offset marked "*";
// 0 when one is not there, which the caller tells after the entry's ")".
bool gre_sre_list_print(dissect_context* ctx, uint8_t offset, uint8_t list_length, pdu_span addresses,
                        uint32_t element_size)
{
    if (offset % element_size != 0) {
        ctx->print(ctx, ", badoffset=%u", offset);
        return true;
    }
    if (list_length % element_size != 0) {
        ctx->print(ctx, ", badlength=%u", list_length);
        return true;
    }
    if (offset >= list_length) {
        ctx->print(ctx, ", badoff/len=%u/%u", offset, list_length);
        return true;
    }
    for (uint32_t at = 0; at < list_length; at += element_size) {
        const uint8_t* address = addresses.take_available(ctx, element_size);
        if (address == nullptr)
            return false;
        const char* mark = at == offset ? "*" : "";
        if (element_size == 4) {
            char text[16];
            ipv4_addr_to_text(address, text, sizeof text);
            ctx->print(ctx, " %s%s", mark, text);
        } else {
            ctx->print(ctx, " %s%x", mark, load_be_u16(address));
        }
    }
    return true;
}

bool gre_sre_ip_print(dissect_context* ctx, uint8_t offset, uint8_t list_length, const pdu_span& addresses)
{
    return gre_sre_list_print(ctx, offset, list_length, addresses, 4);
}

bool gre_sre_asn_print(dissect_context* ctx, uint8_t offset, uint8_t list_length, const pdu_span& addresses)
{
    return gre_sre_list_print(ctx, offset, list_length, addresses, 2);
}

bool gre_sre_print(dissect_context* ctx, uint16_t family, uint8_t offset, uint8_t list_length,
                   const pdu_span& addresses)
{
    bool result = true;
    switch (family) {
    case sre_family_ip:
        ctx->print(ctx, ", (rtaf=ip");
        result = gre_sre_ip_print(ctx, offset, list_length, addresses);
        ctx->print(ctx, ")");
        break;
    case sre_family_asn:
        ctx->print(ctx, ", (rtaf=asn");
        result = gre_sre_asn_print(ctx, offset, list_length, addresses);
        ctx->print(ctx, ")");
        break;
    default:
        ctx->print(ctx, ", (rtaf=0x%x)", family);
        break;
    }
    return result;
}

// Walks the source-route entries; false after printing why one is not there.
bool gre_source_routes_print(dissect_context* ctx, pdu_span& s)
{
    for (;;) {
        const uint8_t* entry = s.take_or_mark(ctx, 4, gre_stop);
        if (entry == nullptr)
            return false;
        const uint16_t family = load_be_u16(entry);
        const uint8_t offset = entry[2];
        const uint8_t list_length = entry[3];
        if (family == 0 && list_length == 0)
            return true;
        // The entry's ")" comes before the marker or " (invalid)", so its
        // addresses are read as far as both ends hold them, and a miss is
        // told after it: a list past the GRE length is malformed, one the
        // capture lacks is cut.
        if (!gre_sre_print(ctx, family, offset, list_length, s)) {
            s.print_stop(ctx, list_length, gre_stop);
            return false;
        }
        if (s.take_or_mark(ctx, list_length, gre_stop) == nullptr)
            return false;
    }
}

// The protocol type that follows the flags word in both versions; false
// after printing why it is not there.
bool gre_common_print(dissect_context* ctx, pdu_span& s, uint16_t flags, uint16_t* protocol)
{
    if (ctx->options.verbose)
        ctx->print(ctx, ", Flags [%s]", flag_names_string(gre_flag_names, "none", flags));
    uint32_t value = 0;
    if (!gre_field(ctx, s, 2, &value))
        return false;
    *protocol = static_cast<uint16_t>(value);
    return true;
}

void gre_v0_print(dissect_context* ctx, pdu_span s, uint16_t flags, uint32_t length)
{
    uint16_t protocol = 0;
    if (!gre_common_print(ctx, s, flags, &protocol))
        return;

    if (flags & (gre_checksum_present | gre_routing_present)) {
        uint32_t checksum = 0;
        if (!gre_field(ctx, s, 2, &checksum))
            return;
        if (ctx->options.verbose)
            ctx->print(ctx, ", sum 0x%x", checksum);
        if (!gre_field_print(ctx, s, 2, ", off 0x%x"))
            return;
    }
    if ((flags & gre_key_present) && !gre_field_print(ctx, s, 4, ", key=0x%x"))
        return;
    if ((flags & gre_sequence_present) && !gre_field_print(ctx, s, 4, ", seq %u"))
        return;
    if ((flags & gre_routing_present) && !gre_source_routes_print(ctx, s))
        return;

    gre_print_proto_and_length(ctx, protocol, length);
    ctx->print(ctx, "%s", ctx->options.verbose > 0 ? "\n\t" : ": ");
    gre_payload_print(ctx, protocol, s);
}

void gre_v1_print(dissect_context* ctx, pdu_span s, uint16_t flags, uint32_t length)
{
    uint16_t protocol = 0;
    if (!gre_common_print(ctx, s, flags, &protocol))
        return;

    // The key's high half is the payload length, which is not shown.
    if ((flags & gre_key_present) && !gre_field_print(ctx, s, 4, ", call %u", 0xffff))
        return;
    if ((flags & gre_sequence_present) && !gre_field_print(ctx, s, 4, ", seq %u"))
        return;
    if ((flags & gre_ack_present) && !gre_field_print(ctx, s, 4, ", ack %u"))
        return;
    if (!(flags & gre_sequence_present))
        ctx->print(ctx, ", no-payload");
    gre_print_proto_and_length(ctx, protocol, length);
    // Without a sequence number the packet is a bare acknowledgement.
    if (!(flags & gre_sequence_present))
        return;

    ctx->print(ctx, "%s", ctx->options.verbose > 0 ? "\n\t" : ": ");
    if (protocol == ethertype_ppp)
        ppp_print(ctx, s);
    else
        ctx->print(ctx, "gre-proto-0x%x", protocol);
}

void gre_print_body(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "gre";
    const uint32_t length = s.left;
    uint32_t flags = 0;
    if (!gre_field(ctx, s, 2, &flags))
        return;
    const uint32_t version = flags & gre_version_mask;
    ctx->print(ctx, "GREv%u", version);
    switch (version) {
    case 0:
        gre_v0_print(ctx, s, static_cast<uint16_t>(flags), length);
        break;
    case 1:
        gre_v1_print(ctx, s, static_cast<uint16_t>(flags), length);
        break;
    default:
        ctx->print(ctx, " ERROR: unknown-version");
        break;
    }
}

} // namespace

void gre_print(dissect_context* ctx, pdu_span pdu)
{
    print_nested(ctx, [&] { gre_print_body(ctx, pdu); });
}
