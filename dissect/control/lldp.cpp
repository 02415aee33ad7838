// LLDP: the TLV walk, the basic TLVs and the management address; the
// organisation-specific TLVs go by OUI to the subtype tables and the DCBX
// printer in lldp_ieee8021.cpp (IEEE 802.1, DCBX) and lldp_med.cpp (IEEE
// 802.3, LLDP-MED, IANA).
#include "dissect/control/lldp.h"
#include "capture/registries/ouis.h"
#include "dissect/control/lldp_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

#include <cstdio>

namespace
{

const value_name lldp_tlv_names[] = {
    {0, "End"},
    {1, "Chassis ID"},
    {2, "Port ID"},
    {3, "Time to Live"},
    {4, "Port Description"},
    {5, "System Name"},
    {6, "System Description"},
    {7, "System Capabilities"},
    {8, "Management Address"},
    {127, "Organization specific"},
    {0, nullptr},
};

const value_name lldp_chassis_subtype_names[] = {
    {1, "Chassis component"}, {2, "Interface alias"}, {3, "Port component"}, {4, "MAC address"},
    {5, "Network address"},   {6, "Interface name"},  {7, "Local"},          {0, nullptr},
};

const value_name lldp_port_subtype_names[] = {
    {1, "Interface alias"}, {2, "Port component"},   {3, "MAC address"}, {4, "Network Address"},
    {5, "Interface Name"},  {6, "Agent circuit ID"}, {7, "Local"},       {0, nullptr},
};

const value_name lldp_capability_names[] = {
    {0x01, "Other"},     {0x02, "Repeater"}, {0x04, "Bridge"},       {0x08, "WLAN AP"}, {0x10, "Router"},
    {0x20, "Telephone"}, {0x40, "Docsis"},   {0x80, "Station Only"}, {0, nullptr},
};

const value_name lldp_mgmt_numbering_names[] = {
    {2, "Interface Index"},
    {3, "System Port Number"},
    {0, nullptr},
};

// What one TLV's decoding asks of the walker.
struct tlv_result {
    bool stop; // too short for its fields, though whole: invalid, and the LLDPDU ends
    bool dump; // hex-dump the value at -v 1
};

constexpr tlv_result tlv_done{false, false};
constexpr tlv_result tlv_stop{true, false};
constexpr tlv_result tlv_dump{false, true};

// Chassis and Port ID differ in their subtype names and in which subtypes
// hold a MAC or a network address; the other known subtypes are text.
struct id_kind {
    const value_name* names;
    uint8_t mac_subtype;
    uint8_t network_subtype;
};

constexpr id_kind chassis_id{lldp_chassis_subtype_names, 4, 5};
constexpr id_kind port_id{lldp_port_subtype_names, 3, 4};

tlv_result id_print(dissect_context* ctx, pdu_span v, const id_kind& kind)
{
    // The whole TLV is captured: a read fails only past its declared end.
    uint8_t subtype;
    if (!v.fits(2) || !v.read_u8(ctx, &subtype))
        return tlv_stop;
    ctx->print(ctx, "\n\t  Subtype %s (%u): ", value_name_string(kind.names, "Unknown", subtype), subtype);
    if (subtype == kind.mac_subtype) {
        const uint8_t* mac = v.take(ctx, 6);
        if (mac == nullptr)
            return tlv_stop;
        ctx->print(ctx, "%s", etheraddr_string(ctx, mac));
    } else if (subtype == kind.network_subtype) {
        char address_text[lldp_address_text_size];
        const char* text = lldp_network_addr_string(ctx, v, address_text);
        if (text == nullptr)
            return tlv_stop;
        ctx->print(ctx, "%s", text);
    } else if (subtype >= 1 && subtype <= 7) {
        print_packet_padded_text(ctx, v.p, v.left);
    } else {
        return tlv_dump;
    }
    return tlv_done;
}

tlv_result chassis_id_print(dissect_context* ctx, pdu_span v)
{
    return id_print(ctx, v, chassis_id);
}

tlv_result port_id_print(dissect_context* ctx, pdu_span v)
{
    return id_print(ctx, v, port_id);
}

tlv_result ttl_print(dissect_context* ctx, pdu_span v)
{
    uint16_t ttl;
    if (!v.read_be_u16(ctx, &ttl))
        return tlv_stop;
    ctx->print(ctx, ": TTL %us", ttl);
    return tlv_done;
}

tlv_result named_text_print(dissect_context* ctx, pdu_span v)
{
    ctx->print(ctx, ": ");
    print_packet_padded_text(ctx, v.p, v.left);
    return tlv_done;
}

tlv_result description_print(dissect_context* ctx, pdu_span v)
{
    ctx->print(ctx, "\n\t  ");
    print_packet_padded_text(ctx, v.p, v.left);
    return tlv_done;
}

tlv_result capabilities_print(dissect_context* ctx, pdu_span v)
{
    uint16_t system;
    uint16_t enabled;
    if (!v.read_be_u16(ctx, &system) || !v.read_be_u16(ctx, &enabled))
        return tlv_stop;
    ctx->print(ctx, "\n\t  System  Capabilities [%s] (0x%04x)",
               flag_names_string(lldp_capability_names, "none", system), system);
    ctx->print(ctx, "\n\t  Enabled Capabilities [%s] (0x%04x)",
               flag_names_string(lldp_capability_names, "none", enabled), enabled);
    return tlv_done;
}

tlv_result management_address_print(dissect_context* ctx, pdu_span v)
{
    return lldp_mgmt_addr_print(ctx, v) ? tlv_done : tlv_stop;
}

// An organisation's value goes to its subtype table, or to a printer of its
// own where its subtypes are not rows (DCBX walks inner TLVs).
struct oui_printer {
    uint32_t oui;
    const lldp_subtype_table* subtypes = nullptr;
    int (*print)(dissect_context* ctx, pdu_span value) = nullptr;
};

constexpr oui_printer oui_printers[] = {
    {.oui = oui_bridged_802_1, .subtypes = &lldp_ieee8021_subtypes},
    {.oui = oui_ieee_802_3, .subtypes = &lldp_ieee8023_subtypes},
    {.oui = oui_ansi_tia, .subtypes = &lldp_med_subtypes},
    {.oui = oui_dcbx, .print = lldp_dcbx_print},
    {.oui = oui_iana, .subtypes = &lldp_iana_subtypes},
};

int subtypes_print(dissect_context* ctx, const lldp_subtype_table& table, pdu_span value)
{
    uint8_t subtype;
    if (!value.fits(table.minimum_length) || !lldp_subtype_print(ctx, &value, table.names, &subtype))
        return 0;
    return lldp_subtype_dispatch(ctx, table.rows, table.count, subtype, value);
}

tlv_result organization_print(dissect_context* ctx, pdu_span v)
{
    // The printers are handed the value with its OUI still first.
    pdu_span after_oui = v;
    uint32_t oui;
    if (!after_oui.read_be_u24(ctx, &oui))
        return tlv_stop;
    ctx->print(ctx, ": OUI %s (0x%06x)", value_name_string(oui_names, "Unknown", oui), oui);
    for (const oui_printer& row : oui_printers) {
        if (row.oui != oui)
            continue;
        const int dump = row.subtypes != nullptr ? subtypes_print(ctx, *row.subtypes, v) : row.print(ctx, v);
        return {false, dump != 0};
    }
    return tlv_dump;
}

struct tlv_printer {
    uint8_t type;
    tlv_result (*print)(dissect_context* ctx, pdu_span v);
    bool without_verbose; // also decoded at -v 0
};

constexpr tlv_printer tlv_printers[] = {
    {1, chassis_id_print, false},
    {2, port_id_print, false},
    {3, ttl_print, false},
    {4, named_text_print, false},
    {5, named_text_print, true},
    {6, description_print, false},
    {7, capabilities_print, false},
    {8, management_address_print, false},
    {127, organization_print, false},
};

tlv_result tlv_value_print(dissect_context* ctx, uint8_t type, pdu_span v)
{
    for (const tlv_printer& row : tlv_printers) {
        if (row.type != type)
            continue;
        if (ctx->options.verbose == 0 && !row.without_verbose)
            return tlv_done;
        return row.print(ctx, v);
    }
    return tlv_dump;
}

} // namespace

