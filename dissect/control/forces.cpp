// ForCES: the common header, the top-level TLV rules of each message type and
// the top-level TLVs. This printer checks the capture itself in several places
// and stops a branch with the truncation marker instead of unwinding.
#include "dissect/control/forces.h"
#include "dissect/control/forces_internal.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <array>

const value_name forces_tlv_names[] = {
    {0, "Invalid TLV"},
    {1, "REDIRECT TLV"},
    {0x10, "ASResult TLV"},
    {0x11, "ASTreason TLV"},
    {0x1000, "LFBselect TLV"},
    {0x110, "PATH-DATA TLV"},
    {0x111, "KEYINFO TLV"},
    {0x112, "FULLDATA TLV"},
    {0x113, "SPARSEDATA TLV"},
    {0x114, "RESULT TLV"},
    {0x115, "METADATA TLV"},
    {0x116, "REDIRECTDATA TLV"},
    {0, nullptr},
};

const value_name forces_tlv_error_names[] = {
    {1, "Invalid total length"}, {2, "xLV too short"}, {3, "xLV too long"}, {4, "data padding missing"}, {0, nullptr},
};

namespace
{

constexpr uint32_t forces_header_length = 24;
constexpr uint32_t forces_top_indent = 9;

using forces_top_tlv_printer = int (*)(dissect_context* ctx, pdu_span value, uint32_t operations, uint32_t indent);

struct forces_message_info {
    uint8_t type;
    const char* name;
    uint8_t tlv_rule;
    uint16_t operations;
    forces_top_tlv_printer printer;
};

// Top-level TLV rule bits; the high nibble is the most TLVs decoded.
constexpr uint32_t rule_none = 0x01;
constexpr uint32_t rule_zero_or_more = 0x02;
constexpr uint32_t rule_one_or_more = 0x04;

using forces_operation_printer = int (*)(dissect_context* ctx, pdu_span data, uint32_t encodings, uint32_t indent);

struct forces_operation_info {
    const char* name;
    uint32_t encodings;
    forces_operation_printer printer;
};

const value_name forces_ack_names[] = {
    {0, "NoACK"}, {1, "SuccessACK"}, {2, "FailureACK"}, {3, "AlwaysACK"}, {0, nullptr},
};
const value_name forces_em_names[] = {
    {0, "EMReserved"}, {1, "execute-all-or-none"}, {2, "execute-until-failure"}, {3, "continue-execute-on-failure"},
    {0, nullptr},
};
const value_name forces_at_names[] = {{0, "Standalone"}, {1, "2PCtransaction"}, {0, nullptr}};
const value_name forces_tp_names[] = {
    {0, "StartofTransaction"}, {1, "MiddleofTransaction"}, {2, "EndofTransaction"}, {3, "abort"}, {0, nullptr},
};
const value_name forces_lfb_class_names[] = {
    {0, "Invalid TLV"},
    {1, "FEObj LFB"},
    {2, "FEProtoObj LFB"},
    {0, nullptr},
};

const char* const forces_teardown_reasons[] = {
    "Normal Teardown", "Loss of Heartbeats", "Out of bandwidth", "Out of Memory", "Application Crash",
};
const char* const forces_assoc_results[] = {"Success ", "FE ID invalid ", "permission denied ", "Unknown "};

const char* forces_id_type_name(uint32_t id)
{
    if (id <= 0x3fffffff)
        return "FE";
    if (id <= 0x7fffffff)
        return "CE";
    if (id >= 0xc0000000 && id <= 0xffffffef)
        return "AllMulticast";
    switch (id) {
    case 0xfffffffd:
        return "AllCEsBroadcast";
    case 0xfffffffe:
        return "AllFEsBroadcast";
    case 0xffffffff:
        return "AllBroadcast";
    default:
        return "ForCESreserved";
    }
}

bool forces_message_type_valid(uint32_t type)
{
    return (type >= 1 && type <= 6) || type == 15 || (type >= 17 && type <= 20);
}

bool forces_op_valid(uint32_t operation, uint32_t mask)
{
    if (operation == 0)
        return false;
    if (operation <= 14)
        return (mask & (1u << (operation - 1))) != 0;
    return operation >= 0x8000;
}

int forces_invalid_optlv_print(dissect_context* ctx, pdu_span data, uint32_t, uint32_t indent)
{
    char indent_text[forces_indent_size];
    const char* s = forces_line_indent_string(indent_text, indent);
    if (ctx->options.verbose >= 3) {
        ctx->print(ctx, "%sData[", s + 1);
        print_hex_dump(ctx, s, data.p, data.left);
        ctx->print(ctx, "%s]\n", s);
    }
    return -1;
}

const forces_operation_info forces_optlv_types[] = {
    {"Invalid OPTLV", 0, forces_invalid_optlv_print},
    {" Set", 0x3, forces_pathdata_list_print},
    {" SetProp", 0x3, forces_pathdata_list_print},
    {" SetResp", 0x4, forces_pathdata_list_print},
    {" SetPropResp", 0x4, forces_pathdata_list_print},
    {" Del", 0, forces_pathdata_list_print},
    {" DelResp", 0x4, forces_pathdata_list_print},
    {" Get", 0, forces_pathdata_list_print},
    {" GetProp", 0, forces_pathdata_list_print},
    {" GetResp", 0x7, forces_pathdata_list_print},
    {" GetPropResp", 0x5, forces_pathdata_list_print},
    {" Report", 0x3, forces_pathdata_list_print},
    {.name = " Commit", .encodings = 0, .printer = nullptr},
    {" RCommit", 0x4, forces_rcommit_print},
    {.name = " RTRCOMP", .encodings = 0, .printer = nullptr},
};

const forces_operation_info& forces_optlv_lookup(uint32_t operation)
{
    return forces_optlv_types[operation <= 14 ? operation : 0];
}

int forces_optlv_print(dissect_context* ctx, uint16_t operation, uint16_t length, const pdu_span& data, uint32_t indent)
{
    const forces_operation_info& row = forces_optlv_lookup(operation);
    if (ctx->options.verbose >= 3)
        ctx->print(ctx, "%sOper TLV %s(0x%x) length %u\n", forces_indent_string(indent), row.name, operation, length);
    if (data.left >= 8)
        return row.printer != nullptr ? row.printer(ctx, data, row.encodings, indent + 1) : 0;
    ctx->print(ctx, "\t\tOper TLV %s(0x%x) length %u\n", row.name, operation, length);
    ctx->print(ctx, "\t\tTruncated data size %u minimum required %u\n", data.left, 8);
    return forces_invalid_optlv_print(ctx, data, row.encodings, indent);
}

int forces_lfb_select_print(dissect_context* ctx, pdu_span value, uint32_t operations, uint32_t indent)
{
    if (value.left <= 12) {
        ctx->print(ctx, "\n\t\ttruncated lfb selector: %u bytes missing! ", 12 - value.left);
        return -1;
    }
    uint32_t class_id;
    uint32_t instance;
    if (!value.has_or_mark(ctx, 8) || !value.read_be_u32(ctx, &class_id) || !value.read_be_u32(ctx, &instance))
        return -1;
    if (ctx->options.verbose >= 3)
        ctx->print(ctx, "\n%s%s(Classid %x) instance %x\n", forces_indent_string(indent),
                   value_name_string(forces_lfb_class_names, nullptr, class_id), class_id, instance);
    indent += 1;
    uint16_t operation;
    uint16_t length;
    pdu_span tlv;
    while (value.left != 0) {
        const pdu_span at = value;
        if (forces_tlv_take(ctx, value, &operation, &length, &tlv) != 0)
            break;
        if (forces_op_valid(operation, operations)) {
            forces_optlv_print(ctx, operation, length, forces_tlv_value(tlv, length), indent);
        } else {
            if (ctx->options.verbose < 3)
                ctx->print(ctx, "\n");
            ctx->print(ctx, "\t\tINValid oper-TLV type 0x%x length %u for this ForCES message\n", operation, length);
            // The dump runs from this TLV to the end of the list.
            forces_invalid_optlv_print(ctx, at, 0, indent);
        }
    }
    if (value.left != 0) {
        forces_messy_tail_print(ctx, "oper TLV", value);
        return -1;
    }
    return 0;
}

// The 4-byte code TLVs of the association messages.
struct forces_code_tlv {
    const char* short_name; // in the error texts
    uint32_t highest_code;
    const char* lead; // before the indent
    const char* const* names;
    uint32_t named; // codes past the names print `other`
    const char* other;
};

const forces_code_tlv forces_teardown_tlv = {
    "ASTresult", 255, "Teardown reason:\n", forces_teardown_reasons, 5, "Unknown Teardown reason"};
const forces_code_tlv forces_assoc_result_tlv = {"ASRresult", 3, "\n", forces_assoc_results, 4, nullptr};

int forces_code_tlv_print(dissect_context* ctx, const forces_code_tlv& kind, pdu_span value, uint32_t indent)
{
    uint32_t code;
    if (value.left != 4 || !value.read_be_u32(ctx, &code)) {
        ctx->print(ctx, "illegal %s-TLV: %u bytes!\n", kind.short_name, value.left);
        return -1;
    }
    if (code > kind.highest_code) {
        ctx->print(ctx, "illegal %s result code: %u!\n", kind.short_name, code);
        return -1;
    }
    if (ctx->options.verbose >= 3) {
        ctx->print(ctx, "%s%s", kind.lead, forces_indent_string(indent));
        ctx->print(ctx, "%s", code < kind.named ? kind.names[code] : kind.other);
        ctx->print(ctx, "(%x)\n%s", code, forces_indent_string(indent));
    }
    return 0;
}

int forces_teardown_print(dissect_context* ctx, pdu_span value, uint32_t, uint32_t indent)
{
    return forces_code_tlv_print(ctx, forces_teardown_tlv, value, indent);
}

int forces_assoc_response_print(dissect_context* ctx, pdu_span value, uint32_t, uint32_t indent)
{
    return forces_code_tlv_print(ctx, forces_assoc_result_tlv, value, indent);
}

void forces_metadata_ilv_print(dissect_context* ctx, const pdu_span& ilv, uint32_t length, uint32_t indent)
{
    // The ILV's header was asked of the capture as it was taken.
    ctx->print(ctx, "%sMetaID 0x%x length %u\n", forces_indent_string(indent), load_be_u32(ilv.p), length);
    if (ctx->options.verbose >= 3) {
        print_hex_dump(ctx, "\t\t[", ilv.p + forces_ilv_header_length, length - forces_ilv_header_length);
        ctx->print(ctx, " ]\n");
    }
}

void forces_metadata_print(dissect_context* ctx, pdu_span value, uint32_t indent)
{
    ctx->print(ctx, "\n%s METADATA length %u\n", forces_indent_string(indent), value.left);
    uint32_t length;
    pdu_span ilv;
    while (value.left != 0 && forces_ilv_take(ctx, value, &length, &ilv) == 0)
        forces_metadata_ilv_print(ctx, ilv, length, indent + 1);
}

void forces_redirect_data_print(dissect_context* ctx, const pdu_span& value, uint32_t indent)
{
    ctx->print(ctx, "\n%s Redirect Data length %u\n", forces_indent_string(indent), value.left);
    if (ctx->options.verbose >= 3) {
        ctx->print(ctx, "\t\t[");
        print_hex_dump(ctx, "\n\t\t", value.p, value.left);
        ctx->print(ctx, "\n\t\t]");
    }
}

int forces_redirect_print(dissect_context* ctx, pdu_span value, uint32_t, uint32_t indent)
{
    if (value.left <= 8) {
        ctx->print(ctx, "\n\t\ttruncated Redirect TLV: %u bytes missing! ", 8 - value.left);
        return -1;
    }
    indent += 1;
    uint16_t type;
    uint16_t length;
    pdu_span tlv;
    while (value.left != 0) {
        if (forces_tlv_take(ctx, value, &type, &length, &tlv) != 0) {
            ctx->print(ctx, "Bad Redirect data\n");
            break;
        }
        if (type == 0x115)
            forces_metadata_print(ctx, forces_tlv_value(tlv, length), indent);
        else if (type == 0x116)
            forces_redirect_data_print(ctx, forces_tlv_value(tlv, length), indent);
        else
            ctx->print(ctx, "Unknown REDIRECT TLV 0x%x len %u\n", type, length);
    }
    if (value.left != 0) {
        forces_messy_tail_print(ctx, "Redirect TLV", value);
        return -1;
    }
    return 0;
}

const forces_message_info forces_message_types[] = {
    {.type = 0, .name = "Invalid message", .tlv_rule = 0x01, .operations = 0, .printer = nullptr},
    {1, "Association Setup", 0x22, 0x0400, forces_lfb_select_print},
    {2, "Association TearDown", 0x14, 0, forces_teardown_print},
    {3, "Config", 0xf4, 0x2813, forces_lfb_select_print},
    {4, "Query", 0xf4, 0x00c0, forces_lfb_select_print},
    {5, "Event Notification", 0x14, 0x0400, forces_lfb_select_print},
    {6, "Packet Redirect", 0xf4, 0, forces_redirect_print},
    {.type = 15, .name = "HeartBeat", .tlv_rule = 0x01, .operations = 0, .printer = nullptr},
    {17, "Association Response", 0x14, 0, forces_assoc_response_print},
    {19, "Config Response", 0xf4, 0x102c, forces_lfb_select_print},
    {20, "Query Response", 0xf4, 0x0300, forces_lfb_select_print},
};

const forces_message_info& forces_message_lookup(uint32_t type)
{
    for (const forces_message_info& row : forces_message_types)
        if (row.type == type)
            return row;
    return forces_message_types[0];
}

int forces_top_tlvs_print(dissect_context* ctx, const uint8_t* message, uint32_t message_length,
                          const forces_message_info& row)
{
    pdu_span tlvs{message + forces_header_length, message_length - forces_header_length};
    const uint32_t rule = row.tlv_rule;
    if (tlvs.left > 4) {
        if (rule & rule_none) {
            ctx->print(ctx, "<0x%x>Illegal Top level TLV!\n", rule);
            return -1;
        }
    } else {
        if (rule & rule_zero_or_more)
            return 0;
        if (rule & rule_one_or_more) {
            ctx->print(ctx, "\tTop level TLV Data missing!\n");
            return -1;
        }
    }
    if (rule & rule_none)
        return 0;
    uint32_t count = rule >> 4;
    uint16_t type;
    uint16_t length;
    pdu_span tlv;
    while (tlvs.left != 0) {
        if (forces_tlv_take(ctx, tlvs, &type, &length, &tlv) != 0)
            break;
        if (!forces_top_tlv_type_valid(type)) {
            ctx->print(ctx, "\n\tInvalid ForCES Top TLV type=0x%x", type);
            return -1;
        }
        if (ctx->options.verbose >= 3)
            ctx->print(ctx, "\t%s, length %u (data length %u Bytes)",
                       value_name_string(forces_tlv_names, nullptr, type), length, length - forces_tlv_header_length);
        if (row.printer != nullptr &&
            row.printer(ctx, forces_tlv_value(tlv, length), row.operations, forces_top_indent) < 0)
            return -1;
        if (--count == 0)
            break;
    }
    if (tlvs.left != 0) {
        // The message's length is whole words, so a whole header is left here.
        ctx->print(ctx, "\tMess TopTLV header: min %u, total %u advertised %u ", 4, tlvs.left,
                   load_be_u16(tlvs.at(ctx, 2, 2)));
        return -1;
    }
    return 0;
}

void forces_header_flags_print(dissect_context* ctx, uint32_t flags)
{
    const uint32_t ack = flags >> 30 & 0x3;
    const uint32_t priority = flags >> 27 & 0x7;
    const uint32_t em = flags >> 22 & 0x3;
    const uint32_t at = flags >> 21 & 0x1;
    const uint32_t tp = flags >> 19 & 0x3;
    ctx->print(ctx, "\n\tForCES flags:\n\t  %s(0x%x), prio=%u, %s(0x%x),\n\t  %s(0x%x), %s(0x%x)\n",
               value_name_string(forces_ack_names, "ACKUnknown", ack), ack, priority,
               value_name_string(forces_em_names, "EMUnknown", em), em,
               value_name_string(forces_at_names, "ATUnknown", at), at,
               value_name_string(forces_tp_names, "TPUnknown", tp), tp);
    ctx->print(ctx, "\t  Extra flags: rsv(b5-7) 0x%x rsv(b13-31) 0x%x\n", flags >> 24 & 0x7, flags & 0x7ffff);
}

// The whole message as hex after a decoding error.
void forces_error_dump(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    print_hex_dump(ctx, "\n\t[", p, length);
    ctx->print(ctx, "\n\t]");
}

} // namespace

