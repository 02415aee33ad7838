// Compact one-line views of the VAT, RTP and RTCP media headers in UDP.
#include "dissect/core/rtp.h"
#include "dissect/core/span.h"

void vat_print(dissect_context* ctx, pdu_span vat)
{
    ctx->protocol_name = "vat";
    const uint32_t length = vat.left;
    uint16_t ts;
    // The first word is read again as part of the VAT header.
    if (!pdu_span(vat).read_be_u16(ctx, &ts)) {
        ctx->print(ctx, "udp/va/vat, length %u < 2", length);
        return;
    }
    if (ts & 0xf060) { // not a VAT header: the older vt form
        ctx->print(ctx, "udp/vt %u %u / %u", length, ts & 0x3ff, ts >> 10);
        return;
    }
    if (!vat.fits(8)) {
        ctx->print(ctx, "udp/vat, length %u < 8", length);
        return;
    }
    // Declared, as just asked: a take fails only by unwinding.
    const uint32_t i0 = load_be_u32(vat.take(ctx, 4));
    const uint32_t i1 = load_be_u32(vat.take(ctx, 4));
    ctx->print(ctx, "udp/vat %u c%u %u%s", vat.left, i0 & 0xffff, i1, (i0 & 0x800000) ? "*" : "");
    if (i0 & 0x1f0000)
        ctx->print(ctx, " f%u", (i0 >> 16) & 0x1f);
    if (i0 & 0x3f000000)
        ctx->print(ctx, " s%u", (i0 >> 24) & 0x3f);
}

namespace
{

// The header walk steps whole 32-bit words within the datagram. A word is
// read before the count it holds is checked against them, and the first word
// after the fixed header shows at -v even where the datagram ends before it
// (version 1 has no SSRC there), so those reads ask the capture alone: a word
// it lacks unwinds, as cut or, past the datagram, as malformed.
uint32_t rtp_word(dissect_context* ctx, const uint8_t* p)
{
    uint32_t word = 0;
    (void)undeclared_span(p).read_be_u32(ctx, &word); // only the capture ends it
    return word;
}

} // namespace

void rtp_print(dissect_context* ctx, pdu_span rtp)
{
    ctx->protocol_name = "rtp";
    const uint32_t length = rtp.left;
    if (!rtp.fits(8)) {
        ctx->print(ctx, "udp/rtp, length %u < 8", length);
        return;
    }
    // Declared, as just asked: a take fails only by unwinding.
    const uint32_t i0 = load_be_u32(rtp.take(ctx, 4));
    const uint32_t i1 = load_be_u32(rtp.take(ctx, 4));
    const bool version_1 = (i0 >> 30) == 1;
    bool has_options = false;
    bool has_extension = false;
    uint32_t type;
    bool marker;
    const char* name;
    if (version_1) {
        has_options = (i0 & 0x800000) != 0;
        type = (i0 >> 16) & 0x3f;
        marker = (i0 & 0x400000) != 0;
        name = "rtpv1";
    } else {
        if (!rtp.fits(4)) {
            ctx->print(ctx, "udp/rtp, length %u < 12", length);
            return;
        }
        has_extension = (i0 & 0x10000000) != 0;
        type = (i0 >> 16) & 0x7f;
        marker = (i0 & 0x800000) != 0;
        name = "rtp";
    }
    const uint32_t data_length = version_1 ? rtp.left : rtp.left - 4;
    ctx->print(ctx, "udp/%s %u c%u %s%s %u %u", name, data_length, type, (has_options || has_extension) ? "+" : "",
               marker ? "*" : "", i0 & 0xffff, i1);
    if (!ctx->options.verbose)
        return;
    ctx->print(ctx, " %u", rtp_word(ctx, rtp.p));
    if (!version_1)
        (void)rtp.skip(4); // the SSRC, declared as asked above

    if (has_options) {
        uint32_t word;
        do {
            word = rtp_word(ctx, rtp.p);
            const uint32_t option_words = (word >> 16) & 0xff;
            if (option_words == 0 || !rtp.skip(option_words * 4u)) {
                ctx->print(ctx, " !opt");
                return;
            }
        } while ((word & 0x80000000) == 0);
    }
    if (has_extension) {
        const uint32_t extension_words = (rtp_word(ctx, rtp.p) & 0xffff) + 1;
        if (!rtp.skip(uint64_t{extension_words} * 4)) {
            ctx->print(ctx, " !ext");
            return;
        }
    }
    if (type == 31)
        ctx->print(ctx, " 0x%04x", rtp_word(ctx, rtp.p) >> 16);
}

