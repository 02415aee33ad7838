// Packets logged by the Linux netfilter NFLOG target: a small header, then
// attributes up to the one that holds the logged packet.
#include "dissect/lower/nflog.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t nflog_header_length = 4;
constexpr uint32_t attribute_header_length = 4;
constexpr uint16_t attribute_payload = 9;

constexpr value_name nflog_family_names[] = {{2, "IPv4"}, {10, "IPv6"}, {0, nullptr}};

// The header is taken whole before it prints.
void nflog_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint8_t family = header[0];
    ctx->print(ctx, "version %u, resource ID %u", header[1], load_be_u16(header + 2));
    if (ctx->options.quiet)
        ctx->print(ctx, ", %s", value_name_string(nflog_family_names, "Unknown NFLOG (0x%02x)", family));
    else
        ctx->print(ctx, ", family %s (%u)", value_name_string(nflog_family_names, "Unknown", family), family);
    ctx->print(ctx, ", length %u: ", length);
}

} // namespace

uint32_t nflog_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "nflog";
    const uint8_t* bytes = frame.p;
    pdu_span attributes = frame;
    // A header or attribute longer than the frame is malformed; one the
    // capture lacks is cut.
    constexpr span_stop stop{.short_text = " (invalid)"};
    if (attributes.take_or_mark(ctx, nflog_header_length, stop) == nullptr)
        return attributes.captured(ctx);
    pdu_span s = attributes;
    // The link header runs up to the logged packet.
    auto passed = [&]() { return nflog_header_length + (attributes.left - s.left); };
    const uint8_t version = bytes[1];
    if (version != 0) {
        ctx->print(ctx, "version %u (unknown)", version);
        return nflog_header_length;
    }
    if (ctx->options.print_link_header)
        nflog_header_print(ctx, bytes, frame.left);

    while (s.left != 0) {
        const uint8_t* attribute = s.p;
        if (!s.has_or_mark(ctx, attribute_header_length, stop))
            return passed();
        // Attribute fields are in the capturing machine's order; the capture
        // file reader has already made that the host's.
        uint16_t size = load_host_u16(attribute);
        if (size % 4 != 0)
            size = static_cast<uint16_t>(size + 4 - size % 4);
        if (size < attribute_header_length) {
            // Captured whole, it only declares less than its own header.
            print_invalid_marker(ctx);
            return passed();
        }
        if (!s.has_or_mark(ctx, size, stop))
            return passed();
        // The payload attribute's value is the packet itself.
        const bool payload = load_host_u16(attribute + 2) == attribute_payload;
        (void)s.skip(payload ? attribute_header_length : size); // within the size asked above
        if (payload)
            break;
    }

    switch (bytes[0]) {
    case 2:
        ip_print(ctx, s);
        break;
    case 10:
        ip6_print(ctx, s);
        break;
    default:
        if (!ctx->options.print_link_header)
            nflog_header_print(ctx, bytes, s.left + nflog_header_length);
        if (ctx->suppress_default_print == 0)
            ctx->default_print(ctx, s.p, s.captured(ctx));
        break;
    }
    return passed();
}
