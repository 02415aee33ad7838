// LMP, the GMPLS link management protocol, with its service-discovery
// objects.

#include "dissect/core/dissect.h"

int lmp_data_link_subobjects_print(dissect_context* ctx, pdu_span subobjects);

namespace
{

const value_name lmp_message_type_names[] = {
    {1, "Config"},
    {2, "Config ACK"},
    {3, "Config NACK"},
    {4, "Hello"},
    {5, "Begin Verify"},
    {6, "Begin Verify ACK"},
    {7, "Begin Verify NACK"},
    {8, "End Verify"},
    {9, "End Verify ACK"},
    {10, "Test"},
    {11, "Test Status Success"},
    {12, "Test Status Failure"},
    {13, "Test Status ACK"},
    {14, "Link Summary"},
    {15, "Link Summary ACK"},
    {16, "Link Summary NACK"},
    {17, "Channel Status"},
    {18, "Channel Status ACK"},
    {19, "Channel Status Request"},
    {20, "Channel Status Response"},
    {50, "Service Config"},
    {51, "Service Config ACK"},
    {52, "Service Config NACK"},
    {0, nullptr},
};

const value_name lmp_header_flag_names[] = {
    {1, "Control Channel Down"},
    {2, "LMP restart"},
    {0, nullptr},
};

const value_name lmp_object_class_names[] = {
    {1, "Control Channel ID"},
    {2, "Node ID"},
    {3, "Link ID"},
    {4, "Interface ID"},
    {5, "Message ID"},
    {6, "Configuration"},
    {7, "Hello"},
    {8, "Verify Begin"},
    {9, "Verify Begin ACK"},
    {10, "Verify ID"},
    {11, "TE Link"},
    {12, "Data Link"},
    {13, "Channel Status"},
    {14, "Channel Status Request"},
    {20, "Error Code"},
    {51, "Service Config"},
    {0, nullptr},
};

const value_name lmp_class_type_names[] = {
    {0x101, "Local"},
    {0x102, "Remote"},
    {0x201, "Local"},
    {0x202, "Remote"},
    {0x301, "IPv4 Local"},
    {0x302, "IPv4 Remote"},
    {0x303, "IPv6 Local"},
    {0x304, "IPv6 Remote"},
    {0x305, "Unnumbered Local"},
    {0x306, "Unnumbered Remote"},
    {0x401, "IPv4 Local"},
    {0x402, "IPv4 Remote"},
    {0x403, "IPv6 Local"},
    {0x404, "IPv6 Remote"},
    {0x405, "Unnumbered Local"},
    {0x406, "Unnumbered Remote"},
    {0x501, "1"},
    {0x502, "2"},
    {0x1401, "1"},
    {0x1402, "2"},
    {0x601, "1"},
    {0x701, "1"},
    {0x801, "1"},
    {0x901, "1"},
    {0xa01, "1"},
    {0xb01, "IPv4"},
    {0xb02, "IPv6"},
    {0xb03, "Unnumbered"},
    {0xc01, "IPv4"},
    {0xc02, "IPv6"},
    {0xc03, "Unnumbered"},
    {0xd01, "IPv4"},
    {0xd02, "IPv6"},
    {0xd03, "Unnumbered"},
    {0xe01, "IPv4"},
    {0xe02, "IPv6"},
    {0xe03, "Unnumbered"},
    {0x3301, "1"},
    {0x3302, "2"},
    {0x3303, "3"},
    {0x3304, "4"},
    {0, nullptr},
};

const value_name lmp_te_link_flag_names[] = {
    {1, "Fault Management Supported"},
    {2, "Link Verification Supported"},
    {0, nullptr},
};

const value_name lmp_data_link_flag_names[] = {
    {1, "Data Link Port"},
    {2, "Allocated for user traffic"},
    {4, "Failed link"},
    {0, nullptr},
};

const value_name lmp_channel_status_names[] = {
    {1, "Signal Okay"},
    {2, "Signal Degraded"},
    {3, "Signal Fail"},
    {0, nullptr},
};

const value_name lmp_begin_verify_flag_names[] = {
    {1, "Verify all links"},
    {2, "Data link type"},
    {0, nullptr},
};

const value_name lmp_verify_error_names[] = {
    {1, "Link Verification Procedure Not supported"},
    {2, "Unwilling to verify"},
    {4, "Unsupported verification transport mechanism"},
    {8, "Link-Id configuration error"},
    {16, "Unknown object c-type"},
    {0, nullptr},
};

const value_name lmp_link_summary_error_names[] = {
    {1, "Unacceptable non-negotiable LINK-SUMMARY parameters"},
    {2, "Renegotiate LINK-SUMMARY parameters"},
    {4, "Invalid TE-LINK Object"},
    {8, "Invalid DATA-LINK Object"},
    {16, "Unknown TE-LINK Object c-type"},
    {32, "Unknown DATA-LINK Object c-type"},
    {0, nullptr},
};

const value_name lmp_service_config_flag_names[] = {
    {1, "RSVP Supported"},
    {2, "LDP Supported"},
    {0, nullptr},
};

const value_name lmp_sdh_transparency_flag_names[] = {
    {1, "Path/VC Overhead Transparency Supported"},
    {2, "Line/MS Overhead Transparency Supported"},
    {4, "Section/RS Overhead Transparency Supported"},
    {0, nullptr},
};

const value_name lmp_contiguous_concat_flag_names[] = {
    {1, "Contiguous Concatenation Types Supported"},
    {0, nullptr},
};

const value_name lmp_network_transparency_flag_names[] = {
    {1, "Standard SOH/RSOH Transparency Supported"},
    {2, "Standard LOH/MSOH Transparency Supported"},
    {0, nullptr},
};

const value_name lmp_tcm_flag_names[] = {
    {1, "Transparent Tandem Connection Monitoring Supported"},
    {0, nullptr},
};

const value_name lmp_diversity_flag_names[] = {
    {1, "Node Diversity Supported"},
    {2, "Link Diversity Supported"},
    {4, "SRLG Diversity Supported"},
    {0, nullptr},
};

const value_name lmp_data_link_subobject_names[] = {
    {1, "Interface Switching Type"},
    {2, "Wavelength"},
    {0, nullptr},
};

const value_name lmp_link_type_names[] = {
    {5, "SDH ITU-T G.707"},
    {6, "SONET ANSI T1.105"},
    {0, nullptr},
};

const value_name lmp_sdh_signal_type_names[] = {
    {5, "VC-3"},    {6, "VC-4"},    {7, "STM-0"},    {8, "STM-1"}, {9, "STM-4"},
    {10, "STM-16"}, {11, "STM-64"}, {12, "STM-256"}, {0, nullptr},
};

const value_name lmp_sonet_signal_type_names[] = {
    {5, "STS-1 SPE"}, {6, "STS-3c SPE"}, {7, "STS-1"},    {8, "STM-3"}, {9, "STM-12"},
    {10, "STM-48"},   {11, "STM-192"},   {12, "STM-768"}, {0, nullptr},
};

// How an object body ended.
enum class body_outcome { decoded, wrong_length, hex_dump };

// The body is captured whole: a printer's reads fail only past its declared end.
using object_printer = body_outcome (*)(dissect_context* ctx, uint8_t c_type, pdu_span body);

// The body's bytes when it declares exactly n, else null: each C-type has
// one size.
const uint8_t* body_of_size(dissect_context* ctx, pdu_span body, uint32_t n)
{
    return body.left == n ? body.take(ctx, n) : nullptr;
}

// Prints one 32-bit number in decimal and hex after a label.
void number_line(dissect_context* ctx, const char* format, const uint8_t* p)
{
    const uint32_t value = fetch_be_u32(ctx, p);
    ctx->print(ctx, format, value, value);
}

void ipv4_line(dissect_context* ctx, const char* format, const uint8_t* p)
{
    ctx->print(ctx, format, fetch_ipaddr_string(ctx, p), fetch_be_u32(ctx, p));
}

void ipv6_line(dissect_context* ctx, const char* format, const uint8_t* p)
{
    ctx->print(ctx, format, fetch_ip6addr_string(ctx, p), fetch_be_u32(ctx, p));
}

body_outcome control_channel_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1 && c_type != 2)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 4);
    if (b == nullptr)
        return body_outcome::wrong_length;
    number_line(ctx, "\n\t    Control Channel ID: %u (0x%08x)", b);
    return body_outcome::decoded;
}

