// IEEE 802.15.4 information elements (header and payload lists, MLME
// sub-elements, the multiplexed element) and MAC command payloads.
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ieee802_15_4_internal.h"

const value_name ieee802_15_4_command_names[] = {
    {1, "Association Request command"},
    {2, "Association Response command"},
    {3, "Disassociation Notification command"},
    {4, "Data Request command"},
    {5, "PAN ID Conflict Notification command"},
    {6, "Orphan Notification command"},
    {7, "Beacon Request command"},
    {8, "Coordinator realignment command"},
    {9, "GTS request command"},
    {10, "TRLE Management Request command"},
    {11, "TRLE Management Response command"},
    {19, "DSME Association Request command"},
    {20, "DSME Association Response command"},
    {21, "DSME GTS Request command"},
    {22, "DSME GTS Response command"},
    {23, "DSME GTS Notify command"},
    {24, "DSME Information Request command"},
    {25, "DSME Information Response command"},
    {26, "DSME Beacon Allocation Notification command"},
    {27, "DSME Beacon Collision Notification command"},
    {28, "DSME Link Report command"},
    {32, "RIT Data Request command"},
    {33, "DBS Request command"},
    {34, "DBS Response command"},
    {35, "RIT Data Response command"},
    {36, "Vendor Specific command"},
    {0, nullptr},
};

void ieee802_15_4_bytes_print(dissect_context* ctx, pdu_span bytes, const char* format)
{
    for (uint8_t byte; bytes.read_u8(ctx, &byte);)
        ctx->print(ctx, format, byte);
}

namespace
{

const value_name ieee802_15_4_header_ie_names[] = {
    {0, "Vendor Specific Header IE"},
    {26, "LE CSL IE"},
    {27, "LE RIT IE"},
    {28, "DSME PAN descriptor IE"},
    {29, "Rendezvous Time IE"},
    {30, "Time Correction IE"},
    {33, "Extended DSME PAN descriptor IE"},
    {34, "Fragment Sequence Context Description IE"},
    {35, "Simplified Superframe Specification IE"},
    {36, "Simplified GTS Specification IE"},
    {37, "LECIM Capabilities IE"},
    {38, "TRLE Descriptor IE"},
    {39, "RCC Capabilities IE"},
    {40, "RCCN Descriptor IE"},
    {41, "Global Time IE"},
    {42, "Omnibus Header IE"},
    {43, "DA IE"},
    {126, "Header Termination 1 IE"},
    {127, "Header Termination 2 IE"},
    {0, nullptr},
};

const value_name ieee802_15_4_payload_ie_names[] = {
    {0, "ESDU IE"},
    {1, "MLME IE"},
    {2, "Vendor Specific Nested IE"},
    {3, "Multiplexed IE (802.15.9)"},
    {4, "Omnibus Payload Group IE"},
    {5, "IETF IE"},
    {15, "List termination"},
    {0, nullptr},
};

const value_name ieee802_15_4_mlme_short_ie_names[] = {
    {26, "TSCH Synchronization IE"},
    {27, "TSCH Slotframe and Link IE"},
    {28, "TSCH Timeslot IE"},
    {29, "Hopping timing IE"},
    {30, "Enhanced Beacon Filter IE"},
    {31, "MAC Metrics IE"},
    {32, "All MAC Metrics IE"},
    {33, "Coexistence Specification IE"},
    {34, "SUN Device Capabilities IE"},
    {35, "SUN FSK Generic PHY IE"},
    {36, "Mode Switch Parameter IE"},
    {37, "PHY Parameter Change IE"},
    {38, "O-QPSK PHY Mode IE"},
    {39, "PCA Allocation IE"},
    {40, "LECIM DSSS Operating Mode IE"},
    {41, "LECIM FSK Operating Mode IE"},
    {43, "TVWS PHY Operating Mode Description IE"},
    {44, "TVWS Device Capabilities IE"},
    {45, "TVWS Device Category IE"},
    {46, "TVWS Device Identification IE"},
    {47, "TVWS Device Location IE"},
    {48, "TVWS Channel Information Query IE"},
    {49, "TVWS Channel Information Source IE"},
    {50, "CTM IE"},
    {51, "Timestamp IE"},
    {52, "Timestamp Difference IE"},
    {53, "TMCTP Specification IE"},
    {54, "RCC PHY Operating Mode IE"},
    {0, nullptr},
};

const value_name ieee802_15_4_mlme_long_ie_names[] = {
    {8, "Vendor Specific MLME Nested IE"},
    {9, "Channel Hopping IE"},
    {0, nullptr},
};

// An element's name, with its length when it has content.
void ie_name_print(dissect_context* ctx, const char* name, uint32_t length)
{
    if (length == 0)
        ctx->print(ctx, "\n\t%s [", name);
    else
        ctx->print(ctx, "\n\t%s [ length = %d, ", name, length);
}

void ie_data_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->print(ctx, "IE Data = ");
    ieee802_15_4_bytes_print(ctx, {p, length});
}

