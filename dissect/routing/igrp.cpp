// IGRP: the header on one line, then every route entry with the inputs of
// its composite metric.
#include "dissect/routing/igrp.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t igrp_header_length = 12;
constexpr uint32_t igrp_entry_length = 14;

const value_name igrp_opcode_names[] = {
    {1, "update"},
    {2, "request"},
    {0, nullptr},
};

// The entry's metrics, after its number has printed.
void igrp_entry_print(dissect_context* ctx, const pdu_span& entries)
{
    entries.require(ctx, igrp_entry_length);
    const uint8_t* entry = entries.p;
    const uint32_t delay = load_be_u24(entry + 3);
    const uint32_t bandwidth = load_be_u24(entry + 6);
    uint32_t metric = delay + bandwidth;
    if (metric > 0xffffff)
        metric = 0xffffff;
    ctx->print(ctx, " d=%u b=%u r=%u l=%u M=%u mtu=%u in %u hops", delay * 10,
               bandwidth == 0 ? 0 : 10000000 / bandwidth, entry[11], entry[12], metric, load_be_u16(entry + 9),
               entry[13]);
}

} // namespace

void igrp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "igrp";
    const uint8_t* p = pdu.p;
    ctx->print(ctx, "igrp:");
    pdu.require(ctx, 10);
    const uint8_t version_opcode = p[0];
    uint32_t interior = load_be_u16(p + 4);
    uint32_t system = load_be_u16(p + 6);
    uint32_t exterior = load_be_u16(p + 8);
    ctx->print(ctx, " %s V%u edit=%u AS=%u (%u/%u/%u)",
               value_name_string(igrp_opcode_names, "op-#%u", version_opcode & 0x0f), version_opcode >> 4, p[1],
               load_be_u16(p + 2), interior, system, exterior);
    if (ctx->options.verbose) {
        pdu.require(ctx, igrp_header_length);
        ctx->print(ctx, " checksum=0x%04x", load_be_u16(p + 10));
    }

    pdu_span entries = pdu;
    // A length below the header leaves no entries.
    if (!entries.skip(igrp_header_length))
        entries = {};
    // Entries are read field by field: a cut one prints what was captured,
    // as does one that a first fragment's end cuts, which may fall between
    // entries the counts still ask for.
    while ((entries.left != 0 || interior + system + exterior != 0) && entries.may_hold(igrp_entry_length)) {
        const uint8_t* entry = entries.p;
        entries.require(ctx, 3);
        const uint8_t a = entry[0];
        const uint8_t b = entry[1];
        const uint8_t c = entry[2];
        if (interior > 0) {
            ctx->print(ctx, " *.%u.%u.%u", a, b, c);
            --interior;
        } else if (system > 0) {
            ctx->print(ctx, " %u.%u.%u.0", a, b, c);
            --system;
        } else if (exterior > 0) {
            ctx->print(ctx, " X%u.%u.%u.0", a, b, c);
            --exterior;
        } else {
            ctx->print(ctx, " [extra bytes %u]", entries.left);
            break;
        }
        igrp_entry_print(ctx, entries);
        (void)entries.skip(igrp_entry_length); // seen to fit, or cut by a first fragment
    }
    if (interior != 0 || system != 0 || exterior != 0 || entries.left != 0)
        print_invalid_marker(ctx);
}
