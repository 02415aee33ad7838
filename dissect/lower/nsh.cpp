// Network Service Header of service function chaining (RFC 8300).
#include "dissect/lower/nsh.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name nsh_flag_names[] = {{0x2, "O"}, {0, nullptr}};

constexpr value_name nsh_md_type_names[] = {
    {0, "reserved"}, {1, "1"}, {2, "2"}, {15, "experimental"}, {0, nullptr},
};

constexpr value_name nsh_next_protocol_names[] = {
    {1, "IPv4"}, {2, "IPv6"},           {3, "Ethernet"},       {4, "NSH"},
    {5, "MPLS"}, {254, "Experiment 1"}, {255, "Experiment 2"}, {0, nullptr},
};

struct next_protocol_row {
    uint8_t next_protocol;
    void (*print)(dissect_context* ctx, pdu_span pdu);
};

constexpr next_protocol_row next_protocol_rows[] = {
    {1, ip_print},
    {2, ip6_print},
    {3, print_pdu<inner_ether_print>},
};

constexpr uint32_t md_type_fixed = 1;
constexpr uint32_t md_type_tlvs = 2;
// Type 1 carries exactly four context words after the two header words.
constexpr uint32_t md_type_fixed_words = 6;

// The four context words are declared; each is asked of the capture as it prints.
void fixed_context_print(dissect_context* ctx, pdu_span metadata)
{
    for (uint32_t i = 0, word; i < 4 && metadata.read_be_u32(ctx, &word); ++i)
        ctx->print(ctx, "\n        Context[%02u]: 0x%08x", i, word);
}

// Walks the type-2 TLVs, whole words; false when a TLV claims more words
// than remain.
bool tlvs_print(dissect_context* ctx, pdu_span s)
{
    while (s.left > 0) {
        const uint8_t* header = s.take(ctx, 4);
        if (header == nullptr)
            return false;
        uint32_t tlv_class = load_be_u16(header);
        uint32_t tlv_type = header[2];
        uint32_t value_length = header[3] & 0x7f;
        ctx->print(ctx, "\n        TLV Class %u, Type %u, Len %u", tlv_class, tlv_type, value_length);
        pdu_span value;
        if (!s.sub((value_length + 3) / 4 * 4, &value)) {
            ctx->print(ctx, " (length too big)");
            return false;
        }
        if (value_length != 0) {
            ctx->print(ctx, "\n            Value: ");
            pdu_span bytes = value;
            uint8_t byte;
            for (uint32_t i = 0; i < value_length && bytes.read_u8(ctx, &byte); ++i)
                ctx->print(ctx, "%s%02x", i == 0 ? "0x" : ":", byte);
            // The padding is not shown, but it must be captured.
            field_require(ctx, value.p, value.left);
        }
    }
    return true;
}

} // namespace

void nsh_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "nsh";
    // The two base words are read whatever the length field says.
    pdu_span base_words = s;
    if (!base_words.fits(8)) {
        ctx->print(ctx, " (packet length %u < %u)", s.left, 8u);
        print_invalid_marker(ctx);
        return;
    }
    // Declared, as just asked: a take fails only by unwinding.
    uint32_t base = load_be_u32(base_words.take(ctx, 4));
    uint32_t version = base >> 30;
    uint32_t flags = (base >> 28) & 0x3;
    uint32_t ttl = (base >> 22) & 0x3f;
    uint32_t words = (base >> 16) & 0x3f;
    uint32_t md_type = (base >> 8) & 0xf;
    uint32_t next_protocol = base & 0xff;

    ctx->print(ctx, "NSH, ");
    if (ctx->options.verbose >= 2)
        ctx->print(ctx, "ver %u, ", version);
    if (version != 0)
        return;
    ctx->print(ctx, "flags [%s], ", flag_names_concat(nsh_flag_names, "none", flags));
    if (ctx->options.verbose >= 3) {
        ctx->print(ctx, "TTL %u, ", ttl);
        ctx->print(ctx, "length %u, ", words);
        ctx->print(ctx, "md type %s, ", value_name_string(nsh_md_type_names, "unknown (0x%02x)", md_type));
    }
    if (ctx->options.verbose >= 2)
        ctx->print(ctx, "next-protocol %s, ",
                   value_name_string(nsh_next_protocol_names, "unknown (0x%02x)", next_protocol));
    pdu_span headers;
    if (!s.sub(words * 4, &headers)) {
        ctx->print(ctx, " (too many headers for packet length %u)", s.left);
        print_invalid_marker(ctx);
        return;
    }
    uint32_t path = load_be_u32(base_words.take(ctx, 4));
    ctx->print(ctx, "service-path-id 0x%06x, ", path >> 8);
    ctx->print(ctx, "service-index 0x%x", path & 0xff);
    if (words < 2) {
        ctx->print(ctx, " (less than two headers)");
        print_invalid_marker(ctx);
        return;
    }
    // The metadata follows the two base words.
    pdu_span metadata = headers;
    (void)metadata.skip(8); // two words at least, as just asked
    if (ctx->options.verbose >= 3 && md_type == md_type_fixed) {
        if (words != md_type_fixed_words) {
            ctx->print(ctx, " (length for the MD type)");
            print_invalid_marker(ctx);
            return;
        }
        fixed_context_print(ctx, metadata);
    } else if (ctx->options.verbose >= 3 && md_type == md_type_tlvs) {
        if (!tlvs_print(ctx, metadata)) {
            print_invalid_marker(ctx);
            return;
        }
    } else {
        // Not shown, but it must be captured.
        field_require(ctx, metadata.p, metadata.left);
    }

    ctx->print(ctx, ctx->options.verbose ? "\n    " : ": ");
    print_nested(ctx, [&] { nsh_next_protocol_print(ctx, next_protocol, s); });
}

bool nsh_next_protocol_print(dissect_context* ctx, uint32_t next_protocol, pdu_span pdu)
{
    for (const next_protocol_row& row : next_protocol_rows) {
        if (row.next_protocol == next_protocol) {
            row.print(ctx, pdu);
            return true;
        }
    }
    ctx->print(ctx, "ERROR: unknown-next-protocol");
    return false;
}
