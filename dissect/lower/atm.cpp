// ATM: RFC 2684 LLC-encapsulated PDUs, the reserved channels (signalling,
// OAM F4, ILMI), OAM cells with their CRC-10, LAN emulation, classical IP
// over ATM and the SunATM pseudo-header.
#include "dissect/lower/atm.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/llc.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

enum atm_traffic_type : uint32_t {
    atm_unknown = 0,
    atm_lane = 1,
    atm_llc = 2,
};

// Reserved VCIs on VPI 0.
enum atm_reserved_vci : uint32_t {
    vci_metasignalling = 1,
    vci_broadcast_signalling = 2,
    vci_oam_f4_segment = 3,
    vci_oam_f4_end = 4,
    vci_signalling = 5,
};

constexpr value_name q2931_message_names[] = {
    {0x02, "Call_proceeding"},  {0x07, "Connect"},          {0x0f, "Connect_ack"},    {0x05, "Setup"},
    {0x4d, "Release"},          {0x5a, "Release_complete"}, {0x46, "Restart"},        {0x4e, "Restart_ack"},
    {0x7d, "Status"},           {0x75, "Status_enquiry"},   {0x80, "Add_party"},      {0x81, "Add_party_ack"},
    {0x82, "Add_party_reject"}, {0x83, "Drop_party"},       {0x84, "Drop_party_ack"}, {0, nullptr},
};

constexpr value_name oam_f4_names[] = {
    {vci_oam_f4_segment, "OAM F4 (segment)"},
    {vci_oam_f4_end, "OAM F4 (end)"},
    {0, nullptr},
};

constexpr value_name atm_payload_type_names[] = {
    {0, "user data, uncongested, SDU 0"},     {1, "user data, uncongested, SDU 1"},
    {2, "user data, congested, SDU 0"},       {3, "user data, congested, SDU 1"},
    {4, "VCC OAM F5 flow segment"},           {5, "VCC OAM F5 flow end-to-end"},
    {6, "Traffic Control and resource Mgmt"}, {0, nullptr},
};

constexpr uint32_t oam_fault_management = 1;
constexpr uint32_t oam_performance_management = 2;
constexpr uint32_t oam_activate_deactivate = 8;

constexpr value_name oam_cell_type_names[] = {
    {oam_fault_management, "Fault Management"},
    {oam_performance_management, "Performance Management"},
    {oam_activate_deactivate, "activate/deactivate"},
    {15, "System Management"},
    {0, nullptr},
};

constexpr value_name oam_fm_function_names[] = {
    {0, "AIS"}, {1, "RDI"}, {4, "Continuity Check"}, {8, "Loopback"}, {0, nullptr},
};

constexpr value_name oam_pm_function_names[] = {
    {0, "Forward Monitoring"},
    {1, "Backward Reporting"},
    {2, "Monitoring and Reporting"},
    {0, nullptr},
};

constexpr value_name oam_ad_function_names[] = {
    {0, "Performance Monitoring"},
    {1, "Continuity Check"},
    {0, nullptr},
};

constexpr value_table_entry oam_function_type_tables[] = {
    {oam_fault_management, oam_fm_function_names},
    {oam_performance_management, oam_pm_function_names},
    {oam_activate_deactivate, oam_ad_function_names},
};

constexpr value_name oam_loopback_indicator_names[] = {
    {0, "Reply"},
    {1, "Request"},
    {0, nullptr},
};

constexpr value_name lane_opcode_names[] = {
    {0x0001, "configure request"},
    {0x0101, "configure response"},
    {0x0002, "join request"},
    {0x0102, "join response"},
    {0x0003, "ready query"},
    {0x0103, "ready indication"},
    {0x0004, "register request"},
    {0x0104, "register response"},
    {0x0005, "unregister request"},
    {0x0105, "unregister response"},
    {0x0006, "ARP request"},
    {0x0106, "ARP response"},
    {0x0007, "flush request"},
    {0x0107, "flush response"},
    {0x0008, "NARP request"},
    {0x0009, "topology request"},
    {0, nullptr},
};

// Cell type and function type as one byte.
constexpr uint8_t oam_fm_ais = 0x10;
constexpr uint8_t oam_fm_rdi = 0x11;
constexpr uint8_t oam_fm_loopback = 0x18;

constexpr uint32_t oam_payload_length = 48;
constexpr uint32_t oam_function_field_length = 45;
constexpr uint32_t oam_crc_offset = 46;

constexpr uint32_t le_header_length = 2;
constexpr uint16_t le_control_marker = 0xff00;

uint32_t reduce(uint32_t length, uint32_t by)
{
    return length > by ? length - by : 0;
}

