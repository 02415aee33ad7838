// IEEE 802.15.4 MAC frames. Captures may or may not carry the FCS, so the
// trailing bytes are checked against both CRC widths to find out.
#include "dissect/lower/ieee802_15_4.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ieee802_15_4_internal.h"

namespace
{

const char* const ieee802_15_4_frame_type_names[8] = {
    "Beacon", "Data", "ACK", "Command", "Reserved", "Multipurpose", "Fragment", "Extended",
};

// Printed at -vvv, in this order.
constexpr value_name standard_fc_flag_words[] = {
    {0x0008, "Security Enabled, "},
    {0x0010, "Frame Pending, "},
    {0x0020, "AR, "},
    {0x0040, "PAN ID Compression, "},
    {0x0100, "Sequence Number Suppression, "},
    {0x0200, "IE present, "},
    {0, nullptr},
};

constexpr value_name multipurpose_fc_flag_words[] = {
    {0x0200, "Security Enabled, "},
    {0x0800, "Frame Pending, "},
    {0x4000, "AR, "},
    {0x0100, "PAN ID Present, "},
    {0x0400, "Sequence Number Suppression, "},
    {0x8000, "IE present, "},
    {0, nullptr},
};

uint8_t bit_reverse8(uint8_t v)
{
    v = static_cast<uint8_t>((v & 0xf0) >> 4 | (v & 0x0f) << 4);
    v = static_cast<uint8_t>((v & 0xcc) >> 2 | (v & 0x33) << 2);
    v = static_cast<uint8_t>((v & 0xaa) >> 1 | (v & 0x55) << 1);
    return v;
}

uint16_t bit_reverse16(uint16_t v)
{
    return static_cast<uint16_t>(bit_reverse8(static_cast<uint8_t>(v)) << 8 |
                                 bit_reverse8(static_cast<uint8_t>(v >> 8)));
}

uint32_t bit_reverse32(uint32_t v)
{
    return uint32_t{bit_reverse16(static_cast<uint16_t>(v))} << 16 | bit_reverse16(static_cast<uint16_t>(v >> 16));
}

// Address length by addressing mode; -1 for the invalid mode.
int ieee802_15_4_address_length(uint32_t mode)
{
    static const int lengths[4] = {0, -1, 2, 8};
    return lengths[mode & 3];
}

uint32_t mic_length(uint32_t level)
{
    static const uint32_t lengths[4] = {0, 4, 8, 16};
    return lengths[level & 3];
}

struct fcs_check {
    uint32_t stored = 0;
    uint32_t computed = 0;
};

// A check sequence that matches is cut off the end of the frame; the caller
// asked that the frame holds one.
template <typename T, bool (pdu_span::*read)(dissect_context*, T*), T (*crc)(dissect_context*, pdu_span)>
void fcs_detect(dissect_context* ctx, pdu_span* frame, fcs_check* fcs)
{
    constexpr uint32_t width = sizeof(T);
    pdu_span check = *frame;
    T stored = 0;
    // The frame holds the check, as asked. What the check would cover is no
    // item of the frame until the check matches.
    const pdu_span covered{frame->p, frame->left - width};
    (void)check.skip(covered.left);
    (void)(check.*read)(ctx, &stored);
    fcs->stored = stored;
    fcs->computed = crc(ctx, covered);
    if (fcs->stored == fcs->computed) {
        pdu_span whole = *frame;
        (void)whole.sub(covered.left, frame); // within it, as above
    }
}
constexpr auto fcs_detect_32 = fcs_detect<uint32_t, &pdu_span::read_le_u32, ieee802_15_4_fcs32>;
constexpr auto fcs_detect_16 = fcs_detect<uint16_t, &pdu_span::read_le_u16, ieee802_15_4_fcs16>;

void default_rest(dissect_context* ctx, pdu_span rest)
{
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, rest.p, rest.left);
}