body_outcome node_id_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1 && c_type != 2)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 4);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ipv4_line(ctx, "\n\t    Node ID: %s (0x%08x)", b);
    return body_outcome::decoded;
}

body_outcome link_id_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    switch (c_type) {
    case 1:
    case 2: {
        const uint8_t* b = body_of_size(ctx, body, 4);
        if (b == nullptr)
            return body_outcome::wrong_length;
        ipv4_line(ctx, "\n\t    IPv4 Link ID: %s (0x%08x)", b);
        return body_outcome::decoded;
    }
    case 3:
    case 4: {
        const uint8_t* b = body_of_size(ctx, body, 16);
        if (b == nullptr)
            return body_outcome::wrong_length;
        ipv6_line(ctx, "\n\t    IPv6 Link ID: %s (0x%08x)", b);
        return body_outcome::decoded;
    }
    case 5:
    case 6: {
        const uint8_t* b = body_of_size(ctx, body, 4);
        if (b == nullptr)
            return body_outcome::wrong_length;
        number_line(ctx, "\n\t    Link ID: %u (0x%08x)", b);
        return body_outcome::decoded;
    }
    default:
        return body_outcome::hex_dump;
    }
}

body_outcome message_id_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1 && c_type != 2)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 4);
    if (b == nullptr)
        return body_outcome::wrong_length;
    number_line(ctx, c_type == 1 ? "\n\t    Message ID: %u (0x%08x)" : "\n\t    Message ID Ack: %u (0x%08x)", b);
    return body_outcome::decoded;
}

