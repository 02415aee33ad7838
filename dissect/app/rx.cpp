// RX, the remote-procedure-call transport of AFS, over UDP: the header of
// every packet, acknowledgements, and the first packet of each call and
// reply handed to the service of its port. Replies carry no opcode, so the
// latest calls are kept to tell which operation a reply answers.
#include "dissect/app/rx.h"
#include "dissect/app/afs_internal.h"
#include "dissect/core/keyed_ring.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name rx_packet_type_names[] = {
    {1, "data"},     {2, "ack"},   {3, "busy"},   {4, "abort"},    {5, "ackall"}, {6, "challenge"},
    {7, "response"}, {8, "debug"}, {9, "params"}, {13, "version"}, {0, nullptr},
};

constexpr uint8_t rx_packet_ack = 2;
constexpr uint8_t rx_client_initiated = 0x01;

struct rx_flag_row {
    uint8_t bit;
    uint8_t packet_type; // 0 for any
    const char* name;
};

constexpr rx_flag_row rx_flag_names[] = {
    {0x01, 0, "client-init"},
    {0x02, 0, "req-ack"},
    {0x04, 0, "last-pckt"},
    {0x08, 0, "more-pckts"},
    {0x10, 0, "free-pckt"},
    {0x20, rx_packet_ack, "slow-start"},
    {0x20, rx_packet_data, "jumbogram"},
};

constexpr value_name rx_ack_reason_names[] = {
    {1, "ack requested"},
    {2, "duplicate packet"},
    {3, "out of sequence"},
    {4, "exceeds window"},
    {5, "no buffer space"},
    {6, "ping"},
    {7, "ping response"},
    {8, "delay"},
    {9, "idle"},
    {0, nullptr},
};

struct rx_service {
    uint32_t port;
    const afs_service* service;
};

constexpr rx_service rx_services[] = {
    {7000, &afs_fs},    {7001, &afs_cb},  {7002, &afs_pt},  {7003, &afs_vldb},
    {7004, &afs_kauth}, {7005, &afs_vol}, {7007, &afs_bos},
};

const rx_service* rx_service_find(uint32_t port)
{
    for (const rx_service& s : rx_services)
        if (s.port == port)
            return &s;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Call cache
//
// A call is known by its call number, service id, server port and the two
// hosts. IPv6 hosts are compared by their whole addresses, so calls of
// different hosts are never paired.

struct rx_call_key {
    uint8_t call_number[4];
    uint8_t service_id[2];
    uint8_t server_port[2];
    uint8_t ip_version; // 6, or 4 for anything else
    uint8_t client[16]; // IPv4 addresses fill the first 4 bytes
    uint8_t server[16];
};

keyed_ring<rx_call_key, uint32_t> rx_call_cache;

// The key of a call (client = source), or of a reply with its addresses
// swapped (client = destination); the caller has the RX header captured.
void rx_call_key_make(dissect_context* ctx, const uint8_t* rx, const ip_carrier& ip, uint32_t server_port,
                      bool is_reply, rx_call_key* key)
{
    memset(key, 0, sizeof *key);
    memcpy(key->call_number, rx + 8, sizeof key->call_number);
    memcpy(key->service_id, rx + 26, sizeof key->service_id);
    key->server_port[0] = static_cast<uint8_t>(server_port >> 8);
    key->server_port[1] = static_cast<uint8_t>(server_port);
    key->ip_version = ip.ipv6() ? 6 : 4;
    const size_t address_length = ip.address_length();
    const uint8_t* source = ip.source;
    const uint8_t* destination = ip.destination;
    fetch_copy(ctx, key->client, is_reply ? destination : source, address_length);
    fetch_copy(ctx, key->server, is_reply ? source : destination, address_length);
}

void rx_cache_insert(dissect_context* ctx, pdu_span packet, const ip_carrier& ip, uint32_t destination_port)
{
    if (!packet.available(ctx, afs_opcode_offset + 4))
        return;
    rx_call_key key;
    rx_call_key_make(ctx, packet.p, ip, destination_port, false, &key);
    rx_call_cache.insert(ctx, key, load_be_u32(packet.p + afs_opcode_offset), "rx_cache_insert");
}

bool rx_cache_lookup(dissect_context* ctx, const uint8_t* rx, const ip_carrier& ip, uint32_t source_port,
                     uint32_t* opcode)
{
    rx_call_key key;
    rx_call_key_make(ctx, rx, ip, source_port, true, &key);
    const uint32_t* found = rx_call_cache.find(key);
    if (found == nullptr)
        return false;
    *opcode = *found;
    return true;
}

// ---------------------------------------------------------------------------
// Acknowledgements

// The packets whose acknowledgement byte equals `selected`, as runs
// "first-last" joined by ",".
void rx_ack_ranges_print(dissect_context* ctx, const uint8_t* acks, uint32_t n, uint32_t first, uint8_t selected,
                         const char* label)
{
    bool any = false;
    uint32_t run_start = 0;
    uint32_t previous = 0; // index of the last selected byte, when any
    for (uint32_t i = 0; i < n; ++i) {
        if (acks[i] == selected) {
            if (!any) {
                ctx->print(ctx, " %s %u", label, first + i);
                run_start = i;
            } else if (previous + 1 != i) {
                ctx->print(ctx, ",%u", first + i);
                run_start = i;
            }
            any = true;
            previous = i;
        } else if (any && previous + 1 == i && previous > run_start) {
            ctx->print(ctx, "-%u", first + previous);
        }
    }
    if (any && previous == n - 1 && previous > run_start)
        ctx->print(ctx, "-%u", first + previous);
}

// A field past the datagram's end is malformed; one the capture lacks is cut.
constexpr span_stop rx_ack_stop{.marker_name = "ack", .short_text = " (invalid)"};

void rx_ack_print(dissect_context* ctx, pdu_span body)
{
    if (!body.skip(rx_header_length))
        return;
    // buffer space, max skew, first packet, previous packet, serial, reason, count
    const uint8_t* fixed = body.take_or_mark(ctx, 18, rx_ack_stop);
    if (fixed == nullptr)
        return;
    if (ctx->options.verbose >= 3)
        ctx->print(ctx, " bufspace %u maxskew %u", load_be_u16(fixed), load_be_u16(fixed + 2));
    uint32_t first = load_be_u32(fixed + 4);
    ctx->print(ctx, " first %u serial %u reason %s", first, load_be_u32(fixed + 12),
               value_name_string(rx_ack_reason_names, "#%u", fixed[16]));
    uint32_t n = fixed[17];
    if (n != 0) {
        const uint8_t* acks = body.take_or_mark(ctx, n, rx_ack_stop);
        if (acks == nullptr)
            return;
        rx_ack_ranges_print(ctx, acks, n, first, 1, "acked");
        rx_ack_ranges_print(ctx, acks, n, first, 0, "nacked");
    }
    if (ctx->options.verbose < 2 || !body.skip(3))
        return;
    static constexpr const char* trailer[] = {" ifmtu", " maxmtu", " rwind", " maxpackets"};
    // The trailer is optional: where the datagram ends it, early or not, the
    // line ends quietly; where the capture does, the cut is shown.
    for (const char* name : trailer) {
        if (!body.fits(4))
            return;
        const uint8_t* value = body.take_or_mark(ctx, 4, rx_ack_stop);
        if (value == nullptr)
            return;
        ctx->print(ctx, "%s %u", name, load_be_u32(value));
    }
}

void rx_flags_print(dissect_context* ctx, uint8_t flags, uint8_t type)
{
    const char* separator = " ";
    for (const rx_flag_row& row : rx_flag_names) {
        if ((flags & row.bit) != 0 && (row.packet_type == 0 || row.packet_type == type)) {
            ctx->print(ctx, "%s<%s>", separator, row.name);
            separator = ",";
        }
    }
}

} // namespace

