// TFTP requests with their options, data and acknowledgement blocks, errors
// and option acknowledgements.
#include "dissect/core/dissect.h"

namespace
{

enum : uint16_t { tftp_rrq = 1, tftp_wrq = 2, tftp_data = 3, tftp_ack = 4, tftp_error = 5, tftp_oack = 6 };

constexpr value_name tftp_opcode_names[] = {
    {tftp_rrq, "RRQ"}, {tftp_wrq, "WRQ"}, {tftp_data, "DATA"}, {tftp_ack, "ACK"},
    {tftp_error, "ERROR"}, {tftp_oack, "OACK"}, {0, nullptr},
};

constexpr value_name tftp_error_names[] = {
    {0, "EUNDEF"}, {1, "ENOTFOUND"}, {2, "EACCESS"}, {3, "ENOSPACE"}, {4, "EBADOP"},
    {5, "EBADID"}, {6, "EEXISTS"},   {7, "ENOUSER"}, {0, nullptr},
};

// A NUL-terminated string within the bytes left; false after the truncation
// marker when no NUL comes in time.
bool tftp_string_print(dissect_context* ctx, const uint8_t*& p, uint32_t& left)
{
    uint32_t used = print_packet_cstring_captured(ctx, p, left);
    if (used == 0) {
        print_truncation_marker(ctx);
        return false;
    }
    p += used;
    left -= used;
    return true;
}

// Option names and values alike, one blank before each non-empty one.
void tftp_options_print(dissect_context* ctx, const uint8_t* p, uint32_t left)
{
    while (left > 0) {
        if (fetch_u8(ctx, p) != 0)
            ctx->print(ctx, " ");
        if (!tftp_string_print(ctx, p, left))
            return;
    }
}

void tftp_request_print(dissect_context* ctx, const uint8_t* p, uint32_t left)
{
    if (left == 0) {
        print_truncation_marker(ctx);
        return;
    }
    ctx->print(ctx, " \"");
    if (!tftp_string_print(ctx, p, left))
        return;
    ctx->print(ctx, "\"");
    if (left == 0) {
        print_truncation_marker(ctx);
        return;
    }
    ctx->print(ctx, " ");
    if (!tftp_string_print(ctx, p, left))
        return;
    tftp_options_print(ctx, p, left);
}

} // namespace

void tftp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "tftp";
    print_protocol_name_upper(ctx);
    ctx->print(ctx, ", length %u", length);
    if (length < 2) {
        print_truncation_marker(ctx);
        return;
    }
    uint16_t opcode = fetch_be_u16(ctx, p);
    ctx->print(ctx, ", %s", value_name_string(tftp_opcode_names, "tftp-#%u", opcode));
    p += 2;
    uint32_t left = length - 2;
    switch (opcode) {
    case tftp_rrq:
    case tftp_wrq:
        tftp_request_print(ctx, p, left);
        break;
    case tftp_data:
    case tftp_ack:
        if (left < 2) {
            print_truncation_marker(ctx);
            break;
        }
        ctx->print(ctx, " block %u", fetch_be_u16(ctx, p));
        break;
    case tftp_error:
        if (left < 2) {
            print_truncation_marker(ctx);
            break;
        }
        ctx->print(ctx, " %s", value_name_string(tftp_error_names, "tftp-err-#%u", fetch_be_u16(ctx, p)));
        p += 2;
        left -= 2;
        if (left == 0) {
            print_truncation_marker(ctx);
            break;
        }
        ctx->print(ctx, " \"");
        if (tftp_string_print(ctx, p, left))
            ctx->print(ctx, "\"");
        break;
    case tftp_oack:
        tftp_options_print(ctx, p, left);
        break;
    default:
        break;
    }
}
