// UDLD: the header and, with -v, its TLVs.
#include "dissect/control/udld.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t udld_header_length = 4;
constexpr uint32_t udld_tlv_header_length = 4;

const value_name udld_opcode_names[] = {
    {0, "Reserved"}, {1, "Probe message"}, {2, "Echo message"}, {3, "Flush message"}, {0, nullptr},
};

const value_name udld_flag_names[] = {
    {0x01, "RT"},    {0x02, "RSY"},   {0x04, "MBZ-2"}, {0x08, "MBZ-3"}, {0x10, "MBZ-4"},
    {0x20, "MBZ-5"}, {0x40, "MBZ-6"}, {0x80, "MBZ-7"}, {0, nullptr},
};

const value_name udld_tlv_names[] = {
    {1, "Device-ID TLV"},
    {2, "Port-ID TLV"},
    {3, "Echo TLV"},
    {4, "Message Interval TLV"},
    {5, "Timeout Interval TLV"},
    {6, "Device Name TLV"},
    {7, "Sequence Number TLV"},
    {0, nullptr},
};

// One TLV value; false when its length is wrong for its type.
bool udld_value_print(dissect_context* ctx, uint16_t type, pdu_span value)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
        ctx->print(ctx, ", ");
        print_packet_padded_text(ctx, value.p, value.left);
        return true;
    case 3:
        ctx->print(ctx, ", ");
        print_packet_text_until(ctx, value.p, value.left, nullptr);
        return true;
    case 4:
    case 5: {
        uint8_t seconds;
        if (value.left != 1 || !value.read_u8(ctx, &seconds))
            return false;
        ctx->print(ctx, ", %us", seconds);
        return true;
    }
    case 7: {
        uint32_t sequence;
        if (value.left != 4 || !value.read_be_u32(ctx, &sequence))
            return false;
        ctx->print(ctx, ", %u", sequence);
        return true;
    }
    default:
        field_require(ctx, value.p, value.left); // undecoded, but it must be captured
        return true;
    }
}

} // namespace

void udld_print(dissect_context* ctx, pdu_span tlvs)
{
    ctx->protocol_name = "udld";
    const uint8_t* p = tlvs.p;
    const uint32_t length = tlvs.left;
    if (!tlvs.fits(udld_header_length))
        return print_invalid_end(ctx, p, length);
    // Within the header a take fails only by unwinding.
    const uint8_t first = *tlvs.take(ctx, 1);
    const uint8_t flags = *tlvs.take(ctx, 1);
    const uint8_t opcode = first & 0x1f;
    ctx->print(ctx, "UDLDv%u, Code %s (%x), Flags [%s] (0x%02x), length %u", first >> 5,
               value_name_string(udld_opcode_names, "Reserved", opcode), opcode,
               flag_names_string(udld_flag_names, "none", flags), flags, length);
    if (ctx->options.verbose == 0) {
        field_require(ctx, tlvs.p, tlvs.left); // not shown, but it must be captured
        return;
    }
    ctx->print(ctx, "\n\tChecksum 0x%04x (unverified)", load_be_u16(tlvs.take(ctx, 2)));

    pdu_span value;
    while (tlvs.left != 0) {
        const uint8_t* header = tlvs.take(ctx, udld_tlv_header_length);
        if (header == nullptr)
            return print_invalid_end(ctx, tlvs.p, tlvs.left);
        const uint16_t type = load_be_u16(header);
        const uint16_t tlv_length = load_be_u16(header + 2);
        ctx->print(ctx, "\n\t%s (0x%04x) TLV, length %u", value_name_string(udld_tlv_names, "Unknown", type), type,
                   tlv_length);
        // A bad TLV ends the walk, and all that follows its header must be captured.
        const pdu_span rest = tlvs;
        if (tlv_length <= udld_tlv_header_length || !tlvs.sub(tlv_length - udld_tlv_header_length, &value) ||
            !udld_value_print(ctx, type, value))
            return print_invalid_end(ctx, rest.p, rest.left);
    }
}
