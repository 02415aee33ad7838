// Telnet option negotiation at the start of a segment: commands, WILL, WONT,
// DO and DONT with their options, and sub-negotiations. User data is not shown.
#include "dissect/app/telnet.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"

namespace
{

enum : uint8_t {
    telnet_se = 240,
    telnet_sb = 250,
    telnet_will = 251,
    telnet_dont = 254,
    telnet_iac = 255,
    telnet_first_command = 236,
};

enum : uint8_t { telnet_option_authentication = 37, telnet_option_encrypt = 38 };

constexpr const char* telnet_command_names[] = {
    "EOF", "SUSP", "ABORT", "EOR", "SE", "NOP",  "DMARK", "BRK", "IP",   "AO",
    "AYT", "EC",   "EL",    "GA",  "SB", "WILL", "WONT",  "DO",  "DONT", "IAC",
};

constexpr const char* telnet_option_names[] = {
    "BINARY",
    "ECHO",
    "RCP",
    "SUPPRESS GO AHEAD",
    "NAME",
    "STATUS",
    "TIMING MARK",
    "RCTE",
    "NAOL",
    "NAOP",
    "NAOCRD",
    "NAOHTS",
    "NAOHTD",
    "NAOFFD",
    "NAOVTS",
    "NAOVTD",
    "NAOLFD",
    "EXTEND ASCII",
    "LOGOUT",
    "BYTE MACRO",
    "DATA ENTRY TERMINAL",
    "SUPDUP",
    "SUPDUP OUTPUT",
    "SEND LOCATION",
    "TERMINAL TYPE",
    "END OF RECORD",
    "TACACS UID",
    "OUTPUT MARKING",
    "TTYLOC",
    "3270 REGIME",
    "X.3 PAD",
    "NAWS",
    "TSPEED",
    "LFLOW",
    "LINEMODE",
    "XDISPLOC",
    "OLD-ENVIRON",
    "AUTHENTICATION",
    "ENCRYPT",
    "NEW-ENVIRON",
};
constexpr unsigned telnet_option_count = sizeof telnet_option_names / sizeof telnet_option_names[0];

struct telnet_name_table {
    const char* const* names;
    unsigned count;
};

constexpr const char* telnet_subcommand_names[] = {"IS", "SEND", "INFO"};
constexpr const char* telnet_auth_command_names[] = {"IS", "SEND", "REPLY", "NAME"};
constexpr const char* telnet_auth_type_names[] = {
    "NULL",  "KERBEROS_V4", "KERBEROS_V5", "SPX", "MINK",   "SRP",          "RSA", "SSL",
    nullptr, nullptr,       "LOKI",        "SSA", "KEA_SJ", "KEA_SJ_INTEG", "DSS", "NTLM",
};
constexpr const char* telnet_enc_command_names[] = {
    "IS", "SUPPORT", "REPLY", "START", "END", "REQUEST-START", "REQUEST-END", "END_KEYID", "DEC_KEYID",
};
constexpr const char* telnet_enc_type_names[] = {
    "NULL",  "DES_CFB64",      "DES_OFB64",      "DES3_CFB64",    "DES3_OFB64",
    nullptr, "CAST5_40_CFB64", "CAST5_40_OFB64", "CAST128_CFB64", "CAST128_OFB64",
};

template <size_t N> constexpr telnet_name_table table_of(const char* const (&names)[N])
{
    return {names, static_cast<unsigned>(N)};
}

// " " and the name of the byte in the table, or the byte in hex.
void telnet_table_name_print(dissect_context* ctx, const telnet_name_table& table, unsigned byte)
{
    if (byte < table.count && table.names[byte] != nullptr)
        ctx->print(ctx, " %s", table.names[byte]);
    else
        ctx->print(ctx, " %#x", byte);
}

// The length of the IAC sequence at the start of `in`, or -1 when it is
// malformed or does not fit; prints it only when asked.
int telnet_parse(dissect_context* ctx, pdu_span in, bool print)
{
    const uint8_t* p = in.p;
    uint8_t c;
    if (!in.read_u8(ctx, &c) || c != telnet_iac)
        return -1;
    if (!in.read_u8(ctx, &c))
        return -1;
    if (c == telnet_iac) {
        if (print)
            ctx->print(ctx, "IAC IAC");
        return 2;
    }
    if (c < telnet_first_command)
        return -1;
    const char* command = telnet_command_names[c - telnet_first_command];
    if (c < telnet_sb) {
        if (print)
            ctx->print(ctx, "%s", command);
        return 2;
    }

    uint8_t option;
    if (!in.read_u8(ctx, &option))
        return -1;
    if (print) {
        if (option < telnet_option_count)
            ctx->print(ctx, "%s %s", command, telnet_option_names[option]);
        else
            ctx->print(ctx, "%s %#x", command, option);
    }
    if (c >= telnet_will && c <= telnet_dont)
        return 3;

    // A sub-negotiation runs to IAC SE. Without one before the end, a final
    // IAC means the SE lies in the next segment. With no byte after the
    // option there is nothing to look at: the bytes after the end are not
    // ours.
    const uint8_t* end = nullptr;
    pdu_span scan = in;
    for (;;) {
        const uint8_t* at = scan.p;
        uint8_t b, next;
        if (!scan.read_u8(ctx, &b))
            break;
        if (b != telnet_iac)
            continue;
        pdu_span after = scan;
        if (!after.read_u8(ctx, &next) || next == telnet_se) {
            end = at;
            break;
        }
    }
    pdu_span body;
    if (end == nullptr || !in.sub(static_cast<uint64_t>(end - in.p), &body))
        return -1;

    auto first_bytes = [&](const telnet_name_table& table) {
        if (body.read_u8(ctx, &c) && print)
            telnet_table_name_print(ctx, table, c);
    };
    switch (option) {
    case telnet_option_authentication:
        first_bytes(table_of(telnet_auth_command_names));
        first_bytes(table_of(telnet_auth_type_names));
        break;
    case telnet_option_encrypt:
        first_bytes(table_of(telnet_enc_command_names));
        first_bytes(table_of(telnet_enc_type_names));
        break;
    default:
        first_bytes(table_of(telnet_subcommand_names));
        break;
    }
    while (body.read_u8(ctx, &c))
        if (print)
            ctx->print(ctx, " %#x", c);
    if (print)
        ctx->print(ctx, " SE");
    return static_cast<int>(end - p) + 2;
}

} // namespace

