// CFM: continuity check, loopback and linktrace messages and their TLVs.
#include "dissect/control/cfm.h"
#include "dissect/core/addresses.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

// A network-address chassis id; true when the TLV should be hex-dumped.
bool cfm_network_addr_print(dissect_context* ctx, pdu_span address);

namespace
{

const value_name cfm_opcode_names[] = {
    {1, "Continuity Check Message"}, {2, "Loopback Reply"},    {3, "Loopback Message"},
    {4, "Linktrace Reply"},          {5, "Linktrace Message"}, {0, nullptr},
};

const value_name cfm_ltm_flag_names[] = {
    {0x80, "Use Forwarding-DB only"},
    {0, nullptr},
};

const value_name cfm_ltr_flag_names[] = {
    {0x80, "UseFDB Only"},
    {0x40, "FwdYes"},
    {0x20, "Terminal MEP"},
    {0, nullptr},
};

const value_name cfm_relay_action_names[] = {
    {1, "Exact Match"},
    {2, "Filtering DB"},
    {3, "MIP CCM DB"},
    {0, nullptr},
};

const value_name cfm_md_name_format_names[] = {
    {0, "IEEE 802.1"},          {1, "No MD Name present"}, {2, "DNS string"},
    {3, "MAC + 16Bit Integer"}, {4, "Character string"},   {0, nullptr},
};

const value_name cfm_ma_name_format_names[] = {
    {0, "IEEE 802.1"},    {1, "Primary VID"},    {2, "Character string"},
    {3, "16Bit Integer"}, {4, "RFC2685 VPN-ID"}, {0, nullptr},
};

const value_name cfm_tlv_names[] = {
    {0, "End"},
    {1, "Sender ID"},
    {2, "Port status"},
    {3, "Data"},
    {4, "Interface status"},
    {5, "Reply Ingress"},
    {6, "Reply Egress"},
    {31, "Organization Specific"},
    {0, nullptr},
};

const value_name cfm_port_status_names[] = {
    {1, "Blocked"},
    {2, "Up"},
    {0, nullptr},
};

const value_name cfm_interface_status_names[] = {
    {1, "Up"}, {2, "Down"}, {3, "Testing"}, {5, "Dormant"}, {6, "not present"}, {7, "lower Layer down"}, {0, nullptr},
};

const value_name cfm_chassis_id_type_names[] = {
    {0, "Reserved"},       {1, "Chassis component"}, {2, "Interface alias"},
    {3, "Port component"}, {4, "MAC address"},       {5, "Network address"},
    {6, "Interface name"}, {7, "Locally assigned"},  {0, nullptr},
};

constexpr float cfm_ccm_interval_times[] = {0.0f, 0.003333f, 0.01f, 0.1f, 1.0f, 10.0f, 60.0f, 600.0f};

constexpr uint32_t ccm_fields_length = 70;
constexpr uint32_t ltm_fields_length = 17;
constexpr uint32_t ltr_fields_length = 6;
constexpr uint32_t maid_length = 48;

// Past the PDU's length it is too short, past the capture it is cut.
constexpr span_stop cfm_stop{.short_text = "\n\t\t packet is too short"};

// The opcode's fields below were asked of both ends whole before their
// printer runs: they are loaded. False when the PDU ends here.
bool ccm_print(dissect_context* ctx, const uint8_t* p, uint8_t flags)
{
    const uint32_t interval = flags & 7;
    ctx->print(ctx, ", Flags [CCM Interval %u%s]", interval, flags & 0x80 ? ", RDI" : "");
    if (interval != 0) {
        const double seconds = cfm_ccm_interval_times[interval];
        ctx->print(ctx, "\n\t  CCM Interval %.3fs, min CCM Lifetime %.3fs, max CCM Lifetime %.3fs", seconds,
                   seconds * 3.25, seconds * 3.5);
    }
    ctx->print(ctx, "\n\t  Sequence Number 0x%08x, MA-End-Point-ID 0x%04x", load_be_u32(p), load_be_u16(p + 4));

    // The MAID is a fixed field of the captured CCM fields.
    pdu_span maid{p + 6, maid_length};
    uint8_t md_format;
    if (!maid.read_u8(ctx, &md_format))
        return false;
    const char* md_format_name = value_name_string(cfm_md_name_format_names, "Unknown", md_format);
    if (md_format == 1) {
        ctx->print(ctx, "\n\t  MD Name Format %s (%u)", md_format_name, md_format);
    } else {
        uint8_t md_length;
        if (!maid.read_u8(ctx, &md_length))
            return false;
        ctx->print(ctx, "\n\t  MD Name Format %s (%u), MD Name length %u", md_format_name, md_format, md_length);
        // The MA name format, its length and one byte of it must still fit.
        pdu_span md_name;
        if (!maid.fits(md_length + 3u) || !maid.sub(md_length, &md_name)) {
            ctx->print(ctx, " (too large, must be <= %u)", maid.left - 3);
            return false;
        }
        const uint8_t* name = md_name.p;
        ctx->print(ctx, "\n\t  MD Name: ");
        switch (md_format) {
        case 2:
        case 4:
            print_packet_padded_text(ctx, name, md_length);
            break;
        case 3:
            if (md_length == 6)
                ctx->print(ctx, "\n\t  MAC %s", etheraddr_string(ctx, name));
            else
                ctx->print(ctx, "\n\t  MAC (length invalid)");
            break;
        default:
            print_unknown_data(ctx, name, "\n\t    ", md_length);
            break;
        }
    }

    const uint8_t* ma_head = maid.take(ctx, 2);
    if (ma_head == nullptr)
        return false;
    const uint8_t ma_format = ma_head[0];
    const uint8_t ma_length = ma_head[1];
    ctx->print(ctx, "\n\t  MA Name-Format %s (%u), MA name length %u",
               value_name_string(cfm_ma_name_format_names, "Unknown", ma_format), ma_format, ma_length);
    pdu_span ma_name;
    if (!maid.sub(ma_length, &ma_name)) {
        ctx->print(ctx, " (too large, must be <= %u)", maid.left);
        return false;
    }
    ctx->print(ctx, "\n\t  MA Name: ");
    if (ma_format == 2)
        print_packet_padded_text(ctx, ma_name.p, ma_length);
    else
        print_unknown_data(ctx, ma_name.p, "\n\t    ", ma_length);
    return true;
}

void ltm_print(dissect_context* ctx, const uint8_t* p, uint8_t flags)
{
    ctx->print(ctx, ", Flags [%s]", flag_names_string(cfm_ltm_flag_names, "none", flags));
    ctx->print(ctx, "\n\t  Transaction-ID 0x%08x, ttl %u", load_be_u32(p), p[4]);
    ctx->print(ctx, "\n\t  Original-MAC %s, ", etheraddr_string(ctx, p + 5));
    ctx->print(ctx, "Target-MAC %s", etheraddr_string(ctx, p + 11));
}

void ltr_print(dissect_context* ctx, const uint8_t* p, uint8_t flags)
{
    const uint8_t action = p[5];
    ctx->print(ctx, ", Flags [%s]", flag_names_string(cfm_ltr_flag_names, "none", flags));
    ctx->print(ctx, "\n\t  Transaction-ID 0x%08x, ttl %u", load_be_u32(p), p[4]);
    ctx->print(ctx, "\n\t  Replay-Action %s (%u)", value_name_string(cfm_relay_action_names, "Unknown", action),
               action);
}

// Opcodes with fields of their own, checked before their printer runs.
struct opcode_fields {
    uint8_t opcode;
    uint32_t length;
    const char* too_small; // the message when the first TLV offset is below the fields
};

constexpr opcode_fields opcode_field_rows[] = {
    {1, ccm_fields_length, " (too small 1, must be >= %zu)"},
    {5, ltm_fields_length, " (too small 4, must be >= %zu)"},
    {4, ltr_fields_length, " (too small 5, must be >= %zu)"},
};

enum class tlv_outcome { done, skip, end };

// Each part is taken from the value; what is left when it is done is what a
// dump covers.
tlv_outcome sender_id_print(dissect_context* ctx, pdu_span& v, int* dump)
{
    uint8_t chassis_length;
    if (!v.read_u8(ctx, &chassis_length)) {
        ctx->print(ctx, " (too short, must be >= 1)");
        return tlv_outcome::skip;
    }
    if (chassis_length != 0) {
        uint8_t type;
        if (!v.read_u8(ctx, &type)) {
            ctx->print(ctx, "\n\t  (TLV too short)");
            return tlv_outcome::skip;
        }
        ctx->print(ctx, "\n\t  Chassis-ID Type %s (%u), Chassis-ID length %u",
                   value_name_string(cfm_chassis_id_type_names, "Unknown", type), type, chassis_length);
        pdu_span chassis;
        if (!v.sub(chassis_length, &chassis)) {
            ctx->print(ctx, "\n\t  (TLV too short)");
            return tlv_outcome::skip;
        }
        switch (type) {
        case 4:
            if (chassis_length == 6) {
                ctx->print(ctx, "\n\t  MAC %s", etheraddr_string(ctx, chassis.p));
            } else {
                ctx->print(ctx, " (invalid MAC address length)");
                *dump = 1;
            }
            break;
        case 5:
            *dump |= cfm_network_addr_print(ctx, chassis);
            break;
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
            print_packet_padded_text(ctx, chassis.p, chassis.left);
            break;
        default:
            *dump = 1;
            break;
        }
    }

    uint8_t domain_length;
    if (!v.read_u8(ctx, &domain_length))
        return tlv_outcome::done;
    ctx->print(ctx, "\n\t  Management Address Domain Length %u", domain_length);
    if (domain_length == 0)
        return tlv_outcome::done;
    pdu_span domain;
    if (!v.sub(domain_length, &domain)) {
        ctx->print(ctx, "\n\t  (TLV too short)");
        return tlv_outcome::skip;
    }
    print_hex_dump(ctx, "\n\t  Management Address Domain: ", domain.p, domain.left);

    uint8_t address_length;
    if (!v.read_u8(ctx, &address_length)) {
        ctx->print(ctx, " (Management Address Length is missing)");
        *dump = 1;
        return tlv_outcome::done;
    }
    ctx->print(ctx, "\n\t  Management Address Length %u", address_length);
    if (address_length == 0)
        return tlv_outcome::done;
    pdu_span address;
    if (!v.sub(address_length, &address)) {
        ctx->print(ctx, "\n\t  (TLV too short)");
        return tlv_outcome::end;
    }
    print_hex_dump(ctx, "\n\t  Management Address: ", address.p, address.left);
    return tlv_outcome::done;
}

tlv_outcome status_print(dissect_context* ctx, pdu_span v, const value_name* names)
{
    uint8_t status;
    if (!v.read_u8(ctx, &status)) {
        ctx->print(ctx, " (too short, must be >= 1)");
        return tlv_outcome::end;
    }
    ctx->print(ctx, ", Status: %s (%u)", value_name_string(names, "Unknown", status), status);
    return tlv_outcome::done;
}

// One TLV's value; `v` ends as the bytes a dump covers, from the value's start.
tlv_outcome tlv_value_print(dissect_context* ctx, uint8_t type, pdu_span& v, int* dump)
{
    switch (type) {
    case 1:
        return sender_id_print(ctx, v, dump);
    case 2:
        return status_print(ctx, v, cfm_port_status_names);
    case 4:
        return status_print(ctx, v, cfm_interface_status_names);
    case 31: {
        pdu_span vendor = v;
        const uint8_t* head = vendor.take(ctx, 4);
        if (head == nullptr) {
            ctx->print(ctx, " (too short, must be >= 4)");
            return tlv_outcome::end;
        }
        const uint32_t oui = load_be_u24(head);
        ctx->print(ctx, ", Vendor: %s (%u), Sub-Type %u", value_name_string(oui_names, "Unknown", oui), oui, head[3]);
        *dump = 1;
        return tlv_outcome::done;
    }
    default:
        *dump = 1;
        return tlv_outcome::done;
    }
}

void cfm_tlvs_print(dissect_context* ctx, pdu_span s)
{
    pdu_span value;
    while (s.has(ctx, 1)) {
        const uint8_t type = s.p[0];
        ctx->print(ctx, "\n\t%s TLV (0x%02x)", value_name_string(cfm_tlv_names, "Unknown", type), type);
        if (type == 0)
            return;
        if (!s.has_or_mark(ctx, 3, cfm_stop))
            return;
        const uint16_t length = load_be_u16(s.p + 1);
        ctx->print(ctx, ", length %u", length);
        if (!s.skip(3) || !s.has_or_mark(ctx, length, cfm_stop) || !s.sub(length, &value))
            return;
        const uint8_t* start = value.p;
        int dump = 0;
        const tlv_outcome outcome = tlv_value_print(ctx, type, value, &dump);
        if (outcome == tlv_outcome::end)
            return;
        // The dump starts at the value and covers as many bytes as decoding left.
        if (outcome == tlv_outcome::done && (dump || ctx->options.verbose >= 2))
            print_unknown_data(ctx, start, "\n\t  ", value.left);
    }
}

} // namespace

