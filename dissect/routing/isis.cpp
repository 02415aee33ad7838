// IS-IS (ISO 10589): the common header, the PDU-type headers and the TLV walk.
#include "dissect/routing/isis.h"
#include "capture/registries/isis_pdu_types.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/clnp.h"
#include "dissect/routing/osi_internal.h"

namespace
{

constexpr value_name isis_pdu_type_names[] = {
#define ISIS_PDU_TYPE(identifier, number, name) {(number), (name)},
#include "capture/registries/isis_pdu_types.def"
    {0, nullptr},
};

constexpr value_name isis_circuit_type_names[] = {
    {1, "Level 1 only"},
    {2, "Level 2 only"},
    {3, "Level 1, Level 2"},
    {0, nullptr},
};

constexpr value_name isis_lsp_is_type_names[] = {
    {0, "Unused 0x0 (invalid)"}, {1, "L1 IS"}, {2, "Unused 0x2 (invalid)"}, {3, "L2 IS"}, {0, nullptr},
};

// The metrics an attached LSP's router reaches other areas by.
constexpr value_name isis_lsp_att_names[] = {
    {0x08, "default "}, {0x10, "delay "}, {0x20, "expense "}, {0x40, "error "}, {0, nullptr},
};

constexpr uint32_t common_header_length = 8;

// The PDU-type header printers: one summary line without -v, the header
// lines with it. `h` is the PDU-type header, `pdu_length` its length field.
void lan_hello_summary(dissect_context* ctx, const uint8_t* h, uint32_t length)
{
    char id_text[isis_id_text_size];
    ctx->print(ctx, ", src-id %s", isis_id_string(ctx, h + 1, 6, id_text));
    ctx->print(ctx, ", lan-id %s, prio %u", isis_id_string(ctx, h + 12, 7, id_text), h[11]);
    ctx->print(ctx, ", length %u", length);
}

void lan_hello_details(dissect_context* ctx, const uint8_t* h)
{
    char id_text[isis_id_text_size];
    ctx->print(ctx, "\n\t  source-id: %s,  holding time: %us, Flags: [%s]", isis_id_string(ctx, h + 1, 6, id_text),
               load_be_u16(h + 7), value_name_string(isis_circuit_type_names, "unknown circuit type 0x%02x", h[0]));
    ctx->print(ctx, "\n\t  lan-id:    %s, Priority: %u, PDU length: %u", isis_id_string(ctx, h + 12, 7, id_text),
               h[11] & 0x7f, load_be_u16(h + 9));
}

void p2p_hello_summary(dissect_context* ctx, const uint8_t* h, uint32_t length)
{
    char id_text[isis_id_text_size];
    ctx->print(ctx, ", src-id %s", isis_id_string(ctx, h + 1, 6, id_text));
    ctx->print(ctx, ", length %u", length);
}

void p2p_hello_details(dissect_context* ctx, const uint8_t* h)
{
    char id_text[isis_id_text_size];
    ctx->print(ctx, "\n\t  source-id: %s, holding time: %us, Flags: [%s]", isis_id_string(ctx, h + 1, 6, id_text),
               load_be_u16(h + 7), value_name_string(isis_circuit_type_names, "unknown circuit type 0x%02x", h[0]));
    ctx->print(ctx, "\n\t  circuit-id: 0x%02x, PDU length: %u", h[11], load_be_u16(h + 9));
}

void lsp_summary(dissect_context* ctx, const uint8_t* h, uint32_t length)
{
    char id_text[isis_id_text_size];
    ctx->print(ctx, ", lsp-id %s, seq 0x%08x, lifetime %5us", isis_id_string(ctx, h + 4, 8, id_text),
               load_be_u32(h + 12), load_be_u16(h + 2));
    ctx->print(ctx, ", length %u", length);
}

void csnp_psnp_summary(dissect_context* ctx, const uint8_t* h, uint32_t length)
{
    char id_text[isis_id_text_size];
    ctx->print(ctx, ", src-id %s", isis_id_string(ctx, h + 2, 7, id_text));
    ctx->print(ctx, ", length %u", length);
}

void csnp_details(dissect_context* ctx, const uint8_t* h)
{
    char id_text[isis_id_text_size];
    ctx->print(ctx, "\n\t  source-id:    %s, PDU length: %u", isis_id_string(ctx, h + 2, 7, id_text), load_be_u16(h));
    ctx->print(ctx, "\n\t  start lsp-id: %s", isis_id_string(ctx, h + 9, 8, id_text));
    ctx->print(ctx, "\n\t  end lsp-id:   %s", isis_id_string(ctx, h + 17, 8, id_text));
}

void psnp_details(dissect_context* ctx, const uint8_t* h)
{
    char id_text[isis_id_text_size];
    ctx->print(ctx, "\n\t  source-id:    %s, PDU length: %u", isis_id_string(ctx, h + 2, 7, id_text), load_be_u16(h));
}

// "%5u": at least five columns, blanks in front.
text_builder& append_decimal_width5(text_builder& t, uint16_t value)
{
    const size_t blanks = value < 10 ? 4 : value < 100 ? 3 : value < 1000 ? 2 : value < 10000 ? 1 : 0;
    return t.text("    ", blanks).decimal(value);
}

// The LSP checksum covers the PDU from the LSP ID on.
void lsp_details(dissect_context* ctx, const uint8_t* h, uint32_t length)
{
    const uint16_t checksum = load_be_u16(h + 16);
    char text[256];
    text_builder t(text);
    t = isis_id_append(ctx, t.literal("\n\t  lsp-id: "), h + 4, 8);
    t.literal(", seq: 0x").hex(load_be_u32(h + 12), 8);
    append_decimal_width5(t.literal(", lifetime: "), load_be_u16(h + 2)).literal("s");
    print_composed(ctx, text, t.literal("\n\t  chksum: 0x").hex(checksum, 4));
    const uint32_t before_lsp_id = common_header_length + 4;
    osi_checksum_verdict_print(ctx, h + 4, checksum, 12, length > before_lsp_id ? length - before_lsp_id : 0);
    const uint8_t type_block = h[18];
    t = text_builder(text);
    t.literal(", PDU length: ").decimal(load_be_u16(h)).literal(", Flags: [ ");
    if (type_block & 0x04)
        t.literal("Overload bit set, ");
    if (type_block & 0x78)
        t.string(flag_names_concat(isis_lsp_att_names, "", type_block)).literal("ATT bit set, ");
    if (type_block & 0x80)
        t.literal("P bit set, ");
    t.string(value_name_string(isis_lsp_is_type_names, "Unknown(0x%x)", type_block & 0x03));
    print_composed(ctx, text, t.literal(" ]"));
}

enum class header_kind { lan_hello, p2p_hello, lsp, csnp, psnp };

struct isis_pdu_row {
    uint8_t type;
    header_kind kind;
    uint32_t fixed_length;
    uint16_t pdu_length_offset; // of the PDU length field in the PDU-type header
    uint32_t summary_end;       // the summary line reads the PDU's bytes up to here
};

constexpr isis_pdu_row isis_pdu_rows[] = {
    {isis_pdu_type_l1_lan_hello, header_kind::lan_hello, 27, 9, 27},
    {isis_pdu_type_l2_lan_hello, header_kind::lan_hello, 27, 9, 27},
    {isis_pdu_type_p2p_hello, header_kind::p2p_hello, 20, 9, 15},
    {isis_pdu_type_l1_lsp, header_kind::lsp, 27, 0, 24},
    {isis_pdu_type_l2_lsp, header_kind::lsp, 27, 0, 24},
    {isis_pdu_type_l1_csnp, header_kind::csnp, 33, 0, 17},
    {isis_pdu_type_l2_csnp, header_kind::csnp, 33, 0, 17},
    {isis_pdu_type_l1_psnp, header_kind::psnp, 17, 0, 17},
    {isis_pdu_type_l2_psnp, header_kind::psnp, 17, 0, 17},
};

const isis_pdu_row* find_pdu_row(uint8_t type)
{
    for (const isis_pdu_row& row : isis_pdu_rows)
        if (row.type == type)
            return &row;
    return nullptr;
}

void summary_print(dissect_context* ctx, header_kind kind, const uint8_t* h, uint32_t length)
{
    switch (kind) {
    case header_kind::lan_hello:
        lan_hello_summary(ctx, h, length);
        break;
    case header_kind::p2p_hello:
        p2p_hello_summary(ctx, h, length);
        break;
    case header_kind::lsp:
        lsp_summary(ctx, h, length);
        break;
    case header_kind::csnp:
    case header_kind::psnp:
        csnp_psnp_summary(ctx, h, length);
        break;
    }
}

void details_print(dissect_context* ctx, header_kind kind, const uint8_t* h, uint32_t length)
{
    switch (kind) {
    case header_kind::lan_hello:
        lan_hello_details(ctx, h);
        break;
    case header_kind::p2p_hello:
        p2p_hello_details(ctx, h);
        break;
    case header_kind::lsp:
        lsp_details(ctx, h, length);
        break;
    case header_kind::csnp:
        csnp_details(ctx, h);
        break;
    case header_kind::psnp:
        psnp_details(ctx, h);
        break;
    }
}

// A header or TLV that runs past the PDU's length ends it as invalid, however
// much of the PDU the capture holds.
constexpr span_stop past_pdu_end{.short_text = " (invalid)"};

// 1 when the walk ended normally or with a marker, 0 when the PDU is rejected.
bool tlv_walk(dissect_context* ctx, pdu_span tlvs, const isis_pdu_scope& pdu)
{
    while (tlvs.left > 0) {
        const uint8_t* header = tlvs.take_or_mark(ctx, 2, past_pdu_end);
        if (header == nullptr)
            return true;
        const uint8_t code = header[0];
        const uint8_t length = header[1];
        // "\n\t    %s TLV #%u, length: %u", one per TLV: composed whole.
        char text[192];
        const std::string_view name = isis_tlv_name(code);
        text_builder t(text);
        t.literal("\n\t    ").text(name.data(), name.size()).literal(" TLV #").decimal(code);
        print_composed(ctx, text, t.literal(", length: ").decimal(length));
        pdu_span value;
        if (!tlvs.sub(length, &value)) {
            print_invalid_marker(ctx);
            return true;
        }
        const uint8_t* p = value.p;
        const isis_tlv_printer decoder = isis_tlv_decoder(code);
        isis_tlv_result result = isis_tlv_result::done;
        if (decoder != nullptr)
            result = decoder(ctx, code, value, pdu);
        else if (ctx->options.verbose == 1 && !print_unknown_data(ctx, p, "\n\t\t", length))
            result = isis_tlv_result::rejected;
        switch (result) {
        case isis_tlv_result::done:
            break;
        case isis_tlv_result::truncated:
            print_truncation_marker(ctx);
            return true;
        case isis_tlv_result::rejected:
            return false;
        case isis_tlv_result::ended:
            return true;
        }
        if (ctx->options.verbose > 1 && !print_unknown_data(ctx, p, "\n\t      ", length))
            return false;
    }
    return true;
}

// The header checks; false after printing why the PDU is refused.
bool common_header_accepted(dissect_context* ctx, const uint8_t* pdu, uint32_t length)
{
    const uint8_t li = pdu[1];
    const uint8_t id_length = pdu[3];
    const uint8_t max_areas = pdu[7];
    if (pdu[2] != 1) {
        ctx->print(ctx, "version %u packet not supported", pdu[2]);
        return false;
    }
    if (id_length != 6 && id_length != 0) {
        ctx->print(ctx, "system ID length of %u is not supported", id_length);
        return false;
    }
    if (pdu[5] != 1) {
        ctx->print(ctx, "version %u packet not supported", pdu[5]);
        return false;
    }
    if (length < li) {
        ctx->print(ctx, "fixed header length %u > packet length %u", li, length);
        return false;
    }
    if (li < common_header_length) {
        ctx->print(ctx, "fixed header length %u < minimum header size %u", li, common_header_length);
        return false;
    }
    if (max_areas == 255) {
        ctx->print(ctx, "bad packet -- 255 areas");
        return false;
    }
    return true;
}

uint32_t effective_id_length(uint8_t id_length)
{
    return id_length == 0 ? 6 : id_length == 255 ? 0 : id_length;
}

} // namespace

