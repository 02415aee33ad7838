// IPv4 (RFC 791): header checks, the -v summary with options, fragments,
// and the pseudo-header checksum the transports verify against.
#include "dissect/core/ip.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ip6.h"
#include "dissect/core/ip_demux.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/tables.h"

namespace
{

constexpr uint32_t ip_header_minimum = 20;

constexpr value_name ip_frag_flag_names[] = {
    {0x2000, "+"},
    {0x4000, "DF"},
    {0x8000, "rsvd"},
    {0, nullptr},
};

constexpr value_name ip_option_names[] = {
    {0, "EOL"},    {1, "NOP"},    {68, "timestamp"}, {130, "security"},  {7, "RR"},
    {137, "SSRR"}, {131, "LSRR"}, {148, "RA"},       {82, "traceroute"}, {0, nullptr},
};

enum ip_option : uint8_t {
    option_eol = 0,
    option_nop = 1,
    option_rr = 7,
    option_timestamp = 68,
    option_lsrr = 131,
    option_ssrr = 137,
    option_ra = 148,
};

constexpr uint16_t flag_more_fragments = 0x2000;
constexpr uint16_t fragment_offset_mask = 0x1fff;

bool prints_own_addresses(uint8_t protocol)
{
    return protocol == ip_protocol_tcp || protocol == ip_protocol_udp || protocol == ip_protocol_sctp ||
           protocol == ip_protocol_dccp;
}

// An option's printers get it whole and captured.
void print_ip_route_option(dissect_context* ctx, pdu_span option)
{
    const uint8_t* cp = option.p;
    const uint32_t length = option.left;
    if (length < 3) {
        ctx->print(ctx, " [bad length %u]", length);
        return;
    }
    if ((length + 1) & 3)
        ctx->print(ctx, " [bad length %u]", length);
    const uint32_t ptr = cp[2];
    if (ptr - 1 <= 2 || (ptr & 3) != 0 || ptr - 1 > length + 1)
        ctx->print(ctx, " [bad ptr %u]", ptr);
    // A slot the option's length cuts short (its length was called bad
    // above) is not read from the next option.
    (void)option.skip(3); // the length is at least 3, as just checked
    for (uint32_t offset = 3; const uint8_t* slot = option.take(ctx, 4); offset += 4) {
        ctx->print(ctx, " %s", ipaddr_string(ctx, slot));
        if (offset < ptr - 1)
            ctx->print(ctx, ",");
    }
}

void print_ip_timestamp_option(dissect_context* ctx, pdu_span option)
{
    const uint8_t* cp = option.p;
    const uint32_t length = option.left;
    if (length < 4) {
        ctx->print(ctx, "[bad length %u]", length);
        return;
    }
    ctx->print(ctx, " TS{");
    const uint32_t flags = cp[3] & 0x0f;
    const uint32_t entry_size = flags != 0 ? 8 : 4;
    if ((length - 4) % entry_size != 0)
        ctx->print(ctx, "[bad length %u]", length);
    const uint32_t pointer = cp[2] - 1u;
    if (pointer <= 3 || (pointer - 4) % entry_size != 0 || pointer > length + 1)
        ctx->print(ctx, "[bad ptr %u]", cp[2]);

    uint32_t offset = 0;
    switch (flags) {
    case 0:
        ctx->print(ctx, "TSONLY");
        break;
    case 1:
        ctx->print(ctx, "TS+ADDR");
        break;
    case 3:
        ctx->print(ctx, "PRESPEC");
        break;
    default:
        ctx->print(ctx, "[bad ts type %u]", flags);
        break;
    }
    if (flags == 0 || flags == 1 || flags == 3) {
        // An entry the option's length cuts short (its length was called
        // bad above) is not read from the next option.
        (void)option.skip(4); // the length is at least 4, as checked above
        for (offset = 4; const uint8_t* entry = option.take(ctx, entry_size); offset += entry_size)
            ctx->print(ctx, "%s%u@%s", pointer == offset ? " ^ " : " ", load_be_u32(entry + entry_size - 4),
                       entry_size == 8 ? ipaddr_string(ctx, entry) : "");
    }
    ctx->print(ctx, "%s", pointer == offset ? " ^ " : "");
    const uint32_t overflow = cp[3] >> 4;
    if (overflow != 0)
        ctx->print(ctx, " [%u hops not recorded]} ", overflow);
    else
        ctx->print(ctx, "}");
}

// The options to the end the header length declares, each asked of the
// capture whole before it prints. False where the capture ends first, inside
// an option or between two: the caller says so in IPv4's own words before
// the line ends with the marker, so the span is asked without one.
bool print_ip_options(dissect_context* ctx, pdu_span options)
{
    const char* separator = "";
    while (options.left > 0) {
        if (!options.available(ctx, 1))
            return false;
        ctx->print(ctx, "%s", separator);
        separator = ",";
        const uint8_t type = options.p[0];
        ctx->print(ctx, "%s", value_name_string(ip_option_names, "unknown %u", type));

        uint32_t option_length = 1;
        if (type != option_eol && type != option_nop) {
            // The length byte would lie past the options.
            if (!options.fits(2)) {
                print_invalid_marker(ctx);
                return true;
            }
            if (!options.available(ctx, 2))
                return false;
            option_length = options.p[1];
            if (option_length < 2) {
                ctx->print(ctx, " [bad length %u]", option_length);
                return true;
            }
        }
        pdu_span option;
        if (!options.sub(option_length, &option)) {
            ctx->print(ctx, " [bad length %u]", option_length);
            return true;
        }
        if (!option.available(ctx, option_length))
            return false;

        switch (type) {
        case option_eol:
            return true;
        case option_rr:
        case option_lsrr:
        case option_ssrr:
            print_ip_route_option(ctx, option);
            break;
        case option_timestamp:
            print_ip_timestamp_option(ctx, option);
            break;
        case option_ra:
            if (option_length < 4) {
                ctx->print(ctx, " [bad length %u]", option_length);
            } else if (uint16_t value = load_be_u16(option.p + 2); value != 0) {
                ctx->print(ctx, " value %u", value);
            }
            break;
        default:
            break;
        }
    }
    return true;
}

struct ip_datagram {
    const uint8_t* header;
    uint32_t header_length;
    uint32_t total_length; // what the datagram is taken to be
    uint32_t caller_length;
    bool presumed_tso;
    bool partial = false; // its end a partial carrier's, not its own
};

// Returns false when the header summary ended the datagram.
bool print_verbose_summary(dissect_context* ctx, const ip_datagram& d, uint16_t flags_offset, uint8_t protocol)
{
    const uint8_t* ip = d.header;
    // The fixed header is declared and captured whole.
    const uint8_t tos = ip[1];
    const uint8_t ttl = ip[8];
    const uint16_t id = load_be_u16(ip + 4);
    const uint16_t total = load_be_u16(ip + 2);
    static constexpr const char* ecn_texts[] = {"", ",ECT(1)", ",ECT(0)", ",CE"};
    char line[160];
    text_builder t(line);
    t.literal("(tos 0x").hex(tos, 1).string(ecn_texts[tos & 3]);
    if (ttl != 0)
        t.literal(", ttl ").decimal(ttl);
    t.literal(", id ").decimal(id);
    t.literal(", offset ").decimal((flags_offset & fragment_offset_mask) * 8u);
    t = append_flag_names(t.literal(", flags ["), ip_frag_flag_names, "none", flags_offset & 0xe000);
    t.literal("], proto ").string(value_name_string(ip_proto_names, "unknown", protocol));
    print_composed(ctx, line, t.literal(" (").decimal(protocol).character(')'));
    if (d.presumed_tso) {
        ctx->print(ctx, ", length %u [was 0, presumed TSO]", d.caller_length);
    } else {
        print_length_field(ctx, total);
    }

    bool option_cut = false;
    if (d.header_length != ip_header_minimum) {
        ctx->print(ctx, ", options (");
        if (!print_ip_options(ctx, {ip + ip_header_minimum, d.header_length - ip_header_minimum})) {
            ctx->print(ctx, " [truncated-option]");
            option_cut = true;
        }
        ctx->print(ctx, ")");
    }
    if (!ctx->options.no_checksum_verify && field_available(ctx, ip, d.header_length)) {
        const checksum_piece piece{ip, d.header_length};
        const uint16_t sum = internet_checksum(&piece, 1);
        if (sum != 0) {
            const uint16_t received = load_be_u16(ip + 10);
            ctx->print(ctx, ", bad cksum %x (->%x)!", received, internet_checksum_expected(received, sum));
        }
    }
    print_literal(ctx, ")\n    ");
    if (option_cut) {
        const char* source = ipaddr_string(ctx, ip + 12);
        const char* destination = ipaddr_string(ctx, ip + 16);
        print_endpoints(ctx, source, nullptr, destination, nullptr);
        print_cut_or_invalid(ctx, ip, d.header_length);
        return false;
    }
    return true;
}

// Everything after the snapshot end was lowered to the datagram; the fixed
// header is declared and captured whole, so its fields are loaded.
[[gnu::always_inline]] inline void print_datagram(dissect_context* ctx, const ip_datagram& d)
{
    const uint8_t* ip = d.header;
    const uint16_t flags_offset = load_be_u16(ip + 6);
    const uint8_t protocol = ip[9];
    if (ctx->options.verbose && !print_verbose_summary(ctx, d, flags_offset, protocol))
        return;

    if ((flags_offset & fragment_offset_mask) == 0) {
        if (!prints_own_addresses(protocol)) {
            const char* source = ipaddr_string(ctx, ip + 12);
            const char* destination = ipaddr_string(ctx, ip + 16);
            print_endpoints(ctx, source, nullptr, destination, nullptr);
        }
        // The header length was checked against the total length.
        pdu_span payload{ip, d.total_length, d.partial};
        if (!payload.available(ctx, d.header_length)) {
            ctx->print(ctx, " [remaining caplen(%u) < header length(%u)]", bytes_available_after(ctx, ip),
                       d.header_length);
            read_stop_unwind(ctx, ip, d.header_length);
        }
        (void)payload.skip(d.header_length); // within the total length, as checked
        const ip_carrier carrier{ip, ip + 12, ip + 16, 4, ip[8], protocol, (flags_offset & flag_more_fragments) != 0};
        ip_next_proto_print(ctx, payload, protocol, carrier);
        return;
    }

    // A later fragment: its payload cannot be decoded on its own.
    if (ctx->options.quiet > 1)
        return;
    const char* source = ipaddr_string(ctx, ip + 12);
    const char* destination = ipaddr_string(ctx, ip + 16);
    ctx->print(ctx, "%s > %s:", source, destination);
    const char* short_name = ip_proto_short_name(protocol);
    if (ctx->options.no_name_lookup || short_name == nullptr)
        ctx->print(ctx, " ip-proto-%u", protocol);
    else
        ctx->print(ctx, " %s", short_name);
}

// A datagram of no total length in a partial carrier: the carrier's end is
// not the datagram's, and nothing declares where it ends.
[[gnu::noinline]] void print_unbounded(dissect_context* ctx, const pdu_span& datagram, ip_datagram d)
{
    d.partial = true;
    if (datagram.has_or_mark(ctx, ip_header_minimum))
        print_datagram(ctx, d);
}

void ip_print_body(dissect_context* ctx, pdu_span datagram)
{
    ctx->protocol_name = "ip";
    if (!ctx->options.print_link_header)
        print_literal(ctx, "IP ");
    const uint8_t* p = datagram.p;
    const uint32_t length = datagram.left;
    if (!datagram.may_hold(ip_header_minimum)) {
        ctx->print(ctx, " [%s %u %s %zu]", "length", length, "<", size_t{ip_header_minimum});
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t first = *datagram.at(ctx, 0, 1);
    const uint32_t version = first >> 4;
    if (version != 4) {
        ctx->print(ctx, " [%s %u %s %u]", "version", version, "!=", 4u);
        print_invalid_marker(ctx);
        return;
    }
    ip_datagram d{p, (first & 0x0fu) * 4, 0, length, false};
    if (d.header_length < ip_header_minimum) {
        ctx->print(ctx, " [%s %u %s %zu]", "header length", d.header_length, "<", size_t{ip_header_minimum});
        print_invalid_marker(ctx);
        return;
    }
    d.total_length = load_be_u16(datagram.at(ctx, 2, 2));
    if (!datagram.may_hold(d.total_length)) {
        ctx->print(ctx, "[total length %u > length %u]", d.total_length, length);
        print_invalid_marker(ctx);
        ctx->print(ctx, " ");
    }
    if (d.total_length == 0) [[unlikely]] {
        // Segmentation offload on the capturing host leaves the field empty.
        d.total_length = length;
        d.presumed_tso = true;
        if (!datagram.ends_with_message())
            return print_unbounded(ctx, datagram, d);
    }
    if (d.total_length < d.header_length) {
        ctx->print(ctx, " [%s %u %s %u]", "total length", d.total_length, "<", d.header_length);
        print_invalid_marker(ctx);
        return;
    }
    // The fields above are read (a cut there unwinds) and the lengths
    // checked before the capture is asked for the whole fixed header.
    if (!datagram.has_or_mark(ctx, ip_header_minimum))
        return;
    // Link padding after the datagram is not the transport's to see.
    print_narrowed(ctx, p, d.total_length, [&] { print_datagram(ctx, d); });
}

} // namespace

void ip_print(dissect_context* ctx, pdu_span datagram)
{
    note_link_payload(ctx, datagram.p);
    print_nested(ctx, [&] { ip_print_body(ctx, datagram); });
}

void ipn_print(dissect_context* ctx, pdu_span datagram)
{
    ctx->protocol_name = "ipn";
    if (datagram.left == 0) {
        ctx->print(ctx, "truncated-ip %u", datagram.left);
        return;
    }
    if (!ip_by_version_print(ctx, datagram))
        ctx->print(ctx, "unknown ip %u", datagram.p[0] >> 4);
}

bool ip_by_version_print(dissect_context* ctx, pdu_span datagram)
{
    // An empty datagram is malformed whatever its version would have been.
    if (!datagram.has(ctx, 1)) {
        print_invalid_marker(ctx);
        return true;
    }
    switch (datagram.p[0] >> 4) {
    case 4:
        ip_print(ctx, datagram);
        return true;
    case 6:
        ip6_print(ctx, datagram);
        return true;
    default:
        return false;
    }
}

// Prints nothing, so it stops where an option is cut or malformed and the
// header's own destination stands: a transport sums its pseudo-header only
// over a payload captured whole, which the header comes before.
uint32_t ip_final_destination(dissect_context* ctx, const uint8_t* ip_header)
{
    const uint32_t header_length = (fetch_u8(ctx, ip_header) & 0x0fu) * 4;
    const uint32_t destination = fetch_host_u32(ctx, ip_header + 16);
    if (header_length <= ip_header_minimum)
        return destination;
    pdu_span options{ip_header + ip_header_minimum, header_length - ip_header_minimum};
    while (options.available(ctx, 1)) {
        const uint8_t* option = options.p;
        const uint8_t type = option[0];
        if (type == option_eol)
            break;
        uint32_t option_length = 1;
        if (type != option_nop) {
            if (!options.available(ctx, 2))
                break;
            option_length = option[1];
            if (option_length < 2 || !options.available(ctx, option_length))
                break;
            // The last hop of a source route is where the segment is going.
            if ((type == option_lsrr || type == option_ssrr) && option_length > 6)
                return load_host_u32(option + option_length - 4);
        }
        (void)options.skip(option_length); // option_length was checked by available() above
    }
    return destination;
}

uint16_t ip_pseudo_checksum(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* p, uint32_t length,
                            uint32_t covered_length, uint32_t protocol)
{
    uint8_t pseudo[12];
    fetch_copy(ctx, pseudo, ip_header + 12, 4);
    const uint32_t header_length = (fetch_u8(ctx, ip_header) & 0x0fu) * 4;
    const uint32_t destination =
        header_length == ip_header_minimum ? fetch_host_u32(ctx, ip_header + 16) : ip_final_destination(ctx, ip_header);
    memcpy(pseudo + 4, &destination, 4);
    pseudo[8] = 0;
    pseudo[9] = static_cast<uint8_t>(protocol);
    pseudo[10] = static_cast<uint8_t>(length >> 8);
    pseudo[11] = static_cast<uint8_t>(length);
    const checksum_piece pieces[2] = {{pseudo, 12}, {p, covered_length}};
    return internet_checksum(pieces, 2);
}
