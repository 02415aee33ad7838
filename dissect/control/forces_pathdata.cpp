// ForCES path data inside operation TLVs: paths of component IDs, table
// ranges and keys, and the content TLV each path carries.
#include "dissect/control/forces_internal.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

// Data encodings allowed by an operation, and what the path flags add.
constexpr uint32_t encoding_fulldata = 0x1;
constexpr uint32_t encoding_sparsedata = 0x2;
constexpr uint32_t encoding_result = 0x4;
constexpr uint32_t path_key_selected = 0x8;
constexpr uint32_t path_table_append = 0x10;
constexpr uint32_t path_table_range = 0x20;

constexpr uint16_t tlv_path_data = 0x110;
constexpr uint16_t tlv_key_info = 0x111;
constexpr uint16_t tlv_full_data = 0x112;
constexpr uint16_t tlv_sparse_data = 0x113;
constexpr uint16_t tlv_result = 0x114;

constexpr uint32_t path_selector_length = 12;

const value_name forces_result_names[] = {
    {0, "SUCCESS"},
    {1, "INVALID HEADER"},
    {2, "LENGTH MISMATCH"},
    {3, "VERSION MISMATCH"},
    {4, "INVALID DESTINATION PID"},
    {5, "LFB UNKNOWN"},
    {6, "LFB NOT FOUND"},
    {7, "LFB INSTANCE ID NOT FOUND"},
    {8, "INVALID PATH"},
    {9, "COMPONENT DOES NOT EXIST"},
    {10, "EXISTS ALREADY"},
    {11, "NOT FOUND"},
    {12, "READ ONLY"},
    {13, "INVALID ARRAY CREATION"},
    {14, "VALUE OUT OF RANGE"},
    {15, "CONTENTS TOO LONG"},
    {16, "INVALID PARAMETERS"},
    {17, "INVALID MESSAGE TYPE"},
    {18, "INVALID FLAGS"},
    {19, "INVALID TLV"},
    {20, "EVENT ERROR"},
    {21, "NOT SUPPORTED"},
    {22, "MEMORY ERROR"},
    {23, "INTERNAL ERROR"},
    {255, "UNSPECIFIED ERROR"},
    {0, nullptr},
};

int forces_pathdata_print(dissect_context* ctx, pdu_span path, uint32_t encodings, uint32_t indent);

// Takes the content TLV's header when it is captured and of the type
// expected; the TLV keeps its value and padding.
bool content_header_take(dissect_context* ctx, pdu_span& tlv, uint16_t type, const char* error)
{
    const uint8_t* header = tlv.take_or_mark(ctx, forces_tlv_header_length);
    if (header == nullptr)
        return false;
    if (load_be_u16(header) != type) {
        ctx->print(ctx, "%s", error);
        return false;
    }
    return true;
}

int forces_fulldata_print(dissect_context* ctx, pdu_span tlv, uint32_t, uint32_t indent)
{
    if (!content_header_take(ctx, tlv, tlv_full_data, "Error: expecting FULLDATA!\n"))
        return -1;
    if (ctx->options.verbose >= 3) {
        char indent_text[forces_indent_size];
        const char* s = forces_line_indent_string(indent_text, indent + 2);
        ctx->print(ctx, "%s[", s + 1);
        print_hex_dump(ctx, s, tlv.p, tlv.left);
        ctx->print(ctx, "\n%s]", s + 1);
    }
    return 0;
}

int forces_sparse_ilvs_print(dissect_context* ctx, pdu_span ilvs, uint32_t indent)
{
    if (ilvs.left < forces_ilv_header_length) {
        ctx->print(ctx, "Error: BAD SPARSEDATA-TLV!\n");
        return -1;
    }
    indent += 1;
    uint32_t length;
    pdu_span ilv;
    while (ilvs.left != 0) {
        char indent_text[forces_indent_size];
        const char* s = forces_line_indent_string(indent_text, indent);
        const int error = forces_ilv_take(ctx, ilvs, &length, &ilv);
        if (error != 0) {
            ctx->print(ctx, "Error: %s, rlen %u\n", value_name_string(forces_tlv_error_names, nullptr, error),
                       ilvs.left);
            return -1;
        }
        if (ctx->options.verbose >= 3) {
            // The ILV's header was asked of the capture as it was taken.
            ctx->print(ctx, "\n%s ILV: type %x length %u\n", s + 1, load_be_u32(ilv.p), length);
            print_hex_dump(ctx, "\t\t[", ilv.p + forces_ilv_header_length, length - forces_ilv_header_length);
        }
    }
    return 0;
}

