// DNS resource records: owner, class, TTL, type and the data of the types we
// know, with the EDNS pseudo-record and its options.
#include <cstring>

#include "dissect/app/dns_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/domain_name.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name edns_option_names[] = {
    {1, "LLQ"},      {2, "UL"},          {3, "NSID"},        {5, "DAU"},        {6, "DHU"},      {7, "N3U"},
    {8, "ECS"},      {9, "EXPIRE"},      {10, "COOKIE"},     {11, "KEEPALIVE"}, {12, "PADDING"}, {13, "CHAIN"},
    {14, "KEY-TAG"}, {16, "CLIENT-TAG"}, {17, "SERVER-TAG"}, {0, nullptr},
};

constexpr value_name dnssec_algorithm_names[] = {
    {0, "DELETE"},
    {1, "RSAMD5"},
    {2, "DH"},
    {3, "DS"},
    {5, "RSASHA1"},
    {6, "DSA-NSEC3-SHA1"},
    {7, "RSASHA1-NSEC3-SHA1"},
    {8, "RSASHA256"},
    {10, "RSASHA512"},
    {12, "ECC-GOST"},
    {13, "ECDSAP256SHA256"},
    {14, "ECDSAP384SHA384"},
    {15, "ED25519"},
    {16, "ED448"},
    {252, "INDIRECT"},
    {253, "PRIVATEDNS"},
    {254, "PRIVATEOID"},
    {0, nullptr},
};

constexpr value_name ds_digest_names[] = {
    {1, "SHA-1"}, {2, "SHA-256"}, {3, "GOST_R_34.11-94"}, {4, "SHA-384"}, {0, nullptr},
};

constexpr value_name nsec3_hash_names[] = {
    {1, "SHA-1"},
    {0, nullptr},
};

enum : uint16_t {
    dns_type_a = 1,
    dns_type_ns = 2,
    dns_type_cname = 5,
    dns_type_soa = 6,
    dns_type_ptr = 12,
    dns_type_mx = 15,
    dns_type_txt = 16,
    dns_type_aaaa = 28,
    dns_type_srv = 33,
    dns_type_a6 = 38,
    dns_type_dname = 39,
    dns_type_opt = 41,
    dns_type_tsig = 250,
    dns_type_uri = 256,
};

enum : uint16_t {
    edns_dau = 5,
    edns_dhu = 6,
    edns_n3u = 7,
    edns_ecs = 8,
    edns_expire = 9,
    edns_cookie = 10,
    edns_keepalive = 11,
    edns_padding = 12,
    edns_chain = 13,
    edns_key_tag = 14,
};

void dns_edns_client_subnet_print(dissect_context* ctx, pdu_span data)
{
    uint16_t family;
    uint8_t source_byte, scope_byte;
    if (!data.read_be_u16(ctx, &family) || !data.read_u8(ctx, &source_byte) || !data.read_u8(ctx, &scope_byte)) {
        print_invalid_marker(ctx);
        return;
    }
    uint32_t source = source_byte;
    uint32_t scope = scope_byte;
    uint32_t bits;
    if (family == 1)
        bits = 32;
    else if (family == 2)
        bits = 128;
    else {
        print_invalid_marker(ctx);
        return;
    }
    uint32_t address_bytes = data.left;
    if (address_bytes > bits / 8 || source > bits || scope > bits || (source + 7) / 8 != address_bytes) {
        print_invalid_marker(ctx);
        return;
    }
    uint8_t address[16] = {};
    memcpy(address, data.p, address_bytes);
    char text[64];
    const char* shown =
        family == 1 ? ipv4_addr_to_text(address, text, sizeof text) : ipv6_addr_to_text(address, text, sizeof text);
    ctx->print(ctx, "%s/%d/%d", shown, static_cast<int>(source), static_cast<int>(scope));
}

void edns_names_print(dissect_context* ctx, const value_name* table, const uint8_t* data, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        ctx->print(ctx, "%s%s", i != 0 ? " " : "", value_name_string(table, "Alg_%u", data[i]));
}

void edns_hex_print(dissect_context* ctx, const uint8_t* data, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        ctx->print(ctx, "%02x", data[i]);
}

