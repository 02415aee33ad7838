// SNMP versions 1, 2c and 3 on one line: community or USM parameters, the
// PDU and its variable bindings, every field read through the BER reader.
#include "dissect/app/snmp.h"
#include "dissect/app/ber_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name snmp_version_names[] = {
    {0, "SNMPv1"}, {1, "SNMPv2c"}, {2, "SNMPv2u"}, {3, "SNMPv3"}, {0, nullptr},
};

constexpr value_name snmp_error_status_names[] = {
    {0, "noError"},
    {1, "tooBig"},
    {2, "noSuchName"},
    {3, "badValue"},
    {4, "readOnly"},
    {5, "genErr"},
    {6, "noAccess"},
    {7, "wrongType"},
    {8, "wrongLength"},
    {9, "wrongEncoding"},
    {10, "wrongValue"},
    {11, "noCreation"},
    {12, "inconsistentValue"},
    {13, "resourceUnavailable"},
    {14, "commitFailed"},
    {15, "undoFailed"},
    {16, "authorizationError"},
    {17, "notWritable"},
    {18, "inconsistentName"},
    {0, nullptr},
};

constexpr value_name snmp_generic_trap_names[] = {
    {0, "coldStart"},       {1, "warmStart"},          {2, "linkDown"}, {3, "linkUp"}, {4, "authenticationFailure"},
    {5, "egpNeighborLoss"}, {6, "enterpriseSpecific"}, {0, nullptr},
};

constexpr uint8_t snmp_default_community[] = {'g', 'a', 'd', 'f', 'l', 'y'};

enum snmp_pdu_type : uint16_t {
    GET_REQUEST = 0,
    GET_NEXT_REQUEST,
    GET_RESPONSE,
    SET_REQUEST,
    TRAP,
    GET_BULK,
    INFORM,
    V2TRAP,
    REPORT,
};

// Reads the next element of the span and steps past it. False when the
// reader failed (it printed why) or the element is not of the kind wanted
// (the message and the element are printed).
bool snmp_expect(dissect_context* ctx, pdu_span* r, ber_element* elem, ber_kind kind, const char* message)
{
    if (!ber_parse(ctx, r, elem))
        return false;
    if (elem->kind != kind) {
        print_string(ctx, message);
        ber_print(ctx, elem);
        return false;
    }
    return true;
}

// A sequence meant to fill the bytes given; a shorter one is noted with
// extra_format and read all the same.
bool snmp_expect_whole(dissect_context* ctx, pdu_span r, ber_element* elem, const char* message,
                       const char* extra_format)
{
    if (!snmp_expect(ctx, &r, elem, BE_SEQUENCE, message))
        return false;
    if (r.left > 0)
        ctx->print(ctx, extra_format, r.left);
    return true;
}

// "%d" between two short fixed texts, printed in one piece.
void snmp_signed_print(dissect_context* ctx, const char* before, int32_t value, const char* after)
{
    char text[40];
    print_composed(ctx, text, text_builder(text).string(before).signed_decimal(value).string(after));
}

bool is_get_kind(uint32_t type)
{
    return type == GET_REQUEST || type == GET_NEXT_REQUEST || type == GET_BULK;
}

// Request types whose error fields must be zero.
bool is_request_kind(uint32_t type)
{
    return type == GET_REQUEST || type == GET_NEXT_REQUEST || type == SET_REQUEST || type == INFORM || type == V2TRAP ||
           type == REPORT;
}

// An element read plain but not of the kind wanted: what snmp_expect prints
// for it, after the text.
[[gnu::noinline]] bool snmp_refuse_in_text(dissect_context* ctx, ber_text* text, const ber_element* elem,
                                           const char* message)
{
    text->flush();
    print_string(ctx, message);
    ber_print(ctx, elem);
    return false;
}

// snmp_expect for an element of a composed text: the text goes out first
// whenever the reader may print. Inlined: it reads most elements.
[[gnu::always_inline]] inline bool snmp_expect_in_text(dissect_context* ctx, ber_text* text, pdu_span* r,
                                                       ber_element* elem, ber_kind kind, const char* message)
{
    if (!ber_read_plain(ctx, r, elem)) {
        text->flush();
        return snmp_expect(ctx, r, elem, kind, message);
    }
    return elem->kind == kind || snmp_refuse_in_text(ctx, text, elem, message);
}

