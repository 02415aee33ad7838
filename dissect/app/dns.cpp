// DNS messages over UDP, TCP and multicast DNS: the header as short marks,
// the section counts, the questions and the record sections.
#include "dissect/app/dns.h"
#include "dissect/app/dns_internal.h"
#include "dissect/core/domain_name.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

#include <algorithm>
#include <cstdio>

constexpr value_name dns_type_names[] = {
    {1, "A"},      {2, "NS"},      {3, "MD"},          {4, "MF"},     {5, "CNAME"},     {6, "SOA"},
    {7, "MB"},     {8, "MG"},      {9, "MR"},          {10, "NULL"},  {11, "WKS"},      {12, "PTR"},
    {13, "HINFO"}, {14, "MINFO"},  {15, "MX"},         {16, "TXT"},   {17, "RP"},       {18, "AFSDB"},
    {19, "X25"},   {20, "ISDN"},   {21, "RT"},         {22, "NSAP"},  {23, "NSAP_PTR"}, {24, "SIG"},
    {25, "KEY"},   {26, "PX"},     {27, "GPOS"},       {28, "AAAA"},  {29, "LOC"},      {30, "NXT"},
    {31, "EID"},   {32, "NIMLOC"}, {33, "SRV"},        {34, "ATMA"},  {35, "NAPTR"},    {36, "KX"},
    {37, "CERT"},  {38, "A6"},     {39, "DNAME"},      {40, "SINK"},  {41, "OPT"},      {42, "APL"},
    {43, "DS"},    {44, "SSHFP"},  {45, "IPSECKEY"},   {46, "RRSIG"}, {47, "NSEC"},     {48, "DNSKEY"},
    {49, "DHCID"}, {50, "NSEC3"},  {51, "NSEC3PARAM"}, {52, "TLSA"},  {53, "SMIMEA"},   {55, "HIP"},
    {56, "NINFO"}, {57, "RKEY"},   {58, "TALINK"},     {59, "CDS"},   {60, "CDNSKEY"},  {61, "OPENPGPKEY"},
    {62, "CSYNC"}, {63, "ZONEMD"}, {64, "SVCB"},       {65, "HTTPS"}, {99, "SPF"},      {100, "UINFO"},
    {101, "UID"},  {102, "GID"},   {103, "UNSPEC"},    {104, "NID"},  {105, "L32"},     {106, "L64"},
    {107, "LP"},   {108, "EUI48"}, {109, "EUI64"},     {249, "TKEY"}, {250, "TSIG"},    {251, "IXFR"},
    {252, "AXFR"}, {253, "MAILB"}, {254, "MAILA"},     {255, "ANY"},  {256, "URI"},     {257, "CAA"},
    {258, "AVC"},  {259, "DOA"},   {260, "AMTRELAY"},  {32768, "TA"}, {32769, "DLV"},   {0, nullptr},
};

constexpr value_name dns_class_names[] = {
    {1, "IN"}, {3, "CHAOS"}, {4, "HS"}, {255, "ANY"}, {0, nullptr},
};

