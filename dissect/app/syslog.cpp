// BSD syslog over UDP: the priority prefix as facility and severity, and with
// -v the message text.
#include "dissect/app/syslog.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name syslog_severity_names[] = {
    {0, "emergency"}, {1, "alert"}, {2, "critical"}, {3, "error"}, {4, "warning"},
    {5, "notice"},    {6, "info"},  {7, "debug"},    {0, nullptr},
};

constexpr value_name syslog_facility_names[] = {
    {0, "kernel"},   {1, "user"},    {2, "mail"},    {3, "daemon"},    {4, "auth"},    {5, "syslog"},  {6, "lpr"},
    {7, "news"},     {8, "uucp"},    {9, "cron"},    {10, "authpriv"}, {11, "ftp"},    {12, "ntp"},    {13, "security"},
    {14, "console"}, {15, "cron"},   {16, "local0"}, {17, "local1"},   {18, "local2"}, {19, "local3"}, {20, "local4"},
    {21, "local5"},  {22, "local6"}, {23, "local7"}, {0, nullptr},
};

constexpr uint32_t syslog_max_priority_digits = 3;

} // namespace

void syslog_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "syslog";
    const uint8_t* p = message.p;
    const uint32_t length = message.left;
    // The prefix ends with the message: a digit or '>' past it is not read
    // from what follows.
    if (!message.has(ctx, 1) || p[0] != '<') {
        print_invalid_marker(ctx);
        return;
    }
    uint16_t priority = 0;
    uint32_t offset = 1;
    for (; offset <= syslog_max_priority_digits; ++offset) {
        if (!message.has(ctx, offset + 1)) {
            print_invalid_marker(ctx);
            return;
        }
        uint8_t c = p[offset];
        if (c < '0' || c > '9')
            break;
        priority = static_cast<uint16_t>(priority * 10 + (c - '0'));
    }
    if (!message.has(ctx, offset + 1) || p[offset] != '>') {
        print_invalid_marker(ctx);
        return;
    }
    uint32_t text = offset + 1;
    uint32_t facility = (priority >> 3) & 0x7f;
    uint32_t severity = priority & 7;
    const char* facility_name = value_name_string(syslog_facility_names, "unknown (%u)", facility);
    const char* severity_name = value_name_string(syslog_severity_names, "unknown (%u)", severity);

    if (ctx->options.verbose == 0) {
        ctx->print(ctx, "SYSLOG %s.%s, length: %u", facility_name, severity_name, length);
        return;
    }
    ctx->print(ctx, "SYSLOG, length: %u\n\tFacility %s (%u), Severity %s (%u)\n\tMsg: ", length, facility_name,
               facility, severity_name, severity);
    if (text < length)
        print_packet_text_until(ctx, p + text, length - text, nullptr);
    if (ctx->options.verbose >= 2)
        print_unknown_data(ctx, p, "\n\t", length);
}