void vendor_body_print(dissect_context* ctx, pdu_span s)
{
    const pdu_span field = s;
    if (!s.skip(3)) {
        ctx->print(ctx, "[ERROR: Vendor OUI missing]");
        return;
    }
    const uint8_t* oui = field.at(ctx, 0, 3);
    ctx->print(ctx, "OUI = 0x%02x%02x%02x, ", oui[0], oui[1], oui[2]);
    ctx->print(ctx, "Data = ");
    ieee802_15_4_bytes_print(ctx, s);
}

// Each group of fields is skipped over declared bytes first and asked of the
// capture as it is printed, so that a group cut by the declared end gets its
// message whether or not it was captured.
void dsme_pan_descriptor_print(dissect_context* ctx, pdu_span s, uint32_t id)
{
    uint16_t superframe;
    if (!s.read_le_u16(ctx, &superframe)) {
        ctx->print(ctx, "[ERROR: Truncated DSME PAN IE]");
        return;
    }
    ieee802_15_4_superframe_spec_print(ctx, superframe);
    if (s.left == 0) {
        ctx->print(ctx, "[ERROR: Truncated before pending addresses field]");
        return;
    }
    if (!ieee802_15_4_pending_list_print(ctx, &s))
        return;

    // The extended descriptor widens the multi-superframe order to 8 bits,
    // which moves every flag up by 4 and makes room for one more.
    const bool extended = id == 33;
    pdu_span field = s;
    if (!s.skip(extended ? 2 : 1)) {
        ctx->print(ctx, "[ERROR: Truncated before DSME Superframe Specification]");
        return;
    }
    const uint32_t superframe_field = extended ? load_le_u16(field.at(ctx, 0, 2)) : field.at(ctx, 0, 1)[0];
    const uint32_t shift = extended ? 4 : 0;
    ctx->print(ctx, "Multi-superframe Order = %d", superframe_field & ((0x10u << shift) - 1));
    ctx->print(ctx, ", %s", (superframe_field & (0x10u << shift)) ? "Channel hopping mode" : "Channel adaptation mode");
    if (superframe_field & (0x40u << shift))
        ctx->print(ctx, ", CAP reduction enabled");
    if (superframe_field & (0x80u << shift))
        ctx->print(ctx, ", Deferred beacon enabled");
    const bool hopping = extended && (superframe_field & 0x1000);
    if (hopping)
        ctx->print(ctx, ", Hopping Sequence Present");

    field = s;
    if (!s.skip(8)) {
        ctx->print(ctx, " [ERROR: Truncated before Time synchronization specification]");
        return;
    }
    const uint8_t* at = field.at(ctx, 0, 8);
    ctx->print(ctx, "Beacon timestamp = %lu, offset = %d", static_cast<unsigned long>(load_le_u48(at)),
               load_le_u16(at + 6));

    field = s;
    if (!s.skip(4)) {
        ctx->print(ctx, " [ERROR: Truncated before Beacon Bitmap]");
        return;
    }
    at = field.at(ctx, 0, 4);
    const uint32_t bitmap_length = load_le_u16(at + 2);
    ctx->print(ctx, "SD Index = %d, Bitmap len = %d, ", load_le_u16(at), bitmap_length);
    at = s.p;
    if (!s.skip(bitmap_length)) {
        ctx->print(ctx, " [ERROR: Truncated in SD bitmap]");
        return;
    }
    ctx->print(ctx, " SD Bitmap = ");
    ieee802_15_4_bytes_print(ctx, {at, bitmap_length});

    field = s;
    if (!s.skip(5)) {
        ctx->print(ctx, " [ERROR: Truncated before Channel hopping specification]");
        return;
    }
    at = field.at(ctx, 0, 5);
    const uint32_t offset_bitmap_length = at[4];
    ctx->print(ctx, "Hopping Seq ID = %d, PAN Coordinator BSN = %d, Channel offset = %d, Bitmap length = %d, ", at[0],
               at[1], load_le_u16(at + 2), offset_bitmap_length);
    at = s.p;
    if (!s.skip(offset_bitmap_length)) {
        ctx->print(ctx, " [ERROR: Truncated in Channel offset bitmap]");
        return;
    }
    ctx->print(ctx, " Channel offset bitmap = ");
    ieee802_15_4_bytes_print(ctx, {at, offset_bitmap_length});

    if (!hopping)
        return;
    uint8_t count;
    if (!s.read_u8(ctx, &count)) {
        ctx->print(ctx, " [ERROR: Truncated in Hopping Sequence length]");
        return;
    }
    ctx->print(ctx, "Hopping Seq length = %d [ ", count);
    pdu_span sequence;
    if (!s.sub(2 * uint32_t{count}, &sequence)) {
        ctx->print(ctx, " [ERROR: Truncated in Channel offset bitmap]");
        return;
    }
    for (uint16_t channel; sequence.read_le_u16(ctx, &channel);)
        ctx->print(ctx, "%02x ", channel);
    ctx->print(ctx, "]");
}

} // namespace