body_outcome configuration_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 4);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ctx->print(ctx, "\n\t    Hello Interval: %u\n\t    Hello Dead Interval: %u", fetch_be_u16(ctx, b),
               fetch_be_u16(ctx, b + 2));
    return body_outcome::decoded;
}

body_outcome hello_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 8);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ctx->print(ctx, "\n\t    Tx Seq: %u, Rx Seq: %u", fetch_be_u32(ctx, b), fetch_be_u32(ctx, b + 4));
    return body_outcome::decoded;
}

body_outcome verify_begin_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 20);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ctx->print(ctx, "\n\t    Flags: %s", flag_names_string(lmp_begin_verify_flag_names, "none", fetch_be_u16(ctx, b)));
    ctx->print(ctx, "\n\t    Verify Interval: %u", fetch_be_u16(ctx, b + 2));
    ctx->print(ctx, "\n\t    Data links: %u", fetch_be_u32(ctx, b + 4));
    ctx->print(ctx, "\n\t    Encoding type: %s",
               value_name_string(gmpls_encoding_names, "Unknown", fetch_u8(ctx, b + 8)));
    const uint16_t mechanism = fetch_be_u16(ctx, b + 10);
    ctx->print(ctx, "\n\t    Verify Transport Mechanism: %u (0x%x)%s", mechanism, mechanism,
               (mechanism & 0x8000) ? " (Payload test messages capable)" : "");
    ctx->print(ctx, "\n\t    Transmission Rate: %.3f Mbps", static_cast<double>(fetch_bandwidth_mbps(ctx, b + 12)));
    ctx->print(ctx, "\n\t    Wavelength: %u", fetch_be_u32(ctx, b + 16));
    return body_outcome::decoded;
}

body_outcome verify_begin_ack_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 4);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ctx->print(ctx, "\n\t    Verify Dead Interval: %u\n\t    Verify Transport Response: %u", fetch_be_u16(ctx, b),
               fetch_be_u16(ctx, b + 2));
    return body_outcome::decoded;
}

body_outcome verify_id_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 4);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ctx->print(ctx, "\n\t    Verify ID: %u", fetch_be_u32(ctx, b));
    return body_outcome::decoded;
}

// The local and remote identifiers of a TE or data link, by C-type: IPv4,
// IPv6 or unnumbered.
struct link_id_formats {
    const char* local_address;
    const char* remote_address;
    const char* local_number;
    const char* remote_number;
};

constexpr link_id_formats te_link_formats = {
    "\n\t    Local Link-ID: %s (0x%08x)", "\n\t    Remote Link-ID: %s (0x%08x)", "\n\t    Local Link-ID: %u (0x%08x)",
    "\n\t    Remote Link-ID: %u (0x%08x)"};
constexpr link_id_formats data_link_formats = {
    "\n\t    Local Interface ID: %s (0x%08x)", "\n\t    Remote Interface ID: %s (0x%08x)",
    "\n\t    Local Interface ID: %u (0x%08x)", "\n\t    Remote Interface ID: %u (0x%08x)"};

void link_ids_print(dissect_context* ctx, uint8_t c_type, const uint8_t* b, const link_id_formats& f)
{
    if (c_type == 1) {
        ipv4_line(ctx, f.local_address, b + 4);
        ipv4_line(ctx, f.remote_address, b + 8);
    } else if (c_type == 2) {
        ipv6_line(ctx, f.local_address, b + 4);
        ipv6_line(ctx, f.remote_address, b + 20);
    } else {
        number_line(ctx, f.local_number, b + 4);
        number_line(ctx, f.remote_number, b + 8);
    }
}

