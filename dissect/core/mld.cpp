// Multicast listener discovery, versions 1 and 2, continuing the line that
// the ICMPv6 printer began with the type name.
#include "dissect/core/icmp6_internal.h"

namespace
{

constexpr value_name mld_record_type_names[] = {
    {1, "is_in"}, {2, "is_ex"}, {3, "to_in"}, {4, "to_ex"}, {5, "allow"}, {6, "block"}, {0, nullptr},
};

constexpr uint32_t address_size = 16;

// Maximum response code of a version-2 query: a plain value below 0x8000,
// else a floating-point form.
uint32_t max_response_delay(uint16_t code)
{
    if (code < 0x8000)
        return code;
    return ((code & 0x0fffu) | 0x1000u) << (((code >> 12) & 7) + 3);
}

uint32_t query_interval(uint8_t code)
{
    if (code < 128)
        return code;
    return ((code & 0x0fu) | 0x10u) << (((code >> 4) & 7) + 3);
}

void source_list_print(dissect_context* ctx, const uint8_t* sources, uint32_t count)
{
    ctx->print(ctx, " {");
    for (uint32_t i = 0; i < count; ++i)
        ctx->print(ctx, " %s", fetch_ip6addr_string(ctx, sources + address_size * i));
    ctx->print(ctx, " }");
}

} // namespace

void mld_v1_print(dissect_context* ctx, const uint8_t* message)
{
    if (!field_available(ctx, message, 24))
        return;
    ctx->print(ctx, "max resp delay: %u ", load_be_u16(message + 4));
    ctx->print(ctx, "addr: %s", ip6addr_string(ctx, message + 8));
}

void mld_query_v2_print(dissect_context* ctx, const uint8_t* message, uint32_t length)
{
    if (length < 28) {
        ctx->print(ctx, " [invalid len %u]", length);
        return;
    }
    if (ctx->options.verbose)
        ctx->print(ctx, " [max resp delay=%u]", max_response_delay(fetch_be_u16(ctx, message + 4)));
    ctx->print(ctx, " [gaddr %s", fetch_ip6addr_string(ctx, message + 8));
    if (ctx->options.verbose) {
        uint8_t flags = fetch_u8(ctx, message + 24);
        if (flags & 0x08)
            ctx->print(ctx, " sflag");
        if (flags & 0x07)
            ctx->print(ctx, " robustness=%u", flags & 0x07u);
        ctx->print(ctx, " qqi=%u", query_interval(fetch_u8(ctx, message + 25)));
    }
    uint16_t sources = fetch_be_u16(ctx, message + 26);
    if (sources != 0) {
        if (length < 28 + uint64_t{address_size} * sources)
            ctx->print(ctx, " [invalid number of sources]");
        else if (ctx->options.verbose < 2)
            ctx->print(ctx, ", %u source(s)", sources);
        else
            source_list_print(ctx, message + 28, sources);
    }
    ctx->print(ctx, "]");
}

void mld_report_v2_print(dissect_context* ctx, const uint8_t* message, uint32_t length)
{
    if (length < 8) {
        ctx->print(ctx, " [invalid len %u]", length);
        return;
    }
    uint16_t records = fetch_be_u16(ctx, message + 6);
    ctx->print(ctx, ", %u group record(s)", records);
    if (ctx->options.verbose == 0)
        return;
    uint64_t offset = 8;
    for (uint32_t i = 0; i < records; ++i) {
        if (length < offset + 20) {
            ctx->print(ctx, " [invalid number of groups]");
            return;
        }
        const uint8_t* record = message + offset;
        uint8_t record_type = fetch_u8(ctx, record);
        // Auxiliary data, in 32-bit words, follows the sources; nothing
        // defines it yet, so it is stepped over.
        uint32_t auxiliary_length = 4u * fetch_u8(ctx, record + 1);
        uint16_t sources = fetch_be_u16(ctx, record + 2);
        ctx->print(ctx, " [gaddr %s", fetch_ip6addr_string(ctx, record + 4));
        ctx->print(ctx, " %s", value_name_string(mld_record_type_names, " [v2-report-#%u]", record_type));
        uint64_t record_length = 20 + uint64_t{address_size} * sources;
        if (length < offset + record_length) {
            ctx->print(ctx, " [invalid number of sources %u]", sources);
            return;
        }
        record_length += auxiliary_length;
        if (length < offset + record_length) {
            print_invalid_marker(ctx);
            return;
        }
        if (ctx->options.verbose == 1)
            ctx->print(ctx, ", %u source(s)", sources);
        else
            source_list_print(ctx, record + 20, sources);
        ctx->print(ctx, "]");
        offset += record_length;
    }
}
