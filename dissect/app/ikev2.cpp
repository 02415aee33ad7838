// The IKEv2 payloads (ISAKMP payload types 33 to 48): security association
// with its proposal and transform substructures, key exchange,
// identification, authentication, nonce, notify, vendor id, encrypted, and
// the payloads whose bodies are not decoded.
#include "dissect/app/isakmp_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr const char* keylen_values[14] = {};
constexpr isakmp_attribute_map_entry encr_attribute_rows[15] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {"keylen", 14, keylen_values},
};
constexpr isakmp_attribute_map ikev2_encr_attribute_map = {encr_attribute_rows, 15};

constexpr value_name transform_type_names[] = {
    {1, "encr"}, {2, "prf"}, {3, "integ"}, {4, "dh"}, {5, "esn"}, {0, nullptr},
};
constexpr value_name encr_id_names[] = {
    {1, "1des-iv64"}, {2, "1des"},      {3, "3des"}, {4, "rc5"},   {5, "idea"}, {6, "cast"},  {7, "blowfish"},
    {8, "3idea"},     {9, "1des-iv32"}, {10, "rc4"}, {11, "null"}, {12, "aes"}, {0, nullptr},
};
constexpr value_name prf_id_names[] = {
    {1, "hmac-md5"}, {2, "hmac-sha"}, {3, "hmac-tiger"}, {4, "aes128_xcbc"}, {0, nullptr},
};
constexpr value_name integ_id_names[] = {
    {1, "hmac-md5"}, {2, "hmac-sha"}, {3, "dec-mac"}, {4, "kpdk-md5"}, {5, "aes-xcbc"}, {0, nullptr},
};
constexpr value_name esn_id_names[] = {{0, "no-esn"}, {1, "esn"}, {0, nullptr}};

// By transform type 1 to 5.
constexpr const value_name* transform_id_names[] = {
    nullptr, encr_id_names, prf_id_names, integ_id_names, isakmp_dh_group_names, esn_id_names,
};

constexpr value_name auth_method_names[] = {
    {0, "invalid"}, {1, "rsasig"}, {2, "shared-secret"}, {3, "dsssig"}, {0, nullptr},
};

enum class id_data : uint8_t { none, hex, text };
struct id_type_row {
    uint8_t type;
    const char* label;
    id_data data;
};
constexpr id_type_row id_type_rows[] = {
    {1, " ipv4:", id_data::hex},   {2, " fqdn:", id_data::text}, {3, " rfc822:", id_data::text},
    {5, " ipv6:", id_data::hex},   {9, " dn:", id_data::hex},    {10, " gn:", id_data::hex},
    {11, " keyid:", id_data::hex},
};

struct notify_row {
    uint16_t type;
    const char* name;
    bool shows_spi;
    bool shows_data;
};
constexpr notify_row notify_rows[] = {
    {1, "unsupported_critical_payload", false, false},
    {4, "invalid_ike_spi", true, false},
    {5, "invalid_major_version", false, false},
    {7, "invalid_syntax", true, false},
    {9, "invalid_message_id", true, false},
    {11, "invalid_spi", true, false},
    {14, "no_protocol_chosen", true, false},
    {17, "invalid_ke_payload", true, false},
    {24, "authentication_failed", true, false},
    {34, "single_pair_required", true, false},
    {35, "no_additional_sas", false, false},
    {36, "internal_address_failure", false, false},
    {37, "failed:cp_required", false, false},
    {39, "invalid_selectors", false, false},
    {16384, "initial_contact", false, false},
    {16385, "set_window_size", false, false},
    {16386, "additional_ts_possible", false, false},
    {16387, "ipcomp_supported", false, false},
    {16388, "nat_detection_source_ip", true, false},
    {16389, "nat_detection_destination_ip", true, false},
    {16390, "cookie", true, true},
    {16391, "use_transport_mode", false, false},
    {16392, "http_cert_lookup_supported", false, false},
    {16393, "rekey_sa", true, false},
    {16394, "tfc_padding_not_supported", false, false},
    {16395, "non_first_fragment_also", false, false},
};

