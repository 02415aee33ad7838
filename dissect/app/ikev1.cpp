// The IKEv1 payloads (ISAKMP payload types 1 to 13) in the IPsec DOI:
// security association, proposal and transform with their data attributes,
// key exchange, identification, certificates, hash, signature, nonce,
// notification, delete and vendor id.
#include "dissect/app/isakmp_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t doi_ipsec = 1;

constexpr const char* life_type_values[] = {nullptr, "sec", "kb"};
constexpr const char* dh_group_values[] = {
    nullptr,      "modp768",    "modp1024",   "EC2N 2^155", "EC2N 2^185", "modp1536",
    "iana-grp06", "iana-grp07", "iana-grp08", "iana-grp09", "iana-grp10", "iana-grp11",
    "iana-grp12", "iana-grp13", "modp2048",   "modp3072",   "modp4096",   "modp6144",
};
constexpr const char* ike_encryption_values[] = {nullptr, "1des", "idea", "blowfish", "rc5", "3des", "cast", "aes"};
constexpr const char* ike_hash_values[] = {nullptr, "md5", "sha1", "tiger", "sha2-256", "sha2-384", "sha2-512"};
constexpr const char* ike_auth_values[] = {nullptr, "preshared", "dss", "rsa sig", "rsa enc", "rsa enc revised"};
constexpr const char* ike_group_type_values[] = {nullptr, "MODP", "ECP", "EC2N"};
constexpr const char* ipsec_mode_values[] = {nullptr, "tunnel", "transport"};
constexpr const char* ipsec_auth_values[] = {nullptr, "hmac-md5", "hmac-sha1", "1des-mac", "keyed"};

template <size_t N> constexpr isakmp_attribute_map_entry named_values(const char* name, const char* const (&values)[N])
{
    return {name, N, values};
}

constexpr isakmp_attribute_map_entry ike_attribute_rows[] = {
    {}, // types start at 1
    named_values("enc", ike_encryption_values),
    named_values("hash", ike_hash_values),
    named_values("auth", ike_auth_values),
    named_values("group desc", dh_group_values),
    named_values("group type", ike_group_type_values),
    {.name = "group prime"},
    {.name = "group gen1"},
    {.name = "group gen2"},
    {.name = "group curve A"},
    {.name = "group curve B"},
    named_values("lifetype", life_type_values),
    {.name = "lifeduration"},
    {.name = "prf"},
    {.name = "keylen"},
    {.name = "field"},
    {.name = "order"},
};
constexpr isakmp_attribute_map ikev1_ike_attribute_map = {ike_attribute_rows, 17};

constexpr isakmp_attribute_map_entry ipsec_attribute_rows[] = {
    {}, // types start at 1
    named_values("lifetype", life_type_values),
    {.name = "life"},
    named_values("group desc", dh_group_values),
    named_values("enc mode", ipsec_mode_values),
    named_values("auth", ipsec_auth_values),
    {.name = "keylen"},
    {.name = "rounds"},
    {.name = "dictsize"},
    {.name = "privalg"},
};
constexpr isakmp_attribute_map ikev1_ipsec_attribute_map = {ipsec_attribute_rows, 10};

constexpr value_name isakmp_transform_id_names[] = {{1, "ike"}, {0, nullptr}};
constexpr value_name ah_transform_id_names[] = {
    {1, "(reserved)"}, {2, "md5"},      {3, "sha"},      {4, "1des"},
    {5, "sha2-256"},   {6, "sha2-384"}, {7, "sha2-512"}, {0, nullptr},
};
constexpr value_name esp_transform_id_names[] = {
    {1, "1des-iv64"}, {2, "1des"},      {3, "3des"}, {4, "rc5"},   {5, "idea"}, {6, "cast"},  {7, "blowfish"},
    {8, "3idea"},     {9, "1des-iv32"}, {10, "rc4"}, {11, "null"}, {12, "aes"}, {0, nullptr},
};
constexpr value_name ipcomp_transform_id_names[] = {{1, "oui"}, {2, "deflate"}, {3, "lzs"}, {0, nullptr}};

struct protocol_transforms {
    const value_name* id_names;
    const isakmp_attribute_map* map;
};

// By protocol id 1 to 4.
constexpr protocol_transforms transforms_by_protocol[] = {
    {nullptr, nullptr},
    {isakmp_transform_id_names, &ikev1_ike_attribute_map},
    {ah_transform_id_names, &ikev1_ipsec_attribute_map},
    {esp_transform_id_names, &ikev1_ipsec_attribute_map},
    {ipcomp_transform_id_names, &ikev1_ipsec_attribute_map},
};

