// IGMP versions 1 to 3 and multicast traceroute; DVMRP and PIM version 1
// messages carried in IGMP go to their own printers through igmp_type_rows.
#include "dissect/lower/igmp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name igmpv3_report_type_names[] = {
    {1, "is_in"}, {2, "is_ex"}, {3, "to_in"}, {4, "to_ex"}, {5, "allow"}, {6, "block"}, {0, nullptr},
};

constexpr uint8_t igmp_membership_query = 0x11;
constexpr uint8_t igmp_v1_report = 0x12;
constexpr uint8_t igmp_v2_report = 0x16;
constexpr uint8_t igmp_leave = 0x17;
constexpr uint8_t igmp_mtrace_response = 0x1e;
constexpr uint8_t igmp_mtrace_query = 0x1f;
constexpr uint8_t igmp_v3_report = 0x22;

// A query's "no time given" code in both v2 and v3.
constexpr uint8_t default_max_response = 100;

// Sources as " {" " %s"... " }", 4 bytes each, from a list that holds them.
void igmp_sources_print(dissect_context* ctx, pdu_span list, uint32_t count)
{
    ctx->print(ctx, " {");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* source = list.take(ctx, 4);
        if (source == nullptr)
            malformed_unwind(ctx);
        ctx->print(ctx, " %s", ipaddr_string(ctx, source));
    }
    ctx->print(ctx, " }");
}

// A message's length is its datagram's: in a first fragment it is not known,
// only that it is longer than the fragment holds, and nothing is compared
// with it.
void igmpv3_query_print(dissect_context* ctx, const pdu_span& query)
{
    const uint8_t* p = query.p;
    const uint32_t length = query.left;
    ctx->print(ctx, " v3");
    if (query.ends_with_message() && (length < 12 || length % 4 != 0)) {
        ctx->print(ctx, " [invalid len %u]", length);
        return;
    }
    query.require(ctx, 2);
    const uint8_t code = p[1];
    const uint32_t time = code < 128 ? code : (uint32_t{(code & 0x0fu) | 0x10u} << (((code >> 4) & 7) + 3));
    if (code != default_max_response) {
        ctx->print(ctx, " [max resp time ");
        if (time < 600)
            ctx->print(ctx, "%.1fs", time * 0.1);
        else
            print_relative_time(ctx, time / 10);
        ctx->print(ctx, "]");
    }
    query.require(ctx, 8);
    const uint32_t group = load_be_u32(p + 4);
    if (group == 0)
        return;
    ctx->print(ctx, " [gaddr %s", ipaddr_string(ctx, p + 4));
    query.require(ctx, 12);
    const uint32_t sources = load_be_u16(p + 10);
    if (sources != 0) {
        if (query.ends_with_message() && length < 12 + 4 * uint64_t{sources})
            ctx->print(ctx, " [invalid number of sources]");
        else if (ctx->options.verbose <= 1)
            ctx->print(ctx, ", %u source(s)", sources);
        else
            igmp_sources_print(ctx, {p + 12, 4 * sources}, sources);
    }
    ctx->print(ctx, "]");
}

void igmpv3_report_print(dissect_context* ctx, pdu_span s)
{
    const uint8_t* p = s.p;
    if (s.ends_with_message() && (s.left < 16 || s.left % 4 != 0)) {
        ctx->print(ctx, " [invalid len %u]", s.left);
        return;
    }
    s.require(ctx, 8);
    const uint32_t records = load_be_u16(p + 6);
    ctx->print(ctx, ", %u group record(s)", records);
    if (!ctx->options.verbose)
        return;
    (void)s.skip(8); // asked above
    for (uint32_t i = 0; i < records; ++i) {
        // A record past the captured bytes (sources are skipped unread
        // without -vv) unwinds as it is taken.
        const uint8_t* record = s.take(ctx, 8);
        if (record == nullptr) {
            ctx->print(ctx, " [invalid number of groups]");
            return;
        }
        ctx->print(ctx, " [gaddr %s", ipaddr_string(ctx, record + 4));
        ctx->print(ctx, " %s", value_name_string(igmpv3_report_type_names, " [v3-report-#%u]", record[0]));
        const uint32_t sources = load_be_u16(record + 2);
        pdu_span list;
        if (!s.sub(4 * uint64_t{sources}, &list)) {
            ctx->print(ctx, " [invalid number of sources %u]", sources);
            return;
        }
        if (ctx->options.verbose == 1)
            ctx->print(ctx, ", %u source(s)", sources);
        else
            igmp_sources_print(ctx, list, sources);
        // The auxiliary data, in 32-bit words, ends the record: the next one
        // follows it.
        if (!s.skip(4 * uint64_t{record[1]})) {
            print_invalid_marker(ctx);
            return;
        }
        ctx->print(ctx, "]");
    }
}

