// Sun RPC calls forced with -T rpc: the address line with the transaction id
// in place of the source port, the portmapper procedure, and the program of
// the procedures that carry one.
#include "dissect/app/sunrpc.h"
#include "dissect/app/nfs_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cstdio>

namespace
{

constexpr uint32_t rpc_call_fixed_length = 32;
constexpr uint32_t portmapper_port = 111;

constexpr value_name pmap_proc_names[] = {
    {0, "null"}, {1, "set"}, {2, "unset"}, {3, "getport"}, {4, "dump"}, {5, "call"}, {0, nullptr},
};

} // namespace

void rpc_print_addresses(dissect_context* ctx, const ip_carrier& ip, const char* source_port,
                         const char* destination_port, int address_width)
{
    const char* source = "?";
    const char* destination = "?";
    switch (ip.version) {
    case 4:
        source = fetch_ipaddr_string(ctx, ip.source);
        destination = fetch_ipaddr_string(ctx, ip.destination);
        break;
    case 6:
        source = fetch_ip6addr_string(ctx, ip.source);
        destination = fetch_ip6addr_string(ctx, ip.destination);
        break;
    default:
        break;
    }
    ctx->print(ctx, "%.*s.%s > %.*s.%s: ", address_width, source, source_port, address_width, destination,
               destination_port);
}

void sunrpc_print(dissect_context* ctx, pdu_span call, const ip_carrier& ip)
{
    ctx->protocol_name = "sunrpc";
    const uint8_t* p = call.p;
    call.require(ctx, rpc_call_fixed_length);

    char source[20];
    char destination[20];
    snprintf(source, sizeof source, "0x%x", load_be_u32(p));
    if (ctx->options.no_name_lookup != 0)
        snprintf(destination, sizeof destination, "0x%x", portmapper_port);
    else
        snprintf(destination, sizeof destination, "sunrpc");
    rpc_print_addresses(ctx, ip, source, destination, rpc_full_address_width);
    ctx->print(ctx, "%u", call.left);

    uint32_t procedure = load_be_u32(p + 20);
    ctx->print(ctx, " %s", value_name_string(pmap_proc_names, " proc #%u", procedure));
    uint32_t rpc_version = load_be_u32(p + 8);
    if (rpc_version != 2)
        ctx->print(ctx, " [rpcver %u]", rpc_version);
    switch (procedure) {
    case 1:
    case 2:
    case 3:
    case 5:
        if (ctx->options.no_name_lookup != 0)
            ctx->print(ctx, " %u", load_be_u32(p + 12));
        else
            // No program-name database is consulted: the number is the name.
            ctx->print(ctx, " #%u", load_be_u32(p + 12));
        ctx->print(ctx, ".%u", load_be_u32(p + 16));
        break;
    default:
        break;
    }
}
