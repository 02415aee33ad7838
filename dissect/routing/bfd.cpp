// Bidirectional Forwarding Detection: control packets (single hop, multihop,
// link aggregation) with their authentication section, and echo packets.
#include "dissect/routing/bfd.h"
#include "dissect/core/dissect.h"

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
// must have exactly `expected` bytes, all inside the datagram's `room`.
void bfd_auth_digest_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t room, uint32_t expected,
                           const char* label, uint32_t size)
{
    if (length != expected || length > room) {
        ctx->print(ctx, "[invalid length %u]", length);
        return;
    }
    ctx->print(ctx, ", Sequence Number: 0x%08x", fetch_be_u32(ctx, p + 28));
    field_require(ctx, p + 32, size);
    ctx->print(ctx, "\n\t  %s: ", label);
    for (uint32_t i = 0; i < size; ++i)
        ctx->print(ctx, "%02x", p[32 + i]);
}

// The section is held to the datagram: a length that runs past its end is
// invalid, and no field after the datagram is read.
void bfd_auth_print(dissect_context* ctx, const uint8_t* p, uint32_t datagram_length)
{
    const uint32_t room = datagram_length > control_header_length ? datagram_length - control_header_length : 0;
    field_require(ctx, p + 24, room < 4 ? room : 4);
    if (room < 3) {
        print_invalid_marker(ctx);
        return;
    }
    const uint32_t type = p[24];
    const uint32_t length = p[25];
    // A length past the datagram is invalid only when the datagram is all
    // there; a capture that ends first cuts the section.
    if (length > room)
        field_require(ctx, p + 24, room);
    ctx->print(ctx, "\n\tAuthentication: %s (%u), length: %u", value_name_string(bfd_auth_type_names, "Unknown", type),
               type, length);
    ctx->print(ctx, "\n\t  Auth Key ID: %u", p[26]);
    switch (type) {
    case auth_simple_password:
        if (length < 4 || length > 19 || length > room) {
            ctx->print(ctx, "[invalid length %u]", length);
            return;
        }
        ctx->print(ctx, ", Password: ");
        print_packet_text_until(ctx, p + 27, length - 3, nullptr);
        return;
    case auth_keyed_md5:
    case auth_meticulous_keyed_md5:
        bfd_auth_digest_print(ctx, p, length, room, 24, "Digest", 16);
        return;
    case auth_keyed_sha1:
    case auth_meticulous_keyed_sha1:
        bfd_auth_digest_print(ctx, p, length, room, 28, "Hash", 20);
        return;
    default:
        return;
    }
}

void bfd_common_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t flags)
{
    const uint32_t multiplier = p[2];
    const uint32_t desired_tx = load_be_u32(p + 12);
    // In 64 bits: the product of a large interval and the multiplier passes 2^32.
    const auto detection_ms = static_cast<uint32_t>(uint64_t{desired_tx} * multiplier / 1000);
    ctx->print(ctx, "\n\tDetection Timer Multiplier: %u (%u ms Detection time), BFD Length: %u", multiplier,
               detection_ms, p[3]);
    ctx->print(ctx, "\n\tMy Discriminator: 0x%08x", load_be_u32(p + 4));
    ctx->print(ctx, ", Your Discriminator: 0x%08x", load_be_u32(p + 8));
    ctx->print(ctx, "\n\t  Desired min Tx Interval:    %4u ms", desired_tx / 1000);
    ctx->print(ctx, "\n\t  Required min Rx Interval:   %4u ms", load_be_u32(p + 16) / 1000);
    ctx->print(ctx, "\n\t  Required min Echo Interval: %4u ms", load_be_u32(p + 20) / 1000);
    if (flags & auth_present)
        bfd_auth_print(ctx, p, length);
}

void bfd_control_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t port)
{
    field_require(ctx, p, control_header_length);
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
        bfd_common_print(ctx, p, length, flags);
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
        bfd_common_print(ctx, p, length, flags);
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
        bfd_control_print(ctx, p, length, destination_port);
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
