// CFM: continuity check, loopback and linktrace messages and their TLVs.
#include "dissect/core/dissect.h"

// A network-address chassis id; 1 when the TLV should be hex-dumped.
int cfm_network_addr_print(dissect_context* ctx, const uint8_t* p, uint32_t length);

namespace {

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

// false when the PDU ends here.
bool ccm_print(dissect_context* ctx, const uint8_t* p, uint8_t flags)
{
    const uint32_t interval = flags & 7;
    ctx->print(ctx, ", Flags [CCM Interval %u%s]", interval, flags & 0x80 ? ", RDI" : "");
    if (interval != 0) {
        const double seconds = cfm_ccm_interval_times[interval];
        ctx->print(ctx, "\n\t  CCM Interval %.3fs, min CCM Lifetime %.3fs, max CCM Lifetime %.3fs", seconds,
                   seconds * 3.25, seconds * 3.5);
    }
    ctx->print(ctx, "\n\t  Sequence Number 0x%08x, MA-End-Point-ID 0x%04x", fetch_be_u32(ctx, p),
               fetch_be_u16(ctx, p + 4));

    const uint8_t* name = p + 6;
    uint32_t count = maid_length;
    const uint8_t md_format = fetch_u8(ctx, name);
    name += 1;
    count -= 1;
    const char* md_format_name = value_name_string(cfm_md_name_format_names, "Unknown", md_format);
    if (md_format == 1) {
        ctx->print(ctx, "\n\t  MD Name Format %s (%u)", md_format_name, md_format);
    } else {
        const uint8_t md_length = fetch_u8(ctx, name);
        name += 1;
        count -= 1;
        ctx->print(ctx, "\n\t  MD Name Format %s (%u), MD Name length %u", md_format_name, md_format, md_length);
        // The MA name format, its length and one byte of it must still fit.
        if (md_length > count - 3) {
            ctx->print(ctx, " (too large, must be <= %u)", count - 3);
            return false;
        }
        ctx->print(ctx, "\n\t  MD Name: ");
        switch (md_format) {
        case 2:
        case 4:
            print_packet_padded_text(ctx, name, md_length);
            break;
        case 3:
            if (md_length == 6)
                ctx->print(ctx, "\n\t  MAC %s", fetch_etheraddr_string(ctx, name));
            else
                ctx->print(ctx, "\n\t  MAC (length invalid)");
            break;
        default:
            print_unknown_data(ctx, name, "\n\t    ", md_length);
            break;
        }
        name += md_length;
        count -= md_length;
    }

    const uint8_t ma_format = fetch_u8(ctx, name);
    const uint8_t ma_length = fetch_u8(ctx, name + 1);
    name += 2;
    count -= 2;
    ctx->print(ctx, "\n\t  MA Name-Format %s (%u), MA name length %u",
               value_name_string(cfm_ma_name_format_names, "Unknown", ma_format), ma_format, ma_length);
    if (ma_length > count) {
        ctx->print(ctx, " (too large, must be <= %u)", count);
        return false;
    }
    ctx->print(ctx, "\n\t  MA Name: ");
    if (ma_format == 2)
        print_packet_padded_text(ctx, name, ma_length);
    else
        print_unknown_data(ctx, name, "\n\t    ", ma_length);
    return true;
}

void ltm_print(dissect_context* ctx, const uint8_t* p, uint8_t flags)
{
    ctx->print(ctx, ", Flags [%s]", flag_names_string(cfm_ltm_flag_names, "none", flags));
    ctx->print(ctx, "\n\t  Transaction-ID 0x%08x, ttl %u", fetch_be_u32(ctx, p), fetch_u8(ctx, p + 4));
    ctx->print(ctx, "\n\t  Original-MAC %s, ", fetch_etheraddr_string(ctx, p + 5));
    ctx->print(ctx, "Target-MAC %s", fetch_etheraddr_string(ctx, p + 11));
}

void ltr_print(dissect_context* ctx, const uint8_t* p, uint8_t flags)
{
    const uint8_t action = fetch_u8(ctx, p + 5);
    ctx->print(ctx, ", Flags [%s]", flag_names_string(cfm_ltr_flag_names, "none", flags));
    ctx->print(ctx, "\n\t  Transaction-ID 0x%08x, ttl %u", fetch_be_u32(ctx, p), fetch_u8(ctx, p + 4));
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

tlv_outcome sender_id_print(dissect_context* ctx, const uint8_t* v, uint32_t* left, int* dump)
{
    if (*left == 0) {
        ctx->print(ctx, " (too short, must be >= 1)");
        return tlv_outcome::skip;
    }
    const uint8_t chassis_length = fetch_u8(ctx, v);
    v += 1;
    *left -= 1;
    if (chassis_length != 0) {
        if (*left == 0) {
            ctx->print(ctx, "\n\t  (TLV too short)");
            return tlv_outcome::skip;
        }
        const uint8_t type = fetch_u8(ctx, v);
        v += 1;
        *left -= 1;
        ctx->print(ctx, "\n\t  Chassis-ID Type %s (%u), Chassis-ID length %u",
                   value_name_string(cfm_chassis_id_type_names, "Unknown", type), type, chassis_length);
        if (*left < chassis_length) {
            ctx->print(ctx, "\n\t  (TLV too short)");
            return tlv_outcome::skip;
        }
        switch (type) {
        case 4:
            if (chassis_length == 6) {
                ctx->print(ctx, "\n\t  MAC %s", fetch_etheraddr_string(ctx, v));
            } else {
                ctx->print(ctx, " (invalid MAC address length)");
                *dump = 1;
            }
            break;
        case 5:
            *dump |= cfm_network_addr_print(ctx, v, chassis_length);
            break;
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
            print_packet_padded_text(ctx, v, chassis_length);
            break;
        default:
            *dump = 1;
            break;
        }
        v += chassis_length;
        *left -= chassis_length;
    }

    if (*left == 0)
        return tlv_outcome::done;
    const uint8_t domain_length = fetch_u8(ctx, v);
    v += 1;
    *left -= 1;
    ctx->print(ctx, "\n\t  Management Address Domain Length %u", domain_length);
    if (domain_length == 0)
        return tlv_outcome::done;
    if (*left < domain_length) {
        ctx->print(ctx, "\n\t  (TLV too short)");
        return tlv_outcome::skip;
    }
    print_hex_dump(ctx, "\n\t  Management Address Domain: ", v, domain_length);
    v += domain_length;
    *left -= domain_length;

    if (*left == 0) {
        ctx->print(ctx, " (Management Address Length is missing)");
        *dump = 1;
        return tlv_outcome::done;
    }
    const uint8_t address_length = fetch_u8(ctx, v);
    v += 1;
    *left -= 1;
    ctx->print(ctx, "\n\t  Management Address Length %u", address_length);
    if (address_length == 0)
        return tlv_outcome::done;
    if (*left < address_length) {
        ctx->print(ctx, "\n\t  (TLV too short)");
        return tlv_outcome::end;
    }
    print_hex_dump(ctx, "\n\t  Management Address: ", v, address_length);
    *left -= address_length;
    return tlv_outcome::done;
}

tlv_outcome status_print(dissect_context* ctx, const uint8_t* v, uint32_t length, const value_name* names)
{
    if (length == 0) {
        ctx->print(ctx, " (too short, must be >= 1)");
        return tlv_outcome::end;
    }
    const uint8_t status = fetch_u8(ctx, v);
    ctx->print(ctx, ", Status: %s (%u)", value_name_string(names, "Unknown", status), status);
    return tlv_outcome::done;
}

// One TLV's value; `left` starts at the TLV length and ends as the count of
// bytes a dump covers.
tlv_outcome tlv_value_print(dissect_context* ctx, uint8_t type, const uint8_t* v, uint32_t* left, int* dump)
{
    switch (type) {
    case 1:
        return sender_id_print(ctx, v, left, dump);
    case 2:
        return status_print(ctx, v, *left, cfm_port_status_names);
    case 4:
        return status_print(ctx, v, *left, cfm_interface_status_names);
    case 31: {
        if (*left < 4) {
            ctx->print(ctx, " (too short, must be >= 4)");
            return tlv_outcome::end;
        }
        const uint32_t oui = fetch_be_u24(ctx, v);
        ctx->print(ctx, ", Vendor: %s (%u), Sub-Type %u", value_name_string(oui_names, "Unknown", oui), oui,
                   fetch_u8(ctx, v + 3));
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
    while (s.left > 0) {
        const uint8_t type = fetch_u8(ctx, s.p);
        ctx->print(ctx, "\n\t%s TLV (0x%02x)", value_name_string(cfm_tlv_names, "Unknown", type), type);
        if (type == 0)
            return;
        if (!s.has_or_mark(ctx, 3, cfm_stop))
            return;
        const uint16_t length = load_be_u16(s.p + 1);
        ctx->print(ctx, ", length %u", length);
        (void)s.skip(3); // checked by has_or_mark() above
        if (!s.has_or_mark(ctx, length, cfm_stop))
            return;
        const uint8_t* value = s.take(ctx, length);
        uint32_t left = length;
        int dump = 0;
        const tlv_outcome outcome = tlv_value_print(ctx, type, value, &left, &dump);
        if (outcome == tlv_outcome::end)
            return;
        if (outcome == tlv_outcome::done && (dump || ctx->options.verbose >= 2))
            print_unknown_data(ctx, value, "\n\t  ", left);
    }
}

} // namespace

int cfm_network_addr_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length == 0) {
        ctx->print(ctx, "\n\t  Network Address Type (invalid, no data");
        return 0;
    }
    const uint8_t family = fetch_u8(ctx, p);
    ctx->print(ctx, "\n\t  Network Address Type %s (%u)", value_name_string(address_family_names, "Unknown", family),
               family);
    switch (family) {
    case 1:
        if (length == 5) {
            ctx->print(ctx, ", %s", fetch_ipaddr_string(ctx, p + 1));
            return 0;
        }
        ctx->print(ctx, "(invalid IPv4 address length %u)", length - 1);
        return 1;
    case 2:
        if (length == 17) {
            ctx->print(ctx, ", %s", fetch_ip6addr_string(ctx, p + 1));
            return 0;
        }
        ctx->print(ctx, "(invalid IPv6 address length %u)", length - 1);
        return 1;
    default:
        return 1;
    }
}

void cfm_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "cfm";
    pdu_span s{p, length};
    if (!s.has_or_mark(ctx, 4, cfm_stop))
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
    (void)s.skip(4); // the 4 header bytes were checked on entry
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
    // The TLVs start only where captured bytes reach, so the cursor never
    // points past them; a walk that would read there ends as truncated.
    if (first_tlv_offset > bytes_available_after(ctx, p)) {
        if (remaining > first_tlv_offset)
            truncation_unwind(ctx);
        return;
    }
    (void)s.skip(first_tlv_offset); // remaining was checked against the offset above
    cfm_tlvs_print(ctx, s);
}