// Goes past the frame control and, unless it is suppressed, the sequence
// number (printed with -v); false after the truncation marker. A frame too
// short for the number does not print it from its check sequence.
bool frame_start_skip(dissect_context* ctx, pdu_span* s, bool seq_suppressed)
{
    const pdu_span start = *s;
    const bool seq_shown = !seq_suppressed && ctx->options.verbose;
    // A number that is not there at all ends the packet before the length
    // is looked at, as the read of it always has.
    if (seq_shown && !start.fits(3) && !field_available(ctx, start.p, 3))
        read_stop_unwind(ctx, start.p, 3);
    if (!s->skip(seq_suppressed ? 2 : 3)) {
        print_truncation_marker(ctx);
        return false;
    }
    if (seq_shown) {
        // Declared, as just skipped: only the capture can lack it.
        if (!start.has(ctx, 3))
            return false;
        ctx->print(ctx, "seq %02x ", start.p[2]);
    }
    return true;
}

// Address lengths from the two addressing modes, the source checked first;
// false after the message for an invalid mode.
bool address_lengths(dissect_context* ctx, uint32_t src_mode, uint32_t dst_mode, int* src_length, int* dst_length)
{
    *src_length = ieee802_15_4_address_length(src_mode);
    if (*src_length < 0) {
        ctx->print(ctx, "[ERROR: Invalid src address mode]");
        return false;
    }
    *dst_length = ieee802_15_4_address_length(dst_mode);
    if (*dst_length < 0) {
        ctx->print(ctx, "[ERROR: Invalid dst address mode]");
        return false;
    }
    return true;
}

// Prints a PAN ID (or "-:") and an address; false after an error message.
bool endpoint_print(dissect_context* ctx, pdu_span* s, bool pan_present, int length)
{
    if (pan_present) {
        uint16_t pan;
        if (!s->read_le_u16(ctx, &pan)) {
            ctx->print(ctx, "[ERROR: Truncated before dst_pan]");
            return false;
        }
        ctx->print(ctx, "%04x:", pan);
    } else {
        ctx->print(ctx, "-:");
    }
    pdu_span address;
    if (!s->sub(static_cast<uint32_t>(length), &address)) {
        ctx->print(ctx, "[ERROR: Truncated before dst_addr]");
        return false;
    }
    ieee802_15_4_address_print(ctx, address);
    return true;
}

// Security header, MIC, information elements and the MIC/FCS text, common
// to both frame formats; false when the frame ends with result 0. The MIC is
// cut from the end of the span, which then holds what follows the elements.
bool frame_tail_print(dissect_context* ctx, pdu_span* s, bool security, bool ie_present, const fcs_check& fcs)
{
    uint8_t level = 0;
    if (security) {
        const pdu_span header = *s;
        if (!ieee802_15_4_security_header_print(ctx, s, &level))
            return false;
        // Below -vv the header's fields go unread, but they must be captured.
        if (!header.has(ctx, header.left - s->left))
            return false;
    }
    const uint32_t mic = mic_length(level);
    pdu_span mic_span{};
    if (mic != 0) {
        pdu_span body;
        if (!s->fits(mic) || !s->sub(s->left - mic, &body)) {
            ctx->print(ctx, "[ERROR: Truncated before MIC]");
            return false;
        }
        mic_span = *s;
        *s = body;
    }
    if (ie_present) {
        bool payload_ies = false;
        if (!ieee802_15_4_header_ies_print(ctx, s, &payload_ies))
            return false;
        if (payload_ies) {
            if (level > 3)
                ctx->print(ctx, "Payload IEs present, but encrypted, cannot print ");
            else if (!ieee802_15_4_payload_ies_print(ctx, s))
                return false;
        }
    }
    if (ctx->options.verbose >= 3) {
        if (mic != 0) {
            ctx->print(ctx, "\n\tMIC ");
            ieee802_15_4_bytes_print(ctx, {mic_span.p, mic}, "%02x");
            ctx->print(ctx, " ");
        }
        if (fcs.stored == fcs.computed)
            ctx->print(ctx, "FCS %x ", fcs.stored);
        else
            ctx->print(ctx, "wrong FCS %x vs %x (assume no FCS stored) ", fcs.stored, fcs.computed);
    }
    return true;
}

