// DVMRP messages carried in IGMP.
#include "dissect/control/dvmrp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

#include <arpa/inet.h>

namespace
{

const value_name dvmrp_type_names[] = {
    {1, "Probe"},          {2, "Report"},         {3, "Ask-neighbors(old)"},
    {4, "Neighbors(old)"}, {5, "Ask-neighbors2"}, {6, "Neighbors2"},
    {7, "Prune"},          {8, "Graft"},          {9, "Graft-ACK"},
    {0, nullptr},
};

constexpr uint32_t dvmrp_header_length = 8;

void short_note(dissect_context* ctx, const char* format, uint32_t length)
{
    ctx->print(ctx, format, length);
    print_invalid_marker(ctx);
}

void dvmrp_probe_print(dissect_context* ctx, pdu_span body)
{
    uint32_t genid;
    if (!body.read_be_u32(ctx, &genid)) {
        short_note(ctx, " [full length %u < 4]", body.left);
        return;
    }
    ctx->print(ctx, "%sgenid %u", ctx->options.verbose >= 2 ? "\n\t" : " ", genid);
    if (ctx->options.verbose < 2)
        return;
    while (body.may_hold(1)) {
        const uint8_t* neighbor = body.take(ctx, 4);
        if (neighbor == nullptr) {
            short_note(ctx, "[remaining length %u < 4]", body.left);
            return;
        }
        ctx->print(ctx, "\n\tneighbor %s", ipaddr_string(ctx, neighbor));
    }
}

void dvmrp_report_print(dissect_context* ctx, pdu_span body)
{
    while (body.may_hold(1)) {
        uint32_t mask;
        if (!body.read_be_u24(ctx, &mask)) {
            short_note(ctx, " [length %u < 3]", body.left);
            return;
        }
        mask |= 0xff000000u;
        ctx->print(ctx, "\n\tMask %s", intoa(htonl(mask)));
        // The origin carries as many bytes as the mask reaches into.
        const uint32_t width = (mask & 0xff) ? 4 : (mask & 0xff00) ? 3 : (mask & 0xff0000) ? 2 : 1;
        for (;;) {
            const uint8_t* route = body.take(ctx, width + 1);
            if (route == nullptr) {
                ctx->print(ctx, "\n\t  [Truncated Report]");
                print_invalid_marker(ctx);
                return;
            }
            uint32_t origin = 0;
            for (uint32_t i = 0; i < width; ++i)
                origin |= uint32_t{route[i]} << (24 - 8 * i);
            const uint8_t metric = route[width];
            ctx->print(ctx, "\n\t  %s metric %u", intoa(htonl(origin)), metric & 0x7f);
            if (metric & 0x80)
                break;
        }
    }
}

void dvmrp_neighbors_print(dissect_context* ctx, pdu_span body)
{
    while (body.may_hold(1)) {
        const uint8_t* entry = body.take(ctx, 7);
        if (entry == nullptr) {
            short_note(ctx, " [length %u < 7]", body.left);
            return;
        }
        const char* local = ipaddr_string(ctx, entry);
        const uint8_t metric = entry[4];
        const uint8_t threshold = entry[5];
        for (uint32_t count = entry[6]; count > 0; --count) {
            // The entry opens before its address is asked of the capture: a
            // capture cut there leaves it open.
            const pdu_span neighbor = body;
            if (!body.skip(4)) {
                short_note(ctx, " [length %u < 4]", body.left);
                return;
            }
            ctx->print(ctx, " [%s ->", local);
            if (!neighbor.has(ctx, 4))
                return;
            ctx->print(ctx, " %s, (%u/%u)]", ipaddr_string(ctx, neighbor.p), metric, threshold);
        }
    }
}

const value_name dvmrp_neighbor_flag_texts[] = {
    {0x01, "/tunnel"}, {0x02, "/srcrt"}, {0x40, "/querier"}, {0x20, "/disabled"}, {0x10, "/down"}, {0, nullptr},
};

void dvmrp_neighbors2_print(dissect_context* ctx, pdu_span body, uint32_t major, uint32_t minor)
{
    ctx->print(ctx, " (v %u.%u):", major, minor);
    while (body.may_hold(1)) {
        const uint8_t* entry = body.take(ctx, 8);
        if (entry == nullptr) {
            short_note(ctx, " [length %u < 8]", body.left);
            return;
        }
        const char* local = ipaddr_string(ctx, entry);
        const uint8_t metric = entry[4];
        const uint8_t threshold = entry[5];
        const uint8_t flags = entry[6];
        const int32_t announced = entry[7];
        int32_t printed = 0;
        for (; printed < announced && body.may_hold(1); ++printed) {
            const pdu_span neighbor = body;
            if (!body.skip(4)) {
                short_note(ctx, " [length %u < 4]", body.left);
                return;
            }
            ctx->print(ctx, " [%s -> ", local);
            if (!neighbor.has(ctx, 4))
                return;
            ctx->print(ctx, "%s (%u/%u", ipaddr_string(ctx, neighbor.p), metric, threshold);
            for (const value_name* f = dvmrp_neighbor_flag_texts; f->name != nullptr; ++f)
                if (flags & f->value)
                    ctx->print(ctx, "%s", f->name);
            ctx->print(ctx, ")]");
        }
        if (printed < announced) {
            ctx->print(ctx, " [ncount %d]", announced - printed - 1);
            print_invalid_marker(ctx);
            return;
        }
    }
}

} // namespace

void dvmrp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "dvmrp";
    // Its length is its datagram's: past a first fragment's end the message
    // goes on, and its walks with it.
    if (!pdu.may_hold(dvmrp_header_length)) {
        ctx->print(ctx, " [length %u < 8]", pdu.left);
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t* p = pdu.p;
    if (!pdu.has(ctx, 2))
        return;
    const uint8_t type = p[1];
    ctx->print(ctx, " %s", value_name_string(dvmrp_type_names, "[type %u]", type));
    pdu_span rest = pdu;
    (void)rest.skip(dvmrp_header_length); // the length holds the header
    switch (type) {
    case 1:
        if (ctx->options.verbose)
            dvmrp_probe_print(ctx, rest);
        break;
    case 2:
        if (ctx->options.verbose >= 2)
            dvmrp_report_print(ctx, rest);
        break;
    case 4:
        dvmrp_neighbors_print(ctx, rest);
        break;
    case 6:
        if (pdu.has(ctx, dvmrp_header_length))
            dvmrp_neighbors2_print(ctx, rest, p[7], p[6]);
        break;
    case 7:
    case 8:
    case 9: {
        const uint8_t* b = rest.p;
        if (!rest.has(ctx, 8))
            return print_invalid_marker(ctx);
        ctx->print(ctx, " src %s grp %s", ipaddr_string(ctx, b), ipaddr_string(ctx, b + 4));
        if (type == 7) {
            // The label is out before the lifetime is looked at.
            ctx->print(ctx, " timer ");
            if (!rest.has(ctx, 12))
                return print_invalid_marker(ctx);
            print_relative_time(ctx, load_be_u32(b + 8));
        }
        break;
    }
    default:
        break;
    }
}
