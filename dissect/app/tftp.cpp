// TFTP requests with their options, data and acknowledgement blocks, errors
// and option acknowledgements.
#include "dissect/app/tftp.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

enum : uint16_t { tftp_rrq = 1, tftp_wrq = 2, tftp_data = 3, tftp_ack = 4, tftp_error = 5, tftp_oack = 6 };

constexpr value_name tftp_opcode_names[] = {
    {tftp_rrq, "RRQ"},     {tftp_wrq, "WRQ"},   {tftp_data, "DATA"}, {tftp_ack, "ACK"},
    {tftp_error, "ERROR"}, {tftp_oack, "OACK"}, {0, nullptr},
};

constexpr value_name tftp_error_names[] = {
    {0, "EUNDEF"}, {1, "ENOTFOUND"}, {2, "EACCESS"}, {3, "ENOSPACE"}, {4, "EBADOP"},
    {5, "EBADID"}, {6, "EEXISTS"},   {7, "ENOUSER"}, {0, nullptr},
};

// A NUL-terminated string within the bytes left; false when no NUL comes in
// time, after the marker when the capture ended first and " (invalid)" when
// the message did.
bool tftp_string_print(dissect_context* ctx, pdu_span* s)
{
    uint32_t used = print_packet_cstring_captured(ctx, s->p, s->left);
    if (used == 0) {
        if (s->captured(ctx) < s->left)
            print_cut_or_invalid(ctx, s->p, s->left);
        else
            print_invalid_marker(ctx);
        return false;
    }
    // used is never more than left, so this answers true
    return s->skip(used);
}

// Option names and values alike, one blank before each non-empty one.
void tftp_options_print(dissect_context* ctx, pdu_span s)
{
    while (s.has(ctx, 1)) {
        if (s.p[0] != 0)
            ctx->print(ctx, " ");
        if (!tftp_string_print(ctx, &s))
            return;
    }
}

void tftp_request_print(dissect_context* ctx, pdu_span s)
{
    if (s.left == 0) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, " \"");
    if (!tftp_string_print(ctx, &s))
        return;
    ctx->print(ctx, "\"");
    if (s.left == 0) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, " ");
    if (!tftp_string_print(ctx, &s))
        return;
    tftp_options_print(ctx, s);
}

} // namespace

void tftp_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "tftp";
    print_protocol_name_upper(ctx);
    ctx->print(ctx, ", length %u", s.left);
    uint16_t opcode;
    // A read that fails here passed the message's length: one the capture
    // cut unwinds with the marker.
    if (!s.read_be_u16(ctx, &opcode)) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, ", %s", value_name_string(tftp_opcode_names, "tftp-#%u", opcode));
    uint16_t value;
    switch (opcode) {
    case tftp_rrq:
    case tftp_wrq:
        tftp_request_print(ctx, s);
        break;
    case tftp_data:
    case tftp_ack:
        if (!s.read_be_u16(ctx, &value)) {
            print_invalid_marker(ctx);
            break;
        }
        ctx->print(ctx, " block %u", value);
        break;
    case tftp_error:
        if (!s.read_be_u16(ctx, &value)) {
            print_invalid_marker(ctx);
            break;
        }
        ctx->print(ctx, " %s", value_name_string(tftp_error_names, "tftp-err-#%u", value));
        if (s.left == 0) {
            print_invalid_marker(ctx);
            break;
        }
        ctx->print(ctx, " \"");
        if (tftp_string_print(ctx, &s))
            ctx->print(ctx, "\"");
        break;
    case tftp_oack:
        tftp_options_print(ctx, s);
        break;
    default:
        break;
    }
}