namespace
{

constexpr uint32_t dns_header_length = 12;
constexpr uint16_t dns_flag_response = 0x8000;
constexpr uint16_t dns_flag_authoritative = 0x0400;
constexpr uint16_t dns_flag_truncated = 0x0200;
constexpr uint16_t dns_flag_recursion_desired = 0x0100;
constexpr uint16_t dns_flag_recursion_available = 0x0080;
constexpr uint16_t dns_flag_authentic_data = 0x0020;
constexpr uint16_t dns_flag_checking_disabled = 0x0010;
// AA, TC, RA, the zero bit and the response code: a query leaves them clear.
constexpr uint16_t dns_query_clear_bits = 0x6cf;
constexpr uint16_t dns_type_opt = 41;
constexpr uint32_t dns_opcode_inverse_query = 1;

constexpr const char* dns_opcode_names[16] = {
    "",     " inv_q",   " stat",    " op3",      " notify",  " update",   " op6",      " op7",
    " op8", " updateA", " updateD", " updateDA", " updateM", " updateMA", " zoneInit", " zoneRef",
};

constexpr value_name dns_rcode_names[] = {
    {0, ""},          {1, " FormErr"},   {2, " ServFail"}, {3, " NXDomain"},   {4, " NotImp"},
    {5, " Refused"},  {6, " YXDomain"},  {7, " YXRRSet"},  {8, " NXRRSet"},    {9, " NotAuth"},
    {10, " NotZone"}, {15, " NoChange"}, {16, " BadVers"}, {23, " BadCookie"}, {0, nullptr},
};

// The suffix for a 12-bit response code: its name, or " Resp" and the number.
void append_rcode_name(text_builder& t, uint32_t code)
{
    char number[sizeof " Resp4095"];
    t.string(value_name_format(dns_rcode_names, " Resp%u", code & 0xfff, number, sizeof number));
}
constexpr size_t rcode_most = std::max(longest_name(dns_rcode_names), sizeof " Resp4095" - 1);

struct dns_header {
    uint16_t id;
    uint16_t flags;
    uint16_t questions;
    uint16_t answers;
    uint16_t authorities;
    uint16_t additionals;
};

// The upper eight bits of the response code live in the first OPT record of
// the additional section. The walk gives up quietly at anything odd; `cut`
// is set where the capture ended it before the additional records were all
// looked at.
uint32_t dns_extended_rcode(dissect_context* ctx, const uint8_t* p, const dns_header& h, bool* cut)
{
    uint32_t rcode = h.flags & 0x000f;
    *cut = h.additionals != 0;
    bool name_cut = false;
    auto skip_name = [&](const uint8_t* q) {
        q = dns_name_skip(ctx, q, &name_cut);
        if (q == nullptr)
            *cut &= name_cut;
        return q;
    };
    for (uint32_t i = 0; i < h.questions; ++i) {
        p = skip_name(p);
        if (p == nullptr)
            return rcode;
        p = step_or_capture_end(ctx, p, 4);
        if (!field_available(ctx, p, 1))
            return rcode;
    }
    for (uint32_t i = 0; i < uint32_t{h.answers} + h.authorities; ++i) {
        p = skip_name(p);
        if (p == nullptr)
            return rcode;
        p = step_or_capture_end(ctx, p, 8);
        if (!field_available(ctx, p, 2))
            return rcode;
        p = step_or_capture_end(ctx, p, 2 + size_t{load_be_u16(p)});
        if (!field_available(ctx, p, 1))
            return rcode;
    }
    for (uint32_t i = 0; i < h.additionals; ++i) {
        p = skip_name(p);
        if (p == nullptr || !field_available(ctx, p, 2))
            return rcode;
        uint16_t type = load_be_u16(p);
        p = step_or_capture_end(ctx, p, 4);
        if (!field_available(ctx, p, 1))
            return rcode;
        *cut = false;
        if (type == dns_type_opt)
            return rcode | uint32_t{p[0]} << 4;
        *cut = true;
        p = step_or_capture_end(ctx, p, 4);
        if (!field_available(ctx, p, 2))
            return rcode;
        p = step_or_capture_end(ctx, p, 2 + size_t{load_be_u16(p)});
        if (!field_available(ctx, p, 1))
            return rcode;
    }
    *cut = false;
    return rcode;
}

const uint8_t* dns_question_print(dissect_context* ctx, const uint8_t* p, pdu_span message, bool is_mdns)
{
    const uint8_t* after = dns_name_skip(ctx, p);
    if (after == nullptr)
        return nullptr;
    // The type and class are held to the message's end as well.
    pdu_span rest = message_from(message, after);
    const uint8_t* fixed = rest.take_available(ctx, 4);
    if (fixed == nullptr)
        return nullptr;
    uint16_t type = load_be_u16(fixed);
    uint16_t class_field = load_be_u16(fixed + 2);
    uint16_t dns_class = is_mdns ? class_field & 0x7fff : class_field;
    constexpr size_t type_most = longest_value_text(dns_type_names, "Type%u");
    constexpr size_t class_most = longest_value_text(dns_class_names, "(Class %u)");
    char text[type_most + class_most + sizeof "  (QU)? " - 1];
    text_builder t(text);
    t.character(' ').string(value_name_string(dns_type_names, "Type%u", type));
    if (dns_class != 1)
        t.character(' ').string(value_name_string(dns_class_names, "(Class %u)", dns_class));
    if (is_mdns)
        t.string((class_field & 0x8000) ? " (QU)" : " (QM)");
    print_composed(ctx, text, t.literal("? "));
    const uint8_t* name_end = domain_name_print(ctx, p, message.p);
    if (name_end == nullptr)
        return nullptr;
    return step_or_capture_end(ctx, name_end, 4);
}

// Prints `count` records, "," between them; false after the truncation
// marker or " (invalid)" (a record cut short or crossing the message's end,
// or records left when the capture ran out).
bool dns_section_print(dissect_context* ctx, const uint8_t*& p, uint32_t count, pdu_span message, bool is_mdns)
{
    p = dns_rr_print(ctx, p, message, is_mdns);
    uint32_t done = 1;
    while (p != nullptr && field_available(ctx, p, 1) && done < count) {
        print_char(ctx, ',');
        p = dns_rr_print(ctx, p, message, is_mdns);
        ++done;
    }
    // A record that stops has printed why.
    if (p == nullptr)
        return false;
    if (done < count) {
        print_truncation_marker(ctx);
        return false;
    }
    return true;
}

// Whether a section of `count` records starts at p: not where the message
// ends, nor where the capture does, which prints the marker when the
// message goes on and false is answered to `whole`.
bool dns_section_starts(dissect_context* ctx, const uint8_t* p, uint32_t count, pdu_span message, bool& whole)
{
    if (count == 0)
        return false;
    if (field_available(ctx, p, 1))
        return true;
    if (message_from(message, p).left != 0) {
        print_truncation_marker(ctx);
        whole = false;
    }
    return false;
}

// The authority and additional sections, shown only with -vv and only up to
// the message's end.
bool dns_later_sections_print(dissect_context* ctx, const uint8_t*& p, const dns_header& h, pdu_span message,
                              bool is_mdns)
{
    bool whole = true;
    if (dns_section_starts(ctx, p, h.authorities, message, whole)) {
        ctx->print(ctx, " ns:");
        if (!dns_section_print(ctx, p, h.authorities, message, is_mdns))
            return false;
    }
    if (whole && dns_section_starts(ctx, p, h.additionals, message, whole)) {
        ctx->print(ctx, " ar:");
        if (!dns_section_print(ctx, p, h.additionals, message, is_mdns))
            return false;
    }
    return whole;
}

// " (length)" ends every message.
void print_message_length(dissect_context* ctx, uint32_t length)
{
    char text[24];
    print_composed(ctx, text, text_builder(text).literal(" (").decimal(length).character(')'));
}

void dns_response_print(dissect_context* ctx, pdu_span message, const dns_header& h, uint32_t rcode, bool rcode_cut,
                        bool is_mdns)
{
    const uint8_t* msg = message.p;
    char text[sizeof "65535*-|$ [65535q]" + longest_name(dns_opcode_names) + rcode_most];
    text_builder t(text);
    t.decimal(h.id).string(dns_opcode_names[(h.flags >> 11) & 0xf]);
    append_rcode_name(t, rcode);
    if (h.flags & dns_flag_authoritative)
        t.character('*');
    if (!(h.flags & dns_flag_recursion_available))
        t.character('-');
    if (h.flags & dns_flag_truncated)
        t.character('|');
    if (h.flags & dns_flag_authentic_data)
        t.character('$');
    if (h.questions != 1)
        t.literal(" [").decimal(h.questions).literal("q]");
    print_composed(ctx, text, t);

    const uint8_t* p = msg + dns_header_length;
    for (uint32_t i = 0; i < h.questions; ++i) {
        if (i != 0)
            print_char(ctx, ',');
        if (ctx->options.verbose >= 2) {
            print_literal(ctx, " q:");
            p = dns_question_print(ctx, p, message, is_mdns);
        } else {
            p = dns_name_skip(ctx, p);
            if (p != nullptr)
                p = step_or_capture_end(ctx, p, 4);
        }
        if (p == nullptr) {
            print_truncation_marker(ctx);
            return;
        }
    }

    t = text_builder(text);
    t.character(' ').decimal(h.answers).character('/').decimal(h.authorities).character('/').decimal(h.additionals);
    print_composed(ctx, text, t);
    if (h.answers != 0 && !dns_section_print(ctx, p, h.answers, message, is_mdns))
        return;
    if (ctx->options.verbose >= 2 && !dns_later_sections_print(ctx, p, h, message, is_mdns))
        return;
    // The response code may lack the bits of an OPT record the capture cut.
    if (rcode_cut && !message.available(ctx, message.left)) {
        print_truncation_marker(ctx);
        return;
    }
    print_message_length(ctx, message.left);
}

void dns_query_print(dissect_context* ctx, pdu_span message, const dns_header& h, bool is_mdns)
{
    const uint8_t* msg = message.p;
    uint32_t opcode = (h.flags >> 11) & 0xf;
    char text[sizeof "65535+%" + longest_name(dns_opcode_names)];
    text_builder t(text);
    t.decimal(h.id).string(dns_opcode_names[opcode]);
    if (h.flags & dns_flag_recursion_desired)
        t.character('+');
    if (h.flags & dns_flag_checking_disabled)
        t.character('%');
    print_composed(ctx, text, t);
    if (h.flags & dns_query_clear_bits)
        ctx->print(ctx, " [b2&3=0x%x]", h.flags);
    if (opcode == dns_opcode_inverse_query) {
        if (h.questions != 0)
            ctx->print(ctx, " [%uq]", h.questions);
        if (h.answers != 1)
            ctx->print(ctx, " [%ua]", h.answers);
    } else {
        if (h.answers != 0)
            ctx->print(ctx, " [%ua]", h.answers);
        if (h.questions != 1)
            ctx->print(ctx, " [%uq]", h.questions);
    }
    if (h.authorities != 0)
        ctx->print(ctx, " [%un]", h.authorities);
    if (h.additionals != 0)
        ctx->print(ctx, " [%uau]", h.additionals);

    const uint8_t* p = msg + dns_header_length;
    if (h.questions != 0) {
        p = dns_question_print(ctx, p, message, is_mdns);
        uint32_t done = 1;
        while (p != nullptr && field_available(ctx, p, 1) && done < h.questions) {
            p = dns_question_print(ctx, p, message, is_mdns);
            ++done;
        }
        if (p == nullptr || done < h.questions) {
            print_truncation_marker(ctx);
            return;
        }
    }
    if (ctx->options.verbose >= 2) {
        if (h.answers != 0 && !dns_section_print(ctx, p, h.answers, message, is_mdns))
            return;
        if (!dns_later_sections_print(ctx, p, h, message, is_mdns))
            return;
    }
    print_message_length(ctx, message.left);
}

void dns_message_print(dissect_context* ctx, pdu_span message, bool is_mdns)
{
    pdu_span sections = message;
    const uint8_t* msg = sections.take_or_mark(ctx, dns_header_length);
    if (msg == nullptr)
        return;
    dns_header h{load_be_u16(msg),     load_be_u16(msg + 2), load_be_u16(msg + 4),
                 load_be_u16(msg + 6), load_be_u16(msg + 8), load_be_u16(msg + 10)};
    // The sections are read as far as captured: names may point anywhere in
    // the message, and the length only shows at the end.
    bool rcode_cut;
    uint32_t rcode = dns_extended_rcode(ctx, sections.p, h, &rcode_cut);
    if (h.flags & dns_flag_response)
        dns_response_print(ctx, message, h, rcode, rcode_cut, is_mdns);
    else
        dns_query_print(ctx, message, h, is_mdns);
}

} // namespace

