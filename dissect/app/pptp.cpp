// PPTP control-connection messages over TCP: each message is decoded from its
// fixed layout, within the length its header declares.
#include "dissect/app/pptp.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

#include <iterator>

namespace
{

constexpr uint32_t pptp_magic_cookie = 0x1a2b3c4d;
constexpr uint32_t pptp_header_length = 12;

constexpr const char* pptp_message_type_names[] = {
    "NOT_DEFINED", "SCCRQ", "SCCRP", "StopCCRQ", "StopCCRP", "ECHORQ", "ECHORP", "OCRQ",
    "OCRP",        "ICRQ",  "ICRP",  "ICCN",     "CCRQ",     "CDN",    "WEN",    "SLI",
};
enum : uint16_t {
    pptp_sccrp = 2,
    pptp_stopccrp = 4,
    pptp_echorp = 6,
    pptp_ocrp = 8,
    pptp_icrp = 10,
    pptp_cdn = 13,
};

constexpr value_name pptp_bearer_type_names[] = {{1, "A"}, {2, "D"}, {3, "Any"}, {0, nullptr}};
constexpr value_name pptp_framing_type_names[] = {{1, "A"}, {2, "S"}, {3, "E"}, {0, nullptr}};

constexpr value_name pptp_error_code_names[] = {
    {0, "None"},        {1, "Not-Connected"}, {2, "Bad-Format"}, {3, "Bad-Value"},
    {4, "No-Resource"}, {5, "Bad-Call-ID"},   {6, "PAC-Error"},  {0, nullptr},
};

constexpr value_name pptp_sccrp_result_names[] = {
    {1, "Successful channel establishment"},
    {2, "General error"},
    {3, "Command channel already exists"},
    {4, "Requester is not authorized to establish a command channel"},
    {5, "The protocol version of the requester is not supported"},
    {0, nullptr},
};
constexpr value_name pptp_stop_echo_result_names[] = {{1, "OK"}, {2, "General Error"}, {0, nullptr}};
constexpr value_name pptp_ocrp_result_names[] = {
    {1, "Connected"},    {2, "General Error"}, {3, "No Carrier"},    {4, "Busy"},
    {5, "No Dial Tone"}, {6, "Time-out"},      {7, "Do Not Accept"}, {0, nullptr},
};
constexpr value_name pptp_icrp_result_names[] = {
    {1, "Connect"},
    {2, "General Error"},
    {3, "Do Not Accept"},
    {0, nullptr},
};
constexpr value_name pptp_cdn_result_names[] = {
    {1, "Lost Carrier"}, {2, "General Error"}, {3, "Admin Shutdown"}, {4, "Request"}, {0, nullptr},
};
constexpr value_table_entry pptp_result_tables[] = {
    {pptp_sccrp, pptp_sccrp_result_names},      {pptp_stopccrp, pptp_stop_echo_result_names},
    {pptp_echorp, pptp_stop_echo_result_names}, {pptp_ocrp, pptp_ocrp_result_names},
    {pptp_icrp, pptp_icrp_result_names},        {pptp_cdn, pptp_cdn_result_names},
};

constexpr value_name pptp_stop_reason_names[] = {
    {1, ":None"},
    {2, ":Stop-Protocol"},
    {3, ":Stop-Local-Shutdown"},
    {0, nullptr},
};

// One field of a message body. `label` names numbers and texts; `size` is a
// text field's width; `count_offset` is where a counted text's length lies.
struct pptp_field;
using pptp_field_printer = void (*)(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t type);
struct pptp_field {
    uint8_t offset;
    pptp_field_printer print;
    const char* label = nullptr;
    uint8_t size = 0;
    uint8_t count_offset = 0;
};

void pptp_u16_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    ctx->print(ctx, " %s(%u)", f.label, load_be_u16(body.at(ctx, f.offset, 2)));
}

void pptp_u32_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    ctx->print(ctx, " %s(%u)", f.label, load_be_u32(body.at(ctx, f.offset, 4)));
}

void pptp_accm_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    ctx->print(ctx, " %s(0x%08x)", f.label, load_be_u32(body.at(ctx, f.offset, 4)));
}

// Up to n bytes of text at `offset`, ending at a NUL; each byte is asked of
// the body as it prints, so a cut shows the text before it.
void text_field_print(dissect_context* ctx, const pdu_span& body, uint32_t offset, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = *body.at(ctx, offset + i, 1);
        if (c == '\0')
            return;
        print_escaped_char(ctx, c);
    }
}