void ieee802_15_4_header_ie_body_print(dissect_context* ctx, pdu_span body, uint32_t id)
{
    const uint8_t* p = body.p;
    const uint32_t length = body.left;
    switch (id) {
    case 0:
        vendor_body_print(ctx, body);
        break;
    case 26:
        if (length < 4) {
            ctx->print(ctx, "[ERROR: Truncated CSL IE]");
            break;
        }
        ctx->print(ctx, "CSL Phase = %d, CSL Period = %d", load_le_u16(body.at(ctx, 0, 2)),
                   load_le_u16(body.at(ctx, 2, 2)));
        if (length >= 6)
            ctx->print(ctx, ", Rendezvous time = %d", load_le_u16(body.at(ctx, 4, 2)));
        if (length != 4 && length != 6)
            ctx->print(ctx, " [ERROR: CSL IE length wrong]");
        break;
    case 27:
        if (length < 4) {
            ctx->print(ctx, "[ERROR: Truncated RIT IE]");
            break;
        }
        ctx->print(ctx, "Time to First Listen = %d, # of Repeat Listen = %d, Repeat Listen Interval = %d",
                   body.at(ctx, 0, 1)[0], body.at(ctx, 1, 1)[0], load_le_u16(body.at(ctx, 2, 2)));
        break;
    case 28:
    case 33:
        dsme_pan_descriptor_print(ctx, body, id);
        break;
    case 29:
        if (length != 4) {
            ctx->print(ctx, "[ERROR: Length != 2]");
            break;
        }
        ctx->print(ctx, "Rendezvous time = %d, Wake-up Interval = %d", load_le_u16(body.at(ctx, 0, 2)),
                   load_le_u16(body.at(ctx, 2, 2)));
        break;
    case 30: {
        if (length != 2) {
            ctx->print(ctx, "[ERROR: Length != 2]");
            break;
        }
        const uint16_t value = load_le_u16(body.at(ctx, 0, 2));
        if (value & 0x8000)
            ctx->print(ctx, "Negative ");
        ctx->print(ctx, "Ack time correction = %d, ", static_cast<int>(sign_extend(value & 0xfff, 12)));
        break;
    }
    default:
        ie_data_print(ctx, p, length);
        break;
    }
}

