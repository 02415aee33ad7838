// The OSI network-layer protocol identifier: the byte that begins the OSI
// PDUs (CLNP, ES-IS, IS-IS), and that stands alone in front of the other
// network layers a link can carry this way. A table like the ethertype's
// (dissect/rows/nlpid.cpp).
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

namespace
{

void isoclns_print_body(dissect_context* ctx, const pdu_span pdu)
{
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    ctx->protocol_name = "isoclns";
    if (!pdu.has(ctx, 1))
        return print_invalid_marker(ctx);
    const uint8_t nlpid = p[0];
    if (ctx->options.print_link_header)
        ctx->print(ctx, "OSI NLPID %s (0x%02x): ", value_name_string(nlpid_names, "Unknown", nlpid), nlpid);
    for (const nlpid_row& row : nlpid_rows)
        if (row.nlpid == nlpid) {
            row.print(ctx, pdu);
            return;
        }
    if (!ctx->options.print_link_header)
        ctx->print(ctx, "OSI NLPID 0x%02x unknown", nlpid);
    ctx->print(ctx, "%slength: %u", osi_link_prefix(ctx), length);
    if (length > 1)
        print_unknown_data(ctx, p, "\n\t", length);
}

} // namespace

void isoclns_print(dissect_context* ctx, pdu_span pdu)
{
    note_link_payload(ctx, pdu.p);
    print_nested(ctx, [&] { isoclns_print_body(ctx, pdu); });
}