uint32_t atm_llc_print(dissect_context* ctx, pdu_span frame)
{
    return llc_print_or_dump(ctx, frame, nullptr, nullptr);
}

void atm_sig_print(dissect_context* ctx, const pdu_span& frame)
{
    constexpr uint8_t q2931_discriminator = 0x09;
    const uint8_t* p = frame.p;
    frame.require(ctx, 1);
    const uint8_t discriminator = p[0];
    if (discriminator != q2931_discriminator) {
        ctx->print(ctx, "SSCOP, proto %u ", discriminator);
        return;
    }
    ctx->print(ctx, "Q.2931");
    frame.require(ctx, 6);
    ctx->print(ctx, ":%s ", value_name_string(q2931_message_names, "msgtype#%u", p[5]));
    ctx->print(ctx, "CALL_REF:0x%06x", load_be_u24(p + 2));
}

void print_words(dissect_context* ctx, const uint8_t* p, int count)
{
    for (int i = 0; i < count; ++i)
        ctx->print(ctx, "%04x ", load_be_u16(p + 2 * i));
}

// The function fields of a cell whose payload starts `at` bytes into it.
void oam_function_print(dissect_context* ctx, uint8_t type, const pdu_span& cell, uint32_t at)
{
    const uint8_t* payload = cell.p + at;
    switch (type) {
    case oam_fm_ais:
    case oam_fm_rdi:
        cell.require(ctx, at + 1 + oam_function_field_length);
        ctx->print(ctx, "\n\tFailure-type 0x%02x", payload[1]);
        ctx->print(ctx, "\n\tLocation-ID ");
        print_words(ctx, payload + 2, 8);
        break;
    case oam_fm_loopback:
        cell.require(ctx, at + 1 + oam_function_field_length);
        ctx->print(ctx, "\n\tLoopback-Indicator %s, Correlation-Tag 0x%08x",
                   value_name_string(oam_loopback_indicator_names, "Unknown", payload[1] & 0x01u),
                   load_be_u32(payload + 2));
        ctx->print(ctx, "\n\tLocation-ID ");
        print_words(ctx, payload + 6, 6);
        ctx->print(ctx, "\n\tSource-ID   ");
        print_words(ctx, payload + 18, 6);
        break;
    default:
        break;
    }
}

// Taken with the LE header before the Ethernet header prints.
void lane_header_print(dissect_context* ctx, const void* argument)
{
    ctx->print(ctx, "lecid:%x ", load_be_u16(static_cast<const uint8_t*>(argument)));
}

void lane_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "lane";
    const uint8_t* p = frame.p;
    frame.require(ctx, 2);
    if (load_be_u16(p) == le_control_marker) {
        frame.require(ctx, 6);
        const uint16_t opcode = load_be_u16(p + 4);
        ctx->print(ctx, "lec: proto %x vers %x %s", p[2], p[3],
                   value_name_string(lane_opcode_names, "opcode-#%u", opcode));
        return;
    }
    if (frame.take(ctx, le_header_length) == nullptr)
        malformed_unwind(ctx);
    ether_print(ctx, frame, lane_header_print, p);
}

void atm_print(dissect_context* ctx, uint32_t vpi, uint32_t vci, uint32_t traffic_type, pdu_span frame)
{
    ctx->protocol_name = "atm";
    if (ctx->options.print_link_header)
        ctx->print(ctx, "VPI:%u VCI:%u ", vpi, vci);

    if (vpi == 0) {
        switch (vci) {
        case vci_signalling:
            atm_sig_print(ctx, frame);
            return;
        case vci_broadcast_signalling:
            ctx->print(ctx, "broadcast sig: ");
            return;
        case vci_oam_f4_segment:
        case vci_oam_f4_end:
            oam_print(ctx, frame, 1);
            return;
        case vci_metasignalling:
            ctx->print(ctx, "meta: ");
            return;
        default:
            for (const atm_channel_row& row : atm_channel_rows) {
                if (row.vci == vci) {
                    ctx->print(ctx, "%s", row.label);
                    row.print(ctx, frame);
                    return;
                }
            }
            break;
        }
    }

    if (traffic_type == atm_lane)
        lane_print(ctx, frame);
    else
        atm_llc_print(ctx, frame);
}

} // namespace

