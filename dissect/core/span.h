// PDU spans, their reads, and the truncation markers
//
// A PDU has two ends: the bytes captured (snapshot_end) and the length its own
// header declares. A pdu_span is the declared part not yet read: {position,
// bytes left}. Its reads test both ends together:
//   - past the declared end, a read answers false (or null) and consumes
//     nothing: the PDU is malformed, and the dissector prints what its
//     protocol prints for that; the _or_mark forms print " (invalid)"
//     themselves;
//   - inside the declared end but past the captured bytes, it unwinds as
//     truncated, or, in the _or_mark forms, prints the truncation marker and
//     answers false.
// skip and sub move over declared bytes without reading them; a sub-span is
// cut from its parent, so nothing read through it can pass the parent's end.
// Every answer is [[nodiscard]]: one dropped on purpose says why. Inside a
// carrier that holds only part of its message (print_partial) the span's
// end is a capture end; whether the message ends with the span, and whether
// all of it is at hand, are asked of ends_with_message() and whole().
// ARCHITECTURE.md lists every call with what it answers at each end.
//
// Protocols whose texts differ pass a span_stop to the _or_mark forms: the
// marker's name, and what the declared end prints. A printer composing its
// line in a composed_text passes it instead, and it is sent out before the
// marker, " (invalid)" or an unwind, so the text keeps its order. A walk
// that keeps a bare position steps with step_or_capture_end, and text up to
// the capture's end prints with print_packet_text_captured: neither unwinds.
//
//     pdu_span s{p, length};
//     uint8_t type, value_length;
//     pdu_span value;
//     while (s.left > 0) {
//         if (!s.read_u8(ctx, &type) || !s.read_u8(ctx, &value_length) || !s.sub(value_length, &value))
//             return print_invalid_marker(ctx);
//         uint32_t v;
//         if (type == 1 && value.read_be_u32(ctx, &v)) ...
//     }
//
// Lengths are taken as 64-bit so that sums of packet fields cannot wrap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dissect/core/check_hooks.h"
#include "dissect/core/context.h"
#include "dissect/core/fields.h"
#include "dissect/core/text_builder.h"
#include "dissect/core/unwind.h"

// " [|proto]" with the current protocol name when the capture lacks bytes of
// the PDU being read; where every declared byte is captured nothing can be
// missing, and the PDU is malformed: " (invalid)".
void print_truncation_marker(dissect_context* ctx);
// The same with a name of the protocol's own choosing, and what comes before
// "[|" where the protocol writes it otherwise.
void print_truncation_marker_named(dissect_context* ctx, const char* name, const char* lead = " ");
// " (invalid)", or the protocol's own text for it.
void print_invalid_marker(dissect_context* ctx, const char* text = nullptr);
// For n bytes at p that could not be read: the marker when they lie within
// the declared end, else `invalid_text` (" (invalid)" when null).
void print_cut_or_invalid(dissect_context* ctx, const uint8_t* p, uint64_t n, const char* invalid_text = nullptr);

// How an _or_mark read reports where it stops, for protocols whose texts
// differ from the usual ones.
struct span_stop {
    const char* marker_name = nullptr; // " [|name]" in place of the protocol's name
    const char* short_text = nullptr;  // printed past the declared end, for " (invalid)"
    bool marks_declared_end = false;   // past the declared end, the marker after short_text (alone without it)
    const char* marker_lead = " ";     // what comes before "[|name]"
};

struct pdu_span {
    const uint8_t* p;
    uint32_t left; // declared bytes from p on
    // The bytes at hand end at p + left, but what they belong to may go on
    // in another packet (a TCP segment, a first fragment, an ICMP error's
    // quote): nothing is declared past that end, so a need that crosses it
    // is a need for bytes the capture lacks. A walk that reaches it exactly
    // between messages stops quietly (items_left), one inside a message,
    // down to its first byte, is cut, and a sub-span cut past it keeps the length
    // asked for, its own declared end. Dissectors do not read it: they ask
    // ends_with_message() or whole().
    bool partial = false;
    // A sub or skip crossed that end: the item it cut runs on in another
    // packet, so the walk over this span has begun what it cannot finish.
    bool item_runs_on = false;

