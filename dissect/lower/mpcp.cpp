// IEEE 802.3ah multi-point control protocol (EPON): gates, reports and the
// registration handshake.
#include "dissect/lower/mpcp.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint16_t mpcp_pause = 1;
constexpr uint16_t mpcp_gate = 2;
constexpr uint16_t mpcp_report = 3;
constexpr uint16_t mpcp_register_request = 4;
constexpr uint16_t mpcp_register = 5;
constexpr uint16_t mpcp_register_ack = 6;

constexpr uint32_t mpcp_body_offset = 6;

constexpr value_name mpcp_opcode_names[] = {
    {mpcp_pause, "Pause"},
    {mpcp_gate, "Gate"},
    {mpcp_report, "Report"},
    {mpcp_register_request, "Register Request"},
    {mpcp_register, "Register"},
    {mpcp_register_ack, "Register ACK"},
    {0, nullptr},
};

constexpr value_name mpcp_grant_flag_names[] = {
    {0x08, "Discovery"},      {0x10, "Force Grant #1"}, {0x20, "Force Grant #2"},
    {0x40, "Force Grant #3"}, {0x80, "Force Grant #4"}, {0, nullptr},
};

constexpr value_name mpcp_report_bitmap_names[] = {
    {0x01, "Q0"}, {0x02, "Q1"}, {0x04, "Q2"}, {0x08, "Q3"}, {0x10, "Q4"},
    {0x20, "Q5"}, {0x40, "Q6"}, {0x80, "Q7"}, {0, nullptr},
};

// These are named as flag sets too, so a value of 3 names both rows 1 and 3.
constexpr value_name mpcp_reg_req_flag_names[] = {
    {1, "Register"},
    {3, "De-Register"},
    {0, nullptr},
};

constexpr value_name mpcp_reg_flag_names[] = {
    {1, "Re-Register"}, {2, "De-Register"}, {3, "ACK"}, {4, "NACK"}, {0, nullptr},
};

constexpr value_name mpcp_reg_ack_flag_names[] = {
    {0, "NACK"},
    {1, "ACK"},
    {0, nullptr},
};

// A read the capture lacks unwinds by itself; one that answers false ran
// past the message's length, and the packet is malformed.
void require(dissect_context* ctx, bool read)
{
    if (!read)
        malformed_unwind(ctx);
}

void mpcp_gate_print(dissect_context* ctx, pdu_span body)
{
    uint8_t info;
    require(ctx, body.read_u8(ctx, &info));
    const uint32_t grants = info & 0x07;
    ctx->print(ctx, "\n\tGrant Numbers %u, Flags [ %s ]", grants,
               flag_names_string(mpcp_grant_flag_names, "?", info & 0xf8));
    for (uint32_t i = 1; i <= grants; ++i) {
        uint32_t start;
        require(ctx, body.read_be_u32(ctx, &start));
        uint16_t duration;
        require(ctx, body.read_be_u16(ctx, &duration));
        ctx->print(ctx, "\n\tGrant #%u, Start-Time %u ticks, duration %u ticks", i, start, duration);
    }
    uint16_t sync_time;
    require(ctx, body.read_be_u16(ctx, &sync_time));
    ctx->print(ctx, "\n\tSync-Time %u ticks", sync_time);
}

void mpcp_report_print(dissect_context* ctx, pdu_span body)
{
    uint8_t queue_sets;
    require(ctx, body.read_u8(ctx, &queue_sets));
    ctx->print(ctx, "\n\tTotal Queue-Sets %u", queue_sets);
    for (uint32_t set = 1; set <= queue_sets; ++set) {
        uint8_t bitmap;
        require(ctx, body.read_u8(ctx, &bitmap));
        ctx->print(ctx, "\n\t  Queue-Set #%u, Report-Bitmap [ %s ]", set,
                   flag_names_string(mpcp_report_bitmap_names, "Unknown", bitmap));
        for (uint32_t bit = 0; bit < 8; ++bit) {
            if (!(bitmap & (1u << bit)))
                continue;
            uint16_t duration;
            require(ctx, body.read_be_u16(ctx, &duration));
            // Report lines count queues from 1 while their names count from 0.
            ctx->print(ctx, "\n\t    Q%u Report, Duration %u ticks", bit + 1, duration);
        }
    }
}

} // namespace

void mpcp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "mpcp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    require(ctx, pdu.has(ctx, mpcp_body_offset));
    const uint16_t opcode = load_be_u16(p);
    const uint32_t timestamp = load_be_u32(p + 2);
    ctx->print(ctx, "MPCP, Opcode %s", value_name_string(mpcp_opcode_names, "Unknown (%u)", opcode));
    if (opcode != mpcp_pause)
        ctx->print(ctx, ", Timestamp %u ticks", timestamp);
    ctx->print(ctx, ", length %u", length);
    if (!ctx->options.verbose)
        return;

    pdu_span body_span = pdu;
    (void)body_span.skip(mpcp_body_offset); // asked above
    const uint8_t* body = body_span.p;
    switch (opcode) {
    case mpcp_pause:
        break;
    case mpcp_gate:
        mpcp_gate_print(ctx, body_span);
        break;
    case mpcp_report:
        mpcp_report_print(ctx, body_span);
        break;
    case mpcp_register_request:
        require(ctx, body_span.has(ctx, 2));
        ctx->print(ctx, "\n\tFlags [ %s ], Pending-Grants %u",
                   flag_names_string(mpcp_reg_req_flag_names, "Reserved", body[0]), body[1]);
        break;
    case mpcp_register:
        require(ctx, body_span.has(ctx, 6));
        ctx->print(ctx, "\n\tAssigned-Port %u, Flags [ %s ]\n\tSync-Time %u ticks, Echoed-Pending-Grants %u",
                   load_be_u16(body), flag_names_string(mpcp_reg_flag_names, "Reserved", body[2]),
                   load_be_u16(body + 3), body[5]);
        break;
    case mpcp_register_ack:
        require(ctx, body_span.has(ctx, 5));
        ctx->print(ctx, "\n\tEchoed-Assigned-Port %u, Flags [ %s ]\n\tEchoed-Sync-Time %u ticks", load_be_u16(body + 1),
                   flag_names_string(mpcp_reg_ack_flag_names, "Reserved", body[0]), load_be_u16(body + 3));
        break;
    default:
        print_unknown_data(ctx, p, "\n\t", length);
        break;
    }
}
