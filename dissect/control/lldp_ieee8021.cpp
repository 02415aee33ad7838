// LLDP organisation-specific TLVs of IEEE 802.1 (VLANs, link aggregation and
// the data-centre bridging TLVs) and of the DCB capability exchange protocol.
#include "dissect/control/lldp.h"

#include <iterator>

const value_name lldp_aggregation_flag_names[] = {
    {0x01, "supported"},
    {0x02, "enabled"},
    {0, nullptr},
};

namespace {

const value_name lldp_ieee8021_subtype_names[] = {
    {1, "Port VLAN Id"},
    {2, "Port and Protocol VLAN ID"},
    {3, "VLAN name"},
    {4, "Protocol Identity"},
    {7, "Link aggregation"},
    {8, "Congestion Notification"},
    {9, "ETS Configuration"},
    {10, "ETS Recommendation"},
    {11, "Priority Flow Control Configuration"},
    {12, "Application Priority"},
    {13, "EVB"},
    {14, "CDCP"},
    {0, nullptr},
};

const value_name lldp_ppvid_flag_names[] = {
    {0x02, "supported"},
    {0x04, "enabled"},
    {0, nullptr},
};

const value_name lldp_evb_mode_names[] = {
    {0, "Not Supported"}, {1, "EVB Bridge"}, {2, "EVB Station"}, {3, "Reserved for future Standardization"},
    {0, nullptr},
};

const value_name lldp_dcbx_subtype_names[] = {
    {1, "DCB Capability Exchange Protocol Rev 1"},
    {2, "DCB Capability Exchange Protocol Rev 1.01"},
    {0, nullptr},
};

// One line of eight per-priority bits, priority 0 first.
void priority_bits_print(dissect_context* ctx, const char* title, uint8_t bits)
{
    ctx->print(ctx, "%s", title);
    ctx->print(ctx, "\n\t     Priority : 0  1  2  3  4  5  6  7");
    ctx->print(ctx, "\n\t     Value    : ");
    for (unsigned i = 0; i < 8; ++i)
        ctx->print(ctx, "%-2d ", (bits >> i) & 1);
}

void ets_table_print(dissect_context* ctx, const char* title, const char* heading, const char* value_label,
                     const uint8_t values[8])
{
    ctx->print(ctx, "%s%s%s", title, heading, value_label);
    for (unsigned i = 0; i < 8; ++i)
        ctx->print(ctx, i == 0 ? "%-3d" : " %-3d", values[i]);
}

void pvid_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    ctx->print(ctx, "\n\t    port vlan id (PVID): %u", fetch_be_u16(ctx, p + 4));
}

void ppvid_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    const uint8_t flags = fetch_u8(ctx, p + 4);
    ctx->print(ctx, "\n\t    port and protocol vlan id (PPVID): %u, flags [%s] (0x%02x)", fetch_be_u16(ctx, p + 5),
               flag_names_string(lldp_ppvid_flag_names, "none", flags), flags);
}

void vlan_name_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->print(ctx, "\n\t    vlan id (VID): %u", fetch_be_u16(ctx, p + 4));
    if (length < 7)
        return;
    const uint8_t name_length = fetch_u8(ctx, p + 6);
    if (length < 7u + name_length)
        return;
    ctx->print(ctx, "\n\t    vlan name: ");
    print_packet_padded_text(ctx, p + 7, name_length);
}

void protocol_identity_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    const uint8_t identity_length = fetch_u8(ctx, p + 4);
    if (length < 5u + identity_length)
        return;
    ctx->print(ctx, "\n\t    protocol identity: ");
    print_packet_padded_text(ctx, p + 5, identity_length);
}

void aggregation_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    const uint8_t status = fetch_u8(ctx, p + 4);
    ctx->print(ctx, "\n\t    aggregation status [%s], aggregation port ID %u",
               flag_names_string(lldp_aggregation_flag_names, "none", status), fetch_be_u32(ctx, p + 5));
}

void congestion_notification_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    priority_bits_print(ctx, "\n\t    Pre-Priority CNPV Indicator", fetch_u8(ctx, p + 4));
    priority_bits_print(ctx, "\n\t    Pre-Priority Ready Indicator", fetch_u8(ctx, p + 5));
}