bool lldp_subtype_print(dissect_context* ctx, pdu_span* value, const value_name* names, uint8_t* subtype)
{
    if (!value->skip(3) || !value->read_u8(ctx, subtype))
        return false;
    ctx->print(ctx, "\n\t  %s Subtype (%u)", value_name_string(names, "unknown", *subtype), *subtype);
    return true;
}

bool lldp_subtype_dispatch(dissect_context* ctx, const lldp_subtype_printer* rows, size_t count, uint8_t subtype,
                           pdu_span body)
{
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].subtype != subtype)
            continue;
        if (body.fits(rows[i].minimum_length))
            rows[i].print(ctx, body);
        return false;
    }
    return true;
}

const char* lldp_network_addr_string(dissect_context* ctx, pdu_span value, char (&buffer)[lldp_address_text_size])
{
    uint8_t family;
    if (!value.read_u8(ctx, &family))
        return nullptr;
    // The caller has checked the whole address is captured.
    const uint8_t* address = nullptr;
    const char* text = nullptr;
    switch (family) {
    case 1:
        if ((address = value.take(ctx, 4)) == nullptr)
            return nullptr;
        text = ipaddr_string(ctx, address);
        break;
    case 2:
        if ((address = value.take(ctx, 16)) == nullptr)
            return nullptr;
        text = ip6addr_string(ctx, address);
        break;
    case 6:
        if ((address = value.take(ctx, 6)) == nullptr)
            return nullptr;
        text = etheraddr_string(ctx, address);
        break;
    default:
        break;
    }
    const char* family_name = value_name_string(address_family_names, "Unknown", family);
    if (text != nullptr)
        snprintf(buffer, sizeof buffer, "AFI %s (%u): %s", family_name, family, text);
    else
        snprintf(buffer, sizeof buffer, "AFI %s (%u), no AF printer !", family_name, family);
    return buffer;
}

