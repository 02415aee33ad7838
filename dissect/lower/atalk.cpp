// AppleTalk: LocalTalk link frames, short and long DDP datagrams, ATP, NBP
// and AARP, with the address-to-name cache and its names file.
#include "dissect/lower/atalk.h"
#include "capture/registries/arp_hardware_types.h"
#include "capture/registries/ethertypes.h"
#include "dissect/core/addresses.h"
#include "dissect/core/hname_table.h"
#include "dissect/core/name_cache.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/atalk_internal.h"

#include <cstdio>
#include <cstring>

const char* atalk_names_path = "/etc/atalk.names";

namespace
{

constexpr uint32_t llap_header_length = 3;
constexpr uint32_t short_ddp_header_length = 5;
constexpr uint32_t long_ddp_header_length = 13;
constexpr uint32_t atp_header_length = 8;
constexpr uint32_t nbp_header_length = 2;
constexpr uint32_t nbp_tuple_fixed_length = 5;
constexpr uint32_t aarp_packet_length = 28;
constexpr uint32_t nbp_name_part_maximum = 32;

constexpr uint8_t lap_short_ddp = 1;
constexpr uint8_t lap_long_ddp = 2;

constexpr uint8_t ddp_nbp = 2;
constexpr uint8_t ddp_atp = 3;

constexpr uint8_t atp_function_mask = 0xc0;
constexpr uint8_t atp_request = 0x40;
constexpr uint8_t atp_response = 0x80;
constexpr uint8_t atp_release = 0xc0;
constexpr uint8_t atp_xo = 0x20;
constexpr uint8_t atp_eom = 0x10;
constexpr uint8_t atp_sts = 0x08;

constexpr uint8_t nbp_broadcast_request = 0x10;
constexpr uint8_t nbp_lookup = 0x20;
constexpr uint8_t nbp_lookup_reply = 0x30;

constexpr value_name ddp_type_names[] = {
    {1, "rtmp"}, {5, "rtmpReq"}, {4, "echo"}, {22, "IP"}, {23, "ARP"}, {75, "KLAP"}, {0, nullptr},
};

constexpr value_name ddp_socket_names[] = {
    {1, "rtmp"}, {2, "nis"}, {4, "echo"}, {6, "zip"}, {0, nullptr},
};

// ---------------------------------------------------------------------------
// Address names

// A whole network is cached under this node.
constexpr uint32_t network_node = 0xff;
// Longest line taken from the names file, newline included.
constexpr size_t names_line_size = 256;

// The names file's names stay for the run; the texts made for other
// addresses are a bounded cache, as the other address texts are.
keyed_table<hname_entry> atalk_name_cache;
bool names_file_pending = true;

struct atalk_text_entry {
    uint32_t key;
    uint32_t stamp;
    char* name;
    atalk_text_entry* next;
    uint64_t hash;
    char text[sizeof "65535.255"];
};

void release_atalk_text(atalk_text_entry& node)
{
    if (node.name != node.text)
        free(node.name);
    node.name = nullptr;
}

name_cache<atalk_text_entry, release_atalk_text> atalk_text_cache;

// Names come from outside the program, so they are kept escaped. The first
// line for an address gives its name.
void cache_add_name(dissect_context* ctx, uint32_t key, const char* name)
{
    hname_entry* tp = hname_lookup(ctx, atalk_name_cache, key);
    if (tp->name == nullptr)
        tp->name = copy_external_name(ctx, name, false, "ataddr_string", "strdup(nambuf)");
}

void names_line_parse(dissect_context* ctx, const char* line)
{
    if (line[0] == '\n' || line[0] == '\0' || line[0] == '#')
        return;
    unsigned network = 0;
    unsigned node = 0;
    // A line is shorter than names_line_size, so any name it holds fits.
    char name[names_line_size + 1];
    if (sscanf(line, "%u.%u %256s", &network, &node, name) == 3)
        cache_add_name(ctx, network << 8 | node, name);
    else if (sscanf(line, "%u %256s", &network, name) == 2)
        cache_add_name(ctx, network << 8 | network_node, name);
}

void names_file_read(dissect_context* ctx)
{
    FILE* file = fopen(atalk_names_path, "re");
    if (file == nullptr)
        return;
    char line[names_line_size];
    bool in_long_line = false;
    while (fgets(line, sizeof line, file) != nullptr) {
        const bool ends_line = strchr(line, '\n') != nullptr || feof(file);
        // A line too long for the buffer is dropped whole, never parsed in pieces.
        if (in_long_line || !ends_line) {
            in_long_line = !ends_line;
            continue;
        }
        names_line_parse(ctx, line);
    }
    fclose(file);
}

// ---------------------------------------------------------------------------
// DDP and its payloads

// The socket's name, or its number, in the caller's buffer when it has no name.
constexpr size_t ddp_socket_text_size = sizeof "255";
const char* ddp_socket_string(dissect_context* ctx, uint8_t socket, char (&buffer)[ddp_socket_text_size])
{
    return value_name_format(ctx->options.no_name_lookup ? nullptr : ddp_socket_names, "%u", socket, buffer,
                             sizeof buffer);
}

void atp_bitmap_print(dissect_context* ctx, uint8_t bitmap)
{
    const unsigned b = bitmap;
    if (((b + 1) & b) != 0) {
        char separator = '<';
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((b & (1u << bit)) != 0) {
                ctx->print(ctx, "%c%u", separator, bit);
                separator = ',';
            }
        }
        ctx->print(ctx, ">");
        return;
    }
    const unsigned run = static_cast<unsigned>(__builtin_popcount(b));
    if (run > 1)
        ctx->print(ctx, "<0-%u>", run - 1);
    else
        ctx->print(ctx, "<0>");
}

