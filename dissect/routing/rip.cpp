// RIP versions 1 and 2 (UDP port 520) with RIPv2 authentication, and RIPng
// (UDP port 521).
#include <algorithm>

#include "dissect/core/dissect.h"
#include "dissect/routing/rip.h"

namespace
{

constexpr uint32_t rip_header_length = 4;
constexpr uint32_t rip_entry_length = 20;
constexpr uint32_t ripng_header_length = 4;
constexpr uint32_t ripng_entry_length = 20;
constexpr uint16_t family_authentication = 0xffff;
constexpr uint8_t ripng_infinity = 16;

const value_name rip_command_names[] = {
    {1, "Request"},
    {2, "Response"},
    {3, "Trace on"},
    {4, "Trace off"},
    {6, "Triggered Request"},
    {7, "Triggered Response"},
    {8, "Triggered Acknowledgement"},
    {9, "Update Request"},
    {10, "Update Response"},
    {11, "Update Acknowledge"},
    {0, nullptr},
};

bool is_ipv4_family(uint16_t family)
{
    return family == 0 || family == 2;
}

// The 16 bytes after an entry's family and second field, for families we do
// not decode.
void unknown_family_print(dissect_context* ctx, const char* format, uint16_t family, const uint8_t* entry)
{
    ctx->print(ctx, format, value_name_string(bsd_address_family_names, "Unknown (%u)", family));
    print_unknown_data(ctx, entry + 4, "\n\t  ", 16);
}

// The entry printers are given the entry bytes left, which the capture
// holds, and whether the message's length ends them rather than the capture;
// they answer the bytes used, 0 when the entry cannot be printed.

// An entry of n bytes that the bytes left do not hold: cut when the capture
// ends first; when the message's length does, it is whole and too long, and
// none of its fields is read from what follows the message.
uint32_t short_entry(const pdu_span& rest, bool message_end, uint32_t n)
{
    return !rest.fits(n) && message_end ? n : 0;
}

uint32_t rip_v1_entry_print(dissect_context* ctx, const pdu_span& rest, bool message_end)
{
    if (!rest.has(ctx, rip_entry_length))
        return short_entry(rest, message_end, rip_entry_length);
    const uint8_t* entry = rest.p;
    const uint16_t family = load_be_u16(entry);
    if (!is_ipv4_family(family)) {
        unknown_family_print(ctx, "\n\t AFI %s, ", family, entry);
        return rip_entry_length;
    }
    if (load_be_u16(entry + 2) != 0 || load_be_u64(entry + 8) != 0) {
        print_unknown_data(ctx, entry, "\n\t  ", rip_entry_length);
        return rip_entry_length;
    }
    if (family == 0)
        ctx->print(ctx, "\n\t  AFI 0, %s, metric: %u", ipaddr_string(ctx, entry + 4), load_be_u32(entry + 16));
    else
        ctx->print(ctx, "\n\t  %s, metric: %u", ipaddr_string(ctx, entry + 4), load_be_u32(entry + 16));
    return rip_entry_length;
}

// An authentication entry: the bytes it takes, 0 when it cannot be printed.
uint32_t rip_authentication_print(dissect_context* ctx, const pdu_span& rest, bool message_end)
{
    const uint8_t* entry = rest.p;
    const uint16_t type = load_be_u16(entry + 2);
    switch (type) {
    case 2:
        if (short_entry(rest, message_end, rip_entry_length) != 0)
            return rip_entry_length;
        ctx->print(ctx, "\n\t  Simple Text Authentication data: ");
        print_packet_padded_text(ctx, entry + 4, 16);
        return rip_entry_length;
    case 3:
        if (!rest.has(ctx, rip_entry_length))
            return short_entry(rest, message_end, rip_entry_length);
        ctx->print(ctx, "\n\t  Auth header:");
        ctx->print(ctx, " Packet Len %u,", load_be_u16(entry + 4));
        ctx->print(ctx, " Key-ID %u,", entry[6]);
        ctx->print(ctx, " Auth Data Len %u,", entry[7]);
        ctx->print(ctx, " SeqNo %u,", load_be_u32(entry + 8));
        ctx->print(ctx, " MBZ %u,", load_be_u32(entry + 12));
        ctx->print(ctx, " MBZ %u", load_be_u32(entry + 16));
        return rip_entry_length;
    case 1:
        ctx->print(ctx, "\n\t  Auth trailer:");
        break;
    default:
        ctx->print(ctx, "\n\t  Unknown (%u) Authentication data:", type);
        break;
    }
    // The trailer, or data we cannot read, takes the rest of the message.
    print_unknown_data(ctx, entry + 4, "\n\t  ", rest.left - 4);
    return rest.left;
}

uint32_t rip_v2_entry_print(dissect_context* ctx, const pdu_span& rest, bool message_end)
{
    if (!rest.has(ctx, 4))
        return short_entry(rest, message_end, 4);
    const uint8_t* entry = rest.p;
    const uint16_t family = load_be_u16(entry);
    if (family == family_authentication)
        return rip_authentication_print(ctx, rest, message_end);
    if (!is_ipv4_family(family)) {
        if (short_entry(rest, message_end, rip_entry_length) != 0)
            return rip_entry_length;
        unknown_family_print(ctx, "\n\t  AFI %s", family, entry);
        return rip_entry_length;
    }
    if (!rest.has(ctx, rip_entry_length))
        return short_entry(rest, message_end, rip_entry_length);
    ctx->print(ctx, "\n\t  AFI %s, %15s/%-2d, tag 0x%04x, metric: %u, next-hop: ",
               value_name_string(bsd_address_family_names, "%u", family), ipaddr_string(ctx, entry + 4),
               netmask_to_prefix_len(load_be_u32(entry + 8)), load_be_u16(entry + 2), load_be_u32(entry + 16));
    if (load_host_u32(entry + 12) == 0)
        ctx->print(ctx, "self");
    else
        ctx->print(ctx, "%s", ipaddr_string(ctx, entry + 12));
    return rip_entry_length;
}

using rip_entry_printer = uint32_t (*)(dissect_context* ctx, const pdu_span& rest, bool message_end);

void rip_entries_print(dissect_context* ctx, pdu_span entries, bool message_end, rip_entry_printer print)
{
    while (entries.left > 0) {
        const uint32_t used = print(ctx, entries, message_end);
        if (used == 0) {
            print_truncation_marker(ctx);
            return;
        }
        if (!entries.skip(used)) {
            ctx->print(ctx, " [remaining entries length %u < %u]", entries.left, used);
            print_invalid_marker(ctx);
            return;
        }
    }
}

void rip_routes_print(dissect_context* ctx, uint32_t length, const pdu_span& entries, bool message_end, uint8_t version)
{
    switch (version) {
    case 1:
        ctx->print(ctx, ", routes: %u", length / rip_entry_length);
        rip_entries_print(ctx, entries, message_end, rip_v1_entry_print);
        break;
    case 2:
        ctx->print(ctx, ", routes: %u or less", length / rip_entry_length);
        rip_entries_print(ctx, entries, message_end, rip_v2_entry_print);
        break;
    default:
        ctx->print(ctx, ", unknown version");
        break;
    }
}

bool ripng_prefix_is_unspecified(const uint8_t* prefix)
{
    for (int i = 0; i < 16; ++i)
        if (prefix[i] != 0)
            return false;
    return true;
}

void ripng_entry_print(dissect_context* ctx, const uint8_t* entry, bool with_metric)
{
    ctx->print(ctx, "%s/%u", fetch_ip6addr_string(ctx, entry), fetch_u8(ctx, entry + 18));
    const uint16_t tag = fetch_be_u16(ctx, entry + 16);
    if (tag != 0)
        ctx->print(ctx, " [%u]", tag);
    const uint8_t metric = fetch_u8(ctx, entry + 19);
    if (metric != 0 && with_metric)
        ctx->print(ctx, " (%u)", metric);
}

// A request or a response: the count, then every whole entry.
void ripng_entries_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const char* what, bool with_metric)
{
    const uint32_t entry_bytes = length - ripng_header_length;
    const uint32_t count = entry_bytes / ripng_entry_length;
    if (entry_bytes % ripng_entry_length == 0)
        ctx->print(ctx, " ripng-%s %u:", what, count);
    else
        ctx->print(ctx, " ripng-%s %u[%u]:", what, count, length);
    for (uint32_t i = 0; i < count; ++i) {
        ctx->print(ctx, ctx->options.verbose >= 2 ? "\n\t" : " ");
        ripng_entry_print(ctx, p + ripng_header_length + i * ripng_entry_length, with_metric);
    }
    if (entry_bytes % ripng_entry_length != 0)
        print_invalid_marker(ctx);
}

} // namespace