namespace
{

void channel_hopping_print(dissect_context* ctx, pdu_span s)
{
    uint8_t sequence_id;
    if (!s.read_u8(ctx, &sequence_id)) {
        ctx->print(ctx, "[ERROR: Hopping sequence ID missing]");
        return;
    }
    ctx->print(ctx, "Hopping Sequence ID = %d", sequence_id);
    if (s.left == 0)
        return;
    const pdu_span field = s;
    if (!s.skip(7)) {
        ctx->print(ctx, "[ERROR: IE truncated]");
        return;
    }
    const uint8_t page = field.at(ctx, 0, 1)[0];
    const uint32_t channels = load_le_u16(field.at(ctx, 1, 2));
    ctx->print(ctx, "Channel Page = %d, Number of Channels = %d, ", page, channels);
    ctx->print(ctx, "Phy Configuration = 0x%08x, ", load_le_u32(field.at(ctx, 3, 4)));
    if (page == 9 || page == 10) {
        const uint32_t bitmap = (channels + 7) / 8;
        const uint8_t* at = s.p;
        if (!s.skip(bitmap)) {
            ctx->print(ctx, "[ERROR: IE truncated]");
            return;
        }
        ctx->print(ctx, "Extended bitmap = 0x");
        ieee802_15_4_bytes_print(ctx, {at, bitmap}, "%02x");
        ctx->print(ctx, ", ");
    }
    uint16_t entries;
    if (!s.read_le_u16(ctx, &entries)) {
        ctx->print(ctx, "[ERROR: IE truncated]");
        return;
    }
    ctx->print(ctx, "Hopping Seq length = %d [ ", entries);
    pdu_span sequence;
    if (!s.sub(2 * uint32_t{entries}, &sequence)) {
        ctx->print(ctx, " [ERROR: IE truncated]");
        return;
    }
    for (uint16_t channel; sequence.read_le_u16(ctx, &channel);)
        ctx->print(ctx, "%02x ", channel);
    ctx->print(ctx, "]");
    uint16_t hop;
    if (!s.read_le_u16(ctx, &hop)) {
        ctx->print(ctx, "[ERROR: IE truncated]");
        return;
    }
    ctx->print(ctx, "Current hop = %d", hop);
}

void slotframe_link_print(dissect_context* ctx, pdu_span s)
{
    uint8_t slotframes;
    if (!s.read_u8(ctx, &slotframes)) {
        ctx->print(ctx, "[ERROR: Truncated IE]");
        return;
    }
    ctx->print(ctx, "Slotframes = %d ", slotframes);
    for (uint32_t i = 0; i < slotframes; ++i) {
        const pdu_span slotframe = s;
        if (!s.skip(4)) {
            ctx->print(ctx, "[ERROR: Truncated IE before slotframes]");
            return;
        }
        const uint8_t* frame = slotframe.at(ctx, 0, 4);
        const uint32_t links = frame[3];
        ctx->print(ctx, "\n\t\t\t[ Handle %d, size = %d, links = %d ", frame[0], load_le_u16(frame + 1), links);
        for (uint32_t j = 0; j < links; ++j) {
            const pdu_span link = s;
            if (!s.skip(5)) {
                ctx->print(ctx, "[ERROR: Truncated IE links]");
                break;
            }
            const uint8_t* times = link.at(ctx, 0, 4);
            ctx->print(ctx, "\n\t\t\t\t[ Timeslot =  %d, Offset = %d, Options = ", load_le_u16(times),
                       load_le_u16(times + 2));
            const uint8_t options = link.at(ctx, 4, 1)[0];
            if (options & 0x01)
                ctx->print(ctx, "TX ");
            if (options & 0x02)
                ctx->print(ctx, "RX ");
            if (options & 0x04)
                ctx->print(ctx, "Shared ");
            if (options & 0x08)
                ctx->print(ctx, "Timekeeping ");
            if (options & 0x10)
                ctx->print(ctx, "Priority ");
            ctx->print(ctx, "] ");
        }
        ctx->print(ctx, "] ");
    }
}

void timeslot_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* p = body.p;
    const uint32_t length = body.left;
    if (length == 1) {
        ctx->print(ctx, "Time slot ID = %d ", body.at(ctx, 0, 1)[0]);
        return;
    }
    if (length != 25 && length != 27) {
        ctx->print(ctx, "[ERROR: Length not 1, 25, or 27]");
        ctx->print(ctx, "\n\t\t\tIE Data = ");
        ieee802_15_4_bytes_print(ctx, {p, length});
        return;
    }
    // Every field is read before any prints: the whole body at once.
    p = body.at(ctx, 0, length);
    uint32_t v[12];
    for (int i = 0; i < 12; ++i)
        v[i] = load_le_u16(p + 1 + 2 * i);
    if (length == 27) {
        v[10] = load_le_u24(p + 21);
        v[11] = load_le_u24(p + 24);
    }
    ctx->print(ctx,
               "Time slot ID = %d, CCA Offset = %d, CCA = %d, TX Offset = %d, RX Offset = %d, RX Ack Delay = %d, "
               "TX Ack Delay = %d, RX Wait = %d, Ack Wait = %d, RX TX = %d, Max Ack = %d, Max TX = %d, "
               "Time slot Length = %d ",
               p[0], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
}

} // namespace

