// IEEE 802.11 MAC frames: the frame control word, the header of each frame
// kind, control frames, and data frames handed on to LLC.
#include "dissect/lower/ieee802_11.h"
#include "dissect/core/addresses.h"
#include "dissect/core/llc.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ieee802_11_internal.h"

namespace
{

enum : uint32_t { type_management = 0, type_control = 1, type_data = 2 };

enum : uint32_t {
    ctrl_wrapper = 7,
    ctrl_bar = 8,
    ctrl_ba = 9,
    ctrl_ps_poll = 10,
    ctrl_rts = 11,
    ctrl_cts = 12,
    ctrl_ack = 13,
    ctrl_cf_end = 14,
    ctrl_cf_end_ack = 15,
};

constexpr uint16_t fc_to_ds = 0x0100;
constexpr uint16_t fc_from_ds = 0x0200;

constexpr uint32_t data_cf_ack = 0x1;
constexpr uint32_t data_cf_poll = 0x2;
constexpr uint32_t data_null = 0x4;
constexpr uint32_t data_qos = 0x8;

constexpr uint32_t management_header_length = 24;

constexpr value_name ieee802_11_ctrl_subtype_names[] = {
    {ctrl_wrapper, "Control Wrapper"},
    {ctrl_bar, "BAR"},
    {ctrl_ba, "BA"},
    {ctrl_ps_poll, "Power Save-Poll"},
    {ctrl_rts, "Request-To-Send"},
    {ctrl_cts, "Clear-To-Send"},
    {ctrl_ack, "Acknowledgment"},
    {ctrl_cf_end, "CF-End"},
    {ctrl_cf_end_ack, "CF-End+CF-Ack"},
    {0, nullptr},
};

// Printed with -v in this order, which is not the bit order.
constexpr value_name fc_flag_words[] = {
    {0x2000, "More Data "},        {0x0400, "More Fragments "}, {0x1000, "Pwr Mgmt "}, {0x0800, "Retry "},
    {0x8000, "Strictly Ordered "}, {0x4000, "Protected "},      {0, nullptr},
};

uint32_t ctrl_header_length(uint32_t subtype)
{
    switch (subtype) {
    case ctrl_bar:
        return 20;
    case ctrl_cts:
    case ctrl_ack:
        return 10;
    default:
        return 16;
    }
}

bool data_has_address4(uint16_t fc)
{
    return (fc & (fc_to_ds | fc_from_ds)) == (fc_to_ds | fc_from_ds);
}

void mesh_control_print(dissect_context* ctx, const uint8_t* mesh)
{
    const uint32_t ae = mesh[0] & 3;
    const uint32_t ttl = mesh[1];
    const uint32_t seq = load_le_u32(mesh + 2);
    ctx->print(ctx, "MeshData (AE %u TTL %u seq %u", ae, ttl, seq);
    if (ae >= 1)
        ctx->print(ctx, " A4:%s", etheraddr_string(ctx, mesh + 6));
    if (ae >= 2)
        ctx->print(ctx, " A5:%s", etheraddr_string(ctx, mesh + 12));
    if (ae == 3)
        ctx->print(ctx, " A6:%s", etheraddr_string(ctx, mesh + 18));
    ctx->print(ctx, ") ");
}

void data_header_print(dissect_context* ctx, uint16_t fc, const uint8_t* p)
{
    const uint32_t subtype = ieee802_11_fc_subtype(fc);
    if (subtype & (data_cf_ack | data_cf_poll | data_qos)) {
        ctx->print(ctx, "CF ");
        if ((subtype & (data_cf_ack | data_cf_poll)) == (data_cf_ack | data_cf_poll))
            ctx->print(ctx, "Ack/Poll");
        else if (subtype & data_cf_ack)
            ctx->print(ctx, "Ack");
        else if (subtype & data_cf_poll)
            ctx->print(ctx, "Poll");
        if (subtype & data_qos)
            ctx->print(ctx, "+QoS");
        ctx->print(ctx, " ");
    }
    const char* a1 = etheraddr_string(ctx, p + 4);
    const char* a2 = etheraddr_string(ctx, p + 10);
    const char* a3 = etheraddr_string(ctx, p + 16);
    switch (fc & (fc_to_ds | fc_from_ds)) {
    case 0:
        ctx->print(ctx, "DA:%s SA:%s BSSID:%s ", a1, a2, a3);
        break;
    case fc_from_ds:
        ctx->print(ctx, "DA:%s BSSID:%s SA:%s ", a1, a2, a3);
        break;
    case fc_to_ds:
        ctx->print(ctx, "BSSID:%s SA:%s DA:%s ", a1, a2, a3);
        break;
    default: {
        const char* a4 = etheraddr_string(ctx, p + 24);
        ctx->print(ctx, "RA:%s TA:%s DA:%s SA:%s ", a1, a2, a3, a4);
        break;
    }
    }
}

void bar_fields_print(dissect_context* ctx, const uint8_t* p)
{
    const char* ra = etheraddr_string(ctx, p + 4);
    const char* ta = etheraddr_string(ctx, p + 10);
    const uint32_t control = load_le_u16(p + 16);
    const uint32_t seq = load_le_u16(p + 18);
    ctx->print(ctx, " RA:%s TA:%s CTL(%x) SEQ(%u) ", ra, ta, control, seq);
}

void ctrl_header_print(dissect_context* ctx, uint16_t fc, const uint8_t* p)
{
    switch (ieee802_11_fc_subtype(fc)) {
    case ctrl_bar:
        bar_fields_print(ctx, p);
        break;
    case ctrl_ba:
    case ctrl_rts: {
        const char* ra = etheraddr_string(ctx, p + 4);
        const char* ta = etheraddr_string(ctx, p + 10);
        ctx->print(ctx, "RA:%s TA:%s ", ra, ta);
        break;
    }
    case ctrl_ps_poll: {
        const char* bssid = etheraddr_string(ctx, p + 4);
        const char* ta = etheraddr_string(ctx, p + 10);
        ctx->print(ctx, "BSSID:%s TA:%s ", bssid, ta);
        break;
    }
    case ctrl_cts:
    case ctrl_ack:
        ctx->print(ctx, "RA:%s ", etheraddr_string(ctx, p + 4));
        break;
    case ctrl_cf_end:
    case ctrl_cf_end_ack: {
        const char* ra = etheraddr_string(ctx, p + 4);
        const char* bssid = etheraddr_string(ctx, p + 10);
        ctx->print(ctx, "RA:%s BSSID:%s ", ra, bssid);
        break;
    }
    default:
        break;
    }
}

// Data frames name their ends by the DS bits; LLC passes them on to the
// printers that show who sent what.
uint32_t data_body_print(dissect_context* ctx, uint16_t fc, const uint8_t* frame, pdu_span body)
{
    const uint8_t* source = frame + 10;
    const uint8_t* destination = frame + 4;
    switch (fc & (fc_to_ds | fc_from_ds)) {
    case fc_from_ds:
        source = frame + 16;
        break;
    case fc_to_ds:
        destination = frame + 16;
        break;
    case fc_to_ds | fc_from_ds:
        source = frame + 24;
        destination = frame + 16;
        break;
    default:
        break;
    }
    const link_address_ref src{.to_text = etheraddr_string, .address = source};
    const link_address_ref dst{.to_text = etheraddr_string, .address = destination};
    return llc_print_or_dump(ctx, body, &src, &dst);
}

} // namespace

