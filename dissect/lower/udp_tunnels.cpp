// Encapsulations carried in UDP: VXLAN, VXLAN-GPE, Geneve, OTV and the
// BCM-LI lawful-intercept shim. Each prints its header and hands the inner
// frame or packet back to the Ethernet, IP or NSH printers.
#include "dissect/lower/udp_tunnels.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/lower/nsh.h"

namespace
{

constexpr uint32_t tunnel_header_length = 8;

constexpr value_name vxlan_flag_names[] = {
    {0x08, "I"},
    {0, nullptr},
};

constexpr value_name vxlan_gpe_flag_names[] = {
    {0x08, "I"}, {0x04, "P"}, {0x02, "B"}, {0x01, "O"}, {0, nullptr},
};

constexpr value_name geneve_flag_names[] = {
    {0x80, "O"},  {0x40, "C"},  {0x20, "R1"}, {0x10, "R2"}, {0x08, "R3"},
    {0x04, "R4"}, {0x02, "R5"}, {0x01, "R6"}, {0, nullptr},
};

constexpr value_name bcm_li_direction_names[] = {
    {1, "unused"},
    {2, "egress"},
    {3, "ingress"},
    {0, nullptr},
};

constexpr value_name bcm_li_pkt_type_names[] = {
    {4, "undecided"}, {5, "ipv4"}, {6, "ipv6"}, {7, "ethernet"}, {0, nullptr},
};

constexpr value_name bcm_li_pkt_subtype_names[] = {
    {1, "single VLAN tag"},
    {2, "double VLAN tag"},
    {3, "untagged"},
    {0, nullptr},
};

constexpr uint32_t bcm_li_undecided = 4;
constexpr uint32_t bcm_li_ipv4 = 5;
constexpr uint32_t bcm_li_ipv6 = 6;
constexpr uint32_t bcm_li_ethernet = 7;

void vxlan_print_body(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "vxlan";
    print_protocol_name_upper(ctx);
    pdu_span header;
    if (!s.sub(tunnel_header_length, &header)) {
        print_invalid_marker(ctx);
        return;
    }
    // Within the header a take fails only by unwinding; each field is taken
    // where it is printed, so a cut one ends the line there.
    const uint8_t flags = *header.take(ctx, 1);
    ctx->print(ctx, ", flags [%s] (0x%02x), ", flag_names_concat(vxlan_flag_names, "invalid", flags), flags);
    (void)header.skip(3); // reserved
    ctx->print(ctx, "vni %u\n", load_be_u24(header.take(ctx, 3)));
    (void)header.take(ctx, 1); // reserved, but captured before the frame is handed on
    inner_ether_print(ctx, s);
}

} // namespace

void vxlan_print(dissect_context* ctx, pdu_span pdu)
{
    print_nested(ctx, [&] { vxlan_print_body(ctx, pdu); });
}

namespace
{

void vxlan_gpe_print_body(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "vxlan_gpe";
    ctx->print(ctx, "VXLAN-GPE, ");
    pdu_span header;
    if (!s.sub(tunnel_header_length, &header)) {
        ctx->print(ctx, " (len %u < %u)", s.left, tunnel_header_length);
        print_invalid_marker(ctx);
        return;
    }
    // Within the header a take fails only by unwinding; each field is taken
    // alone, so a cut one ends the line where it is.
    ctx->print(ctx, "flags [%s], ", flag_names_concat(vxlan_gpe_flag_names, "none", *header.take(ctx, 1)));
    (void)header.skip(2); // reserved
    const uint8_t next_protocol = *header.take(ctx, 1);
    const uint32_t vni = load_be_u24(header.take(ctx, 3));
    (void)header.take(ctx, 1); // reserved, but captured before the payload is handed on
    ctx->print(ctx, "vni %u", vni);
    ctx->print(ctx, "%s", ctx->options.verbose ? "\n    " : ": ");

    if (next_protocol == 4)
        nsh_print(ctx, s);
    else if (!nsh_next_protocol_print(ctx, next_protocol, s))
        print_invalid_marker(ctx);
}

} // namespace

void vxlan_gpe_print(dissect_context* ctx, pdu_span pdu)
{
    print_nested(ctx, [&] { vxlan_gpe_print_body(ctx, pdu); });
}

