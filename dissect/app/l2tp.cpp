// L2TP version 2: the header with its optional fields, control messages as a
// list of attribute-value pairs, and data messages handed to the PPP printer.
#include "dissect/app/l2tp.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ppp.h"

#include <iterator>

namespace
{

enum : uint16_t {
    l2tp_flag_type = 0x8000,
    l2tp_flag_length = 0x4000,
    l2tp_flag_sequence = 0x0800,
    l2tp_flag_offset = 0x0200,
    l2tp_flag_priority = 0x0100,
    l2tp_version_mask = 0x000f,
};
constexpr uint16_t l2tp_version_l2f = 1;
constexpr uint16_t l2tp_version_l2tp = 2;

enum : uint16_t { avp_flag_mandatory = 0x8000, avp_flag_hidden = 0x4000, avp_length_mask = 0x03ff };
constexpr uint32_t avp_header_length = 6;

constexpr value_name l2tp_avp_names[] = {
    {0, "MSGTYPE"},          {1, "RESULT_CODE"},      {2, "PROTO_VER"},
    {3, "FRAMING_CAP"},      {4, "BEARER_CAP"},       {5, "TIE_BREAKER"},
    {6, "FIRM_VER"},         {7, "HOST_NAME"},        {8, "VENDOR_NAME"},
    {9, "ASSND_TUN_ID"},     {10, "RECV_WIN_SIZE"},   {11, "CHALLENGE"},
    {12, "Q931_CC"},         {13, "CHALLENGE_RESP"},  {14, "ASSND_SESS_ID"},
    {15, "CALL_SER_NUM"},    {16, "MINIMUM_BPS"},     {17, "MAXIMUM_BPS"},
    {18, "BEARER_TYPE"},     {19, "FRAMING_TYPE"},    {20, "PACKET_PROC_DELAY"},
    {21, "CALLED_NUMBER"},   {22, "CALLING_NUMBER"},  {23, "SUB_ADDRESS"},
    {24, "TX_CONN_SPEED"},   {25, "PHY_CHANNEL_ID"},  {26, "INI_RECV_LCP"},
    {27, "LAST_SENT_LCP"},   {28, "LAST_RECV_LCP"},   {29, "PROXY_AUTH_TYPE"},
    {30, "PROXY_AUTH_NAME"}, {31, "PROXY_AUTH_CHAL"}, {32, "PROXY_AUTH_ID"},
    {33, "PROXY_AUTH_RESP"}, {34, "CALL_ERRORS"},     {35, "ACCM"},
    {36, "RANDOM_VECTOR"},   {37, "PRIVATE_GRP_ID"},  {38, "RX_CONN_SPEED"},
    {39, "SEQ_REQUIRED"},    {46, "PPP_DISCON_CC"},   {0, nullptr},
};

constexpr value_name l2tp_message_type_names[] = {
    {1, "SCCRQ"}, {2, "SCCRP"}, {3, "SCCCN"}, {4, "StopCCN"}, {6, "HELLO"}, {7, "OCRQ"}, {8, "OCRP"},  {9, "OCCN"},
    {10, "ICRQ"}, {11, "ICRP"}, {12, "ICCN"}, {14, "CDN"},    {15, "WEN"},  {16, "SLI"}, {0, nullptr},
};

constexpr value_name l2tp_auth_type_names[] = {
    {0, "Reserved"}, {1, "Textual"}, {2, "CHAP"}, {3, "PAP"}, {4, "No Auth"}, {5, "MS-CHAPv1"}, {0, nullptr},
};

constexpr value_name l2tp_direction_names[] = {
    {0, "global error"},
    {1, "at peer"},
    {2, "at local"},
    {0, nullptr},
};

// Every value printer gets the AVP's value, wholly captured.
using l2tp_value_printer = void (*)(dissect_context* ctx, pdu_span value);

void l2tp_too_short(dissect_context* ctx)
{
    ctx->print(ctx, "AVP too short");
}

void l2tp_print_text(dissect_context* ctx, pdu_span value)
{
    uint8_t c;
    while (value.read_u8(ctx, &c))
        print_escaped_char(ctx, c);
}

void l2tp_print_octets(dissect_context* ctx, pdu_span value)
{
    print_packet_hex(ctx, value.p, value.left);
}

void l2tp_print_short(dissect_context* ctx, pdu_span value)
{
    uint16_t number;
    if (!value.read_be_u16(ctx, &number))
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", number);
}

void l2tp_print_int(dissect_context* ctx, pdu_span value)
{
    uint32_t number;
    if (!value.read_be_u32(ctx, &number))
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", number);
}

void l2tp_msgtype_print(dissect_context* ctx, pdu_span value)
{
    uint16_t type;
    if (!value.read_be_u16(ctx, &type))
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%s", value_name_string(l2tp_message_type_names, "MSGTYPE-#%u", type));
}

void l2tp_result_code_print(dissect_context* ctx, pdu_span value)
{
    uint16_t code;
    if (!value.read_be_u16(ctx, &code))
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", code);
    if (value.left == 0)
        return;
    uint16_t error;
    if (!value.read_be_u16(ctx, &error)) {
        ctx->print(ctx, " ");
        return l2tp_too_short(ctx);
    }
    ctx->print(ctx, "/%u", error);
    if (value.left > 0) {
        ctx->print(ctx, " ");
        l2tp_print_text(ctx, value);
    }
}

void l2tp_proto_ver_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* version = value.take(ctx, 2);
    if (version == nullptr)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u.%u", version[0], version[1]);
}

