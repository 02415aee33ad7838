// M3UA: the common header, the message class and type, and the parameter tags.
#include "dissect/app/m3ua.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

const value_name m3ua_class_names[] = {
    {0, "Management"}, {1, "Transfer"}, {2, "SS7"}, {3, "ASP"}, {4, "ASP"}, {9, "Routing Key Management"}, {0, nullptr},
};

const value_name m3ua_management_names[] = {{0, "Error"}, {1, "Notify"}, {0, nullptr}};
const value_name m3ua_transfer_names[] = {{1, "Data"}, {0, nullptr}};
const value_name m3ua_ss7_names[] = {
    {1, "Destination Unavailable"},
    {2, "Destination Available"},
    {3, "Destination State Audit"},
    {4, "Signalling Congestion"},
    {5, "Destination User Part Unavailable"},
    {6, "Destination Restricted"},
    {0, nullptr},
};
const value_name m3ua_asp_state_names[] = {
    {1, "Up"},
    {2, "Down"},
    {3, "Heartbeat"},
    {4, "Up Acknowledgement"},
    {5, "Down Acknowledgement"},
    {6, "Heartbeat Acknowledgement"},
    {0, nullptr},
};
const value_name m3ua_asp_traffic_names[] = {
    {1, "Active"}, {2, "Inactive"}, {3, "Active Acknowledgement"}, {4, "Inactive Acknowledgement"}, {0, nullptr},
};
const value_name m3ua_routing_key_names[] = {
    {1, "Registration Request"},
    {2, "Registration Response"},
    {3, "Deregistration Request"},
    {4, "Deregistration Response"},
    {0, nullptr},
};

const value_table_entry m3ua_message_type_tables[] = {
    {0, m3ua_management_names}, {1, m3ua_transfer_names},    {2, m3ua_ss7_names},
    {3, m3ua_asp_state_names},  {4, m3ua_asp_traffic_names}, {9, m3ua_routing_key_names},
};

const value_name m3ua_param_names[] = {
    {4, "INFO String"},
    {6, "Routing Context"},
    {7, "Diagnostic Info"},
    {9, "Heartbeat Data"},
    {11, "Traffic Mode Type"},
    {12, "Error Code"},
    {13, "Status"},
    {17, "ASP Identifier"},
    {18, "Affected Point Code"},
    {19, "Correlation ID"},
    {512, "Network Appearance"},
    {516, "User/Cause"},
    {517, "Congestion Indications"},
    {518, "Concerned Destination"},
    {519, "Routing Key"},
    {520, "Registration Result"},
    {521, "Deregistration Result"},
    {522, "Local Routing Key Identifier"},
    {523, "Destination Point Code"},
    {524, "Service Indicators"},
    {526, "Originating Point Code List"},
    {528, "Protocol Data"},
    {530, "Registration Status"},
    {531, "Deregistration Status"},
    {0, nullptr},
};

constexpr uint32_t m3ua_header_length = 8;
constexpr uint32_t m3ua_param_header_length = 4;

void m3ua_param_value_print(dissect_context* ctx, pdu_span value, uint16_t tag, uint16_t length)
{
    switch (tag) {
    case 6:
    case 19:
    case 512: {
        uint32_t number;
        if (!value.read_be_u32(ctx, &number))
            print_invalid_marker(ctx);
        else
            ctx->print(ctx, "0x%08x", number);
        break;
    }
    default:
        ctx->print(ctx, "(length %u)", unsigned{length});
        break;
    }
}

void m3ua_params_print(dissect_context* ctx, pdu_span area)
{
    pdu_span rest = area;
    while (rest.left > 0) {
        pdu_span param = rest;
        const uint8_t* header = param.take(ctx, m3ua_param_header_length);
        if (header == nullptr)
            break;
        const uint16_t tag = load_be_u16(header);
        const uint16_t length = load_be_u16(header + 2);
        ctx->print(ctx, "\n\t\t\t%s: ", value_name_string(m3ua_param_names, "Unknown Parameter (0x%04x)", tag));
        if (length < m3ua_param_header_length)
            break;
        // Parameters start on 4-byte boundaries counted from the first one,
        // and the padding is the message's: padding past the message's end
        // makes it malformed, past the capture cut.
        const uint32_t padded = (uint32_t{length} + 3) & ~uint32_t{3};
        rest.require(ctx, padded);
        pdu_span value;
        (void)param.sub(length - m3ua_param_header_length, &value); // within the padded length, as required
        m3ua_param_value_print(ctx, value, tag, length);
        (void)rest.skip(padded); // as required
    }
    if (rest.left > 0)
        print_invalid_end(ctx, area.p, area.left);
}

} // namespace

void m3ua_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "m3ua";
    pdu_span rest = pdu;
    const uint8_t* header = rest.take(ctx, m3ua_header_length);
    if (header == nullptr) {
        print_invalid_end(ctx, pdu.p, pdu.left);
        return;
    }
    if (header[0] != 1)
        return;
    const uint8_t message_class = header[2];
    const uint8_t message_type = header[3];
    const uint32_t message_length = load_be_u32(header + 4);
    ctx->print(ctx, "\n\t\t%s", value_name_string(m3ua_class_names, "Unknown message class %i", message_class));
    const value_name* types = value_table_find(
        m3ua_message_type_tables, sizeof m3ua_message_type_tables / sizeof m3ua_message_type_tables[0], message_class);
    if (types != nullptr)
        ctx->print(ctx, " %s Message", value_name_string(types, "Unknown (0x%02x)", message_type));
    // The message ends at its own length. A DATA chunk that holds only part
    // of it may end first, and what lies past the chunk is cut; a length
    // that falls short of the chunk is wrong wherever the chunk came from.
    rest = pdu;
    pdu_span message;
    if (!rest.sub(message_length, &message) || rest.left != 0 || !message.skip(m3ua_header_length)) {
        ctx->print(ctx, "\n\t\t\t@@@@@@ Corrupted length %u of message @@@@@@", message_length);
        return;
    }
    m3ua_params_print(ctx, message);
}