// The names of the set flags as a list, or nothing when none is set.
void atp_flags_print(dissect_context* ctx, uint8_t flags, const char* open)
{
    constexpr value_name atp_flag_names[] = {{atp_xo, "XO"}, {atp_eom, "EOM"}, {atp_sts, "STS"}};
    const char* separator = open;
    for (const value_name& flag : atp_flag_names) {
        if ((flags & flag.value) != 0) {
            ctx->print(ctx, "%s%s", separator, flag.name);
            separator = ",";
        }
    }
    if (separator != open)
        ctx->print(ctx, "]");
}

void atp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    // The capture is asked before the length: a header both cut and too
    // short for its length prints as cut.
    if (!field_available(ctx, p, atp_header_length)) {
        print_cut_or_invalid(ctx, p, atp_header_length);
        return;
    }
    if (length < atp_header_length) {
        print_invalid_marker(ctx);
        return;
    }
    const uint32_t data_length = length - atp_header_length;
    const uint8_t control = p[0];
    const uint8_t bitmap = p[1];
    const uint16_t transaction = load_be_u16(p + 2);

    switch (control & atp_function_mask) {
    case atp_request:
        ctx->print(ctx, " atp-req%s %u", (control & atp_xo) ? " " : "*", transaction);
        atp_bitmap_print(ctx, bitmap);
        if (data_length != 0)
            ctx->print(ctx, " [len=%u]", data_length);
        atp_flags_print(ctx, control & (atp_eom | atp_sts), " [");
        break;
    case atp_response:
        ctx->print(ctx, " atp-resp%s%u:%u (%u)", (control & atp_eom) ? "*" : " ", transaction, bitmap, data_length);
        atp_flags_print(ctx, control & (atp_xo | atp_sts), " [");
        break;
    case atp_release:
        ctx->print(ctx, " atp-rel  %u", transaction);
        atp_bitmap_print(ctx, bitmap);
        if (data_length != 0)
            ctx->print(ctx, " [len=%u]", data_length);
        // Unlike the other functions, no blank before the list.
        atp_flags_print(ctx, control & (atp_xo | atp_eom | atp_sts), "[");
        break;
    default:
        ctx->print(ctx, " atp-0x%x  %u (%u)", control, transaction, data_length);
        break;
    }

    const uint32_t user_data = load_be_u32(p + 4);
    if (user_data != 0)
        ctx->print(ctx, " 0x%x", user_data);
}

