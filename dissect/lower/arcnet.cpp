// ARCnet link headers, in the capture format with its fragmenting forms and
// in the Linux format, and the payloads their protocol ids name.
#include "dissect/lower/arcnet.h"
#include "capture/registries/arcnet_protocols.h"
#include "dissect/core/arp.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/ipx.h"

namespace
{

constexpr uint8_t arcnet_extended_split = 0xff;

constexpr uint32_t arcnet_short_header_length = 3;
constexpr uint32_t arcnet_phds_header_length = 6;
constexpr uint32_t arcnet_extended_header_length = 10;
constexpr uint32_t arcnet_linux_short_header_length = 5;
constexpr uint32_t arcnet_linux_header_length = 8;

constexpr value_name arcnet_protocol_names[] = {
#define ARCNET_PROTOCOL(identifier, number, name) {(number), (name)},
#include "capture/registries/arcnet_protocols.def"
    {0, nullptr},
};

// Diagnostics and the old IP and ARP ids never fragment.
bool arcnet_short_form(uint8_t protocol)
{
    return protocol == arcnet_protocol_diagnostics || protocol == arcnet_protocol_old_ip ||
           protocol == arcnet_protocol_old_arp;
}

void arcnet_header_print(dissect_context* ctx, const uint8_t* header, uint8_t protocol, uint32_t length, bool phds,
                         uint8_t split_flag, uint16_t sequence_id)
{
    ctx->protocol_name = "arcnet";
    // Within the short header, which the callers asked of both ends.
    const uint8_t source = header[0];
    const uint8_t destination = header[1];
    if (ctx->options.quiet) {
        ctx->print(ctx, "%02x %02x %u: ", source, destination, length);
        return;
    }
    const char* name = value_name_string(arcnet_protocol_names, "%02x", protocol);
    if (!phds) {
        ctx->print(ctx, "%02x %02x %s %u: ", source, destination, name, length);
    } else if (split_flag == 0) {
        ctx->print(ctx, "%02x %02x %s seqid %04x %u: ", source, destination, name, sequence_id, length);
    } else if (split_flag & 1) {
        ctx->print(ctx, "%02x %02x %s seqid %04x (first of %u fragments) %u: ", source, destination, name, sequence_id,
                   (split_flag + 3u) / 2, length);
    } else {
        ctx->print(ctx, "%02x %02x %s seqid %04x (fragment %u) %u: ", source, destination, name, sequence_id,
                   split_flag / 2u + 1, length);
    }
}

// False when no printer takes the protocol id.
bool arcnet_payload_print(dissect_context* ctx, uint8_t protocol, pdu_span payload)
{
    switch (protocol) {
    case arcnet_protocol_ipv6:
        ip6_print(ctx, payload);
        return true;
    case arcnet_protocol_ip:
    case arcnet_protocol_old_ip:
        ip_print(ctx, payload);
        return true;
    case arcnet_protocol_arp:
    case arcnet_protocol_rarp:
    case arcnet_protocol_old_arp:
        arp_print(ctx, payload);
        return true;
    case arcnet_protocol_atalk:
        if (ctx->options.verbose)
            ctx->print(ctx, "et1 ");
        atalk_print(ctx, payload);
        return true;
    case arcnet_protocol_ipx:
        ipx_print(ctx, payload);
        return true;
    default:
        return false;
    }
}

// The header's first n bytes are not all there: the packet ends, as cut when
// the capture lacks them, as malformed when the frame is shorter.
[[noreturn]] void arcnet_header_cut(dissect_context* ctx, pdu_span frame, uint32_t n)
{
    read_stop_unwind(ctx, frame.p, n);
}

void arcnet_rest_print(dissect_context* ctx, uint8_t protocol, pdu_span frame, uint32_t header_length)
{
    pdu_span payload = frame;
    if (payload.take_available(ctx, header_length) == nullptr)
        arcnet_header_cut(ctx, frame, header_length);
    note_link_payload(ctx, payload.p);
    // Not subject to -q or -x: an id without a printer always ends in a dump.
    if (!arcnet_payload_print(ctx, protocol, payload))
        ctx->default_print(ctx, payload.p, payload.captured(ctx));
}

} // namespace

uint32_t arcnet_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "arcnet";
    const uint8_t* bytes = frame.p;
    const uint32_t length = frame.left;
    if (!frame.available(ctx, arcnet_short_header_length))
        arcnet_header_cut(ctx, frame, arcnet_short_header_length);

    // Asked of both ends, as each header form is below.
    const uint8_t protocol = bytes[2];
    uint32_t header_length = arcnet_short_header_length;
    bool phds = false;
    uint8_t split_flag = 0;
    uint16_t sequence_id = 0;
    if (!arcnet_short_form(protocol)) {
        phds = true;
        if (!frame.available(ctx, arcnet_phds_header_length)) {
            arcnet_header_print(ctx, bytes, protocol, length, false, 0, 0);
            ctx->print(ctx, " phds");
            arcnet_header_cut(ctx, frame, arcnet_phds_header_length);
        }
        split_flag = bytes[3];
        if (split_flag == arcnet_extended_split) {
            if (!frame.available(ctx, arcnet_extended_header_length)) {
                arcnet_header_print(ctx, bytes, protocol, length, false, 0, 0);
                ctx->print(ctx, " phds extended");
                arcnet_header_cut(ctx, frame, arcnet_extended_header_length);
            }
            split_flag = bytes[7];
            sequence_id = load_be_u16(bytes + 8);
            header_length = arcnet_extended_header_length;
        } else {
            sequence_id = load_be_u16(bytes + 4);
            header_length = arcnet_phds_header_length;
        }
    }

    if (ctx->options.print_link_header)
        arcnet_header_print(ctx, bytes, protocol, length, phds, split_flag, sequence_id);

    // Middle fragments carry no header of the payload protocol.
    const bool middle_fragment = phds && split_flag != 0 && (split_flag & 1) == 0;
    if (!middle_fragment)
        arcnet_rest_print(ctx, protocol, frame, header_length);
    return header_length;
}

uint32_t arcnet_linux_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "arcnet_linux";
    const uint8_t* bytes = frame.p;
    const uint32_t length = frame.left;
    if (!frame.available(ctx, arcnet_linux_short_header_length))
        arcnet_header_cut(ctx, frame, arcnet_linux_short_header_length);

    const uint8_t protocol = bytes[4];
    uint32_t header_length = arcnet_linux_short_header_length;
    if (!arcnet_short_form(protocol)) {
        if (!frame.available(ctx, arcnet_linux_header_length))
            arcnet_header_cut(ctx, frame, arcnet_linux_header_length);
        header_length = arcnet_linux_header_length;
    }

    if (ctx->options.print_link_header)
        arcnet_header_print(ctx, bytes, protocol, length, false, 0, 0);
    arcnet_rest_print(ctx, protocol, frame, header_length);
    return header_length;
}
