// LISP control messages on UDP port 4342: every type is named, Map-Register
// and Map-Notify are decoded with their mapping records and locators.
#include "dissect/routing/lisp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

constexpr value_name lisp_type_names[] = {
    {0, "LISP-Reserved"},   {1, "LISP-Map-Request"},
    {2, "LISP-Map-Reply"},  {3, "LISP-Map-Register"},
    {4, "LISP-Map-Notify"}, {8, "LISP-Encapsulated-Control-Message"},
    {0, nullptr},
};

constexpr value_name lisp_map_register_flag_names[] = {
    {0x08000000, "P-Proxy-Map-Reply"}, {0x04000000, "S-LISP-SEC-Capable"}, {0x02000000, "I-xTR-ID-Present"},
    {0x01000000, "R-Build-For-RTR"},   {0x00000100, "M-Want-Map-Notify"},  {0, nullptr},
};

constexpr value_name lisp_map_notify_flag_names[] = {
    {0x08000000, "I-xTR-ID-Present"},
    {0x04000000, "R-Build-For-RTR"},
    {0, nullptr},
};

constexpr value_name lisp_auth_type_names[] = {{0, "None"}, {1, "SHA1"}, {2, "SHA256"}, {0, nullptr}};

constexpr value_name lisp_action_names[] = {
    {0, "No-Action"}, {1, "Natively-Forward"}, {2, "Send-Map-Request"}, {3, "Drop"}, {0, nullptr},
};

constexpr value_name lisp_locator_flag_names[] = {
    {4, "Local-Locator"},
    {2, "RLoc-Probed"},
    {1, "Reachable"},
    {0, nullptr},
};

constexpr uint32_t map_register = 3;
constexpr uint32_t map_notify = 4;
constexpr uint32_t header_length = 16;
constexpr uint32_t record_header_length = 12;
constexpr uint32_t locator_header_length = 8;
constexpr uint32_t xtr_trailer_length = 24;
constexpr uint32_t afi_ipv4 = 1;
constexpr uint32_t afi_ipv6 = 2;

uint32_t lisp_type_of(uint8_t first_byte)
{
    return first_byte >> 4;
}

bool lisp_xtr_id_present(uint32_t type, uint8_t first_byte)
{
    if (type == map_register)
        return (first_byte & 0x02) != 0;
    if (type == map_notify)
        return (first_byte & 0x08) != 0;
    return false;
}

// The header, asked whole of both ends.
void lisp_header_print(dissect_context* ctx, const uint8_t* p)
{
    const uint32_t type = lisp_type_of(p[0]);
    ctx->print(ctx, "%s,", value_name_string(lisp_type_names, "unknown-type-%u", type));
    if (ctx->options.verbose == 0 || (type != map_register && type != map_notify))
        return;
    const value_name* flags = type == map_register ? lisp_map_register_flag_names : lisp_map_notify_flag_names;
    ctx->print(ctx, " flags [%s],", flag_names_string(flags, "none", load_be_u32(p)));
}

void lisp_record_action_print(dissect_context* ctx, uint8_t action)
{
    ctx->print(ctx, (action & 0x10) ? " Authoritative," : " Non-Authoritative,");
    ctx->print(ctx, " %s,", value_name_string(lisp_action_names, "unknown", action >> 5));
}

void lisp_locator_flags_print(dissect_context* ctx, uint16_t flags)
{
    ctx->print(ctx, " flags [%s],", flag_names_string(lisp_locator_flag_names, "none", flags));
}

// Whether the message goes on after a walk: a cut record or locator, or an
// EID of unknown size, stops it.
enum class walk_end { done, stopped };

// Records and locators declare no lengths of their own: the walk's span is
// the message, and running past its length is malformed.
constexpr span_stop past_message{.short_text = " (invalid)"};

