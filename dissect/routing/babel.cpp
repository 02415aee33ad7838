// Babel routing protocol, version 2, on UDP ports 6696 and 6697: a header,
// a body of TLVs and an optional trailer of TLVs after the body.
#include "dissect/routing/babel.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint8_t babel_v4_mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

constexpr value_name babel_diversity_names[] = {{0, "reserved"}, {255, "all"}, {0, nullptr}};

constexpr uint32_t babel_magic = 42;

enum babel_tlv_type : uint32_t {
    tlv_pad1 = 0,
    tlv_padn = 1,
    tlv_ack_request = 2,
    tlv_ack = 3,
    tlv_hello = 4,
    tlv_ihu = 5,
    tlv_router_id = 6,
    tlv_next_hop = 7,
    tlv_update = 8,
    tlv_route_request = 9,
    tlv_seqno_request = 10,
    tlv_tspc = 11,
    tlv_hmac = 12,
    tlv_ss_update = 13,
    tlv_ss_request = 14,
    tlv_ss_mh_request = 15,
    tlv_mac = 16,
    tlv_pc = 17,
    tlv_challenge_request = 18,
    tlv_challenge_reply = 19,
};

enum babel_subtlv_type : uint32_t {
    subtlv_pad1 = 0,
    subtlv_padn = 1,
    subtlv_diversity = 2,
    subtlv_timestamp = 3,
};

constexpr uint32_t subtlv_mandatory = 0x80;
constexpr uint32_t maximum_nonce_length = 192;

// walk_marked: the walk met bytes not captured and printed the marker.
enum walk_result { walk_done, walk_marked, walk_invalid };

// Prefixes that later Updates may take their omitted leading bytes from: one
// for IPv4, one for the other encodings. They live for one walk only.
struct babel_prefix_state {
    uint8_t v4[16];
    uint8_t other[16];
};

// Printers load their fixed fields from the value: it is captured whole, and
// the row's minimum length holds them.
struct babel_tlv {
    pdu_span value; // after the type and length bytes, all of it captured
    uint32_t type;
    babel_prefix_state* state;
};

// Texts go to the caller's buffers, of these sizes.
constexpr size_t router_id_text_size = sizeof "00:00:00:00:00:00:00:00";
constexpr size_t interval_text_size = sizeof "655.35s";
constexpr size_t timestamp_text_size = sizeof "4294.967295s";
constexpr size_t prefix_text_size = 50;
constexpr size_t flag_words_size = sizeof "/prefix/id/unknown";

const char* babel_router_id_string(const uint8_t* id, char (&text)[router_id_text_size])
{
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", id[0], id[1], id[2], id[3], id[4], id[5],
             id[6], id[7]);
    return text;
}

const char* babel_interval_string(char (&text)[interval_text_size], uint16_t centiseconds)
{
    if (centiseconds == 0)
        return "0.0s (bogus)";
    snprintf(text, sizeof text, "%u.%02us", centiseconds / 100u, centiseconds % 100u);
    return text;
}

const char* babel_update_interval_string(char (&text)[interval_text_size], uint16_t centiseconds)
{
    return centiseconds == 0xffff ? "infinity" : babel_interval_string(text, centiseconds);
}

const char* babel_timestamp_string(char (&text)[timestamp_text_size], uint32_t microseconds)
{
    snprintf(text, sizeof text, "%u.%06us", microseconds / 1000000u, microseconds % 1000000u);
    return text;
}

bool is_v4_mapped(const uint8_t* address)
{
    return memcmp(address, babel_v4_mapped_prefix, sizeof babel_v4_mapped_prefix) == 0;
}

const char* babel_prefix_string(dissect_context* ctx, const uint8_t* address, uint8_t prefix_length,
                                char (&text)[prefix_text_size])
{
    if (prefix_length >= 96 && is_v4_mapped(address))
        snprintf(text, sizeof text, "%s/%u", ipaddr_string(ctx, address + 12), prefix_length - 96u);
    else
        snprintf(text, sizeof text, "%s/%u", ip6addr_string(ctx, address), prefix_length);
    return text;
}

const char* babel_address_string(dissect_context* ctx, const uint8_t* address)
{
    return is_v4_mapped(address) ? ipaddr_string(ctx, address + 12) : ip6addr_string(ctx, address);
}