void ets_tables_print(dissect_context* ctx, const uint8_t* p)
{
    lldp_ets_priority_table_print(ctx, p + 5);
    lldp_ets_bandwidth_table_print(ctx, p + 9);
    lldp_ets_tsa_table_print(ctx, p + 17);
}

void ets_configuration_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    const uint8_t flags = fetch_u8(ctx, p + 4);
    ctx->print(ctx, "\n\t    Willing:%u, CBS:%u, RES:%u, Max TCs:%u", flags >> 7, (flags >> 6) & 1, (flags >> 3) & 7,
               flags & 7);
    ets_tables_print(ctx, p);
}

void ets_recommendation_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    ctx->print(ctx, "\n\t    RES: %u", fetch_u8(ctx, p + 4));
    ets_tables_print(ctx, p);
}

void pfc_configuration_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    const uint8_t flags = fetch_u8(ctx, p + 4);
    ctx->print(ctx, "\n\t    Willing: %u, MBC: %u, RES: %u, PFC cap:%u ", flags >> 7, (flags >> 6) & 1,
               (flags >> 4) & 3, flags & 0x0f);
    priority_bits_print(ctx, "\n\t    PFC Enable", fetch_u8(ctx, p + 5));
}

void application_priority_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->print(ctx, "\n\t    RES: %u", fetch_u8(ctx, p + 4));
    if (length == 5 || (length - 5) % 3 != 0)
        return;
    ctx->print(ctx, "\n\t    Application Priority Table");
    pdu_span table{p + 5, length - 5};
    while (const uint8_t* entry = table.take(ctx, 3)) {
        const uint8_t b = entry[0];
        ctx->print(ctx, "\n\t      Priority: %u, RES: %u, Sel: %u, Protocol ID: %u", b >> 5, (b >> 3) & 3, b & 7,
                   load_be_u16(entry + 1));
    }
}

void evb_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    const uint8_t bridge = fetch_u8(ctx, p + 4);
    const uint8_t station = fetch_u8(ctx, p + 5);
    const uint8_t retries = fetch_u8(ctx, p + 6);
    const uint8_t mode = fetch_u8(ctx, p + 7);
    const uint8_t keepalive = fetch_u8(ctx, p + 8);
    ctx->print(ctx, "\n\t    EVB Bridge Status");
    ctx->print(ctx, "\n\t      RES: %u, BGID: %u, RRCAP: %u, RRCTR: %u", bridge >> 3, (bridge >> 2) & 1,
               (bridge >> 1) & 1, bridge & 1);
    ctx->print(ctx, "\n\t    EVB Station Status");
    ctx->print(ctx, "\n\t      RES: %u, SGID: %u, RRREQ: %u,RRSTAT: %u", station >> 4, (station >> 3) & 1,
               (station >> 2) & 1, station & 3);
    ctx->print(ctx, "\n\t    R: %u, RTE: %u, ", retries >> 5, retries & 0x1f);
    ctx->print(ctx, "EVB Mode: %s [%u]", value_name_string(lldp_evb_mode_names, "unknown", mode >> 6), mode >> 6);
    ctx->print(ctx, "\n\t    ROL: %u, RWD: %u, ", (mode >> 5) & 1, mode & 0x1f);
    ctx->print(ctx, "RES: %u, ROL: %u, RKA: %u", keepalive >> 6, (keepalive >> 5) & 1, keepalive & 0x1f);
}

void cdcp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    const uint8_t b = fetch_u8(ctx, p + 4);
    ctx->print(ctx, "\n\t    Role: %u, RES: %u, Scomp: %u ", b >> 7, (b >> 4) & 7, (b >> 3) & 1);
    ctx->print(ctx, "ChnCap: %u", fetch_be_u16(ctx, p + 6) & 0x0fff);
    if ((length - 8) % 3 != 0)
        return;
    pdu_span channels{p + 8, length - 8};
    uint32_t entry;
    while (channels.read_be_u24(ctx, &entry))
        ctx->print(ctx, "\n\t    SCID: %u, SVID: %u", entry >> 12, entry & 0x0fff);
}

