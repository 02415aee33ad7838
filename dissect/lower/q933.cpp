// Q.933 signalling on Frame Relay, with the link management messages of
// ANSI T1.617 Annex D and Q.933 Annex A.
#include "dissect/lower/q933.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name q933_message_names[] = {
    {0x00, "ESC to National"},
    {0x01, "Alert"},
    {0x02, "Call proceeding"},
    {0x07, "Connect"},
    {0x0f, "Connect ACK"},
    {0x03, "Progress"},
    {0x05, "Setup"},
    {0x45, "Disconnect"},
    {0x4d, "Release"},
    {0x5a, "Release Complete"},
    {0x46, "Restart"},
    {0x4e, "Restart ACK"},
    {0x7d, "Status Reply"},
    {0x75, "Status Enquiry"},
    {0, nullptr},
};

constexpr value_name q933_ie_names[] = {
    {0x01, "ANSI Report Type"},  {0x19, "ANSI Link Verify"},  {0x03, "ANSI Link Verify"}, {0x07, "ANSI PVC Status"},
    {0x51, "CCITT Report Type"}, {0x53, "CCITT Link Verify"}, {0x57, "CCITT PVC Status"}, {0, nullptr},
};

constexpr value_name lmi_report_type_names[] = {
    {0, "Full Status"},
    {1, "Link verify"},
    {2, "Async PVC Status"},
    {0, nullptr},
};

bool pvc_status_valid(const uint8_t* v, uint32_t length)
{
    if (length < 3 || length > 5 || (v[0] & 0x80))
        return false;
    switch (length) {
    case 3:
        if (!(v[1] & 0x80))
            return false;
        break;
    case 4:
        if ((v[1] & 0x80) || !(v[2] & 0x80))
            return false;
        break;
    default:
        if ((v[1] & 0x80) || (v[2] & 0x80) || !(v[3] & 0x80))
            return false;
        break;
    }
    return (v[length - 1] & 0x80) != 0;
}

// True when the element is one of the link management elements. Its `length`
// value bytes are captured.
bool lmi_ie_print(dissect_context* ctx, uint8_t id, uint32_t length, const uint8_t* value)
{
    switch (id) {
    case 0x01:
    case 0x51:
        if (length == 0) {
            if (!ctx->options.verbose)
                ctx->print(ctx, ", ");
            ctx->print(ctx, "Invalid REPORT TYPE IE");
        } else if (ctx->options.verbose) {
            const uint8_t type = value[0];
            ctx->print(ctx, "%s (%u)", value_name_string(lmi_report_type_names, "unknown", type), type);
        }
        return true;
    case 0x03:
    case 0x19:
    case 0x53:
        if (!ctx->options.verbose)
            ctx->print(ctx, ", ");
        if (length < 2)
            ctx->print(ctx, "Invalid LINK VERIFY IE");
        else
            ctx->print(ctx, "TX Seq: %3d, RX Seq: %3d", value[0], value[1]);
        return true;
    case 0x07:
    case 0x57: {
        if (!ctx->options.verbose)
            ctx->print(ctx, ", ");
        uint8_t v[5] = {};
        if (length >= 3 && length <= 5)
            memcpy(v, value, length);
        if (!pvc_status_valid(v, length)) {
            ctx->print(ctx, "Invalid DLCI in PVC STATUS IE");
            return true;
        }
        uint32_t dlci = uint32_t{v[0] & 0x3fu} << 4 | (v[1] & 0x78u) >> 3;
        if (length == 4)
            dlci = dlci << 6 | (v[2] & 0x7eu) >> 1;
        else if (length == 5)
            dlci = dlci << 13 | uint32_t{v[2] & 0x7fu} << 6 | (v[3] & 0x7eu) >> 1;
        const uint8_t last = v[length - 1];
        ctx->print(ctx, "DLCI %u: status %s%s", dlci, (last & 0x08) ? "New, " : "",
                   (last & 0x02) ? "Active" : "Inactive");
        return true;
    }
    default:
        return false;
    }
}

using ie_printer = bool (*)(dissect_context* ctx, uint8_t id, uint32_t length, const uint8_t* value);

struct codeset_entry {
    const value_name* names;
    ie_printer printer;
};

constexpr codeset_entry codesets[8] = {
    {q933_ie_names, lmi_ie_print}, {}, {}, {}, {}, {q933_ie_names, lmi_ie_print}, {}, {},
};

constexpr uint8_t ansi_codeset = 5;

bool is_shift(uint8_t b)
{
    return (b & 0xf0) == 0x90;
}

bool is_non_locking(uint8_t b)
{
    return (b & 0x08) != 0;
}

// The n bytes at the front of `s` are not all there: the marker where the
// capture lacks them, " (invalid)" where the message ends first.
constexpr span_stop q933_stop{.short_text = " (invalid)"};

void short_trailer(dissect_context* ctx, const pdu_span& s, uint64_t n, uint32_t length)
{
    if (!ctx->options.print_link_header)
        ctx->print(ctx, ", ");
    ctx->print(ctx, "length %u", length);
    (void)s.has_or_mark(ctx, n, q933_stop); // known to fail: it prints why
}

