// BGP-4 over TCP port 179: the marker walk over the messages of a segment,
// the message header, OPEN with its capabilities, NOTIFICATION and
// ROUTE-REFRESH. UPDATE lives in bgp_update.cpp.
#include "dissect/routing/bgp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/routing/bgp_internal.h"
#include "dissect/routing/bgp_prefix.h"

namespace
{

constexpr uint32_t header_size = 19;
constexpr uint32_t marker_size = 16;
constexpr uint32_t open_size = 29;

constexpr value_name bgp_message_type_names[] = {
    {1, "Open"}, {2, "Update"}, {3, "Notification"}, {4, "Keepalive"}, {5, "Route Refresh"}, {0, nullptr},
};

constexpr value_name bgp_open_option_names[] = {
    {1, "Authentication Information"},
    {2, "Capabilities Advertisement"},
    {0, nullptr},
};

constexpr value_name bgp_capability_names[] = {
    {1, "Multiprotocol Extensions"},
    {2, "Route Refresh"},
    {3, "Cooperative Route Filtering"},
    {4, "Multiple Routes to a Destination"},
    {5, "Extended Next Hop Encoding"},
    {8, "Multiple Labels"},
    {64, "Graceful Restart"},
    {65, "32-Bit AS Number"},
    {67, "Dynamic Capability"},
    {68, "Multisession BGP"},
    {69, "Multiple Paths"},
    {70, "Enhanced Route Refresh"},
    {71, "Long-lived Graceful Restart"},
    {128, "Route Refresh (Cisco)"},
    {0, nullptr},
};

constexpr value_name add_path_direction_names[] = {{1, "Receive"}, {2, "Send"}, {3, "Both"}, {0, nullptr}};

constexpr value_name bgp_notify_error_names[] = {
    {1, "Message Header Error"},       {2, "OPEN Message Error"},
    {3, "UPDATE Message Error"},       {4, "Hold Timer Expired"},
    {5, "Finite State Machine Error"}, {6, "Cease"},
    {7, "Capability Message Error"},   {0, nullptr},
};

constexpr value_name bgp_header_error_subcode_names[] = {
    {1, "Connection Not Synchronized"},
    {2, "Bad Message Length"},
    {3, "Bad Message Type"},
    {0, nullptr},
};

constexpr value_name bgp_open_error_subcode_names[] = {
    {1, "Unsupported Version Number"}, {2, "Bad Peer AS"},
    {3, "Bad BGP Identifier"},         {4, "Unsupported Optional Parameter"},
    {5, "Authentication Failure"},     {6, "Unacceptable Hold Time"},
    {7, "Capability Message Error"},   {0, nullptr},
};

constexpr value_name bgp_update_error_subcode_names[] = {
    {1, "Malformed Attribute List"},
    {2, "Unrecognized Well-known Attribute"},
    {3, "Missing Well-known Attribute"},
    {4, "Attribute Flags Error"},
    {5, "Attribute Length Error"},
    {6, "Invalid ORIGIN Attribute"},
    {7, "AS Routing Loop"},
    {8, "Invalid NEXT_HOP Attribute"},
    {9, "Optional Attribute Error"},
    {10, "Invalid Network Field"},
    {11, "Malformed AS_PATH"},
    {0, nullptr},
};

constexpr value_name bgp_fsm_error_subcode_names[] = {
    {0, "Unspecified Error"},
    {1, "In OpenSent State"},
    {2, "In OpenConfirm State"},
    {3, "In Established State"},
    {0, nullptr},
};

constexpr value_name bgp_cease_subcode_names[] = {
    {1, "Maximum Number of Prefixes Reached"},
    {2, "Administrative Shutdown"},
    {3, "Peer Unconfigured"},
    {4, "Administrative Reset"},
    {5, "Connection Rejected"},
    {6, "Other Configuration Change"},
    {7, "Connection Collision Resolution"},
    {0, nullptr},
};

constexpr value_name bgp_capability_error_subcode_names[] = {
    {1, "Invalid Action Value"},
    {2, "Invalid Capability Length"},
    {3, "Malformed Capability Value"},
    {4, "Unsupported Capability Code"},
    {0, nullptr},
};

// How a NOTIFICATION names its subcode, by error code; codes without a row
// print no subcode.
struct notify_subcode_row {
    uint8_t error_code;
    const value_name* names;
    const char* format;
};

constexpr notify_subcode_row notify_subcode_rows[] = {
    {1, bgp_header_error_subcode_names, ", subcode %s (%u)"},
    {2, bgp_open_error_subcode_names, ", subcode %s (%u)"},
    {3, bgp_update_error_subcode_names, ", subcode %s (%u)"},
    {5, bgp_fsm_error_subcode_names, " subcode %s (%u)"},
    {6, bgp_cease_subcode_names, ", subcode %s (%u)"},
    {7, bgp_capability_error_subcode_names, " subcode %s (%u)"},
};

const char* afi_name(uint16_t afi)
{
    return value_name_string(address_family_names, "Unknown", afi);
}
const char* safi_name(uint8_t safi)
{
    return value_name_string(bgp_safi_names, "Unknown", safi);
}

// Entries of AFI (2), SAFI (1) and one more byte, as long as 4 bytes remain;
// the line format takes the AFI, SAFI and the fourth byte's text.
template <typename Fourth>
void afi_safi_entries_print(dissect_context* ctx, pdu_span entries, const char* format, Fourth fourth)
{
    while (const uint8_t* entry = entries.take(ctx, 4)) {
        const uint16_t afi = load_be_u16(entry);
        const uint8_t safi = entry[2];
        ctx->print(ctx, format, afi_name(afi), afi, safi_name(safi), safi, fourth(entry[3]));
    }
}

// A capability value printer; false ends the whole capability list.
using capability_printer = bool (*)(dissect_context* ctx, pdu_span value);

// The first n bytes of the value, else " (too short, < n)" ends the list.
const uint8_t* take_at_least(dissect_context* ctx, pdu_span& value, uint32_t n)
{
    const uint8_t* fixed = value.take(ctx, n);
    if (fixed == nullptr)
        ctx->print(ctx, " (too short, < %u)", n);
    return fixed;
}

bool multiprotocol_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* v = take_at_least(ctx, value, 4);
    if (v == nullptr)
        return false;
    const uint16_t afi = load_be_u16(v);
    const uint8_t safi = v[3];
    ctx->print(ctx, "\n\t\tAFI %s (%u), SAFI %s (%u)", afi_name(afi), afi, safi_name(safi), safi);
    return true;
}