void pan_id_presence(dissect_context* ctx, uint32_t version, bool compression, int d, int s, bool* dst_pan,
                     bool* src_pan)
{
    *dst_pan = false;
    *src_pan = false;
    if (version < 2) {
        if (!compression) {
            *dst_pan = d > 0;
            *src_pan = s > 0;
        } else {
            if (d == 0 || s == 0)
                ctx->print(ctx, "[ERROR: PAN ID Compression != 0, and only one address with frame version < 2]");
            *dst_pan = d > 0;
        }
        return;
    }
    if (!compression) {
        if (d > 0 && s == 0)
            *dst_pan = true;
        else if (d == 0 && s > 0)
            *src_pan = true;
        else if (s == 2 && d > 0)
            *dst_pan = *src_pan = true;
        else if (s == 8 && d > 0)
            *dst_pan = true;
    } else {
        if (d == 0 && s == 0)
            *dst_pan = true;
        else if (d == 0 || s == 0 || (d == 8 && s == 8))
            *dst_pan = false;
        else
            *dst_pan = true;
    }
}

} // namespace

uint16_t ieee802_15_4_fcs16(dissect_context* ctx, pdu_span covered)
{
    const uint32_t length = covered.left;
    const uint8_t* p = covered.take(ctx, length); // all of it: never null
    uint16_t crc = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t x = static_cast<uint8_t>(bit_reverse8(p[i]) ^ (crc >> 8));
        x ^= static_cast<uint8_t>(x >> 4);
        crc = static_cast<uint16_t>((crc << 8) ^ (uint32_t{x} << 12) ^ (uint32_t{x} << 5) ^ x);
    }
    return bit_reverse16(crc);
}

