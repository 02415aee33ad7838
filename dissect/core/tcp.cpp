// TCP: endpoints, flags, per-connection relative sequence numbers, checksum,
// and the hand-off of the payload by packet type or by the port rows
// (tcp_port_rows).
#include "dissect/core/tcp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/keyed_table.h"
#include "dissect/core/name_cache.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/tcp_conn_internal.h"
#include "dissect/core/tcp_internal.h"
#include "dissect/core/value_names.h"

#include <array>
#include <cstdlib>

namespace
{

constexpr uint8_t TH_FIN = 0x01;
constexpr uint8_t TH_SYN = 0x02;
constexpr uint8_t TH_RST = 0x04;
constexpr uint8_t TH_ACK = 0x10;
constexpr uint8_t TH_URG = 0x20;

constexpr uint32_t tcp_fixed_header_length = 20;

constexpr value_name tcp_flag_names[] = {
    {0x01, "F"}, {0x02, "S"}, {0x04, "R"}, {0x08, "P"},  {0x10, "."},
    {0x20, "U"}, {0x40, "E"}, {0x80, "W"}, {0, nullptr},
};

// The flag letters of every flags byte, run together as flag_names_concat
// gives them ("none" for no bit), read from the table above at compile time.
struct flag_text {
    char letters[8];
    uint8_t length;
};
constexpr std::array<flag_text, 256> tcp_flag_texts = [] {
    std::array<flag_text, 256> texts{};
    for (unsigned flags = 0; flags < 256; ++flags) {
        flag_text& f = texts[flags];
        for (const value_name* row = tcp_flag_names; row->name != nullptr; ++row)
            if (flags & row->value)
                f.letters[f.length++] = row->name[0];
        if (flags == 0) {
            for (char c : {'n', 'o', 'n', 'e'})
                f.letters[f.length++] = c;
        }
    }
    return texts;
}();

void append_tcp_flags(text_builder& t, uint8_t flags)
{
    const flag_text& f = tcp_flag_texts[flags];
    t.need(sizeof f.letters);
    memcpy(t.at, f.letters, sizeof f.letters);
    t.at += f.length;
}

// Connection state: the sequence-number base of each direction, keyed by the
// endpoints ordered by port, then address, so both directions meet. The
// tables hash the whole key and grow, so a capture of many connections, or of
// many hosts on one port pair, costs no more per segment than a small one.
//
// Together the two tables hold at most tcp_conn_limit connections, so memory
// stops growing however many a run sees: once full, the connection seen least
// recently gives up its entry, and if it comes back it is a new connection.
// Entries come in blocks as the tables fill and are reused from then on.
template <size_t N> struct tcp_conn_key {
    uint8_t first_address[N];
    uint8_t second_address[N];
    uint32_t port_pair; // first endpoint's port in the high 16 bits
};

constexpr uint32_t tcp_conn_limit = name_cache_limit;

// Entries are named by 32-bit ids, which keep the links small: IPv4 entries
// from 0, IPv6 ones from tcp_conn_ipv6_id, in the order they were handed out.
constexpr uint32_t tcp_conn_ipv6_id = tcp_conn_limit;
constexpr uint32_t tcp_conn_no_id = UINT32_MAX;

template <size_t N> struct tcp_conn_entry {
    tcp_conn_key<N> key;
    uint32_t first_base;
    uint32_t second_base;
    uint32_t id;
    tcp_conn_entry* next;
    uint64_t hash;
};

static_assert(sizeof(tcp_conn_entry<4>) == 40 && sizeof(tcp_conn_entry<16>) == 64);

// Neighbours in the order of last sight, across both families.
struct tcp_conn_links {
    uint32_t older;
    uint32_t newer; // also chains the entries given up, for reuse
};

constexpr uint32_t tcp_conn_block_entries = 4096;

template <size_t N> struct tcp_conn_block {
    tcp_conn_entry<N> entries[tcp_conn_block_entries];
    tcp_conn_links links[tcp_conn_block_entries];
};

// The links of both families' blocks, so that an id finds its links without
// asking its family: that is most of the work of a segment that finds its
// connection.
tcp_conn_links* tcp_conn_link_blocks[2 * tcp_conn_limit / tcp_conn_block_entries];

template <size_t N> struct tcp_conn_table {
    keyed_table<tcp_conn_entry<N>> index;
    tcp_conn_block<N>* blocks[tcp_conn_limit / tcp_conn_block_entries];
    uint32_t used;     // entries handed out
    uint32_t released; // id of the first entry given up, or tcp_conn_no_id
    uint32_t first_id;

    tcp_conn_entry<N>& entry(uint32_t id)
    {
        uint32_t i = id - first_id;
        return blocks[i / tcp_conn_block_entries]->entries[i % tcp_conn_block_entries];
    }
};

tcp_conn_table<4> tcp_conn_table_ipv4{{}, {}, 0, tcp_conn_no_id, 0};
tcp_conn_table<16> tcp_conn_table_ipv6{{}, {}, 0, tcp_conn_no_id, tcp_conn_ipv6_id};

struct tcp_conn_order {
    uint32_t oldest;
    uint32_t newest;
    uint32_t count;
    uint32_t limit;
};
tcp_conn_order tcp_conns{tcp_conn_no_id, tcp_conn_no_id, 0, tcp_conn_limit};

tcp_conn_links& links_of(uint32_t id)
{
    return tcp_conn_link_blocks[id / tcp_conn_block_entries][id % tcp_conn_block_entries];
}

void link_newest(uint32_t id)
{
    tcp_conn_links& links = links_of(id);
    links.older = tcp_conns.newest;
    links.newer = tcp_conn_no_id;
    (tcp_conns.newest != tcp_conn_no_id ? links_of(tcp_conns.newest).newer : tcp_conns.oldest) = id;
    tcp_conns.newest = id;
}

void mark_seen(uint32_t id)
{
    if (id == tcp_conns.newest)
        return;
    tcp_conn_links& links = links_of(id);
    // Not the newest, so a newer one follows.
    links_of(links.newer).older = links.older;
    (links.older != tcp_conn_no_id ? links_of(links.older).newer : tcp_conns.oldest) = links.newer;
    links_of(tcp_conns.newest).newer = id;
    links.older = tcp_conns.newest;
    links.newer = tcp_conn_no_id;
    tcp_conns.newest = id;
}

// The connection seen least recently gives up its entry, which waits in its
// family's chain to be reused.
template <size_t N> void release_oldest(tcp_conn_table<N>& table)
{
    const uint32_t id = tcp_conns.oldest;
    tcp_conn_links& links = links_of(id);
    tcp_conns.oldest = links.newer;
    (links.newer != tcp_conn_no_id ? links_of(links.newer).older : tcp_conns.newest) = tcp_conn_no_id;
    table.index.remove(&table.entry(id));
    links.newer = table.released;
    table.released = id;
    --tcp_conns.count;
}

// An entry for a key the table lacks, linked and seen: one given up, else a
// new one.
template <size_t N>
tcp_conn_entry<N>* add_entry(dissect_context* ctx, tcp_conn_table<N>& table, const tcp_conn_key<N>& key, uint64_t hash)
{
    if (tcp_conns.count == tcp_conns.limit) {
        if (tcp_conns.oldest < tcp_conn_ipv6_id)
            release_oldest(tcp_conn_table_ipv4);
        else
            release_oldest(tcp_conn_table_ipv6);
    }
    tcp_conn_entry<N>* entry;
    if (table.released != tcp_conn_no_id) {
        entry = &table.entry(table.released);
        table.released = links_of(table.released).newer;
    } else {
        const uint32_t id = table.first_id + table.used;
        if (table.used % tcp_conn_block_entries == 0) {
            auto* block = static_cast<tcp_conn_block<N>*>(calloc(1, sizeof(tcp_conn_block<N>)));
            if (block == nullptr)
                ctx->error(ctx, 12, "%s: calloc", "tcp_print");
            table.blocks[table.used / tcp_conn_block_entries] = block;
            tcp_conn_link_blocks[id / tcp_conn_block_entries] = block->links;
        }
        entry = &table.entry(id);
        entry->id = id;
        ++table.used;
    }
    ++tcp_conns.count;
    entry->key = key;
    table.index.insert(ctx, entry, hash, "tcp_print");
    link_newest(entry->id);
    return entry;
}

template <size_t N> void forget_entries(tcp_conn_table<N>& table)
{
    for (uint32_t b = 0; b * tcp_conn_block_entries < table.used; ++b)
        free(table.blocks[b]);
    free(table.index.forget());
    table.used = 0;
    table.released = tcp_conn_no_id;
}

// Hashed and compared as bytes: no padding may hide in a key.
static_assert(sizeof(tcp_conn_key<4>) == 12 && sizeof(tcp_conn_key<16>) == 36);

// Word by word: a call to memcmp costs more than comparing the key.
template <size_t N> bool same_key(const tcp_conn_key<N>& a, const tcp_conn_key<N>& b)
{
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    uint64_t differ = load_host_u32(x + sizeof a - 4) ^ load_host_u32(y + sizeof a - 4);
    for (size_t i = 0; i + 8 <= sizeof a; i += 8)
        differ |= load_host_u64(x + i) ^ load_host_u64(y + i);
    return differ == 0;
}

struct sequence_numbers {
    uint32_t seq;
    uint32_t ack;
    uint32_t receiver_base; // SACK edges are relative to it
};

// The segment that creates or resets an entry keeps its numbers as they are;
// later segments of either direction are made relative to the two bases.
template <size_t N>
void relativise(dissect_context* ctx, tcp_conn_table<N>& table, const uint8_t* source, const uint8_t* destination,
                uint16_t source_port, uint16_t destination_port, bool syn, sequence_numbers* numbers)
{
    bool reversed =
        source_port > destination_port || (source_port == destination_port && memcmp(source, destination, N) > 0);
    tcp_conn_key<N> key;
    memcpy(key.first_address, reversed ? destination : source, N);
    memcpy(key.second_address, reversed ? source : destination, N);
    key.port_pair =
        reversed ? (uint32_t{destination_port} << 16 | source_port) : (uint32_t{source_port} << 16 | destination_port);
    const uint64_t hash = keyed_hash(&key, sizeof key);
    tcp_conn_entry<N>* entry =
        table.index.find(hash, [&key](const tcp_conn_entry<N>& e) { return same_key(e.key, key); });
    const bool created = entry == nullptr;
    if (created)
        entry = add_entry(ctx, table, key, hash);
    else
        mark_seen(entry->id);

    uint32_t& sender_base = reversed ? entry->second_base : entry->first_base;
    uint32_t& receiver_base = reversed ? entry->first_base : entry->second_base;
    if (created || syn) {
        sender_base = numbers->seq;
        receiver_base = numbers->ack - 1;
    } else {
        numbers->seq -= sender_base;
        numbers->ack -= receiver_base;
    }
    numbers->receiver_base = receiver_base;
}

void append_header_too_long(text_builder& t, uint32_t header_length, uint32_t length)
{
    t.literal(" [bad hdr length ").decimal(header_length).literal(" - too long, > ").decimal(length).character(']');
}

void packet_type_print(dissect_context* ctx, const tcp_segment& s)
{
    for (const tcp_packet_type_row& row : tcp_packet_type_rows) {
        if (row.type == ctx->packet_type) {
            row.print(ctx, s);
            return;
        }
    }
}

carrier_claim segment_claim(const tcp_segment& s)
{
    return {carrier_kind::tcp_segment, s.ip->header, s.header};
}

// Prints what is composed, then hands the payload on. A segment carries only
// part of the stream: a message that runs past its end is cut, not malformed
// (the payload comes marked partial).
void tcp_payload_hand_on(tcp_text& out, const tcp_segment& s)
{
    dissect_context* ctx = out.ctx;
    if (ctx->packet_type != 0) {
        out.flush();
        print_partial(ctx, segment_claim(s), s.payload, [&](pdu_span) { packet_type_print(ctx, s); });
        return;
    }
    if (tcp_row_ports.has(s.source_port) || tcp_row_ports.has(s.destination_port)) {
        for (const tcp_port_row& row : tcp_port_rows) {
            if (row.port != s.source_port && row.port != s.destination_port)
                continue;
            if (row.prefix != nullptr) {
                out.make_room(8);
                out.t.string(row.prefix);
            }
            out.flush();
            print_partial(ctx, segment_claim(s), s.payload, [&](pdu_span) { row.print(ctx, s); });
            return;
        }
    }
    out.flush();
}

} // namespace