bool no_value_print(dissect_context*, pdu_span)
{
    return true;
}

bool multiple_labels_print(dissect_context* ctx, pdu_span value)
{
    afi_safi_entries_print(ctx, value, "\n\t\tAFI %s (%u), SAFI %s (%u), Count: %u",
                           [](uint8_t count) { return unsigned{count}; });
    return true;
}

bool graceful_restart_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* v = take_at_least(ctx, value, 2);
    if (v == nullptr)
        return false;
    const uint16_t word = load_be_u16(v);
    ctx->print(ctx, "\n\t\tRestart Flags: [%s], Restart Time %us", (word & 0x8000) ? "R" : "none", word & 0xfff);
    afi_safi_entries_print(ctx, value, "\n\t\t  AFI %s (%u), SAFI %s (%u), Forwarding state preserved: %s",
                           [](uint8_t flags) { return (flags & 0x80) ? "yes" : "no"; });
    return true;
}

bool as4_print(dissect_context* ctx, pdu_span value)
{
    char as_text[as_number_text_size];
    const uint8_t* v = take_at_least(ctx, value, 4);
    if (v == nullptr)
        return false;
    ctx->print(ctx, "\n\t\t 4 Byte AS %s", as_number_string(ctx, as_text, sizeof as_text, load_be_u32(v)));
    return true;
}

bool add_path_print(dissect_context* ctx, pdu_span value)
{
    if (value.left == 0) {
        ctx->print(ctx, " (bogus)");
        return true;
    }
    afi_safi_entries_print(ctx, value, "\n\t\tAFI %s (%u), SAFI %s (%u), Send/Receive: %s", [](uint8_t direction) {
        return value_name_string(add_path_direction_names, "Bogus (0x%02x)", direction);
    });
    if (value.left % 4 != 0)
        ctx->print(ctx, " (invalid)");
    return true;
}

struct capability_row {
    uint8_t code;
    capability_printer print;
};

constexpr capability_row capability_rows[] = {
    {1, multiprotocol_print}, {2, no_value_print},  {8, multiple_labels_print}, {64, graceful_restart_print},
    {65, as4_print},          {69, add_path_print}, {71, no_value_print},       {128, no_value_print},
};

bool capability_value_print(dissect_context* ctx, uint8_t code, pdu_span value)
{
    for (const capability_row& row : capability_rows)
        if (row.code == code)
            return row.print(ctx, value);
    ctx->print(ctx, "\n\t\tno decoder for Capability %u", code);
    if (ctx->options.verbose <= 1)
        print_unknown_data(ctx, value.p, "\n\t\t", value.left);
    return true;
}

} // namespace

