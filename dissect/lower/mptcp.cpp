// The Multipath TCP option (RFC 8684, with the version 0 forms of RFC 6824),
// printed from the TCP option loop by its subtype. The option is asked of the
// capture whole first; every subtype checks its length before it loads a
// field, so no field is read beyond the option.
#include "dissect/lower/mptcp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

constexpr uint8_t tcp_flag_syn = 0x02;
constexpr uint8_t tcp_flag_ack = 0x10;

using mptcp_printer = bool (*)(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t flags);

struct mptcp_subtype {
    const char* name;
    mptcp_printer print;
};

constexpr value_name mptcp_addr_version_names[] = {
    {6, "v0-ip6"}, {4, "v0-ip4"}, {1, "v1-echo"}, {0, "v1"}, {0, nullptr},
};

bool mptcp_capable_print(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t flags)
{
    const bool syn = (flags & tcp_flag_syn) != 0;
    const bool ack = (flags & tcp_flag_ack) != 0;
    if (!(((length == 12 || length == 4) && syn) || ((length == 20 || length == 22) && ack && !syn)))
        return false;
    const uint8_t version = option[2] & 0x0f;
    if (version > 1) {
        ctx->print(ctx, " Unknown Version (%u)", version);
        return true;
    }
    ctx->print(ctx, " v%u", version);
    if (option[3] & 0x80)
        ctx->print(ctx, " csum");
    if (length == 12 || length > 19) {
        ctx->print(ctx, " {0x%" PRIx64, load_be_u64(option + 4));
        if (length > 19)
            ctx->print(ctx, ",0x%" PRIx64, load_be_u64(option + 12));
        ctx->print(ctx, "}");
    }
    return true;
}

bool mptcp_join_print(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t flags)
{
    const bool syn = (flags & tcp_flag_syn) != 0;
    const bool ack = (flags & tcp_flag_ack) != 0;
    if (!((length == 12 && syn) || (length == 16 && syn && ack) || (length == 24 && ack)))
        return false;
    if (length != 24) {
        if (option[2] & 0x01)
            ctx->print(ctx, " backup");
        ctx->print(ctx, " id %u", option[3]);
    }
    switch (length) {
    case 12:
        ctx->print(ctx, " token 0x%x", load_be_u32(option + 4));
        ctx->print(ctx, " nonce 0x%x", load_be_u32(option + 8));
        break;
    case 16:
        ctx->print(ctx, " hmac 0x%" PRIx64, load_be_u64(option + 4));
        ctx->print(ctx, " nonce 0x%x", load_be_u32(option + 12));
        break;
    default:
        ctx->print(ctx, " hmac 0x");
        for (uint32_t i = 4; i < 24; ++i)
            ctx->print(ctx, "%02x", option[i]);
        break;
    }
    return true;
}

// A data-level number of 8 or 4 bytes; false when fewer bytes are left.
bool dss_number_print(dissect_context* ctx, pdu_span& s, bool eight_bytes)
{
    if (eight_bytes) {
        uint64_t number = 0;
        if (!s.read_be_u64(ctx, &number))
            return false;
        ctx->print(ctx, "%" PRIu64, number);
    } else {
        uint32_t number = 0;
        if (!s.read_be_u32(ctx, &number))
            return false;
        ctx->print(ctx, "%u", number);
    }
    return true;
}

bool mptcp_dss_print(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t flags)
{
    if (length < 4 || (flags & tcp_flag_syn))
        return false;
    const uint8_t dss_flags = option[3];
    pdu_span s{option + 4, length - 4};

    if (dss_flags & 0x10)
        ctx->print(ctx, " fin");
    if (dss_flags & 0x01) {
        ctx->print(ctx, " ack ");
        if (!dss_number_print(ctx, s, (dss_flags & 0x02) != 0))
            return false;
    }
    if (dss_flags & 0x04) {
        ctx->print(ctx, " seq ");
        if (!dss_number_print(ctx, s, (dss_flags & 0x08) != 0))
            return false;
        uint32_t subflow_sequence = 0;
        if (!s.read_be_u32(ctx, &subflow_sequence))
            return false;
        ctx->print(ctx, " subseq %u", subflow_sequence);
        uint16_t data_length = 0;
        if (!s.read_be_u16(ctx, &data_length))
            return false;
        ctx->print(ctx, " len %u", data_length);
        uint16_t checksum = 0;
        if (s.read_be_u16(ctx, &checksum))
            ctx->print(ctx, " csum 0x%x", checksum);
    }
    return s.left == 0;
}

