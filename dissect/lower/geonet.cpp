// ETSI ITS GeoNetworking common header and the Basic Transport Protocol.
#include "dissect/lower/geonet.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t common_header_length = 36;
constexpr uint32_t btp_header_length = 4;
// Generic address kind: the bytes as colon-separated hex.
constexpr uint32_t address_kind_bytes = 4;

constexpr value_name next_header_names[] = {
    {0, "Any"}, {1, "BTP-A"}, {2, "BTP-B"}, {3, "IPv6"}, {0, nullptr},
};

// Keyed by type << 4 | subtype.
constexpr value_name header_subtype_names[] = {
    {0x30, "GeoAnycastCircle"},
    {0x31, "GeoAnycastRect"},
    {0x32, "GeoAnycastElipse"},
    {0x40, "GeoBroadcastCircle"},
    {0x41, "GeoBroadcastRect"},
    {0x42, "GeoBroadcastElipse"},
    {0x50, "TopoScopeBcast-SH"},
    {0x51, "TopoScopeBcast-MH"},
    {0x60, "LocService-Request"},
    {0x61, "LocService-Reply"},
    {0, nullptr},
};

constexpr value_name its_message_type_names[] = {
    {0, "CAM"},    {1, "DENM"},     {101, "TPEGM"}, {102, "TSPDM"}, {103, "VPM"}, {104, "SRM"},
    {105, "SLAM"}, {106, "ecoCAM"}, {107, "ITM"},   {150, "SA"},    {0, nullptr},
};

const char* header_type_name(uint32_t type, uint32_t subtype)
{
    switch (type) {
    case 0:
        return "Any";
    case 1:
        return "Beacon";
    case 2:
        return "GeoUnicast";
    default:
        return value_name_string(header_subtype_names, "Unknown", type << 4 | subtype);
    }
}

// Bytes of extended header this printer knows for the type, or -1.
int extended_header_size(uint32_t type, uint32_t subtype)
{
    if (type == 0 || type == 1 || (type == 5 && subtype == 0))
        return 0;
    if (type == 5 && subtype == 1)
        return 32;
    return -1;
}

// The source position vector, 8 bytes into the common header.
void geonet_position_vector_print(dissect_context* ctx, const pdu_span& header)
{
    const uint8_t* p = header.p + 8;
    header.require(ctx, 16);
    ctx->print(ctx, "GN_ADDR:%s ", linkaddr_string(ctx, p, address_kind_bytes, 8));
    header.require(ctx, 24);
    ctx->print(ctx, "lat:%u ", load_be_u32(p + 12));
    header.require(ctx, 28);
    ctx->print(ctx, "lon:%u", load_be_u32(p + 16));
}

void btp_print(dissect_context* ctx, const pdu_span& btp)
{
    btp.require(ctx, 2);
    ctx->print(ctx, "; BTP Dst:%u", load_be_u16(btp.p));
    btp.require(ctx, 4);
    ctx->print(ctx, " Src:%u", load_be_u16(btp.p + 2));
}

void btp_pdu_header_print(dissect_context* ctx, const pdu_span& header)
{
    header.require(ctx, 1);
    ctx->print(ctx, "; ItsPduHeader v:%u", header.p[0]);
    header.require(ctx, 2);
    uint32_t type = header.p[1];
    ctx->print(ctx, " t:%u-%s", type, value_name_string(its_message_type_names, "unknown (%u)", type));
}

} // namespace

void geonet_print(dissect_context* ctx, pdu_span pdu, const link_address_ref* source)
{
    ctx->protocol_name = "geonet";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    ctx->print(ctx, "GeoNet ");
    if (source != nullptr)
        ctx->print(ctx, "src:%s", source->to_text(ctx, source->address));
    ctx->print(ctx, "; ");
    if (length < common_header_length) {
        ctx->print(ctx, " (common header length %u < 36)", length);
        print_invalid_marker(ctx);
        return;
    }
    // Declared, as just asked: each field asks only the capture.
    pdu.require(ctx, 2);
    uint32_t version = p[0] >> 4;
    uint32_t next_header = p[0] & 0xf;
    uint32_t type = p[1] >> 4;
    uint32_t subtype = p[1] & 0xf;
    ctx->print(ctx, "v:%u ", version);
    ctx->print(ctx, "NH:%u-%s ", next_header, value_name_string(next_header_names, "Unknown", next_header));
    ctx->print(ctx, "HT:%u-%u-%s ", type, subtype, header_type_name(type, subtype));
    pdu.require(ctx, 8);
    ctx->print(ctx, "HopLim:%u ", p[7]);
    ctx->print(ctx, "Payload:%u ", load_be_u16(p + 4));
    geonet_position_vector_print(ctx, pdu);
    pdu_span rest = pdu;
    (void)rest.take(ctx, common_header_length); // length was checked against the common header above

    int extended = extended_header_size(type, subtype);
    if (extended >= 0) {
        if (rest.take(ctx, static_cast<uint32_t>(extended)) == nullptr) {
            ctx->print(ctx, " (header size %d > %u)", extended, rest.left);
            print_invalid_marker(ctx);
            return;
        }
        if (next_header == 1 || next_header == 2) {
            if (!rest.fits(btp_header_length)) {
                ctx->print(ctx, " (BTP length %u < 4)", rest.left);
                print_invalid_marker(ctx);
                return;
            }
            btp_print(ctx, rest);
            (void)rest.skip(btp_header_length); // checked by fits() above
            // The ITS PDU header is left in place for the dump below.
            if (rest.fits(2))
                btp_pdu_header_print(ctx, rest);
        }
    }
    // Dumped under -v even when -x, -X or -q would silence other payloads.
    if (ctx->options.verbose)
        ctx->default_print(ctx, rest.p, rest.left);
}
