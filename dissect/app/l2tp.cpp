// L2TP version 2: the header with its optional fields, control messages as a
// list of attribute-value pairs, and data messages handed to the PPP printer.
#include <iterator>

#include "dissect/core/dissect.h"

namespace
{

enum : uint16_t {
    l2tp_flag_type = 0x8000, l2tp_flag_length = 0x4000, l2tp_flag_sequence = 0x0800,
    l2tp_flag_offset = 0x0200, l2tp_flag_priority = 0x0100, l2tp_version_mask = 0x000f,
};
constexpr uint16_t l2tp_version_l2f = 1;
constexpr uint16_t l2tp_version_l2tp = 2;

enum : uint16_t { avp_flag_mandatory = 0x8000, avp_flag_hidden = 0x4000, avp_length_mask = 0x03ff };
constexpr uint32_t avp_header_length = 6;

constexpr value_name l2tp_avp_names[] = {
    {0, "MSGTYPE"},          {1, "RESULT_CODE"},      {2, "PROTO_VER"},        {3, "FRAMING_CAP"},
    {4, "BEARER_CAP"},       {5, "TIE_BREAKER"},      {6, "FIRM_VER"},         {7, "HOST_NAME"},
    {8, "VENDOR_NAME"},      {9, "ASSND_TUN_ID"},     {10, "RECV_WIN_SIZE"},   {11, "CHALLENGE"},
    {12, "Q931_CC"},         {13, "CHALLENGE_RESP"},  {14, "ASSND_SESS_ID"},   {15, "CALL_SER_NUM"},
    {16, "MINIMUM_BPS"},     {17, "MAXIMUM_BPS"},     {18, "BEARER_TYPE"},     {19, "FRAMING_TYPE"},
    {20, "PACKET_PROC_DELAY"}, {21, "CALLED_NUMBER"}, {22, "CALLING_NUMBER"},  {23, "SUB_ADDRESS"},
    {24, "TX_CONN_SPEED"},   {25, "PHY_CHANNEL_ID"},  {26, "INI_RECV_LCP"},    {27, "LAST_SENT_LCP"},
    {28, "LAST_RECV_LCP"},   {29, "PROXY_AUTH_TYPE"}, {30, "PROXY_AUTH_NAME"}, {31, "PROXY_AUTH_CHAL"},
    {32, "PROXY_AUTH_ID"},   {33, "PROXY_AUTH_RESP"}, {34, "CALL_ERRORS"},     {35, "ACCM"},
    {36, "RANDOM_VECTOR"},   {37, "PRIVATE_GRP_ID"},  {38, "RX_CONN_SPEED"},   {39, "SEQ_REQUIRED"},
    {46, "PPP_DISCON_CC"},   {0, nullptr},
};

constexpr value_name l2tp_message_type_names[] = {
    {1, "SCCRQ"}, {2, "SCCRP"}, {3, "SCCCN"}, {4, "StopCCN"}, {6, "HELLO"}, {7, "OCRQ"},  {8, "OCRP"},
    {9, "OCCN"},  {10, "ICRQ"}, {11, "ICRP"}, {12, "ICCN"},  {14, "CDN"},  {15, "WEN"},  {16, "SLI"},
    {0, nullptr},
};

constexpr value_name l2tp_auth_type_names[] = {
    {0, "Reserved"}, {1, "Textual"}, {2, "CHAP"}, {3, "PAP"}, {4, "No Auth"}, {5, "MS-CHAPv1"}, {0, nullptr},
};

constexpr value_name l2tp_direction_names[] = {
    {0, "global error"}, {1, "at peer"}, {2, "at local"}, {0, nullptr},
};

// Every value printer gets the value and its length (AVP length - 6).
using l2tp_value_printer = void (*)(dissect_context* ctx, const uint8_t* value, uint32_t n);

void l2tp_too_short(dissect_context* ctx)
{
    ctx->print(ctx, "AVP too short");
}

void l2tp_print_text(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        print_escaped_char(ctx, fetch_u8(ctx, value + i));
}

void l2tp_print_octets(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    print_packet_hex(ctx, value, n);
}

void l2tp_print_short(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 2)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", fetch_be_u16(ctx, value));
}

void l2tp_print_int(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 4)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", fetch_be_u32(ctx, value));
}

void l2tp_msgtype_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 2)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%s", value_name_string(l2tp_message_type_names, "MSGTYPE-#%u", fetch_be_u16(ctx, value)));
}

void l2tp_result_code_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 2)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", fetch_be_u16(ctx, value));
    if (n == 2)
        return;
    if (n == 3) {
        ctx->print(ctx, " ");
        return l2tp_too_short(ctx);
    }
    ctx->print(ctx, "/%u", fetch_be_u16(ctx, value + 2));
    if (n > 4) {
        ctx->print(ctx, " ");
        l2tp_print_text(ctx, value + 4, n - 4);
    }
}

void l2tp_proto_ver_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 2)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u.%u", fetch_u8(ctx, value), fetch_u8(ctx, value + 1));
}