void telnet_print(dissect_context* ctx, pdu_span payload)
{
    ctx->protocol_name = "telnet";
    // A sequence the carrier's end cuts ends the decoding quietly, as one
    // the payload's end cuts does: only the capture's end is a cut.
    pdu_span segment = payload.held(ctx);
    const uint8_t* start = segment.p;
    const bool dump_mode = ctx->options.hex_ascii_dump != 0 && ctx->options.verbose >= 3;
    bool printed = false;
    // The end of the segment between sequences ends them quietly.
    while (segment.left > 0) {
        // A byte other than IAC ends the commands.
        int sequence = telnet_parse(ctx, segment, false);
        if (sequence < 0)
            break;
        auto used = static_cast<uint32_t>(sequence);
        if (dump_mode) {
            if (!printed)
                ctx->print(ctx, "\nTelnet:");
            // A sub-negotiation cut by the segment counts its SE still to come.
            print_hex_dump_at(ctx, "\n", segment.p, used < segment.left ? used : segment.left,
                              static_cast<uint32_t>(segment.p - start));
            if (used > 8)
                ctx->print(ctx, "\n\t\t\t\t");
            else
                ctx->print(ctx, "%*s\t", static_cast<int>((8 - used) * 3), "");
        } else {
            ctx->print(ctx, "%s", printed ? ", " : " [telnet ");
        }
        telnet_parse(ctx, segment, true);
        printed = true;
        // A sub-negotiation whose SE lies in the next segment ends this one.
        if (!segment.skip(used))
            break;
    }
    if (printed)
        ctx->print(ctx, "%s", dump_mode ? "\n" : "]");
}