// False when the string was cut, too long or ran past the message; the span
// then stays where it was.
bool nbp_counted_string_print(dissect_context* ctx, pdu_span* s)
{
    // A string running past the message is not read from what follows it.
    if (!s->fits(1)) {
        print_invalid_marker(ctx);
        return false;
    }
    if (!field_available(ctx, s->p, 1)) {
        print_cut_or_invalid(ctx, s->p, 1);
        return false;
    }
    const uint8_t n = s->p[0];
    if (n > nbp_name_part_maximum) {
        ctx->print(ctx, "[len=%u]", n);
        return false;
    }
    pdu_span text;
    if (!s->skip(1) || !s->sub(n, &text)) {
        print_invalid_marker(ctx);
        return false;
    }
    for (uint8_t i = 0; i < n; ++i) {
        if (!field_available(ctx, text.p + i, 1)) {
            print_cut_or_invalid(ctx, text.p + i, 1);
            return false;
        }
        print_escaped_char(ctx, text.p[i]);
    }
    return true;
}

// The name after a tuple's fixed bytes.
bool nbp_name_print(dissect_context* ctx, pdu_span* s)
{
    ctx->print(ctx, " \"");
    if (!nbp_counted_string_print(ctx, s))
        return false;
    ctx->print(ctx, ":");
    if (!nbp_counted_string_print(ctx, s))
        return false;
    ctx->print(ctx, "@");
    if (!nbp_counted_string_print(ctx, s))
        return false;
    ctx->print(ctx, "\"");
    return true;
}

struct ddp_source {
    uint16_t network;
    uint8_t node;
    uint8_t socket;
};

struct nbp_tuple_address {
    uint16_t network;
    uint8_t node;
    uint8_t socket;
    uint8_t enumerator;
};

// The tuple's fixed bytes, or null after its marker: the capture ends or
// the message does first.
const uint8_t* nbp_tuple_fixed_take(dissect_context* ctx, pdu_span* s)
{
    if (!s->fits(nbp_tuple_fixed_length)) {
        print_invalid_marker(ctx);
        return nullptr;
    }
    if (!field_available(ctx, s->p, nbp_tuple_fixed_length)) {
        print_cut_or_invalid(ctx, s->p, nbp_tuple_fixed_length);
        return nullptr;
    }
    return s->take(ctx, nbp_tuple_fixed_length);
}

// The tuple's fixed bytes, as taken.
nbp_tuple_address nbp_tuple_address_load(const uint8_t* tuple)
{
    return {load_be_u16(tuple), tuple[2], tuple[3], tuple[4]};
}

bool nbp_tuple_print(dissect_context* ctx, pdu_span* s, const ddp_source& source)
{
    const uint8_t* tuple = nbp_tuple_fixed_take(ctx, s);
    if (tuple == nullptr)
        return false;
    const nbp_tuple_address a = nbp_tuple_address_load(tuple);
    const bool whole = nbp_name_print(ctx, s);
    if (a.enumerator != 1)
        ctx->print(ctx, "(%u)", a.enumerator);
    if (a.socket != source.socket)
        ctx->print(ctx, " %u", a.socket);
    if (a.network != source.network || a.node != source.node)
        ctx->print(ctx, " [addr=%s]", ataddr_string(ctx, a.network, a.node));
    return whole;
}

void nbp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const ddp_source& source)
{
    if (length < nbp_header_length || length - nbp_header_length < 8) {
        ctx->print(ctx, " truncated-nbp %u", length);
        return;
    }
    pdu_span tuples{p + nbp_header_length, length - nbp_header_length};
    if (!field_available(ctx, tuples.p, 0)) {
        print_cut_or_invalid(ctx, tuples.p, 0);
        return;
    }
    // The header before the tuples is captured, as just asked.
    const uint8_t control = p[0];
    const uint8_t id = p[1];
    const uint8_t tuple_count = control & 0x0f;

    switch (control & 0xf0) {
    case nbp_broadcast_request:
    case nbp_lookup: {
        ctx->print(ctx, (control & 0xf0) == nbp_lookup ? " nbp-lkup %u:" : " nbp-brRq %u:", id);
        const uint8_t* tuple = nbp_tuple_fixed_take(ctx, &tuples);
        if (tuple == nullptr)
            return;
        const nbp_tuple_address a = nbp_tuple_address_load(tuple);
        (void)nbp_name_print(ctx, &tuples); // what follows the name prints however it ended
        if (tuple_count != 1)
            ctx->print(ctx, " [ntup=%u]", tuple_count);
        if (a.enumerator != 0)
            ctx->print(ctx, " [enum=%u]", a.enumerator);
        if (a.network != source.network || a.node != source.node || a.socket != source.socket)
            ctx->print(ctx, " [addr=%s.%u]", ataddr_string(ctx, a.network, a.node), a.socket);
        break;
    }
    case nbp_lookup_reply:
        ctx->print(ctx, " nbp-reply %u:", id);
        for (uint8_t i = 0; i < tuple_count; ++i)
            if (!nbp_tuple_print(ctx, &tuples, source))
                break;
        break;
    default:
        ctx->print(ctx, " nbp-0x%x  %u (%u)", control, id, length - nbp_header_length);
        break;
    }
}

