// RIP versions 1 and 2 (UDP port 520) with RIPv2 authentication, and RIPng
// (UDP port 521).
#include "dissect/routing/rip.h"
#include "capture/registries/bsd_address_families.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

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
    return family == 0 || family == bsd_address_family_inet;
}

// The 16 bytes after an entry's family and second field, for families we do
// not decode.
void unknown_family_print(dissect_context* ctx, const char* format, uint16_t family, const uint8_t* entry)
{
    ctx->print(ctx, format, value_name_string(bsd_address_family_names, "Unknown (%u)", family));
    print_unknown_data(ctx, entry + 4, "\n\t  ", 16);
}

// The entry printers are given the declared entries left and answer the
// bytes an entry takes: more than are left when the message's length ends it
// early (the walk reports it too long, and none of its fields is read from
// what follows the message), or entry_stopped when the capture cut it and the
// marker was printed.
constexpr uint32_t entry_stopped = 0;

// Whether the n bytes of an entry are there to print; if not, *used is what
// the printer answers.
bool entry_present(dissect_context* ctx, const pdu_span& rest, uint32_t n, uint32_t* used)
{
    if (!rest.fits(n)) {
        *used = n;
        return false;
    }
    if (!rest.has_or_mark(ctx, n)) {
        *used = entry_stopped;
        return false;
    }
    return true;
}

