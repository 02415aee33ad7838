// PTP: the version 2 common header and the bodies of every message type.
// Version 1 is only named.
#include "dissect/app/ptp.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

constexpr uint32_t ptp_header_length = 34;

const value_name ptp_msg_type_names[] = {
    {0, "sync msg"},
    {1, "delay req msg"},
    {2, "peer delay req msg"},
    {3, "peer delay resp msg"},
    {8, "follow up msg"},
    {9, "delay resp msg"},
    {10, "pdelay resp fup msg"},
    {11, "announce msg"},
    {12, "signaling msg"},
    {13, "management msg"},
    {0, nullptr},
};

const value_name ptp_control_names[] = {
    {0, "Sync"}, {1, "Delay_Req"}, {2, "Follow_Up"}, {3, "Delay_Resp"}, {4, "Management"}, {5, "Other"}, {0, nullptr},
};

// 0x18c0 names the reserved bits; it matches only when all of them are set.
const value_name ptp_flag_names[] = {
    {0x0001, "l1 61"},
    {0x0002, "l1 59"},
    {0x0004, "utc reasonable"},
    {0x0008, "timescale"},
    {0x0010, "time tracable"},
    {0x0020, "frequency tracable"},
    {0x0100, "alternate master"},
    {0x0200, "two step"},
    {0x0400, "unicast"},
    {0x1000, "profile specific 1"},
    {0x2000, "profile specific 2"},
    {0x4000, "security mask"},
    {0x18c0, "unknown"},
    {0, nullptr},
};

constexpr const char* ptp_origin_label = "originTimeStamp";
constexpr const char* ptp_precise_origin_label = "preciseOriginTimeStamp";
constexpr const char* ptp_receive_label = "receiveTimeStamp";

void ptp_timestamp_print(dissect_context* ctx, const uint8_t* body, const char* label)
{
    ctx->print(ctx, ", %s :", label);
    ctx->print(ctx, " %" PRIu64 " seconds,", fetch_be_u48(ctx, body));
    ctx->print(ctx, " %u nanoseconds", fetch_be_u32(ctx, body + 6));
}

void ptp_port_id_print(dissect_context* ctx, const uint8_t* body, const char* = nullptr)
{
    ctx->print(ctx, ", port identity : 0x%" PRIx64, fetch_be_u64(ctx, body));
    ctx->print(ctx, ", port id : %u", fetch_be_u16(ctx, body + 8));
}

void ptp_timestamp_identity_print(dissect_context* ctx, const uint8_t* body, const char* label)
{
    ptp_timestamp_print(ctx, body, label);
    ptp_port_id_print(ctx, body + 10);
}

void ptp_announce_print(dissect_context* ctx, const uint8_t* body, const char*)
{
    ctx->print(ctx, ", %s :", ptp_origin_label);
    ctx->print(ctx, " %" PRIu64 " seconds", fetch_be_u48(ctx, body));
    ctx->print(ctx, " %u nanoseconds", fetch_be_u32(ctx, body + 6));
    ctx->print(ctx, ", origin cur utc :%u", fetch_be_u16(ctx, body + 10));
    ctx->print(ctx, ", rsvd : %u", fetch_u8(ctx, body + 12));
    ctx->print(ctx, ", gm priority_1 : %u", fetch_u8(ctx, body + 13));
    ctx->print(ctx, ", gm clock class : %u", fetch_u8(ctx, body + 14));
    ctx->print(ctx, ", gm clock accuracy : %u", fetch_u8(ctx, body + 15));
    ctx->print(ctx, ", gm clock variance : %u", fetch_be_u16(ctx, body + 16));
    ctx->print(ctx, ", gm priority_2 : %u", fetch_u8(ctx, body + 18));
    ctx->print(ctx, ", gm clock id : 0x%" PRIx64, fetch_be_u64(ctx, body + 19));
    ctx->print(ctx, ", steps removed : %u", fetch_be_u16(ctx, body + 27));
    ctx->print(ctx, ", time source : 0x%x", fetch_u8(ctx, body + 29));
}

void ptp_field_print(dissect_context* ctx, const char* label, uint8_t field, bool hexadecimal)
{
    ctx->print(ctx, ", %s", label);
    ctx->print(ctx, hexadecimal ? " 0x%x" : " %u", field);
}