constexpr lldp_subtype_printer ieee8021_printers[] = {
    {1, 6, pvid_print},
    {2, 7, ppvid_print},
    {3, 6, vlan_name_print},
    {4, 5, protocol_identity_print},
    {7, 9, aggregation_print},
    {8, 6, congestion_notification_print},
    {9, 25, ets_configuration_print},
    {10, 25, ets_recommendation_print},
    {11, 6, pfc_configuration_print},
    {12, 5, application_priority_print},
    {13, 9, evb_print},
    {14, 8, cdcp_print},
};

// DCBX inner TLVs.

void dcbx_feature_head_print(dissect_context* ctx, const uint8_t* v)
{
    const uint8_t info = fetch_u8(ctx, v + 2);
    ctx->print(ctx, "\n\t      Oper_Version: %u", fetch_u8(ctx, v));
    ctx->print(ctx, "\n\t      Max_Version: %u", fetch_u8(ctx, v + 1));
    ctx->print(ctx, "\n\t      Info block(0x%02X): ", info);
    ctx->print(ctx, "Enable bit: %u, Willing bit: %u, Error Bit: %u", info >> 7, (info >> 6) & 1, (info >> 5) & 1);
    ctx->print(ctx, "\n\t      SubType: %u", fetch_u8(ctx, v + 3));
}

void dcbx_control_print(dissect_context* ctx, const uint8_t* v, uint32_t length)
{
    ctx->print(ctx, "\n\t    Control - Protocol Control (type 0x%x, length %u)", 1, length);
    ctx->print(ctx, "\n\t      Oper_Version: %u", fetch_u8(ctx, v));
    ctx->print(ctx, "\n\t      Max_Version: %u", fetch_u8(ctx, v + 1));
    ctx->print(ctx, "\n\t      Sequence Number: %u", fetch_be_u32(ctx, v + 2));
    ctx->print(ctx, "\n\t      Acknowledgement Number: %u", fetch_be_u32(ctx, v + 6));
}

void dcbx_priority_group_print(dissect_context* ctx, const uint8_t* v, uint32_t length)
{
    ctx->print(ctx, "\n\t    Feature - Priority Group (type 0x%x, length %u)", 2, length);
    dcbx_feature_head_print(ctx, v);
    const uint32_t allocation = fetch_be_u32(ctx, v + 4);
    ctx->print(ctx, "\n\t      Priority Allocation");
    for (unsigned i = 0; i < 8; ++i)
        ctx->print(ctx, "\n\t          PgId_%u: %u", i, (allocation >> (28 - 4 * i)) & 0x0f);
    ctx->print(ctx, "\n\t      Priority Group Allocation");
    for (unsigned i = 0; i < 8; ++i)
        ctx->print(ctx, "\n\t          Pg percentage[%u]: %u", i, fetch_u8(ctx, v + 8 + i));
    ctx->print(ctx, "\n\t      NumTCsSupported: %u", fetch_u8(ctx, v + 16));
}

void dcbx_pfc_print(dissect_context* ctx, const uint8_t* v, uint32_t length)
{
    ctx->print(ctx, "\n\t    Feature - Priority Flow Control");
    ctx->print(ctx, " (type 0x%x, length %u)", 3, length);
    dcbx_feature_head_print(ctx, v);
    const uint8_t config = fetch_u8(ctx, v + 4);
    ctx->print(ctx, "\n\t      PFC Config (0x%02X)", config);
    for (unsigned i = 0; i < 8; ++i)
        ctx->print(ctx, "\n\t          Priority Bit %u: %s", i, (config >> i) & 1 ? "Enabled" : "Disabled");
    ctx->print(ctx, "\n\t      NumTCPFCSupported: %u", fetch_u8(ctx, v + 5));
}

