// IEEE 802.1X: EAPOL frames and the EAP packets they carry (also reached
// from RADIUS EAP-Message attributes).
#include "dissect/lower/eap.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t eapol_header_length = 4;
constexpr uint32_t eap_header_length = 4;
constexpr uint32_t eap_type_offset = 4;
constexpr uint32_t eap_data_offset = 5;

constexpr uint8_t eapol_type_eap_packet = 0;
constexpr uint8_t eap_code_request = 1;
constexpr uint8_t eap_code_response = 2;

constexpr uint8_t eap_type_identity = 1;
constexpr uint8_t eap_type_notification = 2;
constexpr uint8_t eap_type_nak = 3;
constexpr uint8_t eap_type_tls = 13;
constexpr uint8_t eap_type_sim = 18;
constexpr uint8_t eap_type_ttls = 21;
constexpr uint8_t eap_type_aka = 23;
constexpr uint8_t eap_type_fast = 43;

constexpr uint8_t eap_tls_length_included = 0x80;
constexpr uint8_t eap_tls_version_mask = 0x07;

constexpr value_name eapol_frame_type_names[] = {
    {0, "EAP packet"}, {1, "EAPOL start"}, {2, "EAPOL logoff"}, {3, "EAPOL key"}, {4, "Encapsulated ASF alert"},
    {0, nullptr},
};

constexpr value_name eap_code_names[] = {
    {1, "Request"}, {2, "Response"}, {3, "Success"}, {4, "Failure"}, {0, nullptr},
};

constexpr value_name eap_type_names[] = {
    {0, "No proposed"},
    {1, "Identity"},
    {2, "Notification"},
    {3, "Nak"},
    {4, "MD5-challenge"},
    {5, "OTP"},
    {6, "GTC"},
    {13, "TLS"},
    {18, "SIM"},
    {21, "TTLS"},
    {23, "AKA"},
    {43, "FAST"},
    {254, "Expanded types"},
    {255, "Experimental"},
    {0, nullptr},
};

constexpr value_name eap_tls_flag_names[] = {
    {0x80, "L bit"},
    {0x40, "More fragments bit"},
    {0x20, "Start bit"},
    {0, nullptr},
};

constexpr value_name eap_aka_subtype_names[] = {
    {1, "Challenge"},  {2, "Auth reject"},   {4, "Sync failure"}, {5, "Identity"},      {10, "Start"},
    {11, "Challenge"}, {12, "Notification"}, {13, "Reauth"},      {14, "Client error"}, {0, nullptr},
};

// The flags byte of TLS, TTLS and FAST, and the TLS message length after it.
void eap_tls_flags_print(dissect_context* ctx, const uint8_t* p, uint32_t eap_length, uint8_t flags,
                         const char* too_short)
{
    ctx->print(ctx, " flags [%s] 0x%02x", flag_names_string(eap_tls_flag_names, "none", flags), flags);
    if (!(flags & eap_tls_length_included))
        return;
    if (eap_length < 10)
        ctx->print(ctx, "%s", too_short);
    else
        ctx->print(ctx, ", len %u", load_be_u32(p + 6));
}

