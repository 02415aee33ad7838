// The OSI network layer: the ISO 8473 connectionless network protocol.
#include "dissect/routing/clnp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/routing/osi_internal.h"

namespace
{

constexpr value_name clnp_pdu_type_names[] = {
    {1, "Error Report"}, {29, "MD"}, {28, "Data"}, {30, "Echo Request"}, {31, "Echo Response"}, {0, nullptr},
};

constexpr value_name clnp_flag_names[] = {
    {0x80, "Segmentation permitted"},
    {0x40, "more Segments"},
    {0x20, "request Error Report"},
    {0, nullptr},
};

constexpr value_name clnp_option_names[] = {
    {0xc1, "Discard Reason"}, {0xcd, "Priority"},        {0xc3, "QoS Maintenance"}, {0xc5, "Security"},
    {0xc8, "Source Routing"}, {0xcb, "Route Recording"}, {0xcc, "Padding"},         {0, nullptr},
};

constexpr value_name clnp_route_type_names[] = {
    {0, "partial"},
    {1, "complete"},
    {0, nullptr},
};

constexpr value_name clnp_route_option_names[] = {
    {0xc8, "source routing"},
    {0xcb, "recording of route in progress"},
    {0, nullptr},
};

constexpr value_name clnp_format_code_names[] = {
    {0x40, "Source Address Specific"},
    {0x80, "Destination Address Specific"},
    {0xc0, "Globally unique"},
    {0, nullptr},
};

constexpr value_name clnp_qos_flag_names[] = {
    {0x20, "reserved"},        {0x10, "sequencing vs. delay"}, {0x08, "congested"}, {0x04, "delay vs. cost"},
    {0x02, "error vs. delay"}, {0x01, "error vs. cost"},       {0, nullptr},
};

constexpr value_name clnp_discard_class_names[] = {
    {0, "General"},        {8, "Address"},     {9, "Source Routeing"}, {10, "Lifetime"},
    {11, "PDU Discarded"}, {12, "Reassembly"}, {0, nullptr},
};

constexpr value_name clnp_discard_general_names[] = {
    {0, "Reason not specified"},
    {1, "Protocol procedure error"},
    {2, "Incorrect checksum"},
    {3, "PDU discarded due to congestion"},
    {4, "Header syntax error (cannot be parsed)"},
    {5, "Segmentation needed but not permitted"},
    {6, "Incomplete PDU received"},
    {7, "Duplicate option"},
    {0, nullptr},
};

constexpr value_name clnp_discard_address_names[] = {
    {0, "Destination address unreachable"},
    {1, "Destination address unknown"},
    {0, nullptr},
};

constexpr value_name clnp_discard_source_route_names[] = {
    {0, "Unspecified source routeing error"},
    {1, "Syntax error in source routeing field"},
    {2, "Unknown address in source routeing field"},
    {3, "Path not acceptable"},
    {0, nullptr},
};

constexpr value_name clnp_discard_lifetime_names[] = {
    {0, "Lifetime expired while data unit in transit"},
    {1, "Lifetime expired during reassembly"},
    {0, nullptr},
};

constexpr value_name clnp_discard_unsupported_names[] = {
    {0, "Unsupported option not specified"},      {1, "Unsupported protocol version"},
    {2, "Unsupported security option"},           {3, "Unsupported source routeing option"},
    {4, "Unsupported recording of route option"}, {0, nullptr},
};

constexpr value_name clnp_discard_reassembly_names[] = {
    {0, "Reassembly interference"},
    {0, nullptr},
};

// Indexed by the discard class; classes 1 to 7 have no reasons.
constexpr const value_name* clnp_discard_reason_tables[13] = {
    clnp_discard_general_names,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    clnp_discard_address_names,
    clnp_discard_source_route_names,
    clnp_discard_lifetime_names,
    clnp_discard_unsupported_names,
    clnp_discard_reassembly_names,
};

const value_name* discard_reasons(uint32_t discard_class)
{
    return discard_class < 13 ? clnp_discard_reason_tables[discard_class] : nullptr;
}

// The option printers answer false when the value is too short for them.
using clnp_option_printer = bool (*)(dissect_context* ctx, uint8_t code, const uint8_t* value, uint32_t length);

// The option printers are handed a value taken whole from the options.
bool discard_reason_print(dissect_context* ctx, uint8_t, const uint8_t* value, uint32_t length)
{
    if (length == 0)
        return false;
    const uint8_t byte = value[0];
    const uint32_t discard_class = byte >> 4;
    const uint32_t reason = byte & 0x0f;
    ctx->print(ctx, "\n\t    Class: %s Error (0x%01x), %s (0x%01x)",
               value_name_string(clnp_discard_class_names, "Unknown", discard_class), discard_class,
               value_name_string(discard_reasons(discard_class), "Unknown", reason), reason);
    return true;
}

bool priority_print(dissect_context* ctx, uint8_t, const uint8_t* value, uint32_t length)
{
    if (length == 0)
        return false;
    ctx->print(ctx, "0x%1x", value[0] & 0x0f);
    return true;
}

bool qos_print(dissect_context* ctx, uint8_t, const uint8_t* value, uint32_t length)
{
    if (length == 0)
        return false;
    const uint8_t byte = value[0];
    ctx->print(ctx, "\n\t    Format Code: %s", value_name_string(clnp_format_code_names, "Reserved", byte & 0xc0));
    if ((byte & 0xc0) == 0xc0)
        ctx->print(ctx, "\n\t    QoS Flags [%s]", flag_names_string(clnp_qos_flag_names, "none", byte & 0x3f));
    return true;
}

bool security_print(dissect_context* ctx, uint8_t, const uint8_t* value, uint32_t length)
{
    if (length < 2)
        return false;
    ctx->print(ctx, "\n\t    Format Code: %s, Security-Level %u",
               value_name_string(clnp_format_code_names, "Reserved", value[0] & 0xc0), value[1]);
    return true;
}

bool route_print(dissect_context* ctx, uint8_t code, const uint8_t* value, uint32_t length)
{
    if (length < 2)
        return false;
    ctx->print(ctx, "%s %s", value_name_string(clnp_route_type_names, "Unknown", value[0]),
               value_name_string(clnp_route_option_names, "Unknown Option %u", code));
    const uint8_t offset = value[1];
    if (offset == 0) {
        ctx->print(ctx, " Bad NSAP offset (0)");
        return true;
    }
    pdu_span addresses{value, length};
    if (!addresses.skip(offset - 1u)) {
        ctx->print(ctx, " Bad NSAP offset (past end of option)");
        return true;
    }
    uint8_t n;
    while (addresses.read_u8(ctx, &n)) {
        const uint8_t* address = addresses.take(ctx, n);
        if (address == nullptr) {
            ctx->print(ctx, "\n\t    NSAP address goes past end of option");
            break;
        }
        if (n > 0)
            ctx->print(ctx, "\n\t    NSAP address (length %u): %s", n, isonsap_string(ctx, address, n));
    }
    return true;
}

bool padding_print(dissect_context* ctx, uint8_t, const uint8_t*, uint32_t)
{
    ctx->print(ctx, "padding data");
    return true;
}

bool unknown_option_print(dissect_context* ctx, uint8_t, const uint8_t* value, uint32_t length)
{
    print_unknown_data(ctx, value, "\n\t  ", length);
    return true;
}

struct clnp_option_row {
    uint8_t code;
    clnp_option_printer print;
};

constexpr clnp_option_row clnp_option_printers[] = {
    {0xc1, discard_reason_print}, {0xcd, priority_print}, {0xc3, qos_print},     {0xc5, security_print},
    {0xc8, route_print},          {0xcb, route_print},    {0xcc, padding_print},
};

clnp_option_printer option_printer(uint8_t code)
{
    for (const clnp_option_row& row : clnp_option_printers)
        if (row.code == code)
            return row.print;
    return unknown_option_print;
}

// The options, the header bytes left: 1 when they were printed, 0 when they
// are malformed (the caller then rejects the header), -1 after a truncation
// marker.
int clnp_options_print(dissect_context* ctx, pdu_span options)
{
    while (options.left > 0) {
        const uint8_t* header = options.take(ctx, 2);
        if (header == nullptr) {
            ctx->print(ctx, ", bad opts/li");
            return 0;
        }
        const uint8_t code = header[0];
        const uint8_t length = header[1];
        if (!options.fits(length)) {
            ctx->print(ctx, ", opt (%u) too long", code);
            return 0;
        }
        const uint8_t* value = options.take_or_mark(ctx, length);
        if (value == nullptr)
            return -1;
        ctx->print(ctx,
                   "\n\t  %s Option #%u, length %u, value: ", value_name_string(clnp_option_names, "Unknown", code),
                   code, length);
        if (!option_printer(code)(ctx, code, value, length)) {
            ctx->print(ctx, ", bad opt len");
            return 0;
        }
        if (ctx->options.verbose > 1)
            print_unknown_data(ctx, value, "\n\t  ", length);
    }
    return 1;
}

void address_part_error(dissect_context* ctx)
{
    ctx->print(ctx, "li < size of fixed part of CLNP header and addresses");
}

} // namespace

