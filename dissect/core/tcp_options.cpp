// The TCP option walk. A malformed or cut option ends the segment's text here,
// so the caller stops as soon as the walk says so.
#include "dissect/core/tcp_options.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/tcp_internal.h"
#include "dissect/core/value_names.h"

#include <array>
#include <cstring>

namespace
{

constexpr uint8_t TCPOPT_EOL = 0;
constexpr uint8_t TCPOPT_NOP = 1;
constexpr uint8_t TCPOPT_MSS = 2;
constexpr uint8_t TCPOPT_WSCALE = 3;
constexpr uint8_t TCPOPT_SACKOK = 4;
constexpr uint8_t TCPOPT_SACK = 5;
constexpr uint8_t TCPOPT_ECHO = 6;
constexpr uint8_t TCPOPT_ECHOREPLY = 7;
constexpr uint8_t TCPOPT_TIMESTAMP = 8;
constexpr uint8_t TCPOPT_CC = 11;
constexpr uint8_t TCPOPT_CCNEW = 12;
constexpr uint8_t TCPOPT_CCECHO = 13;
constexpr uint8_t TCPOPT_SIGNATURE = 19;
constexpr uint8_t TCPOPT_SCPS = 20;
constexpr uint8_t TCPOPT_UTO = 28;
constexpr uint8_t TCPOPT_TCPAO = 29;
constexpr uint8_t TCPOPT_MPTCP = 30;
constexpr uint8_t TCPOPT_FASTOPEN = 34;
constexpr uint8_t TCPOPT_EXPERIMENT2 = 254;

constexpr uint16_t fastopen_experiment_magic = 0xf989;

constexpr value_name tcp_option_names[] = {
    {TCPOPT_EOL, "eol"},       {TCPOPT_NOP, "nop"},      {TCPOPT_MSS, "mss"},         {TCPOPT_WSCALE, "wscale"},
    {TCPOPT_SACKOK, "sackOK"}, {TCPOPT_SACK, "sack"},    {TCPOPT_ECHO, "echo"},       {TCPOPT_ECHOREPLY, "echoreply"},
    {TCPOPT_TIMESTAMP, "TS"},  {TCPOPT_CC, "cc"},        {TCPOPT_CCNEW, "ccnew"},     {TCPOPT_CCECHO, "ccecho"},
    {TCPOPT_SIGNATURE, "md5"}, {TCPOPT_SCPS, "scps"},    {TCPOPT_UTO, "uto"},         {TCPOPT_TCPAO, "tcp-ao"},
    {TCPOPT_MPTCP, "mptcp"},   {TCPOPT_FASTOPEN, "tfo"}, {TCPOPT_EXPERIMENT2, "exp"}, {0, nullptr},
};

// Names by kind, read from the table above at compile time; each is copied
// whole as one 16-byte block, trailing bytes included.
struct option_name {
    char text[15];
    uint8_t length; // 0 for a kind the table does not name
};
static_assert(sizeof(option_name) == 16);
constexpr std::array<option_name, 256> option_names_by_kind = [] {
    std::array<option_name, 256> index{};
    for (const value_name* row = tcp_option_names; row->name != nullptr; ++row) {
        option_name& name = index[row->value];
        while (row->name[name.length] != '\0')
            name.text[name.length] = row->name[name.length], ++name.length;
    }
    return index;
}();

// The longest text one option adds is about 110 bytes (tcp-ao with a 36-byte
// mac, its name and the separator before it); the room asked for is more.
constexpr size_t option_text_room = 160;

enum class option_status { complete, bad_option, truncated };

struct option_data {
    const uint8_t* data; // the current option's data
    uint32_t remaining;  // data bytes the option's own length declares
    bool all_captured;   // the whole option area is captured: only the option's length can cut it short
};

// n data bytes must fit in the option and be captured: a value the option's
// length leaves out is not read from the next option. Bytes the capture lacks
// are cut only while they lie within the segment's declared end.
option_status need(dissect_context* ctx, const option_data& o, uint32_t n)
{
    if (n > o.remaining)
        return option_status::bad_option;
    if (!o.all_captured && !field_available(ctx, o.data, n))
        return within_declared_end(ctx, o.data, n) ? option_status::truncated : option_status::bad_option;
    return option_status::complete;
}

#define NEED(n)                                                                                                        \
    do {                                                                                                               \
        option_status need_status = need(out.ctx, o, (n));                                                             \
        if (need_status != option_status::complete)                                                                    \
            return need_status;                                                                                        \
    } while (0)

// A kind or length byte; what is composed so far is printed before a cut
// byte unwinds the packet.
uint8_t option_byte(tcp_text& out, const uint8_t* p, bool all_captured)
{
    if (all_captured)
        return *p;
    if (!field_available(out.ctx, p, 1))
        out.flush();
    return fetch_u8(out.ctx, p);
}

option_status append_hex_bytes(tcp_text& out, const option_data& o, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i) {
        NEED(i + 1);
        out.t.hex_byte(o.data[i]);
    }
    return option_status::complete;
}