    // Whether the span ends where its message does: false inside a carrier
    // that holds only part of it, where the message's length is not known.
    [[nodiscard]] bool ends_with_message() const { return !partial; }
    // Whether the whole message is at hand: it ends with the span and every
    // byte of it is captured. What judges the message as a whole (a
    // checksum, a length against the bytes that follow) asks this first.
    [[nodiscard]] bool whole(const dissect_context* ctx) const
    {
        return !partial && field_available(ctx, p, static_cast<size_t>(left));
    }

    // Whether a walk over the span's items goes on to another: bytes are
    // left. At a partial span's end the walk stops quietly only exactly
    // between items; where the last item ran on past that end, it prints the
    // marker, as a capture that ends there would, unless the item's printer
    // printed one for it.
    [[nodiscard]] bool items_left(dissect_context* ctx) const
    {
        if (left > 0)
            return true;
        if (item_runs_on && !ctx->marker_printed) [[unlikely]]
            mark(ctx, {});
        return false;
    }

    // Inside the declared end; the capture is not asked.
    [[nodiscard]] bool fits(uint64_t n) const { return n <= left; }
    // Whether the message may hold n bytes: as fits, but true past a partial
    // span's end, where nothing is declared and the message may go on. What
    // sub answers, without moving.
    [[nodiscard]] bool may_hold(uint64_t n) const { return fits(n) || (partial && n <= UINT32_MAX); }
    // Check only: false past the declared end, an unwind when not captured.
    [[nodiscard]] bool has(dissect_context* ctx, uint64_t n) const { return has_at(ctx, 0, n); }
    // As has, but it prints why before it answers false: the marker for
    // bytes declared and not captured (instead of unwinding), " (invalid)"
    // (or the stop's texts) past the declared end.
    [[nodiscard]] bool has_or_mark(dissect_context* ctx, uint64_t n, span_stop stop = {}) const
    {
        if (n > left) {
            if (partial) {
                mark(ctx, stop);
                return false;
            }
            if (stop.short_text != nullptr || !stop.marks_declared_end)
                print_invalid_marker(ctx, stop.short_text);
            if (stop.marks_declared_end)
                mark(ctx, stop);
            return false;
        }
        note_span_event(span_event::read, p, 0, n);
        if (!field_available(ctx, p, static_cast<size_t>(n))) {
            stop_at(ctx, n, stop);
            return false;
        }
        return true;
    }
    // As has_or_mark, sending the composed text out before what it prints.
    template <size_t N> [[nodiscard]] bool has_or_mark(dissect_context* ctx, uint64_t n, composed_text<N>* text) const
    {
        if (available(ctx, n))
            return true;
        text->flush();
        return has_or_mark(ctx, n);
    }
    // Both ends, with neither an unwind nor a marker: for a protocol that
    // prints the same thing however its PDU ends early.
    [[nodiscard]] bool available(const dissect_context* ctx, uint64_t n) const
    {
        if (n > left)
            return false;
        note_span_event(span_event::read, p, 0, n);
        return field_available(ctx, p, static_cast<size_t>(n));
    }
    // The payload as far as it goes here: to the span's end, or to the end
    // of the partial carrier it lies in where that comes first (a UDP, IP or
    // quoted length inside the carrier may run past it). An ordinary span,
    // for a printer whose own rule says what its payload's end prints: that
    // end is the carrier's, and only the capture's own end cuts it. Asked
    // inside a carrier, it is counted, so a check knows who asked.
    [[nodiscard]] pdu_span held(dissect_context* ctx) const
    {
        if (ctx->partial_carriers == 0)
            return {p, left};
        ++ctx->held_payloads;
        const auto at = reinterpret_cast<uintptr_t>(p);
        const uintptr_t to_carrier_end = ctx->carrier_end > at ? ctx->carrier_end - at : 0;
        return {p, to_carrier_end < left ? static_cast<uint32_t>(to_carrier_end) : left};
    }
    // The declared bytes from p on that are captured.
    [[nodiscard]] uint32_t captured(const dissect_context* ctx) const
    {
        const uint32_t available = bytes_available_after(ctx, p);
        return available < left ? available : left;
    }