void osi_captured_bytes_print(dissect_context* ctx, const uint8_t* pdu)
{
    for (const uint8_t* at = pdu; field_available(ctx, at, 1); ++at)
        ctx->print(ctx, "%02X", *at);
}

void osi_nlpid_list_print(dissect_context* ctx, pdu_span nlpids)
{
    const char* separator = "";
    for (uint8_t nlpid; nlpids.read_u8(ctx, &nlpid); separator = ", ")
        ctx->print(ctx, "%s%s (0x%02x)", separator, value_name_string(nlpid_names, "unknown", nlpid), nlpid);
}

void osi_checksum_verdict_print(dissect_context* ctx, const uint8_t* start, uint16_t checksum, int offset,
                                uint32_t length)
{
    if (checksum == 0 || offset < 0 || !field_available(ctx, start, size_t(offset) + 2) || length < uint32_t(offset) ||
        !field_available(ctx, start, length)) {
        ctx->print(ctx, " (unverified)");
        return;
    }
    const uint16_t expected = osi_checksum_expected(start, offset, static_cast<int>(length));
    if (expected == checksum)
        ctx->print(ctx, " (correct)");
    else
        ctx->print(ctx, " (incorrect should be 0x%04x)", expected);
}

namespace
{

bool clnp_print_body(dissect_context* ctx, const pdu_span whole)
{
    ctx->protocol_name = "clnp";
    if (!whole.has_or_mark(ctx, 9, {.short_text = " (invalid)"}))
        return true;
    const uint8_t* pdu = whole.p;
    const uint32_t length = whole.left;
    const uint8_t li = pdu[1];
    const uint8_t version = pdu[2];
    if (!ctx->options.print_link_header)
        print_protocol_name_upper(ctx);
    if (version != 1) {
        ctx->print(ctx, "version %u packet not supported", version);
        return false;
    }
    // The segment length is the PDU's own length: a header it leaves out is
    // not read, however much the carrier holds.
    const uint16_t segment_length = load_be_u16(pdu + 5);
    const uint32_t pdu_size = segment_length < length ? segment_length : length;
    if (pdu_size < li) {
        ctx->print(ctx, " length indicator(%u) > PDU size (%u)!", li, pdu_size);
        return false;
    }
    if (li <= 8) {
        ctx->print(ctx, " length indicator %u < min PDU size:", li);
        osi_captured_bytes_print(ctx, pdu);
        return false;
    }
    const uint8_t type = pdu[4] & 0x1f;
    const uint8_t flags = pdu[4] & 0xe0;
    // The header bytes after the fixed part, as the length indicator gives them.
    pdu_span rest{pdu + 9, li - 9u};
    uint8_t destination_length;
    if (!rest.read_u8(ctx, &destination_length) || !rest.fits(destination_length)) {
        address_part_error(ctx);
        return false;
    }
    const uint8_t* destination = rest.take_or_mark(ctx, destination_length);
    if (destination == nullptr)
        return true;
    uint8_t source_length;
    if (!rest.read_u8(ctx, &source_length) || !rest.fits(source_length)) {
        address_part_error(ctx);
        return false;
    }
    const uint8_t* source = rest.take_or_mark(ctx, source_length);
    if (source == nullptr)
        return true;

    if (ctx->options.verbose < 1) {
        ctx->print(ctx, "%s%s > %s, %s, length %u", osi_link_prefix(ctx), isonsap_string(ctx, source, source_length),
                   isonsap_string(ctx, destination, destination_length),
                   value_name_string(clnp_pdu_type_names, "unknown (%u)", type), length);
        return true;
    }
    const uint8_t lifetime = pdu[3];
    const uint16_t checksum = load_be_u16(pdu + 7);
    ctx->print(ctx, "%slength %u", osi_link_prefix(ctx), length);
    ctx->print(ctx, "\n\t%s PDU, hlen: %u, v: %u, lifetime: %u.%us, Segment PDU length: %u, checksum: 0x%04x",
               value_name_string(clnp_pdu_type_names, "unknown (%u)", type), li, version, lifetime / 2,
               (lifetime % 2) * 5, load_be_u16(pdu + 5), checksum);
    osi_checksum_verdict_print(ctx, pdu, checksum, 7, li);
    ctx->print(ctx, "\n\tFlags [%s]", flag_names_string(clnp_flag_names, "none", flags));
    ctx->print(ctx, "\n\tsource address (length %u): %s\n\tdest   address (length %u): %s", source_length,
               isonsap_string(ctx, source, source_length), destination_length,
               isonsap_string(ctx, destination, destination_length));

    if (flags & 0x80) {
        if (!rest.fits(6)) {
            ctx->print(ctx, "li < size of fixed part of CLNP header, addresses, and segment part");
            return false;
        }
        const uint8_t* segment = rest.take_or_mark(ctx, 6);
        if (segment == nullptr)
            return true;
        ctx->print(ctx, "\n\tData Unit ID: 0x%04x, Segment Offset: %u, Total PDU Length: %u", load_be_u16(segment),
                   load_be_u16(segment + 2), load_be_u16(segment + 4));
    }

    const int options = clnp_options_print(ctx, rest);
    if (options <= 0)
        return options != 0;

    // Only data inside the PDU can be the PDU a report or a response carries.
    pdu_span carried = whole;
    (void)carried.skip(li); // the length indicator was held to the PDU above
    const uint8_t* data = carried.p;
    if ((type == 1 || type == 31) && carried.left != 0 && carried.has(ctx, 1) && data[0] == 0x81) {
        ctx->print(ctx, "\n\t-----original packet-----\n\t");
        clnp_print(ctx, carried);
    } else if (li < length) {
        ctx->print(ctx, "\n\t  undecoded non-header data, length %u", length - li);
        print_unknown_data(ctx, data, "\n\t  ", length - li);
    }
    return true;
}

} // namespace

bool clnp_print(dissect_context* ctx, pdu_span whole)
{
    // Error reports and echo responses carry another CLNP PDU.
    return print_nested(ctx, [&] { return clnp_print_body(ctx, whole); });
}
