// DECnet and Q.922 address texts for the core's address caches.
#include "dissect/core/address_texts.h"
#include "dissect/core/span.h"

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr uint8_t ea_bit = 0x01;

} // namespace

const char* dnnum_string(dissect_context* ctx, uint16_t address)
{
    char* text = static_cast<char*>(malloc(8));
    if (text == nullptr)
        ctx->error(ctx, 12, "%s: malloc", "dnnum_string");
    snprintf(text, 8, "%u.%u", (address >> 10) & 0x3fu, address & 0x3ffu);
    return text;
}

q922_parse parse_q922_header(const dissect_context* ctx, const pdu_span& frame, uint32_t* dlci,
                             uint32_t* address_length, uint32_t* flags)
{
    const uint8_t* p = frame.p;
    *address_length = 1;
    if (!frame.available(ctx, 1))
        return q922_parse::cut_short;
    if (p[0] & ea_bit)
        return q922_parse::invalid;
    *address_length = 2;
    if (!frame.available(ctx, 2))
        return q922_parse::cut_short;
    *dlci = uint32_t{p[0] & 0xfcu} << 2 | (p[1] & 0xf0u) >> 4;
    *flags = uint32_t{p[0] & 0x02u} << 24 | uint32_t{p[1] & 0x0eu} << 16;
    if (p[1] & ea_bit)
        return q922_parse::decoded;

    *address_length = 3;
    if (!frame.available(ctx, 3))
        return q922_parse::cut_short;
    if (!(p[2] & ea_bit)) {
        *dlci = *dlci << 7 | p[2] >> 1;
        *address_length = 4;
        if (!frame.available(ctx, 4))
            return q922_parse::cut_short;
    }
    const uint8_t last = p[*address_length - 1];
    if (!(last & ea_bit))
        return q922_parse::invalid;
    *flags |= last & 0x02u;
    *dlci = *dlci << 6 | last >> 2;
    return q922_parse::decoded;
}

const char* q922_string(dissect_context* ctx, const uint8_t* address, uint32_t length)
{
    static char buffer[41];
    buffer[0] = '\0';
    uint32_t dlci = 0;
    uint32_t address_length = 0;
    uint32_t flags = 0;
    switch (parse_q922_header(ctx, {address, length}, &dlci, &address_length, &flags)) {
    case q922_parse::decoded:
        snprintf(buffer, sizeof buffer, "DLCI %u", dlci);
        return buffer;
    case q922_parse::invalid:
        return "<Invalid DLCI>";
    case q922_parse::cut_short:
        break;
    }
    return "<Truncated>";
}
