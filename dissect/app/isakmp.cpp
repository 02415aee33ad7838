// ISAKMP in UDP: the 28-byte header, the message line of IKEv1 and IKEv2,
// the initiator cookie cache that tells the initiator from the responder,
// the payload chain walk and dispatch, and UDP encapsulation on port 4500
// (ESP, or ISAKMP behind the non-ESP marker).
#include "dissect/app/isakmp.h"
#include "dissect/app/isakmp_internal.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ipsec.h"

#include <cstring>

namespace
{

constexpr uint32_t isakmp_header_length = 28;
enum : uint32_t {
    initiator_cookie_offset = 0,
    responder_cookie_offset = 8,
    next_payload_offset = 16,
    version_offset = 17,
    exchange_offset = 18,
    flags_offset = 19,
    message_id_offset = 20,
    length_offset = 24,
};
constexpr uint32_t cookie_size = 8;

constexpr uint8_t flag_encrypted = 0x01;
constexpr uint8_t flag_commit = 0x02;
constexpr uint8_t flag_v2_initiator = 0x08;
constexpr uint8_t flag_v2_version = 0x10;
constexpr uint8_t flag_v2_response = 0x20;

constexpr const char* payload_names[isakmp_last_payload_type + 1] = {
    "none",    "sa",    "p",     "t",     "ke",    "id",    "cert",  "cr",     "hash",  "sig",
    "nonce",   "n",     "d",     "vid",   "pay14", "pay15", "pay16", "pay17",  "pay18", "pay19",
    "pay20",   "pay21", "pay22", "pay23", "pay24", "pay25", "pay26", "pay27",  "pay28", "pay29",
    "pay30",   "pay31", "pay32", "v2sa",  "v2ke",  "v2IDi", "v2IDr", "v2cert", "v2cr",  "v2auth",
    "v2nonce", "v2n",   "v2d",   "v2vid", "v2TSi", "v2TSr", "v2e",   "v2cp",   "v2eap",
};

constexpr isakmp_payload_printer payload_printers[isakmp_last_payload_type + 1] = {
    nullptr,
    ikev1_sa_payload_print,
    ikev1_proposal_payload_print,
    ikev1_transform_payload_print,
    ikev1_ke_payload_print,
    ikev1_id_payload_print,
    ikev1_cert_payload_print,
    ikev1_cert_payload_print,
    ikev1_hash_payload_print,
    ikev1_hash_payload_print,
    ikev1_nonce_payload_print,
    ikev1_notify_payload_print,
    ikev1_delete_payload_print,
    ikev1_hash_payload_print,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    ikev2_sa_payload_print,
    ikev2_ke_payload_print,
    ikev2_id_payload_print,
    ikev2_id_payload_print,
    ikev2_generic_payload_print,
    ikev2_generic_payload_print,
    ikev2_auth_payload_print,
    ikev2_nonce_payload_print,
    ikev2_notify_print,
    ikev2_generic_payload_print,
    ikev2_vendor_payload_print,
    ikev2_generic_payload_print,
    ikev2_generic_payload_print,
    nullptr, // the IKEv2 dispatcher sends the encrypted payload on itself
    ikev2_generic_payload_print,
    ikev2_generic_payload_print,
};

constexpr value_name exchange_names[] = {
    {0, "none"},        {1, "base"},        {2, "ident"},         {3, "auth"},
    {4, "agg"},         {5, "inf"},         {32, "oakley-quick"}, {33, "oakley-newgroup"},
    {34, "ikev2_init"}, {35, "ikev2_auth"}, {36, "child_sa"},     {37, "inf2"},
    {0, nullptr},
};

constexpr value_name protocol_names[] = {
    {1, "isakmp"}, {2, "ipsec-ah"}, {3, "ipsec-esp"}, {4, "ipcomp"}, {0, nullptr},
};

// Initiator cookies of the IKEv1 exchanges seen last, with the addresses of
// their two sides. Which exchanges are remembered is part of the output: the
// 20 newest, the oldest replaced first. Twenty cookies are searched in order
// faster than they are hashed, and the table never grows.
constexpr uint32_t cookie_slot_count = 20;

struct cookie_slot {
    uint8_t cookie[cookie_size]; // zero in a slot never written
    uint32_t ip_version;         // 0 in a slot never written, which no packet matches
    uint8_t initiator[16];
    uint8_t responder[16];
};

struct cookie_cache {
    cookie_slot slots[cookie_slot_count];
    uint32_t next_slot;
};

cookie_cache isakmp_cookie_cache;

bool all_zero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// The first slot holding the cookie; an all-zero cookie finds a slot never
// written while there is one.
const cookie_slot* isakmp_cookie_lookup(const uint8_t* cookie)
{
    for (const cookie_slot& slot : isakmp_cookie_cache.slots)
        if (memcmp(slot.cookie, cookie, cookie_size) == 0)
            return &slot;
    return nullptr;
}

void isakmp_cookie_remember(const uint8_t* cookie, const ip_carrier& ip)
{
    if (ip.version != 4 && ip.version != 6)
        return;
    const uint32_t address_size = ip.address_length();
    cookie_slot& slot = isakmp_cookie_cache.slots[isakmp_cookie_cache.next_slot];
    slot = {};
    memcpy(slot.cookie, cookie, cookie_size);
    slot.ip_version = ip.version;
    memcpy(slot.initiator, ip.source, address_size);
    memcpy(slot.responder, ip.destination, address_size);
    isakmp_cookie_cache.next_slot = (isakmp_cookie_cache.next_slot + 1) % cookie_slot_count;
}

bool isakmp_cookie_source_matches(const cookie_slot& slot, const ip_carrier& ip, bool initiator_side)
{
    if ((ip.version != 4 && ip.version != 6) || ip.version != slot.ip_version)
        return false;
    const uint8_t* remembered = initiator_side ? slot.initiator : slot.responder;
    return memcmp(ip.source, remembered, ip.address_length()) == 0;
}

// Without an IP header (a test's bare message) nothing is remembered.
const char* initiator_mark(const uint8_t* header, const ip_carrier& ip)
{
    const bool has_addresses = ip.header != nullptr;
    const cookie_slot* slot = isakmp_cookie_lookup(header + initiator_cookie_offset);
    if (slot == nullptr) {
        if (!all_zero(header + responder_cookie_offset, cookie_size))
            return " ?";
        if (has_addresses)
            isakmp_cookie_remember(header + initiator_cookie_offset, ip);
        return " I";
    }
    if (has_addresses && isakmp_cookie_source_matches(*slot, ip, true))
        return " I";
    if (has_addresses && isakmp_cookie_source_matches(*slot, ip, false))
        return " R";
    return " ?";
}

void print_hex_bytes(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        ctx->print(ctx, "%02x", p[i]);
}

using payload_dispatcher = const uint8_t* (*)(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t phase,
                                              uint32_t doi, uint32_t protocol_id, uint32_t depth);

const uint8_t* isakmp_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t phase, uint32_t doi,
                                    uint32_t protocol_id, uint32_t depth)
{
    // A payload no longer than its generic header ends the chain unprinted.
    if (!payload.fits(5))
        return nullptr;
    if (type <= isakmp_last_payload_type && payload_printers[type] != nullptr)
        return payload_printers[type](ctx, type, payload, phase, doi, protocol_id, depth);
    ctx->print(ctx, "%s", isakmp_payload_name(type));
    return isakmp_payload_end(payload);
}

