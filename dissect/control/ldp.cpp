// LDP, the MPLS label distribution protocol, with the pseudowire and
// fault-tolerant session extensions. A TCP payload may hold several PDUs.
#include "dissect/control/ldp.h"
#include "dissect/control/ldp_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/routing/bgp_prefix.h"

uint32_t ldp_single_pdu_print(dissect_context* ctx, pdu_span payload);
// One TLV taken from `tlvs`; false when it runs past them.
bool ldp_param_tlv_print(dissect_context* ctx, pdu_span& tlvs);

const value_name pw_type_names[] = {
    {0, "Reserved"},
    {1, "Frame Relay DLCI (Martini Mode)"},
    {2, "ATM AAL5 SDU VCC transport"},
    {3, "ATM transparent cell transport"},
    {4, "Ethernet VLAN"},
    {5, "Ethernet"},
    {6, "Cisco-HDLC"},
    {7, "PPP"},
    {8, "SONET/SDH Circuit Emulation Service over MPLS"},
    {9, "ATM n-to-one VCC cell transport"},
    {10, "ATM n-to-one VPC cell transport"},
    {11, "IP Layer2 Transport"},
    {12, "ATM one-to-one VCC Cell Mode"},
    {13, "ATM one-to-one VPC Cell Mode"},
    {14, "ATM AAL5 PDU VCC transport"},
    {15, "Frame-Relay Port mode"},
    {16, "SONET/SDH Circuit Emulation over Packet"},
    {17, "Structure-agnostic E1 over Packet"},
    {18, "Structure-agnostic T1 (DS1) over Packet"},
    {19, "Structure-agnostic E3 over Packet"},
    {20, "Structure-agnostic T3 (DS3) over Packet"},
    {21, "CESoPSN basic mode"},
    {22, "TDMoIP basic mode"},
    {23, "CESoPSN TDM with CAS"},
    {24, "TDMoIP TDM with CAS"},
    {25, "Frame Relay DLCI"},
    {64, "IP-interworking"},
    {0, nullptr},
};