notify_row notify_type_row(uint16_t type)
{
    for (const notify_row& row : notify_rows)
        if (row.type == type)
            return row;
    if (type < 8192)
        return {type, "error", true, false};
    if (type < 16384)
        return {type, "private-error", true, false};
    if (type < 40960)
        return {type, "status", true, false};
    return {type, "private-status", true, false};
}

void ikev2_payload_name_print(dissect_context* ctx, const char* name, uint8_t critical)
{
    ctx->print(ctx, "%s%s:", name, (critical & 0x80) ? "[C]" : "");
}

const uint8_t* truncated(dissect_context* ctx, const char* name)
{
    print_truncation_marker_named(ctx, name);
    return nullptr;
}

// Bytes 32 to 126 as themselves, others as ".".
void printable_print(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        ctx->print(ctx, "%c", (p[i] >= 32 && p[i] <= 126) ? p[i] : '.');
}

// A payload or substructure too short for what it holds prints its length
// and the length wanted, as a short key exchange does.
const uint8_t* short_item(dissect_context* ctx, pdu_span item, uint64_t wanted)
{
    ctx->print(ctx, " len=%u < %u", item.left, static_cast<uint32_t>(wanted));
    return isakmp_payload_end(item);
}

// Prints the item's name; false when the item is too short for its fixed
// part, after saying so.
bool fixed_part_held(dissect_context* ctx, pdu_span item, uint32_t fixed, const char* name)
{
    ikev2_payload_name_print(ctx, name, item.p[1]);
    if (item.fits(fixed))
        return true;
    (void)short_item(ctx, item, fixed);
    return false;
}

const uint8_t* transform_substruct_print(dissect_context* ctx, uint32_t count, pdu_span transform)
{
    if (!fixed_part_held(ctx, transform, 8, "t"))
        return isakmp_payload_end(transform);
    const uint8_t type = transform.p[4];
    const uint16_t id = load_be_u16(transform.p + 6);
    if (type >= 1 && type <= 5)
        ctx->print(ctx, " #%u type=%s id=%s ", count, value_name_string(transform_type_names, "#%u", type),
                   value_name_string(transform_id_names[type], "#%u", id));
    else
        ctx->print(ctx, " #%u type=%s id=%u ", count, value_name_string(nullptr, "#%u", type), id);
    return isakmp_transform_attributes_print(ctx, transform, type == 1 ? &ikev2_encr_attribute_map : nullptr);
}

const uint8_t* proposal_substruct_print(dissect_context* ctx, pdu_span proposal, uint32_t depth);

// The substructures of an SA (proposals) or of a proposal (transforms), each
// with its own header: next type, reserved, 2-byte length, starting with the
// kind's own type. `rest` is what the container has for them. The position
// after the container's last one, or after the container when one runs past
// it (with " (invalid)"); null on truncation, or after a length too short for
// the header.
enum class substructure : uint8_t { proposal = 2, transform = 3 };

const uint8_t* substructures_print(dissect_context* ctx, substructure kind, pdu_span rest, uint32_t depth)
{
    const char* container = kind == substructure::proposal ? "v2sa" : "p";
    const span_stop cut = {.marker_name = container};
    auto type = static_cast<uint8_t>(kind);
    uint32_t count = 0;
    pdu_span item;
    while (type != 0) {
        ++count;
        // The container's end is asked before the capture, for the header and
        // again for the whole substructure: the first only stops this walk,
        // the second ends the message.
        if (!rest.fits(4))
            break;
        if (!rest.has_or_mark(ctx, 4, cut))
            return nullptr;
        const uint16_t length = load_be_u16(rest.p + 2);
        if (length <= 4) {
            print_invalid_marker(ctx);
            return nullptr;
        }
        if (!rest.sub(length, &item))
            break;
        if (!item.has_or_mark(ctx, length, cut))
            return nullptr;
        isakmp_open_item(ctx, depth + 1);
        if (type == 2 && kind == substructure::proposal) {
            if (proposal_substruct_print(ctx, item, depth + 1) == nullptr)
                return nullptr;
        } else if (type == 3 && kind == substructure::transform) {
            if (transform_substruct_print(ctx, count, item) == nullptr)
                return nullptr;
        } else {
            ctx->print(ctx, "%s", isakmp_payload_name(type));
        }
        ctx->print(ctx, ")");
        type = item.p[0];
    }
    if (type == 0)
        return rest.p;
    // The substructure runs past its container: go on after the container.
    print_invalid_marker(ctx);
    return rest.p + rest.left;
}

