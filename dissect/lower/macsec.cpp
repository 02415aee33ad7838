// The IEEE 802.1AE MACsec security tag. Frames with an integrity check value
// only go on to the inner ethertype; encrypted or changed text stays opaque.
#include "dissect/lower/macsec.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

constexpr uint8_t macsec_tci_version = 0x80;
constexpr uint8_t macsec_tci_sci_present = 0x20;
constexpr uint8_t macsec_tci_protected = 0x0c; // encryption or changed text
constexpr uint8_t macsec_an_mask = 0x03;
constexpr uint8_t macsec_short_length_mask = 0x3f;
constexpr uint32_t macsec_tag_length = 6;
constexpr uint32_t macsec_tag_length_with_sci = 14;

constexpr value_name macsec_flag_names[] = {
    {0x08, "E"}, {0x04, "C"}, {0x40, "S"}, {0x10, "B"}, {0x20, "I"}, {0, nullptr},
};

// The tag, its SCI included when it has one, is captured.
void macsec_sectag_print(dissect_context* ctx, const uint8_t* tag, uint32_t short_length)
{
    const uint8_t tci_an = tag[0];
    ctx->print(ctx, "an %u, pn %u, flags %s", tci_an & macsec_an_mask, load_be_u32(tag + 2),
               flag_names_concat(macsec_flag_names, "none", tci_an & 0x7c));
    if (short_length != 0)
        ctx->print(ctx, ", sl %u", short_length);
    if (tci_an & macsec_tci_sci_present)
        ctx->print(ctx, ", sci %016" PRIx64, load_be_u64(tag + 6));
    ctx->print(ctx, ", ");
}

} // namespace

macsec_verdict macsec_print(dissect_context* ctx, pdu_span* frame, const link_address_ref* source,
                            const link_address_ref* destination)
{
    const char* saved_protocol = ctx->protocol_name;
    ctx->protocol_name = "macsec";
    pdu_span s = *frame;
    const uint8_t* tag = s.p;
    // The marker names the caller; a tag or payload longer than the frame
    // is malformed.
    const span_stop stop{.marker_name = saved_protocol, .short_text = " (invalid)"};
    auto ended = [&] {
        ctx->protocol_name = saved_protocol;
        return macsec_ended;
    };

    if (!s.has_or_mark(ctx, macsec_tag_length, stop))
        return ended();
    const uint8_t tci_an = tag[0];
    const uint8_t short_length_field = tag[1];
    uint32_t tag_length = macsec_tag_length;
    if (tci_an & macsec_tci_sci_present) {
        tag_length = macsec_tag_length_with_sci;
        if (!s.has_or_mark(ctx, tag_length, stop))
            return ended();
    }
    if ((short_length_field & 0xc0) != 0 || (tci_an & macsec_tci_version) != 0) {
        ctx->protocol_name = saved_protocol;
        print_invalid_marker(ctx);
        return macsec_ended;
    }

    const uint32_t short_length = short_length_field & macsec_short_length_mask;
    if (ctx->options.print_link_header)
        macsec_sectag_print(ctx, tag, short_length);

    (void)s.skip(tag_length); // there, as tested above

    if (tci_an & macsec_tci_protected) {
        if (!ctx->options.print_link_header) {
            if (source != nullptr && destination != nullptr)
                ctx->print(ctx, "%s > %s ", source->to_text(ctx, source->address),
                           destination->to_text(ctx, destination->address));
            ctx->print(ctx, "802.1AE MACsec, ");
            macsec_sectag_print(ctx, tag, short_length);
        }
        ctx->protocol_name = saved_protocol;
        *frame = s;
        return macsec_opaque;
    }

    // The payload, of the short length when one is given, and the check value
    // after it are declared and captured.
    if (!s.has_or_mark(ctx, uint64_t{short_length} + macsec_icv_length, stop))
        return ended();
    const uint32_t payload_length = short_length != 0 ? short_length : s.left - macsec_icv_length;
    (void)s.sub(payload_length, frame); // within s, as tested above
    ctx->protocol_name = saved_protocol;
    return macsec_inner;
}