uint32_t rip_v1_entry_print(dissect_context* ctx, const pdu_span& rest)
{
    uint32_t used;
    if (!entry_present(ctx, rest, rip_entry_length, &used))
        return used;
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

// An authentication entry, its first 4 bytes present.
uint32_t rip_authentication_print(dissect_context* ctx, const pdu_span& rest)
{
    const uint8_t* entry = rest.p;
    const uint16_t type = load_be_u16(entry + 2);
    uint32_t used;
    switch (type) {
    case 2:
        if (!rest.fits(rip_entry_length))
            return rip_entry_length;
        // The password up to its NUL, then the marker where the capture cut
        // the entry.
        ctx->print(ctx, "\n\t  Simple Text Authentication data: ");
        print_packet_padded_text(ctx, entry + 4, 16);
        return rest.has_or_mark(ctx, rip_entry_length) ? rip_entry_length : entry_stopped;
    case 3:
        if (!entry_present(ctx, rest, rip_entry_length, &used))
            return used;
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
    // The trailer, or data we cannot read, takes the rest of the message;
    // the dump shows what is captured of it.
    print_unknown_data(ctx, entry + 4, "\n\t  ", rest.left - 4);
    return rest.left;
}

uint32_t rip_v2_entry_print(dissect_context* ctx, const pdu_span& rest)
{
    uint32_t used;
    if (!entry_present(ctx, rest, 4, &used))
        return used;
    const uint8_t* entry = rest.p;
    const uint16_t family = load_be_u16(entry);
    if (family == family_authentication)
        return rip_authentication_print(ctx, rest);
    if (!is_ipv4_family(family)) {
        if (!rest.fits(rip_entry_length))
            return rip_entry_length;
        // The dump shows what is captured; the marker follows where the
        // capture cut the entry.
        unknown_family_print(ctx, "\n\t  AFI %s", family, entry);
        return rest.has_or_mark(ctx, rip_entry_length) ? rip_entry_length : entry_stopped;
    }
    if (!entry_present(ctx, rest, rip_entry_length, &used))
        return used;
    ctx->print(ctx, "\n\t  AFI %s, %15s/%-2d, tag 0x%04x, metric: %u, next-hop: ",
               value_name_string(bsd_address_family_names, "%u", family), ipaddr_string(ctx, entry + 4),
               netmask_to_prefix_len(load_be_u32(entry + 8)), load_be_u16(entry + 2), load_be_u32(entry + 16));
    if (load_host_u32(entry + 12) == 0)
        ctx->print(ctx, "self");
    else
        ctx->print(ctx, "%s", ipaddr_string(ctx, entry + 12));
    return rip_entry_length;
}

using rip_entry_printer = uint32_t (*)(dissect_context* ctx, const pdu_span& rest);

// The entries run to the message's end: a capture that ends first is
// marked, between two entries too.
void rip_entries_print(dissect_context* ctx, pdu_span entries, rip_entry_printer print)
{
    while (entries.left > 0) {
        const uint32_t used = print(ctx, entries);
        if (used == entry_stopped)
            return;
        if (!entries.skip(used)) {
            ctx->print(ctx, " [remaining entries length %u < %u]", entries.left, used);
            print_invalid_marker(ctx);
            return;
        }
    }
}

void rip_routes_print(dissect_context* ctx, uint32_t length, const pdu_span& entries, uint8_t version)
{
    switch (version) {
    case 1:
        ctx->print(ctx, ", routes: %u", length / rip_entry_length);
        rip_entries_print(ctx, entries, rip_v1_entry_print);
        break;
    case 2:
        ctx->print(ctx, ", routes: %u or less", length / rip_entry_length);
        rip_entries_print(ctx, entries, rip_v2_entry_print);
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

// Fields in the order they are printed, so that a capture that ends inside
// the entry keeps those before it.
void ripng_entry_print(dissect_context* ctx, const pdu_span& entry, bool with_metric)
{
    const uint8_t* e = entry.p;
    if (!entry.has(ctx, 19))
        return;
    ctx->print(ctx, "%s/%u", ip6addr_string(ctx, e), e[18]);
    const uint16_t tag = load_be_u16(e + 16);
    if (tag != 0)
        ctx->print(ctx, " [%u]", tag);
    if (!entry.has(ctx, ripng_entry_length))
        return;
    const uint8_t metric = e[19];
    if (metric != 0 && with_metric)
        ctx->print(ctx, " (%u)", metric);
}

// A request or a response: the count, then every whole entry of the message
// after its header.
void ripng_entries_print(dissect_context* ctx, pdu_span entries, uint32_t length, const char* what, bool with_metric)
{
    const uint32_t count = entries.left / ripng_entry_length;
    const bool partial = entries.left % ripng_entry_length != 0;
    if (!partial)
        ctx->print(ctx, " ripng-%s %u:", what, count);
    else
        ctx->print(ctx, " ripng-%s %u[%u]:", what, count, length);
    for (uint32_t i = 0; i < count; ++i) {
        ctx->print(ctx, ctx->options.verbose >= 2 ? "\n\t" : " ");
        pdu_span entry;
        if (!entries.sub(ripng_entry_length, &entry)) // inside the message, as counted
            return;
        ripng_entry_print(ctx, entry, with_metric);
    }
    if (partial)
        print_invalid_marker(ctx);
}

} // namespace

void rip_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "rip";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    pdu_span entries = pdu;
    if (entries.take_or_mark(ctx, rip_header_length, {.short_text = " (invalid)"}) == nullptr)
        return;

    const uint8_t command = p[0];
    const uint8_t version = p[1];
    ctx->print(ctx, "%sRIPv%u", ctx->options.verbose >= 1 ? "\n\t" : "", version);
    ctx->print(ctx, ", %s, length: %u", value_name_string(rip_command_names, "unknown command (%u)", command), length);
    if (ctx->options.verbose == 0)
        return;

    switch (command) {
    case 1:
    case 2:
        rip_routes_print(ctx, length, entries, version);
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
    // The version before the command, as the checks print.
    if (!pdu.has(ctx, 2)) {
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t version = p[1];
    if (version != 1) {
        print_protocol_name(ctx);
        ctx->print(ctx, " [version %u, must be %u]", version, 1u);
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t command = p[0];
    if (command != 1 && command != 2) {
        ctx->print(ctx, " ripng-%u ?? %u", command, length);
        print_invalid_marker(ctx);
        return;
    }
    pdu_span entries = pdu;
    if (!entries.skip(ripng_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    if (command == 1) {
        // A request for the whole table: one entry, unspecified prefix, metric infinity.
        if (entries.left / ripng_entry_length == 1 && entries.has(ctx, ripng_entry_length) &&
            entries.p[19] == ripng_infinity && ripng_prefix_is_unspecified(entries.p)) {
            ctx->print(ctx, " ripng-req dump");
            return;
        }
        ripng_entries_print(ctx, entries, length, "req", false);
    } else {
        ripng_entries_print(ctx, entries, length, "resp", true);
    }
}
