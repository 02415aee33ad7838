// Multicast listener discovery, versions 1 and 2, continuing the line that
// the ICMPv6 printer began with the type name.
#include "dissect/core/addresses.h"
#include "dissect/core/icmp6_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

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

void source_list_print(dissect_context* ctx, pdu_span sources)
{
    ctx->print(ctx, " {");
    // The list is cut to its count, so each address is declared.
    while (const uint8_t* address = sources.take(ctx, address_size))
        ctx->print(ctx, " %s", ip6addr_string(ctx, address));
    ctx->print(ctx, " }");
}

} // namespace

void mld_v1_print(dissect_context* ctx, pdu_span message)
{
    if (!message.available(ctx, 24)) {
        // A message shorter than its fields prints nothing more; one the
        // capture cuts shows the cut.
        if (message.may_hold(24))
            message.print_stop(ctx, 24);
        return;
    }
    const uint8_t* m = message.p;
    ctx->print(ctx, "max resp delay: %u ", load_be_u16(m + 4));
    ctx->print(ctx, "addr: %s", ip6addr_string(ctx, m + 8));
}

void mld_query_v2_print(dissect_context* ctx, pdu_span query)
{
    const uint32_t length = query.left;
    pdu_span fixed;
    if (!query.sub(28, &fixed)) {
        ctx->print(ctx, " [invalid len %u]", length);
        return;
    }
    // Within the fixed part a take fails only by unwinding. Each field is
    // taken alone, and one shown only at -v only then: a cut field is judged
    // cut or malformed by where it ends.
    (void)fixed.skip(4); // type, code and checksum: the caller's
    if (ctx->options.verbose)
        ctx->print(ctx, " [max resp delay=%u]", max_response_delay(load_be_u16(fixed.take(ctx, 2))));
    else
        (void)fixed.skip(2);
    (void)fixed.skip(2); // reserved
    ctx->print(ctx, " [gaddr %s", ip6addr_string(ctx, fixed.take(ctx, address_size)));
    if (ctx->options.verbose) {
        const uint8_t flags = *fixed.take(ctx, 1);
        if (flags & 0x08)
            ctx->print(ctx, " sflag");
        if (flags & 0x07)
            ctx->print(ctx, " robustness=%u", flags & 0x07u);
        ctx->print(ctx, " qqi=%u", query_interval(*fixed.take(ctx, 1)));
    } else {
        (void)fixed.skip(2);
    }
    const uint16_t sources = load_be_u16(fixed.take(ctx, 2));
    if (sources != 0) {
        pdu_span list;
        if (!query.sub(uint64_t{address_size} * sources, &list))
            ctx->print(ctx, " [invalid number of sources]");
        else if (ctx->options.verbose < 2)
            ctx->print(ctx, ", %u source(s)", sources);
        else
            source_list_print(ctx, list);
    }
    ctx->print(ctx, "]");
}

void mld_report_v2_print(dissect_context* ctx, pdu_span report)
{
    const uint32_t length = report.left;
    uint16_t records;
    if (!report.skip(6) || !report.read_be_u16(ctx, &records)) {
        ctx->print(ctx, " [invalid len %u]", length);
        return;
    }
    ctx->print(ctx, ", %u group record(s)", records);
    if (ctx->options.verbose == 0)
        return;
    for (uint32_t i = 0; i < records; ++i) {
        pdu_span record;
        if (!report.sub(20, &record)) {
            ctx->print(ctx, " [invalid number of groups]");
            return;
        }
        // Each field is taken alone, as a cut one is judged cut or malformed
        // by where it ends; within the record a take fails only by unwinding.
        const uint8_t record_type = *record.take(ctx, 1);
        // Auxiliary data, in 32-bit words, follows the sources; nothing
        // defines it yet, so it is stepped over.
        const uint32_t auxiliary_length = 4u * *record.take(ctx, 1);
        const uint16_t sources = load_be_u16(record.take(ctx, 2));
        ctx->print(ctx, " [gaddr %s", ip6addr_string(ctx, record.take(ctx, address_size)));
        ctx->print(ctx, " %s", value_name_string(mld_record_type_names, " [v2-report-#%u]", record_type));
        pdu_span list;
        if (!report.sub(uint64_t{address_size} * sources, &list)) {
            ctx->print(ctx, " [invalid number of sources %u]", sources);
            return;
        }
        if (!report.skip(auxiliary_length)) {
            print_invalid_marker(ctx);
            return;
        }
        if (ctx->options.verbose == 1)
            ctx->print(ctx, ", %u source(s)", sources);
        else
            source_list_print(ctx, list);
        ctx->print(ctx, "]");
    }
}