// The message's n bytes are declared and captured: the caller asked for them.
void eap_method_print(dissect_context* ctx, const uint8_t* p, uint32_t n, uint8_t type)
{
    switch (type) {
    case eap_type_identity:
        if (n > eap_data_offset) {
            ctx->print(ctx, ", Identity: ");
            print_packet_padded_text(ctx, p + eap_data_offset, n - eap_data_offset);
        }
        break;
    case eap_type_notification:
        if (n < 6) {
            ctx->print(ctx, " (too short for EAP Notification request/response)");
            break;
        }
        ctx->print(ctx, ", Notification: ");
        print_packet_padded_text(ctx, p + eap_data_offset, n - eap_data_offset);
        break;
    case eap_type_nak:
        if (n < 6) {
            ctx->print(ctx, " (too short for EAP Legacy NAK request/response)");
            break;
        }
        for (uint32_t i = eap_data_offset; i < n; ++i) {
            const uint8_t proposed = p[i];
            ctx->print(ctx, "%s %s (%u)", i == eap_data_offset ? "" : ",",
                       value_name_string(eap_type_names, "unknown", proposed), proposed);
        }
        break;
    case eap_type_tls:
    case eap_type_ttls: {
        if (n < 6) {
            ctx->print(ctx, " (too short for EAP TLS/TTLS request/response)");
            break;
        }
        const uint8_t flags = p[eap_data_offset];
        if (type == eap_type_ttls)
            ctx->print(ctx, " TTLSv%u", flags & eap_tls_version_mask);
        eap_tls_flags_print(ctx, p, n, flags, " (too short for EAP TLS/TTLS request/response with length)");
        break;
    }
    case eap_type_fast: {
        if (n < 6) {
            ctx->print(ctx, " (too short for EAP FAST request/response)");
            break;
        }
        const uint8_t flags = p[eap_data_offset];
        ctx->print(ctx, " FASTv%u", flags & eap_tls_version_mask);
        eap_tls_flags_print(ctx, p, n, flags, " (too short for EAP FAST request/response with length)");
        break;
    }
    case eap_type_sim:
    case eap_type_aka: {
        if (n < 6) {
            ctx->print(ctx, " (too short for EAP SIM/AKA request/response)");
            break;
        }
        const uint8_t subtype = p[eap_data_offset];
        ctx->print(ctx, " subtype [%s] 0x%02x", value_name_string(eap_aka_subtype_names, "unknown", subtype), subtype);
        break;
    }
    default:
        break;
    }
}

} // namespace

void eap_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "eap";
    const uint8_t* p = message.p;
    // The header's fields are read, and shown, before the length they
    // declare is held to the header: only the capture ends them.
    pdu_span header = undeclared_span(p);
    if (header.take(ctx, 4) == nullptr)
        return;
    const uint8_t code = p[0];
    const uint16_t eap_length = load_be_u16(p + 2);
    if (eap_length != message.left) {
        ctx->print(ctx, "EAP fragment?");
        return;
    }
    ctx->print(ctx, "%s (%u), id %u, len %u", value_name_string(eap_code_names, "unknown", code), code, p[1],
               eap_length);
    if (!message.fits(eap_header_length)) {
        ctx->print(ctx, " (too short for EAP header)");
        return;
    }
    if (!message.has_or_mark(ctx, message.left))
        return;
    if (code != eap_code_request && code != eap_code_response)
        return;
    if (!message.fits(eap_data_offset)) {
        ctx->print(ctx, " (too short for EAP request/response)");
        return;
    }
    // Captured, as asked above.
    const uint8_t type = p[eap_type_offset];
    ctx->print(ctx, "\n\t\t Type %s (%u)", value_name_string(eap_type_names, "unknown", type), type);
    eap_method_print(ctx, p, eap_length, type);
}

void eapol_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "eap";
    // The frame declares no length of its own before its header.
    pdu_span frame = undeclared_span(pdu.p);
    const uint8_t* header = frame.take_or_mark(ctx, eapol_header_length);
    if (header == nullptr)
        return;
    const uint8_t version = header[0];
    const uint8_t type = header[1];
    const uint16_t body_length = load_be_u16(header + 2);
    ctx->print(ctx, "%s (%u) v%u, len %u", value_name_string(eapol_frame_type_names, "unknown", type), type, version,
               body_length);
    if (!ctx->options.verbose || type != eapol_type_eap_packet)
        return;
    // A body too short for the EAP header holds none of its fields: they
    // are not read from what follows it.
    const pdu_span body{frame.p, body_length};
    if (!body.fits(eap_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, ", ");
    eap_print(ctx, body);
}