// Rebuilds an address or prefix of encoding `ae` into 16 bytes from the
// span's next bytes. An IPv4 prefix length counts from the mapped prefix,
// hence the 96 added for text.
bool babel_prefix_decode(dissect_context* ctx, uint32_t ae, int prefix_length, uint32_t omitted, pdu_span& s,
                         const uint8_t* previous, uint8_t* result)
{
    uint32_t needed;
    if (prefix_length < 0)
        needed = ae == 1 ? 4 : 16;
    else
        needed = (static_cast<uint32_t>(prefix_length) + 7) / 8;
    if (needed > 16)
        return false;
    uint8_t address[16] = {};
    const uint8_t* bytes;
    switch (ae) {
    case 0:
        break;
    case 1:
    case 2: {
        const uint32_t width = ae == 1 ? 4 : 16;
        const uint32_t base = ae == 1 ? 12 : 0;
        // More omitted bytes than the prefix has would leave a negative count
        // to read: such a prefix cannot be rebuilt.
        if (omitted > width || needed > width || omitted > needed)
            return false;
        bytes = s.take(ctx, needed - omitted);
        if (bytes == nullptr)
            return false;
        if (ae == 1)
            memcpy(address, babel_v4_mapped_prefix, sizeof babel_v4_mapped_prefix);
        if (omitted > 0) {
            if (previous == nullptr)
                return false;
            memcpy(address, previous, base + omitted);
        }
        memcpy(address + base + omitted, bytes, needed - omitted);
        break;
    }
    case 3:
        if (needed > 8) {
            bytes = s.take(ctx, needed - 8);
            if (bytes == nullptr)
                return false;
            memcpy(address + 8, bytes, needed - 8);
        }
        address[0] = 0xfe;
        address[1] = 0x80;
        break;
    default:
        return false;
    }
    memcpy(result, address, sizeof address);
    return true;
}

bool babel_address_decode(dissect_context* ctx, uint32_t ae, pdu_span& s, uint8_t* result)
{
    return babel_prefix_decode(ctx, ae, -1, 0, s, nullptr, result);
}

const char* prefix_text(dissect_context* ctx, uint32_t ae, const uint8_t* prefix, uint32_t prefix_length,
                        char (&text)[prefix_text_size])
{
    return babel_prefix_string(ctx, prefix, static_cast<uint8_t>(ae == 1 ? prefix_length + 96 : prefix_length), text);
}

void babel_subtlvs_print(dissect_context* ctx, pdu_span s, uint32_t tlv_type)
{
    while (s.left > 0) {
        uint8_t type;
        if (!s.read_u8(ctx, &type))
            return;
        if (type == subtlv_pad1) {
            ctx->print(ctx, " sub-pad1");
            continue;
        }
        if (type & subtlv_mandatory)
            ctx->print(ctx, " (M)");
        uint8_t length;
        pdu_span value;
        if (!s.read_u8(ctx, &length) || !s.sub(length, &value)) {
            print_invalid_marker(ctx);
            return;
        }
        switch (type) {
        case subtlv_padn:
            ctx->print(ctx, " sub-padn");
            break;
        case subtlv_diversity: {
            ctx->print(ctx, " sub-diversity");
            if (length == 0)
                ctx->print(ctx, " empty");
            const char* separator = " ";
            uint8_t channel;
            while (value.read_u8(ctx, &channel)) {
                ctx->print(ctx, "%s%s", separator, value_name_string(babel_diversity_names, "%u", channel));
                separator = "-";
            }
            if (tlv_type != tlv_update && tlv_type != tlv_ss_update)
                ctx->print(ctx, " (bogus)");
            break;
        }
        case subtlv_timestamp:
            ctx->print(ctx, " sub-timestamp");
            if (tlv_type == tlv_hello) {
                uint32_t sent;
                if (!value.read_be_u32(ctx, &sent)) {
                    print_invalid_marker(ctx);
                    return;
                }
                char time_text[timestamp_text_size];
                ctx->print(ctx, " %s", babel_timestamp_string(time_text, sent));
            } else if (tlv_type == tlv_ihu) {
                uint32_t origin;
                uint32_t receive;
                if (!value.read_be_u32(ctx, &origin) || !value.read_be_u32(ctx, &receive)) {
                    print_invalid_marker(ctx);
                    return;
                }
                char time_text[timestamp_text_size];
                ctx->print(ctx, " %s", babel_timestamp_string(time_text, origin));
                ctx->print(ctx, "|%s", babel_timestamp_string(time_text, receive));
            } else {
                ctx->print(ctx, " (bogus)");
            }
            break;
        default:
            ctx->print(ctx, " sub-unknown-0x%02x", type);
            break;
        }
    }
}