// Two capability bits of a 32-bit word, the 0x2 bit's letter first.
void l2tp_two_bits_print(dissect_context* ctx, const uint8_t* value, uint32_t n, const char* bit2, const char* bit1)
{
    if (n < 4)
        return l2tp_too_short(ctx);
    uint32_t bits = fetch_be_u32(ctx, value);
    if (bits & 0x2)
        ctx->print(ctx, "%s", bit2);
    if (bits & 0x1)
        ctx->print(ctx, "%s", bit1);
}

void l2tp_framing_cap_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    l2tp_two_bits_print(ctx, value, n, "A", "S");
}

void l2tp_framing_type_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    l2tp_two_bits_print(ctx, value, n, "A", "S");
}

void l2tp_bearer_cap_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    l2tp_two_bits_print(ctx, value, n, "A", "D");
}

void l2tp_bearer_type_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    l2tp_two_bits_print(ctx, value, n, "A", "D");
}

void l2tp_tie_breaker_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 8)
        return l2tp_too_short(ctx);
    l2tp_print_octets(ctx, value, 8);
}

void l2tp_challenge_resp_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 16)
        return l2tp_too_short(ctx);
    l2tp_print_octets(ctx, value, 16);
}

void l2tp_q931_cc_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 3)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", fetch_be_u16(ctx, value));
    ctx->print(ctx, ", %02x", fetch_u8(ctx, value + 2));
    if (n > 3) {
        ctx->print(ctx, " ");
        l2tp_print_text(ctx, value + 3, n - 3);
    }
}

void l2tp_packet_proc_delay_print(dissect_context* ctx, const uint8_t*, uint32_t)
{
    ctx->print(ctx, "obsolete");
}

void l2tp_proxy_auth_type_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 2)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%s", value_name_string(l2tp_auth_type_names, "AuthType-#%u", fetch_be_u16(ctx, value)));
}

void l2tp_proxy_auth_id_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 2)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", fetch_be_u16(ctx, value) & 0xffu);
}

// 2 reserved bytes, then 32-bit words each tested before it is read. A value
// shorter than the reserved bytes has no room for any word.
void l2tp_reserved_words_print(dissect_context* ctx, const uint8_t* value, uint32_t n, const char* const* formats,
                               int count)
{
    uint32_t left = n >= 2 ? n - 2 : 0;
    const uint8_t* p = value + (n >= 2 ? 2 : n);
    for (int i = 0; i < count; ++i, p += 4, left -= 4) {
        if (left < 4)
            return l2tp_too_short(ctx);
        ctx->print(ctx, formats[i], fetch_be_u32(ctx, p));
    }
}

void l2tp_call_errors_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    static constexpr const char* formats[] = {
        "CRCErr=%u ", "FrameErr=%u ", "HardOver=%u ", "BufOver=%u ", "Timeout=%u ", "AlignErr=%u ",
    };
    l2tp_reserved_words_print(ctx, value, n, formats, 6);
}

void l2tp_accm_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    static constexpr const char* formats[] = {"send=%08x ", "recv=%08x "};
    l2tp_reserved_words_print(ctx, value, n, formats, 2);
}

void l2tp_ppp_discon_cc_print(dissect_context* ctx, const uint8_t* value, uint32_t n)
{
    if (n < 5)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%04x, ", fetch_be_u16(ctx, value));
    ctx->print(ctx, "%04x ", fetch_be_u16(ctx, value + 2));
    ctx->print(ctx, "%s", value_name_string(l2tp_direction_names, "Direction-#%u", fetch_u8(ctx, value + 4)));
    if (n > 5) {
        ctx->print(ctx, " ");
        l2tp_print_text(ctx, value + 5, n - 5);
    }
}

// Indexed by attribute type; types without a printer show nothing.
constexpr l2tp_value_printer l2tp_avp_printers[] = {
    l2tp_msgtype_print,           // 0
    l2tp_result_code_print,       // 1
    l2tp_proto_ver_print,         // 2
    l2tp_framing_cap_print,       // 3
    l2tp_bearer_cap_print,        // 4
    l2tp_tie_breaker_print,       // 5
    l2tp_print_short,             // 6
    l2tp_print_text,              // 7
    l2tp_print_text,              // 8
    l2tp_print_short,             // 9
    l2tp_print_short,             // 10
    l2tp_print_octets,            // 11
    l2tp_q931_cc_print,           // 12
    l2tp_challenge_resp_print,    // 13
    l2tp_print_short,             // 14
    l2tp_print_int,               // 15
    l2tp_print_int,               // 16
    l2tp_print_int,               // 17
    l2tp_bearer_type_print,       // 18
    l2tp_framing_type_print,      // 19
    l2tp_packet_proc_delay_print, // 20
    l2tp_print_text,              // 21
    l2tp_print_text,              // 22
    l2tp_print_text,              // 23
    l2tp_print_int,               // 24
    l2tp_print_int,               // 25
    l2tp_print_octets,            // 26
    l2tp_print_octets,            // 27
    l2tp_print_octets,            // 28
    l2tp_proxy_auth_type_print,   // 29
    l2tp_print_text,              // 30
    l2tp_print_octets,            // 31
    l2tp_proxy_auth_id_print,     // 32
    l2tp_print_octets,            // 33
    l2tp_call_errors_print,       // 34
    l2tp_accm_print,              // 35
    l2tp_print_octets,            // 36
    l2tp_print_text,              // 37
    l2tp_print_int,               // 38
    nullptr,                      // 39
    nullptr,                      // 40
    nullptr,                      // 41
    nullptr,                      // 42
    nullptr,                      // 43
    nullptr,                      // 44
    nullptr,                      // 45
    l2tp_ppp_discon_cc_print,     // 46
};