namespace
{

const value_name ldp_message_type_names[] = {
    {0x0001, "Notification"},
    {0x0100, "Hello"},
    {0x0200, "Initialization"},
    {0x0201, "Keepalive"},
    {0x0300, "Address"},
    {0x0301, "Address Withdraw"},
    {0x0400, "Label Mapping"},
    {0x0401, "Label Request"},
    {0x0402, "Label Withdraw"},
    {0x0403, "Label Release"},
    {0x0404, "Label Abort Request"},
    {0, nullptr},
};

const value_name ldp_tlv_type_names[] = {
    {0x100, "FEC"},
    {0x101, "Address List"},
    {0x103, "Hop Count"},
    {0x104, "Path Vector"},
    {0x200, "Generic Label"},
    {0x201, "ATM Label"},
    {0x202, "Frame-Relay Label"},
    {0x300, "Status"},
    {0x301, "Extended Status"},
    {0x302, "Returned PDU"},
    {0x303, "Returned Message"},
    {0x400, "Common Hello Parameters"},
    {0x401, "IPv4 Transport Address"},
    {0x402, "Configuration Sequence Number"},
    {0x403, "IPv6 Transport Address"},
    {0x500, "Common Session Parameters"},
    {0x501, "ATM Session Parameters"},
    {0x502, "Frame-Relay Session Parameters"},
    {0x503, "Fault-Tolerant Session Parameters"},
    {0x600, "Label Request Message ID"},
    {0x601, "MTU"},
    {0, nullptr},
};

const value_name ldp_fec_type_names[] = {
    {1, "Wildcard"}, {2, "Prefix"}, {3, "Host address"}, {0x80, "Martini VC"}, {0, nullptr},
};

const value_name ldp_pw_param_names[] = {
    {1, "MTU"},
    {3, "Description"},
    {12, "VCCV"},
    {0, nullptr},
};

const value_name ldp_vccv_channel_names[] = {
    {1, "PWE3 control word"},
    {2, "MPLS Router Alert Label"},
    {4, "MPLS inner label TTL = 1"},
    {0, nullptr},
};

const value_name ldp_vccv_cv_type_names[] = {
    {1, "ICMP Ping"},
    {2, "LSP Ping"},
    {4, "BFD"},
    {0, nullptr},
};

constexpr uint32_t pdu_header_length = 10;
constexpr uint32_t message_header_length = 8;

void tlv_too_short(dissect_context* ctx, uint32_t length, uint32_t minimum)
{
    ctx->print(ctx, " [tlv length %u < %u]", length, minimum);
    print_invalid_marker(ctx);
}

void pw_params_print_body(dissect_context* ctx, pdu_span s)
{
    pdu_span parameter;
    while (s.left > 2) {
        uint8_t type;
        uint8_t length;
        if (!s.read_u8(ctx, &type) || !s.read_u8(ctx, &length) || length < 2 || !s.sub(length - 2u, &parameter))
            return;
        ctx->print(ctx, "\n\t\tInterface Parameter: %s (0x%02x), len %u",
                   value_name_string(ldp_pw_param_names, "Unknown", type), type, length);
        switch (type) {
        case 1: {
            // MTU and VCCV values the parameter's length leaves out are
            // invalid, not read from the next parameter.
            uint16_t mtu;
            if (parameter.read_be_u16(ctx, &mtu))
                ctx->print(ctx, ": %u", mtu);
            else
                print_invalid_marker(ctx);
            break;
        }
        case 3: {
            ctx->print(ctx, ": ");
            uint8_t c;
            while (parameter.read_u8(ctx, &c))
                print_escaped_char(ctx, c);
            break;
        }
        case 12: {
            const uint8_t* value = parameter.take(ctx, 2);
            if (value == nullptr) {
                print_invalid_marker(ctx);
                break;
            }
            const uint8_t channels = value[0];
            const uint8_t cv_types = value[1];
            ctx->print(ctx, "\n\t\t  Control Channels (0x%02x) = [%s]", channels,
                       flag_names_string(ldp_vccv_channel_names, "none", channels));
            ctx->print(ctx, "\n\t\t  CV Types (0x%02x) = [%s]", cv_types,
                       flag_names_string(ldp_vccv_cv_type_names, "none", cv_types));
            break;
        }
        default:
            print_unknown_data(ctx, parameter.p, "\n\t\t  ", parameter.left);
            break;
        }
    }
}

void pw_params_print(dissect_context* ctx, pdu_span parameters)
{
    print_nested(ctx, [&] { pw_params_print_body(ctx, parameters); });
}

void prefix_fec_print(dissect_context* ctx, pdu_span e)
{
    const uint32_t rest = e.left;
    uint16_t family;
    if (!e.read_be_u16(ctx, &family)) {
        tlv_too_short(ctx, rest, 2);
        return;
    }
    if (family != 1 && family != 2) {
        ctx->print(ctx, ": Address family %u prefix", family);
        return;
    }
    char text[100];
    const char* name = family == 1 ? "IPv4" : "IPv6";
    const int used =
        family == 1 ? decode_ipv4_prefix(ctx, e, text, sizeof text) : decode_ipv6_prefix(ctx, e, text, sizeof text);
    if (used == -1) {
        ctx->print(ctx, ": %s prefix (invalid length)", name);
    } else if (used == -2) {
        // Prefix bytes the element's length leaves out are not read from the
        // next TLV: the element needs its family, its prefix length and them.
        uint8_t bits = 0;
        (void)e.read_u8(ctx, &bits); // none when the element ends at the family
        tlv_too_short(ctx, rest, 3 + (bits + 7u) / 8);
    } else {
        ctx->print(ctx, ": %s prefix %s", name, text);
    }
}

void pwid_fec_print(dissect_context* ctx, pdu_span e)
{
    const uint32_t rest = e.left;
    const uint8_t* head = e.take(ctx, 7);
    if (head == nullptr) {
        tlv_too_short(ctx, rest, 7);
        return;
    }
    const uint16_t word = load_be_u16(head);
    const char* pw_type = value_name_string(pw_type_names, "Unknown", word & 0x7fff);
    const char* control_word = (word & 0x8000) ? "" : "no ";
    const uint32_t vc_info_length = head[2];
    const uint32_t group = load_be_u32(head + 3);
    if (vc_info_length == 0) {
        ctx->print(ctx, ": %s, %scontrol word, group-ID %u, VC-info-length: %u", pw_type, control_word, group,
                   vc_info_length);
        return;
    }
    uint32_t vc_id;
    if (!e.read_be_u32(ctx, &vc_id)) {
        tlv_too_short(ctx, rest, 11);
        return;
    }
    ctx->print(ctx, ": %s, %scontrol word, group-ID %u, VC-ID %u, VC-info-length: %u", pw_type, control_word, group,
               vc_id, vc_info_length);
    if (vc_info_length < 4) {
        ctx->print(ctx, " (invalid, < 4");
        return;
    }
    const uint32_t params_length = vc_info_length - 4;
    pdu_span parameters;
    if (!e.sub(params_length, &parameters)) {
        tlv_too_short(ctx, e.left, params_length);
        return;
    }
    pw_params_print(ctx, parameters);
}

void fec_print(dissect_context* ctx, pdu_span v)
{
    uint8_t type;
    if (!v.read_u8(ctx, &type))
        return;
    ctx->print(ctx, "\n\t      %s FEC (0x%02x)", value_name_string(ldp_fec_type_names, "Unknown", type), type);
    if (type == 2)
        prefix_fec_print(ctx, v);
    else if (type == 0x80)
        pwid_fec_print(ctx, v);
}

void address_list_print(dissect_context* ctx, pdu_span v)
{
    uint16_t family;
    if (!v.read_be_u16(ctx, &family))
        return;
    ctx->print(ctx, "\n\t      Address Family: %s, addresses",
               value_name_string(address_family_names, "Unknown (%u)", family));
    if (family == 1) {
        while (const uint8_t* address = v.take(ctx, 4))
            ctx->print(ctx, " %s", ipaddr_string(ctx, address));
    } else if (family == 2) {
        while (const uint8_t* address = v.take(ctx, 16))
            ctx->print(ctx, " %s", ip6addr_string(ctx, address));
    }
}

void generic_label_print(dissect_context* ctx, pdu_span v)
{
    uint32_t label;
    if (v.read_be_u32(ctx, &label))
        ctx->print(ctx, "\n\t      Label: %u", label & 0xfffff);
}

void status_print(dissect_context* ctx, pdu_span v)
{
    uint32_t status;
    if (!v.read_be_u32(ctx, &status))
        return;
    ctx->print(ctx, "\n\t      Status: 0x%02x, Flags: [%s and %s forward]", status & 0x3fffffff,
               (status & 0x80000000) ? "Fatal error" : "Advisory Notification", (status & 0x40000000) ? "do" : "don't");
    uint32_t message_id;
    if (v.read_be_u32(ctx, &message_id) && message_id != 0)
        ctx->print(ctx, ", causing Message ID: 0x%08x", message_id);
}

void common_hello_print(dissect_context* ctx, pdu_span v)
{
    const uint8_t* hello = v.take(ctx, 4);
    if (hello == nullptr)
        return;
    const uint16_t flags = load_be_u16(hello + 2);
    ctx->print(ctx, "\n\t      Hold Time: %us, Flags: [%s Hello%s]", load_be_u16(hello),
               (flags & 0x8000) ? "Targeted" : "Link", (flags & 0x4000) ? ", Request for targeted Hellos" : "");
}

void ipv4_transport_print(dissect_context* ctx, pdu_span v)
{
    if (const uint8_t* address = v.take(ctx, 4))
        ctx->print(ctx, "\n\t      IPv4 Transport Address: %s", ipaddr_string(ctx, address));
}

void sequence_number_print(dissect_context* ctx, pdu_span v)
{
    uint32_t sequence;
    if (v.read_be_u32(ctx, &sequence))
        ctx->print(ctx, "\n\t      Sequence Number: %u", sequence);
}

void ipv6_transport_print(dissect_context* ctx, pdu_span v)
{
    if (const uint8_t* address = v.take(ctx, 16))
        ctx->print(ctx, "\n\t      IPv6 Transport Address: %s", ip6addr_string(ctx, address));
}

void common_session_print(dissect_context* ctx, pdu_span v)
{
    // Each line's fields are asked of the capture before it prints.
    const uint8_t* head = v.take(ctx, 6);
    if (head == nullptr)
        return;
    const uint16_t flags = load_be_u16(head + 4);
    ctx->print(ctx, "\n\t      Version: %u, Keepalive: %us, Flags: [Downstream %s, Loop Detection %s]",
               load_be_u16(head), load_be_u16(head + 2), (flags & 0x8000) ? "On Demand" : "Unsolicited",
               (flags & 0x4000) ? "Enabled" : "Disabled");
    // The path vector limit is the low byte of the flags word.
    const uint8_t* tail = v.take(ctx, 8);
    if (tail == nullptr)
        return;
    ctx->print(ctx, "\n\t      Path Vector Limit %u, Max-PDU length: %u, Receiver Label-Space-ID %s:%u", head[5],
               load_be_u16(tail), ipaddr_string(ctx, tail + 2), load_be_u16(tail + 6));
}

void fault_tolerant_print(dissect_context* ctx, pdu_span v)
{
    uint16_t flags;
    if (!v.read_be_u16(ctx, &flags))
        return;
    ctx->print(ctx,
               "\n\t      Flags: [%sReconnect, %sSave State, %sAll-Label Protection, %s Checkpoint, %sRe-Learn State]",
               (flags & 0x8000) ? "" : "No ", (flags & 0x8) ? "" : "Don't ", (flags & 0x4) ? "" : "No ",
               (flags & 0x2) ? "Sequence Numbered Label" : "All Labels", (flags & 0x1) ? "" : "Don't ");
    uint32_t reconnect;
    if (!v.skip(2) || !v.read_be_u32(ctx, &reconnect))
        return;
    if (reconnect != 0)
        ctx->print(ctx, ", Reconnect Timeout: %ums", reconnect);
    uint32_t recovery;
    if (v.read_be_u32(ctx, &recovery) && recovery != 0)
        ctx->print(ctx, ", Recovery Time: %ums", recovery);
}

void mtu_print(dissect_context* ctx, pdu_span v)
{
    uint16_t mtu;
    if (v.read_be_u16(ctx, &mtu))
        ctx->print(ctx, "\n\t      MTU: %u", mtu);
}

struct tlv_row {
    uint16_t type;
    uint16_t minimum;
    void (*print)(dissect_context* ctx, pdu_span value);
};

constexpr tlv_row tlv_rows[] = {
    {0x100, 1, fec_print},
    {0x101, 2, address_list_print},
    {0x200, 4, generic_label_print},
    {0x300, 8, status_print},
    {0x400, 4, common_hello_print},
    {0x401, 4, ipv4_transport_print},
    {0x402, 4, sequence_number_print},
    {0x403, 16, ipv6_transport_print},
    {0x500, 14, common_session_print},
    {0x503, 12, fault_tolerant_print},
    {0x601, 2, mtu_print},
};

const tlv_row* find_tlv_row(uint32_t type)
{
    for (const tlv_row& row : tlv_rows)
        if (row.type == type)
            return &row;
    return nullptr;
}

bool message_has_tlvs(uint32_t type)
{
    switch (type) {
    case 0x0001:
    case 0x0100:
    case 0x0200:
    case 0x0201:
    case 0x0300:
    case 0x0301:
    case 0x0400:
    case 0x0402:
        return true;
    default:
        return false;
    }
}

void message_tlvs_print_body(dissect_context* ctx, pdu_span tlvs)
{
    while (tlvs.left >= 4) {
        if (!ldp_param_tlv_print(ctx, tlvs))
            return;
    }
}

void message_tlvs_print(dissect_context* ctx, pdu_span tlvs)
{
    print_nested(ctx, [&] { message_tlvs_print_body(ctx, tlvs); });
}

} // namespace