// Each binding, " name" or " name=value", composed in the text.
void snmp_varbinds_append(dissect_context* ctx, ber_text* text, uint32_t type, pdu_span list)
{
    while (list.left > 0) {
        ber_text_literal(text, " ");
        ber_element binding;
        if (!snmp_expect_in_text(ctx, text, &list, &binding, BE_SEQUENCE, "[!varbind]"))
            return;
        pdu_span b = ber_content(binding);
        ber_element name;
        if (!snmp_expect_in_text(ctx, text, &b, &name, BE_OID, "[objName!=OID]"))
            return;
        if (ber_append(ctx, text, &name) < 0)
            return;
        if (!is_get_kind(type))
            ber_text_literal(text, "=");
        // The value ends the binding: read from a copy, b need not move.
        ber_element value;
        pdu_span value_on = b;
        if (!ber_read_plain(ctx, &value_on, &value)) {
            text->flush();
            if (!ber_parse(ctx, &b, &value))
                return;
        }
        if (value.kind == BE_NULL)
            continue;
        if (is_get_kind(type))
            ber_text_literal(text, "[objVal!=NULL]");
        if (ber_append(ctx, text, &value) < 0)
            return;
    }
}

void snmp_varbind_list_print(dissect_context* ctx, uint32_t type, pdu_span list)
{
    ber_element elem;
    if (!snmp_expect_whole(ctx, list, &elem, "[!SEQ of varbind]", "[%u extra after SEQ of varbind]"))
        return;
    ber_text text{ctx};
    snmp_varbinds_append(ctx, &text, type, ber_content(elem));
    text.flush();
}

void snmp_common_pdu_print(dissect_context* ctx, uint32_t type, pdu_span r)
{
    ber_element elem;
    if (!snmp_expect(ctx, &r, &elem, BE_INTEGER, "[reqId!=INT]"))
        return;
    if (ctx->options.verbose)
        snmp_signed_print(ctx, "R=", elem.integer, " ");

    if (!snmp_expect(ctx, &r, &elem, BE_INTEGER, "[errorStatus!=INT]"))
        return;
    int32_t status = 0;
    if (is_request_kind(type)) {
        if (elem.integer != 0)
            ctx->print(ctx, "[errorStatus(%s)!=0]",
                       value_name_string(snmp_error_status_names, "err=%u", static_cast<uint32_t>(elem.integer)));
    } else if (type == GET_BULK) {
        snmp_signed_print(ctx, " N=", elem.integer, "");
    } else if (elem.integer != 0) {
        ctx->print(ctx, " %s",
                   value_name_string(snmp_error_status_names, "err=%u", static_cast<uint32_t>(elem.integer)));
        status = elem.integer;
    }

    if (!snmp_expect(ctx, &r, &elem, BE_INTEGER, "[errorIndex!=INT]"))
        return;
    if (is_request_kind(type)) {
        if (elem.integer != 0)
            ctx->print(ctx, "[errorIndex(%d)!=0]", elem.integer);
    } else if (type == GET_BULK) {
        snmp_signed_print(ctx, " M=", elem.integer, "");
    } else if (elem.integer != 0) {
        if (status != 0)
            snmp_signed_print(ctx, "@", elem.integer, "");
        else
            ctx->print(ctx, "[errorIndex(%d) w/o errorStatus]", elem.integer);
    } else if (status != 0) {
        print_literal(ctx, "[errorIndex==0]");
    }

    snmp_varbind_list_print(ctx, type, r);
}