void pptp_text_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    ctx->print(ctx, " %s(", f.label);
    text_field_print(ctx, body, f.offset, f.size);
    ctx->print(ctx, ")");
}

// A number field whose own length field lies elsewhere in the body.
void pptp_counted_text_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    uint32_t count = load_be_u16(body.at(ctx, f.count_offset, 2));
    ctx->print(ctx, " %s(", f.label);
    text_field_print(ctx, body, f.offset, count < f.size ? count : f.size);
    ctx->print(ctx, ")");
}

void pptp_reserved_report(dissect_context* ctx, uint32_t value)
{
    if (value != 0)
        ctx->print(ctx, " [ERROR: reserved=%u must be zero]", value);
}

void pptp_reserved8_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    pptp_reserved_report(ctx, *body.at(ctx, f.offset, 1));
}

void pptp_reserved16_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    pptp_reserved_report(ctx, load_be_u16(body.at(ctx, f.offset, 2)));
}

void pptp_proto_ver_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    uint16_t version = load_be_u16(body.at(ctx, f.offset, 2));
    ctx->print(ctx, " PROTO_VER(%u.%u)", version >> 8, version & 0xffu);
}

void pptp_framing_cap_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    uint32_t bits = load_be_u32(body.at(ctx, f.offset, 4));
    ctx->print(ctx, " FRAME_CAP(%s%s)", bits & 0x1 ? "A" : "", bits & 0x2 ? "S" : "");
}

void pptp_bearer_cap_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    uint32_t bits = load_be_u32(body.at(ctx, f.offset, 4));
    ctx->print(ctx, " BEARER_CAP(%s%s)", bits & 0x2 ? "D" : "", bits & 0x1 ? "A" : "");
}

void pptp_bearer_type_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    ctx->print(ctx, " BEARER_TYPE(%s)",
               value_name_string(pptp_bearer_type_names, "?", load_be_u32(body.at(ctx, f.offset, 4))));
}

void pptp_framing_type_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    ctx->print(ctx, " FRAME_TYPE(%s)",
               value_name_string(pptp_framing_type_names, "?", load_be_u32(body.at(ctx, f.offset, 4))));
}

void pptp_result_code_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t type)
{
    uint8_t code = *body.at(ctx, f.offset, 1);
    ctx->print(ctx, " RESULT_CODE(%u", code);
    if (ctx->options.verbose) {
        const value_name* names = value_table_find(pptp_result_tables, std::size(pptp_result_tables), type);
        if (names != nullptr)
            ctx->print(ctx, ":%s", value_name_string(names, "?", code));
    }
    ctx->print(ctx, ")");
}

void pptp_err_code_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    uint8_t code = *body.at(ctx, f.offset, 1);
    ctx->print(ctx, " ERR_CODE(%u", code);
    if (ctx->options.verbose)
        ctx->print(ctx, ":%s", value_name_string(pptp_error_code_names, "?", code));
    ctx->print(ctx, ")");
}

void pptp_reason_print(dissect_context* ctx, const pdu_span& body, const pptp_field& f, uint32_t)
{
    uint8_t reason = *body.at(ctx, f.offset, 1);
    ctx->print(ctx, " REASON(%u", reason);
    if (ctx->options.verbose)
        ctx->print(ctx, "%s", value_name_string(pptp_stop_reason_names, ":?", reason));
    ctx->print(ctx, ")");
}

