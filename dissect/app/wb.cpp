// wb, a shared-whiteboard conferencing protocol over UDP: identification,
// drawing operations, repair requests and replies, page-state requests and
// replies.
#include "dissect/app/wb.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t wb_header_length = 12;

constexpr value_name wb_dop_type_names[] = {
    {2, "RECT"}, {3, "LINE"},    {4, "ML"},      {5, "DEL"},  {6, "XFORM"}, {7, "ELL"},   {8, "CHAR"},  {9, "STR"},
    {10, "NOP"}, {11, "PSCODE"}, {12, "PSCOMP"}, {13, "REF"}, {14, "SKIP"}, {15, "HOLE"}, {0, nullptr},
};

constexpr uint8_t wb_dop_skip = 14;
constexpr uint8_t wb_dop_hole = 15;

// "<%s:%u" for the first {address, u32} entry and ",%s:%u" for the others.
// The count declared the span's bytes, so only the capture can cut them.
void wb_entries_print(dissect_context* ctx, pdu_span entries)
{
    for (char separator = '<'; entries.left != 0; separator = ',') {
        const uint8_t* entry = entries.take(ctx, 8);
        if (entry == nullptr)
            return;
        ctx->print(ctx, "%c%s:%u", separator, ipaddr_string(ctx, entry), load_be_u32(entry + 4));
    }
}

// The operations from the span's start; false when one runs past the message,
// which is then invalid.
bool wb_dops_print(dissect_context* ctx, pdu_span ops, uint32_t first, uint32_t last)
{
    ctx->print(ctx, " <");
    for (uint32_t ts = first; ts <= last; ++ts) {
        pdu_span op = ops;
        // A header the capture cuts unwinds; one past the message is invalid.
        const uint8_t* header = op.take(ctx, 8);
        if (header == nullptr)
            return false;
        uint8_t type = header[7];
        ctx->print(ctx, " %s", value_name_string(wb_dop_type_names, "dop-%u!", type));
        if (type == wb_dop_skip || type == wb_dop_hole) {
            uint32_t s = load_be_u32(header);
            ctx->print(ctx, "%u", s - ts + 1);
            // A skip or hole outside the range is malformed.
            if (s < ts || s > last) {
                print_invalid_marker(ctx);
                if (s < ts)
                    return true;
            }
            ts = s;
        }
        // Every operation moves the walk on by 8 bytes or more, so the
        // message's end ends it even when `last` is 2^32 - 1.
        if (!ops.skip((uint64_t{load_be_u16(header + 4)} + 11) & ~uint64_t{3}))
            (void)ops.skip(ops.left); // the last one's padding may lie past the end
    }
    ctx->print(ctx, " >");
    return true;
}

bool wb_dop_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* p = body.p;
    ctx->print(ctx, " wb-dop:");
    if (!body.has(ctx, 16))
        return false;
    uint32_t first = load_be_u32(p + 8);
    uint32_t last = load_be_u32(p + 12);
    ctx->print(ctx, " %s:%u<%u:%u>", ipaddr_string(ctx, p), load_be_u32(p + 4), first, last);
    if (ctx->options.verbose >= 1 && !wb_dops_print(ctx, {p + 16, body.left - 16}, first, last))
        return false;
    return true;
}

bool wb_id_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, " wb-id:");
    const uint8_t* p = body.p;
    pdu_span s = body;
    // The fixed part is asked of the capture as far as each line reads it,
    // so a cut one prints what it holds.
    if (!s.skip(28) || !body.has(ctx, 24))
        return false;
    ctx->print(ctx, " %u/%s:%u", load_be_u32(p + 12), ipaddr_string(ctx, p + 16), load_be_u32(p + 20));
    ctx->print(ctx, " (max %u/%s:%u) ", load_be_u32(p), ipaddr_string(ctx, p + 4), load_be_u32(p + 8));
    if (!body.has(ctx, 28))
        return false;
    uint32_t n = load_be_u16(p + 24);
    pdu_span entries;
    if (!s.sub(8 * uint64_t{n}, &entries))
        return false;
    wb_entries_print(ctx, entries);
    ctx->print(ctx, "> \"");
    print_packet_padded_text(ctx, s.p, s.left);
    ctx->print(ctx, "\"");
    return true;
}