uint32_t ieee802_15_4_fcs32(dissect_context* ctx, pdu_span covered)
{
    const uint32_t length = covered.left;
    const uint8_t* p = covered.take(ctx, length); // all of it: never null
    uint32_t crc = 0;
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= bit_reverse32(p[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return bit_reverse32(crc);
}

void ieee802_15_4_address_print(dissect_context* ctx, pdu_span address)
{
    const uint32_t length = address.left;
    if (length == 0) {
        ctx->print(ctx, "none");
        return;
    }
    const uint8_t* bytes = address.take(ctx, length); // all of it: never null
    if (length == 2)
        ctx->print(ctx, "%04x", load_le_u16(bytes));
    else
        ctx->print(ctx, "%s", le64addr_string(ctx, bytes));
}

bool ieee802_15_4_security_header_print(dissect_context* ctx, pdu_span* s, uint8_t* level)
{
    uint8_t control;
    if (!s->read_u8(ctx, &control)) {
        ctx->print(ctx, "[ERROR: Truncated before Aux Security Header]");
        return false;
    }
    *level = control & 7;
    const uint32_t key_mode = (control >> 3) & 3;
    if (ctx->options.verbose)
        ctx->print(ctx, "\n\tSecurity Level %d, Key Id Mode %d, ", *level, key_mode);
    // Fields are skipped first and asked of the capture only when printed: a
    // field cut by the declared end gets its message even where it is not
    // captured. Once skipped, a field is declared, so has() can only unwind.
    pdu_span field = *s;
    if ((control & 0x20) == 0) {
        if (!s->skip(4)) {
            ctx->print(ctx, "[ERROR: Truncated before Frame Counter]");
            return false;
        }
        if (ctx->options.verbose >= 2 && field.has(ctx, 4))
            ctx->print(ctx, "Frame Counter 0x%08x ", load_le_u32(field.p));
    }
    field = *s;
    switch (key_mode) {
    case 0:
        if (ctx->options.verbose >= 2)
            ctx->print(ctx, "Implicit");
        return true;
    case 2:
        if (!s->skip(4)) {
            ctx->print(ctx, "[ERROR: Truncated before Key Source]");
            return false;
        }
        if (ctx->options.verbose >= 2 && field.has(ctx, 4))
            ctx->print(ctx, "KeySource 0x%04x:%04x, ", load_le_u16(field.p), load_le_u16(field.p + 2));
        break;
    case 3:
        if (!s->skip(8)) {
            ctx->print(ctx, "[ERROR: Truncated before Key Source]");
            return false;
        }
        if (ctx->options.verbose >= 2 && field.has(ctx, 8))
            ctx->print(ctx, "KeySource %s, ", le64addr_string(ctx, field.p));
        break;
    default:
        break;
    }
    field = *s;
    if (!s->skip(1)) {
        ctx->print(ctx, "[ERROR: Truncated before Key Index]");
        return false;
    }
    if (ctx->options.verbose >= 2 && field.has(ctx, 1))
        ctx->print(ctx, "KeyIndex 0x%02x, ", field.p[0]);
    return true;
}

void ieee802_15_4_superframe_spec_print(dissect_context* ctx, uint16_t value)
{
    if (ctx->options.verbose < 1)
        return;
    ctx->print(ctx, "\n\tBeacon order = %d, Superframe order = %d, ", value & 0xf, (value >> 4) & 0xf);
    ctx->print(ctx, "Final CAP Slot = %d", (value >> 8) & 0xf);
    if (value & 0x1000)
        ctx->print(ctx, ", BLE enabled");
    if (value & 0x4000)
        ctx->print(ctx, ", PAN Coordinator");
    if (value & 0x8000)
        ctx->print(ctx, ", Association Permit");
}

bool ieee802_15_4_gts_fields_print(dissect_context* ctx, pdu_span* s)
{
    // The caller saw a byte declared: has() can only unwind.
    const pdu_span fields = *s;
    if (!fields.has(ctx, 1))
        return false;
    const uint32_t count = fields.p[0] & 7;
    if (count == 0) {
        if (ctx->options.verbose)
            ctx->print(ctx, "\n\tGTS Descriptor Count = %d, ", 0);
        return s->skip(1);
    }
    pdu_span descriptors;
    if (!s->skip(2) || !s->sub(count * 3, &descriptors)) {
        ctx->print(ctx, " [ERROR: Truncated GTS Info List]");
        return false;
    }
    if (ctx->options.verbose >= 2) {
        ctx->print(ctx, "GTS Descriptor Count = %d, ", count);
        if (!fields.has(ctx, 2))
            return false; // never: skipped above
        ctx->print(ctx, "GTS Directions Mask = %02x, [ ", fields.p[1] & 0x7f);
        pdu_span descriptor;
        while (descriptors.sub(3, &descriptor)) {
            ctx->print(ctx, "[ ");
            pdu_span address{};
            uint8_t slot = 0;
            (void)descriptor.sub(2, &address); // a descriptor holds both
            ieee802_15_4_address_print(ctx, address);
            (void)descriptor.read_u8(ctx, &slot);
            ctx->print(ctx, ", Start slot = %d, Length = %d ] ", slot & 0xf, slot >> 4);
        }
        ctx->print(ctx, "]");
    }
    return true;
}

bool ieee802_15_4_pending_list_print(dissect_context* ctx, pdu_span* s)
{
    // The caller saw a byte declared: has() can only unwind.
    if (!s->has(ctx, 1))
        return false;
    const uint8_t pending_field = s->p[0];
    const uint32_t shorts = pending_field & 7;
    const uint32_t extendeds = (pending_field >> 4) & 7;
    if (ctx->options.verbose)
        ctx->print(ctx, "\n\tPending address list, # short addresses = %d, # extended addresses = %d", shorts,
                   extendeds);
    pdu_span short_list;
    pdu_span extended_list;
    if (!s->skip(1) || !s->sub(2 * shorts, &short_list) || !s->sub(8 * extendeds, &extended_list)) {
        ctx->print(ctx, " [ERROR: Pending address list truncated]");
        return false;
    }
    if (ctx->options.verbose >= 2) {
        if (shorts != 0) {
            ctx->print(ctx, ", Short address list = [ ");
            pdu_span address;
            while (short_list.sub(2, &address)) {
                ieee802_15_4_address_print(ctx, address);
                ctx->print(ctx, " ");
            }
            ctx->print(ctx, "]");
        }
        if (extendeds != 0) {
            ctx->print(ctx, ", Extended address list = [ ");
            pdu_span address;
            while (extended_list.sub(8, &address)) {
                ieee802_15_4_address_print(ctx, address);
                ctx->print(ctx, " ");
            }
            ctx->print(ctx, "]");
        }
    }
    return true;
}

int ieee802_15_4_standard_frame_print(dissect_context* ctx, pdu_span frame, uint16_t fc)
{
    fcs_check fcs;
    bool found = false;
    if (frame.fits(4)) {
        fcs_detect_32(ctx, &frame, &fcs);
        found = fcs.stored == fcs.computed;
    }
    if (!found)
        fcs_detect_16(ctx, &frame, &fcs);

    const uint32_t type = fc & 7;
    const uint32_t version = (fc >> 12) & 3;
    ctx->print(ctx, "v%d ", version);
    if (ctx->options.verbose >= 3)
        ctx->print(ctx, "%s", flag_names_concat(standard_fc_flag_words, "", fc));
    const bool seq_suppressed = (fc & 0x0100) != 0;
    if (seq_suppressed) {
        if (version < 2)
            ctx->print(ctx, "[ERROR: Sequence number suppressed on frames where version < 2]");
        if (ctx->options.verbose)
            ctx->print(ctx, "seq suppressed ");
    }
    pdu_span s = frame;
    if (!frame_start_skip(ctx, &s, seq_suppressed))
        return 0;

    int src_length;
    int dst_length;
    if (!address_lengths(ctx, fc >> 14, fc >> 10, &src_length, &dst_length))
        return 0;
    bool dst_pan = false;
    bool src_pan = false;
    pan_id_presence(ctx, version, (fc & 0x0040) != 0, dst_length, src_length, &dst_pan, &src_pan);
    if (!endpoint_print(ctx, &s, dst_pan, dst_length))
        return 0;
    ctx->print(ctx, " < ");
    if (!endpoint_print(ctx, &s, src_pan, src_length))
        return 0;
    ctx->print(ctx, " ");

    if (!frame_tail_print(ctx, &s, (fc & 0x0008) != 0, (fc & 0x0200) != 0, fcs))
        return 0;

    switch (type) {
    case 3: {
        uint8_t command;
        if (!s.read_u8(ctx, &command)) {
            ctx->print(ctx, "[ERROR: Truncated before Command ID]");
            break;
        }
        if (command < 48)
            ctx->print(ctx, "Command ID = %s ",
                       value_name_string(ieee802_15_4_command_names, "Reserved 0x%02x", command));
        else
            ctx->print(ctx, "Command ID = Reserved 0x%02x ", command);
        // A body of the wrong length is left for the dump.
        if (s.left > 0)
            (void)ieee802_15_4_command_body_print(ctx, command, &s);
        break;
    }
    case 0:
        if (version < 2) {
            uint16_t superframe;
            if (!s.read_le_u16(ctx, &superframe)) {
                ctx->print(ctx, "[ERROR: Truncated before beacon information]");
                return 1;
            }
            ieee802_15_4_superframe_spec_print(ctx, superframe);
            if (s.left == 0) {
                ctx->print(ctx, "[ERROR: Truncated before GTS info]");
                return 1;
            }
            if (!ieee802_15_4_gts_fields_print(ctx, &s))
                return 1;
            if (s.left == 0) {
                ctx->print(ctx, "[ERROR: Truncated before pending addresses]");
                return 1;
            }
            const pdu_span list = s;
            if (!ieee802_15_4_pending_list_print(ctx, &s))
                return 1;
            // Below -vv the addresses go unread, but they must be captured.
            if (!list.has(ctx, list.left - s.left))
                return 1;
        }
        break;
    default:
        break;
    }
    default_rest(ctx, s);
    return 1;
}

int ieee802_15_4_multipurpose_frame_print(dissect_context* ctx, pdu_span frame, uint16_t fc)
{
    fcs_check fcs;
    if (frame.fits(5)) {
        fcs_detect_32(ctx, &frame, &fcs);
        if (fcs.stored != fcs.computed)
            fcs_detect_16(ctx, &frame, &fcs);
    } else if (frame.fits(3)) {
        fcs_detect_16(ctx, &frame, &fcs);
    }

    pdu_span s = frame;
    const bool long_form = (fc & 0x0008) != 0;
    bool pan_present = false;
    bool security = false;
    bool ie_present = false;
    if (long_form) {
        ctx->print(ctx, "v%d ", (fc >> 12) & 3);
        if (ctx->options.verbose >= 3)
            ctx->print(ctx, "%s", flag_names_concat(multipurpose_fc_flag_words, "", fc));
        pan_present = (fc & 0x0100) != 0;
        security = (fc & 0x0200) != 0;
        ie_present = (fc & 0x8000) != 0;
        if (!frame_start_skip(ctx, &s, (fc & 0x0400) != 0))
            return 0;
    } else {
        // The one-byte frame control is followed by the sequence number.
        if (!frame_start_skip(ctx, &s, true))
            return 0;
        if (ctx->options.verbose)
            ctx->print(ctx, "seq %02x ", fc >> 8);
    }

    int src_length;
    int dst_length;
    if (!address_lengths(ctx, fc >> 6, fc >> 4, &src_length, &dst_length))
        return 0;
    if (!endpoint_print(ctx, &s, pan_present, dst_length))
        return 0;
    // A multipurpose frame has no source PAN ID: " -:" after the arrow.
    ctx->print(ctx, " <  ");
    if (!endpoint_print(ctx, &s, false, src_length))
        return 0;
    ctx->print(ctx, " ");

    if (!frame_tail_print(ctx, &s, security, ie_present, fcs))
        return 0;
    default_rest(ctx, s);
    return 1;
}

int ieee802_15_4_fragment_frame_print(dissect_context*, pdu_span, uint16_t)
{
    return 0;
}

uint32_t ieee802_15_4_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "802.15.4";
    if (!frame.fits(2)) {
        print_truncation_marker(ctx);
        return frame.left;
    }
    const uint16_t fc = load_le_u16(frame.at(ctx, 0, 2));
    ctx->print(ctx, "IEEE 802.15.4 %s packet ", ieee802_15_4_frame_type_names[fc & 7]);
    switch (fc & 7) {
    case 0:
    case 1:
    case 2:
    case 3:
        return static_cast<uint32_t>(ieee802_15_4_standard_frame_print(ctx, frame, fc));
    case 5:
        return static_cast<uint32_t>(ieee802_15_4_multipurpose_frame_print(ctx, frame, fc));
    case 6:
        return static_cast<uint32_t>(ieee802_15_4_fragment_frame_print(ctx, frame, fc));
    default:
        return 0;
    }
}

uint32_t ieee802_15_4_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "802.15.4";
    // A frame cut by the capture ends there: its check sequence is looked for
    // in the last bytes captured.
    return ieee802_15_4_print(ctx, {frame.p, frame.captured(ctx)});
}
