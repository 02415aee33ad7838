// LLDP organisation-specific TLVs of IEEE 802.1 (VLANs, link aggregation and
// the data-centre bridging TLVs) and of the DCB capability exchange protocol.
#include "dissect/control/lldp_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <iterator>

const value_name lldp_aggregation_flag_names[] = {
    {0x01, "supported"},
    {0x02, "enabled"},
    {0, nullptr},
};

namespace
{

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

void pvid_print(dissect_context* ctx, pdu_span body)
{
    uint16_t pvid;
    if (body.read_be_u16(ctx, &pvid))
        ctx->print(ctx, "\n\t    port vlan id (PVID): %u", pvid);
}

void ppvid_print(dissect_context* ctx, pdu_span body)
{
    uint8_t flags;
    uint16_t ppvid;
    if (!body.read_u8(ctx, &flags) || !body.read_be_u16(ctx, &ppvid))
        return;
    ctx->print(ctx, "\n\t    port and protocol vlan id (PPVID): %u, flags [%s] (0x%02x)", ppvid,
               flag_names_string(lldp_ppvid_flag_names, "none", flags), flags);
}

void vlan_name_print(dissect_context* ctx, pdu_span body)
{
    uint16_t vid;
    if (!body.read_be_u16(ctx, &vid))
        return;
    ctx->print(ctx, "\n\t    vlan id (VID): %u", vid);
    uint8_t name_length;
    const uint8_t* name;
    if (!body.read_u8(ctx, &name_length) || (name = body.take(ctx, name_length)) == nullptr)
        return;
    ctx->print(ctx, "\n\t    vlan name: ");
    print_packet_padded_text(ctx, name, name_length);
}

void protocol_identity_print(dissect_context* ctx, pdu_span body)
{
    uint8_t identity_length;
    const uint8_t* identity;
    if (!body.read_u8(ctx, &identity_length) || (identity = body.take(ctx, identity_length)) == nullptr)
        return;
    ctx->print(ctx, "\n\t    protocol identity: ");
    print_packet_padded_text(ctx, identity, identity_length);
}

void congestion_notification_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* bits = body.take(ctx, 2);
    if (bits == nullptr)
        return;
    priority_bits_print(ctx, "\n\t    Pre-Priority CNPV Indicator", bits[0]);
    priority_bits_print(ctx, "\n\t    Pre-Priority Ready Indicator", bits[1]);
}

void ets_tables_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* tables = body.take(ctx, 20);
    if (tables == nullptr)
        return;
    lldp_ets_priority_table_print(ctx, tables);
    lldp_ets_bandwidth_table_print(ctx, tables + 4);
    lldp_ets_tsa_table_print(ctx, tables + 12);
}

void ets_configuration_print(dissect_context* ctx, pdu_span body)
{
    uint8_t flags;
    if (!body.read_u8(ctx, &flags))
        return;
    ctx->print(ctx, "\n\t    Willing:%u, CBS:%u, RES:%u, Max TCs:%u", flags >> 7, (flags >> 6) & 1, (flags >> 3) & 7,
               flags & 7);
    ets_tables_print(ctx, body);
}

void ets_recommendation_print(dissect_context* ctx, pdu_span body)
{
    uint8_t reserved;
    if (!body.read_u8(ctx, &reserved))
        return;
    ctx->print(ctx, "\n\t    RES: %u", reserved);
    ets_tables_print(ctx, body);
}

void pfc_configuration_print(dissect_context* ctx, pdu_span body)
{
    uint8_t flags;
    uint8_t enabled;
    if (!body.read_u8(ctx, &flags) || !body.read_u8(ctx, &enabled))
        return;
    ctx->print(ctx, "\n\t    Willing: %u, MBC: %u, RES: %u, PFC cap:%u ", flags >> 7, (flags >> 6) & 1,
               (flags >> 4) & 3, flags & 0x0f);
    priority_bits_print(ctx, "\n\t    PFC Enable", enabled);
}

void application_priority_print(dissect_context* ctx, pdu_span body)
{
    uint8_t reserved;
    if (!body.read_u8(ctx, &reserved))
        return;
    ctx->print(ctx, "\n\t    RES: %u", reserved);
    if (body.left == 0 || body.left % 3 != 0)
        return;
    ctx->print(ctx, "\n\t    Application Priority Table");
    while (const uint8_t* entry = body.take(ctx, 3)) {
        const uint8_t b = entry[0];
        ctx->print(ctx, "\n\t      Priority: %u, RES: %u, Sel: %u, Protocol ID: %u", b >> 5, (b >> 3) & 3, b & 7,
                   load_be_u16(entry + 1));
    }
}

