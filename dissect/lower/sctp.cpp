// SCTP (RFC 9260): addresses and ports, then one entry per chunk, with the
// fields of DATA, INIT, INIT ACK and SACK decoded and user data handed on
// through sctp_payload_rows.
//
// Every chunk header, chunk and padding is checked against the captured bytes
// before it is read, so a cut packet ends with the marker printed here.
#include "dissect/lower/sctp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

#include <initializer_list>

namespace
{

constexpr uint32_t sctp_common_header_length = 12;
constexpr uint32_t sctp_chunk_header_length = 4;
constexpr uint32_t sctp_data_header_length = 16;
constexpr uint32_t sctp_init_header_length = 20;
constexpr uint32_t sctp_sack_header_length = 16;

enum sctp_chunk_type : uint8_t {
    chunk_data = 0,
    chunk_init = 1,
    chunk_init_ack = 2,
    chunk_sack = 3,
};

constexpr uint8_t data_flag_unordered = 0x04;
constexpr uint8_t data_flag_first = 0x02;
constexpr uint8_t data_flag_last = 0x01;

constexpr value_name sctp_chunk_type_names[] = {
    {0, "DATA"},          {1, "INIT"},        {2, "INIT ACK"},       {3, "SACK"},         {4, "HB REQ"},
    {5, "HB ACK"},        {6, "ABORT"},       {7, "SHUTDOWN"},       {8, "SHUTDOWN ACK"}, {9, "OP ERR"},
    {10, "COOKIE ECHO"},  {11, "COOKIE ACK"}, {12, "ECN ECHO"},      {13, "ECN CWR"},     {14, "SHUTDOWN COMPLETE"},
    {192, "FOR CUM TSN"}, {193, "REL CTRL"},  {194, "REL CTRL ACK"}, {0, nullptr},
};

constexpr value_name sctp_ppid_names[] = {
#define SCTP_PPID(identifier, number, name) {(number), (name)},
#include "dissect/lower/sctp_ppids.def"
    {0, nullptr},
};

// Prints the text that ends a too-short DATA, INIT or SACK chunk.
void print_bogus_chunk_length(dissect_context* ctx, uint32_t chunk_length)
{
    ctx->print(ctx, "bogus chunk length %u]", chunk_length);
}

// The row of the packet's ports, printing "[name]" for each port that claims one.
const sctp_payload_row* port_claim(dissect_context* ctx, uint16_t source_port, uint16_t destination_port)
{
    const sctp_payload_row* claimed = nullptr;
    for (uint16_t port : {source_port, destination_port}) {
        for (const sctp_payload_row& row : sctp_payload_rows) {
            if (row.first_port == 0 || port < row.first_port || port > row.last_port)
                continue;
            ctx->print(ctx, "[%s]", value_name_string(row.port_names, nullptr, port));
            if (claimed == nullptr)
                claimed = &row;
            break;
        }
    }
    return claimed;
}

const sctp_payload_row* ppid_row(uint32_t ppid)
{
    for (const sctp_payload_row& row : sctp_payload_rows)
        if (ppid >= row.first_ppid && ppid <= row.last_ppid)
            return &row;
    return nullptr;
}

// Each chunk printer returns false when the packet's output ends with it.
// The chunk is declared and captured whole, as the walk asked; each checks
// its length holds the fields it loads.
// `claimed`, once set by a port or a payload identifier, stays for the packet.
bool data_chunk_print(dissect_context* ctx, const sctp_payload_row*& claimed, const uint8_t* chunk,
                      uint32_t chunk_length, const ip_carrier& ip)
{
    const uint8_t flags = chunk[1];
    if (flags & data_flag_unordered)
        ctx->print(ctx, "(U)");
    if (flags & data_flag_first)
        ctx->print(ctx, "(B)");
    if (flags & data_flag_last)
        ctx->print(ctx, "(E)");
    if (flags & (data_flag_unordered | data_flag_first | data_flag_last))
        ctx->print(ctx, " ");
    if (chunk_length < sctp_data_header_length) {
        print_bogus_chunk_length(ctx, chunk_length);
        return false;
    }
    const uint32_t ppid = load_be_u32(chunk + 12);
    ctx->print(ctx, "[TSN: %u] ", load_be_u32(chunk + 4));
    ctx->print(ctx, "[SID: %u] ", load_be_u16(chunk + 8));
    ctx->print(ctx, "[SSEQ %u] ", load_be_u16(chunk + 10));
    ctx->print(ctx, "[PPID %s] ", value_name_string(sctp_ppid_names, "0x%x", ppid));
    const sctp_payload_row* row = claimed;
    if (row == nullptr) {
        row = ppid_row(ppid);
        if (row != nullptr && row->claims_packet)
            claimed = row;
    }
    if (chunk_length == sctp_data_header_length) {
        print_bogus_chunk_length(ctx, chunk_length);
        return false;
    }
    const uint8_t* user_data = chunk + sctp_data_header_length;
    const uint32_t user_length = chunk_length - sctp_data_header_length;
    auto carried = [&](pdu_span payload) {
        if (row != nullptr && (!row->verbose_only || ctx->options.verbose >= 2)) {
            row->print(ctx, payload);
            ctx->protocol_name = "sctp";
        } else if (ctx->options.verbose >= 2) {
            ctx->print(ctx, "[Payload");
            if (ctx->suppress_default_print == 0) {
                ctx->print(ctx, ":");
                ctx->default_print(ctx, user_data, user_length);
            }
            ctx->print(ctx, "]");
        }
    };
    // A chunk that does not both begin and end its message holds only part
    // of it.
    constexpr uint8_t whole_message = data_flag_first | data_flag_last;
    if ((flags & whole_message) == whole_message)
        print_narrowed(ctx, user_data, user_length, [&] { carried({user_data, user_length}); });
    else
        print_partial(ctx, {carrier_kind::sctp_data_piece, ip.header, chunk}, {user_data, user_length}, carried);
    return true;
}

bool init_chunk_print(dissect_context* ctx, const uint8_t* chunk, uint32_t chunk_length)
{
    if (chunk_length < sctp_init_header_length) {
        print_bogus_chunk_length(ctx, chunk_length);
        return false;
    }
    ctx->print(ctx, "[init tag: %u] ", load_be_u32(chunk + 4));
    ctx->print(ctx, "[rwnd: %u] ", load_be_u32(chunk + 8));
    ctx->print(ctx, "[OS: %u] ", load_be_u16(chunk + 12));
    ctx->print(ctx, "[MIS: %u] ", load_be_u16(chunk + 14));
    ctx->print(ctx, "[init TSN: %u] ", load_be_u32(chunk + 16));
    return true;
}

bool sack_chunk_print(dissect_context* ctx, const uint8_t* chunk, uint32_t chunk_length)
{
    if (chunk_length < sctp_sack_header_length) {
        print_bogus_chunk_length(ctx, chunk_length);
        return false;
    }
    const uint32_t cumulative_ack = load_be_u32(chunk + 4);
    const uint16_t gap_blocks = load_be_u16(chunk + 12);
    const uint16_t duplicates = load_be_u16(chunk + 14);
    ctx->print(ctx, "[cum ack %u] ", cumulative_ack);
    ctx->print(ctx, "[a_rwnd %u] ", load_be_u32(chunk + 8));
    ctx->print(ctx, "[#gap acks %u] ", gap_blocks);
    ctx->print(ctx, "[#dup tsns %u] ", duplicates);

    pdu_span blocks{chunk + sctp_sack_header_length, chunk_length - sctp_sack_header_length};
    for (uint32_t block = 1; blocks.left != 0 && block <= gap_blocks; ++block) {
        const uint8_t* b = blocks.take(ctx, 4);
        if (b == nullptr) {
            print_bogus_chunk_length(ctx, chunk_length);
            return false;
        }
        const uint32_t start = cumulative_ack + load_be_u16(b);
        const uint32_t end = cumulative_ack + load_be_u16(b + 2);
        ctx->print(ctx, "\n\t\t[gap ack block #%u: start = %u, end = %u] ", block, start, end);
    }
    for (uint32_t tsn = 1; blocks.left != 0 && tsn <= duplicates; ++tsn) {
        uint32_t duplicate = 0;
        if (!blocks.read_be_u32(ctx, &duplicate)) {
            print_bogus_chunk_length(ctx, chunk_length);
            return false;
        }
        ctx->print(ctx, "\n\t\t[dup TSN #%u: %u] ", tsn, duplicate);
    }
    return true;
}

void print_sctp_endpoints(dissect_context* ctx, const ip_carrier& ip, uint16_t source_port, uint16_t destination_port)
{
    if (ip.ipv6()) {
        const char* source = fetch_ip6addr_string(ctx, ip.source);
        ctx->print(ctx, "%s.%u > ", source, source_port);
        ctx->print(ctx, "%s.%u: sctp", fetch_ip6addr_string(ctx, ip.destination), destination_port);
    } else {
        const char* source = fetch_ipaddr_string(ctx, ip.source);
        ctx->print(ctx, "%s.%u > ", source, source_port);
        ctx->print(ctx, "%s.%u: sctp", fetch_ipaddr_string(ctx, ip.destination), destination_port);
    }
}

} // namespace