// The option data is captured whole before the printers below run.
void edns_option_data_print(dissect_context* ctx, uint16_t code, pdu_span option)
{
    const uint8_t* data = option.p;
    const uint32_t length = option.left;
    switch (code) {
    case edns_dau:
        edns_names_print(ctx, dnssec_algorithm_names, data, length);
        break;
    case edns_dhu:
        edns_names_print(ctx, ds_digest_names, data, length);
        break;
    case edns_n3u:
        edns_names_print(ctx, nsec3_hash_names, data, length);
        break;
    case edns_ecs:
        dns_edns_client_subnet_print(ctx, option);
        break;
    case edns_expire:
        if (length == 4)
            ctx->print(ctx, "%u sec", load_be_u32(data));
        else
            print_invalid_marker(ctx);
        break;
    case edns_cookie:
        if (length == 8 || (length >= 16 && length <= 40)) {
            for (uint32_t i = 0; i < length; ++i)
                ctx->print(ctx, "%s%02x", i == 8 ? " " : "", data[i]);
        } else {
            print_invalid_marker(ctx);
        }
        break;
    case edns_keepalive:
        if (length == 2)
            ctx->print(ctx, "%0.1f sec", load_be_u16(data) / 10.0);
        else
            print_invalid_marker(ctx);
        break;
    case edns_padding:
        ctx->print(ctx, "(%u)", length);
        break;
    case edns_chain:
        // The option's end as the base: any compression pointer is refused.
        // A name running past the option is not read on.
        if (!domain_name_within(ctx, data, data + length))
            print_invalid_marker(ctx);
        else
            domain_name_print(ctx, data, data + length);
        break;
    case edns_key_tag: {
        if (length % 2 != 0) {
            print_invalid_marker(ctx);
            break;
        }
        const char* separator = "";
        for (uint16_t tag; option.read_be_u16(ctx, &tag); separator = " ")
            ctx->print(ctx, "%s%u", separator, tag);
        break;
    }
    default:
        edns_hex_print(ctx, data, length);
        break;
    }
}

// s is the rest of the record's data, captured whole; an option that crosses
// the record's end is invalid, and ends the walk.
bool dns_edns_option_print(dissect_context* ctx, pdu_span& s)
{
    uint16_t code;
    if (!s.read_be_u16(ctx, &code))
        return false;
    ctx->print(ctx, "%s", value_name_string(edns_option_names, "Opt%u", code));
    uint16_t length;
    pdu_span option;
    if (!s.read_be_u16(ctx, &length) || !s.sub(length, &option))
        return false;
    if (length != 0) {
        ctx->print(ctx, " ");
        edns_option_data_print(ctx, code, option);
    }
    return true;
}

// Prints " " and the name at p; the position after it, or null.
const uint8_t* dns_name_field_print(dissect_context* ctx, const uint8_t* p, const uint8_t* msg)
{
    ctx->print(ctx, " ");
    return domain_name_print(ctx, p, msg);
}

// Each rdata printer gets the data, captured whole, and the message; false
// when a name fails. Names may point anywhere in the message, but none
// starts past the data, and nothing after a name is read past it.
struct dns_rdata {
    pdu_span data;
    const uint8_t* end;
    const uint8_t* msg;
    uint16_t dns_class;
    uint16_t edns_flags;
};

// A name is held to the record's data: one whose labels run past it prints
// " (invalid)" in their place rather than labels of the next record.
bool name_runs_past(dissect_context* ctx, const dns_rdata& r, const uint8_t* name)
{
    if (domain_name_within(ctx, name, r.end))
        return false;
    print_invalid_marker(ctx);
    return true;
}

// Data too short for what its type holds up to `wanted` bytes prints as a
// short URI record does; the walk goes on after the record.
bool too_short(dissect_context* ctx, const dns_rdata& r, uint64_t wanted)
{
    ctx->print(ctx, " len %u is too short (< %u)", r.data.left, static_cast<uint32_t>(wanted));
    return true;
}