// Each capability is held to the list: where the list ends before the
// capture, one that runs past it is invalid; where the capture ends first,
// it is cut.
void bgp_capability_list_print(dissect_context* ctx, pdu_span list)
{
    while (list.left > 0) {
        if (!list.has_or_mark(ctx, list.left < 2 ? list.left : 2))
            return;
        const uint8_t* capability = list.take(ctx, 2);
        if (capability == nullptr) {
            print_invalid_marker(ctx);
            return;
        }
        const uint8_t code = capability[0];
        const uint8_t cap_length = capability[1];
        ctx->print(ctx, "\n\t      %s (%u), length: %u", value_name_string(bgp_capability_names, "Unknown", code), code,
                   cap_length);
        if (!list.has_or_mark(ctx, cap_length < list.left ? cap_length : list.left))
            return;
        pdu_span value;
        if (!list.sub(cap_length, &value)) {
            print_invalid_marker(ctx);
            return;
        }
        if (!capability_value_print(ctx, code, value))
            return;
        if (ctx->options.verbose >= 2 && cap_length > 0)
            print_unknown_data(ctx, value.p, "\n\t\t", cap_length);
    }
}

void bgp_open_message_print(dissect_context* ctx, pdu_span message)
{
    char as_text[as_number_text_size];
    // The message is captured whole: only its length can end it early.
    const uint8_t* p = message.take(ctx, open_size);
    if (p == nullptr) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, "\n\t  Version %u, ", p[19]);
    ctx->print(ctx, "my AS %s, ", as_number_string(ctx, as_text, sizeof as_text, load_be_u16(p + 20)));
    ctx->print(ctx, "Holdtime %us, ", load_be_u16(p + 22));
    ctx->print(ctx, "ID %s", ipaddr_string(ctx, p + 24));
    const uint8_t options_length = p[28];
    ctx->print(ctx, "\n\t  Optional parameters, length: %u", options_length);

    // The message is captured whole. An option is held to the options'
    // length and to the message: one whose header the message leaves out is
    // invalid, one whose value runs past either goes past the options. The
    // options' span only counts: a header is read from the message even
    // where the options' length ends before it, but a length byte that lies
    // past the options' end is not printed.
    pdu_span options{message.p, options_length};
    while (options.left > 0) {
        const uint8_t* header = message.take(ctx, 2);
        if (header == nullptr) {
            print_invalid_marker(ctx);
            return;
        }
        const uint8_t type = header[0];
        const uint8_t option_length = header[1];
        const bool length_inside = options.left >= 2;
        pdu_span value;
        if (!length_inside || !options.skip(option_length + 2u) || !message.sub(option_length, &value)) {
            ctx->print(ctx, "\n\t     Option %u", type);
            if (length_inside)
                ctx->print(ctx, ", length: %u", option_length);
            ctx->print(ctx, ", goes past the end of the options");
            return;
        }
        ctx->print(ctx, "\n\t    Option %s (%u), length: %u", value_name_string(bgp_open_option_names, "Unknown", type),
                   type, option_length);
        if (type == 2)
            bgp_capability_list_print(ctx, value);
        else
            ctx->print(ctx, "\n\t      no decoder for option %u", type);
    }
}