bool wb_rreq_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* p = body.p;
    ctx->print(ctx, " wb-rreq:");
    if (!body.fits(20) || !body.has(ctx, 4))
        return false;
    ctx->print(ctx, " please repair %s", ipaddr_string(ctx, p));
    if (!body.has(ctx, 20))
        return false;
    ctx->print(ctx, " %s:%u<%u:%u>", ipaddr_string(ctx, p + 4), load_be_u32(p + 8), load_be_u32(p + 12),
               load_be_u32(p + 16));
    return true;
}

bool wb_rrep_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* p = body.p;
    ctx->print(ctx, " wb-rrep:");
    if (!body.has(ctx, 20))
        return false;
    uint32_t first = load_be_u32(p + 12);
    uint32_t last = load_be_u32(p + 16);
    ctx->print(ctx, " for %s", ipaddr_string(ctx, p));
    ctx->print(ctx, " %s:%u<%u:%u>", ipaddr_string(ctx, p + 4), load_be_u32(p + 8), first, last);
    if (ctx->options.verbose >= 1 && !wb_dops_print(ctx, {p + 20, body.left - 20}, first, last))
        return false;
    return true;
}

bool wb_preq_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* p = body.p;
    ctx->print(ctx, " wb-preq:");
    if (!body.fits(16) || !body.has(ctx, 12))
        return false;
    ctx->print(ctx, " need %u/%s:%u", load_be_u32(p + 8), ipaddr_string(ctx, p), load_be_u32(p + 4));
    return body.has(ctx, 16);
}

bool wb_prep_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* p = body.p;
    ctx->print(ctx, " wb-prep:");
    if (!body.has(ctx, 4))
        return false;
    uint32_t records = load_be_u32(p);
    pdu_span rest{p + 4, body.left - 4};
    for (uint32_t i = 0; i < records; ++i) {
        pdu_span record;
        if (!rest.sub(16, &record))
            return false;
        const uint8_t* r = record.p;
        // The fields print before the rest of the record is asked of the capture.
        if (!record.has(ctx, 12))
            return false;
        ctx->print(ctx, " %u/%s:%u", load_be_u32(r), ipaddr_string(ctx, r + 4), load_be_u32(r + 8));
        if (!record.has(ctx, 16))
            return false;
        pdu_span entries;
        if (!rest.sub(8 * uint64_t{r[12]}, &entries))
            return false;
        wb_entries_print(ctx, entries);
        ctx->print(ctx, ">");
    }
    return true;
}

using wb_body_printer = bool (*)(dissect_context* ctx, pdu_span body);

struct wb_message {
    uint8_t type;
    wb_body_printer print;
};

constexpr wb_message wb_messages[] = {
    {0, wb_dop_print}, {1, wb_id_print}, {2, wb_rreq_print}, {3, wb_rrep_print}, {5, wb_preq_print}, {7, wb_prep_print},
};

constexpr uint8_t wb_kill = 4;

} // namespace

void wb_print(dissect_context* ctx, pdu_span body)
{
    ctx->protocol_name = "wb";
    const uint8_t* p = body.p;
    if (!body.skip(wb_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    field_require(ctx, p, wb_header_length);
    uint8_t type = p[10];
    if (p[11] != 0)
        ctx->print(ctx, "*");
    if (type == wb_kill) {
        ctx->print(ctx, " wb-kill");
        return;
    }
    bool well_formed = false;
    const wb_message* message = nullptr;
    for (const wb_message& m : wb_messages)
        if (m.type == type)
            message = &m;
    if (message != nullptr)
        well_formed = message->print(ctx, body);
    else
        ctx->print(ctx, " wb-%u!", type);
    if (!well_formed)
        print_invalid_marker(ctx);
}
