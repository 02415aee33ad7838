// NetFlow export datagrams of versions 1, 5 and 6: the header and one block
// of lines per flow record. The record count is trusted; the capture bounds it.
#include "dissect/app/netflow.h"
#include "capture/registries/ip_protocols.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

// Where the fields of a flow record lie in one export version.
struct cnfp_layout {
    uint32_t header_length;
    uint32_t record_length;
    bool has_sequence;
    bool has_routing; // prefix lengths and AS numbers
    bool has_encapsulation;
    uint32_t tcp_flags_offset;
};

constexpr cnfp_layout cnfp_v1_layout = {16, 48, false, false, false, 40};
constexpr cnfp_layout cnfp_v5_layout = {24, 48, true, true, false, 37};
constexpr cnfp_layout cnfp_v6_layout = {24, 52, true, true, true, 37};

constexpr value_name cnfp_tcp_flag_names[] = {
    {0x01, "F"}, {0x02, "S"}, {0x04, "R"}, {0x08, "P"}, {0x10, "A"}, {0x20, "U"}, {0, nullptr},
};

void cnfp_endpoint_print(dissect_context* ctx, const char* lead, const uint8_t* address, const cnfp_layout& layout,
                         uint8_t prefix_length, uint16_t as_number, uint16_t port)
{
    char prefix_text[20] = "";
    char as_text[20] = "";
    if (layout.has_routing) {
        snprintf(prefix_text, sizeof prefix_text, "/%u", prefix_length);
        snprintf(as_text, sizeof as_text, ":%u", as_number);
    }
    ctx->print(ctx, "%s%s%s%s:%u ", lead, intoa(load_host_u32(address)), prefix_text, as_text, port);
}

void cnfp_record_print(dissect_context* ctx, const uint8_t* r, const cnfp_layout& layout)
{
    uint32_t first = load_be_u32(r + 24);
    uint32_t last = load_be_u32(r + 28);
    ctx->print(ctx, "\n  started %u.%03u, last %u.%03u", first / 1000, first % 1000, last / 1000, last % 1000);
    cnfp_endpoint_print(ctx, "\n    ", r, layout, r[44], load_be_u16(r + 40), load_be_u16(r + 32));
    cnfp_endpoint_print(ctx, "> ", r + 4, layout, r[45], load_be_u16(r + 42), load_be_u16(r + 34));
    ctx->print(ctx, ">> %s\n    ", intoa(load_host_u32(r + 8)));

    uint8_t protocol = r[38];
    const char* name = ctx->options.no_name_lookup ? nullptr : ip_proto_short_name(protocol);
    if (name != nullptr)
        ctx->print(ctx, "%s ", name);
    else
        ctx->print(ctx, "%u ", protocol);

    if (protocol == ip_protocol_tcp) {
        uint8_t flags = r[layout.tcp_flags_offset];
        for (const value_name* f = cnfp_tcp_flag_names; f->name != nullptr; ++f)
            if (flags & f->value)
                ctx->print(ctx, "%s", f->name);
        if (flags != 0)
            ctx->print(ctx, " ");
    }

    char encapsulation[32] = "";
    if (layout.has_encapsulation)
        snprintf(encapsulation, sizeof encapsulation, "(%u<>%u encaps)", r[46], r[47]);
    ctx->print(ctx, "tos %u, %u (%u octets) %s", r[39], load_be_u32(r + 16), load_be_u32(r + 20), encapsulation);
}

void cnfp_version_print(dissect_context* ctx, pdu_span s, const cnfp_layout& layout)
{
    // The export declares no length of its own: the datagram's ends it.
    constexpr span_stop past_datagram = {.short_text = " (invalid)"};
    const uint8_t* header = s.take_or_mark(ctx, layout.header_length, past_datagram);
    if (header == nullptr)
        return;
    uint32_t uptime = load_be_u32(header + 4);
    ctx->print(ctx, "NetFlow v%x, %u.%03u uptime, %u.%09u, ", load_be_u16(header), uptime / 1000, uptime % 1000,
               load_be_u32(header + 8), load_be_u32(header + 12));
    if (layout.has_sequence)
        ctx->print(ctx, "#%u, ", load_be_u32(header + 16));
    uint32_t count = load_be_u16(header + 2);
    ctx->print(ctx, "%2u recs", count);

    for (; count != 0; --count) {
        const uint8_t* record = s.take_or_mark(ctx, layout.record_length, past_datagram);
        if (record == nullptr)
            return;
        cnfp_record_print(ctx, record, layout);
    }
}

} // namespace

void cnfp_print(dissect_context* ctx, pdu_span datagram)
{
    ctx->protocol_name = "cnfp";
    if (!datagram.has(ctx, 2))
        return print_invalid_marker(ctx);
    uint16_t version = load_be_u16(datagram.p);
    switch (version) {
    case 1:
        cnfp_version_print(ctx, datagram, cnfp_v1_layout);
        break;
    case 5:
        cnfp_version_print(ctx, datagram, cnfp_v5_layout);
        break;
    case 6:
        cnfp_version_print(ctx, datagram, cnfp_v6_layout);
        break;
    default:
        ctx->print(ctx, "NetFlow v%x", version);
        break;
    }
}