void evb_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* status = body.take(ctx, 5);
    if (status == nullptr)
        return;
    const uint8_t bridge = status[0];
    const uint8_t station = status[1];
    const uint8_t retries = status[2];
    const uint8_t mode = status[3];
    const uint8_t keepalive = status[4];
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

void cdcp_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* head = body.take(ctx, 4);
    if (head == nullptr)
        return;
    const uint8_t b = head[0];
    ctx->print(ctx, "\n\t    Role: %u, RES: %u, Scomp: %u ", b >> 7, (b >> 4) & 7, (b >> 3) & 1);
    ctx->print(ctx, "ChnCap: %u", load_be_u16(head + 2) & 0x0fff);
    if (body.left % 3 != 0)
        return;
    uint32_t entry;
    while (body.read_be_u24(ctx, &entry))
        ctx->print(ctx, "\n\t    SCID: %u, SVID: %u", entry >> 12, entry & 0x0fff);
}

// Minimums count the bytes after the subtype.
constexpr lldp_subtype_printer ieee8021_printers[] = {
    {1, 2, pvid_print},
    {2, 3, ppvid_print},
    {3, 2, vlan_name_print},
    {4, 1, protocol_identity_print},
    {7, 5, lldp_aggregation_print},
    {8, 2, congestion_notification_print},
    {9, 21, ets_configuration_print},
    {10, 21, ets_recommendation_print},
    {11, 2, pfc_configuration_print},
    {12, 1, application_priority_print},
    {13, 5, evb_print},
    {14, 4, cdcp_print},
};

// DCBX inner TLVs.

// The feature TLVs' first four bytes; false when the value is shorter.
bool dcbx_feature_head_print(dissect_context* ctx, pdu_span* v)
{
    const uint8_t* head = v->take(ctx, 4);
    if (head == nullptr)
        return false;
    const uint8_t info = head[2];
    ctx->print(ctx, "\n\t      Oper_Version: %u", head[0]);
    ctx->print(ctx, "\n\t      Max_Version: %u", head[1]);
    ctx->print(ctx, "\n\t      Info block(0x%02X): ", info);
    ctx->print(ctx, "Enable bit: %u, Willing bit: %u, Error Bit: %u", info >> 7, (info >> 6) & 1, (info >> 5) & 1);
    ctx->print(ctx, "\n\t      SubType: %u", head[3]);
    return true;
}

void dcbx_control_print(dissect_context* ctx, pdu_span v)
{
    ctx->print(ctx, "\n\t    Control - Protocol Control (type 0x%x, length %u)", 1, v.left);
    const uint8_t* control = v.take(ctx, 10);
    if (control == nullptr)
        return;
    ctx->print(ctx, "\n\t      Oper_Version: %u", control[0]);
    ctx->print(ctx, "\n\t      Max_Version: %u", control[1]);
    ctx->print(ctx, "\n\t      Sequence Number: %u", load_be_u32(control + 2));
    ctx->print(ctx, "\n\t      Acknowledgement Number: %u", load_be_u32(control + 6));
}

void dcbx_priority_group_print(dissect_context* ctx, pdu_span v)
{
    ctx->print(ctx, "\n\t    Feature - Priority Group (type 0x%x, length %u)", 2, v.left);
    if (!dcbx_feature_head_print(ctx, &v))
        return;
    const uint8_t* group = v.take(ctx, 13);
    if (group == nullptr)
        return;
    const uint32_t allocation = load_be_u32(group);
    ctx->print(ctx, "\n\t      Priority Allocation");
    for (unsigned i = 0; i < 8; ++i)
        ctx->print(ctx, "\n\t          PgId_%u: %u", i, (allocation >> (28 - 4 * i)) & 0x0f);
    ctx->print(ctx, "\n\t      Priority Group Allocation");
    for (unsigned i = 0; i < 8; ++i)
        ctx->print(ctx, "\n\t          Pg percentage[%u]: %u", i, group[4 + i]);
    ctx->print(ctx, "\n\t      NumTCsSupported: %u", group[12]);
}

void dcbx_pfc_print(dissect_context* ctx, pdu_span v)
{
    ctx->print(ctx, "\n\t    Feature - Priority Flow Control");
    ctx->print(ctx, " (type 0x%x, length %u)", 3, v.left);
    if (!dcbx_feature_head_print(ctx, &v))
        return;
    uint8_t config;
    uint8_t supported;
    if (!v.read_u8(ctx, &config) || !v.read_u8(ctx, &supported))
        return;
    ctx->print(ctx, "\n\t      PFC Config (0x%02X)", config);
    for (unsigned i = 0; i < 8; ++i)
        ctx->print(ctx, "\n\t          Priority Bit %u: %s", i, (config >> i) & 1 ? "Enabled" : "Disabled");
    ctx->print(ctx, "\n\t      NumTCPFCSupported: %u", supported);
}