int forces_sparsedata_print(dissect_context* ctx, pdu_span tlv, uint32_t, uint32_t indent)
{
    if (!content_header_take(ctx, tlv, tlv_sparse_data, "Error: expecting SPARSEDATA!\n"))
        return -1;
    return forces_sparse_ilvs_print(ctx, tlv, indent);
}

int forces_result_print(dissect_context* ctx, pdu_span tlv, uint32_t, uint32_t indent)
{
    if (tlv.left - forces_tlv_header_length != 4) {
        ctx->print(ctx, "illegal RESULT-TLV: %u bytes!\n", tlv.left - forces_tlv_header_length);
        return -1;
    }
    // The header was read as the TLV was taken; only the result is asked of the capture here.
    const uint8_t* result = tlv.skip(forces_tlv_header_length) ? tlv.take_or_mark(ctx, 4) : nullptr;
    if (result == nullptr)
        return -1;
    const uint8_t code = result[0];
    if (code > 23 && code != 255) {
        ctx->print(ctx, "illegal reserved result code: 0x%x!\n", code);
        return -1;
    }
    if (ctx->options.verbose >= 3)
        ctx->print(ctx, "%s  Result: %s (code 0x%x)\n", forces_indent_string(indent),
                   value_name_string(forces_result_names, nullptr, code), code);
    return 0;
}

int forces_keyinfo_print(dissect_context* ctx, pdu_span tlv, uint32_t encodings, uint32_t indent)
{
    // The key id and the key's header are held to the content TLV: what it
    // leaves out is invalid, not read from the next path.
    pdu_span keys = tlv;
    uint32_t key_id;
    if (!keys.skip(forces_tlv_header_length) || !keys.read_be_u32(ctx, &key_id)) {
        print_invalid_marker(ctx);
        return -1;
    }
    ctx->print(ctx, "%sKeyinfo: Key 0x%x\n", forces_indent_string(indent), key_id);
    const uint8_t* key_header = keys.p;
    if (!keys.has(ctx, forces_tlv_header_length)) {
        print_invalid_marker(ctx);
        return -1;
    }
    const uint16_t type = load_be_u16(key_header);
    const uint16_t key_length = load_be_u16(key_header + 2);
    // The key TLV is held to what follows the key id, not to the whole content.
    const int error = forces_tlv_check(key_length, keys.left);
    pdu_span key;
    if (error != 0 || !keys.sub(key_length, &key)) {
        ctx->print(ctx, "%s TLV type 0x%x len %u\n", value_name_string(forces_tlv_error_names, nullptr, error), type,
                   key_length);
        return -1;
    }
    return forces_fulldata_print(ctx, key, encodings, indent);
}

using forces_content_printer = int (*)(dissect_context* ctx, pdu_span tlv, uint32_t encodings, uint32_t indent);

struct forces_content_info {
    uint16_t type;
    const char* name;
    uint32_t encoding;
    forces_content_printer printer;
};

const forces_content_info forces_pathdata_content_types[] = {
    {tlv_key_info, "KEYINFO TLV", 0, forces_keyinfo_print},
    {tlv_full_data, "FULLDATA TLV", encoding_fulldata, forces_fulldata_print},
    {tlv_sparse_data, "SPARSEDATA TLV", encoding_sparsedata, forces_sparsedata_print},
    {tlv_result, "RESULT TLV", encoding_result, forces_result_print},
    {tlv_path_data, "Inner PATH-DATA TLV", 0, forces_pathdata_list_print},
};

const forces_content_info* forces_pathdata_content_lookup(uint32_t type)
{
    for (const forces_content_info& row : forces_pathdata_content_types)
        if (row.type == type)
            return &row;
    return nullptr;
}

