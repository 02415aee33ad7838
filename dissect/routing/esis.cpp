// ES-IS (ISO 9542): end-system and intermediate-system hellos and redirects.
#include "dissect/routing/esis.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/clnp.h"
#include "dissect/routing/osi_internal.h"

namespace
{

constexpr value_name esis_pdu_type_names[] = {
    {6, "redirect"},
    {2, "ESH"},
    {4, "ISH"},
    {0, nullptr},
};

constexpr value_name esis_option_names[] = {
    {0x81, "Protocols supported"},
    {0xc3, "QoS Maintenance"},
    {0xc5, "Security"},
    {0xc6, "ES Configuration Time"},
    {0xcd, "Priority"},
    {0xe1, "Address Mask"},
    {0xe2, "SNPA Mask"},
    {0, nullptr},
};

constexpr uint8_t esis_redirect = 6;
constexpr uint8_t esis_es_hello = 2;
constexpr uint8_t esis_is_hello = 4;

// A generic kind: any length prints as colon-separated hex.
constexpr uint32_t link_address_generic = 4;

enum class item_result { ok, bad, truncated };

// One length-prefixed item of the header bytes left: a cut item is that
// before it is one past the length indicator.
item_result take_item(dissect_context* ctx, pdu_span& c, const uint8_t*& item, uint8_t& item_length)
{
    if (!field_available(ctx, c.p, 1))
        return item_result::truncated;
    if (!c.read_u8(ctx, &item_length))
        return item_result::bad;
    if (!field_available(ctx, c.p, item_length))
        return item_result::truncated;
    item = c.take(ctx, item_length);
    return item != nullptr ? item_result::ok : item_result::bad;
}

// False when the body ended the PDU with a message or a marker.
bool item_taken(dissect_context* ctx, item_result r, const char* bad_text)
{
    if (r == item_result::truncated)
        print_truncation_marker(ctx);
    else if (r == item_result::bad)
        ctx->print(ctx, "%s", bad_text);
    return r == item_result::ok;
}

bool redirect_print(dissect_context* ctx, pdu_span& c)
{
    const char* const bad = ", bad redirect/li";
    const uint8_t* destination;
    const uint8_t* snpa;
    const uint8_t* net;
    uint8_t destination_length, snpa_length, net_length;
    if (!item_taken(ctx, take_item(ctx, c, destination, destination_length), bad))
        return false;
    ctx->print(ctx, "\n\t  %s", isonsap_string(ctx, destination, destination_length));
    if (!item_taken(ctx, take_item(ctx, c, snpa, snpa_length), bad) ||
        !item_taken(ctx, take_item(ctx, c, net, net_length), bad))
        return false;
    ctx->print(ctx, "\n\t  SNPA (length: %u): %s", snpa_length,
               snpa_length == 6 ? etheraddr_string(ctx, snpa)
                                : linkaddr_string(ctx, snpa, link_address_generic, snpa_length));
    if (net_length != 0)
        ctx->print(ctx, "\n\t  NET (length: %u) %s", net_length, isonsap_string(ctx, net, net_length));
    return true;
}

bool es_hello_print(dissect_context* ctx, pdu_span& c)
{
    const char* const bad = ", bad esh/li";
    if (!field_available(ctx, c.p, 1)) {
        print_truncation_marker(ctx);
        return false;
    }
    uint8_t count;
    if (!c.read_u8(ctx, &count)) {
        ctx->print(ctx, "%s", bad);
        return false;
    }
    ctx->print(ctx, "\n\t  Number of Source Addresses: %u", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* address;
        uint8_t address_length;
        if (!item_taken(ctx, take_item(ctx, c, address, address_length), bad))
            return false;
        ctx->print(ctx, "\n\t  NET (length: %u): %s", address_length, isonsap_string(ctx, address, address_length));
    }
    return true;
}

bool is_hello_print(dissect_context* ctx, pdu_span& c)
{
    const uint8_t* net;
    uint8_t net_length;
    if (!item_taken(ctx, take_item(ctx, c, net, net_length), ", bad ish/li"))
        return false;
    ctx->print(ctx, "\n\t  NET (length: %u): %s", net_length, isonsap_string(ctx, net, net_length));
    return true;
}

void esis_options_print(dissect_context* ctx, pdu_span& c)
{
    while (c.left > 0) {
        const uint8_t* header = c.take(ctx, 2);
        if (header == nullptr) {
            ctx->print(ctx, ", bad opts/li");
            return;
        }
        const uint8_t code = header[0];
        const uint8_t length = header[1];
        pdu_span option;
        if (!c.sub(length, &option)) {
            ctx->print(ctx, ", opt (%u) too long", code);
            return;
        }
        const uint8_t* value = option.p;
        ctx->print(ctx,
                   "\n\t  %s Option #%u, length %u, value: ", value_name_string(esis_option_names, "Unknown", code),
                   code, length);
        switch (code) {
        case 0x81:
            osi_nlpid_list_print(ctx, option);
            break;
        case 0xc6:
            if (length != 2) {
                ctx->print(ctx, "(bad length)");
                break;
            }
            if (!option.has_or_mark(ctx, 2))
                return;
            ctx->print(ctx, "%us", load_be_u16(value));
            break;
        default:
            print_unknown_data(ctx, value, "\n\t  ", length);
            break;
        }
        if (ctx->options.verbose > 1)
            print_unknown_data(ctx, value, "\n\t  ", length);
    }
}

} // namespace