constexpr pptp_field pptp_sccrq_fields[] = {
    {0, pptp_proto_ver_print},
    {2, pptp_reserved16_print},
    {4, pptp_framing_cap_print},
    {8, pptp_bearer_cap_print},
    {12, pptp_u16_print, "MAX_CHAN"},
    {14, pptp_u16_print, "FIRM_REV"},
    {16, pptp_text_print, "HOSTNAME", 64},
    {80, pptp_text_print, "VENDOR", 64},
};
constexpr pptp_field pptp_sccrp_fields[] = {
    {0, pptp_proto_ver_print},
    {2, pptp_result_code_print},
    {3, pptp_err_code_print},
    {4, pptp_framing_cap_print},
    {8, pptp_bearer_cap_print},
    {12, pptp_u16_print, "MAX_CHAN"},
    {14, pptp_u16_print, "FIRM_REV"},
    {16, pptp_text_print, "HOSTNAME", 64},
    {80, pptp_text_print, "VENDOR", 64},
};
constexpr pptp_field pptp_stopccrq_fields[] = {
    {0, pptp_reason_print},
    {1, pptp_reserved8_print},
    {2, pptp_reserved16_print},
};
constexpr pptp_field pptp_stopccrp_fields[] = {
    {0, pptp_result_code_print},
    {1, pptp_err_code_print},
    {2, pptp_reserved16_print},
};
constexpr pptp_field pptp_echorq_fields[] = {{0, pptp_u32_print, "ID"}};
constexpr pptp_field pptp_echorp_fields[] = {
    {0, pptp_u32_print, "ID"},
    {4, pptp_result_code_print},
    {5, pptp_err_code_print},
    {6, pptp_reserved16_print},
};
constexpr pptp_field pptp_ocrq_fields[] = {
    {0, pptp_u16_print, "CALL_ID"},
    {2, pptp_u16_print, "CALL_SER_NUM"},
    {4, pptp_u32_print, "MIN_BPS"},
    {8, pptp_u32_print, "MAX_BPS"},
    {12, pptp_bearer_type_print},
    {16, pptp_framing_type_print},
    {20, pptp_u16_print, "RECV_WIN"},
    {22, pptp_u16_print, "PROC_DELAY"},
    {24, pptp_u16_print, "PHONE_NO_LEN"},
    {26, pptp_reserved16_print},
    {28, pptp_counted_text_print, "PHONE_NO", 64, 24},
    {92, pptp_text_print, "SUB_ADDR", 64},
};
constexpr pptp_field pptp_ocrp_fields[] = {
    {0, pptp_u16_print, "CALL_ID"},   {2, pptp_u16_print, "PEER_CALL_ID"}, {4, pptp_result_code_print},
    {5, pptp_err_code_print},         {6, pptp_u16_print, "CAUSE_CODE"},   {8, pptp_u32_print, "CONN_SPEED"},
    {12, pptp_u16_print, "RECV_WIN"}, {14, pptp_u16_print, "PROC_DELAY"},  {16, pptp_u32_print, "PHY_CHAN_ID"},
};
constexpr pptp_field pptp_icrq_fields[] = {
    {0, pptp_u16_print, "CALL_ID"},
    {2, pptp_u16_print, "CALL_SER_NUM"},
    {4, pptp_bearer_type_print},
    {8, pptp_u32_print, "PHY_CHAN_ID"},
    {12, pptp_u16_print, "DIALED_NO_LEN"},
    {14, pptp_u16_print, "DIALING_NO_LEN"},
    {16, pptp_counted_text_print, "DIALED_NO", 64, 12},
    {80, pptp_counted_text_print, "DIALING_NO", 64, 14},
    {144, pptp_text_print, "SUB_ADDR", 64},
};
constexpr pptp_field pptp_icrp_fields[] = {
    {0, pptp_u16_print, "CALL_ID"}, {2, pptp_u16_print, "PEER_CALL_ID"}, {4, pptp_result_code_print},
    {5, pptp_err_code_print},       {6, pptp_u16_print, "RECV_WIN"},     {8, pptp_u16_print, "PROC_DELAY"},
    {10, pptp_reserved16_print},
};
constexpr pptp_field pptp_iccn_fields[] = {
    {0, pptp_u16_print, "PEER_CALL_ID"}, {2, pptp_reserved16_print},         {4, pptp_u32_print, "CONN_SPEED"},
    {8, pptp_u16_print, "RECV_WIN"},     {10, pptp_u16_print, "PROC_DELAY"}, {12, pptp_framing_type_print},
};
constexpr pptp_field pptp_ccrq_fields[] = {{0, pptp_u16_print, "CALL_ID"}, {2, pptp_reserved16_print}};
constexpr pptp_field pptp_cdn_fields[] = {
    {0, pptp_u16_print, "CALL_ID"},    {2, pptp_result_code_print}, {3, pptp_err_code_print},
    {4, pptp_u16_print, "CAUSE_CODE"}, {6, pptp_reserved16_print},  {8, pptp_text_print, "CALL_STATS", 128},
};
constexpr pptp_field pptp_wen_fields[] = {
    {0, pptp_u16_print, "PEER_CALL_ID"},      {2, pptp_reserved16_print},
    {4, pptp_u32_print, "CRC_ERR"},           {8, pptp_u32_print, "FRAMING_ERR"},
    {12, pptp_u32_print, "HARDWARE_OVERRUN"}, {16, pptp_u32_print, "BUFFER_OVERRUN"},
    {20, pptp_u32_print, "TIMEOUT_ERR"},      {24, pptp_u32_print, "ALIGN_ERR"},
};
constexpr pptp_field pptp_sli_fields[] = {
    {0, pptp_u16_print, "PEER_CALL_ID"},
    {2, pptp_reserved16_print},
    {4, pptp_accm_print, "SEND_ACCM"},
    {8, pptp_accm_print, "RECV_ACCM"},
};

