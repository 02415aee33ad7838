// EGP version 2: a summary line, or with -v the message and, for updates,
// the gateway and network lists.
#include "dissect/routing/egp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

constexpr uint32_t egp_header_length = 16;
constexpr uint8_t status_unsolicited = 0x80;

const char* const egp_acquire_code_names[] = {"request", "confirm", "refuse", "cease", "cease_ack"};
const char* const egp_acquire_status_names[] = {
    "unspecified", "active_mode",         "passive_mode",       "insufficient_resources", "administratively_prohibited",
    "going_down",  "parameter_violation", "protocol_violation",
};
const char* const egp_reach_code_names[] = {"hello", "i-h-u"};
const char* const egp_state_names[] = {"indeterminate", "up", "down"};
const char* const egp_error_reason_names[] = {
    "unspecified",
    "bad_EGP_header_format",
    "bad_EGP_data_field_format",
    "reachability_info_unavailable",
    "excessive_polling_rate",
    "no_response",
    "unsupported_version",
};

void status_print(dissect_context* ctx, uint8_t status)
{
    if (status < std::size(egp_state_names))
        ctx->print(ctx, " state:%s", egp_state_names[status]);
    else
        ctx->print(ctx, " [status %u]", status);
}

// Significant octets of a network number by its class.
uint32_t network_octets(uint8_t first)
{
    if (first < 128)
        return 1;
    if (first < 192)
        return 2;
    return 3;
}

// false when the lists run past the message (a cut capture unwinds).
bool gateway_print(dissect_context* ctx, pdu_span& lists, const uint8_t* source_net, uint32_t k, bool interior)
{
    uint8_t gateway[4] = {};
    memcpy(gateway, source_net, k);
    const uint32_t gateway_bytes = 4 - k;
    const uint8_t* own_bytes = lists.take(ctx, gateway_bytes);
    uint8_t distances;
    if (own_bytes == nullptr || !lists.read_u8(ctx, &distances))
        return false;
    memcpy(gateway + k, own_bytes, gateway_bytes);
    ctx->print(ctx, " %s %s ", interior ? "int" : "ext", ipaddr_string(ctx, gateway));
    ctx->print(ctx, "(");
    for (uint32_t d = 0; d < distances; ++d) {
        const uint8_t* header = lists.take(ctx, 2);
        if (header == nullptr)
            return false;
        const uint8_t distance = header[0];
        ctx->print(ctx, "%sd%u:", d == 0 ? "" : ", ", distance);
        const uint8_t networks = header[1];
        for (uint32_t n = 0; n < networks; ++n) {
            uint8_t network[4] = {};
            if (!lists.read_u8(ctx, &network[0]))
                return false;
            const uint32_t more = network_octets(network[0]) - 1;
            const uint8_t* rest = lists.take(ctx, more);
            if (rest == nullptr)
                return false;
            memcpy(network + 1, rest, more);
            ctx->print(ctx, " %s", ipaddr_string(ctx, network));
        }
    }
    ctx->print(ctx, ")");
    return true;
}

void egp_network_list_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* p = message.p;
    const uint8_t* source_net = p + 12;
    const uint8_t first = source_net[0];
    const uint32_t k = first < 128 ? 1 : first < 192 ? 2 : first < 224 ? 3 : 0;
    const uint32_t interior = p[10];
    const uint32_t gateways = interior + p[11];
    // The counts are held to the message's length: one that runs past it is
    // malformed; a capture that ends first cuts the lists, and so does a
    // partial carrier's end.
    pdu_span lists = message;
    (void)lists.skip(egp_header_length); // the header was asked of both ends
    for (uint32_t g = 0; g < gateways; ++g) {
        if (!gateway_print(ctx, lists, source_net, k, g < interior)) {
            print_invalid_marker(ctx);
            return;
        }
    }
}

void acquire_print(dissect_context* ctx, uint8_t code, uint8_t status, const uint8_t* p)
{
    if (code < 2) {
        ctx->print(ctx, " %s", egp_acquire_code_names[code]);
        if (status < 3)
            ctx->print(ctx, " %s", egp_acquire_status_names[status]);
        else
            ctx->print(ctx, " [status %u]", status);
        ctx->print(ctx, " hello:%u poll:%u", load_be_u16(p + 10), load_be_u16(p + 12));
    } else if (code <= 4) {
        ctx->print(ctx, " %s", egp_acquire_code_names[code]);
        if (status == 0 || (status >= 3 && status < std::size(egp_acquire_status_names)))
            ctx->print(ctx, " %s", egp_acquire_status_names[status]);
        else
            ctx->print(ctx, "[status %u]", status);
    } else {
        ctx->print(ctx, "[code %u]", code);
    }
}

} // namespace

void egp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "egp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (!pdu.has_or_mark(ctx, egp_header_length, {.short_text = " (invalid)"}))
        return;
    const uint8_t version = p[0];
    if (ctx->options.verbose == 0) {
        ctx->print(ctx, "EGPv%u, AS %u, seq %u, length %u", version, load_be_u16(p + 6), load_be_u16(p + 8), length);
        return;
    }
    ctx->print(ctx, "EGPv%u, length %u", version, length);
    if (version != 2) {
        ctx->print(ctx, "[version %u]", version);
        return;
    }
    const uint8_t type = p[1];
    const uint8_t code = p[2];
    uint8_t status = p[3];
    switch (type) {
    case 1:
        ctx->print(ctx, " update");
        if ((status & status_unsolicited) != 0) {
            ctx->print(ctx, " unsolicited");
            status &= ~status_unsolicited;
        }
        status_print(ctx, status);
        ctx->print(ctx, " %s int %u ext %u", ipaddr_string(ctx, p + 12), p[10], p[11]);
        egp_network_list_print(ctx, pdu);
        break;
    case 2:
        ctx->print(ctx, " poll");
        status_print(ctx, status);
        ctx->print(ctx, " net:%s", ipaddr_string(ctx, p + 12));
        break;
    case 3:
        ctx->print(ctx, " acquire");
        acquire_print(ctx, code, status, p);
        break;
    case 5:
        if (code < std::size(egp_reach_code_names)) {
            ctx->print(ctx, " %s", egp_reach_code_names[code]);
            status_print(ctx, status);
        } else {
            ctx->print(ctx, "[reach code %u]", code);
        }
        break;
    case 8: {
        ctx->print(ctx, " error");
        status_print(ctx, status);
        const uint16_t reason = load_be_u16(p + 10);
        if (reason < std::size(egp_error_reason_names))
            ctx->print(ctx, " %s", egp_error_reason_names[reason]);
        else
            ctx->print(ctx, " [reason %u]", reason);
        break;
    }
    default:
        ctx->print(ctx, "[type %u]", type);
        break;
    }
}
