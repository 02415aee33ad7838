// IPv6 extension headers (RFC 8200): hop-by-hop and destination options,
// routing (types 0, 2 and segment routing) and fragment headers.
#include "dissect/core/addresses.h"
#include "dissect/core/ip6_ext_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

enum ip6_option : uint8_t {
    option_pad1 = 0,
    option_padn = 1,
    option_router_alert = 5,
    option_jumbo = 194,
    option_home_address = 201,
};

constexpr uint32_t jumbo_minimum = 65536;

// The next option of an area as a span of its own; false when its length
// byte or its data run past the area.
bool next_option(dissect_context* ctx, pdu_span& area, pdu_span* option)
{
    if (!area.has(ctx, 1))
        return false;
    if (area.p[0] == option_pad1)
        return area.sub(1, option);
    if (!area.has(ctx, 2))
        return false;
    return area.sub(area.p[1] + 2u, option);
}

void print_jumbo_option(dissect_context* ctx, uint32_t jumbo, bool* found, bool* jumbo_seen, uint32_t* payload_length)
{
    const bool verbose = ctx->options.verbose != 0;
    if (*found) {
        if (verbose)
            ctx->print(ctx, "(jumbo: %u - already seen) ", jumbo);
        return;
    }
    *found = true;
    if (payload_length == nullptr) {
        if (verbose)
            ctx->print(ctx, "(jumbo: %u - not a hop-by-hop option) ", jumbo);
    } else if (*payload_length != 0) {
        if (verbose)
            ctx->print(ctx, "(jumbo: %u - payload len != 0) ", jumbo);
    } else if (jumbo < jumbo_minimum) {
        if (verbose)
            ctx->print(ctx, "(jumbo: %u - < 65536) ", jumbo);
    } else {
        *jumbo_seen = true;
        *payload_length = jumbo;
        if (verbose)
            ctx->print(ctx, "(jumbo: %u) ", jumbo);
    }
}

bool print_ip6_homeaddr_suboptions(dissect_context* ctx, pdu_span area)
{
    while (area.left > 0) {
        const uint32_t remaining = area.left;
        pdu_span suboption;
        if (!next_option(ctx, area, &suboption)) {
            print_invalid_marker(ctx);
            return false;
        }
        const uint32_t size = suboption.left;
        const uint8_t type = suboption.p[0];
        switch (type) {
        case option_pad1:
            ctx->print(ctx, ", pad1");
            break;
        case option_padn:
            if (remaining < 2) {
                ctx->print(ctx, ", padn: trunc");
                return false;
            }
            ctx->print(ctx, ", padn");
            break;
        default:
            if (remaining < 2) {
                ctx->print(ctx, ", sopt_type %u: trunc)", type);
                return false;
            }
            ctx->print(ctx, ", sopt_type 0x%02x: len=%u", type, size - 2);
            break;
        }
    }
    return true;
}

// False when an option is malformed (its text printed). Both references are
// null for destination options. The area is captured whole: an option's
// fields within its length are loaded.
bool print_ip6_options(dissect_context* ctx, pdu_span area, bool* jumbo_seen, uint32_t* payload_length)
{
    if (area.left == 0)
        return true;
    const bool verbose = ctx->options.verbose != 0;
    bool found_jumbo = false;
    while (area.left > 0) {
        const uint32_t remaining = area.left;
        pdu_span span;
        if (!next_option(ctx, area, &span)) {
            print_invalid_marker(ctx);
            return false;
        }
        const uint8_t* option = span.p;
        const uint32_t size = span.left;
        const uint8_t type = option[0];
        const uint32_t data_length = size - 2; // not used for Pad1
        switch (type) {
        case option_pad1:
            if (verbose)
                ctx->print(ctx, "(pad1)");
            break;
        case option_padn:
            if (remaining < 2) {
                ctx->print(ctx, "(padn: trunc)");
                return false;
            }
            if (verbose)
                ctx->print(ctx, "(padn)");
            break;
        case option_router_alert:
            if (remaining < 4) {
                ctx->print(ctx, "(rtalert: trunc)");
                return false;
            }
            if (data_length != 2) {
                ctx->print(ctx, "(rtalert: invalid len %u)", data_length);
                return false;
            }
            if (verbose)
                ctx->print(ctx, "(rtalert: 0x%04x) ", load_be_u16(option + 2));
            break;
        case option_jumbo:
            if (remaining < 6) {
                ctx->print(ctx, "(jumbo: trunc)");
                return false;
            }
            if (data_length != 4) {
                ctx->print(ctx, "(jumbo: invalid len %u)", data_length);
                return false;
            }
            print_jumbo_option(ctx, load_be_u32(option + 2), &found_jumbo, jumbo_seen, payload_length);
            break;
        case option_home_address:
            if (remaining < 18) {
                ctx->print(ctx, "(homeaddr: trunc)");
                return false;
            }
            if (data_length < 16) {
                ctx->print(ctx, "(homeaddr: invalid len %u)", data_length);
                return false;
            }
            if (verbose) {
                ctx->print(ctx, "(homeaddr: %s", ip6addr_string(ctx, option + 2));
                if (data_length > 16 && !print_ip6_homeaddr_suboptions(ctx, {option + 18, size - 18}))
                    return false;
                ctx->print(ctx, ")");
            }
            break;
        default:
            if (remaining < 2) {
                ctx->print(ctx, "(type %u: trunc)", type);
                return false;
            }
            if (verbose)
                ctx->print(ctx, "(opt_type 0x%02x: len=%u)", type, data_length);
            break;
        }
    }
    if (verbose)
        ctx->print(ctx, " ");
    return true;
}

