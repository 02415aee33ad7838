// Bidirectional Forwarding Detection: control packets (single hop, multihop,
// link aggregation) with their authentication section, and echo packets.
#include "dissect/routing/bfd.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name bfd_diagnostic_names[] = {
    {0, "No Diagnostic"},
    {1, "Control Detection Time Expired"},
    {2, "Echo Function Failed"},
    {3, "Neighbor Signaled Session Down"},
    {4, "Forwarding Plane Reset"},
    {5, "Path Down"},
    {6, "Concatenated Path Down"},
    {7, "Administratively Down"},
    {8, "Reverse Concatenated Path Down"},
    {0, nullptr},
};

constexpr value_name bfd_state_names[] = {{0, "AdminDown"}, {1, "Down"}, {2, "Init"}, {3, "Up"}, {0, nullptr}};

constexpr value_name bfd_v0_flag_names[] = {
    {0x80, "I Hear You"},
    {0x40, "Demand"},
    {0x20, "Poll"},
    {0x10, "Final"},
    {0x08, "Control Plane Independent"},
    {0x04, "Authentication Present"},
    {0x02, "Reserved"},
    {0x01, "Reserved"},
    {0, nullptr},
};

constexpr value_name bfd_v1_flag_names[] = {
    {0x20, "Poll"},
    {0x10, "Final"},
    {0x08, "Control Plane Independent"},
    {0x04, "Authentication Present"},
    {0x02, "Demand"},
    {0x01, "Multipoint"},
    {0, nullptr},
};

constexpr value_name bfd_port_names[] = {{3784, "Control"}, {4784, "Multihop"}, {6784, "Lag"}, {0, nullptr}};

constexpr value_name bfd_auth_type_names[] = {
    {1, "Simple Password"},       {2, "Keyed MD5"}, {3, "Meticulous Keyed MD5"}, {4, "Keyed SHA1"},
    {5, "Meticulous Keyed SHA1"}, {0, nullptr},
};

constexpr uint32_t control_port = 3784;
constexpr uint32_t echo_port = 3785;
constexpr uint32_t multihop_port = 4784;
constexpr uint32_t lag_port = 6784;
constexpr uint32_t control_header_length = 24;
constexpr uint32_t auth_present = 0x04;

constexpr uint32_t auth_simple_password = 1;
constexpr uint32_t auth_keyed_md5 = 2;
constexpr uint32_t auth_meticulous_keyed_md5 = 3;
constexpr uint32_t auth_keyed_sha1 = 4;
constexpr uint32_t auth_meticulous_keyed_sha1 = 5;

// The sequence number, then a digest or hash of `size` bytes; the section
// must have exactly `expected` bytes, all inside the message.
void bfd_auth_digest_print(dissect_context* ctx, pdu_span section, bool held, uint32_t length, uint32_t expected,
                           const char* label, uint32_t size)
{
    if (!held || length != expected) {
        ctx->print(ctx, "[invalid length %u]", length);
        return;
    }
    if (!section.has(ctx, 8))
        return;
    ctx->print(ctx, ", Sequence Number: 0x%08x", load_be_u32(section.p + 4));
    if (!section.has(ctx, 8 + size))
        return;
    ctx->print(ctx, "\n\t  %s: ", label);
    for (uint32_t i = 0; i < size; ++i)
        ctx->print(ctx, "%02x", section.p[8 + i]);
}

// `auth` runs from the end of the fixed header to the message's end: a
// section that runs past it is invalid, and nothing after it is read.
void bfd_auth_print(dissect_context* ctx, pdu_span auth)
{
    if (!auth.has(ctx, auth.left < 4 ? auth.left : 4) || auth.left < 3) {
        print_invalid_marker(ctx);
        return;
    }
    const uint32_t type = auth.p[0];
    const uint32_t length = auth.p[1];
    // A length past the message is invalid only when the message is all
    // there; a capture that ends first cuts the section.
    if (length > auth.left)
        field_require(ctx, auth.p, auth.left);
    ctx->print(ctx, "\n\tAuthentication: %s (%u), length: %u", value_name_string(bfd_auth_type_names, "Unknown", type),
               type, length);
    // A section too short for its key id leaves it out: its length is bad
    // whatever the type.
    if (length < 3) {
        ctx->print(ctx, "[invalid length %u]", length);
        return;
    }
    ctx->print(ctx, "\n\t  Auth Key ID: %u", auth.p[2]);
    pdu_span section;
    const bool held = auth.sub(length, &section);
    switch (type) {
    case auth_simple_password:
        if (length < 4 || length > 19 || !held) {
            ctx->print(ctx, "[invalid length %u]", length);
            return;
        }
        ctx->print(ctx, ", Password: ");
        print_packet_text(ctx, section.p + 3, length - 3);
        return;
    case auth_keyed_md5:
    case auth_meticulous_keyed_md5:
        bfd_auth_digest_print(ctx, section, held, length, 24, "Digest", 16);
        return;
    case auth_keyed_sha1:
    case auth_meticulous_keyed_sha1:
        bfd_auth_digest_print(ctx, section, held, length, 28, "Hash", 20);
        return;
    default:
        return;
    }
}

