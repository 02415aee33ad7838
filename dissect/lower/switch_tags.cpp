// Switch tags that sit in an Ethernet frame: Broadcom tags (after the MAC
// addresses or in front of the frame) and Marvell DSA and EDSA tags.
#include "dissect/lower/switch_tags.h"
#include "dissect/core/ether.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

namespace
{

constexpr uint32_t brcm_tag_length = 4;
constexpr uint32_t dsa_tag_length = 4;
constexpr uint32_t edsa_tag_length = 8;

constexpr value_name brcm_tag_te_names[] = {
    {0, "None"}, {1, "Untag"}, {2, "Header"}, {3, "Reserved"}, {0, nullptr},
};

// Reason codes are single values, not a flag set.
constexpr value_name brcm_tag_rc_names[] = {
    {1, "mirror"},      {2, "MAC learning"}, {4, "switching"}, {8, "prot term"},
    {16, "prot snoop"}, {32, "exception"},   {0, nullptr},
};

constexpr uint32_t dsa_mode_to_cpu = 0;
constexpr uint32_t dsa_mode_from_cpu = 1;
constexpr uint32_t dsa_mode_to_sniffer = 2;
constexpr uint32_t dsa_mode_forward = 3;

constexpr value_name dsa_mode_names[] = {
    {dsa_mode_to_cpu, "To CPU"},
    {dsa_mode_from_cpu, "From CPU"},
    {dsa_mode_to_sniffer, "To Sniffer"},
    {dsa_mode_forward, "Forward"},
    {0, nullptr},
};

constexpr value_name dsa_code_names[] = {
    {0, "BPDU (MGMT) Trap"}, {1, "Frame2Reg"},     {2, "IGMP/MLD Trap"}, {3, "Policy Trap"},
    {4, "ARP Mirror"},       {5, "Policy Mirror"}, {0, nullptr},
};

// The tag printers run once the Ethernet printer (or the prepended link
// printer) has the whole tag captured.
void brcm_tag_print(dissect_context* ctx, const uint8_t* tag)
{
    const uint8_t t0 = tag[0];
    const uint8_t t1 = tag[1];
    const uint8_t t2 = tag[2];
    const uint8_t t3 = tag[3];

    // The label follows the whole first byte, the field layout only bit 5.
    ctx->print(ctx, "BRCM tag OP: %s", t0 != 0 ? "IG" : "EG");
    if (t0 & 0x20) {
        ctx->print(ctx, ", TC: %d", (t1 >> 2) & 7);
        ctx->print(ctx, ", TE: %s", value_name_string(brcm_tag_te_names, "unknown", t1 & 3));
        ctx->print(ctx, ", TS: %d", t1 >> 7);
        ctx->print(ctx, ", DST map: 0x%04x", ((t2 << 8) | t3) & 0x1ff);
    } else {
        ctx->print(ctx, ", CID: %d", t1);
        ctx->print(ctx, ", RC: %s", value_name_string(brcm_tag_rc_names, "reserved", t2));
        ctx->print(ctx, ", TC: %d", (t3 >> 5) & 7);
        ctx->print(ctx, ", port: %d", t3 & 0x1f);
    }
    ctx->print(ctx, ", ");
}

void dsa_tag_common_print(dissect_context* ctx, const uint8_t* tag)
{
    const uint8_t t0 = tag[0];
    const uint8_t t1 = tag[1];
    const uint8_t t2 = tag[2];
    const uint8_t t3 = tag[3];

    const uint32_t mode = t0 >> 6;
    const bool tagged = (t0 & 0x20) != 0;
    const uint32_t device = t0 & 0x1f;
    const uint32_t port = (t1 >> 3) & 0x1f;
    // Trunk in forward mode, received-sniff in sniffer mode.
    const bool bit2 = (t1 & 0x04) != 0;
    const bool cfi = (t1 & 0x01) != 0;
    const uint32_t priority = t2 >> 5;
    const uint32_t vid = (uint32_t{t2} & 0x0f) << 8 | t3;
    const uint32_t code = (t1 & 0x06) | ((t2 >> 4) & 1);

    if (ctx->options.print_link_header) {
        ctx->print(ctx, "mode %s, ", value_name_string(dsa_mode_names, "unknown", mode));
        switch (mode) {
        case dsa_mode_forward:
            ctx->print(ctx, "dev %u, %s %u, ", device, bit2 ? "trunk" : "port", port);
            break;
        case dsa_mode_from_cpu:
            ctx->print(ctx, "target dev %u, port %u, ", device, port);
            break;
        case dsa_mode_to_cpu:
            ctx->print(ctx, "source dev %u, port %u, ", device, port);
            ctx->print(ctx, "code %s, ", value_name_string(dsa_code_names, "reserved", code));
            break;
        case dsa_mode_to_sniffer:
            ctx->print(ctx, "source dev %u, port %u, ", device, port);
            ctx->print(ctx, "%s sniff, ", bit2 ? "ingress" : "egress");
            break;
        }
        ctx->print(ctx, "%s, ", tagged ? "tagged" : "untagged");
        ctx->print(ctx, "%s", cfi ? "CFI, " : "");
        ctx->print(ctx, "VID %u, ", vid);
        ctx->print(ctx, "FPri %u, ", priority);
        return;
    }

    switch (mode) {
    case dsa_mode_forward:
        ctx->print(ctx, "Forward %s %u.%u, ", bit2 ? "trunk" : "port", device, port);
        break;
    case dsa_mode_from_cpu:
        ctx->print(ctx, "CPU > port %u.%u, ", device, port);
        break;
    case dsa_mode_to_cpu:
        ctx->print(ctx, "port %u.%u > CPU, ", device, port);
        break;
    case dsa_mode_to_sniffer:
        ctx->print(ctx, "port %u.%u > %s Sniffer, ", device, port, bit2 ? "Rx" : "Tx");
        break;
    }
    ctx->print(ctx, "VLAN %u%c, ", vid, tagged ? 't' : 'u');
}

void dsa_tag_print(dissect_context* ctx, const uint8_t* tag)
{
    ctx->print(ctx, "%s", ctx->options.print_link_header ? "Marvell DSA " : "DSA ");
    dsa_tag_common_print(ctx, tag);
}

void edsa_tag_print(dissect_context* ctx, const uint8_t* tag)
{
    const uint16_t ethertype = load_be_u16(tag);
    if (ctx->options.print_link_header) {
        ctx->print(ctx, "Marvell EDSA ethertype 0x%04x (%s), ", ethertype,
                   value_name_string(ethertype_names, "Unknown", ethertype));
        ctx->print(ctx, "rsvd %u %u, ", tag[2], tag[3]);
    } else {
        ctx->print(ctx, "EDSA 0x%04x, ", ethertype);
    }
    dsa_tag_common_print(ctx, tag + 4);
}

uint32_t tagged_link_print(dissect_context* ctx, pdu_span frame, const char* protocol_name,
                           switch_tag_printer tag_print, uint32_t tag_length)
{
    ctx->protocol_name = protocol_name;
    return ether_with_tag_print(ctx, frame, tag_print, tag_length);
}

} // namespace

uint32_t brcm_tag_link_print(dissect_context* ctx, pdu_span frame)
{
    return tagged_link_print(ctx, frame, "brcm-tag", brcm_tag_print, brcm_tag_length);
}

uint32_t brcm_tag_prepend_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "brcm-tag-prepend";
    const uint8_t* tag = frame.take(ctx, brcm_tag_length);
    if (tag == nullptr)
        malformed_unwind(ctx);
    if (ctx->options.print_link_header)
        brcm_tag_print(ctx, tag);
    return brcm_tag_length + ether_print(ctx, frame, nullptr, nullptr);
}

uint32_t dsa_link_print(dissect_context* ctx, pdu_span frame)
{
    return tagged_link_print(ctx, frame, "dsa", dsa_tag_print, dsa_tag_length);
}

uint32_t edsa_link_print(dissect_context* ctx, pdu_span frame)
{
    return tagged_link_print(ctx, frame, "edsa", edsa_tag_print, edsa_tag_length);
}