bool ieee802_15_4_command_body_print(dissect_context* ctx, uint8_t command, pdu_span* s)
{
    // Each body has a fixed length, checked before its fields are read.
    const uint32_t remaining = s->left;
    pdu_span body = *s;
    uint8_t c = 0;
    switch (command) {
    case 1: {
        if (remaining != 1) {
            ctx->print(ctx, "Invalid Association request command length");
            return false;
        }
        (void)body.read_u8(ctx, &c); // the length, as just asked
        ctx->print(ctx, "%s%s%s%s%s%s", (c & 0x02) ? "FFD, " : "RFD, ", (c & 0x04) ? "AC powered, " : "",
                   (c & 0x08) ? "Receiver on when idle, " : "", (c & 0x10) ? "Fast association, " : "",
                   (c & 0x40) ? "Security supported, " : "", (c & 0x80) ? "Allocate address, " : "");
        return s->skip(1);
    }
    case 2: {
        if (remaining != 3) {
            ctx->print(ctx, "Invalid Association response command length");
            return false;
        }
        ctx->print(ctx, "Short address = ");
        pdu_span address{};
        uint8_t status = 0;
        (void)body.sub(2, &address); // the length, as just asked
        ieee802_15_4_address_print(ctx, address);
        (void)body.read_u8(ctx, &status);
        switch (status) {
        case 0x00:
            ctx->print(ctx, ", Association successful");
            break;
        case 0x01:
            ctx->print(ctx, ", PAN at capacity");
            break;
        case 0x02:
            ctx->print(ctx, ", PAN access denied");
            break;
        case 0x03:
            ctx->print(ctx, ", Hooping sequence offset duplication");
            break;
        case 0x80:
            ctx->print(ctx, ", Fast association successful");
            break;
        default:
            ctx->print(ctx, ", Status = 0x%02x", status);
            break;
        }
        return s->skip(3);
    }
    case 3: {
        if (remaining != 1) {
            ctx->print(ctx, "Invalid Disassociation Notification command length");
            return false;
        }
        uint8_t reason = 0;
        (void)body.read_u8(ctx, &reason); // the length, as just asked
        if (reason == 0)
            ctx->print(ctx, "Reserved");
        else if (reason == 1)
            ctx->print(ctx, "Reason = The coordinator wishes the device to leave PAN");
        else if (reason == 2)
            ctx->print(ctx, "Reason = The device wishes to leave the PAN");
        else
            ctx->print(ctx, "Reason = 0x%02x", reason);
        return s->skip(1);
    }
    case 4:
    case 5:
    case 6:
    case 7:
        return true;
    case 8: {
        if (remaining != 7 && remaining != 8) {
            ctx->print(ctx, "Invalid Coordinator Realignment command length");
            return false;
        }
        // The page, last, is read before the short address is printed: a
        // page the capture lacks leaves that address unprinted.
        uint16_t pan = 0;
        uint8_t channel = 0;
        uint8_t page = 0x80;
        pdu_span coordinator{};
        pdu_span short_address{};
        (void)body.read_le_u16(ctx, &pan); // the length, as just asked
        ctx->print(ctx, "Pan ID = 0x%04x, Coordinator short address = ", pan);
        (void)body.sub(2, &coordinator);
        ieee802_15_4_address_print(ctx, coordinator);
        (void)body.read_u8(ctx, &channel);
        (void)body.sub(2, &short_address);
        if (remaining == 8)
            (void)body.read_u8(ctx, &page);
        if (page & 0x80)
            ctx->print(ctx, ", Channel Number = %d", channel + (page & 0x7f) * 256);
        else
            ctx->print(ctx, ", Channel Number = %d, page = %d", channel, page);
        ctx->print(ctx, ", Short address = ");
        ieee802_15_4_address_print(ctx, short_address);
        return s->skip(remaining);
    }
    case 9: {
        if (remaining != 1) {
            ctx->print(ctx, "Invalid GTS Request command length");
            return false;
        }
        (void)body.read_u8(ctx, &c); // the length, as just asked
        ctx->print(ctx, "GTS Length = %d, %s, %s", c & 0xf, (c & 0x10) ? "Receive-only GTS" : "Transmit-only GTS",
                   (c & 0x20) ? "GTS allocation" : "GTS deallocations");
        return s->skip(1);
    }
    default:
        ctx->print(ctx, "Command Data = ");
        ieee802_15_4_bytes_print(ctx, body);
        return true;
    }
}