uint32_t ieee802_11_header_length(dissect_context* ctx, uint16_t fc)
{
    const uint32_t subtype = ieee802_11_fc_subtype(fc);
    switch (ieee802_11_fc_type(fc)) {
    case type_management:
        return management_header_length;
    case type_control:
        if (subtype < ctrl_wrapper) {
            ctx->print(ctx, "unknown 802.11 ctrl frame subtype (%u)", subtype);
            return 0;
        }
        return ctrl_header_length(subtype);
    case type_data:
        return (data_has_address4(fc) ? 30 : 24) + ((subtype & data_qos) ? 2 : 0);
    default:
        ctx->print(ctx, "unknown 802.11 frame type (%u)", ieee802_11_fc_type(fc));
        return 0;
    }
}

uint32_t ieee802_11_mesh_header_length(const uint8_t* p)
{
    const uint32_t flags = p[0];
    if (flags > 3)
        return 0;
    return (flags + 1) * 6;
}

void ieee802_11_header_print(dissect_context* ctx, uint16_t fc, const uint8_t* p, uint32_t header_length,
                             uint32_t mesh_length)
{
    const uint32_t type = ieee802_11_fc_type(fc);
    const uint32_t subtype = ieee802_11_fc_subtype(fc);
    if (ctx->options.verbose) {
        ctx->print(ctx, "%s", flag_names_concat(fc_flag_words, "", fc));
        // A PS-Poll's duration field holds the association ID.
        if (!(type == type_control && subtype == ctrl_ps_poll))
            ctx->print(ctx, "%uus ", uint32_t{load_le_u16(p + 2)});
    }
    if (mesh_length != 0)
        mesh_control_print(ctx, p + (header_length - mesh_length));

    switch (type) {
    case type_data:
        data_header_print(ctx, fc, p);
        break;
    case type_management: {
        const char* bssid = etheraddr_string(ctx, p + 16);
        const char* da = etheraddr_string(ctx, p + 4);
        const char* sa = etheraddr_string(ctx, p + 10);
        ctx->print(ctx, "BSSID:%s DA:%s SA:%s ", bssid, da, sa);
        break;
    }
    case type_control:
        ctrl_header_print(ctx, fc, p);
        break;
    default:
        break;
    }
}