void ddp_payload_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint8_t type, const ddp_source& source)
{
    switch (type) {
    case ddp_nbp:
        nbp_print(ctx, p, length, source);
        break;
    case ddp_atp:
        atp_print(ctx, p, length);
        break;
    default:
        for (const ddp_type_row& row : ddp_type_rows) {
            if (row.type == type) {
                row.print(ctx, {p, length});
                return;
            }
        }
        ctx->print(ctx, " at-%s %u", value_name_string(ddp_type_names, nullptr, type), length);
        break;
    }
}

// Source and destination of a DDP datagram: "net.node.socket" each.
void ddp_endpoints_print(dissect_context* ctx, const ddp_source& source, uint16_t destination_network,
                         uint8_t destination_node, uint8_t destination_socket, const char* separator)
{
    char socket_text[ddp_socket_text_size];
    ctx->print(ctx, "%s.%s", ataddr_string(ctx, source.network, source.node),
               ddp_socket_string(ctx, source.socket, socket_text));
    ctx->print(ctx, " > %s.%s%s", ataddr_string(ctx, destination_network, destination_node),
               ddp_socket_string(ctx, destination_socket, socket_text), separator);
}

// False when the header is cut short, by the length or by the capture.
bool long_ddp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const char* separator)
{
    if (!pdu_span{p, length}.has_or_mark(ctx, long_ddp_header_length,
                                         {.marker_name = "ddp", .short_text = " (invalid)"}))
        return false;
    // The header is declared and captured, as just asked.
    const ddp_source from{load_be_u16(p + 6), p[9], p[11]};
    ddp_endpoints_print(ctx, from, load_be_u16(p + 4), p[8], p[10], separator);
    // Over LocalTalk the DDP header ends the link header.
    note_link_payload(ctx, p + long_ddp_header_length);
    ddp_payload_print(ctx, p + long_ddp_header_length, length - long_ddp_header_length, p[12], from);
    return true;
}