constexpr value_name id_type_names[] = {
    {1, "IPv4"},      {2, "FQDN"},      {3, "user FQDN"}, {4, "IPv4net"},  {5, "IPv6"},   {6, "IPv6net"},
    {7, "IPv4range"}, {8, "IPv6range"}, {9, "ASN1 DN"},   {10, "ASN1 GN"}, {11, "keyid"}, {0, nullptr},
};

constexpr value_name cert_encoding_names[] = {
    {0, "none"},     {1, "pkcs7"}, {2, "pgp"}, {3, "dns"},  {4, "x509sign"},  {5, "x509ke"},
    {6, "kerberos"}, {7, "crl"},   {8, "arl"}, {9, "spki"}, {10, "x509attr"}, {0, nullptr},
};

constexpr value_name notify_error_names[] = {
    {1, "INVALID-PAYLOAD-TYPE"},
    {2, "DOI-NOT-SUPPORTED"},
    {3, "SITUATION-NOT-SUPPORTED"},
    {4, "INVALID-COOKIE"},
    {5, "INVALID-MAJOR-VERSION"},
    {6, "INVALID-MINOR-VERSION"},
    {7, "INVALID-EXCHANGE-TYPE"},
    {8, "INVALID-FLAGS"},
    {9, "INVALID-MESSAGE-ID"},
    {10, "INVALID-PROTOCOL-ID"},
    {11, "INVALID-SPI"},
    {12, "INVALID-TRANSFORM-ID"},
    {13, "ATTRIBUTES-NOT-SUPPORTED"},
    {14, "NO-PROPOSAL-CHOSEN"},
    {15, "BAD-PROPOSAL-SYNTAX"},
    {16, "PAYLOAD-MALFORMED"},
    {17, "INVALID-KEY-INFORMATION"},
    {18, "INVALID-ID-INFORMATION"},
    {19, "INVALID-CERT-ENCODING"},
    {20, "INVALID-CERTIFICATE"},
    {21, "CERT-TYPE-UNSUPPORTED"},
    {22, "INVALID-CERT-AUTHORITY"},
    {23, "INVALID-HASH-INFORMATION"},
    {24, "AUTHENTICATION-FAILED"},
    {25, "INVALID-SIGNATURE"},
    {26, "ADDRESS-NOTIFICATION"},
    {27, "NOTIFY-SA-LIFETIME"},
    {28, "CERTIFICATE-UNAVAILABLE"},
    {29, "UNSUPPORTED-EXCHANGE-TYPE"},
    {30, "UNEQUAL-PAYLOAD-LENGTHS"},
    {0, nullptr},
};
constexpr value_name notify_status_names[] = {{16384, "CONNECTED"}, {0, nullptr}};
constexpr value_name ipsec_notify_error_names[] = {{8192, "RESERVED"}, {0, nullptr}};
constexpr value_name ipsec_notify_status_names[] = {
    {24576, "RESPONDER-LIFETIME"},
    {24577, "REPLAY-STATUS"},
    {24578, "INITIAL-CONTACT"},
    {0, nullptr},
};

constexpr uint16_t notify_responder_lifetime = 24576;
constexpr uint16_t notify_replay_status = 24577;

// Unnamed types in a range print as their distance from the range's start.
const char* notify_type_name(uint32_t doi, uint32_t type)
{
    const bool ipsec = doi == doi_ipsec;
    const value_name* names = nullptr;
    uint32_t base = 0;
    if (type < 8192) {
        names = notify_error_names;
    } else if (type < 16384) {
        if (!ipsec)
            return value_name_string(nullptr, "#%u", type);
        names = ipsec_notify_error_names;
        base = 8192;
    } else if (type < 24576) {
        names = notify_status_names;
        base = 16384;
    } else if (type < 32768) {
        if (!ipsec)
            return value_name_string(nullptr, "#%u", type);
        names = ipsec_notify_status_names;
        base = 24576;
    } else {
        return value_name_string(nullptr, "#%u", type);
    }
    for (const value_name* row = names; row->name != nullptr; ++row)
        if (row->value == type)
            return row->name;
    return value_name_string(nullptr, "#%u", type - base);
}

// A payload too short for what it holds prints its length and the length
// wanted, as short identification data does, and the walk goes on after it.
const uint8_t* short_payload(dissect_context* ctx, pdu_span payload, uint64_t wanted)
{
    ctx->print(ctx, " len=%u [bad: < %u]", payload.left, static_cast<uint32_t>(wanted));
    return isakmp_payload_end(payload);
}