int forces_tlv_check(uint32_t tlv_length, uint32_t left)
{
    if (left < forces_tlv_header_length)
        return 1;
    if (tlv_length < forces_tlv_header_length)
        return 2;
    if (left < tlv_length)
        return 3;
    if (left < forces_padded(tlv_length))
        return 4;
    return 0;
}

// A header the list cuts short is not read from the bytes after it: its
// type and length are 0 then.
int forces_tlv_take(dissect_context* ctx, pdu_span& list, uint16_t* type, uint16_t* length, pdu_span* tlv)
{
    pdu_span at = list;
    const uint8_t* header = at.take(ctx, forces_tlv_header_length);
    *type = header != nullptr ? load_be_u16(header) : 0;
    *length = header != nullptr ? load_be_u16(header + 2) : 0;
    const int error = forces_tlv_check(*length, list.left);
    if (error == 0 && !list.sub(forces_padded(*length), tlv))
        return 4;
    return error;
}

pdu_span forces_tlv_value(pdu_span tlv, uint16_t length)
{
    pdu_span value{tlv.p, 0};
    // forces_tlv_take held the length between the header's and the TLV's.
    (void)(tlv.skip(forces_tlv_header_length) && tlv.sub(length - forces_tlv_header_length, &value));
    return value;
}

