// MPLS LSP ping and traceroute: echo requests and replies with their TLVs.
#include "dissect/control/lspping.h"
#include "dissect/control/ldp_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/core/timestamps.h"
#include "dissect/routing/bgp_prefix.h"

namespace
{

const value_name lspping_message_type_names[] = {
    {1, "MPLS Echo Request"},
    {2, "MPLS Echo Reply"},
    {0, nullptr},
};

const value_name lspping_reply_mode_names[] = {
    {1, "Do not reply"},
    {2, "Reply via an IPv4/IPv6 UDP packet"},
    {3, "Reply via an IPv4/IPv6 UDP packet with Router Alert"},
    {4, "Reply via application level control channel"},
    {0, nullptr},
};

const value_name lspping_return_code_names[] = {
    {0, "No return code or return code contained in the Error Code TLV"},
    {1, "Malformed echo request received"},
    {2, "One or more of the TLVs was not understood"},
    {3, "Replying router is an egress for the FEC at stack depth"},
    {4, "Replying router has no mapping for the FEC at stack depth"},
    {5, "Reserved"},
    {6, "Reserved"},
    {7, "Reserved"},
    {8, "Label switched at stack-depth"},
    {9, "Label switched but no MPLS forwarding at stack-depth"},
    {10, "Mapping for this FEC is not the given label at stack depth"},
    {11, "No label entry at stack-depth"},
    {12, "Protocol not associated with interface at FEC stack depth"},
    {13, "Premature termination of ping due to label stack shrinking to a single label"},
    {0, nullptr},
};

const value_name lspping_tlv_type_names[] = {
    {1, "Target FEC Stack"},
    {2, "Downstream Mapping"},
    {3, "Pad"},
    {5, "Vendor Enterprise Code"},
    {7, "Interface Label Stack"},
    {9, "Error Code"},
    {10, "Reply TOS Byte"},
    {15, "BFD Discriminator"},
    {0xfc00, "Vendor Private Code"},
    {0, nullptr},
};

const value_name lspping_fec_subtlv_names[] = {
    {1, "LDP IPv4 prefix"},
    {2, "LDP IPv6 prefix"},
    {3, "RSVP IPv4 Session Query"},
    {4, "RSVP IPv6 Session Query"},
    {5, "Reserved"},
    {6, "VPN IPv4 prefix"},
    {7, "VPN IPv6 prefix"},
    {8, "L2 VPN endpoint"},
    {9, "FEC 128 pseudowire (old)"},
    {10, "FEC 128 pseudowire"},
    {12, "BGP labeled IPv4 prefix"},
    {13, "BGP labeled IPv6 prefix"},
    {0, nullptr},
};

const value_name lspping_downstream_addr_names[] = {
    {1, "IPv4"}, {2, "Unnumbered IPv4"}, {3, "IPv6"}, {4, "IPv6"}, {0, nullptr},
};

constexpr uint32_t common_header_length = 32;

// How a TLV decoder ended.
enum class tlv_outcome { decoded, hex_dump, stop };

uint32_t padded(uint32_t length)
{
    return (length + 3) & ~3u;
}

void packet_too_short(dissect_context* ctx)
{
    ctx->print(ctx, "\n\t\t packet is too short");
}

tlv_outcome tlv_too_short(dissect_context* ctx)
{
    ctx->print(ctx, "\n\t      TLV is too short");
    return tlv_outcome::hex_dump;
}

void ipv4_prefix_print(dissect_context* ctx, const uint8_t* v)
{
    ctx->print(ctx, "\n\t      %s/%u", ipaddr_string(ctx, v), v[4]);
}

void ipv6_prefix_print(dissect_context* ctx, const uint8_t* v)
{
    ctx->print(ctx, "\n\t      %s/%u", ip6addr_string(ctx, v), v[16]);
}

void rsvp_ipv4_session_print(dissect_context* ctx, const uint8_t* v)
{
    ctx->print(ctx,
               "\n\t      tunnel end-point %s, tunnel sender %s, lsp-id 0x%04x\n\t      tunnel-id 0x%04x, extended "
               "tunnel-id %s",
               ipaddr_string(ctx, v), ipaddr_string(ctx, v + 12), load_be_u16(v + 18), load_be_u16(v + 6),
               ipaddr_string(ctx, v + 8));
}

void rsvp_ipv6_session_print(dissect_context* ctx, const uint8_t* v)
{
    ctx->print(ctx,
               "\n\t      tunnel end-point %s, tunnel sender %s, lsp-id 0x%04x\n\t      tunnel-id 0x%04x, extended "
               "tunnel-id %s",
               ip6addr_string(ctx, v), ip6addr_string(ctx, v + 36), load_be_u16(v + 54), load_be_u16(v + 18),
               ip6addr_string(ctx, v + 20));
}

void vpn_ipv4_prefix_print(dissect_context* ctx, const uint8_t* v)
{
    char rd_text[route_distinguisher_text_size];
    ctx->print(ctx, "\n\t      RD: %s, %s/%u", route_distinguisher_string(ctx, v, rd_text), ipaddr_string(ctx, v + 8),
               v[12]);
}

void vpn_ipv6_prefix_print(dissect_context* ctx, const uint8_t* v)
{
    char rd_text[route_distinguisher_text_size];
    ctx->print(ctx, "\n\t      RD: %s, %s/%u", route_distinguisher_string(ctx, v, rd_text), ip6addr_string(ctx, v + 8),
               v[24]);
}

void l2vpn_endpoint_print(dissect_context* ctx, const uint8_t* v)
{
    char rd_text[route_distinguisher_text_size];
    const uint16_t encapsulation = load_be_u16(v + 12);
    ctx->print(ctx, "\n\t      RD: %s, Sender VE ID: %u, Receiver VE ID: %u\n\t      Encapsulation Type: %s (%u)",
               route_distinguisher_string(ctx, v, rd_text), load_be_u16(v + 8), load_be_u16(v + 10),
               value_name_string(pw_type_names, "unknown", encapsulation), encapsulation);
}

void pw_old_print(dissect_context* ctx, const uint8_t* v)
{
    const uint16_t pw_type = load_be_u16(v + 8);
    ctx->print(ctx, "\n\t      Remote PE: %s\n\t      PW ID: 0x%08x, PW Type: %s (%u)", ipaddr_string(ctx, v),
               load_be_u32(v + 4), value_name_string(pw_type_names, "unknown", pw_type), pw_type);
}

void pw_print(dissect_context* ctx, const uint8_t* v)
{
    const uint16_t pw_type = load_be_u16(v + 12);
    ctx->print(ctx, "\n\t      Sender PE: %s, Remote PE: %s\n\t      PW ID: 0x%08x, PW Type: %s (%u)",
               ipaddr_string(ctx, v), ipaddr_string(ctx, v + 4), load_be_u32(v + 8),
               value_name_string(pw_type_names, "unknown", pw_type), pw_type);
}

struct subtlv_row {
    uint16_t type;
    uint16_t length; // the one length the type has
    // The walk has vouched for a value of that length.
    void (*print)(dissect_context* ctx, const uint8_t* value);
};

constexpr subtlv_row subtlv_rows[] = {
    {1, 5, ipv4_prefix_print},        {2, 17, ipv6_prefix_print},     {3, 20, rsvp_ipv4_session_print},
    {4, 56, rsvp_ipv6_session_print}, {6, 13, vpn_ipv4_prefix_print}, {7, 25, vpn_ipv6_prefix_print},
    {8, 14, l2vpn_endpoint_print},    {9, 10, pw_old_print},          {10, 14, pw_print},
    {12, 5, ipv4_prefix_print},       {13, 17, ipv6_prefix_print},
};

const subtlv_row* find_subtlv_row(uint32_t type)
{
    for (const subtlv_row& row : subtlv_rows)
        if (row.type == type)
            return &row;
    return nullptr;
}

tlv_outcome target_fec_stack_print_body(dissect_context* ctx, pdu_span subtlvs)
{
    while (subtlvs.left != 0) {
        const uint8_t* header = subtlvs.take(ctx, 4);
        if (header == nullptr)
            return tlv_too_short(ctx);
        const uint16_t type = load_be_u16(header);
        const uint32_t sub_length = load_be_u16(header + 2);
        if (!subtlvs.has(ctx, sub_length))
            return tlv_too_short(ctx);
        const uint8_t* value = subtlvs.p;
        ctx->print(ctx, "\n\t    %s subTLV (%u), length: %u",
                   value_name_string(lspping_fec_subtlv_names, "Unknown", type), type, sub_length);
        bool hex_dump = true;
        if (const subtlv_row* row = find_subtlv_row(type)) {
            // Each type has one length, so its fields lie within the sub-TLV.
            if (sub_length != row->length) {
                ctx->print(ctx, "\n\t      invalid subTLV length, should be %u", row->length);
            } else {
                row->print(ctx, value);
                hex_dump = false;
            }
        }
        if (ctx->options.verbose >= 2 || hex_dump)
            print_unknown_data(ctx, value, "\n\t      ", sub_length);
        if (!subtlvs.skip(padded(sub_length))) {
            ctx->print(ctx, "\n\t\t TLV is too short");
            return tlv_outcome::stop;
        }
    }
    return tlv_outcome::decoded;
}

tlv_outcome target_fec_stack_print(dissect_context* ctx, pdu_span v)
{
    return print_nested(ctx, [&] { return target_fec_stack_print_body(ctx, v); });
}

tlv_outcome downstream_mapping_print(dissect_context* ctx, pdu_span v)
{
    const uint8_t* head = v.take(ctx, 4);
    if (head == nullptr)
        return tlv_too_short(ctx);
    const uint8_t address_type = head[2];
    ctx->print(ctx, "\n\t    MTU: %u, Address-Type: %s (%u)", load_be_u16(head),
               value_name_string(lspping_downstream_addr_names, "unknown", address_type), address_type);
    switch (address_type) {
    case 1:
    case 2: {
        const uint8_t* a = v.take(ctx, 8);
        if (a == nullptr)
            return tlv_too_short(ctx);
        if (address_type == 1)
            ctx->print(ctx, "\n\t    Downstream IP: %s\n\t    Downstream Interface IP: %s", ipaddr_string(ctx, a),
                       ipaddr_string(ctx, a + 4));
        else
            ctx->print(ctx, "\n\t    Downstream IP: %s\n\t    Downstream Interface Index: 0x%08x",
                       ipaddr_string(ctx, a), load_be_u32(a + 4));
        break;
    }
    case 3: {
        const uint8_t* a = v.take(ctx, 32);
        if (a == nullptr)
            return tlv_too_short(ctx);
        ctx->print(ctx, "\n\t    Downstream IP: %s\n\t    Downstream Interface IP: %s", ip6addr_string(ctx, a),
                   ip6addr_string(ctx, a + 16));
        break;
    }
    case 4: {
        const uint8_t* a = v.take(ctx, 20);
        if (a == nullptr)
            return tlv_too_short(ctx);
        ctx->print(ctx, "\n\t    Downstream IP: %s\n\t    Downstream Interface Index: 0x%08x", ip6addr_string(ctx, a),
                   load_be_u32(a + 16));
        break;
    }
    default:
        break;
    }
    if (!v.has(ctx, 4))
        return tlv_too_short(ctx);
    // The rest of the mapping (label stack and beyond) shows as hex only.
    return tlv_outcome::hex_dump;
}

tlv_outcome vendor_print(dissect_context* ctx, pdu_span v)
{
    uint32_t vendor;
    if (!v.read_be_u32(ctx, &vendor))
        return tlv_too_short(ctx);
    ctx->print(ctx, "\n\t    Vendor: %s (0x%04x)", value_name_string(enterprise_names, "Unknown", vendor), vendor);
    return tlv_outcome::decoded;
}

tlv_outcome bfd_discriminator_print(dissect_context* ctx, pdu_span v)
{
    uint32_t discriminator;
    if (!v.read_be_u32(ctx, &discriminator))
        return tlv_too_short(ctx);
    ctx->print(ctx, "\n\t    BFD Discriminator 0x%08x", discriminator);
    return tlv_outcome::decoded;
}

struct tlv_row {
    uint16_t type;
    // The value is captured whole: a printer's reads fail only past its length.
    tlv_outcome (*print)(dissect_context* ctx, pdu_span value);
};

constexpr tlv_row tlv_rows[] = {
    {1, target_fec_stack_print},
    {2, downstream_mapping_print},
    {5, vendor_print},
    {15, bfd_discriminator_print},
};

tlv_outcome tlv_value_print(dissect_context* ctx, uint32_t type, pdu_span v)
{
    for (const tlv_row& row : tlv_rows)
        if (row.type == type)
            return row.print(ctx, v);
    if (ctx->options.verbose == 1)
        print_unknown_data(ctx, v.p, "\n\t    ", v.left);
    return tlv_outcome::decoded;
}

bool return_code_has_depth(uint32_t code)
{
    switch (code) {
    case 3:
    case 4:
    case 8:
    case 10:
    case 11:
    case 12:
        return true;
    default:
        return false;
    }
}

} // namespace

