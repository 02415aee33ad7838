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
    {nlpid_clnp, osi_pdu_print<clnp_print>},     {nlpid_esis, print_pdu<esis_print>},
    {nlpid_isis, osi_pdu_print<isis_print>},     {nlpid_null, null_nlpid_print},
    {nlpid_q933, after_nlpid_print<q933_print>}, {nlpid_ipv4, after_nlpid_print<ip_print>},
    {nlpid_ipv6, after_nlpid_print<ip6_print>},  {nlpid_ppp, after_nlpid_print<ppp_print>},
};

} // namespace

const std::span<const nlpid_row> nlpid_rows{rows};
