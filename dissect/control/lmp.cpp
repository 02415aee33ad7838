// LMP, the GMPLS link management protocol, with its service-discovery
// objects.

#include "dissect/control/lmp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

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

// An identifier of an object: a number, an IPv4 or an IPv6 address, each
// printed with its first word in hex.
enum class id_kind : uint8_t { number, ipv4, ipv6 };

constexpr uint32_t id_size(id_kind kind)
{
    return kind == id_kind::ipv6 ? 16 : 4;
}

// `side` is "Local ", "Remote " or empty.
void id_line(dissect_context* ctx, const char* side, const char* label, id_kind kind, const uint8_t* p)
{
    const uint32_t word = load_be_u32(p);
    if (kind == id_kind::number)
        ctx->print(ctx, "\n\t    %s%s: %u (0x%08x)", side, label, word, word);
    else
        ctx->print(ctx, "\n\t    %s%s: %s (0x%08x)", side, label,
                   kind == id_kind::ipv4 ? ipaddr_string(ctx, p) : ip6addr_string(ctx, p), word);
}

// A body holds exactly its row's length, or at least it where a list follows.
enum class body_length : uint8_t { exactly, at_least };

struct object_row;

// Given a body of a length its row allows, captured whole: reads fail only
// past its declared end. True asks for the body's hex dump.
using object_printer = bool (*)(dissect_context* ctx, const object_row& row, pdu_span body);

// One row per class and C-type; `id` and `label` are for the printers of
// identifiers.
struct object_row {
    uint8_t class_num;
    uint8_t c_type;
    const char* c_type_name;
    uint8_t length;
    body_length rule;
    object_printer print;
    id_kind id = id_kind::number;
    const char* label = nullptr;
};

bool id_print(dissect_context* ctx, const object_row& row, pdu_span body)
{
    id_line(ctx, "", row.label, row.id, body.p);
    return false;
}

bool configuration_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    const uint8_t* b = body.p;
    ctx->print(ctx, "\n\t    Hello Interval: %u\n\t    Hello Dead Interval: %u", load_be_u16(b), load_be_u16(b + 2));
    return false;
}

bool hello_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    const uint8_t* b = body.p;
    ctx->print(ctx, "\n\t    Tx Seq: %u, Rx Seq: %u", load_be_u32(b), load_be_u32(b + 4));
    return false;
}

bool verify_begin_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    const uint8_t* b = body.p;
    ctx->print(ctx, "\n\t    Flags: %s", flag_names_string(lmp_begin_verify_flag_names, "none", load_be_u16(b)));
    ctx->print(ctx, "\n\t    Verify Interval: %u", load_be_u16(b + 2));
    ctx->print(ctx, "\n\t    Data links: %u", load_be_u32(b + 4));
    ctx->print(ctx, "\n\t    Encoding type: %s", value_name_string(gmpls_encoding_names, "Unknown", b[8]));
    const uint16_t mechanism = load_be_u16(b + 10);
    ctx->print(ctx, "\n\t    Verify Transport Mechanism: %u (0x%x)%s", mechanism, mechanism,
               (mechanism & 0x8000) ? " (Payload test messages capable)" : "");
    ctx->print(ctx, "\n\t    Transmission Rate: %.3f Mbps", static_cast<double>(load_bandwidth_mbps(b + 12)));
    ctx->print(ctx, "\n\t    Wavelength: %u", load_be_u32(b + 16));
    return false;
}

bool verify_begin_ack_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    const uint8_t* b = body.p;
    ctx->print(ctx, "\n\t    Verify Dead Interval: %u\n\t    Verify Transport Response: %u", load_be_u16(b),
               load_be_u16(b + 2));
    return false;
}

bool verify_id_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    ctx->print(ctx, "\n\t    Verify ID: %u", load_be_u32(body.p));
    return false;
}

// The flags, then the local and remote identifiers, of a TE or data link.
void link_print(dissect_context* ctx, const object_row& row, const value_name* flag_names, const uint8_t* b)
{
    ctx->print(ctx, "\n\t    Flags: [%s]", flag_names_string(flag_names, "none", b[0]));
    id_line(ctx, "Local ", row.label, row.id, b + 4);
    id_line(ctx, "Remote ", row.label, row.id, b + 4 + id_size(row.id));
}

bool te_link_print(dissect_context* ctx, const object_row& row, pdu_span body)
{
    link_print(ctx, row, lmp_te_link_flag_names, body.p);
    return false;
}

bool data_link_print(dissect_context* ctx, const object_row& row, pdu_span body)
{
    link_print(ctx, row, lmp_data_link_flag_names, body.p);
    // The row's length is the part before the subobjects.
    return body.skip(row.length) && lmp_data_link_subobjects_print(ctx, body) != 0;
}

