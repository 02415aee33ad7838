// PTP: the version 2 common header and the bodies of every message type.
// Version 1 is only named.
#include "dissect/app/ptp.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

#include <algorithm>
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

void ptp_timestamp_print(dissect_context* ctx, const pdu_span& body, const char* label)
{
    ctx->print(ctx, ", %s :", label);
    ctx->print(ctx, " %" PRIu64 " seconds,", load_be_u48(body.at(ctx, 0, 6)));
    ctx->print(ctx, " %u nanoseconds", load_be_u32(body.at(ctx, 6, 4)));
}

// A port identity at `at` in the body.
void ptp_port_identity_print(dissect_context* ctx, const pdu_span& body, uint32_t at)
{
    ctx->print(ctx, ", port identity : 0x%" PRIx64, load_be_u64(body.at(ctx, at, 8)));
    ctx->print(ctx, ", port id : %u", load_be_u16(body.at(ctx, at + 8, 2)));
}

void ptp_port_id_print(dissect_context* ctx, const pdu_span& body, const char*)
{
    ptp_port_identity_print(ctx, body, 0);
}

void ptp_timestamp_identity_print(dissect_context* ctx, const pdu_span& body, const char* label)
{
    ptp_timestamp_print(ctx, body, label);
    ptp_port_identity_print(ctx, body, 10);
}

void ptp_announce_print(dissect_context* ctx, const pdu_span& body, const char*)
{
    ctx->print(ctx, ", %s :", ptp_origin_label);
    ctx->print(ctx, " %" PRIu64 " seconds", load_be_u48(body.at(ctx, 0, 6)));
    ctx->print(ctx, " %u nanoseconds", load_be_u32(body.at(ctx, 6, 4)));
    ctx->print(ctx, ", origin cur utc :%u", load_be_u16(body.at(ctx, 10, 2)));
    ctx->print(ctx, ", rsvd : %u", *body.at(ctx, 12, 1));
    ctx->print(ctx, ", gm priority_1 : %u", *body.at(ctx, 13, 1));
    ctx->print(ctx, ", gm clock class : %u", *body.at(ctx, 14, 1));
    ctx->print(ctx, ", gm clock accuracy : %u", *body.at(ctx, 15, 1));
    ctx->print(ctx, ", gm clock variance : %u", load_be_u16(body.at(ctx, 16, 2)));
    ctx->print(ctx, ", gm priority_2 : %u", *body.at(ctx, 18, 1));
    ctx->print(ctx, ", gm clock id : 0x%" PRIx64, load_be_u64(body.at(ctx, 19, 8)));
    ctx->print(ctx, ", steps removed : %u", load_be_u16(body.at(ctx, 27, 2)));
    ctx->print(ctx, ", time source : 0x%x", *body.at(ctx, 29, 1));
}

void ptp_field_print(dissect_context* ctx, const char* label, uint8_t field, bool hexadecimal)
{
    ctx->print(ctx, ", %s", label);
    ctx->print(ctx, hexadecimal ? " 0x%x" : " %u", field);
}

// The labels carry their own ", " and trailing blank on top of the field
// printer's: the doubled comma and the two blanks are the known output.
void ptp_management_print(dissect_context* ctx, const pdu_span& body, const char*)
{
    ptp_port_identity_print(ctx, body, 0);
    ptp_field_print(ctx, ", start boundary hops ", *body.at(ctx, 10, 1), false);
    ptp_field_print(ctx, ", boundary hops ", *body.at(ctx, 11, 1), false);
    ptp_field_print(ctx, ", flags ", *body.at(ctx, 12, 1), true);
    ptp_field_print(ctx, ", reserved ", *body.at(ctx, 13, 1), true);
}

struct ptp_body_row {
    uint8_t type;
    void (*printer)(dissect_context* ctx, const pdu_span& body, const char* label);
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

// Each field is asked of the message at its offset as it prints: a cut
// shows those before it.
void ptp_v2_header_print(dissect_context* ctx, const pdu_span& p)
{
    const uint8_t first = *p.at(ctx, 0, 1);
    const uint8_t type = first & 0x0f;
    ctx->print(ctx, ", majorSdoId : 0x%x", first >> 4);
    ctx->print(ctx, ", msg type : %s", value_name_string(ptp_msg_type_names, "Reserved", type));
    ctx->print(ctx, ", length : %u", load_be_u16(p.at(ctx, 2, 2)));
    ctx->print(ctx, ", domain : %u", *p.at(ctx, 4, 1));
    ctx->print(ctx, ", reserved1 : %u", *p.at(ctx, 5, 1));
    ctx->print(ctx, ", Flags [%s]", flag_names_string(ptp_flag_names, "none", load_be_u16(p.at(ctx, 6, 2))));
    ctx->print(ctx, ", NS correction : %" PRIu64, load_be_u48(p.at(ctx, 8, 6)));
    ctx->print(ctx, ", sub NS correction : %u", load_be_u16(p.at(ctx, 14, 2)));
    ctx->print(ctx, ", reserved2 : %u", load_be_u32(p.at(ctx, 16, 4)));
    ctx->print(ctx, ", clock identity : 0x%" PRIx64, load_be_u64(p.at(ctx, 20, 8)));
    ctx->print(ctx, ", port id : %u", load_be_u16(p.at(ctx, 28, 2)));
    ctx->print(ctx, ", seq id : %u", load_be_u16(p.at(ctx, 30, 2)));
    const uint8_t control = *p.at(ctx, 32, 1);
    ctx->print(ctx, ", control : %u (%s)", control, value_name_string(ptp_control_names, "Reserved", control));
    ctx->print(ctx, ", log message interval : %u", *p.at(ctx, 33, 1));
    // The header was read whole, so the message holds it.
    for (const ptp_body_row& row : ptp_body_table)
        if (row.type == type)
            return row.printer(ctx, {p.p + ptp_header_length, p.left - ptp_header_length}, row.label);
}

} // namespace

void ptp_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "ptp";
    const uint8_t* p = message.p;
    const pdu_span whole = message;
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
        const pdu_span declared{p, static_cast<uint32_t>(std::min<uint64_t>(whole.left, message_length))};
        print_narrowed(ctx, p, message_length, [&] { ptp_v2_header_print(ctx, declared); });
    }
}
