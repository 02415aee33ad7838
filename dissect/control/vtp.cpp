// VTP: the common header, summary and subset advertisements with their VLAN
// information records, and advertisement requests.
#include "dissect/control/vtp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t vtp_header_length = 36;
constexpr uint32_t vtp_domain_name_length = 32;
constexpr uint32_t vtp_vlan_info_fixed_length = 12;

const value_name vtp_message_names[] = {
    {1, "Summary advertisement"},
    {2, "Subset advertisement"},
    {3, "Advertisement request"},
    {4, "Join message"},
    {0, nullptr},
};

const value_name vtp_header_field_names[] = {
    {1, "Followers"}, {2, "Seq number"}, {3, "Rsvd"}, {4, "Rsvd"}, {0, nullptr},
};

const value_name vtp_vlan_status_names[] = {
    {0, "Operational"},
    {1, "Suspended"},
    {0, nullptr},
};

const value_name vtp_vlan_type_names[] = {
    {1, "Ethernet"}, {2, "FDDI"}, {3, "TrCRF"}, {4, "FDDI-net"}, {5, "TrBRF"}, {0, nullptr},
};

const value_name vtp_tlv_names[] = {
    {1, "Source-Routing Ring Number TLV"},
    {2, "Source-Routing Bridge Number TLV"},
    {3, "STP type TLV"},
    {4, "Parent VLAN TLV"},
    {5, "Translationally bridged VLANs TLV"},
    {6, "Pruning TLV"},
    {7, "Bridge Type TLV"},
    {8, "Max ARP Hop Count TLV"},
    {9, "Max STE Hop Count TLV"},
    {10, "Backup CRF Mode TLV"},
    {0, nullptr},
};

const value_name vtp_stp_type_names[] = {
    {1, "SRT"},
    {2, "SRB"},
    {3, "Auto"},
    {0, nullptr},
};

enum vtp_tlv_type : uint8_t {
    vtp_stp_type = 3,
    vtp_pruning = 6,
    vtp_bridge_type = 7,
    vtp_max_ste_hop_count = 9,
    vtp_backup_crf_mode = 10,
};

// Values of one 16-bit word; false when the TLV is dumped instead.
bool vtp_tlv_value_print(dissect_context* ctx, uint8_t type, uint16_t value)
{
    switch (type) {
    case vtp_stp_type:
        ctx->print(ctx, ", %s (%u)", value_name_string(vtp_stp_type_names, "Unknown", value), value);
        return true;
    case vtp_pruning:
        ctx->print(ctx, ", %s (%u)", value == 1 ? "Enabled" : "Disabled", value);
        return true;
    case vtp_bridge_type:
        ctx->print(ctx, ", %s (%u)", value == 1 ? "SRB" : "SRT", value);
        return true;
    case vtp_max_ste_hop_count:
        ctx->print(ctx, ", %u", value);
        return true;
    case vtp_backup_crf_mode:
        ctx->print(ctx, ", %s (%u)", value == 1 ? "Backup" : "Not backup", value);
        return true;
    default:
        return false;
    }
}

// The TLVs that end a VLAN information record; false when the message is invalid.
bool vtp_vlan_tlvs_print(dissect_context* ctx, const uint8_t* tlvs, uint32_t left)
{
    pdu_span s{tlvs, left};
    pdu_span tlv;
    while (s.left != 0) {
        if (!s.has(ctx, 2))
            return false;
        const uint8_t type = s.p[0];
        const uint8_t words = s.p[1];
        ctx->print(ctx, "\n\t\t%s (0x%04x) TLV", value_name_string(vtp_tlv_names, "Unknown", type), type);
        const uint32_t tlv_length = (words + 1u) * 2;
        if (!s.has(ctx, tlv_length) || !s.sub(tlv_length, &tlv)) {
            ctx->print(ctx, " (TLV goes past the end of the packet)");
            return false;
        }
        if (words != 1) {
            ctx->print(ctx, " [TLV length %u != 1]", words);
            return false;
        }
        if (!vtp_tlv_value_print(ctx, type, load_be_u16(tlv.p + 2)))
            print_unknown_data(ctx, tlv.p, "\n\t\t  ", tlv.left);
    }
    return true;
}