// The data from q, the end of a name inside it, on; none when the name ran
// past the data.
pdu_span rest_after(const dns_rdata& r, const uint8_t* q)
{
    return q <= r.end ? pdu_span{q, static_cast<uint32_t>(r.end - q)} : pdu_span{r.end, 0};
}

uint64_t offset_of(const dns_rdata& r, const uint8_t* q)
{
    return static_cast<uint64_t>(q - r.data.p);
}

bool rdata_a_print(dissect_context* ctx, const dns_rdata& r)
{
    pdu_span s = r.data;
    const uint8_t* address = s.take(ctx, 4);
    if (address == nullptr)
        return too_short(ctx, r, 4);
    char text[20];
    print_composed(ctx, text, text_builder(text).character(' ').string(intoa(load_host_u32(address))));
    return true;
}

bool rdata_name_print(dissect_context* ctx, const dns_rdata& r)
{
    if (r.data.left == 0)
        return too_short(ctx, r, 1);
    if (name_runs_past(ctx, r, r.data.p))
        return true;
    return dns_name_field_print(ctx, r.data.p, r.msg) != nullptr;
}

bool rdata_soa_print(dissect_context* ctx, const dns_rdata& r)
{
    if (ctx->options.verbose == 0)
        return true;
    if (r.data.left == 0)
        return too_short(ctx, r, 1);
    if (name_runs_past(ctx, r, r.data.p))
        return true;
    const uint8_t* p = dns_name_field_print(ctx, r.data.p, r.msg);
    if (p == nullptr)
        return false;
    if (rest_after(r, p).left == 0)
        return too_short(ctx, r, offset_of(r, p) + 1);
    if (name_runs_past(ctx, r, p))
        return true;
    p = dns_name_field_print(ctx, p, r.msg);
    if (p == nullptr)
        return false;
    pdu_span rest = rest_after(r, p);
    const uint8_t* values = rest.take(ctx, 20);
    if (values == nullptr)
        return too_short(ctx, r, offset_of(r, p) + 20);
    for (int i = 0; i < 5; ++i)
        ctx->print(ctx, " %u", load_be_u32(values + 4 * i));
    return true;
}

bool rdata_mx_print(dissect_context* ctx, const dns_rdata& r)
{
    pdu_span s = r.data;
    uint16_t preference;
    if (!s.read_be_u16(ctx, &preference) || s.left == 0)
        return too_short(ctx, r, 3);
    if (name_runs_past(ctx, r, s.p))
        return true;
    ctx->print(ctx, " ");
    if (domain_name_print(ctx, s.p, r.msg) == nullptr)
        return false;
    ctx->print(ctx, " %u", preference);
    return true;
}

bool rdata_txt_print(dissect_context* ctx, const dns_rdata& r)
{
    pdu_span s = r.data;
    uint8_t length;
    pdu_span text;
    while (s.read_u8(ctx, &length)) {
        if (!s.sub(length, &text))
            return too_short(ctx, r, offset_of(r, s.p) + length);
        ctx->print(ctx, " \"");
        (void)print_packet_text_captured(ctx, text.p, text.left); // captured with the record
        ctx->print(ctx, "\"");
    }
    return true;
}

bool rdata_aaaa_print(dissect_context* ctx, const dns_rdata& r)
{
    pdu_span s = r.data;
    const uint8_t* address = s.take(ctx, 16);
    if (address == nullptr)
        return too_short(ctx, r, 16);
    char text[64];
    // Room for the longest address: the conversion cannot fail here.
    text[0] = ' ';
    ipv6_addr_to_text(address, text + 1, sizeof text - 1);
    print_string(ctx, text);
    return true;
}

bool rdata_srv_print(dissect_context* ctx, const dns_rdata& r)
{
    pdu_span s = r.data;
    const uint8_t* fixed = s.take(ctx, 6);
    if (fixed == nullptr || s.left == 0)
        return too_short(ctx, r, 7);
    if (name_runs_past(ctx, r, s.p))
        return true;
    ctx->print(ctx, " ");
    if (domain_name_print(ctx, s.p, r.msg) == nullptr)
        return false;
    ctx->print(ctx, ":%u %u %u", load_be_u16(fixed + 4), load_be_u16(fixed), load_be_u16(fixed + 2));
    return true;
}

