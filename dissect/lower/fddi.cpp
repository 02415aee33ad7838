// FDDI: frame control, addresses, and LLC or station-management payloads.
#include "dissect/lower/fddi.h"

#include <cstring>

#include "dissect/core/addresses.h"
#include "dissect/core/llc.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t fddi_header_length = 13;

constexpr uint8_t fddi_fc_llc_async = 0x50;
constexpr uint8_t fddi_fc_smt = 0x40;

constexpr value_name fddi_exact_fc_names[] = {
    {0x40, "void"}, {0x41, "info"},   {0x4f, "nsa"},   {0x80, "nrt"},
    {0xc0, "rt"},   {0xc2, "beacon"}, {0xc3, "claim"}, {0, nullptr},
};

// Frame-control classes whose low nibble is printed after the class name.
constexpr value_name fddi_fc_class_names[] = {
    {0xc0, "mac"},       {0x40, "smt"},      {0x50, "async"}, {0xd0, "sync"},
    {0x60, "imp_async"}, {0xe0, "imp_sync"}, {0, nullptr},
};

void fddi_frame_control_print(dissect_context* ctx, uint8_t fc)
{
    for (const value_name* row = fddi_exact_fc_names; row->name != nullptr; ++row) {
        if (row->value == fc) {
            ctx->print(ctx, "%s ", row->name);
            return;
        }
    }
    for (const value_name* row = fddi_fc_class_names; row->name != nullptr; ++row) {
        if (row->value == (fc & 0xf0u)) {
            ctx->print(ctx, "%s%1x ", row->name, fc & 0x0f);
            return;
        }
    }
    ctx->print(ctx, "%02x ", fc);
}

void fddi_header_print(dissect_context* ctx, const uint8_t* frame, uint32_t length, const uint8_t* source,
                       const uint8_t* destination)
{
    const char* source_name = etheraddr_string(ctx, source);
    const char* destination_name = etheraddr_string(ctx, destination);
    if (!ctx->options.quiet)
        fddi_frame_control_print(ctx, frame[0]);
    ctx->print(ctx, "%s > %s, length %u: ", source_name, destination_name, length);
}

void fddi_smt_print(dissect_context* ctx)
{
    ctx->print(ctx, "<SMT printer not yet implemented>");
}

uint32_t fddi_print_body(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "fddi";
    pdu_span payload = frame;
    // A frame shorter than the header is malformed.
    const uint8_t* p = payload.take_or_mark(ctx, fddi_header_length, {.short_text = " (invalid)"});
    if (p == nullptr)
        return frame.captured(ctx);

    const uint8_t fc = p[0];
    uint8_t destination[6];
    uint8_t source[6];
    memcpy(destination, p + 1, 6);
    memcpy(source, p + 7, 6);
    if (ctx->options.print_link_header)
        fddi_header_print(ctx, p, frame.left, source, destination);

    uint32_t llc_length = 0;
    switch (fc & 0xf0) {
    case fddi_fc_llc_async: {
        const link_address_ref source_ref{.to_text = etheraddr_string, .address = source};
        const link_address_ref destination_ref{.to_text = etheraddr_string, .address = destination};
        llc_length = llc_print_or_dump(ctx, payload, &source_ref, &destination_ref);
        break;
    }
    case fddi_fc_smt:
        fddi_smt_print(ctx);
        break;
    default:
        if (!ctx->options.print_link_header)
            fddi_header_print(ctx, p, frame.left, source, destination);
        if (ctx->suppress_default_print == 0)
            ctx->default_print(ctx, payload.p, payload.captured(ctx));
        break;
    }
    return fddi_header_length + llc_length;
}

} // namespace

uint32_t fddi_print(dissect_context* ctx, pdu_span frame)
{
    // Bridged frames can carry FDDI inside LLC/SNAP inside FDDI.
    return print_nested(ctx, [&] { return fddi_print_body(ctx, frame); });
}

uint32_t fddi_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "fddi";
    return fddi_print(ctx, frame);
}
