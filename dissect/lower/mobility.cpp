// The IPv6 Mobility header (RFC 6275): binding refresh requests, return
// routability tests, binding updates, acknowledgements and errors, with the
// mobility options under -v.
#include "dissect/lower/mobility.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

enum mobility_type : uint8_t {
    mh_brr = 0,
    mh_hoti = 1,
    mh_coti = 2,
    mh_hot = 3,
    mh_cot = 4,
    mh_bu = 5,
    mh_ba = 6,
    mh_be = 7,
};

constexpr value_name mobility_type_names[] = {
    {0, "BRR"}, {1, "HoTI"}, {2, "CoTI"}, {3, "HoT"}, {4, "CoT"}, {5, "BU"}, {6, "BA"}, {7, "BE"}, {0, nullptr},
};

// Also where each type's fixed part ends and its options begin.
constexpr uint32_t mobility_min_header_lengths[] = {8, 16, 16, 24, 24, 12, 12, 24};

constexpr value_name mobility_bu_flag_names[] = {
    {8, "A"}, {4, "H"}, {2, "L"}, {1, "K"}, {0, nullptr},
};

enum mobility_option_type : uint8_t {
    mopt_pad1 = 0,
    mopt_padn = 1,
    mopt_refresh = 2,
    mopt_alternate_coa = 3,
    mopt_nonce_indices = 4,
    mopt_authorization = 5,
};

// Prints the option's "trunc" text when the option is shorter than `minimum`.
bool option_fits(dissect_context* ctx, uint32_t option_length, uint32_t minimum, const char* trunc_text, uint8_t type)
{
    if (option_length >= minimum)
        return true;
    ctx->print(ctx, trunc_text, type);
    return false;
}

// The 8-byte cookie `at` bytes into the header.
void print_cookie(dissect_context* ctx, const char* side, const char* what, const pdu_span& header, uint32_t at)
{
    header.require(ctx, at + 8);
    const uint8_t* p = header.p + at;
    ctx->print(ctx, " %s %s=%08x:%08x", side, what, load_be_u32(p), load_be_u32(p + 4));
}

enum class options_end { whole, cut, malformed };

// An option that runs past the area or is too short for its fields is
// malformed, not cut: the walk ends there without the marker. One the
// capture lacks ends it after the marker.
options_end mobility_opt_print(dissect_context* ctx, pdu_span s)
{
    while (s.left > 0) {
        const uint8_t* option = s.p;
        // Never false: the walk goes on only while bytes are declared.
        if (!s.has(ctx, 1))
            return options_end::malformed;
        const uint8_t type = option[0];
        uint32_t option_length = 1;
        if (type != mopt_pad1) {
            if (!s.has(ctx, 2))
                return options_end::malformed;
            option_length = uint32_t{option[1]} + 2;
        }
        if (!s.fits(option_length))
            return options_end::malformed;
        if (!s.has_or_mark(ctx, option_length))
            return options_end::cut;

        // The minimum is checked against the option's own length, so a
        // short option never reads its successor; its bytes are captured.
        (void)s.skip(option_length); // checked by has_or_mark() above
        switch (type) {
        case mopt_pad1:
            ctx->print(ctx, "(pad1)");
            break;
        case mopt_padn:
            if (!option_fits(ctx, option_length, 2, "(padn: trunc)", type))
                return options_end::malformed;
            ctx->print(ctx, "(padn)");
            break;
        case mopt_refresh:
            if (!option_fits(ctx, option_length, 4, "(refresh: trunc)", type))
                return options_end::malformed;
            ctx->print(ctx, "(refresh: %u)", uint32_t{load_be_u16(option + 2)} * 4);
            break;
        case mopt_alternate_coa:
            if (!option_fits(ctx, option_length, 18, "(altcoa: trunc)", type))
                return options_end::malformed;
            ctx->print(ctx, "(alt-CoA: %s)", ip6addr_string(ctx, option + 2));
            break;
        case mopt_nonce_indices:
            if (!option_fits(ctx, option_length, 6, "(ni: trunc)", type))
                return options_end::malformed;
            ctx->print(ctx, "(ni: ho=0x%04x co=0x%04x)", load_be_u16(option + 2), load_be_u16(option + 4));
            break;
        case mopt_authorization:
            if (!option_fits(ctx, option_length, 12, "(auth: trunc)", type))
                return options_end::malformed;
            ctx->print(ctx, "(auth)");
            break;
        default:
            if (!option_fits(ctx, option_length, 2, "(sopt_type %u: trunc)", type))
                return options_end::malformed;
            ctx->print(ctx, "(type-0x%02x: len=%u)", type, option[1]);
            break;
        }
    }
    return options_end::whole;
}

} // namespace