// A header of `size` bytes holding options after its first two bytes.
int print_options_header(dissect_context* ctx, pdu_span header, const char* label, bool walk_options, bool* jumbo_seen,
                         uint32_t* payload_length)
{
    // The length byte is read before the header's size is held to the datagram.
    const uint32_t size = (*header.at(ctx, 1, 1) + 1u) * 8;
    if (!header.has_or_mark(ctx, size, {.short_text = " (invalid)"}))
        return -1;
    ctx->print(ctx, "%s", label);
    // The header is captured whole: an option the walk stops at is malformed,
    // and the walk has said so.
    if (walk_options && !print_ip6_options(ctx, {header.p + 2, size - 2}, jumbo_seen, payload_length))
        return -1;
    return static_cast<int>(size);
}

} // namespace

int hbhopt_print(dissect_context* ctx, pdu_span header, bool* jumbo_seen, uint32_t* payload_length)
{
    ctx->protocol_name = "hbhopt";
    return print_options_header(ctx, header, "HBH ", true, jumbo_seen, payload_length);
}

int dstopt_print(dissect_context* ctx, pdu_span header)
{
    ctx->protocol_name = "dstopt";
    // Without the references a Jumbo Payload option here shows as misplaced.
    return print_options_header(ctx, header, "DSTOPT ", ctx->options.verbose != 0, nullptr, nullptr);
}

int rt6_print(dissect_context* ctx, pdu_span header)
{
    // Past the datagram's length the header is malformed; a cut one ends
    // with the IPv6 marker.
    if (!header.has_or_mark(ctx, 1, {.short_text = " (invalid)"}))
        return -1;
    ctx->protocol_name = "rt6";
    // Each field prints as it is read, before the header's length is held to
    // the datagram: a read past the datagram's end ends the packet there.
    const uint32_t length = *header.at(ctx, 1, 1);
    const uint32_t type = *header.at(ctx, 2, 1);
    const uint32_t segments_left = *header.at(ctx, 3, 1);
    print_protocol_name_upper(ctx);
    ctx->print(ctx, " (len=%u", length);
    ctx->print(ctx, ", type=%u", type);
    if (type == 0)
        ctx->print(ctx, " [Deprecated]");
    ctx->print(ctx, ", segleft=%u", segments_left);

    switch (type) {
    case 0:
    case 2: {
        const uint32_t reserved = load_be_u32(header.at(ctx, 4, 4));
        if (reserved != 0 || ctx->options.verbose)
            ctx->print(ctx, ", rsv=0x%0x", reserved);
        if (length & 1) {
            ctx->print(ctx, " [length %u]", length);
            print_invalid_marker(ctx);
            return -1;
        }
        break;
    }
    case 4: {
        ctx->print(ctx, ", last-entry=%u", *header.at(ctx, 4, 1));
        const uint32_t flags = *header.at(ctx, 5, 1);
        if (flags != 0 || ctx->options.verbose)
            ctx->print(ctx, ", flags=0x%0x", flags);
        ctx->print(ctx, ", tag=%x", load_be_u16(header.at(ctx, 6, 2)));
        if (length & 1) {
            ctx->print(ctx, " (invalid length %u)", length);
            print_invalid_marker(ctx);
            return -1;
        }
        break;
    }
    default:
        ctx->print(ctx, " (unknown type)");
        print_invalid_marker(ctx);
        return -1;
    }

    for (uint32_t i = 0; i < length / 2; ++i)
        ctx->print(ctx, ", [%u]%s", i, ip6addr_string(ctx, header.at(ctx, 8 + 16 * i, 16)));
    ctx->print(ctx, ") ");
    return static_cast<int>((length + 1) * 8);
}

int frag6_print(dissect_context* ctx, pdu_span header, int64_t payload_after)
{
    ctx->protocol_name = "frag6";
    ctx->print(ctx, "frag (");
    // The identification prints before the offset is read.
    if (ctx->options.verbose)
        ctx->print(ctx, "0x%08x:", load_be_u32(header.at(ctx, 4, 4)));
    const uint32_t offset = load_be_u16(header.at(ctx, 2, 2)) & 0xfff8u;
    ctx->print(ctx, "%u|", offset);

    if (payload_after < 0)
        ctx->print(ctx, "[length < 0] (invalid))");
    else
        ctx->print(ctx, "%" PRId64 ")", payload_after);

    if (offset != 0)
        return -1;
    ctx->print(ctx, " ");
    return 8;
}