void mtrace_print(dissect_context* ctx, const char* name, const pdu_span& message)
{
    const uint8_t* p = message.p;
    if (!message.may_hold(24)) {
        ctx->print(ctx, " [invalid len %u]", message.left);
        return;
    }
    message.require(ctx, 24);
    const uint32_t query_id = load_be_u24(p + 21);
    const char* source = ipaddr_string(ctx, p + 8);
    const char* destination = ipaddr_string(ctx, p + 12);
    const char* response = ipaddr_string(ctx, p + 16);
    ctx->print(ctx, "%s %u: %s to %s reply-to %s", name, query_id, source, destination, response);
    if ((p[16] & 0xf0) == 0xe0)
        ctx->print(ctx, " with-ttl %u", p[20]);
}

void igmp_query_print(dissect_context* ctx, const pdu_span& query)
{
    const uint8_t* p = query.p;
    const uint32_t length = query.left;
    ctx->print(ctx, "igmp query");
    // A length of 12 or more tells version 3; past a first fragment's end
    // the message goes on, so that is how long it is.
    if (query.may_hold(12)) {
        igmpv3_query_print(ctx, query);
        return;
    }
    query.require(ctx, 2);
    const uint8_t max_response = p[1];
    if (max_response != 0) {
        ctx->print(ctx, " v2");
        if (max_response != default_max_response)
            ctx->print(ctx, " [max resp time %u]", max_response);
    } else {
        ctx->print(ctx, " v1");
    }
    query.require(ctx, 8);
    if (load_be_u32(p + 4) != 0)
        ctx->print(ctx, " [gaddr %s]", ipaddr_string(ctx, p + 4));
    if (length != 8)
        ctx->print(ctx, " [len %u]", length);
}

// False when no row claims the type.
bool igmp_row_print(dissect_context* ctx, uint8_t type, pdu_span pdu)
{
    for (const igmp_type_row& row : igmp_type_rows) {
        if (row.type != type)
            continue;
        ctx->print(ctx, "igmp %s", row.name);
        if (!pdu.may_hold(row.minimum_length))
            ctx->print(ctx, " [len %u]", pdu.left);
        else
            row.print(ctx, pdu);
        return true;
    }
    return false;
}

} // namespace

void igmp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "igmp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (ctx->options.quiet) {
        ctx->print(ctx, "igmp");
        return;
    }
    pdu.require(ctx, 1);
    const uint8_t type = p[0];
    switch (type) {
    case igmp_membership_query:
        igmp_query_print(ctx, pdu);
        break;
    case igmp_v1_report:
        pdu.require(ctx, 8);
        ctx->print(ctx, "igmp v1 report %s", ipaddr_string(ctx, p + 4));
        // Its length is its datagram's: a first fragment's message is
        // longer than the fragment, which shows as much of it as it holds.
        if (length != 8 || !pdu.ends_with_message())
            ctx->print(ctx, " [len %u]", length);
        break;
    case igmp_v2_report:
        pdu.require(ctx, 8);
        ctx->print(ctx, "igmp v2 report %s", ipaddr_string(ctx, p + 4));
        break;
    case igmp_leave:
        pdu.require(ctx, 8);
        ctx->print(ctx, "igmp leave %s", ipaddr_string(ctx, p + 4));
        break;
    case igmp_mtrace_response:
        mtrace_print(ctx, "mresp", pdu);
        break;
    case igmp_mtrace_query:
        mtrace_print(ctx, "mtrace", pdu);
        break;
    case igmp_v3_report:
        ctx->print(ctx, "igmp v3 report");
        igmpv3_report_print(ctx, pdu);
        break;
    default:
        if (!igmp_row_print(ctx, type, pdu))
            ctx->print(ctx, "igmp-%u", type);
        break;
    }

    // A partial carrier's end is not the message's: the checksum covers more.
    if (ctx->options.verbose && length >= 4 && pdu.whole(ctx)) {
        const checksum_piece message{p, length};
        if (internet_checksum(&message, 1) != 0)
            ctx->print(ctx, " bad igmp cksum %x!", load_be_u16(p + 2));
    }
}