const uint8_t* dns_name_skip(dissect_context* ctx, const uint8_t* p, bool* cut)
{
    // Null is answered where the capture ends the name, which `cut` tells,
    // or at a label of no known type.
    bool ignored;
    bool& capture_ended = cut != nullptr ? *cut : ignored;
    capture_ended = false;
    const auto captured = [&](const uint8_t* q, size_t n) {
        capture_ended = !field_available(ctx, q, n);
        return !capture_ended;
    };
    if (!captured(p, 1))
        return nullptr;
    unsigned first = p[0];
    while (first != 0) {
        size_t step;
        switch (first & 0xc0) {
        case 0xc0: // a compression pointer ends the name in the packet
            return step_or_capture_end(ctx, p, 2);
        case 0x40: {
            if ((first & 0x3f) != 1 || !captured(p + 1, 1))
                return nullptr;
            unsigned bits = p[1] == 0 ? 256 : p[1];
            step = 2 + (bits + 7) / 8;
            break;
        }
        case 0x80:
            return nullptr;
        default:
            step = 1 + size_t{first};
            break;
        }
        // A name declares no end of its own: the capture alone bounds the walk.
        if (!captured(p, step + 1))
            return nullptr;
        p += step;
        first = p[0];
    }
    return p + 1;
}

void domain_print(dissect_context* ctx, pdu_span message, bool over_tcp, bool is_mdns)
{
    ctx->protocol_name = "domain";
    if (over_tcp) {
        const uint32_t length = message.left;
        uint16_t prefix;
        if (!message.read_be_u16(ctx, &prefix)) {
            ctx->print(ctx, " [DNS over TCP: length %u < 2]", length);
            print_invalid_marker(ctx);
            return;
        }
        // The prefix declares the message's end. A segment may hold only the
        // start of the message, the rest coming in the next ones.
        const uint32_t held = message.left;
        pdu_span body;
        if (!message.sub(prefix, &body) || message.left != 0) {
            ctx->print(ctx, " [prefix length(%u) != length(%u)]", prefix, held);
            print_invalid_marker(ctx);
            return;
        }
        ctx->print(ctx, " ");
        message = body;
    }
    if (!message.fits(dns_header_length)) {
        print_protocol_name(ctx);
        ctx->print(ctx, " [length %u < %zu]", message.left, size_t{dns_header_length});
        print_invalid_marker(ctx);
        return;
    }
    // A UDP datagram or a TCP length prefix ends the message.
    if (over_tcp)
        print_narrowed(ctx, message.p, message.left, [&] { dns_message_print(ctx, message, is_mdns); });
    else
        dns_message_print(ctx, message, is_mdns);
}