void dcbx_application_print(dissect_context* ctx, pdu_span v)
{
    ctx->print(ctx, "\n\t    Feature - Application (type 0x%x, length %u)", 4, v.left);
    if (!dcbx_feature_head_print(ctx, &v))
        return;
    while (const uint8_t* entry = v.take(ctx, 6)) {
        const uint32_t word = load_be_u24(entry + 2);
        const uint32_t selector = word >> 22;
        ctx->print(ctx, "\n\t      Application Value");
        ctx->print(ctx, "\n\t          Application Protocol ID: 0x%04x", load_be_u16(entry));
        ctx->print(ctx, "\n\t          SF (0x%x) Application Protocol ID is %s", selector,
                   selector != 0 ? "Socket Number" : "L2 EtherType");
        ctx->print(ctx, "\n\t          OUI: 0x%06x", word & 0x3fffff);
        ctx->print(ctx, "\n\t          User Priority Map: 0x%02x", entry[5]);
    }
}

struct dcbx_printer {
    uint8_t type;
    uint32_t minimum_length;
    void (*print)(dissect_context* ctx, pdu_span v);
};

constexpr dcbx_printer dcbx_printers[] = {
    {1, 10, dcbx_control_print},
    {2, 17, dcbx_priority_group_print},
    {3, 6, dcbx_pfc_print},
    {4, 4, dcbx_application_print},
};

} // namespace

void lldp_aggregation_print(dissect_context* ctx, pdu_span body)
{
    uint8_t status;
    uint32_t port;
    if (!body.read_u8(ctx, &status) || !body.read_be_u32(ctx, &port))
        return;
    ctx->print(ctx, "\n\t    aggregation status [%s], aggregation port ID %u",
               flag_names_string(lldp_aggregation_flag_names, "none", status), port);
}

constexpr lldp_subtype_table lldp_ieee8021_subtypes = {lldp_ieee8021_subtype_names, ieee8021_printers,
                                                       std::size(ieee8021_printers), 4};

// The table printers are handed bytes their caller's span has vouched for.
void lldp_ets_priority_table_print(dissect_context* ctx, const uint8_t* p)
{
    uint8_t values[8];
    for (unsigned i = 0; i < 4; ++i) {
        const uint8_t b = p[i];
        values[2 * i] = b >> 4;
        values[2 * i + 1] = b & 0x0f;
    }
    ets_table_print(ctx, "\n\t    Priority Assignment Table", "\n\t     Priority : 0   1   2   3   4   5   6   7",
                    "\n\t     Value    : ", values);
}

void lldp_ets_bandwidth_table_print(dissect_context* ctx, const uint8_t* p)
{
    uint8_t values[8];
    memcpy(values, p, 8);
    ets_table_print(ctx, "\n\t    TC Bandwidth Table", "\n\t     TC%   : 0   1   2   3   4   5   6   7",
                    "\n\t     Value : ", values);
}

void lldp_ets_tsa_table_print(dissect_context* ctx, const uint8_t* p)
{
    uint8_t values[8];
    memcpy(values, p, 8);
    ets_table_print(ctx, "\n\t    TSA Assignment Table", "\n\t     Traffic Class: 0   1   2   3   4   5   6   7",
                    "\n\t     Value        : ", values);
}

int lldp_dcbx_print(dissect_context* ctx, pdu_span value)
{
    uint8_t subtype;
    if (!lldp_subtype_print(ctx, &value, lldp_dcbx_subtype_names, &subtype))
        return 0;
    // Revision 1 is only named; every other revision reads as 1.01.
    if (subtype == 1)
        return 1;

    int dump = 0;
    uint16_t header;
    pdu_span inner;
    while (value.left >= 2) {
        if (!value.available(ctx, 2) || !value.read_be_u16(ctx, &header))
            return dump;
        const uint8_t type = static_cast<uint8_t>(header >> 9);
        const uint32_t inner_length = header & 0x1ff;
        dump = 0;
        if (type == 0 || inner_length == 0 || !value.available(ctx, inner_length) || !value.sub(inner_length, &inner))
            return 0;
        const dcbx_printer* printer = nullptr;
        for (const dcbx_printer& row : dcbx_printers) {
            if (row.type == type)
                printer = &row;
        }
        if (printer != nullptr) {
            if (!inner.fits(printer->minimum_length))
                return 0;
            printer->print(ctx, inner);
        } else {
            dump = 1;
        }
        if (ctx->options.verbose >= 2 || (ctx->options.verbose == 1 && dump))
            print_unknown_data(ctx, inner.p, "\n\t    ", inner_length);
    }
    return dump;
}