    // Both ends, for a printer with no text of its own for a short PDU: past
    // the declared end the packet ends as malformed, past the capture as cut.
    void require(dissect_context* ctx, uint64_t n) const
    {
        if (!has(ctx, n))
            malformed_unwind(ctx);
    }
    // The n bytes at `offset`, required as above.
    [[nodiscard]] const uint8_t* at(dissect_context* ctx, uint64_t offset, uint64_t n) const
    {
        if (!has_at(ctx, offset, n))
            malformed_unwind(ctx);
        return p + offset;
    }

    // The next n bytes, checked, and moves past them; null past the declared end.
    [[nodiscard]] const uint8_t* take(dissect_context* ctx, uint64_t n)
    {
        if (!has(ctx, n))
            return nullptr;
        return advance(n);
    }
    // As take, sending the composed text out before an unwind.
    template <size_t N> [[nodiscard]] const uint8_t* take(dissect_context* ctx, uint64_t n, composed_text<N>* text)
    {
        if (!field_available(ctx, p, static_cast<size_t>(n)))
            text->flush();
        return take(ctx, n);
    }
    // As take when both ends hold the n bytes, else null with neither an
    // unwind nor a marker: the caller ends the PDU its own way.
    [[nodiscard]] const uint8_t* take_available(const dissect_context* ctx, uint64_t n)
    {
        return available(ctx, n) ? advance(n) : nullptr;
    }
    [[nodiscard]] const uint8_t* take_or_mark(dissect_context* ctx, uint64_t n, span_stop stop = {})
    {
        if (!has_or_mark(ctx, n, stop))
            return nullptr;
        return advance(n);
    }
    template <size_t N>
    [[nodiscard]] const uint8_t* take_or_mark(dissect_context* ctx, uint64_t n, composed_text<N>* text)
    {
        if (!has_or_mark(ctx, n, text))
            return nullptr;
        return advance(n);
    }
    // Moves past n declared bytes without reading them; a partial span
    // stops at its end.
    [[nodiscard]] bool skip(uint64_t n)
    {
        if (!fits(n)) [[unlikely]] {
            if (!partial)
                return false;
            n = left;
            item_runs_on = true;
        }
        advance(n);
        return true;
    }
    // The next n declared bytes as a span of their own; the parent moves past
    // them. Cut from a partial span past its end, the span keeps the n bytes
    // asked for: the capture of them ends where the carrier does.
    [[nodiscard]] bool sub(uint64_t n, pdu_span* inner)
    {
        if (!fits(n)) [[unlikely]] {
            if (!partial || n > UINT32_MAX)
                return false;
            *inner = {p, static_cast<uint32_t>(n)};
            advance(left);
            item_runs_on = true;
            return true;
        }
        note_span_event(span_event::cut, p, 0, n);
        *inner = {p, static_cast<uint32_t>(n)};
        advance(n);
        return true;
    }

    [[nodiscard]] bool read_u8(dissect_context* ctx, uint8_t* v)
    {
        return read<1>(ctx, v, [](const uint8_t* q) { return q[0]; });
    }
    [[nodiscard]] bool read_be_u16(dissect_context* ctx, uint16_t* v) { return read<2>(ctx, v, unnoted::be_u16); }
    [[nodiscard]] bool read_be_u24(dissect_context* ctx, uint32_t* v) { return read<3>(ctx, v, unnoted::be_u24); }
    [[nodiscard]] bool read_be_u32(dissect_context* ctx, uint32_t* v) { return read<4>(ctx, v, unnoted::be_u32); }
    [[nodiscard]] bool read_be_u48(dissect_context* ctx, uint64_t* v) { return read<6>(ctx, v, unnoted::be_u48); }
    [[nodiscard]] bool read_be_u64(dissect_context* ctx, uint64_t* v) { return read<8>(ctx, v, unnoted::be_u64); }
    [[nodiscard]] bool read_le_u16(dissect_context* ctx, uint16_t* v) { return read<2>(ctx, v, unnoted::le_u16); }
    [[nodiscard]] bool read_le_u24(dissect_context* ctx, uint32_t* v) { return read<3>(ctx, v, unnoted::le_u24); }
    [[nodiscard]] bool read_le_u32(dissect_context* ctx, uint32_t* v) { return read<4>(ctx, v, unnoted::le_u32); }
    [[nodiscard]] bool read_le_u64(dissect_context* ctx, uint64_t* v) { return read<8>(ctx, v, unnoted::le_u64); }