walk_end lisp_locators_print(dissect_context* ctx, pdu_span& s, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* locator = s.take_or_mark(ctx, locator_header_length, past_message);
        if (locator == nullptr)
            return walk_end::stopped;
        if (ctx->options.verbose != 0)
            ctx->print(ctx, "\n       ");
        const uint32_t afi = load_be_u16(locator + 6);
        const uint32_t address_size = afi == afi_ipv4 ? 4 : afi == afi_ipv6 ? 16 : 0;
        if (address_size != 0) {
            const uint8_t* address = s.take_or_mark(ctx, address_size, past_message);
            if (address == nullptr)
                return walk_end::stopped;
            ctx->print(ctx, " LOC %s", afi == afi_ipv4 ? ipaddr_string(ctx, address) : ip6addr_string(ctx, address));
        }
        if (ctx->options.verbose != 0) {
            ctx->print(ctx, "\n          Priority/Weight %u/%u, Multicast Priority/Weight %u/%u,", locator[0],
                       locator[1], locator[2], locator[3]);
            lisp_locator_flags_print(ctx, load_be_u16(locator + 4));
        }
    }
    return walk_end::done;
}

// The records go on while the message's declared length lasts.
walk_end lisp_records_print(dissect_context* ctx, pdu_span& s, uint32_t count)
{
    for (; s.left > 0 && count > 0; --count) {
        const uint8_t* record = s.take_or_mark(ctx, record_header_length, past_message);
        if (record == nullptr)
            return walk_end::stopped;
        ctx->print(ctx, "\n");
        if (ctx->options.verbose != 0) {
            ctx->print(ctx, "      Record TTL %u,", load_be_u32(record));
            lisp_record_action_print(ctx, record[6]);
            ctx->print(ctx, " Map Version: %u,", load_be_u16(record + 8) & 0x0fffu);
        }
        const uint32_t afi = load_be_u16(record + 10);
        const uint32_t prefix_length = record[5];
        // Without a known EID size the record's end is unknown.
        if (afi != afi_ipv4 && afi != afi_ipv6)
            return walk_end::stopped;
        const uint8_t* eid = s.take_or_mark(ctx, afi == afi_ipv4 ? 4 : 16, past_message);
        if (eid == nullptr)
            return walk_end::stopped;
        ctx->print(ctx, " EID %s/%u,", afi == afi_ipv4 ? ipaddr_string(ctx, eid) : ip6addr_string(ctx, eid),
                   prefix_length);
        const uint32_t locators = record[4];
        ctx->print(ctx, " %u locator(s)", locators);
        if (lisp_locators_print(ctx, s, locators) == walk_end::stopped)
            return walk_end::stopped;
    }
    return walk_end::done;
}

} // namespace

void lisp_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "lisp";
    const uint8_t* p = s.p;
    const uint32_t length = s.left;
    if (!s.has_or_mark(ctx, header_length, past_message))
        return;
    lisp_header_print(ctx, p);
    const uint32_t type = lisp_type_of(p[0]);
    if (type != map_register && type != map_notify)
        return;

    const uint32_t auth_length = load_be_u16(p + 14);
    const uint32_t records = p[3];
    if (ctx->options.verbose == 0) {
        ctx->print(ctx, " %u record(s),", records);
    } else {
        ctx->print(ctx, "\n    %u record(s), ", records);
        ctx->print(ctx, "Authentication %s,",
                   value_name_string(lisp_auth_type_names, "unknown-type", load_be_u16(p + 12)));
        print_hex_dump(ctx, "\n    Authentication-Data: ", p + header_length,
                       auth_length < length - header_length ? auth_length : length - header_length);
    }
    if (records == 0) {
        print_invalid_marker(ctx);
        return;
    }
    // Authentication data past the message leaves no room for the records.
    if (!s.skip(uint64_t{header_length} + auth_length)) {
        print_invalid_marker(ctx);
        return;
    }
    if (lisp_records_print(ctx, s, records) == walk_end::stopped)
        return;

    if (!lisp_xtr_id_present(type, p[0])) {
        if (s.left > 0)
            print_hex_dump(ctx, "\n    Data: ", s.p, s.left);
        return;
    }
    // A trailer the message's length leaves out is missing; one the capture
    // cuts is cut.
    const uint8_t* trailer = s.take_or_mark(ctx, xtr_trailer_length, past_message);
    if (trailer == nullptr)
        return;
    print_hex_dump(ctx, "\n    xTR-ID: ", trailer, 16);
    ctx->print(ctx, "\n    SITE-ID: %" PRIu64, load_be_u64(trailer + 16));
}