bool ldp_param_tlv_print(dissect_context* ctx, pdu_span& tlvs)
{
    // The walk leaves at least the header declared, so only the capture can end it here.
    const uint8_t* header = tlvs.take(ctx, 4);
    if (header == nullptr)
        return false;
    const uint16_t word = load_be_u16(header);
    const uint32_t length = load_be_u16(header + 2);
    const uint32_t type = word & 0x3fff;
    pdu_span value;
    if (!tlvs.sub(length, &value)) {
        ctx->print(ctx, "\n\t\t TLV contents go past end of message");
        return false;
    }
    ctx->print(ctx, "\n\t    %s TLV (0x%04x), length: %u, Flags: [%s and %s forward if unknown]",
               value_name_string(ldp_tlv_type_names, "Unknown", type), type, length,
               (word & 0x8000) ? "continue processing" : "ignore", (word & 0x4000) ? "do" : "don't");
    if (const tlv_row* row = find_tlv_row(type)) {
        if (!value.fits(row->minimum))
            tlv_too_short(ctx, length, row->minimum);
        else
            row->print(ctx, value);
    } else if (ctx->options.verbose == 1) {
        print_unknown_data(ctx, value.p, "\n\t      ", length);
    }
    return true;
}

// The PDU at the front of the payload, held to it: a PDU running past the
// payload prints what the payload holds of it.
uint32_t ldp_single_pdu_print(dissect_context* ctx, pdu_span payload)
{
    const uint8_t* pdu = payload.p;
    field_require(ctx, pdu, pdu_header_length);
    const char* prefix = ctx->options.verbose >= 1 ? "\n\t" : "";
    const uint32_t version = load_be_u16(pdu);
    if (version != 1) {
        ctx->print(ctx, "%sLDP version %u packet not supported", prefix, version);
        return 0;
    }
    const uint32_t pdu_length = load_be_u16(pdu + 2);
    if (pdu_length < 6) {
        ctx->print(ctx, "%sLDP, pdu-length: %u (too short, < %zu)", prefix, pdu_length, size_t{6});
        return 0;
    }
    ctx->print(ctx, "%sLDP, Label-Space-ID: %s:%u, pdu-length: %u", prefix, ipaddr_string(ctx, pdu + 4),
               load_be_u16(pdu + 8), pdu_length);
    if (ctx->options.verbose < 1)
        return 0;
    // A PDU running past the payload is the caller's to call invalid; one
    // running past a segment goes on in the next.
    pdu_span messages;
    const bool past_payload = !payload.sub(pdu_length + 4, &messages);
    if (past_payload)
        messages = payload;
    (void)messages.skip(pdu_header_length); // captured, as asked above
    pdu_span message;
    while (messages.left != 0) {
        // A header the PDU cuts short is not read from the bytes after it.
        // A whole one is asked of the capture, and its line printed, before
        // its length is held to the PDU's.
        const uint8_t* header = pdu_span(messages).take(ctx, message_header_length);
        if (header == nullptr) {
            if (!past_payload)
                print_invalid_marker(ctx);
            break;
        }
        const uint16_t word = load_be_u16(header);
        const uint32_t type = word & 0x7fff;
        const uint32_t length = load_be_u16(header + 2);
        const char* name = value_name_string(ldp_message_type_names, "Unknown", type);
        if (length < 4) {
            ctx->print(ctx, "\n\t  %s Message (0x%04x), length: %u (too short, < %zu)", name, type, length, size_t{4});
            return 0;
        }
        ctx->print(ctx, "\n\t  %s Message (0x%04x), length: %u, Message ID: 0x%08x, Flags: [%s if unknown]", name, type,
                   length, load_be_u32(header + 4), (word & 0x8000) ? "continue processing" : "ignore");
        // A message running past its PDU is held to it and ends the walk.
        const bool past_pdu = !messages.sub(length + 4, &message);
        if (past_pdu)
            message = messages;
        field_require(ctx, header, length < message.left ? length : message.left);
        (void)message.skip(message_header_length); // the header fits, as asked above
        if (message_has_tlvs(type))
            message_tlvs_print(ctx, message);
        else if (ctx->options.verbose == 1)
            print_unknown_data(ctx, message.p, "\n\t  ", message.left);
        if (ctx->options.verbose >= 2)
            print_unknown_data(ctx, message.p, "\n\t  ", message.left);
        if (past_pdu)
            break;
    }
    return pdu_length + 4;
}

void ldp_print(dissect_context* ctx, pdu_span pdus)
{
    ctx->protocol_name = "ldp";
    // Fewer bytes than a PDU and a message header end a payload; a segment
    // that ends inside them holds the start of a PDU the next one goes on
    // with.
    while (pdus.left != 0 && pdus.may_hold(pdu_header_length + message_header_length)) {
        const uint32_t used = ldp_single_pdu_print(ctx, pdus);
        if (used == 0)
            return;
        if (!pdus.skip(used)) {
            ctx->print(ctx, " [remaining length %u < %u]", pdus.left, used);
            print_invalid_marker(ctx);
            return;
        }
    }
}
