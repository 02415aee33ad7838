// The NLPID rows: the OSI PDUs, and the network layers a link carries behind
// an NLPID byte.
#include "dissect/core/nlpid.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/lower/ppp.h"
#include "dissect/lower/q933.h"
#include "dissect/routing/clnp.h"
#include "dissect/routing/esis.h"
#include "dissect/routing/isis.h"

namespace
{

void null_nlpid_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->print(ctx, "%slength: %u", osi_link_prefix(ctx), pdu.left);
}

constexpr nlpid_row rows[] = {
    {0x81, osi_pdu_print<clnp_print>},     {0x82, print_pdu<esis_print>},
    {0x83, osi_pdu_print<isis_print>},     {0x00, null_nlpid_print},
    {0x08, after_nlpid_print<q933_print>}, {0xcc, after_nlpid_print<ip_print>},
    {0x8e, after_nlpid_print<ip6_print>},  {0xcf, after_nlpid_print<ppp_print>},
};

} // namespace

const std::span<const nlpid_row> nlpid_rows{rows};