void sctp_print(dissect_context* ctx, pdu_span s, const ip_carrier& ip)
{
    ctx->protocol_name = "sctp";
    // The packet runs to its datagram's end: past a first fragment's end its
    // header and chunks go on, cut.
    if (!s.may_hold(sctp_common_header_length)) {
        ctx->print(ctx, "truncated-sctp - %zu bytes missing!", size_t{sctp_common_header_length - s.left});
        return;
    }
    const uint8_t* p = s.take_or_mark(ctx, sctp_common_header_length);
    if (p == nullptr)
        return;
    const uint16_t source_port = load_be_u16(p);
    const uint16_t destination_port = load_be_u16(p + 2);
    print_sctp_endpoints(ctx, ip, source_port, destination_port);

    const char* separator = ctx->options.verbose < 2 ? " (" : "\n\t";
    uint32_t chunk_number = 1;
    const sctp_payload_row* claimed = port_claim(ctx, source_port, destination_port);

    while (s.may_hold(1)) {
        if (!s.may_hold(sctp_chunk_header_length)) {
            ctx->print(ctx, "%s%u) [chunk descriptor cut off at end of packet]", separator, chunk_number);
            return;
        }
        if (!s.has_or_mark(ctx, sctp_chunk_header_length))
            return;
        const uint8_t* chunk = s.p;
        const uint8_t type = chunk[0];
        const uint32_t chunk_length = load_be_u16(chunk + 2);
        if (chunk_length < sctp_chunk_header_length) {
            ctx->print(ctx, "%s%u) [Bad chunk length %u, < size of chunk descriptor]", separator, chunk_number,
                       chunk_length);
            return;
        }
        // Chunks are padded to a multiple of 4; the padding is not in the length.
        const uint32_t padding = (4 - chunk_length % 4) % 4;
        if (!s.may_hold(chunk_length + padding)) {
            ctx->print(ctx, "%s%u) [Bad chunk length %u, > remaining data in packet]", separator, chunk_number,
                       chunk_length);
            return;
        }
        if (s.take_or_mark(ctx, chunk_length) == nullptr)
            return;
        ctx->print(ctx, "%s%u) ", separator, chunk_number);
        ctx->print(ctx, "[%s] ", value_name_string(sctp_chunk_type_names, "Unknown chunk type: 0x%x", type));

        bool go_on = true;
        switch (type) {
        case chunk_data:
            go_on = data_chunk_print(ctx, claimed, chunk, chunk_length, ip);
            break;
        case chunk_init:
        case chunk_init_ack:
            go_on = init_chunk_print(ctx, chunk, chunk_length);
            break;
        case chunk_sack:
            go_on = sack_chunk_print(ctx, chunk, chunk_length);
            break;
        default:
            break;
        }
        if (!go_on)
            return;

        if (ctx->options.verbose < 2)
            separator = ", (";
        if (s.take_or_mark(ctx, padding) == nullptr)
            return;
        ++chunk_number;
    }
}