void ieee802_15_4_mlme_sub_ie_body_print(dissect_context* ctx, pdu_span body, uint32_t sub_id)
{
    const uint8_t* p = body.p;
    const uint32_t length = body.left;
    switch (sub_id) {
    case 8:
        vendor_body_print(ctx, body);
        break;
    case 9:
        channel_hopping_print(ctx, body);
        break;
    case 26:
        if (length < 6) {
            ctx->print(ctx, "[ERROR: Length != 6]");
            break;
        }
        p = body.at(ctx, 0, 6);
        ctx->print(ctx, "ASN = %010lx, Join Metric = %d ", static_cast<unsigned long>(load_le_u40(p)), p[5]);
        break;
    case 27:
        slotframe_link_print(ctx, body);
        break;
    case 28:
        timeslot_print(ctx, body);
        break;
    default:
        ie_data_print(ctx, p, length);
        break;
    }
}

void ieee802_15_4_mlme_ies_print(dissect_context* ctx, pdu_span s)
{
    while (s.left > 0) {
        uint16_t descriptor;
        if (!s.read_le_u16(ctx, &descriptor)) {
            ctx->print(ctx, "[ERROR: Truncated MLME IE]");
            return;
        }
        uint16_t sub_length;
        uint32_t sub_id;
        const char* name;
        if (descriptor & 0x8000) {
            sub_length = descriptor & 0x3ff;
            sub_id = (descriptor >> 11) & 0xf;
            name = value_name_string(ieee802_15_4_mlme_long_ie_names, "Reserved 0x%02x", sub_id);
        } else {
            sub_length = descriptor & 0xff;
            sub_id = (descriptor >> 8) & 0x7f;
            name = value_name_string(ieee802_15_4_mlme_short_ie_names,
                                     sub_id < 16 ? "Reserved for long format 0x%x" : "Reserved 0x%02x", sub_id);
        }
        ctx->print(ctx, "\n\t\t%s [ length = %d, ", name, sub_length);
        pdu_span body;
        if (!s.sub(sub_length, &body)) {
            ctx->print(ctx, "[ERROR: Truncated IE data]");
            return;
        }
        if (sub_length != 0) {
            if (ctx->options.verbose >= 4)
                ieee802_15_4_mlme_sub_ie_body_print(ctx, body, sub_id);
            else if (ctx->options.verbose == 3)
                ie_data_print(ctx, body.p, body.left);
        }
        ctx->print(ctx, "] ");
    }
}