void esis_print(dissect_context* ctx, pdu_span whole)
{
    ctx->protocol_name = "esis";
    const uint8_t* pdu = whole.p;
    const uint32_t length = whole.left;
    if (!ctx->options.print_link_header)
        ctx->print(ctx, "ES-IS");
    if (length <= 2) {
        ctx->print(ctx, "%s", ctx->options.quiet ? "bad pkt!" : "no header at all!");
        return;
    }
    // Only what the length declares of the fixed header is asked for: a
    // shorter PDU is judged by its length indicator below.
    if (!whole.has_or_mark(ctx, length < 9 ? length : 9))
        return;
    const uint8_t li = pdu[1];
    if (pdu[0] != 0x82) {
        ctx->print(ctx, " nlpid 0x%02x packet not supported", pdu[0]);
        return;
    }
    if (pdu[2] != 1) {
        ctx->print(ctx, " version %u packet not supported", pdu[2]);
        return;
    }
    if (length < li) {
        ctx->print(ctx, " length indicator(%u) > PDU size (%u)!", li, length);
        return;
    }
    if (li <= 10) {
        ctx->print(ctx, " length indicator %u < min PDU size:", li);
        osi_captured_bytes_print(ctx, pdu);
        return;
    }
    const char* prefix = ctx->options.print_link_header ? "" : ", ";
    const uint8_t type = pdu[4] & 0x1f;
    if (ctx->options.verbose < 1) {
        ctx->print(ctx, "%s%s, length %u", prefix, value_name_string(esis_pdu_type_names, "unknown type (%u)", type),
                   length);
        return;
    }
    const uint16_t checksum = load_be_u16(pdu + 7);
    ctx->print(ctx, "%slength %u\n\t%s (%u)", prefix, length,
               value_name_string(esis_pdu_type_names, "unknown type: %u", type), type);
    ctx->print(ctx, ", v: %u%s", pdu[2], "");
    ctx->print(ctx, ", checksum: 0x%04x", checksum);
    osi_checksum_verdict_print(ctx, pdu, checksum, 7, li);
    ctx->print(ctx, ", holding time: %us, length indicator: %u", load_be_u16(pdu + 5), li);
    if (ctx->options.verbose > 1)
        print_unknown_data(ctx, pdu, "\n\t", 9);

    pdu_span c{pdu + 9, li - 9u};
    bool body_ok;
    switch (type) {
    case esis_redirect:
        body_ok = redirect_print(ctx, c);
        break;
    case esis_es_hello:
        body_ok = es_hello_print(ctx, c);
        break;
    case esis_is_hello:
        body_ok = is_hello_print(ctx, c);
        break;
    default:
        if (ctx->options.verbose == 1 && field_available(ctx, c.p, 1))
            print_unknown_data(ctx, c.p, "\n\t  ", bytes_available_after(ctx, c.p));
        return;
    }
    if (body_ok)
        esis_options_print(ctx, c);
}