int mobility_print(dissect_context* ctx, pdu_span header)
{
    const uint8_t* p = header.p;
    ctx->protocol_name = "mobility";
    if (!header.has_or_mark(ctx, 2, {.short_text = " (invalid)"}))
        return -1;
    const uint8_t length_byte = p[1];
    // The fields print as they are read; the header's length is not held to
    // the datagram's, and a read past the datagram's end ends the packet.
    const uint32_t header_length = (uint32_t{length_byte} + 1) * 8;
    header.require(ctx, 3);
    const uint8_t type = p[2];
    if (type <= mh_be && header_length < mobility_min_header_lengths[type]) {
        ctx->print(ctx, "(header length %u is too small for type %u)", header_length, type);
        print_invalid_marker(ctx);
        return -1;
    }
    ctx->print(ctx, "mobility: %s", value_name_string(mobility_type_names, "type-#%u", type));
    if (type > mh_be) {
        ctx->print(ctx, " len=%u", length_byte);
        return static_cast<int>(header_length);
    }

    switch (type) {
    case mh_brr:
        break;
    case mh_hoti:
    case mh_coti:
        if (ctx->options.verbose)
            print_cookie(ctx, type == mh_hoti ? "Home" : "Care-of", "Init Cookie", header, 8);
        break;
    case mh_hot:
    case mh_cot: {
        header.require(ctx, 8);
        ctx->print(ctx, " nonce id=0x%x", load_be_u16(p + 6));
        const char* side = type == mh_hot ? "Home" : "Care-of";
        if (ctx->options.verbose) {
            print_cookie(ctx, side, "Init Cookie", header, 8);
            print_cookie(ctx, side, "Keygen Token", header, 16);
        }
        break;
    }
    case mh_bu: {
        header.require(ctx, 8);
        ctx->print(ctx, " seq#=%u", load_be_u16(p + 6));
        // The flags word is asked of the capture before the header's
        // length is held to the flags byte.
        if (!field_available(ctx, p + 8, 2)) {
            header.print_stop(ctx, 10);
            return -1;
        }
        header.require(ctx, 9);
        const uint8_t flags = p[8] >> 4;
        if (flags != 0) {
            ctx->print(ctx, " ");
            ctx->print(ctx, "%s", flag_names_concat(mobility_bu_flag_names, "bits-#0x%x", flags));
        }
        header.require(ctx, 12);
        ctx->print(ctx, " lifetime=%u", uint32_t{load_be_u16(p + 10)} * 4);
        break;
    }
    case mh_ba:
        header.require(ctx, 7);
        ctx->print(ctx, " status=%u", p[6]);
        header.require(ctx, 8);
        if (p[7] & 0x80)
            ctx->print(ctx, " K");
        header.require(ctx, 10);
        ctx->print(ctx, " seq#=%u", load_be_u16(p + 8));
        header.require(ctx, 12);
        ctx->print(ctx, " lifetime=%u", uint32_t{load_be_u16(p + 10)} * 4);
        break;
    default: // mh_be
        header.require(ctx, 7);
        ctx->print(ctx, " status=%u", p[6]);
        header.require(ctx, 24);
        ctx->print(ctx, " homeaddr %s", ip6addr_string(ctx, p + 8));
        break;
    }

    if (!ctx->options.verbose)
        return static_cast<int>(header_length);
    const uint32_t options_start = mobility_min_header_lengths[type];
    const options_end end = mobility_opt_print(ctx, {p + options_start, header_length - options_start});
    if (end != options_end::whole)
        return -1;
    return static_cast<int>(header_length);
}