void ieee802_15_4_mpx_body_print(dissect_context* ctx, pdu_span s)
{
    const uint32_t length = s.left;
    uint8_t control;
    if (!s.read_u8(ctx, &control)) {
        ctx->print(ctx, "[ERROR: Transaction control byte missing]");
        return;
    }
    const uint32_t type = control & 7;
    const uint32_t tid = control >> 3;
    switch (type) {
    case 0:
    case 1:
        ctx->print(ctx, "Type = Full upper layer fragment%s, ", type == 1 ? " with small Multiplex ID" : "");
        if (type == 0) {
            uint16_t multiplex_id;
            if (!s.read_le_u16(ctx, &multiplex_id)) {
                ctx->print(ctx, "[ERROR: Multiplex ID missing]");
                return;
            }
            ctx->print(ctx, "tid = 0x%02x, Multiplex ID = 0x%04x, ", tid, multiplex_id);
        } else {
            ctx->print(ctx, "Multiplex ID = 0x%04x, ", tid);
        }
        break;
    case 2:
    case 4: {
        uint8_t fragment;
        if (!s.read_u8(ctx, &fragment)) {
            ctx->print(ctx, "[ERROR: fragment number missing]");
            return;
        }
        const char* kind = type == 4 ? "Last fragment" : fragment == 0 ? "First fragment" : "Middle fragment";
        ctx->print(ctx, "Type = %s, tid = 0x%02x, fragment = 0x%02x, ", kind, tid, fragment);
        if (fragment == 0) {
            const pdu_span field = s;
            if (!s.skip(4)) {
                ctx->print(ctx, "[ERROR: Total upper layer size or multiplex ID missing]");
                return;
            }
            const uint8_t* sizes = field.at(ctx, 0, 4);
            ctx->print(ctx, "Total upper layer size = 0x%04x, Multiplex ID = 0x%04x, ", load_le_u16(sizes),
                       load_le_u16(sizes + 2));
        }
        break;
    }
    case 6:
        if (length == 1) {
            ctx->print(ctx, "Type = Abort, tid = 0x%02x, no max size given", tid);
        } else if (length == 3) {
            ctx->print(ctx, "Type = Abort, tid = 0x%02x, max size = 0x%04x", tid, load_le_u16(s.at(ctx, 0, 2)));
        } else {
            ctx->print(ctx, "Type = Abort, tid = 0x%02x, invalid length = %d (not 1 or 3)", tid, length);
            ctx->print(ctx, "Abort data = ");
            ieee802_15_4_bytes_print(ctx, s);
        }
        return;
    default:
        ctx->print(ctx, "Type = %d (Reserved), tid = 0x%02x, ", type, tid);
        break;
    }
    ctx->print(ctx, "Upper layer data = ");
    ieee802_15_4_bytes_print(ctx, s);
}