// What follows a TLV's fixed part; the row's minimum length covers that part.
pdu_span after_fixed(const babel_tlv& tlv, uint32_t fixed)
{
    pdu_span rest = tlv.value;
    (void)rest.skip(fixed); // cannot fail: checked against the row's minimum
    return rest;
}

// Sub-TLVs fill what the fixed part and the addresses leave of the TLV.
void trailing_subtlvs_print(dissect_context* ctx, const babel_tlv& tlv, const pdu_span& rest)
{
    if (rest.left > 0)
        babel_subtlvs_print(ctx, rest, tlv.type);
}

const char* flag_words(char (&text)[flag_words_size], uint32_t flags)
{
    snprintf(text, sizeof text, "%s%s%s", (flags & 0x80) ? "/prefix" : "", (flags & 0x40) ? "/id" : "",
             (flags & 0x3f) ? "/unknown" : "");
    return text;
}

bool padn_print(dissect_context* ctx, const babel_tlv& tlv)
{
    ctx->print(ctx, "\n\tPad %u", tlv.value.left + 2);
    return true;
}

bool ack_request_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint8_t* v = tlv.value.p;
    const uint32_t nonce = load_be_u16(v + 2);
    char interval_text[interval_text_size];
    ctx->print(ctx, "%04x %s", nonce, babel_interval_string(interval_text, load_be_u16(v + 4)));
    return true;
}

bool ack_print(dissect_context* ctx, const babel_tlv& tlv)
{
    ctx->print(ctx, "%04x", load_be_u16(tlv.value.p));
    return true;
}

bool hello_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint8_t* v = tlv.value.p;
    if (load_be_u16(v) & 0x8000)
        ctx->print(ctx, "(Unicast) ");
    ctx->print(ctx, "seqno %u ", load_be_u16(v + 2));
    const uint16_t interval = load_be_u16(v + 4);
    char interval_text[interval_text_size];
    if (interval == 0)
        ctx->print(ctx, "unscheduled");
    else
        ctx->print(ctx, "interval %s", babel_interval_string(interval_text, interval));
    trailing_subtlvs_print(ctx, tlv, after_fixed(tlv, 6));
    return true;
}

bool ihu_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint8_t* v = tlv.value.p;
    const uint32_t ae = v[0];
    uint8_t address[16];
    pdu_span rest = after_fixed(tlv, 6);
    if (!babel_address_decode(ctx, ae, rest, address)) {
        // The TLV is captured whole: an address its length leaves out, or of
        // an encoding it cannot have, is invalid, not cut.
        print_invalid_marker(ctx);
        return true;
    }
    const uint32_t rxcost = load_be_u16(v + 2);
    const uint16_t interval = load_be_u16(v + 4);
    char interval_text[interval_text_size];
    ctx->print(ctx, "%s rxcost %u interval %s", ae == 0 ? "any" : babel_address_string(ctx, address), rxcost,
               babel_interval_string(interval_text, interval));
    trailing_subtlvs_print(ctx, tlv, rest);
    return true;
}

bool router_id_print(dissect_context* ctx, const babel_tlv& tlv)
{
    char id_text[router_id_text_size];
    ctx->print(ctx, " %s", babel_router_id_string(tlv.value.p + 2, id_text));
    return true;
}

bool next_hop_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint32_t ae = tlv.value.p[0];
    uint8_t address[16];
    pdu_span rest = after_fixed(tlv, 2);
    if (!babel_address_decode(ctx, ae, rest, address))
        return false;
    ctx->print(ctx, " %s", ae == 0 ? "invalid AE 0" : babel_address_string(ctx, address));
    return true;
}

uint8_t* previous_slot(babel_prefix_state* state, uint32_t ae)
{
    return ae == 1 ? state->v4 : state->other;
}