void rip_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "rip";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    // The entries are printed as far as both the message and the capture
    // reach; the capture coming first cuts the entry it falls in, the
    // message's length coming first makes it too long.
    const uint32_t captured = bytes_available_after(ctx, p);
    const bool message_end = length <= captured;
    if (!pdu.has_or_mark(ctx, rip_header_length, {.short_text = " (invalid)"}))
        return;
    pdu_span entries{p, std::min(length, captured)};
    (void)entries.skip(rip_header_length); // both ends hold it, as just asked

    const uint8_t command = p[0];
    const uint8_t version = p[1];
    ctx->print(ctx, "%sRIPv%u", ctx->options.verbose >= 1 ? "\n\t" : "", version);
    ctx->print(ctx, ", %s, length: %u", value_name_string(rip_command_names, "unknown command (%u)", command), length);
    if (ctx->options.verbose == 0)
        return;

    switch (command) {
    case 1:
    case 2:
        rip_routes_print(ctx, length, entries, message_end, version);
        break;
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        break;
    default:
        if (ctx->options.verbose == 1)
            print_unknown_data(ctx, p, "\n\t", length);
        break;
    }
    if (ctx->options.verbose >= 2)
        print_unknown_data(ctx, p, "\n\t", length);
}

void ripng_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "ripng";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    const uint8_t version = fetch_u8(ctx, p + 1);
    if (version != 1) {
        print_protocol_name(ctx);
        ctx->print(ctx, " [version %u, must be %u]", version, 1u);
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t command = fetch_u8(ctx, p);
    if (command != 1 && command != 2) {
        ctx->print(ctx, " ripng-%u ?? %u", command, length);
        print_invalid_marker(ctx);
        return;
    }
    if (length < ripng_header_length) {
        print_invalid_marker(ctx);
        return;
    }
    if (command == 1) {
        // A request for the whole table: one entry, unspecified prefix, metric infinity.
        if ((length - ripng_header_length) / ripng_entry_length == 1 && fetch_u8(ctx, p + 23) == ripng_infinity &&
            ripng_prefix_is_unspecified(p + 4)) {
            ctx->print(ctx, " ripng-req dump");
            return;
        }
        ripng_entries_print(ctx, p, length, "req", false);
    } else {
        ripng_entries_print(ctx, p, length, "resp", true);
    }
}
