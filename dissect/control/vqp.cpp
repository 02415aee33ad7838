// VQP: the header and, with -v, its objects.
#include "dissect/control/vqp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <algorithm>

namespace
{

constexpr uint32_t vqp_header_length = 8;
constexpr uint32_t vqp_object_header_length = 6;

const value_name vqp_opcode_names[] = {
    {1, "Request, Join Port"},  {2, "Response, VLAN"}, {3, "Request, Reconfirm"},
    {4, "Response, Reconfirm"}, {0, nullptr},
};

const value_name vqp_error_names[] = {
    {0, "No error"}, {3, "Access denied"}, {4, "Shutdown port"}, {5, "Wrong VTP domain"}, {0, nullptr},
};

const value_name vqp_object_names[] = {
    {0x0c01, "Client IP Address"}, {0x0c02, "Port Name"}, {0x0c03, "VLAN Name"},   {0x0c04, "VTP Domain"},
    {0x0c05, "Ethernet Packet"},   {0x0c06, "MAC Null"},  {0x0c08, "MAC Address"}, {0, nullptr},
};

// One object's value; false when its length is wrong for its type.
bool vqp_object_value_print(dissect_context* ctx, uint32_t type, pdu_span value)
{
    const uint8_t* field;
    switch (type) {
    case 0x0c01:
        if (value.left != 4 || (field = value.take(ctx, 4)) == nullptr)
            return false;
        ctx->print(ctx, "%s (0x%08x)", ipaddr_string(ctx, field), load_be_u32(field));
        return true;
    case 0x0c02:
    case 0x0c03:
    case 0x0c04:
    case 0x0c05:
        print_packet_padded_text(ctx, value.p, value.left);
        return true;
    case 0x0c06:
    case 0x0c08:
        if (value.left != 6 || (field = value.take(ctx, 6)) == nullptr)
            return false;
        ctx->print(ctx, "%s", etheraddr_string(ctx, field));
        return true;
    default:
        // Only the first level of detail dumps what is not decoded.
        if (ctx->options.verbose == 1)
            print_unknown_data(ctx, value.p, "\n\t    ", value.left);
        return true;
    }
}

} // namespace

void vqp_print(dissect_context* ctx, pdu_span rest)
{
    ctx->protocol_name = "vqp";
    const uint8_t* p = rest.p;
    const uint32_t length = rest.left;
    // A cut header ends the packet before a short length is judged.
    field_require(ctx, p, vqp_header_length);
    if (!rest.skip(vqp_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t version = p[0];
    if (version != 1) {
        ctx->print(ctx, "VQP version %u packet not supported", version);
        return;
    }
    const uint8_t type = p[1];
    const uint8_t error = p[2];
    uint32_t objects = p[3];
    const char* type_name = value_name_string(vqp_opcode_names, "unknown (%u)", type);
    const char* error_name = value_name_string(vqp_error_names, "unknown", error);
    if (ctx->options.verbose == 0) {
        ctx->print(ctx, "VQPv%u %s Message, error-code %s (%u), length %u", version, type_name, error_name, error,
                   length);
        return;
    }
    ctx->print(ctx, "\n\tVQPv%u, %s Message, error-code %s (%u), seq 0x%08x, items %u, length %u", version, type_name,
               error_name, error, load_be_u32(p + 4), objects, length);

    pdu_span value;
    for (; objects != 0 && rest.left != 0; --objects) {
        // Here the capture is asked before the declared length, for the
        // header and the value alike: a cut ends the packet first. Only the
        // bytes inside the message are asked: an object that runs past it is
        // invalid, not cut.
        field_require(ctx, rest.p, std::min(vqp_object_header_length, rest.left));
        const uint8_t* header = rest.take(ctx, vqp_object_header_length);
        if (header == nullptr) {
            print_invalid_marker(ctx);
            return;
        }
        const uint32_t object_type = load_be_u32(header);
        const uint16_t object_length = load_be_u16(header + 4);
        ctx->print(ctx, "\n\t  %s Object (0x%08x), length %u, value: ",
                   value_name_string(vqp_object_names, "Unknown", object_type), object_type, object_length);
        if (object_type == 0 || object_length == 0)
            return;
        field_require(ctx, rest.p, std::min<uint32_t>(object_length, rest.left));
        if (!rest.sub(object_length, &value) || !vqp_object_value_print(ctx, object_type, value)) {
            print_invalid_marker(ctx);
            return;
        }
    }
}