option_status sack_append(tcp_text& out, const option_data& o, uint32_t datalen, uint32_t receiver_base)
{
    if (datalen % 8 != 0) {
        out.t.literal(" invalid sack");
        return option_status::complete;
    }
    out.t.character(' ').decimal(datalen / 8).character(' ');
    for (uint32_t i = 0; i < datalen; i += 8) {
        NEED(i + 4);
        uint32_t start = load_be_u32(o.data + i) - receiver_base;
        NEED(i + 8);
        uint32_t end = load_be_u32(o.data + i + 4) - receiver_base;
        text_builder t = out.t;
        out.t = t.character('{').decimal(start).character(':').decimal(end).character('}');
    }
    return option_status::complete;
}

option_status tcp_ao_append(tcp_text& out, const option_data& o, uint32_t datalen)
{
    if (datalen < 2) {
        out.flush();
        print_invalid_marker(out.ctx);
        return option_status::complete;
    }
    NEED(1);
    out.t.literal(" keyid ").decimal(o.data[0]);
    NEED(2);
    out.t.literal(" rnextkeyid ").decimal(o.data[1]);
    if (datalen > 2) {
        out.t.literal(" mac 0x");
        return append_hex_bytes(out, o, 2, datalen);
    }
    return option_status::complete;
}

option_status row_option_print(tcp_text& out, const option_data& o, uint32_t length, uint8_t tcp_flags,
                               const tcp_option_row& row)
{
    NEED(length - 2);
    out.flush();
    dissect_context* ctx = out.ctx;
    // The row's printer sees nothing beyond its own option.
    const bool ok = print_narrowed(ctx, o.data, length - 2, [&] {
        return row.print(ctx, {o.data - 2, length}, tcp_flags);
    });
    return ok ? option_status::complete : option_status::bad_option;
}

void tcp_fastopen_print(dissect_context* ctx, const uint8_t* data, uint32_t length, bool experimental)
{
    if (experimental)
        ctx->print(ctx, "tfo");
    if (length == 0) {
        ctx->print(ctx, " cookiereq");
        return;
    }
    if (length % 2 != 0 || length < 4 || length > 16) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, " cookie ");
    for (uint32_t i = 0; i < length; ++i)
        ctx->print(ctx, "%02x", fetch_u8(ctx, data + i));
}

option_status experiment_append(tcp_text& out, const option_data& o, uint32_t datalen)
{
    NEED(datalen);
    if (datalen < 2)
        return option_status::bad_option;
    uint16_t magic = load_be_u16(o.data);
    out.t.character('-');
    if (magic == fastopen_experiment_magic) {
        out.flush();
        tcp_fastopen_print(out.ctx, o.data + 2, datalen - 2, true);
    } else {
        out.t.hex(magic, 4);
    }
    return option_status::complete;
}

