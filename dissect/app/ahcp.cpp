// AHCP version 1: the header with hop counts, nonce and node identifiers, the
// body header, and the configuration options.
#include <ctime>
#include <iterator>

#include "dissect/core/dissect.h"

namespace
{

constexpr uint8_t ahcp_magic = 43;
constexpr uint8_t ahcp_version_1 = 1;
constexpr uint32_t ahcp_header_rest = 22; // after the magic and version bytes
constexpr uint32_t ahcp_body_header_length = 4;
constexpr uint32_t ahcp_id_length = 8;
constexpr uint32_t link_address_generic = 4;
enum : uint8_t { ahcp_option_pad = 0, ahcp_option_mandatory = 1 };

constexpr value_name ahcp_message_type_names[] = {
    {0, "Discover"}, {1, "Offer"}, {2, "Request"}, {3, "Ack"}, {4, "Nack"}, {5, "Release"}, {0, nullptr},
};

constexpr value_name ahcp_option_names[] = {
    {0, "Pad"},
    {1, "Mandatory"},
    {2, "Origin Time"},
    {3, "Expires"},
    {4, "My-IPv6-Address"},
    {5, "My-IPv4-Address"},
    {6, "IPv6 Prefix"},
    {7, "IPv4 Prefix"},
    {8, "IPv6 Address"},
    {9, "IPv4 Address"},
    {10, "IPv6 Prefix Delegation"},
    {11, "IPv4 Prefix Delegation"},
    {12, "Name Server"},
    {13, "NTP Server"},
    {0, nullptr},
};

void ahcp_option_time_print(dissect_context* ctx, const uint8_t* value, uint32_t length)
{
    if (length != 4)
        return print_invalid_end(ctx, value, length);
    time_t seconds = fetch_be_u32(ctx, value);
    struct tm broken_down;
    char text[31];
    ctx->print(ctx, ": %s",
               nd_format_time(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", gmtime_r(&seconds, &broken_down)));
}

void ahcp_option_seconds_print(dissect_context* ctx, const uint8_t* value, uint32_t length)
{
    if (length != 4)
        return print_invalid_end(ctx, value, length);
    ctx->print(ctx, ": %us", fetch_be_u32(ctx, value));
}

// Items of `size` bytes: an address, and for prefixes its length byte.
template <uint32_t Size, const char* (*Text)(dissect_context*, const uint8_t*), bool Prefix>
void ahcp_option_list_print(dissect_context* ctx, const uint8_t* value, uint32_t length)
{
    const char* separator = ": ";
    for (uint32_t at = 0; at < length; at += Size) {
        if (length - at < Size)
            return print_invalid_end(ctx, value, length);
        const char* address = Text(ctx, value + at);
        if (Prefix)
            ctx->print(ctx, "%s%s/%u", separator, address, fetch_u8(ctx, value + at + Size - 1));
        else
            ctx->print(ctx, "%s%s", separator, address);
        separator = ", ";
    }
}

constexpr auto ahcp_option_ipv6_list_print = ahcp_option_list_print<16, fetch_ip6addr_string, false>;
constexpr auto ahcp_option_ipv4_list_print = ahcp_option_list_print<4, fetch_ipaddr_string, false>;
constexpr auto ahcp_option_ipv6_prefix_list_print = ahcp_option_list_print<17, fetch_ip6addr_string, true>;
constexpr auto ahcp_option_ipv4_prefix_list_print = ahcp_option_list_print<5, fetch_ipaddr_string, true>;

using ahcp_option_printer = void (*)(dissect_context* ctx, const uint8_t* value, uint32_t length);

// Indexed by tag; IPv4 Prefix (7) shows only its length.
constexpr ahcp_option_printer ahcp_option_printers[] = {
    nullptr,                            // 0 Pad
    nullptr,                            // 1 Mandatory
    ahcp_option_time_print,             // 2
    ahcp_option_seconds_print,          // 3
    ahcp_option_ipv6_list_print,        // 4
    ahcp_option_ipv4_list_print,        // 5
    ahcp_option_ipv6_prefix_list_print, // 6
    nullptr,                            // 7
    ahcp_option_ipv6_list_print,        // 8
    ahcp_option_ipv4_list_print,        // 9
    ahcp_option_ipv6_prefix_list_print, // 10
    ahcp_option_ipv4_prefix_list_print, // 11
    ahcp_option_ipv6_list_print,        // 12
    ahcp_option_ipv6_list_print,        // 13
};

void ahcp_options_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    uint32_t at = 0;
    while (at < length) {
        uint8_t tag = fetch_u8(ctx, p + at);
        ++at;
        ctx->print(ctx, "\n\t %s", value_name_string(ahcp_option_names, "Unknown-%u", tag));
        if (tag == ahcp_option_pad || tag == ahcp_option_mandatory)
            continue;
        if (at >= length)
            return print_invalid_end(ctx, p + at, length - at);
        uint32_t option_length = fetch_u8(ctx, p + at);
        ++at;
        if (option_length > length - at)
            return print_invalid_end(ctx, p + at, length - at);
        if (tag < std::size(ahcp_option_printers) && ahcp_option_printers[tag] != nullptr) {
            ahcp_option_printers[tag](ctx, p + at, option_length);
        } else {
            ctx->print(ctx, " (Length %u)", option_length);
            field_require(ctx, p + at, option_length);
        }
        at += option_length;
    }
}

void ahcp_body_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length < ahcp_body_header_length)
        return print_invalid_end(ctx, p, length);
    uint8_t type = fetch_u8(ctx, p);
    uint8_t mbz = fetch_u8(ctx, p + 1);
    uint32_t body_length = fetch_be_u16(ctx, p + 2);
    if (ctx->options.verbose >= 1) {
        ctx->print(ctx, "\n\t%s", value_name_string(ahcp_message_type_names, "Unknown-%u", type));
        if (mbz != 0)
            ctx->print(ctx, ", MBZ %u", mbz);
        ctx->print(ctx, ", Length %u", body_length);
    }
    const uint8_t* body = p + ahcp_body_header_length;
    uint32_t left = length - ahcp_body_header_length;
    if (body_length > left)
        return print_invalid_end(ctx, body, left);
    if (ctx->options.verbose >= 2)
        ahcp_options_print(ctx, body, body_length);
    else
        field_require(ctx, body, body_length);
}

} // namespace

