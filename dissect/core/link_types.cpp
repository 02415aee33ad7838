// The lookup of a capture's link type in the link-type table
// (dissect/rows/link_types.cpp).
#include "dissect/core/dispatch.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

static link_printer find_link_printer(int link_type)
{
    for (const link_printer_entry& row : link_printer_table)
        if (row.link_type == link_type)
            return row.printer;
    return nullptr;
}

link_printer lookup_link_printer(int link_type)
{
    link_printer printer = find_link_printer(link_type);
    // Apple's captures name their pktap frames with a number of their own.
    if (printer == nullptr && link_type == 149)
        printer = find_link_printer(DLT_PKTAP);
    return printer;
}

bool has_link_printer(int link_type)
{
    return lookup_link_printer(link_type) != nullptr;
}

link_printer get_link_printer(int link_type)
{
    link_printer printer = lookup_link_printer(link_type);
    return printer != nullptr ? printer : unsupported_link_print;
}

uint32_t unsupported_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "unsupported";
    print_protocol_name_upper(ctx);
    print_hex_ascii_dump(ctx, "\n\t", frame.p, frame.captured(ctx));
    return 0;
}
