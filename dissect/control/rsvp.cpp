// RSVP with its traffic-engineering, refresh-reduction and GMPLS extensions:
// the common header, bundles, the object walk and the INTEGRITY object.
#include "dissect/control/rsvp.h"
#include "dissect/control/rsvp_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

int rsvp_objects_print(dissect_context* ctx, pdu_span message, const char* indent);

namespace
{

const value_name rsvp_message_type_names[] = {
    {1, "Path"},     {2, "Resv"},     {3, "PathErr"}, {4, "ResvErr"},          {5, "PathTear"},
    {6, "ResvTear"}, {7, "ResvConf"}, {12, "Bundle"}, {13, "Acknowledgement"}, {14, "Hello (Old)"},
    {15, "Refresh"}, {20, "Hello"},   {0, nullptr},
};

const value_name rsvp_header_flag_names[] = {
    {1, "Refresh reduction capable"},
    {0, nullptr},
};

const value_name rsvp_integrity_flag_names[] = {
    {0x80, "Handshake"},
    {0, nullptr},
};

const value_name rsvp_class_names[] = {
    {1, "Session"},
    {3, "RSVP Hop"},
    {4, "Integrity"},
    {5, "Time Values"},
    {6, "Error Spec"},
    {7, "Scope"},
    {8, "Style"},
    {9, "Flowspec"},
    {10, "FilterSpec"},
    {11, "Sender Template"},
    {12, "Sender TSpec"},
    {13, "Adspec"},
    {14, "Policy Data"},
    {15, "Confirm"},
    {16, "Label"},
    {19, "Label Request"},
    {20, "ERO"},
    {21, "RRO"},
    {22, "Hello"},
    {23, "Message ID"},
    {24, "Message ID Ack"},
    {25, "Message ID List"},
    {34, "Recovery Label"},
    {35, "Upstream Label"},
    {36, "Label Set"},
    {37, "Protection"},
    {50, "Sub-LSP to LSP"},
    {63, "Detour"},
    {66, "Class Type"},
    {125, "Class Type (old)"},
    {129, "Suggested Label"},
    {130, "Acceptable Label Set"},
    {131, "Restart Capability"},
    {134, "Capability"},
    {195, "Notify Request"},
    {196, "Administrative Status"},
    {204, "Properties"},
    {205, "Fast Re-Route"},
    {207, "Session Attribute"},
    {229, "Generalized UNI"},
    {230, "Call-ID"},
    {236, "Call Capability"},
    {0, nullptr},
};

constexpr uint32_t common_header_length = 8;
constexpr uint32_t object_header_length = 4;

const char* handling_word(uint8_t class_num)
{
    if ((class_num & 0x80) == 0)
        return "reject";
    return (class_num & 0x40) == 0 ? "ignore silently" : "ignore and forward";
}

// The line of a common header whose 8 bytes are captured.
void header_line_print(dissect_context* ctx, const char* format, const uint8_t* header)
{
    const uint8_t type = header[1];
    ctx->print(ctx, format, header[0] >> 4, value_name_string(rsvp_message_type_names, "unknown, type: %u", type), type,
               flag_names_string(rsvp_header_flag_names, "none", header[0] & 0x0f), load_be_u16(header + 6), header[4],
               load_be_u16(header + 2));
}

// A message longer than what holds it: its bundle or its datagram.
void header_too_large(dissect_context* ctx, uint32_t length, uint32_t room)
{
    ctx->print(ctx, "ERROR: common header too large %u > %u", length, room);
}

void bundle_print(dissect_context* ctx, pdu_span messages)
{
    pdu_span message;
    while (messages.left != 0) {
        // A header the bundle cuts short is not read from the bytes after
        // it; a whole one prints its line before its length is held to what
        // the bundle has left.
        const uint8_t* q = messages.p;
        if (!messages.fits(common_header_length)) {
            print_invalid_marker(ctx);
            return;
        }
        if (!messages.has_or_mark(ctx, common_header_length))
            return;
        const uint32_t version = q[0] >> 4;
        if (version != 1) {
            ctx->print(ctx, "ERROR: RSVP version %u packet not supported", version);
            return;
        }
        header_line_print(ctx, "\n\t  RSVPv%u %s Message (%u), Flags: [%s], length: %u, ttl: %u, checksum: 0x%04x", q);
        const uint32_t length = load_be_u16(q + 6);
        if (length < common_header_length) {
            ctx->print(ctx, "ERROR: common header too short %u < %zu", length, size_t{common_header_length});
            return;
        }
        if (!messages.sub(length, &message)) {
            header_too_large(ctx, length, messages.left);
            return;
        }
        if (rsvp_objects_print(ctx, message, "\n\t    ") == -1)
            return;
    }
}

// The message, its common header first, is what the digest covers.
rsvp_outcome integrity_print(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body, pdu_span message)
{
    if (c_type != 1)
        return rsvp_outcome::hex_dump;
    const uint8_t* b = body.take(ctx, 32);
    if (b == nullptr)
        return rsvp_outcome::too_short;
    ctx->print(ctx, "%s  Key-ID 0x%04x%08x, Sequence 0x%08x%08x, Flags [%s]", indent, load_be_u16(b + 2),
               load_be_u32(b + 4), load_be_u32(b + 8), load_be_u32(b + 12),
               flag_names_string(rsvp_integrity_flag_names, "none", b[0]));
    ctx->print(ctx, "%s  MD5-sum 0x%08x%08x%08x%08x ", indent, load_be_u32(b + 16), load_be_u32(b + 20),
               load_be_u32(b + 24), load_be_u32(b + 28));
    // A digest check clears the checksum first: it gets a copy of the header,
    // never the captured bytes. The caller has held the message to its header.
    uint8_t header_copy[common_header_length];
    memcpy(header_copy, message.at(ctx, 0, sizeof header_copy), sizeof header_copy);
    const int status = message_signature_check(ctx, message.p, message.left, b + 16, rsvp_zero_checksum, header_copy);
    ctx->print(ctx, " (%s)", value_name_string(signature_status_names, "Unknown", static_cast<uint32_t>(status)));
    return rsvp_outcome::decoded;
}

} // namespace