void dcbx_application_print(dissect_context* ctx, const uint8_t* v, uint32_t length)
{
    ctx->print(ctx, "\n\t    Feature - Application (type 0x%x, length %u)", 4, length);
    dcbx_feature_head_print(ctx, v);
    pdu_span entries{v + 4, length - 4};
    for (;;) {
        // Each field is fetched as it is printed.
        const uint8_t* entry = entries.p;
        if (!entries.skip(6))
            break;
        const uint32_t word = fetch_be_u24(ctx, entry + 2);
        const uint32_t selector = word >> 22;
        ctx->print(ctx, "\n\t      Application Value");
        ctx->print(ctx, "\n\t          Application Protocol ID: 0x%04x", fetch_be_u16(ctx, entry));
        ctx->print(ctx, "\n\t          SF (0x%x) Application Protocol ID is %s", selector,
                   selector != 0 ? "Socket Number" : "L2 EtherType");
        ctx->print(ctx, "\n\t          OUI: 0x%06x", word & 0x3fffff);
        ctx->print(ctx, "\n\t          User Priority Map: 0x%02x", fetch_u8(ctx, entry + 5));
    }
}

struct dcbx_printer {
    uint8_t type;
    uint32_t minimum_length;
    void (*print)(dissect_context* ctx, const uint8_t* v, uint32_t length);
};

constexpr dcbx_printer dcbx_printers[] = {
    {1, 10, dcbx_control_print},
    {2, 17, dcbx_priority_group_print},
    {3, 6, dcbx_pfc_print},
    {4, 4, dcbx_application_print},
};

} // namespace

void lldp_ets_priority_table_print(dissect_context* ctx, const uint8_t* p)
{
    uint8_t values[8];
    for (unsigned i = 0; i < 4; ++i) {
        const uint8_t b = fetch_u8(ctx, p + i);
        values[2 * i] = b >> 4;
        values[2 * i + 1] = b & 0x0f;
    }
    ets_table_print(ctx, "\n\t    Priority Assignment Table", "\n\t     Priority : 0   1   2   3   4   5   6   7",
                    "\n\t     Value    : ", values);
}

void lldp_ets_bandwidth_table_print(dissect_context* ctx, const uint8_t* p)
{
    uint8_t values[8];
    fetch_copy(ctx, values, p, 8);
    ets_table_print(ctx, "\n\t    TC Bandwidth Table", "\n\t     TC%   : 0   1   2   3   4   5   6   7",
                    "\n\t     Value : ", values);
}

void lldp_ets_tsa_table_print(dissect_context* ctx, const uint8_t* p)
{
    uint8_t values[8];
    fetch_copy(ctx, values, p, 8);
    ets_table_print(ctx, "\n\t    TSA Assignment Table", "\n\t     Traffic Class: 0   1   2   3   4   5   6   7",
                    "\n\t     Value        : ", values);
}

int lldp_ieee8021_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* p = value.p;
    const uint32_t length = value.left;
    if (length < 4)
        return 0;
    const uint8_t subtype = lldp_subtype_print(ctx, p, lldp_ieee8021_subtype_names);
    return lldp_subtype_dispatch(ctx, ieee8021_printers, std::size(ieee8021_printers), subtype, p, length);
}

int lldp_dcbx_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* p = value.p;
    const uint32_t length = value.left;
    if (length < 4)
        return 0;
    const uint8_t subtype = lldp_subtype_print(ctx, p, lldp_dcbx_subtype_names);
    // Revision 1 is only named; every other revision reads as 1.01.
    if (subtype == 1)
        return 1;

    pdu_span s{p + 4, length - 4};
    int dump = 0;
    uint16_t header;
    pdu_span inner;
    while (s.left >= 2) {
        if (!s.available(ctx, 2) || !s.read_be_u16(ctx, &header))
            return dump;
        const uint8_t type = static_cast<uint8_t>(header >> 9);
        const uint32_t inner_length = header & 0x1ff;
        dump = 0;
        if (type == 0 || inner_length == 0 || !s.available(ctx, inner_length) || !s.sub(inner_length, &inner))
            return 0;
        const uint8_t* value = inner.p;
        const dcbx_printer* printer = nullptr;
        for (const dcbx_printer& row : dcbx_printers) {
            if (row.type == type)
                printer = &row;
        }
        if (printer != nullptr) {
            if (inner_length < printer->minimum_length)
                return 0;
            printer->print(ctx, value, inner_length);
        } else {
            dump = 1;
        }
        if (ctx->options.verbose >= 2 || (ctx->options.verbose == 1 && dump))
            print_unknown_data(ctx, value, "\n\t    ", inner_length);
    }
    return dump;
}