// One AVP; its length, or 0 when it cannot be walked over.
uint32_t l2tp_avp_print(dissect_context* ctx, const uint8_t* avp, uint32_t remaining)
{
    ctx->print(ctx, " ");
    uint16_t word = fetch_be_u16(ctx, avp);
    uint32_t length = word & avp_length_mask;
    if (length < avp_header_length || length > remaining || !field_available(ctx, avp, length)) {
        print_truncation_marker(ctx);
        return 0;
    }
    if (word & avp_flag_mandatory)
        ctx->print(ctx, "*");
    if (word & avp_flag_hidden)
        ctx->print(ctx, "?");
    uint16_t vendor = fetch_be_u16(ctx, avp + 2);
    uint16_t type = fetch_be_u16(ctx, avp + 4);
    const uint8_t* value = avp + avp_header_length;
    uint32_t n = length - avp_header_length;
    if (vendor != 0) {
        ctx->print(ctx, "VENDOR%04x:", vendor);
        ctx->print(ctx, "ATTR%04x", type);
        ctx->print(ctx, "(");
        l2tp_print_octets(ctx, value, n);
        ctx->print(ctx, ")");
        return length;
    }
    ctx->print(ctx, "%s", value_name_string(l2tp_avp_names, "AVP-#%u", type));
    ctx->print(ctx, "(");
    if (word & avp_flag_hidden)
        ctx->print(ctx, "???");
    else if (type < std::size(l2tp_avp_printers) && l2tp_avp_printers[type] != nullptr)
        l2tp_avp_printers[type](ctx, value, n);
    ctx->print(ctx, ")");
    return length;
}

} // namespace

void l2tp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "l2tp";
    uint16_t flags = fetch_be_u16(ctx, p);
    uint16_t version = flags & l2tp_version_mask;
    if (version != l2tp_version_l2tp) {
        ctx->print(ctx, "%s", version == l2tp_version_l2f ? " l2f:" : " Unknown Version, neither L2F(1) nor L2TP(2)");
        return;
    }
    ctx->print(ctx, " l2tp:[");
    static constexpr value_name letters[] = {
        {l2tp_flag_type, "T"},   {l2tp_flag_length, "L"},   {l2tp_flag_sequence, "S"},
        {l2tp_flag_offset, "O"}, {l2tp_flag_priority, "P"}, {0, nullptr},
    };
    for (const value_name* row = letters; row->name != nullptr; ++row)
        if (flags & row->value)
            ctx->print(ctx, "%s", row->name);
    ctx->print(ctx, "]");

    uint32_t at = 2;
    uint32_t length_field = 0;
    if (flags & l2tp_flag_length) {
        length_field = fetch_be_u16(ctx, p + at);
        at += 2;
    }
    ctx->print(ctx, "(%u/", fetch_be_u16(ctx, p + at));
    ctx->print(ctx, "%u)", fetch_be_u16(ctx, p + at + 2));
    at += 4;
    if (flags & l2tp_flag_sequence) {
        ctx->print(ctx, "Ns=%u,", fetch_be_u16(ctx, p + at));
        ctx->print(ctx, "Nr=%u", fetch_be_u16(ctx, p + at + 2));
        at += 4;
    }
    if (flags & l2tp_flag_offset) {
        uint32_t pad = fetch_be_u16(ctx, p + at);
        at += 2;
        if (!field_available(ctx, p + at, pad)) {
            print_truncation_marker(ctx);
            return;
        }
        at += pad;
    }
    if (flags & l2tp_flag_length) {
        if (length < length_field) {
            ctx->print(ctx, " Length %u larger than packet", length_field);
            return;
        }
        length = length_field;
    }
    if (length < at) {
        ctx->print(ctx, " Length %u smaller than header length", length);
        return;
    }

    if (!(flags & l2tp_flag_type)) {
        ctx->print(ctx, " {");
        ppp_print(ctx, p + at, length - at);
        ctx->print(ctx, "}");
        return;
    }
    if (!(flags & l2tp_flag_length)) {
        ctx->print(ctx, " No length");
        return;
    }
    if (length == at) {
        ctx->print(ctx, " ZLB");
        return;
    }
    for (uint32_t remaining = length - at; remaining != 0;) {
        uint32_t used = l2tp_avp_print(ctx, p + at, remaining);
        if (used == 0)
            break;
        at += used;
        remaining -= used;
    }
}
