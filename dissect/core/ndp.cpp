// Neighbour-discovery options of the ICMPv6 router, neighbour and redirect
// messages, one per line under -v.
#include "dissect/core/addresses.h"
#include "dissect/core/domain_name.h"
#include "dissect/core/icmp6_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr value_name nd_option_names[] = {
    {1, "source link-address"},
    {2, "destination link-address"},
    {3, "prefix info"},
    {4, "redirected header"},
    {5, "mtu"},
    {7, "advertisement interval"},
    {8, "homeagent information"},
    {24, "route info"},
    {25, "rdnss"},
    {31, "dnssl"},
    {0, nullptr},
};

constexpr value_name prefix_info_flag_names[] = {
    {0x80, "onlink"},
    {0x40, "auto"},
    {0x20, "router"},
    {0, nullptr},
};

void prefix_info_print(dissect_context* ctx, pdu_span option_span, uint8_t length_byte)
{
    // A prefix the option's length leaves out is not read from the next option.
    const uint8_t* option = option_span.take(ctx, 32);
    if (option == nullptr) {
        ctx->print(ctx, "badlen");
        return;
    }
    uint8_t prefix_length = option[2];
    uint8_t flags = option[3];
    uint32_t valid = load_be_u32(option + 4);
    uint32_t preferred = load_be_u32(option + 8);
    const char* prefix = ip6addr_string(ctx, option + 16);
    char lifetime[lifetime_text_size];
    ctx->print(ctx, "%s/%u%s, Flags [%s], valid time %s", prefix, prefix_length, length_byte == 4 ? "" : "badlen",
               flag_names_string(prefix_info_flag_names, "none", flags), lifetime_text(lifetime, valid));
    ctx->print(ctx, ", pref. time %s", lifetime_text(lifetime, preferred));
}

// False when the option's length is none of its three forms. The option is
// captured whole, as are those of the printers below.
bool route_info_print(dissect_context* ctx, const uint8_t* option, uint8_t length_byte)
{
    uint8_t prefix[16] = {};
    if (length_byte == 2)
        memcpy(prefix, option + 8, 8);
    else if (length_byte == 3)
        memcpy(prefix, option + 8, 16);
    else if (length_byte != 1)
        return false;
    uint8_t prefix_length = option[2];
    uint8_t flags = option[3];
    ctx->print(ctx, " %s/%u", ip6addr_string(ctx, prefix), prefix_length);
    ctx->print(ctx, ", pref=%s", router_pref_name(flags));
    char lifetime[lifetime_text_size];
    ctx->print(ctx, ", lifetime=%s", lifetime_text(lifetime, load_be_u32(option + 4)));
    return true;
}

void rdnss_print(dissect_context* ctx, const uint8_t* option, uint8_t length_byte)
{
    ctx->print(ctx, " lifetime %us,", load_be_u32(option + 4));
    for (uint32_t i = 0; i < (length_byte - 1u) / 2; ++i)
        ctx->print(ctx, " addr: %s", ip6addr_string(ctx, option + 8 + 16 * i));
}

bool dnssl_print(dissect_context* ctx, const uint8_t* options, const uint8_t* option, uint32_t option_length)
{
    ctx->print(ctx, " lifetime %us, domain(s):", load_be_u32(option + 4));
    const uint8_t* option_end = option + option_length;
    const uint8_t* name = option + 8;
    while (name < option_end && name[0] != 0) {
        ctx->print(ctx, " ");
        // A name whose labels run past the option is not read on.
        if (!domain_name_within(ctx, name, option_end)) {
            ctx->print(ctx, "badlen");
            return true;
        }
        // Compression pointers count from the start of the option list.
        name = domain_name_print(ctx, name, options);
        if (name == nullptr)
            return false;
    }
    return true;
}

} // namespace

const char* lifetime_text(char (&buffer)[lifetime_text_size], uint32_t value)
{
    if (value == 0xffffffff)
        return "infinity";
    snprintf(buffer, sizeof buffer, "%us", value);
    return buffer;
}

void nd_link_address_print(dissect_context* ctx, const uint8_t* p, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ctx->print(ctx, i == 0 ? "%02x" : ":%02x", p[i]);
}

int nd_option_list_print(dissect_context* ctx, pdu_span list)
{
    // Past the end of a list that goes on in another packet an option is
    // cut, not too long.
    const auto past_end = [&] { list.ends_with_message() ? print_invalid_marker(ctx) : print_truncation_marker(ctx); };
    const uint8_t* options = list.p;
    // Offsets from the list's start: an option length from the packet never
    // forms a position beyond what was captured at entry.
    const uint32_t available = bytes_available_after(ctx, options);
    uint32_t offset = 0;
    int64_t remaining = list.left;
    // The options run to the list's end: a capture that ends first is shown,
    // between two options too, and so is the end of a list that goes on in
    // another packet.
    while (remaining > 0 || !list.ends_with_message()) {
        const uint8_t* option = options + offset;
        if (available - offset < 2) {
            if (remaining < 2)
                past_end();
            else
                print_cut_or_invalid(ctx, option, 2);
            return -1;
        }
        uint8_t type = option[0];
        uint8_t length_byte = option[1];
        uint32_t option_length = length_byte * 8u;
        if (length_byte == 0) {
            print_invalid_marker(ctx);
            return -1;
        }
        if (option_length > remaining) {
            past_end();
            return -1;
        }
        if (option_length > available - offset) {
            print_cut_or_invalid(ctx, option, option_length);
            return -1;
        }
        // The option is declared and captured whole: its fields, all within
        // its first 8 bytes or its length, are loaded.
        ctx->print(ctx, "\n\t  %s option (%u), length %u (%u): ", value_name_string(nd_option_names, "unknown", type),
                   type, option_length, length_byte);
        switch (type) {
        case 1:
        case 2:
            nd_link_address_print(ctx, option + 2, option_length - 2);
            break;
        case 3:
            prefix_info_print(ctx, pdu_span{option, option_length}, length_byte);
            break;
        case 4:
            print_unknown_data(ctx, option, "\n\t    ", option_length);
            break;
        case 5:
            ctx->print(ctx, " %u%s", load_be_u32(option + 4), length_byte == 1 ? "" : "bad option length");
            break;
        case 7:
            ctx->print(ctx, " %ums", load_be_u32(option + 4));
            break;
        case 8: {
            uint16_t preference = load_be_u16(option + 4);
            ctx->print(ctx, " preference %u, lifetime %u", preference, load_be_u16(option + 6));
            break;
        }
        case 24:
            if (!route_info_print(ctx, option, length_byte)) {
                print_invalid_marker(ctx);
                return -1;
            }
            break;
        case 25:
            rdnss_print(ctx, option, length_byte);
            break;
        case 31:
            if (!dnssl_print(ctx, options, option, option_length)) {
                print_truncation_marker(ctx);
                return -1;
            }
            break;
        default:
            if (ctx->options.verbose <= 1) {
                print_unknown_data(ctx, option + 2, "\n\t  ", option_length - 2);
                return 0;
            }
            break;
        }
        if (ctx->options.verbose > 1)
            print_unknown_data(ctx, option + 2, "\n\t    ", option_length - 2);
        remaining -= option_length;
        offset += option_length;
    }
    return 0;
}