void ahcp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "ahcp";
    print_protocol_name_upper(ctx);
    if (length < 2 || fetch_u8(ctx, p) != ahcp_magic)
        return print_invalid_end(ctx, p, length);
    uint8_t version = fetch_u8(ctx, p + 1);
    const uint8_t* rest = p + 2;
    uint32_t left = length - 2;
    if (version != ahcp_version_1) {
        ctx->print(ctx, " Version %u (unknown)", version);
        field_require(ctx, rest, left);
        return;
    }
    ctx->print(ctx, " Version 1");
    if (left < ahcp_header_rest)
        return print_invalid_end(ctx, rest, left);
    if (ctx->options.verbose < 1) {
        field_require(ctx, rest, ahcp_header_rest);
    } else {
        ctx->print(ctx, "\n\tHopcount %u", fetch_u8(ctx, rest));
        ctx->print(ctx, ", Original Hopcount %u", fetch_u8(ctx, rest + 1));
        ctx->print(ctx, ", Nonce 0x%08x", fetch_be_u32(ctx, rest + 2));
        ctx->print(ctx, ", Source Id %s", fetch_linkaddr_string(ctx, rest + 6, link_address_generic, ahcp_id_length));
        ctx->print(ctx, ", Destination Id %s",
                   fetch_linkaddr_string(ctx, rest + 14, link_address_generic, ahcp_id_length));
    }
    ahcp_body_print(ctx, rest + ahcp_header_rest, left - ahcp_header_rest);
}