bool update_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint8_t* v = tlv.value.p;
    const uint32_t ae = v[0];
    const uint32_t flags = v[1];
    const uint32_t prefix_length = v[2];
    uint8_t* slot = previous_slot(tlv.state, ae);
    uint8_t prefix[16];
    pdu_span rest = after_fixed(tlv, 10);
    if (!babel_prefix_decode(ctx, ae, static_cast<int>(prefix_length), v[3], rest, slot, prefix))
        return false;
    const uint32_t metric = load_be_u16(v + 8);
    const uint32_t seqno = load_be_u16(v + 6);
    const uint16_t interval = load_be_u16(v + 4);
    char flags_text[flag_words_size];
    char prefix_text_buffer[prefix_text_size];
    char interval_text[interval_text_size];
    ctx->print(ctx, "%s %s metric %u seqno %u interval %s", flag_words(flags_text, flags),
               ae == 0 ? "any" : prefix_text(ctx, ae, prefix, prefix_length, prefix_text_buffer), metric, seqno,
               babel_update_interval_string(interval_text, interval));
    if (flags & 0x80)
        memcpy(slot, prefix, sizeof prefix);
    trailing_subtlvs_print(ctx, tlv, rest);
    return true;
}

bool route_request_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint32_t ae = tlv.value.p[0];
    const uint32_t prefix_length = tlv.value.p[1];
    uint8_t prefix[16];
    pdu_span rest = after_fixed(tlv, 2);
    if (!babel_prefix_decode(ctx, ae, static_cast<int>(prefix_length), 0, rest, nullptr, prefix))
        return false;
    char prefix_text_buffer[prefix_text_size];
    ctx->print(ctx, "for %s", ae == 0 ? "any" : prefix_text(ctx, ae, prefix, prefix_length, prefix_text_buffer));
    return true;
}

bool seqno_request_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint8_t* v = tlv.value.p;
    const uint32_t ae = v[0];
    const uint32_t prefix_length = v[1];
    uint8_t prefix[16];
    pdu_span rest = after_fixed(tlv, 14);
    if (!babel_prefix_decode(ctx, ae, static_cast<int>(prefix_length), 0, rest, nullptr, prefix))
        return false;
    const uint32_t hops = v[4];
    char prefix_text_buffer[prefix_text_size];
    ctx->print(ctx, "(%u hops) for %s", hops,
               ae == 0 ? "invalid AE 0" : prefix_text(ctx, ae, prefix, prefix_length, prefix_text_buffer));
    char id_text[router_id_text_size];
    ctx->print(ctx, " seqno %u id %s", load_be_u16(v + 2), babel_router_id_string(v + 6, id_text));
    return true;
}

bool tspc_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint32_t counter = load_be_u16(tlv.value.p);
    ctx->print(ctx, "timestamp %u packetcounter %u", load_be_u32(tlv.value.p + 2), counter);
    return true;
}

bool hmac_print(dissect_context* ctx, const babel_tlv& tlv)
{
    pdu_span digest = after_fixed(tlv, 2);
    ctx->print(ctx, "key-id %u digest-%u ", load_be_u16(tlv.value.p), digest.left);
    uint8_t byte;
    while (digest.read_u8(ctx, &byte))
        ctx->print(ctx, "%02X", byte);
    return true;
}

// A destination prefix and the source prefix right after it, both taken
// from the span; false when either cannot be rebuilt.
struct source_specific {
    uint8_t prefix[16];
    uint8_t source[16];
};

bool source_specific_decode(dissect_context* ctx, uint32_t ae, uint32_t prefix_length, uint32_t omitted,
                            const uint8_t* previous, uint32_t source_length, pdu_span& s, source_specific& out)
{
    return babel_prefix_decode(ctx, ae, static_cast<int>(prefix_length), omitted, s, previous, out.prefix) &&
           babel_prefix_decode(ctx, ae, static_cast<int>(source_length), 0, s, nullptr, out.source);
}

bool ss_update_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint8_t* v = tlv.value.p;
    const uint32_t ae = v[0];
    const uint32_t source_length = v[1];
    const uint32_t prefix_length = v[2];
    source_specific ss;
    pdu_span rest = after_fixed(tlv, 10);
    if (!source_specific_decode(ctx, ae, prefix_length, v[3], previous_slot(tlv.state, ae), source_length, rest, ss))
        return false;
    char prefix_text_buffer[prefix_text_size];
    ctx->print(ctx, " %s from", prefix_text(ctx, ae, ss.prefix, prefix_length, prefix_text_buffer));
    const uint32_t metric = load_be_u16(v + 8);
    const uint32_t seqno = load_be_u16(v + 6);
    const uint16_t interval = load_be_u16(v + 4);
    char interval_text[interval_text_size];
    ctx->print(ctx, " %s metric %u seqno %u interval %s",
               prefix_text(ctx, ae, ss.source, source_length, prefix_text_buffer), metric, seqno,
               babel_update_interval_string(interval_text, interval));
    trailing_subtlvs_print(ctx, tlv, rest);
    return true;
}