const uint8_t* ikev2_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t phase, uint32_t doi,
                                   uint32_t protocol_id, uint32_t depth)
{
    if (payload.fits(5) && type == 46)
        return ikev2_encrypted_payload_print(ctx, type, payload);
    return isakmp_payload_print(ctx, type, payload, phase, doi, protocol_id, depth);
}

// A payload crossing the end of the payload that holds it prints as one too
// short for its header does, empty parentheses, and ends the walk inside
// the container; the walk around the container goes on after it.
const uint8_t* container_crossed(dissect_context* ctx, pdu_span rest, uint32_t depth)
{
    isakmp_open_item(ctx, depth + 1);
    ctx->print(ctx, ")");
    return rest.p + rest.left;
}

// Payloads name the type of the one after them, and an SA or proposal starts
// a chain of its own, so a crafted message can nest chains: each level goes
// through print_nested. The message's chain is held to the message's length
// through the context's ends, and a nested chain to the payload that holds
// it. A printer may answer a position other than its payload's end.
const uint8_t* payload_chain_print_body(dissect_context* ctx, payload_dispatcher dispatch, uint8_t type, pdu_span rest,
                                        uint32_t phase, uint32_t doi, uint32_t protocol_id, uint32_t depth)
{
    while (type != 0) {
        const span_stop cut = {.marker_name = isakmp_payload_name(type)};
        if (!rest.fits(4))
            return container_crossed(ctx, rest, depth);
        if (!rest.has_or_mark(ctx, 4, cut))
            return nullptr;
        pdu_span payload;
        if (!rest.sub(load_be_u16(rest.p + 2), &payload))
            return container_crossed(ctx, rest, depth);
        if (!payload.has_or_mark(ctx, payload.left, cut))
            return nullptr;
        isakmp_open_item(ctx, depth + 1);
        const uint8_t* after = dispatch(ctx, type, payload, phase, doi, protocol_id, depth + 1);
        ctx->print(ctx, ")");
        if (after == nullptr)
            return nullptr;
        type = payload.p[0];
        // printers answer a position inside their payload
        rest = {after, rest.left + static_cast<uint32_t>(isakmp_payload_end(payload) - after)};
    }
    return rest.p;
}

