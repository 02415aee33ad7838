// The OpenBSD IPsec encapsulation interface: address family, SPI and the
// protection flags in front of the inner packet.
#include "dissect/lower/enc.h"
#include "dissect/core/span.h"
#include "dissect/lower/pseudo_header_internal.h"

namespace
{

constexpr uint32_t enc_header_length = 12;
constexpr uint32_t enc_authentic = 0x0800;
constexpr uint32_t enc_confidential = 0x0400;

void print_protection_flag(dissect_context* ctx, uint32_t* flags, uint32_t flag, const char* name)
{
    if ((*flags & flag) == 0)
        return;
    ctx->print(ctx, "%s%s", name, *flags == flag ? "): " : ",");
    *flags &= ~flag;
}

} // namespace

uint32_t enc_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "enc";
    // A frame shorter than the header is malformed.
    const uint8_t* bytes = frame.take(ctx, enc_header_length);
    if (bytes == nullptr)
        malformed_unwind(ctx);
    uint32_t family = load_host_u32(bytes);
    const uint32_t spi = load_be_u32(bytes + 4);
    uint32_t flags = load_host_u32(bytes + 8);
    // Family and flags share the capturing machine's byte order.
    if (family > 0xffff) {
        family = __builtin_bswap32(family);
        flags = __builtin_bswap32(flags);
    }

    ctx->print(ctx, "%s", flags == 0 ? "(unprotected): " : "(");
    print_protection_flag(ctx, &flags, enc_authentic, "authentic");
    print_protection_flag(ctx, &flags, enc_confidential, "confidential");
    ctx->print(ctx, "SPI 0x%08x: ", spi);

    // Other families print nothing more.
    bsd_family_ip_print(ctx, family, frame);
    return enc_header_length;
}