void oam_print(dissect_context* ctx, pdu_span cell, uint32_t cell_header_at)
{
    ctx->protocol_name = "oam";
    // The cell is held to its frame.
    const uint32_t payload_at = cell_header_at + 4;
    cell.require(ctx, payload_at + 1);
    const uint32_t cell_header = load_be_u32(cell.p + cell_header_at);
    const uint8_t* payload = cell.p + payload_at;
    const uint8_t type = payload[0];
    const uint32_t vpi = (cell_header >> 20) & 0xff;
    const uint32_t vci = (cell_header >> 4) & 0xffff;
    const uint32_t payload_type = (cell_header >> 1) & 0x07;
    const uint32_t clp = cell_header & 0x01;
    ctx->print(ctx, "%s, vpi %u, vci %u, payload [ %s ], clp %u, length %u",
               value_name_string(oam_f4_names, "OAM F5", vci), vpi, vci,
               value_name_string(atm_payload_type_names, "Unknown", payload_type), clp, cell.left);
    if (!ctx->options.verbose)
        return;

    const uint32_t cell_type = type >> 4;
    const uint32_t function_type = type & 0x0f;
    ctx->print(ctx, "\n\tcell-type %s (%u)", value_name_string(oam_cell_type_names, "unknown", cell_type), cell_type);
    const value_name* functions = value_table_find(
        oam_function_type_tables, sizeof oam_function_type_tables / sizeof oam_function_type_tables[0], cell_type);
    if (functions != nullptr)
        ctx->print(ctx, ", func-type %s (%u)", value_name_string(functions, "none", function_type), function_type);
    else
        ctx->print(ctx, ", func-type unknown (%u)", function_type);

    oam_function_print(ctx, type, cell, payload_at);

    cell.require(ctx, payload_at + oam_payload_length);
    const uint32_t crc_field = load_be_u16(payload + oam_crc_offset) & 0x3ffu;
    const uint16_t remainder = crc10_update(0, payload, oam_payload_length);
    ctx->print(ctx, "\n\tcksum 0x%03x (%scorrect)", crc_field, remainder != 0 ? "in" : "");
}

uint32_t atm_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "atm";
    const uint8_t* bytes = frame.p;

    constexpr uint8_t cisco_nlpid_marker = 0x03;
    frame.require(ctx, 1);
    if (bytes[0] == cisco_nlpid_marker) {
        if (ctx->options.print_link_header)
            ctx->print(ctx, "CNLPID ");
        isoclns_print(ctx, {bytes + 1, reduce(frame.left, 1)});
        return 1;
    }

    constexpr uint32_t driver_header_length = 20;
    uint32_t header_length = 0;
    frame.require(ctx, 3);
    const uint32_t llc_prefix = load_be_u24(bytes);
    if (llc_prefix != 0xaaaa03 && llc_prefix != 0xfefe03 && llc_prefix != 0x060603) {
        if (ctx->options.print_link_header) {
            frame.require(ctx, 16);
            ctx->print(ctx, "%08x%08x %08x%08x ", load_be_u32(bytes), load_be_u32(bytes + 4), load_be_u32(bytes + 8),
                       load_be_u32(bytes + 12));
        }
        frame.require(ctx, driver_header_length);
        (void)frame.skip(driver_header_length); // asked just above
        header_length = driver_header_length;
    }
    return header_length + atm_llc_print(ctx, frame);
}

uint32_t cip_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "cip";
    const uint8_t* bytes = frame.p;
    if (ctx->options.print_link_header)
        ctx->print(ctx, "%u: ", frame.left);

    static constexpr uint8_t llc_snap_prefix[] = {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x00};
    field_require(ctx, bytes, sizeof llc_snap_prefix);
    uint32_t header_length = 0;
    if (memcmp(bytes, llc_snap_prefix, sizeof llc_snap_prefix) == 0)
        header_length = atm_llc_print(ctx, frame);
    else
        ip_print(ctx, frame);
    return header_length;
}

uint32_t sunatm_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "sunatm";
    constexpr uint32_t sunatm_header_length = 4;
    const uint8_t* bytes = frame.p;
    frame.require(ctx, 1);
    const uint8_t flags = bytes[0];
    if (ctx->options.print_link_header)
        ctx->print(ctx, (flags & 0x80) ? "Tx: " : "Rx: ");

    uint32_t traffic_type = atm_unknown;
    switch (flags & 0x0f) {
    case 1:
        traffic_type = atm_lane;
        break;
    case 2:
        traffic_type = atm_llc;
        break;
    default:
        break;
    }
    frame.require(ctx, sunatm_header_length);
    const uint32_t vpi = bytes[1];
    const uint32_t vci = load_be_u16(bytes + 2);
    (void)frame.skip(sunatm_header_length); // asked just above
    // What the ATM layer hands on counts as payload, LLC and LANE headers too.
    note_link_payload(ctx, frame.p);
    atm_print(ctx, vpi, vci, traffic_type, frame);
    return sunatm_header_length;
}