const uint8_t* payload_chain_print(dissect_context* ctx, payload_dispatcher dispatch, uint8_t type, pdu_span rest,
                                   uint32_t phase, uint32_t doi, uint32_t protocol_id, uint32_t depth)
{
    return print_nested(
        ctx, [&] { return payload_chain_print_body(ctx, dispatch, type, rest, phase, doi, protocol_id, depth); });
}

using chain_printer = const uint8_t* (*)(dissect_context* ctx, uint8_t type, pdu_span container, uint32_t phase,
                                         uint32_t doi, uint32_t protocol_id, uint32_t depth);

// The message's payloads, held to the length its header declares: a payload
// that runs past it is malformed, whatever the datagram holds after it.
void message_chain_print(dissect_context* ctx, chain_printer chain, const uint8_t* header, uint32_t phase)
{
    print_narrowed(ctx, header, load_be_u32(header + length_offset), [&] {
        chain(ctx, header[next_payload_offset], undeclared_span(header + isakmp_header_length), phase, 0, 0, 0);
    });
}

void message_length_check(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint32_t header_length = load_be_u32(header + length_offset);
    if (ctx->options.verbose && header_length != length)
        ctx->print(ctx, " (len mismatch: isakmp %u/ip %u)", header_length, length);
}

void ikev1_message_print(dissect_context* ctx, const uint8_t* header, uint32_t length, const ip_carrier& ip)
{
    const uint32_t phase = load_be_u32(header + message_id_offset) == 0 ? 1 : 2;
    ctx->print(ctx, phase == 1 ? " phase %u" : " phase %u/others", phase);
    ctx->print(ctx, "%s", initiator_mark(header, ip));
    ctx->print(ctx, " %s", value_name_string(exchange_names, "#%u", header[exchange_offset]));
    const uint8_t flags = header[flags_offset];
    if (flags != 0)
        ctx->print(ctx, "[%s%s]", (flags & flag_encrypted) ? "E" : "", (flags & flag_commit) ? "C" : "");
    if (ctx->options.verbose) {
        ctx->print(ctx, ":");
        if (flags & flag_encrypted)
            ctx->print(ctx, " [encrypted %s]", isakmp_payload_name(header[next_payload_offset]));
        else
            message_chain_print(ctx, isakmp_payload_chain_print, header, phase);
    }
    message_length_check(ctx, header, length);
}

void ikev2_message_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint32_t phase = load_be_u32(header + message_id_offset) == 0 ? 1 : 2;
    ctx->print(ctx, phase == 1 ? " parent_sa" : " child_sa ");
    ctx->print(ctx, " %s", value_name_string(exchange_names, "#%u", header[exchange_offset]));
    const uint8_t flags = header[flags_offset];
    if (flags != 0)
        ctx->print(ctx, "[%s%s%s]", (flags & flag_v2_initiator) ? "I" : "", (flags & flag_v2_version) ? "V" : "",
                   (flags & flag_v2_response) ? "R" : "");
    if (ctx->options.verbose) {
        ctx->print(ctx, ":");
        if (flags & flag_encrypted)
            ctx->print(ctx, " [encrypted %s]", isakmp_payload_name(header[next_payload_offset]));
        else
            message_chain_print(ctx, ikev2_payload_chain_print, header, phase);
    }
    message_length_check(ctx, header, length);
}

