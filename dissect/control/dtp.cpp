// DTP: the version and, with -v, the TLVs up to a type of 0.
#include "dissect/core/dissect.h"

namespace
{

constexpr uint32_t dtp_tlv_header_length = 4;

const value_name dtp_tlv_names[] = {
    {1, "Domain"}, {2, "Status"}, {3, "DTP type"}, {4, "Neighbor"}, {0, nullptr},
};

// One TLV, header included; false when its length is wrong for its type.
bool dtp_tlv_print(dissect_context* ctx, uint16_t type, const pdu_span& tlv)
{
    const uint8_t* value = tlv.p + dtp_tlv_header_length;
    const uint32_t length = tlv.left;
    switch (type) {
    case 1:
        ctx->print(ctx, ", ");
        print_packet_padded_text(ctx, value, length - dtp_tlv_header_length);
        return true;
    case 2:
    case 3:
        if (length != dtp_tlv_header_length + 1)
            return false;
        ctx->print(ctx, ", 0x%x", fetch_u8(ctx, value));
        return true;
    case 4:
        if (length != dtp_tlv_header_length + 6)
            return false;
        ctx->print(ctx, ", %s", fetch_etheraddr_string(ctx, value));
        return true;
    default:
        (void)tlv.has(ctx, tlv.left); // undecoded, but it must be captured
        return true;
    }
}

} // namespace

void dtp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "dtp";
    if (length == 0) {
        ctx->print(ctx, "[zero packet length]");
        return print_invalid_end(ctx, p, length);
    }
    ctx->print(ctx, "DTPv%u, length %u", fetch_u8(ctx, p), length);
    if (ctx->options.verbose == 0)
        return;

    pdu_span tlvs{p + 1, length - 1};
    pdu_span tlv;
    while (tlvs.left != 0) {
        if (!tlvs.has(ctx, dtp_tlv_header_length)) {
            ctx->print(ctx, "[%u bytes remaining]", tlvs.left);
            return print_invalid_end(ctx, tlvs.p, tlvs.left);
        }
        const uint16_t type = load_be_u16(tlvs.p);
        const uint16_t tlv_length = load_be_u16(tlvs.p + 2);
        if (type == 0)
            return;
        ctx->print(ctx, "\n\t%s (0x%04x) TLV, length %u", value_name_string(dtp_tlv_names, "Unknown", type), type,
                   tlv_length);
        const pdu_span at = tlvs;
        if (tlv_length < dtp_tlv_header_length || !tlvs.sub(tlv_length, &tlv)) {
            ctx->print(ctx, "[TLV length %u]", tlv_length);
            return print_invalid_end(ctx, at.p, at.left);
        }
        if (!dtp_tlv_print(ctx, type, tlv))
            return print_invalid_end(ctx, at.p, at.left);
    }
}