const uint8_t* proposal_substruct_print(dissect_context* ctx, pdu_span proposal, uint32_t depth)
{
    if (!fixed_part_held(ctx, proposal, 8, "p"))
        return isakmp_payload_end(proposal);
    const uint8_t spi_size = proposal.p[6];
    ctx->print(ctx, " #%u protoid=%s transform=%u len=%u", proposal.p[4], isakmp_protocol_name(proposal.p[5]),
               proposal.p[7], proposal.left);
    pdu_span rest = proposal;
    (void)rest.skip(8); // held above
    if (spi_size != 0) {
        pdu_span spi;
        if (!rest.sub(spi_size, &spi)) {
            print_invalid_marker(ctx);
            return proposal.p + proposal.left;
        }
        ctx->print(ctx, " spi=");
        if (!isakmp_hex_print_checked(ctx, spi.p, 0, spi.left))
            return truncated(ctx, "p");
    }
    return substructures_print(ctx, substructure::transform, rest, depth);
}

} // namespace

const uint8_t* ikev2_generic_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                           uint32_t, uint32_t)
{
    ikev2_payload_name_print(ctx, isakmp_payload_name(type), payload.p[1]);
    const pdu_span data = isakmp_payload_body(payload);
    ctx->print(ctx, " len=%u", data.left);
    if (!isakmp_verbose_hex_print(ctx, data.p, 0, data.left))
        return truncated(ctx, isakmp_payload_name(type));
    return isakmp_payload_end(payload);
}

const uint8_t* ikev2_sa_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                      uint32_t, uint32_t depth)
{
    (void)type;
    ikev2_payload_name_print(ctx, "sa", payload.p[1]);
    const pdu_span proposals = isakmp_payload_body(payload);
    ctx->print(ctx, " len=%u", proposals.left);
    return substructures_print(ctx, substructure::proposal, proposals, depth);
}

const uint8_t* ikev2_ke_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                      uint32_t, uint32_t)
{
    if (!fixed_part_held(ctx, payload, 8, isakmp_payload_name(type)))
        return isakmp_payload_end(payload);
    pdu_span data = payload;
    (void)data.skip(8); // held above
    ctx->print(ctx, " len=%u group=%s", data.left,
               value_name_string(isakmp_dh_group_names, "#%u", load_be_u16(payload.p + 4)));
    if (!isakmp_verbose_hex_print(ctx, data.p, 0, data.left))
        return truncated(ctx, isakmp_payload_name(type));
    return isakmp_payload_end(payload);
}

const uint8_t* ikev2_id_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                      uint32_t, uint32_t)
{
    const char* name = isakmp_payload_name(type);
    if (!fixed_part_held(ctx, payload, 8, name))
        return isakmp_payload_end(payload);
    const pdu_span body = isakmp_payload_body(payload);
    ctx->print(ctx, " len=%u", body.left);
    if (!isakmp_verbose_hex_print(ctx, body.p, 0, body.left))
        return truncated(ctx, name);
    pdu_span data = payload;
    (void)data.skip(8); // held above, and captured with the payload
    for (const id_type_row& row : id_type_rows) {
        if (row.type != payload.p[4])
            continue;
        ctx->print(ctx, "%s", row.label);
        if (row.data == id_data::text)
            printable_print(ctx, data.p, data.left);
        else
            (void)isakmp_hex_print_checked(ctx, data.p, 0, data.left);
        break;
    }
    return isakmp_payload_end(payload);
}

const uint8_t* ikev2_auth_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                        uint32_t, uint32_t)
{
    if (!fixed_part_held(ctx, payload, 8, isakmp_payload_name(type)))
        return isakmp_payload_end(payload);
    ctx->print(ctx, " len=%u method=%s", isakmp_payload_body(payload).left,
               value_name_string(auth_method_names, "#%u", payload.p[4]));
    pdu_span data = payload;
    (void)data.skip(8); // held above
    if (ctx->options.verbose > 1) {
        ctx->print(ctx, " authdata=(");
        (void)isakmp_hex_print_checked(ctx, data.p, 0, data.left); // captured with the payload
        ctx->print(ctx, ") ");
    } else if (ctx->options.verbose == 1 && !isakmp_data_excerpt_print(ctx, data)) {
        return truncated(ctx, isakmp_payload_name(type));
    }
    return isakmp_payload_end(payload);
}

