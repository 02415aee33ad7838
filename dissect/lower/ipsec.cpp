// Headers met in the IP protocol chain that carry no decodable payload of
// their own: IPsec AH and ESP, IPComp, and the minimal IP-in-IP
// encapsulation of IP mobility.
#include "dissect/lower/ipsec.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

int ah_print(dissect_context* ctx, pdu_span ah)
{
    ctx->protocol_name = "ah";
    print_protocol_name_upper(ctx);
    // Each field prints as it is read, and the header's length is not held to
    // the datagram's: a read past the datagram's end ends the packet there.
    const uint8_t* ah_header = ah.p;

    ah.require(ctx, 2);
    const uint8_t payload_length = ah_header[1];
    const uint32_t header_length = (payload_length + 2u) * 4u;
    ctx->print(ctx, "(");
    if (ctx->options.verbose)
        ctx->print(ctx, "length=%u(%u-bytes),", payload_length, header_length);
    ah.require(ctx, 4);
    const uint16_t reserved = load_be_u16(ah_header + 2);
    if (reserved != 0)
        ctx->print(ctx, "reserved=0x%x[MustBeZero],", reserved);
    ah.require(ctx, 8);
    ctx->print(ctx, "spi=0x%08x,", load_be_u32(ah_header + 4));
    // An 8-byte header has no room for the sequence number, which is not
    // read from the header after it.
    if (header_length < 12) {
        print_invalid_marker(ctx);
        ctx->print(ctx, "): ");
        return static_cast<int>(header_length);
    }
    ah.require(ctx, 12);
    ctx->print(ctx, "seq=0x%x,", load_be_u32(ah_header + 8));
    ctx->print(ctx, "icv=0x");
    for (uint32_t i = 12; i < header_length; ++i) {
        ah.require(ctx, i + 1);
        ctx->print(ctx, "%02x", ah_header[i]);
    }
    ctx->print(ctx, "): ");
    return static_cast<int>(header_length);
}

void esp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "esp";
    const uint8_t* p = pdu.p;
    // At least one byte of the protected payload must follow the header.
    if (!field_available(ctx, p, 9)) {
        print_cut_or_invalid(ctx, p, 9);
        return;
    }
    ctx->print(ctx, "ESP(spi=0x%08x", load_be_u32(p));
    ctx->print(ctx, ",seq=0x%x)", load_be_u32(p + 4));
    ctx->print(ctx, ", length %u", pdu.left);
}

void ipcomp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "ipcomp";
    pdu.require(ctx, 4);
    ctx->print(ctx, "IPComp(cpi=0x%04x)", load_be_u16(pdu.p + 2));
}

void mobile_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "mobile";
    const uint8_t* p = pdu.p;
    if (!pdu.fits(8)) {
        // Cut where a first fragment holds only the start of the header.
        pdu.print_stop(ctx, 8);
        return;
    }
    // The long form's 12 bytes are wanted even for the short one, whatever
    // the length declares.
    if (!undeclared_span(p).has_or_mark(ctx, 12))
        return;
    ctx->print(ctx, "mobile: ");
    const uint16_t protocol_and_flags = load_be_u16(p);
    const uint16_t checksum = load_be_u16(p + 2);
    const bool has_source = (protocol_and_flags & 0x80) != 0;
    if (has_source) {
        ctx->print(ctx, "[S] ");
        if (ctx->options.verbose)
            ctx->print(ctx, "%s ", ipaddr_string(ctx, p + 8));
    } else {
        ctx->print(ctx, "[] ");
    }
    if (ctx->options.verbose) {
        ctx->print(ctx, "> %s ", ipaddr_string(ctx, p + 4));
        ctx->print(ctx, "(oproto=%u)", protocol_and_flags >> 8);
    }
    const checksum_piece header{p, has_source ? 12u : 8u};
    if (internet_checksum(&header, 1) != 0)
        ctx->print(ctx, " (bad checksum %u)", checksum);
}
