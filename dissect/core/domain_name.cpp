// DNS-encoded names: labels, compression pointers and bit-string labels.
// Names cut by the capture give null instead of unwinding, so each caller can
// mark the shortfall its own way.
#include "dissect/core/domain_name.h"
#include "dissect/core/span.h"

#include <cstddef>

namespace
{

constexpr unsigned label_type_mask = 0xc0;
constexpr unsigned pointer_label = 0xc0;
constexpr unsigned extended_label = 0x40;
constexpr unsigned bit_string_label = 0x01;
constexpr unsigned maximum_name_chars = 255;
// A name has at most 127 labels, so no well-formed name follows more pointers.
constexpr unsigned maximum_pointers = 128;

// Bytes that follow the first byte of the label at p (for a pointer, the
// first byte itself), or -1. A name declares no length: only the capture
// ends its reads, and a label it cuts answers -1 without a marker.
int label_length(dissect_context* ctx, const uint8_t* p)
{
    pdu_span label = undeclared_span(p);
    const uint8_t* head = label.take_available(ctx, 1);
    if (head == nullptr)
        return -1;
    unsigned first = head[0];
    switch (first & label_type_mask) {
    case 0x00:
    case pointer_label:
        return static_cast<int>(first);
    case extended_label: {
        if ((first & ~label_type_mask) != bit_string_label) {
            ctx->print(ctx, "<ELT %d>", static_cast<int>(first & ~label_type_mask));
            return -1;
        }
        const uint8_t* count = label.take_available(ctx, 1);
        if (count == nullptr)
            return -1;
        unsigned bits = count[0] == 0 ? 256 : count[0];
        return static_cast<int>((bits + 7) / 8 + 1);
    }
    default:
        ctx->print(ctx, "<BAD LABEL TYPE>");
        return -1;
    }
}

// p is at the bit count: false when the capture cut it. The bits are read
// one by one as they are printed, and a cut among them unwinds.
bool bit_label_print(dissect_context* ctx, const uint8_t* p)
{
    pdu_span label = undeclared_span(p);
    const uint8_t* head = label.take_available(ctx, 1);
    if (head == nullptr)
        return false;
    unsigned count = head[0] == 0 ? 256 : head[0];
    ctx->print(ctx, "\\[x");
    uint8_t byte = 0;
    unsigned left = count;
    for (; left >= 8; left -= 8) {
        (void)label.read_u8(ctx, &byte); // no declared end: only an unwind stops it
        ctx->print(ctx, "%02x", byte);
    }
    if (left > 4) {
        (void)label.read_u8(ctx, &byte);
        ctx->print(ctx, "%02x", byte & (0xffu << (8 - left)) & 0xffu);
    } else if (left > 0) {
        (void)label.read_u8(ctx, &byte);
        ctx->print(ctx, "%1x", (byte >> 4) & (0x0fu << (4 - left)) & 0x0fu);
    }
    ctx->print(ctx, "/%u]", count);
    return true;
}

} // namespace

const uint8_t* domain_name_print(dissect_context* ctx, const uint8_t* name, const uint8_t* message_start)
{
    int length = label_length(ctx, name);
    if (length < 0 || !field_available(ctx, name, 1))
        return nullptr;

    // Every pointer must go strictly backwards from the last place reached;
    // that forbids loops. A base after the name leaves no valid target.
    auto limit = static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(name) - reinterpret_cast<uintptr_t>(message_start));
    const uint8_t* cp = name;
    unsigned i = *cp++;
    bool compressed = false;
    // Where the name ends in the packet, as an offset from its start.
    size_t end_offset = 0;
    if ((i & label_type_mask) != pointer_label)
        end_offset = 1 + static_cast<size_t>(length);

    if (i == 0) {
        print_char(ctx, '.');
        return name + end_offset;
    }

    unsigned name_chars = 0;
    unsigned pointers = 0;
    // Pointers may lead over the same labels again and again: once a
    // compressed name is too long nothing more of it would be printed, so the
    // walk ends there. With the pointers counted too, a name costs a bounded
    // walk however a message chains them.
    bool cut_short = false;
    while (i != 0 && cp < ctx->snapshot_end) {
        if ((i & label_type_mask) == pointer_label) {
            if (!compressed) {
                end_offset = static_cast<size_t>(cp - name) + 1;
                compressed = true;
            }
            if (!field_available(ctx, cp, 1))
                return nullptr;
            if (name_chars > maximum_name_chars) {
                cut_short = true;
                break;
            }
            ptrdiff_t offset = static_cast<ptrdiff_t>((i & 0x3f) << 8 | cp[0]);
            if (offset >= limit || pointers == maximum_pointers) {
                ctx->print(ctx, "<BAD PTR>");
                return nullptr;
            }
            ++pointers;
            limit = offset;
            cp = message_start + offset;
            if (!field_available(ctx, cp, 1))
                return nullptr;
            i = cp[0];
            length = label_length(ctx, cp);
            if (length < 0)
                return nullptr;
            ++cp;
            continue;
        }

        auto label = static_cast<unsigned>(length);
        if ((i & label_type_mask) == extended_label) {
            if (!bit_label_print(ctx, cp))
                return nullptr;
        } else {
            if (name_chars + label <= maximum_name_chars) {
                if (!print_packet_text_captured(ctx, cp, label))
                    return nullptr;
            } else if (name_chars < maximum_name_chars) {
                if (!print_packet_text_captured(ctx, cp, maximum_name_chars - name_chars))
                    return nullptr;
            }
            name_chars += label;
        }
        // The label and the byte after it must both be captured before
        // stepping on; checking first keeps cp inside the buffer.
        if (!field_available(ctx, cp, size_t{label} + 1)) {
            if (name_chars <= maximum_name_chars)
                print_char(ctx, '.');
            return nullptr;
        }
        cp += label;
        if (name_chars <= maximum_name_chars)
            print_char(ctx, '.');
        ++name_chars;
        if (compressed && name_chars > maximum_name_chars) {
            cut_short = true;
            break;
        }
        i = cp[0];
        length = label_length(ctx, cp);
        if (length < 0)
            return nullptr;
        ++cp;
        if (!compressed)
            end_offset += static_cast<size_t>(length) + 1;
    }
    if (name_chars > maximum_name_chars)
        ctx->print(ctx, "<DOMAIN NAME TOO LONG>");
    // Left with a label still to read: the capture ended inside the name, and
    // the end position counted so far is meaningless.
    if (i != 0 && !cut_short)
        return nullptr;
    return name + end_offset;
}

bool domain_name_within(const dissect_context* ctx, const uint8_t* name, const uint8_t* end)
{
    // Only the labels in place count, up to the name's end or its first
    // pointer: what a pointer leads to lies earlier in the message.
    const uint8_t* q = name;
    while (q < end) {
        if (!field_available(ctx, q, 1))
            return true; // the printer marks the cut
        const auto room = static_cast<size_t>(end - q);
        const unsigned first = q[0];
        size_t size;
        switch (first & label_type_mask) {
        case 0x00:
            if (first == 0)
                return true;
            size = 1 + size_t{first};
            break;
        case pointer_label:
            return room >= 2;
        case extended_label:
            if ((first & ~label_type_mask) != bit_string_label)
                return true; // the printer names the label type
            if (room < 2)
                return false;
            if (!field_available(ctx, q + 1, 1))
                return true;
            size = 2 + ((q[1] == 0 ? 256u : q[1]) + 7) / 8;
            break;
        default:
            return true;
        }
        if (size > room)
            return false;
        q += size;
    }
    return false;
}