namespace
{

void payload_ie_body_print(dissect_context* ctx, pdu_span body, uint32_t group)
{
    switch (group) {
    case 1:
        ieee802_15_4_mlme_ies_print(ctx, body);
        break;
    case 2:
        vendor_body_print(ctx, body);
        break;
    case 3:
        ieee802_15_4_mpx_body_print(ctx, body);
        break;
    case 5: {
        uint8_t subtype;
        // Bodies are never empty here.
        if (!body.read_u8(ctx, &subtype))
            break;
        ctx->print(ctx, "Subtype ID = 0x%02x, Subtype content = ", subtype);
        ieee802_15_4_bytes_print(ctx, body);
        break;
    }
    default:
        ie_data_print(ctx, body.p, body.left);
        break;
    }
}

// How the header-IE and payload-IE lists differ; one walk serves both.
struct ie_list_format {
    uint16_t length_mask;
    unsigned id_shift;
    uint32_t id_mask;
    uint16_t type_bit;      // what the descriptor's top bit must hold
    const char* wrong_type; // printed when it holds the other
    const value_name* names;
    void (*body_print)(dissect_context* ctx, pdu_span body, uint32_t id);
    const char* element_end;
    uint32_t first_closing; // ids from here to the first reserved one end the list
};

// Element ids from here on are reserved; payload group ids never get there.
constexpr uint32_t ie_first_reserved_id = 0x80;
constexpr const char* header_ie_type_error = "[ERROR: Header IE with type 1] ";
constexpr const char* payload_ie_type_error = "[ERROR: Payload IE with type 0] ";

// Header IE 126 ends the header IEs before payload IEs, 127 ends both.
constexpr ie_list_format header_ie_list = {
    0x7f, 7, 0xff, 0, header_ie_type_error, ieee802_15_4_header_ie_names, ieee802_15_4_header_ie_body_print, "] ", 126};

constexpr ie_list_format payload_ie_list = {
    0x3ff, 11, 0xf, 0x8000, payload_ie_type_error, ieee802_15_4_payload_ie_names, payload_ie_body_print, "]\n\t", 15};

// Moves the span past the list; false after an error. `id` is that of the
// last element.
bool ie_list_print(dissect_context* ctx, const ie_list_format& format, pdu_span* s, uint32_t* id)
{
    for (;;) {
        uint16_t descriptor;
        if (!s->read_le_u16(ctx, &descriptor)) {
            ctx->print(ctx, "[ERROR: Truncated header IE]");
            return false;
        }
        const uint16_t length = descriptor & format.length_mask;
        *id = (descriptor >> format.id_shift) & format.id_mask;
        if ((descriptor & 0x8000) != format.type_bit)
            print_string(ctx, format.wrong_type);
        if (*id >= ie_first_reserved_id)
            ctx->print(ctx, "Reserved Element ID %02x, length = %d ", *id, length);
        else
            ie_name_print(ctx, value_name_string(format.names, "Reserved 0x%02x", *id), length);
        pdu_span body;
        if (!s->sub(length, &body)) {
            ctx->print(ctx, "[ERROR: Truncated IE data]");
            return false;
        }
        if (length != 0) {
            if (ctx->options.verbose >= 4)
                format.body_print(ctx, body, *id);
            else
                ie_data_print(ctx, body.p, body.left);
        }
        print_string(ctx, format.element_end);
        if ((*id >= format.first_closing && *id < ie_first_reserved_id) || s->left == 0)
            return true;
    }
}

} // namespace

bool ieee802_15_4_header_ies_print(dissect_context* ctx, pdu_span* s, bool* payload_ies)
{
    uint32_t id = 0;
    if (!ie_list_print(ctx, header_ie_list, s, &id))
        return false;
    // A list closed by the header termination that announces payload IEs.
    if (id == 126)
        *payload_ies = true;
    return true;
}

bool ieee802_15_4_payload_ies_print(dissect_context* ctx, pdu_span* s)
{
    uint32_t id = 0;
    return ie_list_print(ctx, payload_ie_list, s, &id);
}