// The labels carry their own ", " and trailing blank on top of the field
// printer's: the doubled comma and the two blanks are the known output.
void ptp_management_print(dissect_context* ctx, const uint8_t* body, const char*)
{
    ptp_port_id_print(ctx, body);
    ptp_field_print(ctx, ", start boundary hops ", fetch_u8(ctx, body + 10), false);
    ptp_field_print(ctx, ", boundary hops ", fetch_u8(ctx, body + 11), false);
    ptp_field_print(ctx, ", flags ", fetch_u8(ctx, body + 12), true);
    ptp_field_print(ctx, ", reserved ", fetch_u8(ctx, body + 13), true);
}

struct ptp_body_row {
    uint8_t type;
    void (*printer)(dissect_context* ctx, const uint8_t* body, const char* label);
    const char* label;
};

// The bodies with one timestamp name it; the others print their own fields.
const ptp_body_row ptp_body_table[] = {
    {0, ptp_timestamp_print, ptp_origin_label},
    {1, ptp_timestamp_print, ptp_origin_label},
    {2, ptp_timestamp_identity_print, ptp_precise_origin_label},
    {3, ptp_timestamp_identity_print, ptp_receive_label},
    {8, ptp_timestamp_print, ptp_precise_origin_label},
    {9, ptp_timestamp_identity_print, ptp_receive_label},
    {10, ptp_timestamp_identity_print, ptp_precise_origin_label},
    {.type = 11, .printer = ptp_announce_print, .label = nullptr},
    {.type = 12, .printer = ptp_port_id_print, .label = nullptr},
    {.type = 13, .printer = ptp_management_print, .label = nullptr},
};

void ptp_v2_header_print(dissect_context* ctx, const uint8_t* p)
{
    const uint8_t first = fetch_u8(ctx, p);
    const uint8_t type = first & 0x0f;
    ctx->print(ctx, ", majorSdoId : 0x%x", first >> 4);
    ctx->print(ctx, ", msg type : %s", value_name_string(ptp_msg_type_names, "Reserved", type));
    ctx->print(ctx, ", length : %u", fetch_be_u16(ctx, p + 2));
    ctx->print(ctx, ", domain : %u", fetch_u8(ctx, p + 4));
    ctx->print(ctx, ", reserved1 : %u", fetch_u8(ctx, p + 5));
    ctx->print(ctx, ", Flags [%s]", flag_names_string(ptp_flag_names, "none", fetch_be_u16(ctx, p + 6)));
    ctx->print(ctx, ", NS correction : %" PRIu64, fetch_be_u48(ctx, p + 8));
    ctx->print(ctx, ", sub NS correction : %u", fetch_be_u16(ctx, p + 14));
    ctx->print(ctx, ", reserved2 : %u", fetch_be_u32(ctx, p + 16));
    ctx->print(ctx, ", clock identity : 0x%" PRIx64, fetch_be_u64(ctx, p + 20));
    ctx->print(ctx, ", port id : %u", fetch_be_u16(ctx, p + 28));
    ctx->print(ctx, ", seq id : %u", fetch_be_u16(ctx, p + 30));
    const uint8_t control = fetch_u8(ctx, p + 32);
    ctx->print(ctx, ", control : %u (%s)", control, value_name_string(ptp_control_names, "Reserved", control));
    ctx->print(ctx, ", log message interval : %u", fetch_u8(ctx, p + 33));
    for (const ptp_body_row& row : ptp_body_table)
        if (row.type == type)
            return row.printer(ctx, p + ptp_header_length, row.label);
}

} // namespace

void ptp_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "ptp";
    const uint8_t* p = message.p;
    if (!message.fits(ptp_header_length)) {
        ctx->print(ctx, " [%s %u %s %u]", "length", message.left, "<", ptp_header_length);
        print_invalid_marker(ctx);
        return;
    }
    // Declared, as just asked: the take fails only by unwinding.
    const uint8_t versions = message.take(ctx, 2)[1];
    const uint32_t major = versions & 0x0f;
    const uint32_t minor = versions >> 4;
    if (minor != 0)
        ctx->print(ctx, "PTPv%u.%u", major, minor);
    else
        ctx->print(ctx, "PTPv%u", major);
    if (major == 1)
        ctx->print(ctx, " (not implemented)");
    else if (major == 2) {
        // The message's own length ends its body, whatever the carrier pads
        // after it; a capture that ends before the length still shows the
        // fields ahead of it.
        const uint8_t* length_field = message.take_available(ctx, 2);
        const uint64_t message_length = length_field != nullptr ? load_be_u16(length_field) : UINT64_MAX;
        print_narrowed(ctx, p, message_length, [&] { ptp_v2_header_print(ctx, p); });
    }
}
