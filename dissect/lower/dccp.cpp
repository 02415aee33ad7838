// DCCP (RFC 4340): addresses and ports, the packet type with its fixed
// fields, the acknowledgement number, and with -v the checksum coverage and
// a verified checksum, with -vv the sequence number and the options.
#include "dissect/lower/dccp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>
#include <iterator>

namespace
{

constexpr uint32_t dccp_short_header_length = 12;
constexpr uint32_t dccp_long_header_length = 16;

enum dccp_type : uint8_t {
    dccp_request = 0,
    dccp_response = 1,
    dccp_data = 2,
    dccp_ack = 3,
    dccp_data_ack = 4,
    dccp_close_request = 5,
    dccp_close = 6,
    dccp_reset = 7,
    dccp_sync = 8,
    dccp_sync_ack = 9,
};

constexpr value_name dccp_type_names[] = {
    {0, "DCCP-Request"}, {1, "DCCP-Response"}, {2, "DCCP-Data"},  {3, "DCCP-Ack"},
    {4, "DCCP-DataAck"}, {5, "DCCP-CloseReq"}, {6, "DCCP-Close"}, {7, "DCCP-Reset"},
    {8, "DCCP-Sync"},    {9, "DCCP-SyncAck"},  {0, nullptr},
};

constexpr const char* dccp_reset_code_names[] = {
    "unspecified",      "closed",       "aborted",         "no_connection",
    "packet_error",     "option_error", "mandatory_error", "connection_refused",
    "bad_service_code", "too_busy",     "bad_init_cookie", "aggression_penalty",
};

constexpr value_name dccp_option_names[] = {
    {0, "nop"},        {1, "mandatory"},       {2, "slowreceiver"},  {32, "change_l"},
    {33, "confirm_l"}, {34, "change_r"},       {35, "confirm_r"},    {36, "initcookie"},
    {37, "ndp_count"}, {38, "ack_vector0"},    {39, "ack_vector1"},  {40, "data_dropped"},
    {41, "timestamp"}, {42, "timestamp_echo"}, {43, "elapsed_time"}, {44, "data_checksum"},
    {0, nullptr},
};

constexpr const char* dccp_feature_names[] = {
    "reserved",
    "ccid",
    "allow_short_seqno",
    "sequence_window",
    "ecn_incapable",
    "ack_ratio",
    "send_ack_vector",
    "send_ndp_count",
    "minimum checksum coverage",
    "check data checksum",
};

constexpr uint8_t ccid_option_first = 128;

// The helpers below read the generic header, which dccp_print has asked of
// both ends before it calls them.
bool dccp_extended(const uint8_t* p)
{
    return (p[8] & 0x01) != 0;
}

uint32_t dccp_basic_hdr_len(const uint8_t* p)
{
    return dccp_extended(p) ? dccp_long_header_length : dccp_short_header_length;
}

uint64_t dccp_seqno(const uint8_t* p)
{
    if (dccp_extended(p))
        return load_be_u48(p + 10);
    return load_be_u24(p + 9);
}

// The acknowledgement subheader follows the generic header; a packet whose
// length leaves it out is malformed.
void dccp_print_ack_no(dissect_context* ctx, pdu_span pdu)
{
    const uint8_t* p = pdu.p;
    const bool extended = dccp_extended(p);
    const uint32_t generic_length = dccp_basic_hdr_len(p);
    pdu.require(ctx, generic_length + (extended ? 8 : 4));
    const uint8_t* ack = p + generic_length;
    const uint64_t number = extended ? load_be_u48(ack + 2) : load_be_u24(ack + 1);
    ctx->print(ctx, "(ack=%" PRIu64 ") ", number);
}

uint32_t dccp_csum_coverage(const uint8_t* p, uint32_t length)
{
    const uint32_t coverage = p[5] & 0x0f;
    if (coverage == 0)
        return length;
    const uint32_t covered = (uint32_t{p[4]} + coverage - 1) * 4;
    return covered < length ? covered : length;
}

uint16_t dccp_ipv4_checksum(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* p, uint32_t length)
{
    return ip_pseudo_checksum(ctx, ip_header, p, length, dccp_csum_coverage(p, length), ip_protocol_dccp);
}

uint16_t dccp_ipv6_checksum(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* p, uint32_t length)
{
    return ip6_pseudo_checksum(ctx, ip_header, p, length, dccp_csum_coverage(p, length), ip_protocol_dccp);
}

const char* dccp_option_name(uint8_t type)
{
    return value_name_string(dccp_option_names, "Option %u", type);
}

// Prints the complaint about an option's length, CCID options by number.
void print_option_length_fault(dissect_context* ctx, uint8_t type, const char* fault)
{
    if (type >= ccid_option_first)
        ctx->print(ctx, "CCID option %u %s", type, fault);
    else
        ctx->print(ctx, "%s %s", dccp_option_name(type), fault);
}

// The option printers read an option taken whole from the option list.
void print_option_bytes(dissect_context* ctx, const uint8_t* option, uint32_t from, uint32_t length, const char* format)
{
    for (uint32_t i = from; i < length; ++i)
        ctx->print(ctx, format, option[i]);
}

void print_feature_option(dissect_context* ctx, const uint8_t* option, uint32_t length)
{
    if (length < 3) {
        ctx->print(ctx, " optlen too short");
        return;
    }
    const uint8_t feature = option[2];
    if (feature >= std::size(dccp_feature_names))
        return;
    ctx->print(ctx, " %s", dccp_feature_names[feature]);
    print_option_bytes(ctx, option, 3, length, " %u");
}

void print_timestamp_echo_option(dissect_context* ctx, const uint8_t* option, uint32_t length)
{
    switch (length) {
    case 6:
        ctx->print(ctx, " %u", load_be_u32(option + 2));
        break;
    case 8:
        ctx->print(ctx, " %u", load_be_u32(option + 2));
        ctx->print(ctx, " (elapsed time %u)", load_be_u16(option + 6));
        break;
    case 10:
        ctx->print(ctx, " %u", load_be_u32(option + 2));
        ctx->print(ctx, " (elapsed time %u)", load_be_u32(option + 6));
        break;
    default:
        ctx->print(ctx, " [optlen != 6 or 8 or 10]");
        break;
    }
}

// Prints the option at the front of `options` and moves past it; false when
// it ends the option list.
bool dccp_print_option(dissect_context* ctx, pdu_span& options)
{
    const uint8_t* option = options.p;
    // The list holds a byte whenever it is asked for an option.
    if (!options.has(ctx, 1))
        return false;
    const uint8_t type = option[0];
    uint32_t length = 1;
    if (type >= 32) {
        // With one byte left the length byte would be the payload's.
        if (!options.has(ctx, 2)) {
            print_option_length_fault(ctx, type, "optlen goes past header length");
            return false;
        }
        length = option[1];
        if (length < 2) {
            print_option_length_fault(ctx, type, "optlen too short");
            return false;
        }
    }
    if (!options.fits(length)) {
        print_option_length_fault(ctx, type, "optlen goes past header length");
        return false;
    }
    if (options.take_or_mark(ctx, length) == nullptr)
        return false;

    if (type >= ccid_option_first) {
        ctx->print(ctx, "CCID option %u", type);
        if (length == 4)
            ctx->print(ctx, " %u", load_be_u16(option + 2));
        else if (length == 6)
            ctx->print(ctx, " %u", load_be_u32(option + 2));
        return true;
    }

    ctx->print(ctx, "%s", dccp_option_name(type));
    switch (type) {
    case 32:
    case 33:
    case 34:
    case 35:
        print_feature_option(ctx, option, length);
        break;
    case 36:
    case 38:
    case 39:
    case 40:
        if (length > 2) {
            ctx->print(ctx, " 0x");
            print_option_bytes(ctx, option, 2, length, "%02x");
        }
        break;
    case 37:
        print_option_bytes(ctx, option, 2, length, " %u");
        break;
    case 41:
        if (length == 6)
            ctx->print(ctx, " %u", load_be_u32(option + 2));
        else
            ctx->print(ctx, " [optlen != 6]");
        break;
    case 42:
        print_timestamp_echo_option(ctx, option, length);
        break;
    case 43:
        if (length == 6)
            ctx->print(ctx, " %u", load_be_u32(option + 2));
        else if (length == 4)
            ctx->print(ctx, " %u", load_be_u16(option + 2));
        else
            ctx->print(ctx, " [optlen != 4 or 6]");
        break;
    case 44:
        if (length > 2) {
            ctx->print(ctx, " ");
            print_option_bytes(ctx, option, 2, length, "%02x");
        }
        break;
    default:
        break;
    }
    return true;
}

void print_dccp_endpoints(dissect_context* ctx, const ip_carrier& ip, uint16_t source_port, uint16_t destination_port)
{
    // The carrier read its addresses before it handed the packet on.
    const char* source = ip.ipv6() ? ip6addr_string(ctx, ip.source) : ipaddr_string(ctx, ip.source);
    ctx->print(ctx, "%s.%u > ", source, source_port);
    const char* destination = ip.ipv6() ? ip6addr_string(ctx, ip.destination) : ipaddr_string(ctx, ip.destination);
    ctx->print(ctx, "%s.%u: ", destination, destination_port);
}

// The packet's `length` bytes at p are captured.
void print_checksum(dissect_context* ctx, const ip_carrier& ip, const uint8_t* p, uint32_t length)
{
    const uint16_t received = load_be_u16(p + 6);
    ctx->print(ctx, ", cksum 0x%04x ", received);
    uint16_t sum = 0;
    if (ip.version == 4)
        sum = dccp_ipv4_checksum(ctx, ip.header, p, length);
    else if (ip.version == 6)
        sum = dccp_ipv6_checksum(ctx, ip.header, p, length);
    if (sum == 0)
        ctx->print(ctx, "(correct)");
    else
        ctx->print(ctx, "(incorrect -> 0x%04x)", internet_checksum_expected(received, sum));
}

// The fixed header grows by the type's own fields, at the front of
// `type_fields`; false when the packet is too short for them or they are not
// captured (the text is printed here).
bool type_fields_present(dissect_context* ctx, const pdu_span& type_fields, uint32_t added, bool must_be_captured,
                         const char* name, uint32_t* fixed_length)
{
    if (!type_fields.may_hold(added)) {
        ctx->print(ctx, "truncated-%s - %u bytes missing!", name, added - type_fields.left);
        return false;
    }
    if (must_be_captured && !type_fields.has_or_mark(ctx, added))
        return false;
    *fixed_length += added;
    return true;
}

// The options fill the header from the fixed part to the header length.
void print_options(dissect_context* ctx, pdu_span options)
{
    ctx->print(ctx, " <");
    while (dccp_print_option(ctx, options) && options.left != 0)
        ctx->print(ctx, ", ");
    ctx->print(ctx, ">");
}

} // namespace