bool rdata_a6_print(dissect_context* ctx, const dns_rdata& r)
{
    pdu_span s = r.data;
    uint8_t prefix_byte;
    if (!s.read_u8(ctx, &prefix_byte))
        return too_short(ctx, r, 1);
    uint32_t prefix_length = prefix_byte;
    if (prefix_length > 128) {
        ctx->print(ctx, " %u(bad plen)", prefix_length);
        return true;
    }
    uint32_t prefix_bytes = prefix_length / 8;
    const uint8_t* suffix = s.take(ctx, 16 - prefix_bytes);
    if (suffix == nullptr || (prefix_length != 0 && s.left == 0))
        return too_short(ctx, r, 1 + (16 - prefix_bytes) + (prefix_length != 0 ? 1 : 0));
    if (prefix_length < 128) {
        uint8_t address[16] = {};
        memcpy(address + prefix_bytes, suffix, 16 - prefix_bytes);
        char text[64];
        ctx->print(ctx, " %u %s", prefix_length, ipv6_addr_to_text(address, text, sizeof text));
    }
    if (prefix_length != 0 && !name_runs_past(ctx, r, s.p) && dns_name_field_print(ctx, s.p, r.msg) == nullptr)
        return false;
    return true;
}

bool rdata_opt_print(dissect_context* ctx, const dns_rdata& r)
{
    ctx->print(ctx, " UDPsize=%u", r.dns_class);
    if (r.edns_flags & 0x8000)
        ctx->print(ctx, " DO");
    pdu_span s = r.data;
    if (s.left == 0)
        return true;
    ctx->print(ctx, " [");
    while (s.left > 0) {
        if (!dns_edns_option_print(ctx, s)) {
            print_invalid_marker(ctx);
            break;
        }
        if (s.left != 0)
            ctx->print(ctx, ",");
    }
    ctx->print(ctx, "]");
    return true;
}

bool rdata_tsig_print(dissect_context* ctx, const dns_rdata& r)
{
    if (ctx->options.verbose == 0)
        return true;
    if (r.data.left == 0)
        return too_short(ctx, r, 1);
    if (name_runs_past(ctx, r, r.data.p))
        return true;
    const uint8_t* p = dns_name_field_print(ctx, r.data.p, r.msg);
    if (p == nullptr)
        return false;
    pdu_span s = rest_after(r, p);
    const uint64_t name_end = offset_of(r, p);
    uint16_t fudge, mac_size, original_id, error, other_length;
    // The time signed is skipped.
    if (!s.skip(6) || !s.read_be_u16(ctx, &fudge))
        return too_short(ctx, r, name_end + 8);
    ctx->print(ctx, " fudge=%u", fudge);
    if (!s.read_be_u16(ctx, &mac_size))
        return too_short(ctx, r, name_end + 10);
    ctx->print(ctx, " maclen=%u", mac_size);
    if (!s.skip(mac_size) || !s.read_be_u16(ctx, &original_id))
        return too_short(ctx, r, name_end + 12 + mac_size);
    ctx->print(ctx, " origid=%u", original_id);
    if (!s.read_be_u16(ctx, &error))
        return too_short(ctx, r, name_end + 14 + mac_size);
    ctx->print(ctx, " error=%u", error);
    if (!s.read_be_u16(ctx, &other_length))
        return too_short(ctx, r, name_end + 16 + mac_size);
    ctx->print(ctx, " otherlen=%u", other_length);
    return true;
}

bool rdata_uri_print(dissect_context* ctx, const dns_rdata& r)
{
    pdu_span uri = r.data;
    const uint8_t* fixed = uri.take(ctx, 4);
    if (fixed == nullptr)
        return too_short(ctx, r, 4);
    ctx->print(ctx, " %u %u ", load_be_u16(fixed), load_be_u16(fixed + 2));
    return print_packet_text_captured(ctx, uri.p, uri.left);
}

struct dns_rdata_row {
    uint16_t type;
    bool (*print)(dissect_context* ctx, const dns_rdata& r);
};