body_outcome te_link_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type < 1 || c_type > 3)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, c_type == 2 ? 36 : 12);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ctx->print(ctx, "\n\t    Flags: [%s]", flag_names_string(lmp_te_link_flag_names, "none", fetch_u8(ctx, b)));
    link_ids_print(ctx, c_type, b, te_link_formats);
    return body_outcome::decoded;
}

body_outcome data_link_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type < 1 || c_type > 3)
        return body_outcome::hex_dump;
    const uint8_t* b = body.take(ctx, c_type == 2 ? 36 : 12);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ctx->print(ctx, "\n\t    Flags: [%s]", flag_names_string(lmp_data_link_flag_names, "none", fetch_u8(ctx, b)));
    link_ids_print(ctx, c_type, b, data_link_formats);
    const int hex_dump = lmp_data_link_subobjects_print(ctx, body);
    return hex_dump ? body_outcome::hex_dump : body_outcome::decoded;
}

// An interface ID of a channel-status entry, by C-type.
void interface_id_print(dissect_context* ctx, uint8_t c_type, const uint8_t* p)
{
    if (c_type == 1)
        ipv4_line(ctx, "\n\t    Interface ID: %s (0x%08x)", p);
    else if (c_type == 2)
        ipv6_line(ctx, "\n\t    Interface ID: %s (0x%08x)", p);
    else
        number_line(ctx, "\n\t    Interface ID: %u (0x%08x)", p);
}

body_outcome channel_status_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type < 1 || c_type > 3)
        return body_outcome::hex_dump;
    const uint32_t id_length = c_type == 2 ? 16 : 4;
    while (const uint8_t* entry = body.take(ctx, id_length + 4)) {
        interface_id_print(ctx, c_type, entry);
        const uint32_t status = fetch_be_u32(ctx, entry + id_length);
        ctx->print(ctx, "\n\t\t    Active: %s (%u)", (status >> 31) ? "Allocated" : "Non-allocated", status >> 31);
        ctx->print(ctx, "\n\t\t    Direction: %s (%u)", ((status >> 30) & 1) ? "Transmit" : "Receive",
                   (status >> 30) & 1);
        ctx->print(ctx, "\n\t\t    Channel Status: %s (%u)",
                   value_name_string(lmp_channel_status_names, "Unknown", status & 0x3fffffff), status & 0x3fffffff);
    }
    return body_outcome::decoded;
}

body_outcome channel_status_request_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type < 1 || c_type > 3)
        return body_outcome::hex_dump;
    const uint32_t id_length = c_type == 2 ? 16 : 4;
    while (const uint8_t* id = body.take(ctx, id_length))
        interface_id_print(ctx, c_type, id);
    return body_outcome::decoded;
}

body_outcome error_code_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    if (c_type != 1 && c_type != 2)
        return body_outcome::hex_dump;
    const uint8_t* b = body_of_size(ctx, body, 4);
    if (b == nullptr)
        return body_outcome::wrong_length;
    ctx->print(ctx, "\n\t    Error Code: %s",
               flag_names_string(c_type == 1 ? lmp_verify_error_names : lmp_link_summary_error_names, "none",
                                 fetch_be_u32(ctx, b)));
    return body_outcome::decoded;
}