const uint8_t* ikev2_nonce_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                         uint32_t, uint32_t)
{
    (void)type;
    ikev2_payload_name_print(ctx, "nonce", payload.p[1]);
    const pdu_span nonce = isakmp_payload_body(payload);
    ctx->print(ctx, " len=%u", nonce.left);
    if (ctx->options.verbose > 1) {
        ctx->print(ctx, " nonce=(");
        if (!isakmp_hex_print_checked(ctx, nonce.p, 0, nonce.left))
            return truncated(ctx, "v2nonce");
        ctx->print(ctx, ") ");
    } else if (ctx->options.verbose == 1 && !isakmp_data_excerpt_print(ctx, nonce)) {
        return truncated(ctx, "v2nonce");
    }
    return isakmp_payload_end(payload);
}

const uint8_t* ikev2_notify_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t, uint32_t,
                                  uint32_t)
{
    (void)type;
    const uint8_t* p = payload.p;
    if (!fixed_part_held(ctx, payload, 8, "n"))
        return isakmp_payload_end(payload);
    const uint8_t spi_size = p[5];
    const notify_row row = notify_type_row(load_be_u16(p + 6));
    ctx->print(ctx, " prot_id=%s", isakmp_protocol_name(p[4]));
    ctx->print(ctx, " type=%u(%s)", row.type, row.name);
    const bool shows_spi = row.shows_spi && spi_size != 0;
    const uint32_t data_offset = 8u + spi_size;
    // An SPI the payload leaves out is not shown, nor is data after it; a
    // type that shows neither is not held to it.
    if (!payload.fits(data_offset) && (shows_spi || row.shows_data || ctx->options.verbose > 3))
        return short_item(ctx, payload, data_offset);
    if (shows_spi) {
        ctx->print(ctx, " spi=");
        (void)isakmp_hex_print_checked(ctx, p, 8, spi_size); // captured with the payload
    }
    // The data ends with the payload; the payload is captured whole.
    pdu_span data = payload;
    if (!data.skip(data_offset) || data.left == 0)
        return isakmp_payload_end(payload);
    if (ctx->options.verbose > 3 || (row.shows_data && data.left < 30)) {
        ctx->print(ctx, " data=(");
        (void)isakmp_hex_print_checked(ctx, data.p, 0, data.left); // captured with the payload
        ctx->print(ctx, ")");
    } else if (row.shows_data && !isakmp_data_excerpt_print(ctx, data)) {
        return truncated(ctx, "n");
    }
    return isakmp_payload_end(payload);
}

const uint8_t* ikev2_vendor_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                          uint32_t, uint32_t)
{
    ikev2_payload_name_print(ctx, isakmp_payload_name(type), payload.p[1]);
    const pdu_span vendor = isakmp_payload_body(payload);
    ctx->print(ctx, " len=%u vid=", vendor.left);
    printable_print(ctx, vendor.p, vendor.left);
    if (ctx->options.verbose > 2 && vendor.left > 4) {
        ctx->print(ctx, " ");
        isakmp_hex_print_checked(ctx, vendor.p, 0, vendor.left);
    }
    return isakmp_payload_end(payload);
}

const uint8_t* ikev2_encrypted_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload)
{
    ikev2_payload_name_print(ctx, isakmp_payload_name(type), payload.p[1]);
    const pdu_span data = isakmp_payload_body(payload);
    ctx->print(ctx, " len=%u", data.left);
    if (ctx->options.verbose > 2 && data.left > 4) {
        ctx->print(ctx, " ");
        if (!isakmp_hex_print_checked(ctx, data.p, 0, data.left))
            return truncated(ctx, isakmp_payload_name(type));
    }
    if (!data.available(ctx, data.left))
        truncated(ctx, isakmp_payload_name(type));
    return nullptr;
}