// An attribute running past its transform is malformed, however much is
// captured.
bool attribute_past_end(dissect_context* ctx, pdu_span* attributes)
{
    print_invalid_marker(ctx);
    (void)attributes->skip(attributes->left); // the walk stops at the end
    return true;
}

// One data attribute: TV form (bit 0x8000 of the type word) is 4 bytes with
// the value in the second word, TLV form has a value of the second word's
// length. Moves the span past it, or to its end after " (invalid)" when it
// does not fit; false when its value is not captured.
bool isakmp_attribute_print(dissect_context* ctx, pdu_span* attributes, const isakmp_attribute_map* map)
{
    const uint8_t* p = attributes->take(ctx, 4);
    if (p == nullptr)
        return attribute_past_end(ctx, attributes);
    const uint16_t type_word = load_be_u16(p);
    const uint16_t value_word = load_be_u16(p + 2);
    const bool tv_form = (type_word & 0x8000) != 0;
    if (!tv_form && !attributes->skip(value_word))
        return attribute_past_end(ctx, attributes);
    ctx->print(ctx, "(");
    const uint32_t type = type_word & 0x7fff;
    const isakmp_attribute_map_entry* row = nullptr;
    if (map != nullptr && type < map->row_count && map->rows[type].name != nullptr)
        row = &map->rows[type];
    if (row != nullptr)
        ctx->print(ctx, "type=%s ", row->name);
    else
        ctx->print(ctx, "type=#%u ", type);
    bool printed;
    if (tv_form) {
        ctx->print(ctx, "value=");
        if (row != nullptr && value_word < row->value_count && row->value_names[value_word] != nullptr) {
            ctx->print(ctx, "%s", row->value_names[value_word]);
            printed = true;
        } else {
            printed = isakmp_hex_print_checked(ctx, p, 2, 2);
        }
    } else {
        ctx->print(ctx, "len=%u value=", value_word);
        printed = isakmp_hex_print_checked(ctx, p, 4, value_word);
    }
    ctx->print(ctx, ")");
    return printed;
}

} // namespace

const value_name isakmp_dh_group_names[] = {
    {1, "modp768"},     {2, "modp1024"},    {3, "EC2N 2^155"},  {4, "EC2N 2^185"}, {5, "modp1536"},
    {6, "iana-grp06"},  {7, "iana-grp07"},  {8, "iana-grp08"},  {9, "iana-grp09"}, {10, "iana-grp10"},
    {11, "iana-grp11"}, {12, "iana-grp12"}, {13, "iana-grp13"}, {14, "modp2048"},  {15, "modp3072"},
    {16, "modp4096"},   {17, "modp6144"},   {18, "modp8192"},   {0, nullptr},
};

const char* isakmp_payload_name(uint32_t type)
{
    if (type <= isakmp_last_payload_type)
        return payload_names[type];
    return value_name_string(nullptr, "#%u", type);
}

const char* isakmp_protocol_name(uint32_t protocol_id)
{
    return value_name_string(protocol_names, "#%u", protocol_id);
}

const uint8_t* isakmp_payload_chain_print(dissect_context* ctx, uint8_t type, pdu_span container, uint32_t phase,
                                          uint32_t doi, uint32_t protocol_id, uint32_t depth)
{
    return payload_chain_print(ctx, isakmp_payload_print, type, container, phase, doi, protocol_id, depth);
}

const uint8_t* ikev2_payload_chain_print(dissect_context* ctx, uint8_t type, pdu_span container, uint32_t phase,
                                         uint32_t doi, uint32_t protocol_id, uint32_t depth)
{
    return payload_chain_print(ctx, ikev2_payload_print, type, container, phase, doi, protocol_id, depth);
}

void isakmp_open_item(dissect_context* ctx, uint32_t depth)
{
    ctx->print(ctx, "\n");
    for (uint32_t i = 0; i < depth; ++i)
        ctx->print(ctx, "    ");
    ctx->print(ctx, "(");
}