int forces_ilv_take(dissect_context* ctx, pdu_span& list, uint32_t* length, pdu_span* ilv)
{
    if (!list.has(ctx, forces_ilv_header_length))
        return 1;
    *length = load_be_u32(list.p + 4);
    if (*length < forces_ilv_header_length)
        return 2;
    if (list.left < *length)
        return 3;
    if (!list.sub(forces_padded(*length), ilv))
        return 4;
    return 0;
}

bool forces_top_tlv_type_valid(uint32_t type)
{
    return type == 0x0001 || type == 0x0010 || type == 0x0011 || (type >= 0x0110 && type <= 0x0116) || type == 0x1000;
}

// A header the list cuts short is invalid, not read from the bytes after it.
void forces_messy_tail_print(dissect_context* ctx, const char* what, const pdu_span& rest)
{
    if (!rest.has(ctx, forces_tlv_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    const uint16_t type = load_be_u16(rest.p);
    ctx->print(ctx, "\n\t\tMessy %s header, type (0x%x)\n\t\texcess of %u Bytes ", what, type,
               rest.left - load_be_u16(rest.p + 2));
}

// The indents are the ends of one run of blanks.
constexpr auto forces_blanks = [] {
    std::array<char, forces_indent_size> blanks{};
    for (size_t i = 0; i + 1 < blanks.size(); ++i)
        blanks[i] = ' ';
    return blanks;
}();

const char* forces_indent_string(uint32_t n)
{
    const size_t most = forces_indent_size - 1;
    return forces_blanks.data() + most - (n < most ? n : most);
}

const char* forces_line_indent_string(char (&buffer)[forces_indent_size], uint32_t n)
{
    const size_t length = n < forces_indent_size - 1 ? n : forces_indent_size - 1;
    memset(buffer, ' ', length);
    if (length > 0)
        buffer[0] = '\n';
    buffer[length] = '\0';
    return buffer;
}

void forces_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "forces";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (!field_available(ctx, p, forces_header_length)) {
        print_truncation_marker(ctx);
        return;
    }
    const uint8_t type = p[1];
    if (!forces_message_type_valid(type)) {
        ctx->print(ctx, "Invalid ForCES message type %u\n", type);
        forces_error_dump(ctx, p, length);
        return;
    }
    const uint32_t message_length = uint32_t{load_be_u16(p + 2)} * 4;
    const forces_message_info& row = forces_message_lookup(type);
    if (&row == &forces_message_types[0]) {
        ctx->print(ctx, "\n\tUnknown ForCES message type=0x%x", type);
        forces_error_dump(ctx, p, length);
        return;
    }
    ctx->print(ctx, "\n\tForCES %s ", row.name);
    // A chunk may hold only the start of the message, the rest coming in
    // later chunks; the message's length must not fall short of the chunk.
    pdu_span rest = pdu;
    pdu_span message;
    if (length < forces_header_length || message_length < forces_header_length || !rest.sub(message_length, &message) ||
        rest.left != 0) {
        ctx->print(ctx, "Illegal ForCES pkt len - min %u, total recvd %u, advertised %u ", forces_header_length, length,
                   message_length);
        forces_error_dump(ctx, p, length);
        return;
    }
    const uint32_t flags = load_be_u32(p + 20);
    if (ctx->options.verbose >= 1) {
        ctx->print(ctx, "\n\tForCES Version %u len %uB flags 0x%08x ", p[0] >> 4, message_length, flags);
        const uint32_t source = load_be_u32(p + 4);
        const uint32_t destination = load_be_u32(p + 8);
        ctx->print(ctx, "\n\tSrcID 0x%x(%s) DstID 0x%x(%s) Correlator 0x%lx", source, forces_id_type_name(source),
                   destination, forces_id_type_name(destination), static_cast<unsigned long>(load_be_u64(p + 12)));
    }
    if (ctx->options.verbose >= 2)
        forces_header_flags_print(ctx, flags);
    if (forces_top_tlvs_print(ctx, p, message_length, row) < 0) {
        forces_error_dump(ctx, p, message.left);
        return;
    }
    if (ctx->options.verbose >= 4) {
        ctx->print(ctx, "\n\t  Raw ForCES message\n\t [");
        print_hex_dump(ctx, "\n\t ", p, message.left);
        ctx->print(ctx, "\n\t ]");
    }
}