body_outcome service_config_print(dissect_context* ctx, uint8_t c_type, pdu_span body)
{
    switch (c_type) {
    case 1: {
        const uint8_t* b = body_of_size(ctx, body, 4);
        if (b == nullptr)
            return body_outcome::wrong_length;
        ctx->print(ctx, "\n\t Flags: %s", flag_names_string(lmp_service_config_flag_names, "none", fetch_u8(ctx, b)));
        ctx->print(ctx, "\n\t  UNI Version: %u", fetch_u8(ctx, b + 1));
        return body_outcome::decoded;
    }
    case 2: {
        const uint8_t* b = body_of_size(ctx, body, 16);
        if (b == nullptr)
            return body_outcome::wrong_length;
        const uint8_t link_type = fetch_u8(ctx, b);
        const uint8_t signal_type = fetch_u8(ctx, b + 1);
        ctx->print(ctx, "\n\t Link Type: %s (%u)", value_name_string(lmp_link_type_names, "Unknown", link_type),
                   link_type);
        if (link_type == 5 || link_type == 6)
            ctx->print(ctx, "\n\t Signal Type: %s (%u)",
                       value_name_string(link_type == 5 ? lmp_sdh_signal_type_names : lmp_sonet_signal_type_names,
                                         "Unknown", signal_type),
                       signal_type);
        ctx->print(ctx, "\n\t Transparency: %s",
                   flag_names_string(lmp_sdh_transparency_flag_names, "none", fetch_u8(ctx, b + 2)));
        ctx->print(ctx, "\n\t Contiguous Concatenation Types: %s",
                   flag_names_string(lmp_contiguous_concat_flag_names, "none", fetch_u8(ctx, b + 3)));
        ctx->print(ctx, "\n\t Minimum NCC: %u", fetch_be_u16(ctx, b + 4));
        ctx->print(ctx, "\n\t Maximum NCC: %u", fetch_be_u16(ctx, b + 6));
        ctx->print(ctx, "\n\t Minimum NVC:%u", fetch_be_u16(ctx, b + 8));
        ctx->print(ctx, "\n\t Maximum NVC:%u", fetch_be_u16(ctx, b + 10));
        ipv4_line(ctx, "\n\t    Local Interface ID: %s (0x%08x)", b + 12);
        return body_outcome::decoded;
    }
    case 3: {
        const uint8_t* b = body_of_size(ctx, body, 8);
        if (b == nullptr)
            return body_outcome::wrong_length;
        ctx->print(ctx, "\n\t Transparency Flags: %s",
                   flag_names_string(lmp_network_transparency_flag_names, "none", fetch_be_u32(ctx, b)));
        ctx->print(ctx, "\n\t TCM Monitoring Flags: %s",
                   flag_names_string(lmp_tcm_flag_names, "none", fetch_u8(ctx, b + 7)));
        return body_outcome::decoded;
    }
    case 4: {
        const uint8_t* b = body_of_size(ctx, body, 4);
        if (b == nullptr)
            return body_outcome::wrong_length;
        ctx->print(ctx, "\n\t Diversity: Flags: %s",
                   flag_names_string(lmp_diversity_flag_names, "none", fetch_u8(ctx, b + 3)));
        return body_outcome::decoded;
    }
    default:
        return body_outcome::hex_dump;
    }
}

struct object_row {
    uint8_t class_num;
    object_printer print;
};

constexpr object_row object_rows[] = {
    {1, control_channel_print},
    {2, node_id_print},
    {3, link_id_print},
    {4, link_id_print},
    {5, message_id_print},
    {6, configuration_print},
    {7, hello_print},
    {8, verify_begin_print},
    {9, verify_begin_ack_print},
    {10, verify_id_print},
    {11, te_link_print},
    {12, data_link_print},
    {13, channel_status_print},
    {14, channel_status_request_print},
    {20, error_code_print},
    {51, service_config_print},
};

object_printer find_object_printer(uint8_t class_num)
{
    for (const object_row& row : object_rows)
        if (row.class_num == class_num)
            return row.print;
    return nullptr;
}

} // namespace

static int lmp_data_link_subobjects_print_body(dissect_context* ctx, pdu_span subobjects)
{
    int hex_dump = 0;
    pdu_span subobject;
    while (subobjects.left > 0 && !hex_dump) {
        // The header is read before its length is held to the object's;
        // the object's length, a multiple of 4, always leaves room for it.
        const uint8_t* p = subobjects.p;
        const uint8_t type = fetch_u8(ctx, p);
        const uint32_t length = fetch_u8(ctx, p + 1);
        ctx->print(ctx, "\n\t    Subobject, Type: %s (%u), Length: %u",
                   value_name_string(lmp_data_link_subobject_names, "Unknown", type), type,
                   static_cast<unsigned>(length));
        if (length < 4) {
            ctx->print(ctx, " (too short)");
            break;
        }
        if (length % 4 != 0) {
            ctx->print(ctx, " (not a multiple of 4)");
            break;
        }
        if (!subobjects.sub(length, &subobject)) {
            ctx->print(ctx, " (goes past the end of the object)");
            break;
        }
        if (type != 1 && type != 2) {
            hex_dump = 1;
            break;
        }
        // A subobject too short for its type's values is as short as one
        // below 4: nothing of it is read from the subobject after it.
        const uint8_t* v = subobject.take(ctx, type == 1 ? 12 : 8);
        if (v == nullptr) {
            ctx->print(ctx, " (too short)");
            break;
        }
        if (type == 1) {
            ctx->print(ctx, "\n\t      Switching Type: %s (%u)",
                       value_name_string(gmpls_switch_cap_names, "Unknown", v[2]), v[2]);
            ctx->print(ctx, "\n\t      Encoding Type: %s (%u)",
                       value_name_string(gmpls_encoding_names, "Unknown", v[3]), v[3]);
            ctx->print(ctx, "\n\t      Min Reservable Bandwidth: %.3f Mbps",
                       static_cast<double>(fetch_bandwidth_mbps(ctx, v + 4)));
            ctx->print(ctx, "\n\t      Max Reservable Bandwidth: %.3f Mbps",
                       static_cast<double>(fetch_bandwidth_mbps(ctx, v + 8)));
        } else {
            ctx->print(ctx, "\n\t      Wavelength: %u", load_be_u32(v + 4));
        }
    }
    return hex_dump;
}

