// DTP: the version and, with -v, the TLVs up to a type of 0.
#include "dissect/control/dtp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t dtp_tlv_header_length = 4;

const value_name dtp_tlv_names[] = {
    {1, "Domain"}, {2, "Status"}, {3, "DTP type"}, {4, "Neighbor"}, {0, nullptr},
};

// One TLV's value; false when its length is wrong for its type.
bool dtp_value_print(dissect_context* ctx, uint16_t type, pdu_span value)
{
    switch (type) {
    case 1:
        ctx->print(ctx, ", ");
        print_packet_padded_text(ctx, value.p, value.left);
        return true;
    case 2:
    case 3: {
        uint8_t status;
        if (value.left != 1 || !value.read_u8(ctx, &status))
            return false;
        ctx->print(ctx, ", 0x%x", status);
        return true;
    }
    case 4: {
        const uint8_t* neighbor;
        if (value.left != 6 || (neighbor = value.take(ctx, 6)) == nullptr)
            return false;
        ctx->print(ctx, ", %s", etheraddr_string(ctx, neighbor));
        return true;
    }
    default:
        field_require(ctx, value.p, value.left); // undecoded, but it must be captured
        return true;
    }
}

} // namespace

void dtp_print(dissect_context* ctx, pdu_span tlvs)
{
    ctx->protocol_name = "dtp";
    const uint8_t* p = tlvs.p;
    const uint32_t length = tlvs.left;
    uint8_t version;
    if (!tlvs.read_u8(ctx, &version)) {
        ctx->print(ctx, "[zero packet length]");
        return print_invalid_end(ctx, p, length);
    }
    ctx->print(ctx, "DTPv%u, length %u", version, length);
    if (ctx->options.verbose == 0)
        return;

    pdu_span value;
    while (tlvs.left != 0) {
        const pdu_span at = tlvs;
        const uint8_t* header = tlvs.take(ctx, dtp_tlv_header_length);
        if (header == nullptr) {
            ctx->print(ctx, "[%u bytes remaining]", at.left);
            return print_invalid_end(ctx, at.p, at.left);
        }
        const uint16_t type = load_be_u16(header);
        const uint16_t tlv_length = load_be_u16(header + 2);
        if (type == 0)
            return;
        ctx->print(ctx, "\n\t%s (0x%04x) TLV, length %u", value_name_string(dtp_tlv_names, "Unknown", type), type,
                   tlv_length);
        if (tlv_length < dtp_tlv_header_length || !tlvs.sub(tlv_length - dtp_tlv_header_length, &value)) {
            ctx->print(ctx, "[TLV length %u]", tlv_length);
            return print_invalid_end(ctx, at.p, at.left);
        }
        if (!dtp_value_print(ctx, type, value))
            return print_invalid_end(ctx, at.p, at.left);
    }
}