void bgp_notification_message_print(dissect_context* ctx, pdu_span message)
{
    // The message is captured whole: only its length can end it early.
    const uint8_t* p = message.take(ctx, 21);
    if (p == nullptr) {
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t error = p[19];
    const uint8_t subcode = p[20];
    ctx->print(ctx, ", %s (%u)", value_name_string(bgp_notify_error_names, "Unknown Error", error), error);
    for (const notify_subcode_row& row : notify_subcode_rows)
        if (row.error_code == error)
            ctx->print(ctx, row.format, value_name_string(row.names, "Unknown", subcode), subcode);
    if (error != 6)
        return;

    // What follows the codes; captured whole, as the message is.
    pdu_span data = message;
    if (subcode == 1) {
        if (const uint8_t* limit = data.take(ctx, 7)) {
            const uint16_t afi = load_be_u16(limit);
            const uint8_t safi = limit[2];
            ctx->print(ctx, ", AFI %s (%u), SAFI %s (%u), Max Prefixes: %u", afi_name(afi), afi, safi_name(safi), safi,
                       load_be_u32(limit + 3));
        }
        return;
    }
    if (subcode != 2 && subcode != 4)
        return;
    // A bad text length leaves it to the data dump, its length byte and all.
    const pdu_span after_codes = data;
    uint8_t text_length;
    if (!data.read_u8(ctx, &text_length))
        return;
    pdu_span text;
    if (!data.sub(text_length, &text)) {
        ctx->print(ctx, ", invalid Shutdown Communication length");
        data = after_codes;
    } else if (text_length == 0) {
        ctx->print(ctx, ", empty Shutdown Communication");
    } else {
        ctx->print(ctx, ", Shutdown Communication (length: %u): \"", text_length);
        print_packet_text_until(ctx, text.p, text.left, nullptr);
        ctx->print(ctx, "\"");
    }
    if (data.left != 0) {
        ctx->print(ctx, ", Data: (length: %u)", data.left);
        print_hex_dump(ctx, "\n\t\t", data.p, data.left);
    }
}

void bgp_route_refresh_message_print(dissect_context* ctx, pdu_span message)
{
    const pdu_span whole = message;
    const uint8_t* p = message.take(ctx, 23);
    if (p == nullptr) {
        print_invalid_marker(ctx);
        return;
    }
    const uint16_t afi = load_be_u16(p + 19);
    const uint8_t safi = p[22];
    ctx->print(ctx, "\n\t  AFI %s (%u), SAFI %s (%u)", afi_name(afi), afi, safi_name(safi), safi);
    if (ctx->options.verbose < 2)
        return;
    if (whole.available(ctx, whole.left))
        print_unknown_data(ctx, whole.p, "\n\t  ", whole.left);
    else
        print_truncation_marker(ctx);
}

namespace
{

// Given the whole message, its header included.
using message_body_printer = void (*)(dissect_context* ctx, pdu_span message);

struct message_row {
    uint8_t type;
    message_body_printer print; // none for a body with nothing to print
};

constexpr message_row message_rows[] = {
    {1, bgp_open_message_print},          {2, bgp_update_message_print},
    {3, bgp_notification_message_print},  {.type = 4, .print = nullptr}, // KEEPALIVE
    {5, bgp_route_refresh_message_print},
};

} // namespace

void bgp_message_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t type = message.p[18];
    ctx->print(ctx, "\n\t%s Message (%u), length: %u", value_name_string(bgp_message_type_names, "Unknown", type), type,
               message.left);
    for (const message_row& row : message_rows) {
        if (row.type != type)
            continue;
        if (row.print != nullptr)
            row.print(ctx, message);
        return;
    }
    ctx->print(ctx, "\n\t  no Message %u decoder", type);
    print_unknown_data(ctx, message.p, "\n\t  ", message.left);
}

void bgp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "bgp";
    ctx->print(ctx, ": BGP");
    if (ctx->options.verbose == 0)
        return;
    // The segment's messages are found by their markers, to the segment's
    // end: a capture that ends first is shown. The rest of a message that
    // crosses the segment's end lies in the next segment, and the span marks
    // it as cut. Each message's own length is a declared end, which its
    // printers hold to.
    pdu_span rest = pdu;
    const uint8_t* start = rest.p;
    while (rest.left != 0) {
        if (!rest.has_or_mark(ctx, 1))
            return;
        const uint8_t* q = rest.p;
        if (q[0] != 0xff) {
            (void)rest.skip(1); // a byte is left, so the skip is sure
            continue;
        }
        // Too few bytes left for a marker end the walk quietly, but where
        // the segment ends: the marker is the message's first part.
        if (!rest.may_hold(marker_size) || !rest.has_or_mark(ctx, marker_size))
            return;
        bool marker = true;
        for (uint32_t k = 1; k < marker_size && marker; ++k)
            marker = q[k] == 0xff;
        if (!marker) {
            (void)rest.skip(1); // as above
            continue;
        }
        // The length comes before the type: one below the header ends the
        // message there, whatever the segment holds after it.
        if (!rest.has_or_mark(ctx, marker_size + 2))
            return;
        const uint16_t message_length = load_be_u16(q + 16);
        if (message_length >= header_size && !rest.has_or_mark(ctx, header_size))
            return;
        // Bytes skipped before this marker: a message cut at the segment start.
        if (q != start)
            print_truncation_marker(ctx);
        if (message_length < header_size) {
            ctx->print(ctx, "\nmessage length %u < %u", message_length, header_size);
            print_invalid_marker(ctx);
            return;
        }
        pdu_span message;
        if (!rest.available(ctx, message_length)) {
            // The marker names the message the segment or the capture cuts.
            char name[sizeof "BGP " + longest_value_text(bgp_message_type_names, "Unknown Message Type")];
            text_builder t(name);
            t.literal("BGP ").string(value_name_string(bgp_message_type_names, "Unknown Message Type", q[18]));
            t.character('\0');
            // Known to fail: it prints the marker.
            (void)rest.has_or_mark(ctx, message_length, {.marker_name = name, .marker_lead = "\n"});
            return;
        }
        (void)rest.sub(message_length, &message); // within the segment, as just asked
        bgp_message_print(ctx, message);
        start = rest.p;
    }
    // Bytes skipped to the segment's end belong to a message that may go on
    // in the next segment.
    if (rest.p != start && !rest.ends_with_message())
        print_truncation_marker(ctx);
}
