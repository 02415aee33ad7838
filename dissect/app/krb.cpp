// Kerberos in UDP: the version is told from the first byte, and version 4
// messages are decoded (principals, lifetimes, error codes).
#include "dissect/app/krb.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

namespace
{

enum : uint8_t {
    krb4_kdc_request = 2,
    krb4_kdc_reply = 4,
    krb4_appl_request = 6,
    krb4_err_reply = 10,
};

constexpr value_name krb4_message_type_names[] = {
    {2, "KDC_REQUEST"}, {4, "KDC_REPLY"}, {6, "APPL_REQUEST"}, {8, "APPL_REQUEST_MUTUAL"},
    {10, "ERR_REPLY"},  {12, "PRIVATE"},  {14, "SAFE"},        {16, "APPL_ERR"},
    {126, "DIE"},       {0, nullptr},
};

constexpr value_name krb4_error_names[] = {
    {0, "OK"},
    {1, "NAME_EXP"},
    {2, "SERVICE_EXP"},
    {3, "AUTH_EXP"},
    {4, "PKT_VER"},
    {5, "NAME_MAST_KEY_VER"},
    {6, "SERV_MAST_KEY_VER"},
    {7, "BYTE_ORDER"},
    {8, "PRINCIPAL_UNKNOWN"},
    {9, "PRINCIPAL_NOT_UNIQUE"},
    {10, "NULL_KEY"},
    {0, nullptr},
};

// Bytes up to a NUL; the position after it, or null (after the truncation
// marker) when the captured bytes end first. The message declares no length
// of its own: only the capture ends a string.
const uint8_t* krb4_cstring_print(dissect_context* ctx, const uint8_t* p)
{
    pdu_span s = undeclared_span(p);
    while (const uint8_t* c = s.take_or_mark(ctx, 1)) {
        if (*c == 0)
            return s.p;
        print_escaped_char(ctx, *c);
    }
    return nullptr;
}

// name.instance@realm from byte 2 of the message.
const uint8_t* krb4_principal_print(dissect_context* ctx, const uint8_t* message)
{
    const uint8_t* p = krb4_cstring_print(ctx, message + 2);
    if (p == nullptr)
        return nullptr;
    ctx->print(ctx, ".");
    if ((p = krb4_cstring_print(ctx, p)) == nullptr)
        return nullptr;
    ctx->print(ctx, "@");
    return krb4_cstring_print(ctx, p);
}

// Fields at offsets from a position in the message, which declares no length
// of its own: the capture and the datagram end them.
uint8_t krb4_u8(dissect_context* ctx, const uint8_t* p, uint32_t offset)
{
    return *undeclared_span(p).at(ctx, offset, 1);
}

uint16_t krb4_u16(dissect_context* ctx, const uint8_t* p, uint32_t offset, bool little_endian)
{
    const uint8_t* field = undeclared_span(p).at(ctx, offset, 2);
    return little_endian ? load_le_u16(field) : load_be_u16(field);
}

const uint8_t* krb4_message_print(dissect_context* ctx, const uint8_t* message)
{
    const uint8_t second = krb4_u8(ctx, message, 1);
    const bool little_endian = (second & 0x01) != 0;
    const uint8_t type = second & 0xfe;
    ctx->print(ctx, " %s %s: ", little_endian ? "le" : "be", value_name_string(krb4_message_type_names, nullptr, type));
    const uint8_t* p;
    switch (type) {
    case krb4_kdc_request:
        if ((p = krb4_principal_print(ctx, message)) == nullptr)
            return nullptr;
        // A 4-byte time stamp comes before the lifetime.
        ctx->print(ctx, " %umin ", krb4_u8(ctx, p, 4) * 5u);
        if ((p = krb4_cstring_print(ctx, p + 5)) == nullptr)
            return nullptr;
        ctx->print(ctx, ".");
        return krb4_cstring_print(ctx, p);
    case krb4_kdc_reply:
        if ((p = krb4_principal_print(ctx, message)) == nullptr)
            return nullptr;
        ctx->print(ctx, " (%u)", krb4_u16(ctx, p, 10, little_endian));
        return p + 12;
    case krb4_appl_request:
        ctx->print(ctx, "v%u ", krb4_u8(ctx, message, 2));
        if ((p = krb4_cstring_print(ctx, message + 3)) == nullptr)
            return nullptr;
        ctx->print(ctx, " (%u)", krb4_u8(ctx, p, 0));
        ctx->print(ctx, " (%u)", krb4_u8(ctx, p, 1));
        return p + 2;
    case krb4_err_reply:
        if ((p = krb4_principal_print(ctx, message)) == nullptr)
            return nullptr;
        ctx->print(ctx, " %s ", value_name_string(krb4_error_names, nullptr, krb4_u16(ctx, p, 4, little_endian)));
        return krb4_cstring_print(ctx, p + 8);
    default:
        ctx->print(ctx, "(unknown)");
        return nullptr;
    }
}

} // namespace

void kerberos_print(dissect_context* ctx, pdu_span pdu)
{
    // No field holds the message's length: it is read as far as the capture
    // and the datagram hold it.
    const uint8_t* p = pdu.p;
    ctx->protocol_name = "kerberos";
    print_protocol_name(ctx);
    if (!pdu.has(ctx, 1))
        return print_invalid_marker(ctx);
    const uint8_t version = p[0];
    switch (version) {
    case 1:
    case 2:
    case 3:
        ctx->print(ctx, " v%u", version);
        break;
    case 4:
        ctx->print(ctx, " v%u", version);
        // Its strings end where a NUL does: the message's end holds them.
        print_narrowed(ctx, p, pdu.left, [&] { krb4_message_print(ctx, p); });
        break;
    case 0x6a:
    case 0x6b:
        ctx->print(ctx, " v5");
        break;
    default:
        break;
    }
}