const value_name rsvp_class_type_names[] = {
    {0x101, "IPv4"},
    {0x102, "IPv6"},
    {0x107, "Tunnel IPv4"},
    {0x10b, "UNI IPv4"},
    {0x10d, "IPv4 P2MP LSP Tunnel"},
    {0x10e, "IPv6 P2MP LSP Tunnel"},
    {0x301, "IPv4"},
    {0x302, "IPv6"},
    {0x303, "IPv4 plus opt. TLVs"},
    {0x304, "IPv6 plus opt. TLVs"},
    {0x601, "IPv4"},
    {0x602, "IPv6"},
    {0x603, "IPv4 plus opt. TLVs"},
    {0x604, "IPv6 plus opt. TLVs"},
    {0x501, "1"},
    {0x801, "1"},
    {0x1701, "1"},
    {0x1901, "1"},
    {0x2401, "1"},
    {0x4201, "1"},
    {0x7d01, "1"},
    {0x8601, "1"},
    {0xc401, "1"},
    {0xcc01, "1"},
    {0xe501, "1"},
    {0x901, "obsolete"},
    {0x902, "IntServ"},
    {0xc02, "IntServ"},
    {0xd02, "IntServ"},
    {0xa01, "IPv4"},
    {0xa02, "IPv6"},
    {0xa03, "IPv6 Flow-label"},
    {0xa07, "Tunnel IPv4"},
    {0xa0c, "IPv4 P2MP LSP Tunnel"},
    {0xa0d, "IPv6 P2MP LSP Tunnel"},
    {0xb01, "IPv4"},
    {0xb02, "IPv6"},
    {0xb07, "Tunnel IPv4"},
    {0xb0c, "IPv4 P2MP LSP Tunnel"},
    {0xb0d, "IPv6 P2MP LSP Tunnel"},
    {0xf01, "IPv4"},
    {0xf02, "IPv6"},
    {0xc301, "IPv4"},
    {0xc302, "IPv6"},
    {0x1001, "Label"},
    {0x1002, "Generalized Label"},
    {0x1003, "Waveband Switching"},
    {0x2201, "Label"},
    {0x2202, "Generalized Label"},
    {0x2203, "Waveband Switching"},
    {0x2301, "Label"},
    {0x2302, "Generalized Label"},
    {0x2303, "Waveband Switching"},
    {0x8101, "Label"},
    {0x8102, "Generalized Label"},
    {0x8103, "Waveband Switching"},
    {0x1301, "without label range"},
    {0x1302, "with ATM label range"},
    {0x1303, "with FR label range"},
    {0x1304, "Generalized Label"},
    {0x1401, "IPv4"},
    {0x1501, "IPv4"},
    {0x8301, "IPv4"},
    {0x1601, "Hello Request"},
    {0x1602, "Hello Ack"},
    {0x1801, "Message id ack"},
    {0x1802, "Message id nack"},
    {0x3201, "IPv4 sub-LSP"},
    {0x3202, "IPv6 sub-LSP"},
    {0x3f07, "Tunnel IPv4"},
    {0xcf07, "Tunnel IPv4"},
    {0xcd01, "1"},
    {0xcd07, "Tunnel IPv4"},
    {0, nullptr},
};