// Warns only: the content is decoded whatever the operation allows.
void forces_data_encoding_check(dissect_context* ctx, uint32_t type, uint32_t encodings, uint32_t bit)
{
    if (type == tlv_path_data)
        return;
    if (encodings & path_key_selected) {
        if (type != tlv_key_info)
            ctx->print(ctx, "Based on flags expected KEYINFO TLV!\n");
    } else if ((encodings & bit) == 0) {
        ctx->print(ctx, "Illegal DATA encoding for type 0x%x programmed %x got %x\n", type, bit, encodings);
    }
}

// A content TLV of length 0 leaves the path's bytes, from the TLV on, to the
// list that follows it; any other bad content ends the path.
bool forces_bad_content(dissect_context* ctx, const pdu_span& rest, uint32_t tlv_length)
{
    if (tlv_length == 0)
        return true;
    print_hex_dump(ctx, "Bad Data val\n\t  [", rest.p, rest.left);
    ctx->print(ctx, "]\n");
    return false;
}

// The selectors and the content TLV of a path; false after an error.
// `rest` is left at what follows the content.
bool forces_pathdata_content_print(dissect_context* ctx, pdu_span& rest, uint32_t ids, uint32_t encodings,
                                   uint32_t indent)
{
    if ((encodings & path_table_append) && ctx->options.verbose >= 3)
        ctx->print(ctx, "%sTABLE APPEND\n", forces_indent_string(indent));
    for (uint32_t i = 1; i <= ids; ++i) {
        const uint8_t* id = rest.take_or_mark(ctx, 4);
        if (id == nullptr)
            return false;
        if (ctx->options.verbose >= 3)
            ctx->print(ctx, "%sID#%02u: %u\n", forces_indent_string(indent), i, load_be_u32(id));
    }
    if (encodings & path_table_range) {
        const uint8_t* range = rest.take(ctx, path_selector_length);
        if (range == nullptr) {
            ctx->print(ctx, "pathlength %u with key/range too short %u\n", rest.left, path_selector_length);
            return false;
        }
        if (ctx->options.verbose >= 3)
            ctx->print(ctx, "%sTable range: [%u,%u]\n", forces_indent_string(indent), load_be_u32(range + 4),
                       load_be_u32(range + 8));
    }
    if (encodings & path_key_selected) {
        // A key needs a whole selector's room, though only its first 8 bytes are read.
        const uint8_t* key = rest.fits(path_selector_length) ? rest.take(ctx, 8) : nullptr;
        if (key == nullptr) {
            ctx->print(ctx, "pathlength %u with key/range too short %u\n", rest.left, path_selector_length);
            return false;
        }
        const uint32_t key_length = load_be_u16(key + 6);
        if (key_length < forces_tlv_header_length) {
            ctx->print(ctx, "key content length %u < %u\n", key_length, forces_tlv_header_length);
            return false;
        }
        if (!rest.skip(key_length - forces_tlv_header_length)) {
            ctx->print(ctx, "key content too short\n");
            return false;
        }
    }
    if (rest.left == 0)
        return true;
    // A content header the path cuts short is not read from the bytes after it.
    if (!rest.fits(forces_tlv_header_length)) {
        print_invalid_marker(ctx);
        return false;
    }
    uint16_t type;
    uint16_t length;
    pdu_span tlv;
    const pdu_span at = rest;
    const int error = forces_tlv_take(ctx, rest, &type, &length, &tlv);
    if (error != 0) {
        ctx->print(ctx, "%s Outstanding bytes %u for TLV type 0x%x TLV len %u\n",
                   value_name_string(forces_tlv_error_names, nullptr, error), rest.left, type, length);
        return forces_bad_content(ctx, rest, length);
    }
    const uint32_t pad = tlv.left - length;
    const forces_content_info* row = forces_pathdata_content_lookup(type);
    if (row == nullptr) {
        ctx->print(ctx, "Invalid path data content type 0x%x len %u\n", type, length);
        rest = at;
        return forces_bad_content(ctx, rest, length);
    }
    if (ctx->options.verbose >= 3 && type != tlv_path_data) {
        const char* s = forces_indent_string(indent);
        if (pad != 0)
            ctx->print(ctx, "%s  %s (Length %u DataLen %u pad %u Bytes)\n", s, row->name, length,
                       length - forces_tlv_header_length, pad);
        else
            ctx->print(ctx, "%s  %s (Length %u DataLen %u Bytes)\n", s, row->name, length,
                       length - forces_tlv_header_length);
    }
    forces_data_encoding_check(ctx, type, encodings, row->encoding);
    return row->printer(ctx, tlv, encodings, indent + 2) != -1;
}

