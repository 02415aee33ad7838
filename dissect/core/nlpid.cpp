// The OSI network-layer protocol identifier: the byte that begins the OSI
// PDUs (CLNP, ES-IS, IS-IS), and that stands alone in front of the other
// network layers a link can carry this way. A table like the ethertype's.
#include "dissect/core/nlpid.h"
#include "dissect/core/dissect.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/lower/ppp.h"
#include "dissect/lower/q933.h"
#include "dissect/routing/clnp.h"
#include "dissect/routing/esis.h"
#include "dissect/routing/isis.h"

namespace
{

// Every printer gets the PDU from its NLPID byte on.
using nlpid_printer = void (*)(dissect_context* ctx, const uint8_t* p, uint32_t length);

struct nlpid_row {
    uint8_t nlpid;
    nlpid_printer print;
};

// The OSI PDUs: a header the printer rejects leaves the PDU dumped.
template <int (*print)(dissect_context*, const uint8_t*, uint32_t)>
void osi_pdu_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (!print(ctx, p, length))
        print_unknown_data(ctx, p, "\n\t", length);
}

// The other network layers start after the NLPID byte.
template <auto print> void after_nlpid_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    (void)print(ctx, p + 1, length > 0 ? length - 1 : 0); // PPP's answer is for its own callers
}

void null_nlpid_print(dissect_context* ctx, const uint8_t*, uint32_t length)
{
    ctx->print(ctx, "%slength: %u", osi_link_prefix(ctx), length);
}

constexpr nlpid_row nlpid_rows[] = {
    {0x81, osi_pdu_print<clnp_print>},     {0x82, esis_print},
    {0x83, osi_pdu_print<isis_print>},     {0x00, null_nlpid_print},
    {0x08, after_nlpid_print<q933_print>}, {0xcc, after_nlpid_print<ip_print>},
    {0x8e, after_nlpid_print<ip6_print>},  {0xcf, after_nlpid_print<ppp_print>},
};

void isoclns_print_body(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "isoclns";
    const uint8_t nlpid = fetch_u8(ctx, p);
    if (ctx->options.print_link_header)
        ctx->print(ctx, "OSI NLPID %s (0x%02x): ", value_name_string(nlpid_names, "Unknown", nlpid), nlpid);
    for (const nlpid_row& row : nlpid_rows)
        if (row.nlpid == nlpid) {
            row.print(ctx, p, length);
            return;
        }
    if (!ctx->options.print_link_header)
        ctx->print(ctx, "OSI NLPID 0x%02x unknown", nlpid);
    ctx->print(ctx, "%slength: %u", osi_link_prefix(ctx), length);
    if (length > 1)
        print_unknown_data(ctx, p, "\n\t", length);
}

} // namespace

void isoclns_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    print_nested(ctx, [&] { isoclns_print_body(ctx, p, length); });
}