constexpr dns_rdata_row dns_rdata_rows[] = {
    {dns_type_a, rdata_a_print},       {dns_type_ns, rdata_name_print},    {dns_type_cname, rdata_name_print},
    {dns_type_ptr, rdata_name_print},  {dns_type_dname, rdata_name_print}, {dns_type_soa, rdata_soa_print},
    {dns_type_mx, rdata_mx_print},     {dns_type_txt, rdata_txt_print},    {dns_type_aaaa, rdata_aaaa_print},
    {dns_type_srv, rdata_srv_print},   {dns_type_a6, rdata_a6_print},      {dns_type_opt, rdata_opt_print},
    {dns_type_tsig, rdata_tsig_print}, {dns_type_uri, rdata_uri_print},
};

// A record that stops early: the marker where the capture lacks its bytes,
// " (invalid)" where every declared byte is there.
const uint8_t* record_cut(dissect_context* ctx)
{
    print_truncation_marker(ctx);
    return nullptr;
}

// A record that crosses the message's end is malformed.
const uint8_t* record_invalid(dissect_context* ctx)
{
    print_invalid_marker(ctx);
    return nullptr;
}

} // namespace

const uint8_t* dns_rr_print(dissect_context* ctx, const uint8_t* p, pdu_span message, bool is_mdns)
{
    const uint8_t* msg = message.p;
    const uint8_t* fixed;
    if (ctx->options.verbose >= 1) {
        print_char(ctx, ' ');
        fixed = domain_name_print(ctx, p, msg);
        if (fixed == nullptr)
            return record_cut(ctx);
    } else {
        bool cut;
        fixed = dns_name_skip(ctx, p, &cut);
        if (fixed == nullptr) {
            // An owner name whose labels run past the message is malformed,
            // one the capture cut inside the message is cut; a label of no
            // known type ends the section quietly.
            const pdu_span record = message_from(message, p);
            if (record.left != 0 && record.available(ctx, record.left) && !domain_name_within(ctx, p, p + record.left))
                return record_invalid(ctx);
            if (cut && record.left != 0)
                return record_cut(ctx);
            return step_or_capture_end(ctx, fixed, 10);
        }
    }
    // The fixed part and the data are held to the message's end; names may
    // point anywhere before it.
    pdu_span rest = message_from(message, fixed);
    if (!rest.fits(10))
        return record_invalid(ctx);
    if (!rest.available(ctx, 10))
        return record_cut(ctx);
    (void)rest.skip(10); // captured: checked above

    uint16_t type = load_be_u16(fixed);
    uint16_t class_field = load_be_u16(fixed + 2);
    uint16_t dns_class = is_mdns ? class_field & 0x7fff : class_field;
    if (dns_class != 1 && type != dns_type_opt)
        ctx->print(ctx, " %s", value_name_string(dns_class_names, "(Class %u)", dns_class));
    if (is_mdns && (class_field & 0x8000))
        ctx->print(ctx, " (Cache flush)");

    uint16_t edns_flags = 0;
    if (type == dns_type_opt) {
        edns_flags = load_be_u16(fixed + 6);
    } else if (ctx->options.verbose >= 3) {
        ctx->print(ctx, " [");
        print_relative_time(ctx, load_be_u32(fixed + 4));
        ctx->print(ctx, "]");
    }
    uint16_t data_length = load_be_u16(fixed + 8);
    char text[160];
    text_builder t(text);
    print_composed(ctx, text, t.character(' ').string(value_name_string(dns_type_names, "Type%u", type)));
    pdu_span data;
    if (!rest.fits(data_length))
        return record_invalid(ctx);
    if (!rest.sub(data_length, &data) || !data.available(ctx, data_length))
        return record_cut(ctx);

    dns_rdata r{data, data.p + data_length, msg, dns_class, edns_flags};
    // Dynamic updates delete records with no data (class ANY or NONE): an
    // empty record is whole and shows nothing. OPT shows what its fixed part
    // holds.
    if (data_length == 0 && type != dns_type_opt)
        return r.end;
    for (const dns_rdata_row& row : dns_rdata_rows)
        if (row.type == type) {
            if (!row.print(ctx, r))
                return record_cut(ctx);
            break;
        }
    return r.end;
}