// The AppleTalk address in bytes 1-3 of an AARP protocol address.
const char* aarp_address_string(dissect_context* ctx, const uint8_t* p)
{
    return ataddr_string(ctx, load_be_u16(p + 1), p[3]);
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points

const char* ataddr_string(dissect_context* ctx, uint16_t network, uint8_t node)
{
    if (names_file_pending) {
        names_file_pending = false;
        if (!ctx->options.no_name_lookup)
            names_file_read(ctx);
    }
    const uint32_t key = uint32_t{network} << 8 | node;
    const hname_entry* named = hname_find(atalk_name_cache, key);
    if (named != nullptr && named->name != nullptr)
        return named->name;
    const uint64_t hash = keyed_hash(&key, sizeof key);
    atalk_text_entry* tp = atalk_text_cache.find(hash, [key](const atalk_text_entry& n) { return n.key == key; });
    if (tp != nullptr)
        return tp->name;

    char nambuf[256];
    const hname_entry* whole_network = hname_find(atalk_name_cache, key | network_node);
    if (whole_network != nullptr && whole_network->name != nullptr)
        snprintf(nambuf, sizeof nambuf, "%s.%u", whole_network->name, node);
    else if (node == network_node)
        snprintf(nambuf, sizeof nambuf, "%u", network);
    else
        snprintf(nambuf, sizeof nambuf, "%u.%u", network, node);
    tp = atalk_text_cache.add(ctx, hash, "ataddr_string");
    tp->key = key;
    const size_t size = strlen(nambuf) + 1;
    tp->name = size <= sizeof tp->text ? tp->text : static_cast<char*>(malloc(size));
    if (tp->name == nullptr)
        ctx->error(ctx, 12, "%s: strdup(nambuf)", "ataddr_string");
    memcpy(tp->name, nambuf, size);
    return tp->name;
}

void reset_atalk_names()
{
    retire_table(atalk_name_cache);
    atalk_text_cache.clear();
    names_file_pending = true;
}

uint32_t llap_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "llap";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (length < llap_header_length) {
        print_invalid_marker(ctx);
        return length;
    }
    if (!field_available(ctx, p, llap_header_length)) {
        print_cut_or_invalid(ctx, p, llap_header_length);
        return 0;
    }
    // The header is declared and captured, as just asked.
    const uint8_t destination = p[0];
    const uint8_t source = p[1];
    const uint8_t lap_type = p[2];
    const uint32_t rest = length - llap_header_length;
    const uint8_t* ddp = p + llap_header_length;

    switch (lap_type) {
    case lap_short_ddp: {
        const pdu_span short_ddp{ddp, rest};
        if (!short_ddp.has_or_mark(ctx, short_ddp_header_length, {.marker_name = "sddp", .short_text = " (invalid)"}))
            return short_ddp.fits(short_ddp_header_length) ? 0 : rest;
        const ddp_source from{0, source, ddp[3]};
        ddp_endpoints_print(ctx, from, 0, destination, ddp[2], ":");
        note_link_payload(ctx, ddp + short_ddp_header_length);
        ddp_payload_print(ctx, ddp + short_ddp_header_length, rest - short_ddp_header_length, ddp[4], from);
        return llap_header_length + short_ddp_header_length;
    }
    case lap_long_ddp:
        if (!long_ddp_print(ctx, ddp, rest, ":"))
            return rest < long_ddp_header_length ? rest : 0;
        return llap_header_length + long_ddp_header_length;
    default:
        ctx->print(ctx, "%u > %u at-lap#%u %u", source, destination, lap_type, rest);
        return llap_header_length;
    }
}

uint32_t ltalk_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ltalk";
    const uint32_t consumed = llap_print(ctx, frame);
    return consumed != 0 ? consumed : frame.captured(ctx);
}

void atalk_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "atalk";
    if (!ctx->options.print_link_header)
        ctx->print(ctx, "AT ");
    long_ddp_print(ctx, pdu.p, pdu.left, ": ");
}

void aarp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "aarp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    ctx->print(ctx, "aarp ");
    // The capture is asked before the length, as for ATP.
    if (!field_available(ctx, p, aarp_packet_length)) {
        print_cut_or_invalid(ctx, p, aarp_packet_length);
        return;
    }
    if (length < aarp_packet_length) {
        print_invalid_marker(ctx);
        return;
    }
    const uint16_t hardware_type = load_be_u16(p);
    const uint16_t protocol_type = load_be_u16(p + 2);
    const uint8_t hardware_length = p[4];
    const uint8_t protocol_length = p[5];
    const uint16_t operation = load_be_u16(p + 6);
    const uint8_t* sender_hardware = p + 8;
    const uint8_t* sender_protocol = p + 14;
    const uint8_t* target_protocol = p + 24;

    if (hardware_type == arp_hardware_ethernet && protocol_type == ethertype_appletalk && hardware_length == 6 &&
        protocol_length == 4) {
        switch (operation) {
        case 1:
            ctx->print(ctx, "who-has %s tell %s", aarp_address_string(ctx, target_protocol),
                       aarp_address_string(ctx, sender_protocol));
            return;
        case 2:
            ctx->print(ctx, "reply %s is-at %s", aarp_address_string(ctx, sender_protocol),
                       etheraddr_string(ctx, sender_hardware));
            return;
        case 3:
            ctx->print(ctx, "probe %s tell %s", aarp_address_string(ctx, target_protocol),
                       aarp_address_string(ctx, sender_protocol));
            return;
        }
    }
    ctx->print(ctx, "len %u op %u htype %u ptype %#x halen %u palen %u", length, operation, hardware_type,
               protocol_type, hardware_length, protocol_length);
}