// Appends one option's data; *consumed tells how many data bytes it took.
option_status option_data_append(tcp_text& out, const option_data& o, uint8_t kind, uint32_t length, uint8_t tcp_flags,
                                 uint32_t receiver_base, uint32_t* consumed)
{
    const uint8_t* cp = o.data;
    const uint32_t datalen = length - 2; // unused by the one-byte kinds
    switch (kind) {
    case TCPOPT_EOL:
    case TCPOPT_NOP:
    case TCPOPT_SACKOK:
        *consumed = 0;
        return option_status::complete;
    case TCPOPT_MSS:
        *consumed = 2;
        NEED(2);
        out.t.character(' ').decimal(load_be_u16(cp));
        return option_status::complete;
    case TCPOPT_WSCALE:
        *consumed = 1;
        NEED(1);
        out.t.character(' ').decimal(cp[0]);
        return option_status::complete;
    case TCPOPT_SACK:
        *consumed = datalen;
        return sack_append(out, o, datalen, receiver_base);
    case TCPOPT_ECHO:
    case TCPOPT_ECHOREPLY:
    case TCPOPT_CC:
    case TCPOPT_CCNEW:
    case TCPOPT_CCECHO:
        *consumed = 4;
        NEED(4);
        out.t.character(' ').decimal(load_be_u32(cp));
        return option_status::complete;
    case TCPOPT_TIMESTAMP: {
        *consumed = 8;
        NEED(8);
        text_builder t = out.t;
        out.t = t.literal(" val ").decimal(load_be_u32(cp)).literal(" ecr ").decimal(load_be_u32(cp + 4));
        return option_status::complete;
    }
    case TCPOPT_SIGNATURE:
        *consumed = 16;
        NEED(16);
        out.t.character(' ');
        return append_hex_bytes(out, o, 0, 16);
    case TCPOPT_SCPS: {
        *consumed = 2;
        NEED(2);
        out.t.literal(" cap ").hex_byte(cp[0]).literal(" id ").decimal(cp[1]);
        return option_status::complete;
    }
    case TCPOPT_UTO: {
        *consumed = 2;
        NEED(2);
        uint16_t value = load_be_u16(cp);
        uint32_t timeout = value & 0x7fff;
        if (value & 0x8000)
            timeout *= 60; // granularity in minutes
        out.t.literal(" 0x").hex(value, 1).character(' ').decimal(timeout);
        return option_status::complete;
    }
    case TCPOPT_TCPAO:
        *consumed = datalen;
        return tcp_ao_append(out, o, datalen);
    case TCPOPT_FASTOPEN:
        *consumed = datalen;
        NEED(datalen);
        out.t.character(' ');
        out.flush();
        tcp_fastopen_print(out.ctx, cp, datalen, false);
        return option_status::complete;
    case TCPOPT_EXPERIMENT2:
        *consumed = datalen;
        return experiment_append(out, o, datalen);
    default:
        *consumed = datalen;
        for (const tcp_option_row& row : tcp_option_rows)
            if (row.kind == kind)
                return row_option_print(out, o, length, tcp_flags, row);
        if (datalen == 0)
            return option_status::complete;
        out.t.literal(" 0x");
        return append_hex_bytes(out, o, 0, datalen);
    }
}

#undef NEED

void append_option_name(text_builder& t, uint8_t kind)
{
    const option_name& name = option_names_by_kind[kind];
    if (name.length == 0) {
        t.literal("unknown-").decimal(kind);
        return;
    }
    t.need(sizeof name);
    memcpy(t.at, &name, sizeof name);
    t.at += name.length;
}

} // namespace

bool tcp_options_append(tcp_text& out, const uint8_t* options, uint32_t length, uint8_t tcp_flags,
                        uint32_t receiver_base)
{
    out.make_room(option_text_room);
    out.t.literal(", options [");
    char separator = 0;
    const uint8_t* cp = options;
    uint32_t remaining = length;
    option_status status = option_status::complete;
    const bool all_captured = field_available(out.ctx, options, length);
    while (remaining != 0) {
        out.make_room(option_text_room);
        if (separator != 0)
            out.t.character(separator);
        uint8_t kind = option_byte(out, cp++, all_captured);
        if (kind == TCPOPT_NOP) {
            // The commonest option: one byte, nothing more to check.
            --remaining;
            append_option_name(out.t, kind);
            separator = ',';
            continue;
        }
        uint32_t option_length = 1;
        if (kind != TCPOPT_EOL) {
            // With one byte left, the length byte would lie past the options:
            // the option is bad without reading it.
            if (remaining < 2) {
                status = option_status::bad_option;
                break;
            }
            option_length = option_byte(out, cp++, all_captured);
            if (option_length < 2 || option_length > remaining) {
                status = option_status::bad_option;
                break;
            }
            --remaining;
        }
        --remaining;
        append_option_name(out.t, kind);

        uint32_t consumed = 0;
        const uint32_t data_length = kind == TCPOPT_EOL ? 0 : option_length - 2;
        status = option_data_append(out, option_data{cp, data_length, all_captured}, kind, option_length, tcp_flags,
                                    receiver_base, &consumed);
        if (status != option_status::complete)
            break;
        cp += consumed;
        remaining -= consumed;
        // An overlong option's rest is read as the next option.
        uint32_t header_bytes = kind == TCPOPT_EOL ? 1 : 2;
        if (consumed + header_bytes != option_length)
            out.t.literal("[len ").decimal(option_length).character(']');
        separator = ',';
        if (kind == TCPOPT_EOL)
            break;
    }

    out.make_room(16);
    switch (status) {
    case option_status::complete:
        out.t.character(']');
        return true;
    case option_status::bad_option:
        out.t.literal("[bad opt]");
        if (separator != 0)
            out.t.character(']');
        out.flush();
        return false;
    case option_status::truncated:
        out.flush();
        print_truncation_marker(out.ctx);
        if (separator != 0)
            print_char(out.ctx, '>');
        return false;
    }
    return false;
}
