// DECnet NSP: data segments, interrupts, link service, acknowledgements and
// the connect and disconnect messages. Every multi-byte field is little-endian.
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/decnet_internal.h"

namespace
{

constexpr uint32_t nsp_header_length = 5;

constexpr uint8_t type_mask = 0x0c;
constexpr uint8_t type_data = 0x00;
constexpr uint8_t type_ack = 0x04;
constexpr uint8_t type_control = 0x08;
constexpr uint8_t subtype_mask = 0x70;

constexpr uint16_t ack_present = 0x8000;
constexpr uint16_t ack_negative = 0x9000;
constexpr uint16_t second_present = 0xa000;
constexpr uint16_t second_negative = 0xb000;
constexpr uint16_t sequence_mask = 0x0fff;

constexpr value_name nsp_reason_names[] = {
    {0, "object rejected connect"},
    {1, "insufficient resources"},
    {2, "unrecognized node name"},
    {3, "node is shutting down"},
    {4, "unrecognized object"},
    {5, "invalid object name format"},
    {6, "object too busy"},
    {7, "protocol error discovered"},
    {8, "third party abort"},
    {9, "user abort"},
    {10, "invalid node name format"},
    {11, "local node shutting down"},
    {32, "insufficient local resources"},
    {33, "insufficient remote user resources"},
    {34, "invalid access control information"},
    {36, "bad ACCOUNT information"},
    {38, "no response from object"},
    {39, "node unreachable"},
    {41, "no link terminate"},
    {42, "disconnect complete"},
    {43, "bad image data in connect"},
    {54, "cryptographic service mismatch"},
    {0, nullptr},
};

// Words of an acknowledgement pair: the first, then the "other" one.
struct ack_words {
    const char* nak;
    const char* ack;
    const char* other_nak;
    const char* other_ack;
};

constexpr ack_words data_ack_words = {"nak %u ", "ack %u ", "onak %u ", "oack %u "};
constexpr ack_words other_data_ack_words = {"nak %u ", "ack %u ", "nakdat %u ", "ackdat %u "};

void first_ack_print(dissect_context* ctx, uint16_t word, const ack_words& words)
{
    ctx->print(ctx, (word & ack_negative) == ack_negative ? words.nak : words.ack, word & sequence_mask);
}

// Prints the second word when it is one; true when it was.
bool second_ack_print(dissect_context* ctx, uint16_t word, const ack_words& words)
{
    if ((word & second_present) == 0)
        return false;
    ctx->print(ctx, (word & second_negative) == second_negative ? words.other_nak : words.other_ack,
               word & sequence_mask);
    return true;
}

// The optional acknowledgement words and the segment number of a data,
// interrupt or link-service message, after the header; false when the length
// ends before them.
bool segment_chain_print(dissect_context* ctx, pdu_span message, const ack_words& words)
{
    pdu_span s = message;
    uint16_t word;
    if (!s.skip(nsp_header_length) || !s.read_le_u16(ctx, &word))
        return false;
    if (word & ack_present) {
        first_ack_print(ctx, word, words);
        if (!s.read_le_u16(ctx, &word))
            return false;
        if (second_ack_print(ctx, word, words) && !s.read_le_u16(ctx, &word))
            return false;
    }
    ctx->print(ctx, "seg %u ", word & sequence_mask);
    return true;
}

void link_service_flags_print(dissect_context* ctx, uint8_t flags, uint8_t value)
{
    switch (flags & 0x0c) {
    case 0x00:
        ctx->print(ctx, "dat seg count %u ", value);
        switch (flags & 0x03) {
        case 1:
            ctx->print(ctx, "donotsend-data ");
            break;
        case 2:
            ctx->print(ctx, "send-data ");
            break;
        case 3:
            ctx->print(ctx, "reserved-fcmod? %x", flags);
            break;
        }
        break;
    case 0x04:
        ctx->print(ctx, "intr req count %u ", value);
        break;
    default:
        ctx->print(ctx, "reserved-fcval-int? %x", flags);
        break;
    }
}

struct nsp_header {
    uint8_t flags;
    uint16_t destination;
    uint16_t source;
};

bool data_print(dissect_context* ctx, pdu_span message, const nsp_header& h)
{
    switch (h.flags & subtype_mask) {
    case 0x00:
    case 0x20:
    case 0x40:
    case 0x60:
        ctx->print(ctx, "data %u>%u ", h.source, h.destination);
        return segment_chain_print(ctx, message, data_ack_words);
    case 0x30:
        ctx->print(ctx, "intr ");
        return segment_chain_print(ctx, message, other_data_ack_words);
    case 0x10: {
        ctx->print(ctx, "link-service %u>%u ", h.source, h.destination);
        // The flags follow the longest chain, so the whole message is asked for first.
        constexpr uint32_t flags_offset = 11;
        pdu_span fields = message;
        if (!fields.fits(flags_offset + 2))
            return false;
        (void)segment_chain_print(ctx, message, other_data_ack_words); // it fits, as just asked
        (void)fields.skip(flags_offset);                               // as just asked
        uint8_t flags = 0;
        uint8_t value = 0;
        (void)fields.read_u8(ctx, &flags); // declared, as asked above
        (void)fields.read_u8(ctx, &value);
        link_service_flags_print(ctx, flags, value);
        return true;
    }
    default:
        ctx->print(ctx, "reserved-subtype? %x %u > %u", h.flags, h.source, h.destination);
        return true;
    }
}

bool acknowledgement_print(dissect_context* ctx, pdu_span message, const nsp_header& h)
{
    const ack_words* words;
    switch (h.flags & subtype_mask) {
    case 0x00:
        ctx->print(ctx, "data-ack %u>%u ", h.source, h.destination);
        words = &data_ack_words;
        break;
    case 0x10:
        ctx->print(ctx, "ils-ack %u>%u ", h.source, h.destination);
        words = &other_data_ack_words;
        break;
    case 0x20:
        ctx->print(ctx, "conn-ack %u", h.destination);
        return true;
    default:
        ctx->print(ctx, "reserved-acktype? %x %u > %u", h.flags, h.source, h.destination);
        return true;
    }
    const uint8_t* fields = message.take(ctx, 9);
    if (fields == nullptr)
        return false;
    const uint16_t word = load_le_u16(fields + 5);
    if (word & ack_present) {
        first_ack_print(ctx, word, *words);
        second_ack_print(ctx, load_le_u16(fields + 7), *words);
    }
    return true;
}

// The services, information and segment size at the front of s, which the
// caller has found to hold them; each is read as it is printed.
void connect_fields_print(dissect_context* ctx, pdu_span* s)
{
    static constexpr const char* versions[] = {"ver 3.2 ", "ver 3.1 ", "ver 4.0 ", "ver 4.1 "};
    uint8_t services = 0;
    uint8_t info = 0;
    uint16_t segment_size = 0;
    (void)s->read_u8(ctx, &services); // the caller asked for the fields
    switch (services & 0x0c) {
    case 0x04:
        ctx->print(ctx, "seg ");
        break;
    case 0x08:
        ctx->print(ctx, "msg ");
        break;
    }
    (void)s->read_u8(ctx, &info);
    ctx->print(ctx, "%s", versions[info & 3]);
    (void)s->read_le_u16(ctx, &segment_size);
    ctx->print(ctx, "segsize %u ", segment_size);
}

void nsp_reason_print(dissect_context* ctx, uint16_t reason)
{
    ctx->print(ctx, "%s ", value_name_string(nsp_reason_names, "reason-%u", reason));
}

bool control_print(dissect_context* ctx, pdu_span message, const nsp_header& h)
{
    pdu_span s = message;
    (void)s.skip(nsp_header_length); // taken by nsp_print
    switch (h.flags & subtype_mask) {
    case 0x10:
    case 0x60:
        ctx->print(ctx, (h.flags & subtype_mask) == 0x10 ? "conn-initiate " : "retrans-conn-initiate ");
        ctx->print(ctx, "%u>%u ", h.source, h.destination);
        if (!s.fits(4))
            return false;
        connect_fields_print(ctx, &s);
        return true;
    case 0x20: {
        ctx->print(ctx, "conn-confirm %u>%u ", h.source, h.destination);
        if (!s.fits(5))
            return false;
        connect_fields_print(ctx, &s);
        uint8_t optional_length = 0;
        (void)s.read_u8(ctx, &optional_length); // as just asked
        if (optional_length != 0)
            ctx->print(ctx, "optlen %u ", optional_length);
        return true;
    }
    case 0x30: {
        ctx->print(ctx, "disconn-initiate %u>%u ", h.source, h.destination);
        uint16_t reason = 0;
        uint8_t optional_length = 0;
        if (!s.fits(3))
            return false;
        (void)s.read_le_u16(ctx, &reason); // as just asked
        nsp_reason_print(ctx, reason);
        (void)s.read_u8(ctx, &optional_length);
        if (optional_length != 0)
            ctx->print(ctx, "optlen %u ", optional_length);
        return true;
    }
    case 0x40: {
        ctx->print(ctx, "disconn-confirm %u>%u ", h.source, h.destination);
        // A message too short for its reason is not read on into the frame's
        // padding.
        uint16_t reason = 0;
        if (!s.read_le_u16(ctx, &reason))
            return false;
        nsp_reason_print(ctx, reason);
        return true;
    }
    default:
        ctx->print(ctx, "reserved-ctltype? %x %u > %u", h.flags, h.source, h.destination);
        return true;
    }
}

} // namespace

bool nsp_print(dissect_context* ctx, pdu_span message)
{
    pdu_span header = message;
    if (!header.fits(nsp_header_length)) {
        ctx->print(ctx, " (nsplen %u < %zu)", message.left, size_t{nsp_header_length});
        return false;
    }
    // Within the header a take fails only by unwinding; each field is taken
    // alone, as a cut one is judged cut or malformed by where it ends.
    const uint8_t flags = *header.take(ctx, 1);
    const uint16_t destination = load_le_u16(header.take(ctx, 2));
    const nsp_header h{flags, destination, load_le_u16(header.take(ctx, 2))};
    switch (h.flags & type_mask) {
    case type_data:
        return data_print(ctx, message, h);
    case type_ack:
        return acknowledgement_print(ctx, message, h);
    case type_control:
        return control_print(ctx, message, h);
    default:
        ctx->print(ctx, "reserved-type? %x %u > %u", h.flags, h.source, h.destination);
        return true;
    }
}