bool ieee802_11_ctrl_body_print(dissect_context* ctx, uint16_t fc, const uint8_t* p)
{
    const uint32_t subtype = ieee802_11_fc_subtype(fc);
    ctx->print(ctx, "%s", value_name_string(ieee802_11_ctrl_subtype_names, nullptr, subtype));
    if (!field_available(ctx, p, ctrl_header_length(subtype)))
        return false;
    const bool header_printed = ctx->options.print_link_header != 0;
    switch (subtype) {
    case ctrl_bar:
        if (!header_printed)
            bar_fields_print(ctx, p);
        break;
    case ctrl_ba:
    case ctrl_cts:
    case ctrl_ack:
    case ctrl_cf_end:
    case ctrl_cf_end_ack:
        if (!header_printed)
            ctx->print(ctx, " RA:%s ", etheraddr_string(ctx, p + 4));
        break;
    case ctrl_ps_poll:
        ctx->print(ctx, " AID(%x)", uint32_t{load_le_u16(p + 2)});
        break;
    case ctrl_rts:
        if (!header_printed)
            ctx->print(ctx, " TA:%s ", etheraddr_string(ctx, p + 10));
        break;
    default:
        break;
    }
    return true;
}

int ieee802_11_iv_print(dissect_context* ctx, pdu_span body)
{
    if (!body.fits(ieee802_11_iv_length))
        return -1;
    if (!body.available(ctx, ieee802_11_iv_length))
        return 0;
    const uint32_t iv = load_le_u32(body.p);
    ctx->print(ctx, " IV:%3x Pad %x KeyID %x", iv & 0xffffff, (iv >> 24) & 0x3f, iv >> 30);
    return 1;
}

namespace
{

// A frame too short for its header or IV is malformed.
constexpr span_stop frame_stop{.short_text = " (invalid)"};

// The frame without its FCS; `captured` counts the FCS bytes captured too,
// and is the answer for a frame cut before its control word.
uint32_t frame_print(dissect_context* ctx, pdu_span frame, uint32_t captured, int pad)
{
    const uint8_t* p = frame.p;
    if (!frame.has_or_mark(ctx, 2, frame_stop))
        return captured;

    const uint16_t fc = load_le_u16(p);
    uint32_t header_length = ieee802_11_header_length(ctx, fc);
    if (header_length == 0)
        return 0;
    if (pad)
        header_length = (header_length + 3) & ~uint32_t{3};

    const uint32_t type = ieee802_11_fc_type(fc);
    uint32_t mesh_length = 0;
    // A QoS frame whose body is empty holds no mesh control.
    if (ctx->options.mesh_header_detect && type == type_data && (ieee802_11_fc_subtype(fc) & data_qos) &&
        frame.left > header_length) {
        if (!frame.has_or_mark(ctx, header_length + 1, frame_stop))
            return header_length;
        mesh_length = ieee802_11_mesh_header_length(p + header_length);
        header_length += mesh_length;
    }
    pdu_span body = frame;
    if (body.take_or_mark(ctx, header_length, frame_stop) == nullptr)
        return header_length;
    if (ctx->options.print_link_header)
        ieee802_11_header_print(ctx, fc, p, header_length, mesh_length);

    switch (type) {
    case type_management: {
        const int result = ieee802_11_mgmt_body_print(ctx, fc, p + 10, body.p, body.left);
        if (result == 0) {
            print_truncation_marker(ctx);
            return header_length;
        }
        if (result < 0) {
            print_invalid_marker(ctx);
            return header_length;
        }
        break;
    }
    case type_control:
        if (!ieee802_11_ctrl_body_print(ctx, fc, p)) {
            print_truncation_marker(ctx);
            return header_length;
        }
        break;
    default:
        if (ieee802_11_fc_subtype(fc) & data_null)
            return header_length;
        if (fc & ieee802_11_fc_protected) {
            ctx->print(ctx, "Data");
            if (!body.has_or_mark(ctx, ieee802_11_iv_length, frame_stop))
                return header_length;
            (void)ieee802_11_iv_print(ctx, body); // held and captured: asked just above
        } else {
            header_length += data_body_print(ctx, fc, p, body);
        }
        break;
    }
    return header_length;
}

} // namespace

uint32_t ieee802_11_print(dissect_context* ctx, pdu_span frame, int pad, uint32_t fcs_length)
{
    ctx->protocol_name = "802.11";
    const uint32_t captured = bytes_available_after(ctx, frame.p);
    if (!frame.fits(fcs_length)) {
        print_invalid_marker(ctx);
        return captured;
    }
    frame.left -= fcs_length;
    if (captured > frame.left) {
        // Captured FCS bytes: nothing inside the frame may read them.
        return print_narrowed(ctx, frame.p, frame.left, [&] { return frame_print(ctx, frame, captured, pad); });
    }
    return frame_print(ctx, frame, captured, pad);
}

uint32_t ieee802_11_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "802.11";
    return ieee802_11_print(ctx, frame, 0, 0);
}