struct pptp_body {
    const pptp_field* fields;
    size_t count;
};

template <size_t N> constexpr pptp_body pptp_body_of(const pptp_field (&fields)[N])
{
    return {fields, N};
}

// Indexed by control message type; type 0 has no body.
constexpr pptp_body pptp_bodies[] = {
    {nullptr, 0},
    pptp_body_of(pptp_sccrq_fields),
    pptp_body_of(pptp_sccrp_fields),
    pptp_body_of(pptp_stopccrq_fields),
    pptp_body_of(pptp_stopccrp_fields),
    pptp_body_of(pptp_echorq_fields),
    pptp_body_of(pptp_echorp_fields),
    pptp_body_of(pptp_ocrq_fields),
    pptp_body_of(pptp_ocrp_fields),
    pptp_body_of(pptp_icrq_fields),
    pptp_body_of(pptp_icrp_fields),
    pptp_body_of(pptp_iccn_fields),
    pptp_body_of(pptp_ccrq_fields),
    pptp_body_of(pptp_cdn_fields),
    pptp_body_of(pptp_wen_fields),
    pptp_body_of(pptp_sli_fields),
};
static_assert(std::size(pptp_bodies) == std::size(pptp_message_type_names));

} // namespace

void pptp_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "pptp";
    const uint8_t* p = message.p;
    ctx->print(ctx, ": ");
    print_protocol_name(ctx);
    // The length is read first whatever it says (-v prints it first): only
    // the capture, or the segment's end, ends it.
    pdu_span length_field = undeclared_span(p);
    const uint16_t length = load_be_u16(length_field.take(ctx, 2));
    // The header's fields past the length are not read from the message
    // after it; one the segment's end cuts is left for the next segment.
    const pdu_span declared{p, length};
    if (ctx->options.verbose) {
        ctx->print(ctx, " Length=%u", length);
        if (!declared.has(ctx, 4))
            return print_invalid_marker(ctx);
        uint16_t kind = load_be_u16(p + 2);
        ctx->print(ctx, "%s", kind == 1 ? " CTRL-MSG" : kind == 2 ? " MGMT-MSG" : " UNKNOWN-MSG-TYPE");
    }
    if (!declared.has(ctx, 8))
        return print_invalid_marker(ctx);
    uint32_t cookie = load_be_u32(p + 4);
    if (cookie != pptp_magic_cookie)
        ctx->print(ctx, " UNEXPECTED Magic-Cookie!!(%08x)", cookie);
    if (ctx->options.verbose || cookie != pptp_magic_cookie)
        ctx->print(ctx, " Magic-Cookie=%08x", cookie);
    if (!declared.has(ctx, 10))
        return print_invalid_marker(ctx);
    uint16_t type = load_be_u16(p + 8);
    if (type < std::size(pptp_message_type_names))
        ctx->print(ctx, " CTRL_MSGTYPE=%s", pptp_message_type_names[type]);
    else
        ctx->print(ctx, " UNKNOWN_CTRL_MSGTYPE(%u)", type);
    if (!declared.has(ctx, pptp_header_length))
        return print_invalid_marker(ctx);
    pptp_reserved_report(ctx, load_be_u16(p + 10));
    if (type >= std::size(pptp_bodies))
        return;
    const pptp_body& body = pptp_bodies[type];
    // The body ends with the message: a field past its length is not read
    // from the message after it.
    const pdu_span fields{p + pptp_header_length, length - pptp_header_length};
    print_narrowed(ctx, p, length, [&] {
        for (size_t i = 0; i < body.count; ++i)
            body.fields[i].print(ctx, fields, body.fields[i], type);
    });
}