text_builder isis_id_append(dissect_context* ctx, text_builder t, const uint8_t* p, uint32_t length)
{
    const uint32_t system_bytes = length < 6 ? length : 6;
    field_require(ctx, p, length < 7 ? system_bytes : length == 8 ? 8 : 7);
    for (uint32_t i = 0; i < system_bytes; ++i) {
        t.hex_byte(p[i]);
        if (i == 1 || i == 3)
            t.character('.');
    }
    if (length >= 7)
        t.character('.').hex_byte(p[6]);
    if (length == 8)
        t.character('-').hex_byte(p[7]);
    return t;
}

const char* isis_id_string(dissect_context* ctx, const uint8_t* p, uint32_t length, char (&buffer)[isis_id_text_size])
{
    isis_id_append(ctx, text_builder(buffer), p, length).character('\0');
    return buffer;
}

int isis_print(dissect_context* ctx, pdu_span whole)
{
    ctx->protocol_name = "isis";
    pdu_span s = whole;
    // A PDU shorter than its headers is malformed.
    const uint8_t* pdu = s.take_or_mark(ctx, common_header_length, past_pdu_end);
    if (pdu == nullptr)
        return 1;
    if (!ctx->options.print_link_header)
        print_literal(ctx, "IS-IS");
    if (!common_header_accepted(ctx, pdu, whole.left))
        return 0;
    const uint32_t id_length = effective_id_length(pdu[3]);
    if (id_length != 6) {
        ctx->print(ctx, "bad packet -- illegal sys-ID length (%u)", id_length);
        return 0;
    }
    const uint8_t li = pdu[1];
    const uint8_t type = pdu[4];
    const uint8_t max_areas = pdu[7];
    if (ctx->options.verbose < 1) {
        ctx->print(ctx, "%s%s", osi_link_prefix(ctx),
                   value_name_string(isis_pdu_type_names, "unknown PDU-Type %u", type));
    } else {
        // Composed: the formatter costs a tenth more on a run of LSPs.
        char text[sizeof ", length 4294967295\n\t, hlen: 255, v: 255, pdu-v: 255, sys-id-len: 4294967295 (255), "
                         "max-area: 4294967295 (255)" +
                  longest_value_text(isis_pdu_type_names, "unknown, type %u")];
        text_builder t(text);
        t.string(osi_link_prefix(ctx)).literal("length ").decimal(whole.left);
        t.literal("\n\t").string(value_name_string(isis_pdu_type_names, "unknown, type %u", type));
        t.literal(", hlen: ").decimal(li).literal(", v: ").decimal(pdu[2]).literal(", pdu-v: ").decimal(pdu[5]);
        t.literal(", sys-id-len: ").decimal(id_length).literal(" (").decimal(pdu[3]);
        t.literal("), max-area: ").decimal(max_areas == 0 ? 3u : max_areas).literal(" (").decimal(max_areas);
        print_composed(ctx, text, t.character(')'));
        if (ctx->options.verbose > 1 && !print_unknown_data(ctx, pdu, "\n\t", common_header_length))
            return 0;
    }

    const isis_pdu_row* row = find_pdu_row(type);
    if (row == nullptr) {
        if (ctx->options.verbose < 1) {
            ctx->print(ctx, ", length %u", whole.left);
            return 1;
        }
        print_unknown_data(ctx, s.p, "\n\t  ", s.left);
        return 0;
    }
    if (li != row->fixed_length) {
        ctx->print(ctx, "%s bogus fixed header length %u should be %zu", row->kind == header_kind::psnp ? "-" : ",", li,
                   size_t{row->fixed_length});
        return 0;
    }
    const uint32_t type_header_length = row->fixed_length - common_header_length;
    const uint8_t* h = s.take_or_mark(ctx, type_header_length, past_pdu_end);
    if (h == nullptr)
        return 1;
    // The PDU length field may trim the PDU, never extend it.
    const uint16_t pdu_length = load_be_u16(h + row->pdu_length_offset);
    pdu_span declared = whole;
    if (pdu_length < whole.left)
        declared = {whole.p, pdu_length};
    if (ctx->options.verbose < 1) {
        // No summary field is read past the PDU's own length.
        if (!declared.fits(row->summary_end)) {
            ctx->print(ctx, " [packet length %u < %zu]", declared.left, size_t{row->fixed_length});
            print_invalid_marker(ctx);
            return 1;
        }
        summary_print(ctx, row->kind, h, whole.left);
        return 1;
    }
    // The header lines come before the check of the PDU length against the
    // fixed header, which follows them: that order is the output, so they
    // are read from the received bytes.
    details_print(ctx, row->kind, h, declared.left);
    if (ctx->options.verbose > 1 && !print_unknown_data(ctx, h, "\n\t  ", type_header_length))
        return 0;
    pdu_span tlvs = declared;
    if (!tlvs.skip(row->fixed_length)) {
        ctx->print(ctx, " [packet length %u < %zu]", declared.left, size_t{row->fixed_length});
        print_invalid_marker(ctx);
        return 1;
    }
    return tlv_walk(ctx, tlvs, {declared, h});
}
