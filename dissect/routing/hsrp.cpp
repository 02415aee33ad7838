// Cisco's Hot Standby Router Protocol, version 0 messages on UDP port 1985.
#include "dissect/routing/hsrp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr const char* hsrp_opcode_names[] = {"hello", "coup", "resign"};

constexpr value_name hsrp_state_names[] = {
    {0, "initial"}, {1, "learn"}, {2, "listen"}, {4, "speak"}, {8, "standby"}, {16, "active"}, {0, nullptr},
};

constexpr int opcode_count = sizeof hsrp_opcode_names / sizeof hsrp_opcode_names[0];

} // namespace

void hsrp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "hsrp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    // Each field prints as it is read.
    pdu.require(ctx, 1);
    const uint32_t version = p[0];
    ctx->print(ctx, "HSRPv%u", version);
    if (version != 0)
        return;

    pdu.require(ctx, 2);
    const int opcode = p[1];
    ctx->print(ctx, "-%s ", index_name_string(hsrp_opcode_names, opcode_count, "unknown (%u)", opcode));
    ctx->print(ctx, "%u: ", length);
    pdu.require(ctx, 3);
    ctx->print(ctx, "state=%s ", value_name_string(hsrp_state_names, "Unknown (%u)", p[2]));
    pdu.require(ctx, 7);
    ctx->print(ctx, "group=%u ", p[6]);
    pdu.require(ctx, 8);
    const uint32_t reserved = p[7];
    if (reserved != 0)
        ctx->print(ctx, "[reserved=%u!] ", reserved);
    pdu.require(ctx, 20);
    ctx->print(ctx, "addr=%s", ipaddr_string(ctx, p + 16));
    if (ctx->options.verbose == 0)
        return;

    // The rest lies inside the 20 bytes asked for above.
    ctx->print(ctx, " hellotime=");
    print_relative_time(ctx, p[3]);
    ctx->print(ctx, " holdtime=");
    print_relative_time(ctx, p[4]);
    ctx->print(ctx, " priority=%u", p[5]);
    ctx->print(ctx, " auth=\"");
    print_packet_padded_text(ctx, p + 8, 8);
    ctx->print(ctx, "\"");
}