void tcp_conn_tables_reset(uint32_t limit)
{
    forget_entries(tcp_conn_table_ipv4);
    forget_entries(tcp_conn_table_ipv6);
    tcp_conns = {tcp_conn_no_id, tcp_conn_no_id, 0, limit};
}

uint16_t tcp_checksum_ipv4(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* segment, uint32_t length)
{
    return ip_pseudo_checksum(ctx, ip_header, segment, length, length, ip_protocol_tcp);
}

uint16_t tcp_checksum_ipv6(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* segment, uint32_t length)
{
    return ip6_pseudo_checksum(ctx, ip6_header, segment, length, length, ip_protocol_tcp);
}

void tcp_rst_data_print(dissect_context* ctx, pdu_span rst_data)
{
    const uint8_t* data = rst_data.p;
    uint32_t length = rst_data.left;
    ctx->print(ctx, field_available(ctx, data, length) ? " [RST" : " [!RST");
    if (length > 30) {
        ctx->print(ctx, "+");
        length = 30;
    }
    ctx->print(ctx, " ");
    uint32_t shown = bytes_available_after(ctx, data);
    if (shown > length)
        shown = length;
    print_escaped_run(ctx, data, shown);
    print_char(ctx, ']');
}

// The addresses print beside the ports only where TCP follows the IP header; the IP
// layer has checked that its fixed header, with the addresses, is captured.
void tcp_print(dissect_context* ctx, pdu_span segment, const ip_carrier& ip)
{
    ctx->protocol_name = "tcp";
    const uint8_t* bp = segment.p;
    uint32_t length = segment.left;
    // Mostly the fixed TCP header is captured whole, and its fields need no
    // check of their own. The ports and the fixed header are asked of the
    // capture alone, before the header length is held to the segment's: the
    // header prints as far as it is captured.
    const bool header_captured = field_available(ctx, bp, tcp_fixed_header_length);
    if (!header_captured && !field_available(ctx, bp + 2, 2)) {
        print_addresses_without_ports(ctx, ip, ip_protocol_tcp);
        print_cut_or_invalid(ctx, bp, 4);
        return;
    }
    const uint16_t source_port = load_be_u16(bp);
    const uint16_t destination_port = load_be_u16(bp + 2);
    print_transport_endpoints<tcpport_string>(ctx, ip, ip_protocol_tcp, source_port, destination_port);

    if (!header_captured) {
        print_cut_or_invalid(ctx, bp, tcp_fixed_header_length);
        return;
    }
    const uint32_t header_length = static_cast<uint32_t>(bp[12] >> 4) * 4;
    if (header_length < tcp_fixed_header_length) {
        ctx->print(ctx, " tcp %u [bad hdr length %u - too short, < %zu]", length - header_length, header_length,
                   size_t{tcp_fixed_header_length});
        return;
    }

    sequence_numbers numbers{load_be_u32(bp + 4), load_be_u32(bp + 8), 0};
    const uint8_t flags = bp[13];
    const uint16_t window = load_be_u16(bp + 14);
    const uint16_t urgent = load_be_u16(bp + 18);

    if (ctx->options.quiet) {
        char text[96];
        text_builder t(text);
        if (header_length > length && segment.may_hold(header_length))
            length = header_length; // cut by the carrier's end, as below
        t.literal("tcp ").decimal(length - header_length);
        if (header_length > length)
            append_header_too_long(t, header_length, length);
        print_composed(ctx, text, t);
        return;
    }

    // The segment's text up to its payload is composed and printed at once.
    tcp_text out(ctx);
    text_builder t = out.t;
    append_tcp_flags(t.literal("Flags ["), flags);
    out.t = t.character(']');

    if (!ctx->options.absolute_tcp_seq && (flags & TH_ACK)) {
        bool syn = (flags & TH_SYN) != 0;
        if (ip.ipv6())
            relativise(ctx, tcp_conn_table_ipv6, ip.source, ip.destination, source_port, destination_port, syn,
                       &numbers);
        else
            relativise(ctx, tcp_conn_table_ipv4, ip.source, ip.destination, source_port, destination_port, syn,
                       &numbers);
    }

    if (header_length > length) [[unlikely]] {
        if (!segment.may_hold(header_length)) {
            append_header_too_long(out.t, header_length, length);
            out.flush();
            return;
        }
        // A first fragment that ends inside the header: its end cuts the
        // header, and it holds none of the payload.
        length = header_length;
    }

    t = out.t;
    if (ctx->options.verbose && !ctx->options.no_checksum_verify && segment.whole(ctx) &&
        (ip.version == 4 || ip.version == 6)) {
        uint16_t received = load_be_u16(bp + 16);
        uint16_t sum = ip.version == 4 ? tcp_checksum_ipv4(ctx, ip.header, bp, length)
                                       : tcp_checksum_ipv6(ctx, ip.header, bp, length);
        t.literal(", cksum 0x").hex(received, 4);
        if (sum != 0)
            t.literal(" (incorrect -> 0x").hex(internet_checksum_expected(received, sum), 4).character(')');
        else
            t.literal(" (correct)");
    }

    const uint32_t payload_length = length - header_length;
    if (ctx->options.verbose > 1 || payload_length != 0 || (flags & (TH_FIN | TH_SYN | TH_RST))) {
        t.literal(", seq ").decimal(numbers.seq);
        if (payload_length != 0)
            t.character(':').decimal(numbers.seq + payload_length);
    }
    if (flags & TH_ACK)
        t.literal(", ack ").decimal(numbers.ack);
    t.literal(", win ").decimal(window);
    if (flags & TH_URG)
        t.literal(", urg ").decimal(urgent);
    out.t = t;

    if (header_length > tcp_fixed_header_length &&
        !tcp_options_append(out, bp + tcp_fixed_header_length, header_length - tcp_fixed_header_length, flags,
                            numbers.receiver_base))
        return;

    out.make_room(32);
    out.t.literal(", length ").decimal(payload_length);
    if (payload_length == 0) {
        out.flush();
        return;
    }

    // Within the segment, as checked above.
    if (!segment.available(ctx, header_length)) {
        out.flush();
        ctx->print(ctx, " [remaining caplen(%u) < header length(%u)]", bytes_available_after(ctx, bp), header_length);
        read_stop_unwind(ctx, bp, header_length);
    }
    (void)segment.skip(header_length); // within the segment, as checked above
    tcp_segment handed{segment, source_port, destination_port, &ip, bp};
    handed.payload.partial = true;
    if ((flags & TH_RST) && ctx->options.verbose) {
        out.flush();
        tcp_rst_data_print(ctx, handed.payload);
        return;
    }
    tcp_payload_hand_on(out, handed);
}