// A trailing part too short for an entry is left unread.
bool channel_status_print(dissect_context* ctx, const object_row& row, pdu_span body)
{
    const uint32_t id_length = id_size(row.id);
    while (const uint8_t* entry = body.take(ctx, id_length + 4)) {
        id_line(ctx, "", row.label, row.id, entry);
        const uint32_t status = load_be_u32(entry + id_length);
        ctx->print(ctx, "\n\t\t    Active: %s (%u)", (status >> 31) ? "Allocated" : "Non-allocated", status >> 31);
        ctx->print(ctx, "\n\t\t    Direction: %s (%u)", ((status >> 30) & 1) ? "Transmit" : "Receive",
                   (status >> 30) & 1);
        ctx->print(ctx, "\n\t\t    Channel Status: %s (%u)",
                   value_name_string(lmp_channel_status_names, "Unknown", status & 0x3fffffff), status & 0x3fffffff);
    }
    return false;
}

bool channel_status_request_print(dissect_context* ctx, const object_row& row, pdu_span body)
{
    while (const uint8_t* id = body.take(ctx, id_size(row.id)))
        id_line(ctx, "", row.label, row.id, id);
    return false;
}

void error_code_line(dissect_context* ctx, const value_name* names, const uint8_t* b)
{
    ctx->print(ctx, "\n\t    Error Code: %s", flag_names_string(names, "none", load_be_u32(b)));
}

bool verify_error_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    error_code_line(ctx, lmp_verify_error_names, body.p);
    return false;
}

bool link_summary_error_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    error_code_line(ctx, lmp_link_summary_error_names, body.p);
    return false;
}

bool service_flags_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    const uint8_t* b = body.p;
    ctx->print(ctx, "\n\t Flags: %s", flag_names_string(lmp_service_config_flag_names, "none", b[0]));
    ctx->print(ctx, "\n\t  UNI Version: %u", b[1]);
    return false;
}

bool sonet_sdh_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    const uint8_t* b = body.p;
    const uint8_t link_type = b[0];
    const uint8_t signal_type = b[1];
    ctx->print(ctx, "\n\t Link Type: %s (%u)", value_name_string(lmp_link_type_names, "Unknown", link_type), link_type);
    if (link_type == 5 || link_type == 6)
        ctx->print(ctx, "\n\t Signal Type: %s (%u)",
                   value_name_string(link_type == 5 ? lmp_sdh_signal_type_names : lmp_sonet_signal_type_names,
                                     "Unknown", signal_type),
                   signal_type);
    ctx->print(ctx, "\n\t Transparency: %s", flag_names_string(lmp_sdh_transparency_flag_names, "none", b[2]));
    ctx->print(ctx, "\n\t Contiguous Concatenation Types: %s",
               flag_names_string(lmp_contiguous_concat_flag_names, "none", b[3]));
    ctx->print(ctx, "\n\t Minimum NCC: %u", load_be_u16(b + 4));
    ctx->print(ctx, "\n\t Maximum NCC: %u", load_be_u16(b + 6));
    ctx->print(ctx, "\n\t Minimum NVC:%u", load_be_u16(b + 8));
    ctx->print(ctx, "\n\t Maximum NVC:%u", load_be_u16(b + 10));
    id_line(ctx, "Local ", "Interface ID", id_kind::ipv4, b + 12);
    return false;
}

bool network_transparency_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    const uint8_t* b = body.p;
    ctx->print(ctx, "\n\t Transparency Flags: %s",
               flag_names_string(lmp_network_transparency_flag_names, "none", load_be_u32(b)));
    ctx->print(ctx, "\n\t TCM Monitoring Flags: %s", flag_names_string(lmp_tcm_flag_names, "none", b[7]));
    return false;
}

bool diversity_print(dissect_context* ctx, const object_row&, pdu_span body)
{
    ctx->print(ctx, "\n\t Diversity: Flags: %s", flag_names_string(lmp_diversity_flag_names, "none", body.p[3]));
    return false;
}

using enum id_kind;
using enum body_length;

