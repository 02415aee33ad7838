// Compact one-line views of the VAT, RTP and RTCP media headers in UDP.
#include "dissect/core/rtp.h"
#include "dissect/core/dissect.h"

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

// The header walk steps whole 32-bit words within the datagram. A word is
// read before the count it holds is checked against them, and the first word
// after the fixed header shows at -v even where the datagram ends before it
// (version 1 has no SSRC there), so those reads ask the capture alone.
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
    ctx->print(ctx, " %u", fetch_be_u32(ctx, rtp.p));
    if (!version_1)
        (void)rtp.skip(4); // the SSRC, declared as asked above

    if (has_options) {
        uint32_t word;
        do {
            word = fetch_be_u32(ctx, rtp.p);
            const uint32_t option_words = (word >> 16) & 0xff;
            if (option_words == 0 || !rtp.skip(option_words * 4u)) {
                ctx->print(ctx, " !opt");
                return;
            }
        } while ((word & 0x80000000) == 0);
    }
    if (has_extension) {
        const uint32_t extension_words = (fetch_be_u32(ctx, rtp.p) & 0xffff) + 1;
        if (!rtp.skip(uint64_t{extension_words} * 4)) {
            ctx->print(ctx, " !ext");
            return;
        }
    }
    if (type == 31)
        ctx->print(ctx, " 0x%04x", fetch_be_u32(ctx, rtp.p) >> 16);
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

const uint8_t* rtcp_print(dissect_context* ctx, const uint8_t* packet, const uint8_t* end)
{
    ctx->protocol_name = "rtcp";
    // The end given is where the datagram or the capture ends: a packet
    // reaching past it is malformed or cut, as the declared end tells.
    pdu_span rest{packet, packet < end ? static_cast<uint32_t>(end - packet) : 0};
    const uint8_t* header = rest.take(ctx, 4);
    if (header == nullptr) {
        print_cut_or_invalid(ctx, packet, 4);
        return end;
    }
    const uint32_t length = (uint32_t{load_be_u16(header + 2)} + 1) * 4;
    uint32_t count = header[0] & 0x1f;
    const uint8_t type = header[1];
    // A field the packet's own length leaves out is not read from the next
    // packet: the walk goes on after it, its length already shown as bad. A
    // packet running past the captured end is cut instead.
    pdu_span body;
    const bool held_to_length = rest.sub(length - 4, &body);
    if (!held_to_length)
        body = rest;
    const uint8_t* const next = length >= static_cast<size_t>(end - packet) ? end : packet + length;
    auto stop = [&] {
        if (held_to_length)
            return next;
        print_cut_or_invalid(ctx, packet, length);
        return end;
    };
    uint32_t ssrc = 0;
    const bool has_ssrc = body.read_be_u32(ctx, &ssrc);
    if (!has_ssrc && !held_to_length)
        return stop();
    auto print_ssrc = [&] {
        if (!ctx->options.verbose)
            return;
        if (has_ssrc)
            ctx->print(ctx, " %u", ssrc);
        else if (type != RTCP_PT_SR && type != RTCP_PT_RR)
            ctx->print(ctx, " [%u]", length);
    };

    switch (type) {
    case RTCP_PT_SR: {
        ctx->print(ctx, " sr");
        if (length != count * rtcp_report_block_length + 28)
            ctx->print(ctx, " [%u]", length);
        print_ssrc();
        const uint8_t* sender = body.take(ctx, rtcp_sender_info_length);
        if (sender == nullptr)
            return stop();
        double ntp = load_be_u32(sender) + load_be_u32(sender + 4) / 4294967296.0;
        ctx->print(ctx, " @%.2f %u %up %ub", ntp, load_be_u32(sender + 8), load_be_u32(sender + 12),
                   load_be_u32(sender + 16));
        break;
    }
    case RTCP_PT_RR:
        ctx->print(ctx, " rr");
        if (length != count * rtcp_report_block_length + 8)
            ctx->print(ctx, " [%u]", length);
        print_ssrc();
        break;
    case RTCP_PT_SDES:
        ctx->print(ctx, " sdes %u", length);
        print_ssrc();
        count = 0;
        break;
    case RTCP_PT_BYE:
        ctx->print(ctx, " bye %u", length);
        print_ssrc();
        count = 0;
        break;
    default:
        ctx->print(ctx, " type-0x%x %u", type, length);
        count = 0;
        break;
    }
    if (count > 1)
        ctx->print(ctx, " c%u", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* report = body.take(ctx, rtcp_report_block_length);
        if (report == nullptr)
            return stop();
        if (ctx->options.verbose)
            ctx->print(ctx, " %u", load_be_u32(report));
        ctx->print(ctx, " %ul %us %uj @%.2f+%.2f", load_be_u32(report + 4) & 0xffffff, load_be_u32(report + 8),
                   load_be_u32(report + 12), load_be_u32(report + 16) / 65536.0, load_be_u32(report + 20) / 65536.0);
    }
    // A length reaching past the datagram ends the caller's walk.
    return next;
}