namespace
{

constexpr uint8_t RTCP_PT_SR = 200;
constexpr uint8_t RTCP_PT_RR = 201;
constexpr uint8_t RTCP_PT_SDES = 202;
constexpr uint8_t RTCP_PT_BYE = 203;

constexpr uint32_t rtcp_sender_info_length = 20;
constexpr uint32_t rtcp_report_block_length = 24;

} // namespace

namespace
{

// What the 4-byte header says of its packet, before the SSRC.
void rtcp_type_print(dissect_context* ctx, uint8_t type, uint32_t count, uint32_t length)
{
    switch (type) {
    case RTCP_PT_SR:
        ctx->print(ctx, " sr");
        if (length != count * rtcp_report_block_length + 28)
            ctx->print(ctx, " [%u]", length);
        break;
    case RTCP_PT_RR:
        ctx->print(ctx, " rr");
        if (length != count * rtcp_report_block_length + 8)
            ctx->print(ctx, " [%u]", length);
        break;
    case RTCP_PT_SDES:
        ctx->print(ctx, " sdes %u", length);
        break;
    case RTCP_PT_BYE:
        ctx->print(ctx, " bye %u", length);
        break;
    default:
        ctx->print(ctx, " type-0x%x %u", type, length);
        break;
    }
}

// Prints the packet at the front of `rest` and moves past it; false when the
// walk ends there.
bool rtcp_packet_print(dissect_context* ctx, pdu_span* rest)
{
    const uint8_t* header = rest->take_or_mark(ctx, 4, {.short_text = " (invalid)"});
    if (header == nullptr)
        return false;
    const uint32_t length = (uint32_t{load_be_u16(header + 2)} + 1) * 4;
    uint32_t count = header[0] & 0x1f;
    const uint8_t type = header[1];
    pdu_span body;
    if (!rest->sub(length - 4, &body)) {
        // A packet longer than what is left of the datagram is malformed
        // however much of it is captured: nothing after its header is read.
        rtcp_type_print(ctx, type, count, length);
        print_invalid_marker(ctx);
        return false;
    }
    // A field the packet's own length leaves out is not read from the next
    // packet: the walk goes on after it, its length already shown as bad.
    uint32_t ssrc = 0;
    const bool has_ssrc = body.read_be_u32(ctx, &ssrc);
    rtcp_type_print(ctx, type, count, length);
    const bool known = type == RTCP_PT_SR || type == RTCP_PT_RR || type == RTCP_PT_SDES || type == RTCP_PT_BYE;
    if (ctx->options.verbose && known) {
        if (has_ssrc)
            ctx->print(ctx, " %u", ssrc);
        else if (type != RTCP_PT_SR && type != RTCP_PT_RR)
            ctx->print(ctx, " [%u]", length);
    }
    if (type == RTCP_PT_SR) {
        const uint8_t* sender = body.take(ctx, rtcp_sender_info_length);
        if (sender == nullptr)
            return true;
        double ntp = load_be_u32(sender) + load_be_u32(sender + 4) / 4294967296.0;
        ctx->print(ctx, " @%.2f %u %up %ub", ntp, load_be_u32(sender + 8), load_be_u32(sender + 12),
                   load_be_u32(sender + 16));
    } else if (type != RTCP_PT_RR) {
        count = 0;
    }
    if (count > 1)
        ctx->print(ctx, " c%u", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* report = body.take(ctx, rtcp_report_block_length);
        if (report == nullptr)
            return true;
        if (ctx->options.verbose)
            ctx->print(ctx, " %u", load_be_u32(report));
        ctx->print(ctx, " %ul %us %uj @%.2f+%.2f", load_be_u32(report + 4) & 0xffffff, load_be_u32(report + 8),
                   load_be_u32(report + 12), load_be_u32(report + 16) / 65536.0, load_be_u32(report + 20) / 65536.0);
    }
    return true;
}

} // namespace

void rtcp_print(dissect_context* ctx, pdu_span compound)
{
    ctx->protocol_name = "rtcp";
    // The walk runs to the datagram's end: a capture that ends first, between
    // two packets too, is shown.
    while (compound.left > 0 && rtcp_packet_print(ctx, &compound)) {
    }
}