bool isakmp_hex_print_checked(dissect_context* ctx, const uint8_t* base, int64_t offset, int64_t count)
{
    if (offset < 0 || count < 0 || int64_t{bytes_available_after(ctx, base)} < offset + count)
        return false;
    print_hex_bytes(ctx, base + offset, static_cast<uint32_t>(count));
    return true;
}

bool isakmp_verbose_hex_print(dissect_context* ctx, const uint8_t* base, int64_t offset, int64_t count)
{
    if (ctx->options.verbose < 3 || count <= 0)
        return true;
    ctx->print(ctx, " ");
    return isakmp_hex_print_checked(ctx, base, offset, count);
}

bool isakmp_data_excerpt_print(dissect_context* ctx, pdu_span data)
{
    if (!data.available(ctx, data.left))
        return false;
    const uint8_t* start = data.p;
    const uint32_t count = data.left;
    const uint32_t head = count < 10 ? count : 10;
    const uint32_t tail_start = count >= head + 20 ? count - 20 : head;
    ctx->print(ctx, " data=(");
    print_hex_bytes(ctx, start, head);
    ctx->print(ctx, "...");
    print_hex_bytes(ctx, start + tail_start, count - tail_start);
    ctx->print(ctx, ")");
    return true;
}

// To the declared end: the payload that holds them was asked of the capture
// whole before its printer ran.
const uint8_t* isakmp_attributes_print(dissect_context* ctx, pdu_span attributes, const isakmp_attribute_map* map)
{
    while (attributes.left != 0)
        if (!isakmp_attribute_print(ctx, &attributes, map))
            return nullptr;
    return attributes.p;
}

const uint8_t* isakmp_transform_attributes_print(dissect_context* ctx, pdu_span transform,
                                                 const isakmp_attribute_map* map)
{
    pdu_span attributes = transform;
    (void)attributes.skip(8); // the caller held the transform to its fixed part
    const uint8_t* stop = isakmp_attributes_print(ctx, attributes, map);
    if (stop == nullptr) {
        print_truncation_marker_named(ctx, "t");
        return nullptr;
    }
    return stop;
}

void isakmp_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip)
{
    ctx->protocol_name = "isakmp";
    const uint8_t* p = pdu.p;
    if (!pdu.available(ctx, isakmp_header_length)) {
        pdu.print_stop(ctx, isakmp_header_length);
        return;
    }
    ctx->print(ctx, "isakmp");
    const uint8_t version = p[version_offset];
    if (ctx->options.verbose) {
        ctx->print(ctx, " %u.%u", version >> 4, version & 0x0f);
        ctx->print(ctx, " msgid ");
        print_hex_bytes(ctx, p + message_id_offset, 4);
    }
    if (ctx->options.verbose > 1) {
        ctx->print(ctx, " cookie ");
        print_hex_bytes(ctx, p + initiator_cookie_offset, cookie_size);
        ctx->print(ctx, "->");
        print_hex_bytes(ctx, p + responder_cookie_offset, cookie_size);
    }
    ctx->print(ctx, ":");
    switch (version >> 4) {
    case 1:
        ikev1_message_print(ctx, p, pdu.left, ip);
        break;
    case 2:
        ikev2_message_print(ctx, p, pdu.left);
        break;
    default:
        break;
    }
}

void isakmp_rfc3948_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip)
{
    ctx->protocol_name = "isakmp_rfc3948";
    if (pdu.left == 1 && *pdu.at(ctx, 0, 1) == 0xff) {
        ctx->print(ctx, "isakmp-nat-keep-alive");
        return;
    }
    pdu_span s = pdu;
    uint32_t non_esp_marker;
    // A datagram shorter than the marker is malformed; a cut one unwinds.
    if (!s.read_be_u32(ctx, &non_esp_marker)) {
        print_invalid_marker(ctx);
        return;
    }
    if (non_esp_marker != 0) {
        ctx->print(ctx, "UDP-encap: ");
        esp_print(ctx, pdu);
        return;
    }
    ctx->print(ctx, "NONESP-encap: ");
    isakmp_print(ctx, s, ip);
}