void dccp_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip)
{
    ctx->protocol_name = "dccp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    // The short header is asked of the capture before the declared length,
    // the generic one after it.
    if (!field_available(ctx, p, dccp_short_header_length)) {
        print_cut_or_invalid(ctx, p, dccp_short_header_length);
        return;
    }
    if (length < dccp_short_header_length) {
        ctx->print(ctx, "truncated-dccp - %zu bytes missing!", size_t{dccp_short_header_length - length});
        return;
    }
    const uint32_t generic_length = dccp_basic_hdr_len(p);
    pdu_span rest = pdu;
    if (!rest.may_hold(generic_length)) {
        ctx->print(ctx, "truncated-dccp - %u bytes missing!", generic_length - length);
        return;
    }
    if (!rest.has_or_mark(ctx, generic_length) || !rest.skip(generic_length))
        return;
    // What follows the generic header: the fields of the packet type.
    const pdu_span type_fields = rest;

    const uint32_t header_length = uint32_t{p[4]} * 4;
    print_dccp_endpoints(ctx, ip, load_be_u16(p), load_be_u16(p + 2));
    print_protocol_name_upper(ctx);

    if (ctx->options.quiet) {
        // A first fragment that ends inside the header cannot tell how much
        // follows it.
        if (!pdu.ends_with_message() && header_length > length)
            return pdu.print_stop(ctx, header_length);
        ctx->print(ctx, " %u", length - header_length);
        if (header_length > length)
            ctx->print(ctx, " [bad hdr length %u - too long, > %u]", header_length, length);
        return;
    }

    if (ctx->options.verbose) {
        const uint8_t coverage = p[5];
        ctx->print(ctx, " (CCVal %u, CsCov %u", coverage >> 4, coverage & 0x0f);
        // A first fragment holds only the start of what the sum covers.
        if (pdu.whole(ctx))
            print_checksum(ctx, ip, p, length);
        ctx->print(ctx, ")");
    }
    ctx->print(ctx, " ");

    const uint8_t type = (p[8] >> 1) & 0x0f;
    const char* name = value_name_string(dccp_type_names, "unknown-type-%u", type);
    uint32_t fixed_length = generic_length;
    switch (type) {
    case dccp_request:
        if (!type_fields_present(ctx, type_fields, 4, true, name, &fixed_length))
            return;
        ctx->print(ctx, "%s (service=%u) ", name, load_be_u32(p + generic_length));
        break;
    case dccp_response:
        if (!type_fields_present(ctx, type_fields, 12, true, name, &fixed_length))
            return;
        ctx->print(ctx, "%s (service=%u) ", name, load_be_u32(p + generic_length + 8));
        break;
    case dccp_data:
        ctx->print(ctx, "%s ", name);
        break;
    case dccp_ack:
    case dccp_data_ack:
    case dccp_close_request:
    case dccp_close:
    case dccp_sync:
    case dccp_sync_ack:
        if (!type_fields_present(ctx, type_fields, 8, false, name, &fixed_length))
            return;
        ctx->print(ctx, "%s ", name);
        break;
    case dccp_reset:
        if (!type_fields_present(ctx, type_fields, 12, true, name, &fixed_length))
            return;
        ctx->print(ctx, "%s (code=%s) ", name,
                   index_name_string(dccp_reset_code_names, static_cast<int>(std::size(dccp_reset_code_names)),
                                     "invalid", p[generic_length + 8]));
        break;
    default:
        ctx->print(ctx, "%s ", name);
        break;
    }

    if (type != dccp_request && type != dccp_data)
        dccp_print_ack_no(ctx, pdu);

    if (ctx->options.verbose < 2)
        return;
    ctx->print(ctx, "seq %" PRIu64, dccp_seqno(p));
    if (header_length > fixed_length)
        print_options(ctx, pdu_span{p + fixed_length, header_length - fixed_length});
}