// Two capability bits of a 32-bit word, the 0x2 bit's letter first.
void l2tp_two_bits_print(dissect_context* ctx, pdu_span value, const char* bit2, const char* bit1)
{
    uint32_t bits;
    if (!value.read_be_u32(ctx, &bits))
        return l2tp_too_short(ctx);
    if (bits & 0x2)
        ctx->print(ctx, "%s", bit2);
    if (bits & 0x1)
        ctx->print(ctx, "%s", bit1);
}

void l2tp_framing_cap_print(dissect_context* ctx, pdu_span value)
{
    l2tp_two_bits_print(ctx, value, "A", "S");
}

void l2tp_framing_type_print(dissect_context* ctx, pdu_span value)
{
    l2tp_two_bits_print(ctx, value, "A", "S");
}

void l2tp_bearer_cap_print(dissect_context* ctx, pdu_span value)
{
    l2tp_two_bits_print(ctx, value, "A", "D");
}

void l2tp_bearer_type_print(dissect_context* ctx, pdu_span value)
{
    l2tp_two_bits_print(ctx, value, "A", "D");
}

// The first n bytes in hex; a shorter value is too short.
void l2tp_leading_octets_print(dissect_context* ctx, pdu_span value, uint32_t n)
{
    const uint8_t* octets = value.take(ctx, n);
    if (octets == nullptr)
        return l2tp_too_short(ctx);
    print_packet_hex(ctx, octets, n);
}

void l2tp_tie_breaker_print(dissect_context* ctx, pdu_span value)
{
    l2tp_leading_octets_print(ctx, value, 8);
}

void l2tp_challenge_resp_print(dissect_context* ctx, pdu_span value)
{
    l2tp_leading_octets_print(ctx, value, 16);
}

void l2tp_q931_cc_print(dissect_context* ctx, pdu_span value)
{
    // cause code, cause message
    const uint8_t* fixed = value.take(ctx, 3);
    if (fixed == nullptr)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", load_be_u16(fixed));
    ctx->print(ctx, ", %02x", fixed[2]);
    if (value.left > 0) {
        ctx->print(ctx, " ");
        l2tp_print_text(ctx, value);
    }
}

void l2tp_packet_proc_delay_print(dissect_context* ctx, pdu_span)
{
    ctx->print(ctx, "obsolete");
}

void l2tp_proxy_auth_type_print(dissect_context* ctx, pdu_span value)
{
    uint16_t type;
    if (!value.read_be_u16(ctx, &type))
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%s", value_name_string(l2tp_auth_type_names, "AuthType-#%u", type));
}

void l2tp_proxy_auth_id_print(dissect_context* ctx, pdu_span value)
{
    uint16_t id;
    if (!value.read_be_u16(ctx, &id))
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%u", id & 0xffu);
}

// 2 reserved bytes, then 32-bit words each tested before it is read. A value
// shorter than the reserved bytes has no room for any word.
void l2tp_reserved_words_print(dissect_context* ctx, pdu_span value, const char* const* formats, int count)
{
    if (!value.skip(2))
        return l2tp_too_short(ctx);
    uint32_t word;
    for (int i = 0; i < count; ++i) {
        if (!value.read_be_u32(ctx, &word))
            return l2tp_too_short(ctx);
        ctx->print(ctx, formats[i], word);
    }
}

void l2tp_call_errors_print(dissect_context* ctx, pdu_span value)
{
    static constexpr const char* formats[] = {
        "CRCErr=%u ", "FrameErr=%u ", "HardOver=%u ", "BufOver=%u ", "Timeout=%u ", "AlignErr=%u ",
    };
    l2tp_reserved_words_print(ctx, value, formats, 6);
}

void l2tp_accm_print(dissect_context* ctx, pdu_span value)
{
    static constexpr const char* formats[] = {"send=%08x ", "recv=%08x "};
    l2tp_reserved_words_print(ctx, value, formats, 2);
}