bool ss_request_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint8_t* v = tlv.value.p;
    const uint32_t ae = v[0];
    const uint32_t prefix_length = v[1];
    const uint32_t source_length = v[2];
    source_specific ss;
    pdu_span rest = after_fixed(tlv, 3);
    if (!source_specific_decode(ctx, ae, prefix_length, 0, nullptr, source_length, rest, ss))
        return false;
    if (ae == 0) {
        ctx->print(ctx, "for any");
        return true;
    }
    char prefix_text_buffer[prefix_text_size];
    ctx->print(ctx, "for (%s, ", prefix_text(ctx, ae, ss.prefix, prefix_length, prefix_text_buffer));
    ctx->print(ctx, "%s)", prefix_text(ctx, ae, ss.source, source_length, prefix_text_buffer));
    return true;
}

bool ss_mh_request_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint8_t* v = tlv.value.p;
    const uint32_t ae = v[0];
    const uint32_t prefix_length = v[1];
    const uint32_t source_length = v[5];
    source_specific ss;
    pdu_span rest = after_fixed(tlv, 14);
    if (!source_specific_decode(ctx, ae, prefix_length, 0, nullptr, source_length, rest, ss))
        return false;
    char prefix_text_buffer[prefix_text_size];
    ctx->print(ctx, "(%u hops) for (%s, ", v[4], prefix_text(ctx, ae, ss.prefix, prefix_length, prefix_text_buffer));
    const uint32_t seqno = load_be_u16(v + 2);
    char id_text[router_id_text_size];
    ctx->print(ctx, "%s) seqno %u id %s", prefix_text(ctx, ae, ss.source, source_length, prefix_text_buffer), seqno,
               babel_router_id_string(v + 6, id_text));
    return true;
}

bool mac_print(dissect_context* ctx, const babel_tlv& tlv)
{
    ctx->print(ctx, "len %u", tlv.value.left);
    return true;
}

bool pc_print(dissect_context* ctx, const babel_tlv& tlv)
{
    ctx->print(ctx, " value %u", load_be_u32(tlv.value.p));
    ctx->print(ctx, " index len %u", tlv.value.left - 4);
    return true;
}

bool challenge_print(dissect_context* ctx, const babel_tlv& tlv)
{
    if (tlv.value.left > maximum_nonce_length)
        return false;
    ctx->print(ctx, " len %u", tlv.value.left);
    return true;
}

struct babel_tlv_row {
    const char* word;                                          // without -v
    const char* heading;                                       // with -v; the printer makes its own when null
    uint32_t minimum;                                          // smallest length decoded with -v
    bool (*print)(dissect_context* ctx, const babel_tlv& tlv); // false: the TLV is invalid
};

// Indexed by TLV type.
constexpr babel_tlv_row babel_tlv_rows[] = {
    {.word = " pad1", .heading = "\n\tPad 1", .minimum = 0, .print = nullptr}, // taken by the walk
    {.word = " padN", .heading = nullptr, .minimum = 0, .print = padn_print},
    {" ack-req", "\n\tAcknowledgment Request ", 6, ack_request_print},
    {" ack", "\n\tAcknowledgment ", 2, ack_print},
    {" hello", "\n\tHello ", 6, hello_print},
    {" ihu", "\n\tIHU ", 6, ihu_print},
    {" router-id", "\n\tRouter Id", 10, router_id_print},
    {" nh", "\n\tNext Hop", 2, next_hop_print},
    {" update", "\n\tUpdate", 10, update_print},
    {" route-request", "\n\tRoute Request ", 2, route_request_print},
    {" seqno-request", "\n\tSeqno Request ", 14, seqno_request_print},
    {" tspc", "\n\tTS/PC ", 6, tspc_print},
    {" hmac", "\n\tHMAC ", 18, hmac_print},
    {" ss-update", "\n\tSS-Update", 10, ss_update_print},
    {" ss-request", "\n\tSS-Request ", 3, ss_request_print},
    {" ss-mh-request", "\n\tSS-MH-Request ", 14, ss_mh_request_print},
    {" mac", "\n\tMAC ", 0, mac_print},
    {" pc", "\n\tPC", 4, pc_print},
    {" challenge_request", "\n\tChallenge Request", 0, challenge_print},
    {" challenge_reply", "\n\tChallenge Reply", 0, challenge_print},
};

