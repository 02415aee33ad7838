// Cisco HDLC: address, control and an ethertype, then the payload; and
// SLARP, its address-request and keepalive messages.
#include "dissect/lower/chdlc.h"
#include "capture/registries/ethertypes.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/lower/mpls.h"

namespace
{

constexpr uint32_t chdlc_header_length = 4;

constexpr value_name chdlc_address_names[] = {
    {0x0f, "unicast"},
    {0x8f, "bcast"},
    {0, nullptr},
};

// OSI over Cisco HDLC: CLNP, ES-IS and IS-IS come after a pad byte. False
// after " (invalid)" when the frame is too short to hold the NLPID; one the
// capture lacks ends the packet.
bool osi_payload_print(dissect_context* ctx, pdu_span payload)
{
    pdu_span after_pad = payload;
    if (!after_pad.skip(1) || !after_pad.has(ctx, 1)) {
        print_invalid_marker(ctx);
        return false;
    }
    // The pad is payload, whether or not OSI reads it.
    note_link_payload(ctx, payload.p);
    const uint8_t nlpid = after_pad.p[0];
    if (nlpid >= 0x81 && nlpid <= 0x83)
        isoclns_print(ctx, after_pad);
    else
        isoclns_print(ctx, payload);
    return true;
}

void chdlc_slarp_print(dissect_context* ctx, pdu_span slarp)
{
    ctx->protocol_name = "chdlc_slarp";
    ctx->print(ctx, "SLARP (length: %u), ", slarp.left);
    constexpr uint32_t minimum_length = 14;
    constexpr uint32_t length_with_uptime = 18;
    pdu_span after_reliability = slarp;
    const uint8_t* fixed = after_reliability.take_or_mark(ctx, minimum_length, {.short_text = " (invalid)"});
    if (fixed == nullptr)
        return;

    const uint32_t code = load_be_u32(fixed);
    switch (code) {
    case 0:
        ctx->print(ctx, "request");
        break;
    case 1:
        ctx->print(ctx, "reply %s/", ipaddr_string(ctx, fixed + 4));
        ctx->print(ctx, "%s", ipaddr_string(ctx, fixed + 8));
        break;
    case 2:
        ctx->print(ctx, "keepalive: mineseen=0x%08x, yourseen=0x%08x, reliability=0x%04x", load_be_u32(fixed + 4),
                   load_be_u32(fixed + 8), load_be_u16(fixed + 12));
        if (const uint8_t* uptime_field = after_reliability.take(ctx, length_with_uptime - minimum_length)) {
            const uint32_t uptime = load_be_u32(uptime_field);
            ctx->print(ctx, ", link uptime=%ud%uh%um%us", uptime / 86400000, uptime / 3600000 % 24, uptime / 60000 % 60,
                       uptime / 1000 % 60);
        }
        break;
    default:
        ctx->print(ctx, "0x%02x unknown", code);
        if (ctx->options.verbose <= 1)
            print_unknown_data(ctx, slarp.p + 4, "\n\t", slarp.left - 4);
        break;
    }

    if (slarp.left > length_with_uptime && ctx->options.verbose)
        ctx->print(ctx, ", (trailing junk: %u bytes)", slarp.left - length_with_uptime);
    if (ctx->options.verbose >= 2)
        print_unknown_data(ctx, slarp.p + 4, "\n\t", slarp.left - 4);
}

} // namespace

uint32_t chdlc_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "chdlc";
    const uint8_t* const start = frame.p;
    const uint32_t length = frame.left;
    const uint8_t* header = frame.take(ctx, chdlc_header_length);
    if (header == nullptr) {
        print_invalid_marker(ctx);
        return bytes_available_after(ctx, start);
    }
    const uint16_t protocol = load_be_u16(header + 2);
    if (ctx->options.print_link_header) {
        const uint8_t address = header[0];
        ctx->print(ctx,
                   "%s, ethertype %s (0x%04x), length %u: ", value_name_string(chdlc_address_names, "0x%02x", address),
                   value_name_string(ethertype_names, "Unknown", protocol), protocol, length);
    }

    switch (protocol) {
    case ethertype_ipv4:
        ip_print(ctx, frame);
        break;
    case ethertype_ipv6:
        ip6_print(ctx, frame);
        break;
    case ethertype_rarp: // SLARP takes RARP's ethertype
        chdlc_slarp_print(ctx, frame);
        break;
    case ethertype_mpls_unicast:
    case ethertype_mpls_multicast:
        note_link_payload(ctx, frame.p);
        mpls_print(ctx, frame);
        break;
    case ethertype_osi:
        if (!osi_payload_print(ctx, frame))
            return bytes_available_after(ctx, start);
        break;
    default:
        if (!ctx->options.print_link_header)
            ctx->print(ctx, "unknown CHDLC protocol (0x%04x)", protocol);
        break;
    }
    return chdlc_header_length;
}

uint32_t chdlc_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "chdlc";
    return chdlc_print(ctx, frame);
}