void l2tp_ppp_discon_cc_print(dissect_context* ctx, pdu_span value)
{
    // disconnect code, control protocol number, direction
    const uint8_t* fixed = value.take(ctx, 5);
    if (fixed == nullptr)
        return l2tp_too_short(ctx);
    ctx->print(ctx, "%04x, ", load_be_u16(fixed));
    ctx->print(ctx, "%04x ", load_be_u16(fixed + 2));
    ctx->print(ctx, "%s", value_name_string(l2tp_direction_names, "Direction-#%u", fixed[4]));
    if (value.left > 0) {
        ctx->print(ctx, " ");
        l2tp_print_text(ctx, value);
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

// One AVP, wholly captured and inside the message; false when the walk
// cannot go over it.
bool l2tp_avp_print(dissect_context* ctx, pdu_span* avps)
{
    ctx->print(ctx, " ");
    pdu_span head = *avps;
    uint16_t word;
    pdu_span avp;
    // An AVP running past the message is malformed; one the capture cuts
    // unwinds or prints the marker.
    if (!head.read_be_u16(ctx, &word) || !avps->sub(word & avp_length_mask, &avp)) {
        print_invalid_marker(ctx);
        return false;
    }
    if (!avp.has_or_mark(ctx, avp.left))
        return false;
    // An AVP too short for its own header, captured whole, is too short as a
    // short value is, not cut; the walk ends there.
    if (avp.left < avp_header_length) {
        l2tp_too_short(ctx);
        return false;
    }
    if (word & avp_flag_mandatory)
        ctx->print(ctx, "*");
    if (word & avp_flag_hidden)
        ctx->print(ctx, "?");
    // flags and length, vendor, type
    const uint8_t* header = avp.take(ctx, avp_header_length);
    uint16_t vendor = load_be_u16(header + 2);
    uint16_t type = load_be_u16(header + 4);
    if (vendor != 0) {
        ctx->print(ctx, "VENDOR%04x:", vendor);
        ctx->print(ctx, "ATTR%04x", type);
        ctx->print(ctx, "(");
        l2tp_print_octets(ctx, avp);
        ctx->print(ctx, ")");
        return true;
    }
    ctx->print(ctx, "%s", value_name_string(l2tp_avp_names, "AVP-#%u", type));
    ctx->print(ctx, "(");
    if (word & avp_flag_hidden)
        ctx->print(ctx, "???");
    else if (type < std::size(l2tp_avp_printers) && l2tp_avp_printers[type] != nullptr)
        l2tp_avp_printers[type](ctx, avp);
    ctx->print(ctx, ")");
    return true;
}

} // namespace

void l2tp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "l2tp";
    const uint8_t* p = pdu.p;
    // The flags and the length field are read and shown before any length
    // is held to them: only the capture ends them.
    pdu_span head = undeclared_span(p);
    const uint16_t flags = load_be_u16(head.take(ctx, 2));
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

    // The length field, where there is one, ends the message short of the
    // datagram. The rest of the header is shown before the length is judged,
    // but no field of it past the message's end is read: the bad-length text
    // stands where it would have been.
    pdu_span message = pdu;
    uint32_t length_field = 0;
    if (flags & l2tp_flag_length) {
        length_field = load_be_u16(head.take(ctx, 2));
        if (length_field <= pdu.left)
            message.left = length_field;
    }
    const bool longer_than_packet = length_field > pdu.left;
    const bool own_length = (flags & l2tp_flag_length) && !longer_than_packet;
    // Only a length field of its own can be smaller than the header; a
    // header that runs past the datagram is malformed as any read past it.
    const auto past_end = [&] {
        if (!own_length)
            malformed_unwind(ctx);
        ctx->print(ctx, " Length %u smaller than header length", message.left);
    };
    pdu_span header = message;
    if (!header.skip(static_cast<uint64_t>(head.p - p)))
        return past_end();
    uint16_t tunnel, session;
    if (!header.read_be_u16(ctx, &tunnel))
        return past_end();
    ctx->print(ctx, "(%u/", tunnel);
    if (!header.read_be_u16(ctx, &session))
        return past_end();
    ctx->print(ctx, "%u)", session);
    if (flags & l2tp_flag_sequence) {
        uint16_t ns, nr;
        if (!header.read_be_u16(ctx, &ns))
            return past_end();
        ctx->print(ctx, "Ns=%u,", ns);
        if (!header.read_be_u16(ctx, &nr))
            return past_end();
        ctx->print(ctx, "Nr=%u", nr);
    }
    if (flags & l2tp_flag_offset) {
        uint16_t pad;
        if (!header.read_be_u16(ctx, &pad) || (own_length && !header.fits(pad)))
            return past_end();
        if (header.take_or_mark(ctx, pad, {.short_text = " (invalid)"}) == nullptr)
            return;
    }
    if (longer_than_packet) {
        ctx->print(ctx, " Length %u larger than packet", length_field);
        return;
    }
    (void)message.skip(static_cast<uint64_t>(header.p - p)); // the header lies within the message

    if (!(flags & l2tp_flag_type)) {
        ctx->print(ctx, " {");
        // The message's length ends the frame it carries: a datagram that
        // claims more reads nothing after it.
        print_narrowed(ctx, message.p, message.left, [&] { (void)ppp_print(ctx, message); });
        ctx->print(ctx, "}");
        return;
    }
    if (!(flags & l2tp_flag_length)) {
        ctx->print(ctx, " No length");
        return;
    }
    if (message.left == 0) {
        ctx->print(ctx, " ZLB");
        return;
    }
    while (message.left != 0 && l2tp_avp_print(ctx, &message)) {
    }
}