    // Prints why the next n declared bytes cannot all be read: the marker
    // where the capture lacks them, else the stop's text for a malformed PDU
    // (" (invalid)" when it has none).
    void print_stop(dissect_context* ctx, uint64_t n, span_stop stop = {}) const
    {
        if (fits(n) || partial)
            stop_at(ctx, n, stop);
        else
            print_invalid_marker(ctx, stop.short_text);
    }

  private:
    // has for the n bytes at `offset`: the checks are told the bytes read.
    [[nodiscard]] bool has_at(dissect_context* ctx, uint64_t offset, uint64_t n) const
    {
        if (offset + n > left) [[unlikely]] {
            if (partial)
                partial_end_unwind(ctx);
            return false;
        }
        note_span_event(span_event::read, p, offset, n);
        field_require(ctx, p, static_cast<size_t>(offset + n));
        return true;
    }
    static void mark(dissect_context* ctx, span_stop stop)
    {
        if (stop.marker_name == nullptr)
            print_truncation_marker(ctx);
        else
            print_truncation_marker_named(ctx, stop.marker_name, stop.marker_lead);
    }
    // n declared bytes from p on are not all there: cut by the capture, or
    // running past a declared end outside this span.
    void stop_at(dissect_context* ctx, uint64_t n, span_stop stop) const
    {
        if (within_declared_end(ctx, p, n))
            mark(ctx, stop);
        else
            print_invalid_marker(ctx, stop.short_text);
    }
    const uint8_t* advance(uint64_t n)
    {
        const uint8_t* at = p;
        p += n;
        left -= static_cast<uint32_t>(n);
        return at;
    }
    template <uint32_t width, typename T, typename Load> bool read(dissect_context* ctx, T* v, Load load)
    {
        const uint8_t* at = take(ctx, width);
        if (at == nullptr)
            return false;
        *v = static_cast<T>(load(at));
        return true;
    }
};

// The span of a PDU that declares no length of its own: only the capture ends
// it, and a read past that unwinds (or marks) as any read does.
[[nodiscard]] constexpr pdu_span undeclared_span(const uint8_t* p)
{
    return {p, UINT32_MAX};
}

// Hands a PDU to an entry point, further arguments after it, and drops what
// the entry point answers (a link printer's header length, say): the rows'
// adapters hand every printer on this way.
template <auto print, typename... Rest> inline void print_pdu(dissect_context* ctx, pdu_span pdu, Rest&&... rest)
{
#ifndef NDEBUG
    ctx->payload_handed_on = true;
#endif
    static_cast<void>(print(ctx, pdu, static_cast<Rest&&>(rest)...));
}

// p + n when the n bytes at p are captured, else the capture's end: a walk
// that runs off what is captured stops there, and no position beyond the
// buffer is ever formed. A null p is not captured either.
[[nodiscard]] inline const uint8_t* step_or_capture_end(const dissect_context* ctx, const uint8_t* p, uint64_t n)
{
    return field_available(ctx, p, static_cast<size_t>(n)) ? p + n : ctx->snapshot_end;
}

uint32_t print_packet_cstring(dissect_context* ctx, const uint8_t* p, uint32_t n, const uint8_t* end);
bool print_packet_text_until(dissect_context* ctx, const uint8_t* p, uint32_t n, const uint8_t* end);

// The n bytes at p as escaped text as far as they are captured: false when
// the capture ends first, which unwinds nothing.
[[nodiscard]] inline bool print_packet_text_captured(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    return !print_packet_text_until(ctx, p, n, ctx->snapshot_end);
}
// A NUL-terminated string of at most n bytes at p as far as it is captured:
// the bytes used, its NUL included, or 0 when neither n nor the capture
// ended it in time.
[[nodiscard]] inline uint32_t print_packet_cstring_captured(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    return print_packet_cstring(ctx, p, n, ctx->snapshot_end);
}

// Runs print() and answers whether what it printed holds the truncation
// marker: a printer that must not add a marker of its own after a part it
// handed on, or must stop after it, asks this.
template <typename Print> inline bool marker_printed_by(dissect_context* ctx, Print print)
{
    const bool before = ctx->marker_printed;
    ctx->marker_printed = false;
    print();
    const bool printed = ctx->marker_printed;
    ctx->marker_printed = before || printed;
    return printed;
}
