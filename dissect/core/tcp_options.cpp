// The TCP option walk. A malformed or cut option ends the segment's text here,
// so the caller stops as soon as the walk says so.
#include "dissect/core/dissect.h"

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

enum class option_status { complete, bad_option, truncated };

struct option_data {
    const uint8_t* data; // the current option's data
    uint32_t remaining;  // option bytes left after the current option's kind and length
};

// n data bytes must fit in the header and be captured.
option_status need(dissect_context* ctx, const option_data& o, uint32_t n)
{
    if (n > o.remaining)
        return option_status::bad_option;
    if (!field_available(ctx, o.data, n))
        return option_status::truncated;
    return option_status::complete;
}

#define NEED(n)                                                                                                        \
    do {                                                                                                               \
        option_status need_status = need(ctx, o, (n));                                                                 \
        if (need_status != option_status::complete)                                                                    \
            return need_status;                                                                                        \
    } while (0)

option_status print_hex_bytes(dissect_context* ctx, const option_data& o, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i) {
        NEED(i + 1);
        ctx->print(ctx, "%02x", o.data[i]);
    }
    return option_status::complete;
}

option_status sack_print(dissect_context* ctx, const option_data& o, uint32_t datalen, uint32_t receiver_base)
{
    if (datalen % 8 != 0) {
        ctx->print(ctx, " invalid sack");
        return option_status::complete;
    }
    ctx->print(ctx, " %u ", datalen / 8);
    for (uint32_t i = 0; i < datalen; i += 8) {
        NEED(i + 4);
        uint32_t start = load_be_u32(o.data + i) - receiver_base;
        NEED(i + 8);
        uint32_t end = load_be_u32(o.data + i + 4) - receiver_base;
        ctx->print(ctx, "{%u:%u}", start, end);
    }
    return option_status::complete;
}

option_status tcp_ao_print(dissect_context* ctx, const option_data& o, uint32_t datalen)
{
    if (datalen < 2) {
        print_invalid_marker(ctx);
        return option_status::complete;
    }
    NEED(1);
    ctx->print(ctx, " keyid %u", o.data[0]);
    NEED(2);
    ctx->print(ctx, " rnextkeyid %u", o.data[1]);
    if (datalen > 2) {
        ctx->print(ctx, " mac 0x");
        return print_hex_bytes(ctx, o, 2, datalen);
    }
    return option_status::complete;
}

option_status mptcp_option_print(dissect_context* ctx, const option_data& o, uint32_t length, uint8_t tcp_flags)
{
    NEED(length - 2);
    // The MPTCP printer sees nothing beyond its own option.
    const uint8_t* saved_end = ctx->snapshot_end;
    const uint8_t* option_end = o.data + (length - 2);
    if (option_end < saved_end)
        ctx->snapshot_end = option_end;
    int ok = mptcp_print(ctx, o.data - 2, length, tcp_flags);
    ctx->snapshot_end = saved_end;
    return ok != 0 ? option_status::complete : option_status::bad_option;
}

option_status experiment_print(dissect_context* ctx, const option_data& o, uint32_t datalen)
{
    NEED(datalen);
    if (datalen < 2)
        return option_status::bad_option;
    uint16_t magic = load_be_u16(o.data);
    ctx->print(ctx, "-");
    if (magic == fastopen_experiment_magic)
        tcp_fastopen_print(ctx, o.data + 2, datalen - 2, 1);
    else
        ctx->print(ctx, "%04x", magic);
    return option_status::complete;
}