// Prints the payload's name; false when the payload is too short for its
// fixed part, after saying so.
bool fixed_part_held(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t fixed)
{
    ctx->print(ctx, "%s:", isakmp_payload_name(type));
    if (payload.fits(fixed))
        return true;
    (void)short_payload(ctx, payload, fixed);
    return false;
}

const uint8_t* truncated(dissect_context* ctx, uint8_t type)
{
    print_truncation_marker_named(ctx, isakmp_payload_name(type));
    return nullptr;
}

void situation_print(dissect_context* ctx, uint32_t situation)
{
    const char* separator = "";
    if (situation & 0x01) {
        ctx->print(ctx, "identity");
        separator = "+";
    }
    if (situation & 0x02) {
        ctx->print(ctx, "%ssecrecy", separator);
        separator = "+";
    }
    if (situation & 0x04)
        ctx->print(ctx, "%sintegrity", separator);
}

void ipv4_with_mask_print(dissect_context* ctx, const uint8_t* data)
{
    ctx->print(ctx, "%s/%u.%u.%u.%u", ipaddr_string(ctx, data), data[4], data[5], data[6], data[7]);
}

// The identification data of the address types; false for the others.
bool id_address_print(dissect_context* ctx, uint8_t id_type, pdu_span data)
{
    switch (id_type) {
    case 1:
        if (!data.fits(4))
            ctx->print(ctx, " len=%u [bad: < 4]", data.left);
        else
            ctx->print(ctx, " len=%u %s", data.left, ipaddr_string(ctx, data.p));
        return true;
    case 2:
    case 3:
        ctx->print(ctx, " len=%u ", data.left);
        for (uint32_t i = 0; i < data.left; ++i)
            print_escaped_char(ctx, data.p[i]);
        return true;
    case 4:
        if (!data.fits(8)) {
            ctx->print(ctx, " len=%u [bad: < 8]", data.left);
        } else {
            ctx->print(ctx, " len=%u ", data.left);
            ipv4_with_mask_print(ctx, data.p);
        }
        return true;
    case 5:
        if (!data.fits(16))
            ctx->print(ctx, " len=%u [bad: < 16]", data.left);
        else
            ctx->print(ctx, " len=%u %s", data.left, ip6addr_string(ctx, data.p));
        return true;
    case 6:
        if (!data.fits(32)) {
            ctx->print(ctx, " len=%u [bad: < 32]", data.left);
        } else {
            ctx->print(ctx, " len=%u %s/0x", data.left, ip6addr_string(ctx, data.p));
            for (uint32_t i = 16; i < 32; ++i)
                ctx->print(ctx, "%02x", data.p[i]);
        }
        return true;
    case 7:
        if (!data.fits(8)) {
            ctx->print(ctx, " len=%u [bad: < 8]", data.left);
        } else {
            ctx->print(ctx, " len=%u %s", data.left, ipaddr_string(ctx, data.p));
            ctx->print(ctx, "-%s", ipaddr_string(ctx, data.p + 4));
        }
        return true;
    case 8:
        if (!data.fits(32)) {
            ctx->print(ctx, " len=%u [bad: < 32]", data.left);
        } else {
            ctx->print(ctx, " len=%u %s", data.left, ip6addr_string(ctx, data.p));
            ctx->print(ctx, "-%s", ip6addr_string(ctx, data.p + 16));
        }
        return true;
    default:
        return false;
    }
}

// Length, then with -vvv the data in hex: key exchange ("key len"), hash,
// signature and vendor id.
const uint8_t* length_and_data_print(dissect_context* ctx, uint8_t type, pdu_span payload, const char* label)
{
    ctx->print(ctx, "%s:", isakmp_payload_name(type));
    const pdu_span data = isakmp_payload_body(payload);
    ctx->print(ctx, " %s=%u", label, data.left);
    if (!isakmp_verbose_hex_print(ctx, data.p, 0, data.left))
        return truncated(ctx, type);
    return isakmp_payload_end(payload);
}

} // namespace