constexpr uint32_t babel_tlv_row_count = sizeof babel_tlv_rows / sizeof babel_tlv_rows[0];

bool tlv_print(dissect_context* ctx, const babel_tlv& tlv)
{
    const uint32_t type = tlv.type;
    if (type >= babel_tlv_row_count) {
        if (ctx->options.verbose == 0)
            ctx->print(ctx, " unknown");
        else
            ctx->print(ctx, "\n\tUnknown message type %u", type);
        return true;
    }
    const babel_tlv_row& row = babel_tlv_rows[type];
    if (ctx->options.verbose == 0) {
        ctx->print(ctx, "%s", row.word);
        if (type != tlv_update)
            return true;
        if (!tlv.value.fits(10))
            return false;
        char flags_text[flag_words_size];
        ctx->print(ctx, "%s", flag_words(flags_text, tlv.value.p[1]));
        return true;
    }
    if (row.heading != nullptr)
        ctx->print(ctx, "%s", row.heading);
    if (!tlv.value.fits(row.minimum))
        return false;
    return row.print(ctx, tlv);
}

walk_result babel_tlvs_print(dissect_context* ctx, pdu_span tlvs)
{
    babel_prefix_state state{};
    memcpy(state.v4, babel_v4_mapped_prefix, sizeof babel_v4_mapped_prefix);
    while (tlvs.left > 0) {
        uint8_t type;
        if (!tlvs.read_u8(ctx, &type))
            return walk_invalid;
        if (type == tlv_pad1) {
            ctx->print(ctx, "%s", ctx->options.verbose != 0 ? babel_tlv_rows[0].heading : babel_tlv_rows[0].word);
            continue;
        }
        // A length byte past the walk's end is invalid; one not captured is cut.
        if (!tlvs.fits(1))
            return walk_invalid;
        const uint8_t* length_byte = tlvs.take_or_mark(ctx, 1);
        if (length_byte == nullptr)
            return walk_marked;
        pdu_span value;
        if (!tlvs.sub(*length_byte, &value))
            return walk_invalid;
        if (!value.has_or_mark(ctx, value.left))
            return walk_marked;
        if (!tlv_print(ctx, {value, type, &state}))
            return walk_invalid;
    }
    return walk_done;
}

// An invalid walk ends the packet's output with its mark; one cut short by
// the capture has printed the truncation marker itself.
bool walk_ended_well(dissect_context* ctx, walk_result result)
{
    if (result == walk_invalid)
        print_invalid_marker(ctx);
    return result == walk_done;
}

// The caller has seen the 4-byte header captured.
void babel_v2_print(dissect_context* ctx, pdu_span packet)
{
    uint32_t header;
    if (!packet.read_be_u32(ctx, &header)) {
        print_invalid_marker(ctx);
        return;
    }
    const uint32_t body_length = header & 0xffff;
    ctx->print(ctx, " (%u)", body_length);
    pdu_span body;
    if (!packet.sub(body_length, &body)) {
        print_invalid_marker(ctx);
        return;
    }
    if (!walk_ended_well(ctx, babel_tlvs_print(ctx, body)))
        return;
    if (packet.left == 0)
        return;
    // The trailer after the body.
    ctx->print(ctx, ctx->options.verbose != 0 ? "\n\t----" : " |");
    walk_ended_well(ctx, babel_tlvs_print(ctx, packet));
}

} // namespace

void babel_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "babel";
    const uint8_t* p = pdu.p;
    ctx->print(ctx, "babel");
    if (!pdu.has_or_mark(ctx, 4, {.short_text = " (invalid)"}))
        return;
    if (p[0] != babel_magic) {
        ctx->print(ctx, " invalid header");
        return;
    }
    ctx->print(ctx, " %u", p[1]);
    if (p[1] == 2)
        babel_v2_print(ctx, pdu);
    else
        ctx->print(ctx, " unknown version");
}
