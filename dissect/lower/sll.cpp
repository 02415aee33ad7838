// Linux cooked capture headers, versions 1 and 2: the synthetic link header
// of captures on the "any" device and on links the kernel hands over without
// their own header.
#include "dissect/lower/sll.h"
#include "capture/registries/arp_hardware_types.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ether.h"
#include "dissect/core/llc.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/radiotap.h"

#include <net/if.h>

namespace
{

constexpr uint32_t sll_header_length = 16;
constexpr uint32_t sll2_header_length = 20;
constexpr uint16_t maximum_8023_length = 1500;
constexpr uint16_t protocol_novell_raw = 1;
constexpr uint16_t protocol_llc = 4;

constexpr value_name sll_packet_type_names[] = {
    {0, "In"}, {1, "B"}, {2, "M"}, {3, "P"}, {4, "Out"}, {0, nullptr},
};

// Where the fields of one version lie.
struct sll_layout {
    uint32_t header_length;
    uint32_t protocol_offset;
    uint32_t hardware_offset;
    void (*header_print)(dissect_context* ctx, const uint8_t* header, uint32_t length);
};

void print_protocol_field(dissect_context* ctx, uint16_t protocol, uint32_t length)
{
    if (protocol > maximum_8023_length)
        ctx->print(ctx, "ethertype %s (0x%04x)", value_name_string(ethertype_names, "Unknown", protocol), protocol);
    else if (protocol == protocol_novell_raw)
        ctx->print(ctx, "802.3");
    else if (protocol == protocol_llc)
        ctx->print(ctx, "802.2");
    else
        ctx->print(ctx, "ethertype Unknown (0x%04x)", protocol);
    ctx->print(ctx, ", length %u: ", length);
}

void print_undecoded(dissect_context* ctx, pdu_span payload)
{
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, payload.p, payload.captured(ctx));
}

// The answer is the link-header length.
uint32_t cooked_link_print(dissect_context* ctx, pdu_span frame, const sll_layout& layout)
{
    const uint32_t header_length = layout.header_length;
    const uint8_t* bytes = frame.p;
    pdu_span s = frame;
    if (s.take(ctx, header_length) == nullptr)
        malformed_unwind(ctx);
    if (ctx->options.print_link_header)
        layout.header_print(ctx, bytes, frame.left);
    uint32_t consumed = header_length;

    if (load_be_u16(bytes + layout.hardware_offset) == arp_hardware_ieee80211_radiotap)
        return header_length + ieee802_11_radio_link_print(ctx, s);

    uint16_t protocol = load_be_u16(bytes + layout.protocol_offset);
    for (;;) {
        if (protocol <= maximum_8023_length) {
            if (protocol == protocol_novell_raw) {
                ipx_print(ctx, s);
                break;
            }
            int32_t llc_length = -1;
            if (protocol == protocol_llc)
                llc_length = llc_print(ctx, s, nullptr, nullptr);
            if (llc_length >= 0)
                consumed += static_cast<uint32_t>(llc_length);
            else
                print_undecoded(ctx, s);
            break;
        }
        if (protocol == ethertype_vlan) {
            // A tag longer than the frame is malformed.
            const uint8_t* tag = s.take_or_mark(ctx, 4, {.marker_name = "vlan", .short_text = " (invalid)"});
            if (tag == nullptr)
                return consumed + s.captured(ctx);
            if (ctx->options.print_link_header)
                ctx->print(ctx, "%s, ", vlan_tci_string(load_be_u16(tag)));
            protocol = load_be_u16(tag + 2);
            if (protocol <= maximum_8023_length)
                protocol = protocol_llc;
            if (!ctx->options.quiet)
                ctx->print(ctx, "ethertype %s, ", value_name_string(ethertype_names, "Unknown", protocol));
            consumed += 4;
            continue;
        }
        if (!ethertype_print(ctx, protocol, s, nullptr, nullptr)) {
            if (!ctx->options.print_link_header)
                layout.header_print(ctx, bytes, s.left + header_length);
            print_undecoded(ctx, s);
        }
        break;
    }
    return consumed;
}

// Both header printers are handed a header taken whole.
void sll_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    ctx->protocol_name = "sll";
    ctx->print(ctx, "%3s ", value_name_string(sll_packet_type_names, "?", load_be_u16(header)));
    if (load_be_u16(header + 4) == 6)
        ctx->print(ctx, "%s ", etheraddr_string(ctx, header + 6));
    if (ctx->options.quiet)
        return;
    print_protocol_field(ctx, load_be_u16(header + 14), length);
}

void sll2_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    ctx->protocol_name = "sll2";
    ctx->print(ctx, "ifindex %u ", load_be_u32(header + 4));
    if (header[11] == 6)
        ctx->print(ctx, "%s ", etheraddr_string(ctx, header + 12));
    if (ctx->options.quiet)
        return;
    print_protocol_field(ctx, load_be_u16(header), length);
}

constexpr sll_layout sll_version1{sll_header_length, 14, 2, sll_header_print};
constexpr sll_layout sll_version2{sll2_header_length, 0, 8, sll2_header_print};

} // namespace

uint32_t sll_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "sll";
    return cooked_link_print(ctx, frame, sll_version1);
}

uint32_t sll2_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "sll2";
    const uint8_t* bytes = frame.p;
    // A frame shorter than the header is malformed.
    frame.require(ctx, sll2_header_length);
    // The index names an interface of the machine that prints, which need
    // not be the one that captured.
    char name[IF_NAMESIZE + 1] = {};
    const uint32_t index = load_be_u32(bytes + 4);
    const bool named = index != 0 && if_indextoname(index, name) != nullptr;
    ctx->print(ctx, "%-5s ", named ? name : "?");
    ctx->print(ctx, "%-3s ", value_name_string(sll_packet_type_names, "?", bytes[10]));
    return cooked_link_print(ctx, frame, sll_version2);
}