bool cfm_network_addr_print(dissect_context* ctx, pdu_span address)
{
    uint8_t family;
    if (!address.read_u8(ctx, &family)) {
        ctx->print(ctx, "\n\t  Network Address Type (invalid, no data");
        return false;
    }
    ctx->print(ctx, "\n\t  Network Address Type %s (%u)", value_name_string(address_family_names, "Unknown", family),
               family);
    switch (family) {
    case 1:
        if (address.left == 4) {
            ctx->print(ctx, ", %s", ipaddr_string(ctx, address.take(ctx, 4)));
            return false;
        }
        ctx->print(ctx, "(invalid IPv4 address length %u)", address.left);
        return true;
    case 2:
        if (address.left == 16) {
            ctx->print(ctx, ", %s", ip6addr_string(ctx, address.take(ctx, 16)));
            return false;
        }
        ctx->print(ctx, "(invalid IPv6 address length %u)", address.left);
        return true;
    default:
        return true;
    }
}

void cfm_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "cfm";
    const uint8_t* p = s.p;
    const uint32_t length = s.left;
    if (!s.has_or_mark(ctx, 4, cfm_stop) || !s.skip(4))
        return;
    const uint8_t md_level = p[0] >> 5;
    const uint8_t version = p[0] & 0x1f;
    const uint8_t opcode = p[1];
    const uint8_t flags = p[2];
    const uint8_t first_tlv_offset = p[3];
    if (version != 0) {
        ctx->print(ctx, "CFMv%u not supported, length %u", version, length);
        return;
    }
    ctx->print(ctx, "CFMv%u %s, MD Level %u, length %u", version,
               value_name_string(cfm_opcode_names, "unknown (%u)", opcode), md_level, length);
    if (ctx->options.verbose == 0)
        return;

    ctx->print(ctx, "\n\tFirst TLV offset %u", first_tlv_offset);
    p = s.p;
    const uint32_t remaining = s.left;
    if (remaining < first_tlv_offset) {
        ctx->print(ctx, " (too large, must be <= %u)", remaining);
        return;
    }

    const opcode_fields* fields = nullptr;
    for (const opcode_fields& row : opcode_field_rows) {
        if (row.opcode == opcode)
            fields = &row;
    }
    if (fields == nullptr) {
        print_unknown_data(ctx, p, "\n\t  ", remaining - first_tlv_offset);
    } else {
        if (first_tlv_offset < fields->length) {
            ctx->print(ctx, fields->too_small, static_cast<size_t>(fields->length));
            return;
        }
        if (!s.has_or_mark(ctx, fields->length, cfm_stop))
            return;
        switch (opcode) {
        case 1:
            if (!ccm_print(ctx, p, flags))
                return;
            break;
        case 5:
            ltm_print(ctx, p, flags);
            break;
        case 4:
            ltr_print(ctx, p, flags);
            break;
        }
    }
    // Bytes the capture cut before the first TLV are asked for only when a
    // TLV follows them: the walk's first read ends the packet then.
    if (s.skip(first_tlv_offset))
        cfm_tlvs_print(ctx, s);
}
