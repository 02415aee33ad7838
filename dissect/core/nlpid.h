// What other files call of nlpid.cpp, and the rows it walks.
#pragma once

#include <span>

#include "capture/registries/nlpids.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// The OSI NLPID demultiplexer, from the NLPID byte on.
void isoclns_print(dissect_context* ctx, pdu_span pdu);
// ", " before an OSI printer's first text when no link header was printed.
inline const char* osi_link_prefix(const dissect_context* ctx)
{
    return ctx->options.print_link_header ? "" : ", ";
}

// A protocol by its NLPID; the printer gets the PDU from its NLPID byte on.
struct nlpid_row {
    uint8_t nlpid;
    void (*print)(dissect_context* ctx, pdu_span pdu);
};
extern const std::span<const nlpid_row> nlpid_rows; // the table: dissect/rows/nlpid.cpp

// The OSI PDUs: a header the printer rejects leaves the PDU dumped.
template <auto print> void osi_pdu_print(dissect_context* ctx, pdu_span pdu)
{
    if (!print(ctx, pdu))
        print_unknown_data(ctx, pdu.p, "\n\t", pdu.left);
}

// The other network layers start after the NLPID byte.
template <auto print> void after_nlpid_print(dissect_context* ctx, pdu_span pdu)
{
    print_pdu<print>(ctx, {pdu.p + 1, pdu.left > 0 ? pdu.left - 1 : 0});
}
