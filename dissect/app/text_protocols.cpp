// Line-oriented protocols handed to the shared text printer (WHOIS, FTP,
// SMTP, HTTP, RTSP, SIP), the SSH identification line and the BEEP keyword.
#include "dissect/app/text_protocols.h"
#include "dissect/core/text_protocol.h"
#include "dissect/core/value_names.h"

#include <cstring>

namespace
{

// Status lines carry their three-digit code after the version word.
constexpr int code_in_second_token = 1;

constexpr const char* http_method_names[] = {
    "GET",
    "PUT",
    "COPY",
    "HEAD",
    "LOCK",
    "MOVE",
    "POLL",
    "POST",
    "BCOPY",
    "BMOVE",
    "MKCOL",
    "TRACE",
    "LABEL",
    "MERGE",
    "DELETE",
    "SEARCH",
    "UNLOCK",
    "REPORT",
    "UPDATE",
    "NOTIFY",
    "BDELETE",
    "CONNECT",
    "OPTIONS",
    "CHECKIN",
    "PROPFIND",
    "CHECKOUT",
    "CCM_POST",
    "SUBSCRIBE",
    "PROPPATCH",
    "BPROPFIND",
    "BPROPPATCH",
    "UNCHECKOUT",
    "MKACTIVITY",
    "MKWORKSPACE",
    "UNSUBSCRIBE",
    "RPC_CONNECT",
    "VERSION-CONTROL",
    "BASELINE-CONTROL",
    nullptr,
};

constexpr text_word_list http_methods = text_words(http_method_names);

constexpr const char* rtsp_method_names[] = {
    "DESCRIBE", "ANNOUNCE", "GET_PARAMETER", "OPTIONS",       "PAUSE",    "PLAY",
    "RECORD",   "REDIRECT", "SETUP",         "SET_PARAMETER", "TEARDOWN", nullptr,
};

constexpr text_word_list rtsp_methods = text_words(rtsp_method_names);

constexpr const char* sip_method_names[] = {
    "ACK",   "BYE",   "CANCEL", "DO",       "INFO",   "INVITE",    "MESSAGE", "NOTIFY",  "OPTIONS",
    "PRACK", "QAUTH", "REFER",  "REGISTER", "SPRACK", "SUBSCRIBE", "UPDATE",  "PUBLISH", nullptr,
};
constexpr text_word_list sip_methods = text_words(sip_method_names);

int ssh_banner_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* p = message.p;
    static constexpr char prefix[] = "SSH-";
    // The payload as far as it goes here. Its end, a carrier's too, leaves
    // the prefix or the line without its end, which prints nothing; only the
    // capture cuts them, with the marker.
    pdu_span line = message.held(ctx);
    // Byte by byte, so that a mismatch before the capture's end shows nothing.
    for (uint32_t i = 0; i < 4; ++i) {
        if (!line.fits(i + 1))
            return -1;
        if (*line.at(ctx, i, 1) != static_cast<uint8_t>(prefix[i]))
            return 0;
    }
    (void)line.skip(4); // held, as checked above
    for (;;) {
        const uint8_t* at = line.p;
        uint8_t c, next;
        if (!line.read_u8(ctx, &c))
            return -1;
        if (c == '\n' || (c == '\r' && line.read_u8(ctx, &next) && next == '\n')) {
            const auto line_end = static_cast<int>(at - p);
            ctx->print(ctx, ": ");
            print_protocol_name_upper(ctx);
            ctx->print(ctx, ": %.*s", line_end, reinterpret_cast<const char*>(p));
            return line_end;
        }
        if (c < 0x20 || c > 0x7e)
            return -1;
    }
}

// Bytes that were not captured simply do not match.
bool beep_keyword_match(dissect_context* ctx, const char* keyword, uint32_t compare_length, pdu_span text)
{
    return text.available(ctx, compare_length) && memcmp(text.p, keyword, compare_length) == 0;
}

struct beep_keyword {
    const char* keyword;
    uint32_t compare_length;
    const char* output;
};

constexpr beep_keyword beep_keywords[] = {
    {"MSG", 3, " BEEP MSG"},  {"RPY ", 4, " BEEP RPY"}, {"ERR ", 4, " BEEP ERR"}, {"ANS ", 4, " BEEP ANS"},
    {"NUL ", 4, " BEEP NUL"}, {"SEQ ", 4, " BEEP SEQ"}, {"END", 3, " BEEP END"},
};

} // namespace

void whois_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "whois";
    text_protocol_print(ctx, message, nullptr, 0);
}

void ftp_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "ftp";
    text_protocol_print(ctx, message, nullptr, 0);
}

void smtp_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "smtp";
    text_protocol_print(ctx, message, nullptr, 0);
}

void http_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "http";
    text_protocol_print(ctx, message, http_methods, code_in_second_token);
}

void rtsp_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "rtsp";
    text_protocol_print(ctx, message, rtsp_methods, code_in_second_token);
}

void sip_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "sip";
    text_protocol_print(ctx, message, sip_methods, code_in_second_token);
}

void ssh_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "ssh";
    ssh_banner_print(ctx, message);
}

void beep_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "beep";
    for (const beep_keyword& k : beep_keywords)
        if (beep_keyword_match(ctx, k.keyword, k.compare_length, message)) {
            ctx->print(ctx, "%s", k.output);
            return;
        }
    ctx->print(ctx, " BEEP (payload or undecoded)");
}