// Prints one option's data; *consumed tells how many data bytes it took.
option_status option_data_print(dissect_context* ctx, const option_data& o, uint8_t kind, uint32_t length,
                                uint8_t tcp_flags, uint32_t receiver_base, uint32_t* consumed)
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
        print_char(ctx, ' ');
        print_unsigned(ctx, load_be_u16(cp));
        return option_status::complete;
    case TCPOPT_WSCALE:
        *consumed = 1;
        NEED(1);
        print_char(ctx, ' ');
        print_unsigned(ctx, cp[0]);
        return option_status::complete;
    case TCPOPT_SACK:
        *consumed = datalen;
        return sack_print(ctx, o, datalen, receiver_base);
    case TCPOPT_ECHO:
    case TCPOPT_ECHOREPLY:
    case TCPOPT_CC:
    case TCPOPT_CCNEW:
    case TCPOPT_CCECHO:
        *consumed = 4;
        NEED(4);
        print_char(ctx, ' ');
        print_unsigned(ctx, load_be_u32(cp));
        return option_status::complete;
    case TCPOPT_TIMESTAMP: {
        *consumed = 8;
        NEED(8);
        char text[32];
        char* t = append_decimal(append_literal(text, " val "), load_be_u32(cp));
        print_composed(ctx, text, append_decimal(append_literal(t, " ecr "), load_be_u32(cp + 4)));
        return option_status::complete;
    }
    case TCPOPT_SIGNATURE:
        *consumed = 16;
        NEED(16);
        ctx->print(ctx, " ");
        return print_hex_bytes(ctx, o, 0, 16);
    case TCPOPT_SCPS:
        *consumed = 2;
        NEED(2);
        ctx->print(ctx, " cap %02x id %u", cp[0], cp[1]);
        return option_status::complete;
    case TCPOPT_UTO: {
        *consumed = 2;
        NEED(2);
        uint16_t value = load_be_u16(cp);
        uint32_t timeout = value & 0x7fff;
        if (value & 0x8000)
            timeout *= 60; // granularity in minutes
        ctx->print(ctx, " 0x%x %u", value, timeout);
        return option_status::complete;
    }
    case TCPOPT_TCPAO:
        *consumed = datalen;
        return tcp_ao_print(ctx, o, datalen);
    case TCPOPT_MPTCP:
        *consumed = datalen;
        return mptcp_option_print(ctx, o, length, tcp_flags);
    case TCPOPT_FASTOPEN:
        *consumed = datalen;
        NEED(datalen);
        ctx->print(ctx, " ");
        tcp_fastopen_print(ctx, cp, datalen, 0);
        return option_status::complete;
    case TCPOPT_EXPERIMENT2:
        *consumed = datalen;
        return experiment_print(ctx, o, datalen);
    default:
        *consumed = datalen;
        if (datalen == 0)
            return option_status::complete;
        ctx->print(ctx, " 0x");
        return print_hex_bytes(ctx, o, 0, datalen);
    }
}

#undef NEED

} // namespace

void tcp_fastopen_print(dissect_context* ctx, const uint8_t* data, uint32_t length, int experimental)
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

bool tcp_options_print(dissect_context* ctx, const uint8_t* options, uint32_t length, uint8_t tcp_flags,
                       uint32_t receiver_base)
{
    print_literal(ctx, ", options [");
    char separator = 0;
    const uint8_t* cp = options;
    uint32_t remaining = length;
    option_status status = option_status::complete;
    while (remaining != 0) {
        if (separator != 0)
            print_char(ctx, separator);
        uint8_t kind = fetch_u8(ctx, cp++);
        uint32_t option_length = 1;
        if (kind != TCPOPT_EOL && kind != TCPOPT_NOP) {
            option_length = fetch_u8(ctx, cp++);
            if (option_length < 2 || option_length > remaining) {
                status = option_status::bad_option;
                break;
            }
            --remaining;
        }
        --remaining;
        print_string(ctx, value_name_string(tcp_option_names, "unknown-%u", kind));

        uint32_t consumed = 0;
        status = option_data_print(ctx, option_data{cp, remaining}, kind, option_length, tcp_flags, receiver_base,
                                   &consumed);
        if (status != option_status::complete)
            break;
        cp += consumed;
        remaining -= consumed;
        // An overlong option's rest is read as the next option.
        uint32_t header_bytes = (kind == TCPOPT_EOL || kind == TCPOPT_NOP) ? 1 : 2;
        if (consumed + header_bytes != option_length)
            ctx->print(ctx, "[len %u]", option_length);
        separator = ',';
        if (kind == TCPOPT_EOL)
            break;
    }

    switch (status) {
    case option_status::complete:
        print_char(ctx, ']');
        return true;
    case option_status::bad_option:
        ctx->print(ctx, "[bad opt]");
        if (separator != 0)
            ctx->print(ctx, "]");
        return false;
    case option_status::truncated:
        print_truncation_marker(ctx);
        if (separator != 0)
            ctx->print(ctx, ">");
        return false;
    }
    return false;
}