const uint8_t* ikev1_sa_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t phase,
                                      uint32_t doi, uint32_t protocol_id, uint32_t depth)
{
    (void)doi;
    const uint8_t* p = payload.p;
    if (!fixed_part_held(ctx, type, payload, 12))
        return isakmp_payload_end(payload);
    const uint32_t sa_doi = load_be_u32(p + 4);
    const uint32_t situation = load_be_u32(p + 8);
    if (sa_doi != doi_ipsec) {
        ctx->print(ctx, " doi=%u situation=%u", sa_doi, situation);
        return p + 12;
    }
    ctx->print(ctx, " doi=ipsec situation=");
    situation_print(ctx, situation);
    pdu_span proposals = payload;
    (void)proposals.skip(12); // held above
    if (situation != 1) {
        uint32_t ident;
        if (!proposals.read_be_u32(ctx, &ident))
            return short_payload(ctx, payload, 16);
        ctx->print(ctx, " ident=%u", ident);
    }
    // Wherever its proposals end, the walk goes on after the SA.
    if (isakmp_payload_chain_print(ctx, 2, proposals, phase, sa_doi, protocol_id, depth) == nullptr)
        return nullptr;
    return isakmp_payload_end(payload);
}

const uint8_t* ikev1_proposal_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t phase,
                                            uint32_t doi, uint32_t protocol_id, uint32_t depth)
{
    (void)protocol_id;
    const uint8_t* p = payload.p;
    if (!fixed_part_held(ctx, type, payload, 8))
        return isakmp_payload_end(payload);
    const uint8_t proposal_protocol = p[5];
    const uint8_t spi_size = p[6];
    ctx->print(ctx, " #%u protoid=%s transform=%u", p[4], isakmp_protocol_name(proposal_protocol), p[7]);
    pdu_span transforms = payload;
    (void)transforms.skip(8); // held above
    if (spi_size != 0) {
        const uint8_t* spi = transforms.take(ctx, spi_size);
        if (spi == nullptr)
            return short_payload(ctx, payload, 8u + spi_size);
        ctx->print(ctx, " spi=");
        (void)isakmp_hex_print_checked(ctx, spi, 0, spi_size); // captured with the payload
    }
    // Wherever its transforms end, the walk goes on after the proposal.
    if (isakmp_payload_chain_print(ctx, 3, transforms, phase, doi, proposal_protocol, depth) == nullptr)
        return nullptr;
    return isakmp_payload_end(payload);
}

const uint8_t* ikev1_transform_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t phase,
                                             uint32_t doi, uint32_t protocol_id, uint32_t depth)
{
    (void)phase;
    (void)doi;
    (void)depth;
    if (!fixed_part_held(ctx, type, payload, 8))
        return isakmp_payload_end(payload);
    const isakmp_attribute_map* map = nullptr;
    if (protocol_id >= 1 && protocol_id <= 4) {
        const protocol_transforms& row = transforms_by_protocol[protocol_id];
        ctx->print(ctx, " #%u id=%s ", payload.p[4], value_name_string(row.id_names, "#%u", payload.p[5]));
        map = row.map;
    } else {
        ctx->print(ctx, " #%u id=%u ", payload.p[4], payload.p[5]);
    }
    return isakmp_transform_attributes_print(ctx, payload, map);
}

const uint8_t* ikev1_ke_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                      uint32_t, uint32_t)
{
    return length_and_data_print(ctx, type, payload, "key len");
}

const uint8_t* ikev1_hash_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                        uint32_t, uint32_t)
{
    return length_and_data_print(ctx, type, payload, "len");
}

const uint8_t* ikev1_cert_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                        uint32_t, uint32_t)
{
    ctx->print(ctx, "%s:", isakmp_payload_name(type));
    const pdu_span data = isakmp_payload_body(payload); // its encoding byte at least
    ctx->print(ctx, " len=%u type=%s", data.left, value_name_string(cert_encoding_names, "#%u", data.p[0]));
    if (!isakmp_verbose_hex_print(ctx, data.p, 0, data.left))
        return truncated(ctx, type);
    return isakmp_payload_end(payload);
}

const uint8_t* ikev1_nonce_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                         uint32_t, uint32_t)
{
    ctx->print(ctx, "%s:", isakmp_payload_name(type));
    const pdu_span nonce = isakmp_payload_body(payload);
    ctx->print(ctx, " n len=%u", nonce.left);
    if (ctx->options.verbose > 2) {
        ctx->print(ctx, " ");
        if (!isakmp_hex_print_checked(ctx, nonce.p, 0, nonce.left))
            return truncated(ctx, type);
    } else if (ctx->options.verbose == 2) {
        ctx->print(ctx, " ");
        if (!isakmp_data_excerpt_print(ctx, nonce))
            return truncated(ctx, type);
    }
    return isakmp_payload_end(payload);
}