constexpr object_row object_rows[] = {
    {1, 1, "Local", 4, exactly, id_print, number, "Control Channel ID"},
    {1, 2, "Remote", 4, exactly, id_print, number, "Control Channel ID"},
    {2, 1, "Local", 4, exactly, id_print, ipv4, "Node ID"},
    {2, 2, "Remote", 4, exactly, id_print, ipv4, "Node ID"},
    // Link ID and Interface ID objects print alike.
    {3, 1, "IPv4 Local", 4, exactly, id_print, ipv4, "IPv4 Link ID"},
    {3, 2, "IPv4 Remote", 4, exactly, id_print, ipv4, "IPv4 Link ID"},
    {3, 3, "IPv6 Local", 16, exactly, id_print, ipv6, "IPv6 Link ID"},
    {3, 4, "IPv6 Remote", 16, exactly, id_print, ipv6, "IPv6 Link ID"},
    {3, 5, "Unnumbered Local", 4, exactly, id_print, number, "Link ID"},
    {3, 6, "Unnumbered Remote", 4, exactly, id_print, number, "Link ID"},
    {4, 1, "IPv4 Local", 4, exactly, id_print, ipv4, "IPv4 Link ID"},
    {4, 2, "IPv4 Remote", 4, exactly, id_print, ipv4, "IPv4 Link ID"},
    {4, 3, "IPv6 Local", 16, exactly, id_print, ipv6, "IPv6 Link ID"},
    {4, 4, "IPv6 Remote", 16, exactly, id_print, ipv6, "IPv6 Link ID"},
    {4, 5, "Unnumbered Local", 4, exactly, id_print, number, "Link ID"},
    {4, 6, "Unnumbered Remote", 4, exactly, id_print, number, "Link ID"},
    {5, 1, "1", 4, exactly, id_print, number, "Message ID"},
    {5, 2, "2", 4, exactly, id_print, number, "Message ID Ack"},
    {6, 1, "1", 4, exactly, configuration_print},
    {7, 1, "1", 8, exactly, hello_print},
    {8, 1, "1", 20, exactly, verify_begin_print},
    {9, 1, "1", 4, exactly, verify_begin_ack_print},
    {10, 1, "1", 4, exactly, verify_id_print},
    {11, 1, "IPv4", 12, exactly, te_link_print, ipv4, "Link-ID"},
    {11, 2, "IPv6", 36, exactly, te_link_print, ipv6, "Link-ID"},
    {11, 3, "Unnumbered", 12, exactly, te_link_print, number, "Link-ID"},
    {12, 1, "IPv4", 12, at_least, data_link_print, ipv4, "Interface ID"},
    {12, 2, "IPv6", 36, at_least, data_link_print, ipv6, "Interface ID"},
    {12, 3, "Unnumbered", 12, at_least, data_link_print, number, "Interface ID"},
    {13, 1, "IPv4", 0, at_least, channel_status_print, ipv4, "Interface ID"},
    {13, 2, "IPv6", 0, at_least, channel_status_print, ipv6, "Interface ID"},
    {13, 3, "Unnumbered", 0, at_least, channel_status_print, number, "Interface ID"},
    {14, 1, "IPv4", 0, at_least, channel_status_request_print, ipv4, "Interface ID"},
    {14, 2, "IPv6", 0, at_least, channel_status_request_print, ipv6, "Interface ID"},
    {14, 3, "Unnumbered", 0, at_least, channel_status_request_print, number, "Interface ID"},
    {20, 1, "1", 4, exactly, verify_error_print},
    {20, 2, "2", 4, exactly, link_summary_error_print},
    {51, 1, "1", 4, exactly, service_flags_print},
    {51, 2, "2", 16, exactly, sonet_sdh_print},
    {51, 3, "3", 8, exactly, network_transparency_print},
    {51, 4, "4", 4, exactly, diversity_print},
};

const object_row* find_object_row(uint8_t class_num, uint8_t c_type)
{
    for (const object_row& row : object_rows)
        if (row.class_num == class_num && row.c_type == c_type)
            return &row;
    return nullptr;
}

int lmp_data_link_subobjects_print_body(dissect_context* ctx, pdu_span subobjects)
{
    int hex_dump = 0;
    pdu_span subobject;
    while (subobjects.left > 0 && !hex_dump) {
        // The header is read before its length is held to the object's;
        // the object's length, a multiple of 4, always leaves room for it.
        const uint8_t* p = subobjects.at(ctx, 0, 2);
        const uint8_t type = p[0];
        const uint32_t length = p[1];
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
                       static_cast<double>(load_bandwidth_mbps(v + 4)));
            ctx->print(ctx, "\n\t      Max Reservable Bandwidth: %.3f Mbps",
                       static_cast<double>(load_bandwidth_mbps(v + 8)));
        } else {
            ctx->print(ctx, "\n\t      Wavelength: %u", load_be_u32(v + 4));
        }
    }
    return hex_dump;
}

} // namespace

int lmp_data_link_subobjects_print(dissect_context* ctx, pdu_span subobjects)
{
    return print_nested(ctx, [&] { return lmp_data_link_subobjects_print_body(ctx, subobjects); });
}

void lmp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "lmp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    // A payload shorter than the header is not read past its end.
    if (!pdu.has(ctx, 8))
        return print_invalid_marker(ctx);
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
        const object_row* row = find_object_row(class_num, c_type);
        ctx->print(ctx, "\n\t  %s Object (%u), Class-Type: %s (%u) Flags: [%snegotiable], length: %u",
                   value_name_string(lmp_object_class_names, "Unknown", class_num), class_num,
                   row != nullptr ? row->c_type_name : "Unknown", c_type, negotiable ? "" : "non-", object_length);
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
        // An object of no row is dumped whatever the verbosity.
        bool hex_dump = row == nullptr || ctx->options.verbose >= 2;
        if (row != nullptr) {
            if (row->rule == body_length::exactly ? body.left != row->length : body.left < row->length)
                ctx->print(ctx, " (not correct for object)");
            else if (row->print(ctx, *row, body))
                hex_dump = true;
        }
        if (hex_dump)
            print_unknown_data(ctx, body.p, "\n\t    ", body.left);
    }
}