bool lldp_mgmt_addr_print(dissect_context* ctx, pdu_span value)
{
    uint8_t address_length;
    pdu_span address;
    if (!value.read_u8(ctx, &address_length) || !value.sub(address_length, &address))
        return false;
    char address_text[lldp_address_text_size];
    const char* text = lldp_network_addr_string(ctx, address, address_text);
    if (text == nullptr)
        return false;
    ctx->print(ctx, "\n\t  Management Address length %u, %s", address_length, text);

    const uint8_t* interface = value.take(ctx, 5);
    if (interface == nullptr)
        return false;
    const uint8_t numbering = interface[0];
    ctx->print(ctx, "\n\t  %s Interface Numbering (%u): %u",
               value_name_string(lldp_mgmt_numbering_names, "Unknown", numbering), numbering,
               load_be_u32(interface + 1));

    if (value.left == 0)
        return true;
    uint8_t oid_length;
    pdu_span oid;
    if (!value.read_u8(ctx, &oid_length) || !value.sub(oid_length, &oid))
        return false;
    if (oid_length != 0) {
        ctx->print(ctx, "\n\t  OID length %u", oid_length);
        print_packet_padded_text(ctx, oid.p, oid.left);
    }
    return true;
}

void lldp_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "lldp";
    const uint32_t length = s.left;
    ctx->print(ctx, "LLDP, length %u", length);

    uint16_t header;
    pdu_span tlv;
    while (s.left >= 2) {
        if (!s.has_or_mark(ctx, 2) || !s.read_be_u16(ctx, &header))
            return;
        const uint8_t type = static_cast<uint8_t>(header >> 9);
        const uint32_t tlv_length = header & 0x1ff;
        if (ctx->options.verbose)
            ctx->print(ctx, "\n\t%s TLV (%u), length %u", value_name_string(lldp_tlv_names, "Unknown", type), type,
                       tlv_length);
        if (type == 0 || tlv_length == 0)
            return;
        // A TLV is held to the LLDPDU: one that runs past it is invalid, not
        // cut, unless the capture ends first.
        const bool inside = s.sub(tlv_length, &tlv);
        if (!inside)
            tlv = s;
        if (!tlv.available(ctx, tlv.left)) {
            print_truncation_marker(ctx);
            return;
        }
        if (!inside) {
            print_invalid_marker(ctx);
            return;
        }
        const uint8_t* value = tlv.p;
        const tlv_result result = tlv_value_print(ctx, type, tlv);
        if (result.stop) {
            print_invalid_marker(ctx);
            return;
        }
        if (ctx->options.verbose >= 2 || (ctx->options.verbose == 1 && result.dump))
            print_unknown_data(ctx, value, "\n\t  ", tlv_length);
    }
}