void rsvp_zero_checksum(void* header)
{
    auto* h = static_cast<uint8_t*>(header);
    h[2] = 0;
    h[3] = 0;
}

namespace
{

int rsvp_objects_print_body(dissect_context* ctx, pdu_span message, const char* indent)
{
    // The callers have held the message to its common header.
    pdu_span s = message;
    if (!s.skip(common_header_length))
        return -1;
    pdu_span body;
    while (s.left >= object_header_length) {
        if (!s.has_or_mark(ctx, object_header_length))
            return -1;
        const uint8_t* obj = s.p;
        const uint32_t length = load_be_u16(obj);
        const uint8_t class_num = obj[2];
        const uint8_t c_type = obj[3];
        if (length % 4 != 0) {
            ctx->print(ctx, "%sERROR: object header size %u not a multiple of 4", indent, length);
            return -1;
        }
        if (length < object_header_length) {
            ctx->print(ctx, "%sERROR: object header too short %u < %zu", indent, length, size_t{object_header_length});
            return -1;
        }
        ctx->print(ctx, "%s%s Object (%u) Flags: [%s", indent,
                   value_name_string(rsvp_class_names, "Unknown", class_num), class_num, handling_word(class_num));
        ctx->print(ctx, " if unknown], Class-Type: %s (%u), length: %u",
                   value_name_string(rsvp_class_type_names, "Unknown", uint32_t{class_num} << 8 | c_type), c_type,
                   length);
        // The overrun has a text of its own; only then is the capture asked.
        if (!s.fits(length)) {
            ctx->print(ctx, "%sERROR: object goes past end of objects TLV", indent);
            return -1;
        }
        if (!s.has_or_mark(ctx, length) || !s.skip(object_header_length) ||
            !s.sub(length - object_header_length, &body))
            return -1;
        rsvp_outcome outcome = rsvp_outcome::decoded;
        if (class_num == 4) {
            outcome = integrity_print(ctx, indent, c_type, body, message);
        } else if (rsvp_class_decoder decode = rsvp_find_class_decoder(class_num)) {
            outcome = decode(ctx, indent, c_type, body);
        } else if (ctx->options.verbose == 1) {
            print_unknown_data(ctx, body.p, "\n\t    ", body.left);
        }
        switch (outcome) {
        case rsvp_outcome::decoded:
        case rsvp_outcome::hex_dump:
            break;
        case rsvp_outcome::too_short:
            ctx->print(ctx, "%sERROR: object is too short", indent);
            return -1;
        case rsvp_outcome::invalid:
            print_invalid_marker(ctx);
            return -1;
        case rsvp_outcome::truncated:
            print_truncation_marker(ctx);
            return -1;
        case rsvp_outcome::stopped:
            return -1;
        }
        if (ctx->options.verbose >= 2 || outcome == rsvp_outcome::hex_dump)
            print_unknown_data(ctx, body.p, "\n\t    ", body.left);
    }
    return 0;
}

} // namespace

int rsvp_objects_print(dissect_context* ctx, pdu_span message, const char* indent)
{
    return print_nested(ctx, [&] { return rsvp_objects_print_body(ctx, message, indent); });
}

void rsvp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "rsvp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (!pdu.available(ctx, common_header_length)) {
        pdu.print_stop(ctx, common_header_length);
        return;
    }
    const uint32_t version = p[0] >> 4;
    if (version != 1) {
        ctx->print(ctx, "ERROR: RSVP version %u packet not supported", version);
        return;
    }
    const uint8_t type = p[1];
    if (ctx->options.verbose < 1) {
        ctx->print(ctx, "RSVPv%u %s Message, length: %u", version,
                   value_name_string(rsvp_message_type_names, "unknown (%u)", type), length);
        return;
    }
    header_line_print(ctx, "\n\tRSVPv%u %s Message (%u), Flags: [%s], length: %u, ttl: %u, checksum: 0x%04x", p);
    // The message is as long as its header says, and held to its datagram as
    // a bundled one is to its bundle.
    const uint32_t header_length = load_be_u16(p + 6);
    const pdu_span message{p, header_length};
    pdu_span objects = message;
    if (!objects.skip(common_header_length)) {
        ctx->print(ctx, "ERROR: common header too short %u < %zu", header_length, size_t{common_header_length});
        return;
    }
    // A partial carrier's end says nothing of the message's length.
    if (!pdu.may_hold(header_length)) {
        header_too_large(ctx, header_length, length);
        return;
    }
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 13:
    case 14:
    case 15:
    case 20:
        rsvp_objects_print(ctx, message, "\n\t  ");
        break;
    case 12:
        bundle_print(ctx, objects);
        break;
    default:
        print_unknown_data(ctx, objects.p, "\n\t    ", objects.left);
        break;
    }
}