void lspping_print(dissect_context* ctx, pdu_span tlvs)
{
    ctx->protocol_name = "lspping";
    const uint32_t length = tlvs.left;
    const uint8_t* common = tlvs.take(ctx, common_header_length);
    if (common == nullptr) {
        packet_too_short(ctx);
        return;
    }
    const uint32_t version = load_be_u16(common);
    if (version != 1) {
        ctx->print(ctx, "LSP-PING version %u packet not supported", version);
        return;
    }
    const uint8_t type = common[4];
    if (ctx->options.verbose < 1) {
        ctx->print(ctx, "LSP-PINGv%u, %s, seq %u, length: %u", version,
                   value_name_string(lspping_message_type_names, "unknown (%u)", type), load_be_u32(common + 12),
                   length);
        return;
    }
    const uint8_t reply_mode = common[5];
    const uint8_t code = common[6];
    const uint8_t subcode = common[7];
    ctx->print(ctx, "\n\tLSP-PINGv%u, msg-type: %s (%u), length: %u\n\t  reply-mode: %s (%u)", version,
               value_name_string(lspping_message_type_names, "unknown", type), type, length,
               value_name_string(lspping_reply_mode_names, "unknown", reply_mode), reply_mode);
    const char* code_name = value_name_string(lspping_return_code_names, "unknown", code);
    if (return_code_has_depth(code))
        ctx->print(ctx, "\n\t  Return Code: %s %u (%u)\n\t  Return Subcode: (%u)", code_name, subcode, code, subcode);
    else
        ctx->print(ctx, "\n\t  Return Code: %s (%u)\n\t  Return Subcode: (%u)", code_name, code, subcode);
    ctx->print(ctx, "\n\t  Sender Handle: 0x%08x, Sequence: %u", load_be_u32(common + 8), load_be_u32(common + 12));
    ctx->print(ctx, "\n\t  Sender Timestamp: ");
    ntp_timestamp_print(ctx, common + 16);
    ctx->print(ctx, " Receiver Timestamp: ");
    if (load_be_u32(common + 24) == 0 && load_be_u32(common + 28) == 0)
        ctx->print(ctx, "no timestamp");
    else
        ntp_timestamp_print(ctx, common + 24);

    while (tlvs.left != 0) {
        const uint8_t* header = tlvs.take(ctx, 4);
        if (header == nullptr) {
            packet_too_short(ctx);
            return;
        }
        const uint16_t tlv_type = load_be_u16(header);
        const uint32_t tlv_length = load_be_u16(header + 2);
        ctx->print(ctx, "\n\t  %s TLV (%u), length: %u", value_name_string(lspping_tlv_type_names, "Unknown", tlv_type),
                   tlv_type, tlv_length);
        if (tlv_length == 0)
            continue;
        if (!tlvs.has(ctx, tlv_length)) {
            packet_too_short(ctx);
            return;
        }
        const uint8_t* value = tlvs.p;
        const tlv_outcome outcome = tlv_value_print(ctx, tlv_type, {value, tlv_length});
        if (outcome == tlv_outcome::stop)
            return;
        if (ctx->options.verbose >= 2 || outcome == tlv_outcome::hex_dump)
            print_unknown_data(ctx, value, "\n\t    ", tlv_length);
        if (!tlvs.skip(padded(tlv_length))) {
            packet_too_short(ctx);
            return;
        }
    }
}