int forces_pathdata_print(dissect_context* ctx, pdu_span path, uint32_t encodings, uint32_t indent)
{
    uint16_t flags;
    uint16_t ids;
    // A path too short for its flags and count is malformed, not cut.
    if (!path.has_or_mark(ctx, 4, {.short_text = " (invalid)"}) || !path.read_be_u16(ctx, &flags) ||
        !path.read_be_u16(ctx, &ids))
        return -1;
    if (ctx->options.verbose >= 3)
        ctx->print(ctx, "\n%sPathdata: Flags 0x%x ID count %u\n", forces_indent_string(indent), flags, ids);
    if (flags & 0x1)
        encodings |= path_key_selected;
    if (flags & 0x2)
        encodings |= path_table_range;
    if (flags & 0x4)
        encodings |= path_table_append;
    if (!path.fits(4u * ids)) {
        ctx->print(ctx, "\t\t\ttruncated IDs expected %uB got %uB\n", 4u * ids, path.left);
        print_hex_dump(ctx, "\t\t\tID Data[", path.p, path.left);
        ctx->print(ctx, "]\n");
        return -1;
    }
    if ((encodings & path_table_range) && (encodings & path_key_selected)) {
        ctx->print(ctx, "\t\t\tIllegal to have both Table ranges and keys\n");
        return -1;
    }
    // A failed content leaves the path itself standing; what follows it is
    // another list of paths.
    if (forces_pathdata_content_print(ctx, path, ids, encodings, indent) && path.left > 0)
        return forces_pathdata_list_print(ctx, path, encodings, indent + 1);
    return 0;
}

int forces_pathdata_list_print_body(dissect_context* ctx, pdu_span list, uint32_t encodings, uint32_t indent)
{
    uint16_t type;
    uint16_t length;
    pdu_span tlv;
    while (list.left != 0) {
        if (forces_tlv_take(ctx, list, &type, &length, &tlv) != 0)
            break;
        if (ctx->options.verbose >= 3)
            ctx->print(ctx, "%s%s, length %u (data encapsulated %u Bytes)", forces_indent_string(indent),
                       value_name_string(forces_tlv_names, nullptr, type), length, length - forces_tlv_header_length);
        if (forces_pathdata_print(ctx, forces_tlv_value(tlv, length), encodings, indent + 1) < 0)
            return -1;
    }
    if (list.left != 0) {
        forces_messy_tail_print(ctx, "PATHDATA TLV", list);
        return -1;
    }
    return 0;
}

} // namespace

int forces_pathdata_list_print(dissect_context* ctx, pdu_span list, uint32_t encodings, uint32_t indent)
{
    // Paths nest through their content and through what follows it.
    return print_nested(ctx, [&] { return forces_pathdata_list_print_body(ctx, list, encodings, indent); });
}

int forces_rcommit_print(dissect_context* ctx, pdu_span data, uint32_t encodings, uint32_t indent)
{
    uint16_t type;
    uint16_t tlv_length;
    pdu_span tlv;
    const int error = forces_tlv_take(ctx, data, &type, &tlv_length, &tlv);
    ctx->print(ctx, "genoptlvprint - %s TLV type 0x%x len %u\n", value_name_string(forces_tlv_names, nullptr, type),
               type, tlv_length);
    if (error != 0) {
        ctx->print(ctx, "\t\t\tInvalid ForCES TLV type=%x", type);
        return -1;
    }
    if (!forces_top_tlv_type_valid(type)) {
        ctx->print(ctx, "%s TLV type 0x%x len %u\n", value_name_string(forces_tlv_error_names, nullptr, 0), type,
                   tlv_length);
        return -1;
    }
    if (ctx->options.verbose >= 3)
        ctx->print(ctx, "%s%s, length %u (data length %u Bytes)", forces_indent_string(indent),
                   value_name_string(forces_tlv_names, nullptr, type), tlv_length,
                   tlv_length - forces_tlv_header_length);
    return forces_pathdata_print(ctx, forces_tlv_value(tlv, tlv_length), encodings, indent + 1);
}