bool mptcp_add_addr_print(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t)
{
    switch (length) {
    case 8:
    case 10:
    case 16:
    case 18:
    case 20:
    case 22:
    case 28:
    case 30:
        break;
    default:
        return false;
    }
    ctx->print(ctx, " %s", value_name_string(mptcp_addr_version_names, "[bad version/echo]", option[2] & 0x0f));
    ctx->print(ctx, " id %u", option[3]);
    if (length < 20) {
        ctx->print(ctx, " %s", ipaddr_string(ctx, option + 4));
        if (length == 10 || length == 18)
            ctx->print(ctx, ":%u", load_be_u16(option + 8));
        if (length == 16)
            ctx->print(ctx, " hmac 0x%" PRIx64, load_be_u64(option + 8));
        else if (length == 18)
            ctx->print(ctx, " hmac 0x%" PRIx64, load_be_u64(option + 10));
    } else {
        ctx->print(ctx, " %s", ip6addr_string(ctx, option + 4));
        if (length == 22 || length == 30)
            ctx->print(ctx, ":%u", load_be_u16(option + 20));
        if (length == 28)
            ctx->print(ctx, " hmac 0x%" PRIx64, load_be_u64(option + 20));
        else if (length == 30)
            ctx->print(ctx, " hmac 0x%" PRIx64, load_be_u64(option + 22));
    }
    return true;
}

bool mptcp_remove_addr_print(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t)
{
    if (length < 4)
        return false;
    ctx->print(ctx, " id");
    for (uint32_t i = 3; i < length; ++i)
        ctx->print(ctx, " %u", option[i]);
    return true;
}

bool mptcp_prio_print(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t)
{
    if (length != 3 && length != 4)
        return false;
    ctx->print(ctx, (option[2] & 0x01) ? " backup" : " non-backup");
    if (length == 4)
        ctx->print(ctx, " id %u", option[3]);
    return true;
}

bool mptcp_fail_print(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t)
{
    if (length != 12)
        return false;
    ctx->print(ctx, " seq %" PRIu64, load_be_u64(option + 4));
    return true;
}

bool mptcp_fast_close_print(dissect_context* ctx, const uint8_t* option, uint32_t length, uint8_t)
{
    if (length != 12)
        return false;
    ctx->print(ctx, " key 0x%" PRIx64, load_be_u64(option + 4));
    return true;
}

bool mptcp_unknown_print(dissect_context*, const uint8_t*, uint32_t, uint8_t)
{
    return true;
}

// Indexed by subtype; every subtype above 8 uses the last row.
constexpr mptcp_subtype mptcp_subtype_table[] = {
    {"capable", mptcp_capable_print},
    {"join", mptcp_join_print},
    {"dss", mptcp_dss_print},
    {"add-addr", mptcp_add_addr_print},
    {"rem-addr", mptcp_remove_addr_print},
    {"prio", mptcp_prio_print},
    {"fail", mptcp_fail_print},
    {"fast-close", mptcp_fast_close_print},
    {"unknown", mptcp_unknown_print},
};

} // namespace

bool mptcp_print(dissect_context* ctx, pdu_span option_span, uint8_t tcp_flags)
{
    ctx->protocol_name = "mptcp";
    const uint8_t* option = option_span.p;
    const uint32_t option_length = option_span.left;
    if (option_length < 3)
        return false;
    uint32_t subtype = option[2] >> 4;
    if (subtype > 8)
        subtype = 8;
    const mptcp_subtype& row = mptcp_subtype_table[subtype];
    ctx->print(ctx, " %u", option_length);
    ctx->print(ctx, " %s", row.name);
    return row.print(ctx, option, option_length, tcp_flags);
}