void rx_print(dissect_context* ctx, pdu_span packet, uint32_t source_port, uint32_t destination_port,
              const ip_carrier& ip)
{
    ctx->protocol_name = "rx";
    const uint8_t* p = packet.p;
    const uint32_t length = packet.left;
    if (!packet.available(ctx, rx_header_length)) {
        packet.print_stop(ctx, rx_header_length);
        ctx->print(ctx, " (%u)", length);
        return;
    }
    uint32_t sequence = load_be_u32(p + 12);
    uint8_t type = p[rx_packet_type_offset];
    uint8_t flags = p[21];
    ctx->print(ctx, " rx %s", value_name_string(rx_packet_type_names, "type %u", type));
    if (ctx->options.verbose >= 1) {
        if (ctx->options.verbose >= 2)
            ctx->print(ctx, " cid %08x call# %u", load_be_u32(p + 4), load_be_u32(p + 8));
        ctx->print(ctx, " seq %u ser %u", sequence, load_be_u32(p + 16));
        if (ctx->options.verbose >= 3)
            ctx->print(ctx, " secindex %u serviceid %u", p[23], load_be_u16(p + 26));
        if (ctx->options.verbose >= 2)
            rx_flags_print(ctx, flags, type);
    }

    bool client_initiated = (flags & rx_client_initiated) != 0;
    uint32_t opcode;
    if (type == rx_packet_data && sequence == 1 && client_initiated) {
        rx_cache_insert(ctx, packet, ip, destination_port);
        if (const rx_service* s = rx_service_find(destination_port))
            afs_service_call_print(ctx, *s->service, packet);
    } else if (((type == rx_packet_data && sequence == 1) || type == rx_packet_abort) && !client_initiated &&
               rx_cache_lookup(ctx, p, ip, source_port, &opcode)) {
        if (const rx_service* s = rx_service_find(source_port))
            afs_service_reply_print(ctx, *s->service, packet, opcode);
    } else if (type == rx_packet_ack) {
        rx_ack_print(ctx, packet);
    }
    ctx->print(ctx, " (%u)", length);
}

// Forgets every call (a new run in the same process, and tests).
void rx_call_cache_reset()
{
    rx_call_cache.reset();
}