void snmp_trap_pdu_print(dissect_context* ctx, pdu_span r)
{
    ber_element elem;
    print_literal(ctx, " ");
    if (!snmp_expect(ctx, &r, &elem, BE_OID, "[enterprise!=OID]"))
        return;
    if (ber_print(ctx, &elem) < 0)
        return;
    print_literal(ctx, " ");
    if (!snmp_expect(ctx, &r, &elem, BE_IPADDRESS, "[agent-addr!=INETADDR]"))
        return;
    if (ber_print(ctx, &elem) < 0)
        return;
    if (!snmp_expect(ctx, &r, &elem, BE_INTEGER, "[generic-trap!=INT]"))
        return;
    int32_t generic = elem.integer;
    ctx->print(ctx, " %s", value_name_string(snmp_generic_trap_names, "gt=%d", static_cast<uint32_t>(generic)));
    if (!snmp_expect(ctx, &r, &elem, BE_INTEGER, "[specific-trap!=INT]"))
        return;
    if (generic == 6)
        snmp_signed_print(ctx, " s=", elem.integer, "");
    else if (elem.integer != 0)
        ctx->print(ctx, "[specific-trap(%d)!=0]", elem.integer);
    print_literal(ctx, " ");
    if (!snmp_expect(ctx, &r, &elem, BE_UNSIGNED, "[time-stamp!=TIMETICKS]"))
        return;
    ber_print(ctx, &elem);
    snmp_varbind_list_print(ctx, TRAP, r);
}

void snmp_pdu_print(dissect_context* ctx, pdu_span r, int32_t version)
{
    ber_element pdu;
    if (!ber_parse(ctx, &r, &pdu))
        return;
    if (pdu.kind != BE_PDU) {
        print_literal(ctx, "[no PDU]");
        return;
    }
    if (r.left > 0)
        ctx->print(ctx, "[%u extra after PDU]", r.left);
    if (ctx->options.verbose)
        print_literal(ctx, "{ ");
    if (ber_print(ctx, &pdu) < 0)
        return;
    print_literal(ctx, " ");

    const uint32_t type = pdu.tag;
    if (version == 0 && (type == GET_BULK || type == INFORM || type == V2TRAP || type == REPORT)) {
        print_literal(ctx, "[v2 PDU in v1 message]");
        return;
    }
    if (version == 1 && type == TRAP) {
        print_literal(ctx, "[v1 PDU in v2 message]");
        return;
    }
    if (type == TRAP)
        snmp_trap_pdu_print(ctx, ber_content(pdu));
    else
        snmp_common_pdu_print(ctx, type, ber_content(pdu));
    if (ctx->options.verbose)
        print_literal(ctx, " } ");
}

void snmp_community_msg_print(dissect_context* ctx, pdu_span r, int32_t version)
{
    ber_element community;
    if (!snmp_expect(ctx, &r, &community, BE_STRING, "[comm!=STR]"))
        return;
    if (community.length != sizeof snmp_default_community ||
        memcmp(community.content, snmp_default_community, sizeof snmp_default_community) != 0) {
        print_literal(ctx, "C=");
        if (ber_print_string(ctx, &community) < 0)
            return;
        print_literal(ctx, " ");
    }
    snmp_pdu_print(ctx, r, version);
}

void snmp_usm_print(dissect_context* ctx, pdu_span outer)
{
    ber_element elem;
    if (!snmp_expect(ctx, &outer, &elem, BE_SEQUENCE, "[!usm]"))
        return;
    pdu_span r = ber_content(elem);
    if (!snmp_expect(ctx, &r, &elem, BE_STRING, "[msgAuthoritativeEngineID!=STR]"))
        return;
    if (!snmp_expect(ctx, &r, &elem, BE_INTEGER, "[msgAuthoritativeEngineBoots!=INT]"))
        return;
    if (ctx->options.verbose)
        snmp_signed_print(ctx, "B=", elem.integer, " ");
    if (!snmp_expect(ctx, &r, &elem, BE_INTEGER, "[msgAuthoritativeEngineTime!=INT]"))
        return;
    if (ctx->options.verbose)
        snmp_signed_print(ctx, "T=", elem.integer, " ");
    if (!snmp_expect(ctx, &r, &elem, BE_STRING, "[msgUserName!=STR]"))
        return;
    print_literal(ctx, "U=");
    if (ber_print_string(ctx, &elem) < 0)
        return;
    print_literal(ctx, " ");
    if (!snmp_expect(ctx, &r, &elem, BE_STRING, "[msgAuthenticationParameters!=STR]"))
        return;
    if (!snmp_expect(ctx, &r, &elem, BE_STRING, "[msgPrivacyParameters!=STR]"))
        return;
    if (r.left > 0)
        ctx->print(ctx, "[%u extra after usm SEQ]", r.left);
}