void cut_trailer(dissect_context* ctx, const pdu_span& s, uint64_t n, uint32_t length)
{
    if (!ctx->options.verbose)
        ctx->print(ctx, ", length %u", length);
    (void)s.has_or_mark(ctx, n, q933_stop); // known to fail: it prints why
}

// An element running past the message: not cut, but not read from what
// follows the message either.
void overlong_trailer(dissect_context* ctx, uint32_t length)
{
    if (!ctx->options.verbose)
        ctx->print(ctx, ", length %u", length);
    print_invalid_marker(ctx);
}

} // namespace

void q933_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "q.933";
    ctx->print(ctx, "%s", ctx->options.print_link_header ? "" : "Q.933");
    const uint32_t length = s.left;
    if (!s.available(ctx, 1)) {
        short_trailer(ctx, s, 1, length);
        return;
    }
    const uint32_t call_ref_length = s.p[0] & 0x0f;
    (void)s.skip(1); // checked by available() above
    // The call reference and the message type after it.
    if (!s.available(ctx, call_ref_length + 1)) {
        short_trailer(ctx, s, call_ref_length + 1, length);
        return;
    }
    const uint8_t* call_ref = s.p;
    (void)s.skip(call_ref_length); // checked with the message type by available() above
    const uint8_t message_type = s.p[0];
    (void)s.skip(1); // checked by available() above

    uint8_t codeset = 0;
    uint8_t unshift_codeset = 0;
    int non_locking_state = 0;
    bool ansi = false;
    if (s.left > 0) {
        if (!s.available(ctx, 1)) {
            short_trailer(ctx, s, 1, length);
            return;
        }
        if (is_shift(s.p[0])) {
            codeset = s.p[0] & 0x07;
            if (!is_non_locking(s.p[0])) {
                ansi = codeset == ansi_codeset;
            } else {
                non_locking_state = 1;
                unshift_codeset = 0;
            }
            (void)s.skip(1); // checked by available() above
        }
    }

    if (!ctx->options.print_link_header)
        ctx->print(ctx, ", ");
    ctx->print(ctx, "%s, codeset %u", ansi ? "ANSI" : "CCITT", codeset);
    // A one-byte reference of 0 is the dummy reference of link management.
    if (call_ref_length != 0 && !(call_ref_length == 1 && call_ref[0] == 0)) {
        ctx->print(ctx, ", Call Ref: 0x");
        for (uint32_t i = 0; i < call_ref_length; ++i)
            ctx->print(ctx, "%02x", call_ref[i]);
    }
    if (ctx->options.verbose)
        ctx->print(ctx, ", %s (0x%02x), length %u",
                   value_name_string(q933_message_names, "unknown message", message_type), message_type, length);
    else
        ctx->print(ctx, ", %s", value_name_string(q933_message_names, "unknown message 0x%02x", message_type));

    while (s.left > 0) {
        if (non_locking_state == 1) {
            non_locking_state = 2;
        } else if (non_locking_state == 2) {
            codeset = unshift_codeset;
            non_locking_state = 0;
        }
        if (!s.available(ctx, 1)) {
            cut_trailer(ctx, s, 1, length);
            return;
        }
        const uint8_t id = s.p[0];
        if (id & 0x80) {
            if (is_shift(id)) {
                if (is_non_locking(id)) {
                    non_locking_state = 1;
                    unshift_codeset = codeset;
                } else {
                    non_locking_state = 0;
                }
                codeset = id & 0x07;
            }
            (void)s.skip(1); // checked by available() above
            continue;
        }

        if (!s.fits(2)) {
            overlong_trailer(ctx, length);
            return;
        }
        if (!s.available(ctx, 2)) {
            cut_trailer(ctx, s, 2, length);
            return;
        }
        const uint8_t ie_length = s.p[1];
        const codeset_entry& entry = codesets[codeset];
        if (ctx->options.verbose)
            ctx->print(ctx, "\n\t%s IE (0x%02x), length %u: ", value_name_string(entry.names, "unknown", id), id,
                       ie_length);
        if (id == 0 || ie_length == 0)
            return;
        if (!s.fits(2 + ie_length)) {
            overlong_trailer(ctx, length);
            return;
        }
        if (!s.available(ctx, 2 + ie_length)) {
            cut_trailer(ctx, s, 2 + ie_length, length);
            return;
        }
        const uint8_t* value = s.p + 2;
        (void)s.skip(2 + ie_length); // checked by available() above
        const bool known = entry.printer != nullptr && entry.printer(ctx, id, ie_length, value);
        if (known) {
            if (ctx->options.verbose > 1)
                print_unknown_data(ctx, value, "\n\t  ", ie_length);
        } else if (ctx->options.verbose) {
            print_unknown_data(ctx, value, "\n\t", ie_length);
        }
    }

    if (!ctx->options.verbose)
        ctx->print(ctx, ", length %u", length);
}