// The VLAN information records of a subset advertisement; false when the
// message is invalid.
bool vtp_vlan_infos_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    pdu_span records{p, length};
    if (!records.skip(40))
        return true;
    pdu_span record;
    while (records.left > 0) {
        const uint8_t record_length = *records.at(ctx, 0, 1);
        if (record_length == 0)
            return true;
        // The record's bytes are asked of the capture before its length is
        // judged; one that runs past the message is invalid, not read on.
        const bool inside = records.sub(record_length, &record);
        if (!inside)
            record = records;
        field_require(ctx, record.p, record.left); // an unwind when not captured
        const uint8_t* q = record.take(ctx, vtp_vlan_info_fixed_length);
        if (!inside || q == nullptr)
            return false;
        const uint8_t name_length = q[3];
        ctx->print(ctx, "\n\tVLAN info status %s, type %s, VLAN-id %u, MTU %u, SAID 0x%08x, Name ",
                   value_name_string(vtp_vlan_status_names, "Unknown", q[1]),
                   value_name_string(vtp_vlan_type_names, "Unknown", q[2]), load_be_u16(q + 4), load_be_u16(q + 6),
                   load_be_u32(q + 8));
        const uint8_t* name = record.p;
        if (!record.skip((name_length + 3u) & ~3u))
            return false;
        print_packet_padded_text(ctx, name, name_length);
        if (!vtp_vlan_tlvs_print(ctx, record.p, record.left))
            return false;
    }
    return true;
}

} // namespace

void vtp_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "vtp";
    const uint8_t* p = message.p;
    const uint32_t length = message.left;
    pdu_span body = message;
    const uint8_t* header = body.take(ctx, vtp_header_length);
    if (header == nullptr)
        return print_invalid_end(ctx, p, length);
    const uint8_t version = header[0];
    const uint8_t type = header[1];
    const uint8_t header_field = header[2];
    const uint8_t domain_length = header[3];
    ctx->print(ctx, "VTPv%u, Message %s (0x%02x), length %u", version,
               value_name_string(vtp_message_names, "Unknown message type", type), type, length);
    if (ctx->options.verbose == 0) {
        field_require(ctx, message.p, message.left); // not shown, but it must be captured
        return;
    }
    ctx->print(ctx, "\n\tDomain name: ");
    if (domain_length == 0 || domain_length > vtp_domain_name_length) {
        ctx->print(ctx, " [MgmtD Len %u]", domain_length);
        return print_invalid_end(ctx, p, length);
    }
    print_packet_padded_text(ctx, header + 4, domain_length);
    ctx->print(ctx, ", %s: %u", value_name_string(vtp_header_field_names, "Unknown", type), header_field);

    // A field the message's length leaves out is not read: the message is
    // invalid there. Each line's fields are asked of both ends before it prints.
    const uint8_t* f = body.p;
    switch (type) {
    case 1:
        if (!body.has(ctx, 8))
            return print_invalid_end(ctx, p, length);
        ctx->print(ctx, "\n\t  Config Rev %x, Updater %s", load_be_u32(f), ipaddr_string(ctx, f + 4));
        if (!body.has(ctx, 20))
            return print_invalid_end(ctx, p, length);
        ctx->print(ctx, ", Timestamp 0x%08x 0x%08x 0x%08x", load_be_u32(f + 8), load_be_u32(f + 12),
                   load_be_u32(f + 16));
        if (!body.has(ctx, 36))
            return print_invalid_end(ctx, p, length);
        ctx->print(ctx, ", MD5 digest: %08x%08x%08x%08x", load_be_u32(f + 20), load_be_u32(f + 24), load_be_u32(f + 28),
                   load_be_u32(f + 32));
        break;
    case 2:
        if (!body.has(ctx, 4))
            return print_invalid_end(ctx, p, length);
        ctx->print(ctx, ", Config Rev %x", load_be_u32(f));
        if (!vtp_vlan_infos_print(ctx, p, length))
            print_invalid_end(ctx, p, length);
        break;
    case 3:
        if (!body.has(ctx, 4))
            return print_invalid_end(ctx, p, length);
        ctx->print(ctx, "\n\tStart value: %u", load_be_u32(f));
        break;
    default:
        break;
    }
}