namespace
{

const char* geneve_option_class_name(uint16_t option_class)
{
    if (option_class <= 0x00ff)
        return "Standard";
    if (option_class >= 0xfff0)
        return "Experimental";
    switch (option_class) {
    case 0x0100:
        return "Linux";
    case 0x0101:
        return "Open vSwitch";
    case 0x0102:
        return "Open Virtual Networking (OVN)";
    case 0x0103:
        return "In-band Network Telemetry (INT)";
    case 0x0104:
        return "VMware";
    default:
        return "Unknown";
    }
}

// The options are whole words and all captured (the caller checked both),
// so an option header is always there.
void geneve_opts_print(dissect_context* ctx, pdu_span s)
{
    const char* separator = "";
    while (s.left > 0) {
        ctx->print(ctx, "%s", separator);
        separator = ", ";
        if (!s.has(ctx, 4)) {
            ctx->print(ctx, " [bad length]");
            return;
        }
        const uint16_t option_class = load_be_u16(s.p);
        const uint8_t type = s.p[2];
        const uint32_t data_words = s.p[3] & 0x1f;
        const uint32_t option_length = (data_words + 1) * 4;
        ctx->print(ctx, "class %s (0x%x) type 0x%x%s len %u", geneve_option_class_name(option_class), option_class,
                   type, (type & 0x80) ? "(C)" : "", option_length);
        pdu_span option;
        if (!s.sub(option_length, &option)) {
            ctx->print(ctx, " [bad length]");
            return;
        }
        if (ctx->options.verbose > 1 && data_words != 0 && option.skip(4)) {
            ctx->print(ctx, " data");
            for (uint32_t word; option.read_be_u32(ctx, &word);)
                ctx->print(ctx, " %08x", word);
        }
    }
}

void geneve_print_body(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "geneve";
    ctx->print(ctx, "Geneve");
    if (!s.fits(tunnel_header_length)) {
        ctx->print(ctx, " [length %u < 8]", s.left);
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t* p = s.take_or_mark(ctx, tunnel_header_length);
    if (p == nullptr)
        return;
    const uint8_t version_and_options = p[0];
    const uint32_t version = version_and_options >> 6;
    if (version != 0) {
        ctx->print(ctx, " ERROR: unknown-version %u", version);
        return;
    }
    const uint8_t flags = p[1];
    const uint16_t protocol = load_be_u16(p + 2);
    const uint32_t vni = load_be_u24(p + 4);
    const uint8_t reserved = p[7];
    ctx->print(ctx, ", Flags [%s]", flag_names_concat(geneve_flag_names, "none", flags));
    ctx->print(ctx, ", vni 0x%x", vni);
    if (reserved != 0)
        ctx->print(ctx, ", rsvd 0x%x", reserved);
    if (ctx->options.print_link_header)
        ctx->print(ctx, ", proto %s (0x%04x)", value_name_string(ethertype_names, "unknown", protocol), protocol);

    const uint32_t options_length = (version_and_options & 0x3f) * 4u;
    if (!s.fits(options_length)) {
        ctx->print(ctx, " truncated-geneve - %u bytes missing", options_length - s.left);
        return;
    }
    pdu_span options;
    if (!s.has_or_mark(ctx, options_length) || !s.sub(options_length, &options))
        return;
    if (options_length != 0) {
        ctx->print(ctx, ", options [");
        if (ctx->options.verbose)
            geneve_opts_print(ctx, options);
        else
            ctx->print(ctx, "%u bytes", options_length);
        ctx->print(ctx, "]");
    }
    ctx->print(ctx, "%s", ctx->options.verbose > 0 ? "\n\t" : ": ");

    if (ethertype_print(ctx, protocol, s, nullptr, nullptr))
        return;
    if (protocol == ethertype_transparent_bridging)
        inner_ether_print(ctx, s);
    else
        ctx->print(ctx, "geneve-proto-0x%x", protocol);
}

} // namespace

void geneve_print(dissect_context* ctx, pdu_span pdu)
{
    print_nested(ctx, [&] { geneve_print_body(ctx, pdu); });
}

namespace
{

void otv_print_body(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "otv";
    ctx->print(ctx, "OTV, ");
    pdu_span header;
    if (!s.sub(tunnel_header_length, &header)) {
        ctx->print(ctx, "[length %u < %u]", s.left, tunnel_header_length);
        print_invalid_end(ctx, s.p, s.left);
        return;
    }
    // Within the header a take fails only by unwinding; each field is taken
    // where it is printed, so a cut one ends the line there.
    const uint8_t flags = *header.take(ctx, 1);
    ctx->print(ctx, "flags [%s] (0x%02x), ", (flags & 0x08) ? "I" : ".", flags);
    ctx->print(ctx, "overlay %u, ", load_be_u24(header.take(ctx, 3)));
    ctx->print(ctx, "instance %u\n", load_be_u24(header.take(ctx, 3)));
    (void)header.take(ctx, 1); // reserved, but captured before the frame is handed on
    inner_ether_print(ctx, s);
}

} // namespace

void otv_print(dissect_context* ctx, pdu_span pdu)
{
    print_nested(ctx, [&] { otv_print_body(ctx, pdu); });
}

namespace
{

void bcm_li_print_body(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "bcm_li";
    constexpr uint32_t shim_length = 4;
    uint32_t shim;
    if (!s.read_be_u32(ctx, &shim)) {
        ctx->print(ctx, " (length %u < %u)", s.left, shim_length);
        print_invalid_marker(ctx);
        return;
    }
    const uint32_t direction = shim >> 29;
    const uint32_t pkt_type = (shim >> 25) & 0xf;
    const uint32_t pkt_subtype = (shim >> 22) & 0x7;
    const char* edge = ctx->options.verbose ? "\n    " : "";
    ctx->print(ctx, "%sBCM-LI-SHIM: direction %s, pkt-type %s, pkt-subtype %s, li-id %u%s", edge,
               value_name_string(bcm_li_direction_names, "unknown", direction),
               value_name_string(bcm_li_pkt_type_names, "unknown", pkt_type),
               value_name_string(bcm_li_pkt_subtype_names, "unknown", pkt_subtype), shim & 0x3fffff, edge);

    if (!ctx->options.verbose) {
        // Not shown, but it must be captured.
        field_require(ctx, s.p, s.left);
        return;
    }
    switch (pkt_type) {
    case bcm_li_ethernet:
        inner_ether_print(ctx, s);
        break;
    case bcm_li_ipv6:
        ip6_print(ctx, s);
        break;
    case bcm_li_ipv4:
        ip_print(ctx, s);
        break;
    case bcm_li_undecided:
        if (!ip_by_version_print(ctx, s))
            ctx->print(ctx, "unknown payload");
        break;
    default:
        print_invalid_marker(ctx);
        break;
    }
}

} // namespace

void bcm_li_print(dissect_context* ctx, pdu_span pdu)
{
    print_nested(ctx, [&] { bcm_li_print_body(ctx, pdu); });
}