void snmp_scoped_pdu_print(dissect_context* ctx, pdu_span outer, int32_t version)
{
    ber_element elem;
    if (!snmp_expect(ctx, &outer, &elem, BE_SEQUENCE, "[!scoped PDU]"))
        return;
    pdu_span r = ber_content(elem);
    if (!snmp_expect(ctx, &r, &elem, BE_STRING, "[contextEngineID!=STR]"))
        return;
    print_literal(ctx, "E=");
    if (ber_print_octets(ctx, &elem) < 0)
        return;
    print_literal(ctx, " ");
    if (!snmp_expect(ctx, &r, &elem, BE_STRING, "[contextName!=STR]"))
        return;
    print_literal(ctx, "C=");
    if (ber_print_string(ctx, &elem) < 0)
        return;
    print_literal(ctx, " ");
    snmp_pdu_print(ctx, r, version);
}

bool snmp_flags_valid(uint8_t flags)
{
    // Privacy without authentication, and unknown bits, are refused.
    return flags == 0 || flags == 1 || flags == 3 || flags == 4 || flags == 5 || flags == 7;
}

void snmp_v3_msg_print(dissect_context* ctx, pdu_span msg)
{
    ber_element elem;
    if (!snmp_expect(ctx, &msg, &elem, BE_SEQUENCE, "[!message]"))
        return;
    if (ctx->options.verbose)
        print_literal(ctx, "{ ");

    pdu_span header = ber_content(elem);
    if (!snmp_expect(ctx, &header, &elem, BE_INTEGER, "[msgID!=INT]"))
        return;
    if (!snmp_expect(ctx, &header, &elem, BE_INTEGER, "[msgMaxSize!=INT]"))
        return;
    if (!snmp_expect(ctx, &header, &elem, BE_STRING, "[msgFlags!=STR]"))
        return;
    if (elem.length != 1) {
        ctx->print(ctx, "[msgFlags size %u]", elem.length);
        return;
    }
    uint8_t flags = elem.content[0];
    if (!snmp_flags_valid(flags)) {
        ctx->print(ctx, "[msgFlags=0x%02X]", flags);
        return;
    }
    ctx->print(ctx, "F=%s%s%s ", (flags & 0x01) ? "a" : "", (flags & 0x02) ? "p" : "", (flags & 0x04) ? "r" : "");
    if (!snmp_expect(ctx, &header, &elem, BE_INTEGER, "[msgSecurityModel!=INT]"))
        return;
    int32_t model = elem.integer;
    if (header.left > 0)
        ctx->print(ctx, "[%u extra after message SEQ]", header.left);
    if (ctx->options.verbose)
        print_literal(ctx, "} ");
    if (model != 3) {
        ctx->print(ctx, "[security model %d]", model);
        return;
    }
    if (ctx->options.verbose)
        print_literal(ctx, "{ USM ");

    if (!snmp_expect(ctx, &msg, &elem, BE_STRING, "[msgSecurityParameters!=STR]"))
        return;
    snmp_usm_print(ctx, ber_content(elem));
    if (ctx->options.verbose)
        print_literal(ctx, "} ");

    if (ctx->options.verbose)
        print_literal(ctx, "{ ScopedPDU ");
    snmp_scoped_pdu_print(ctx, msg, 3);
    if (ctx->options.verbose)
        print_literal(ctx, "} ");
}

} // namespace

void snmp_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "snmp";
    print_literal(ctx, " ");

    ber_element elem;
    if (!snmp_expect_whole(ctx, message, &elem, "[!init SEQ]", "[%u extra after iSEQ]"))
        return;
    pdu_span r = ber_content(elem);
    if (!snmp_expect(ctx, &r, &elem, BE_INTEGER, "[version!=INT]"))
        return;
    const int32_t version = elem.integer;
    if (version != 0 && version != 1 && version != 3) {
        ctx->print(ctx, "SNMP [version = %d]", version);
        return;
    }
    if (ctx->options.verbose) {
        print_literal(ctx, "{ ");
        print_string(ctx, value_name_string(snmp_version_names, nullptr, static_cast<uint32_t>(version)));
        print_char(ctx, ' ');
    }
    if (version == 3)
        snmp_v3_msg_print(ctx, r);
    else
        snmp_community_msg_print(ctx, r, version);
    if (ctx->options.verbose)
        print_literal(ctx, "} ");
}