// `message` is the control packet held to its BFD Length (and to the
// datagram); its first 24 bytes are captured.
void bfd_common_print(dissect_context* ctx, pdu_span message, uint32_t flags)
{
    const uint8_t* p = message.p;
    if (!message.has(ctx, 16)) {
        print_invalid_marker(ctx);
        return;
    }
    const uint32_t multiplier = p[2];
    const uint32_t desired_tx = load_be_u32(p + 12);
    // In 64 bits: the product of a large interval and the multiplier passes 2^32.
    const auto detection_ms = static_cast<uint32_t>(uint64_t{desired_tx} * multiplier / 1000);
    ctx->print(ctx, "\n\tDetection Timer Multiplier: %u (%u ms Detection time), BFD Length: %u", multiplier,
               detection_ms, p[3]);
    ctx->print(ctx, "\n\tMy Discriminator: 0x%08x", load_be_u32(p + 4));
    ctx->print(ctx, ", Your Discriminator: 0x%08x", load_be_u32(p + 8));
    ctx->print(ctx, "\n\t  Desired min Tx Interval:    %4u ms", desired_tx / 1000);
    if (!message.has(ctx, 20)) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, "\n\t  Required min Rx Interval:   %4u ms", load_be_u32(p + 16) / 1000);
    if (!message.has(ctx, control_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, "\n\t  Required min Echo Interval: %4u ms", load_be_u32(p + 20) / 1000);
    if ((flags & auth_present) && message.skip(control_header_length))
        bfd_auth_print(ctx, message);
}

void bfd_control_print(dissect_context* ctx, pdu_span pdu, uint32_t port)
{
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (!pdu.has(ctx, control_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    // The BFD Length ends the message, held to the datagram where it runs past it.
    pdu_span message;
    if (!pdu.sub(p[3], &message))
        message = pdu;
    const uint32_t version = p[0] >> 5;
    const uint32_t diagnostic = p[0] & 0x1f;
    const uint32_t flags = p[1];
    const char* diagnostic_name = value_name_string(bfd_diagnostic_names, "unknown", diagnostic);
    switch (version) {
    case 0:
        if (ctx->options.verbose == 0) {
            ctx->print(ctx, "BFDv0, Control, Flags: [%s], length: %u",
                       flag_names_string(bfd_v0_flag_names, "none", flags), length);
            return;
        }
        ctx->print(ctx, "BFDv0, length: %u\n\tControl, Flags: [%s], Diagnostic: %s (0x%02x)", length,
                   flag_names_string(bfd_v0_flag_names, "none", flags), diagnostic_name, diagnostic);
        bfd_common_print(ctx, message, flags);
        return;
    case 1: {
        const char* port_name = value_name_string(bfd_port_names, "unknown (%u)", port);
        const char* state = value_name_string(bfd_state_names, "unknown (%u)", flags >> 6);
        const char* flag_text = flag_names_string(bfd_v1_flag_names, "none", flags & 0x3f);
        if (ctx->options.verbose == 0) {
            ctx->print(ctx, "BFDv1, %s, State %s, Flags: [%s], length: %u", port_name, state, flag_text, length);
            return;
        }
        ctx->print(ctx, "BFDv1, length: %u\n\t%s, State %s, Flags: [%s], Diagnostic: %s (0x%02x)", length, port_name,
                   state, flag_text, diagnostic_name, diagnostic);
        bfd_common_print(ctx, message, flags);
        return;
    }
    default:
        ctx->print(ctx, "BFDv%u, Control, length: %u", version, length);
        if (ctx->options.verbose != 0)
            print_unknown_data(ctx, p, "\n\t", length);
        return;
    }
}

} // namespace

void bfd_print(dissect_context* ctx, pdu_span pdu, uint32_t destination_port)
{
    ctx->protocol_name = "bfd";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    switch (destination_port) {
    case control_port:
    case multihop_port:
    case lag_port:
        bfd_control_print(ctx, pdu, destination_port);
        return;
    case echo_port:
        ctx->print(ctx, "BFD, Echo, length: %u", length);
        break;
    default:
        ctx->print(ctx, "BFD, unknown (%u), length: %u", destination_port, length);
        break;
    }
    if (ctx->options.verbose != 0)
        print_unknown_data(ctx, p, "\n\t", length);
}