int lmp_data_link_subobjects_print(dissect_context* ctx, pdu_span subobjects)
{
    return print_nested(ctx, [&] { return lmp_data_link_subobjects_print_body(ctx, subobjects); });
}

void lmp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "lmp";
    field_require(ctx, p, 8);
    const uint32_t version = p[0] >> 4;
    if (version != 1) {
        ctx->print(ctx, "LMP version %u packet not supported", version);
        return;
    }
    const uint8_t type = p[3];
    if (ctx->options.verbose < 1) {
        ctx->print(ctx, "LMPv%u %s Message, length: %u", version,
                   value_name_string(lmp_message_type_names, "unknown (%u)", type), length);
        return;
    }
    uint32_t lmp_length = load_be_u16(p + 4);
    ctx->print(ctx, "\n\tLMPv%u, msg-type: %s, Flags: [%s], length: %u", version,
               value_name_string(lmp_message_type_names, "unknown, type: %u", type),
               flag_names_string(lmp_header_flag_names, "none", p[2]), lmp_length);
    if (lmp_length < 8) {
        ctx->print(ctx, " (too short)");
        return;
    }
    if (length < lmp_length) {
        ctx->print(ctx, " (too long)");
        lmp_length = length;
        // A payload shorter than the header leaves no objects area.
        if (lmp_length < 8)
            return;
    }
    pdu_span objects{p + 8, lmp_length - 8};
    pdu_span object;
    while (objects.left != 0) {
        // A header the objects area cuts short is not read from the bytes
        // after the message.
        pdu_span header = objects;
        const uint8_t* obj = header.take(ctx, 4);
        if (obj == nullptr) {
            print_invalid_marker(ctx);
            return;
        }
        const uint8_t c_type = obj[0] & 0x7f;
        const bool negotiable = (obj[0] & 0x80) != 0;
        const uint8_t class_num = obj[1];
        const uint32_t object_length = load_be_u16(obj + 2);
        ctx->print(ctx, "\n\t  %s Object (%u), Class-Type: %s (%u) Flags: [%snegotiable], length: %u",
                   value_name_string(lmp_object_class_names, "Unknown", class_num), class_num,
                   value_name_string(lmp_class_type_names, "Unknown", uint32_t{class_num} << 8 | c_type), c_type,
                   negotiable ? "" : "non-", object_length);
        if (object_length < 4) {
            ctx->print(ctx, " (too short)");
            return;
        }
        if (object_length % 4 != 0) {
            ctx->print(ctx, " (not a multiple of 4)");
            return;
        }
        // The capture is asked before the object is held to the message: a
        // cut object within the message ends with the marker, one running
        // past the message's end is invalid and its body is not read.
        if (!objects.sub(object_length, &object)) {
            field_require(ctx, obj, objects.left);
            ctx->print(ctx, " [remaining objects length %u < %u]", objects.left, object_length);
            print_invalid_marker(ctx);
            return;
        }
        field_require(ctx, obj, object_length);
        const pdu_span body{obj + 4, object_length - 4};
        bool hex_dump = false;
        if (object_printer print = find_object_printer(class_num)) {
            switch (print(ctx, c_type, body)) {
            case body_outcome::decoded:
                break;
            case body_outcome::wrong_length:
                ctx->print(ctx, " (not correct for object)");
                break;
            case body_outcome::hex_dump:
                hex_dump = true;
                break;
            }
        } else if (ctx->options.verbose == 1) {
            print_unknown_data(ctx, body.p, "\n\t    ", body.left);
        }
        if (ctx->options.verbose >= 2 || hex_dump)
            print_unknown_data(ctx, body.p, "\n\t    ", body.left);
    }
}