const uint8_t* ikev1_id_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                      uint32_t, uint32_t)
{
    if (!fixed_part_held(ctx, type, payload, 8))
        return isakmp_payload_end(payload);
    const uint8_t id_type = payload.p[4];
    const uint8_t id_protocol = payload.p[5];
    ctx->print(ctx, " idtype=%s", value_name_string(id_type_names, "#%u", id_type));
    const char* protocol_name = ip_proto_short_name(id_protocol);
    if (!ctx->options.no_name_lookup && id_protocol != 0 && protocol_name != nullptr)
        ctx->print(ctx, " protoid=%s", protocol_name);
    else
        ctx->print(ctx, " protoid=%u", id_protocol);
    ctx->print(ctx, " port=%u", load_be_u16(payload.p + 6));
    pdu_span data = payload;
    (void)data.skip(8); // held above
    if (data.left == 0)
        return isakmp_payload_end(payload);
    if (id_address_print(ctx, id_type, data))
        return isakmp_payload_end(payload);
    ctx->print(ctx, " len=%u", data.left);
    (void)isakmp_verbose_hex_print(ctx, data.p, 0, data.left); // the data is captured
    return isakmp_payload_end(payload);
}

const uint8_t* ikev1_notify_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                          uint32_t, uint32_t)
{
    const uint8_t* p = payload.p;
    if (!fixed_part_held(ctx, type, payload, 12))
        return isakmp_payload_end(payload);
    const uint32_t notify_doi = load_be_u32(p + 4);
    const uint8_t protocol = p[8];
    const uint8_t spi_size = p[9];
    const uint16_t notify_type = load_be_u16(p + 10);
    if (notify_doi == doi_ipsec)
        ctx->print(ctx, " doi=ipsec proto=%s", isakmp_protocol_name(protocol));
    else
        ctx->print(ctx, " doi=%u proto=%u", notify_doi, protocol);
    ctx->print(ctx, " type=%s", notify_type_name(notify_doi, notify_type));
    const uint32_t data_offset = 12u + spi_size;
    pdu_span data_span = payload;
    if (!data_span.skip(data_offset))
        return short_payload(ctx, payload, data_offset);
    if (spi_size != 0) {
        ctx->print(ctx, " spi=");
        (void)isakmp_hex_print_checked(ctx, p, 12, spi_size); // captured with the payload
    }
    if (notify_doi != doi_ipsec)
        return p + data_offset;
    const uint8_t* end = isakmp_payload_end(payload);
    if (data_span.left == 0 && notify_type != notify_replay_status)
        return end;
    if (notify_type == notify_responder_lifetime) {
        ctx->print(ctx, " attrs=(");
        const uint8_t* stop = isakmp_attributes_print(ctx, data_span, &ikev1_ike_attribute_map);
        ctx->print(ctx, ")");
        if (stop == nullptr)
            return truncated(ctx, type);
    } else if (notify_type == notify_replay_status) {
        uint32_t replay;
        if (!data_span.read_be_u32(ctx, &replay))
            return short_payload(ctx, payload, data_offset + 4u);
        ctx->print(ctx, " status=(replay detection %sabled)", replay != 0 ? "en" : "dis");
    } else if (ctx->options.verbose > 3) {
        ctx->print(ctx, " data=(");
        (void)isakmp_hex_print_checked(ctx, data_span.p, 0, data_span.left); // captured with the payload
        ctx->print(ctx, ")");
    } else if (!isakmp_data_excerpt_print(ctx, data_span)) {
        return truncated(ctx, type);
    }
    return end;
}

const uint8_t* ikev1_delete_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t, uint32_t,
                                          uint32_t, uint32_t)
{
    const uint8_t* p = payload.p;
    if (!fixed_part_held(ctx, type, payload, 12))
        return isakmp_payload_end(payload);
    const uint32_t delete_doi = load_be_u32(p + 4);
    const uint8_t protocol = p[8];
    const uint8_t spi_size = p[9];
    const uint16_t spi_count = load_be_u16(p + 10);
    if (delete_doi == doi_ipsec)
        ctx->print(ctx, " doi=ipsec proto=%s", isakmp_protocol_name(protocol));
    else
        ctx->print(ctx, " doi=%u proto=%u", delete_doi, protocol);
    ctx->print(ctx, " spilen=%u nspi=%u", spi_size, spi_count);
    if (spi_size == 0)
        return p + 12;
    const uint64_t spis_end = 12u + uint64_t{spi_count} * spi_size;
    if (!payload.fits(spis_end))
        return short_payload(ctx, payload, spis_end);
    ctx->print(ctx, " spi=");
    for (uint32_t i = 0; i < spi_count; ++i) {
        if (i != 0)
            ctx->print(ctx, ",");
        (void)isakmp_hex_print_checked(ctx, p, 12 + i * spi_size, spi_size); // captured with the payload
    }
    return p + spis_end;
}
