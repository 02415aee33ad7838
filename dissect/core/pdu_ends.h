// The ends in force, and the calls that narrow them around a nested PDU: one
// with a length of its own, one a trailer follows, and what a carrier that
// holds only part of it carries. Each puts the ends back when it returns.
#pragma once

#include <cstdint>

#include "dissect/core/check_hooks.h"
#include "dissect/core/context.h"
#include "dissect/core/fields.h"
#include "dissect/core/span.h"
#include "dissect/core/unwind.h"

// The two ends in force, saved to be put back. snapshot_end never lies past
// declared_end: a read within the one is within the other.
struct pdu_ends {
    const uint8_t* snapshot_end;
    uintptr_t declared_end;
};

inline pdu_ends current_ends(const dissect_context* ctx)
{
    return {ctx->snapshot_end, ctx->declared_end};
}

inline void restore_ends(dissect_context* ctx, pdu_ends ends)
{
    ctx->snapshot_end = ends.snapshot_end;
    ctx->declared_end = ends.declared_end;
}

// p + length as an address, or the highest one when that would wrap: a
// length from the packet may reach past any buffer.
inline uintptr_t end_address(const uint8_t* p, uint64_t length)
{
    uintptr_t end;
    if (__builtin_add_overflow(reinterpret_cast<uintptr_t>(p), length, &end))
        return UINTPTR_MAX;
    return end;
}

// Makes p + length the declared end, never beyond the one in `outer`, and
// moves snapshot_end there when that lies within outer's; otherwise the
// captured end is left alone. With the ends in force as `outer` it only ever
// lowers them; a narrowed printer may widen again up to the ends in force
// before it was narrowed (IPv6 jumbograms), never beyond.
inline void set_declared_end_within(dissect_context* ctx, const uint8_t* p, uint64_t length, pdu_ends outer)
{
    const uintptr_t end = end_address(p, length);
    if (end <= reinterpret_cast<uintptr_t>(outer.snapshot_end))
        ctx->snapshot_end = p + length;
    ctx->declared_end = end < outer.declared_end ? end : outer.declared_end;
}

// Runs print() (a nested PDU's printer, usually a lambda) with its declared
// end at p + length: reads stop there, and one that passes it is a malformed
// PDU, whatever the frame holds after it. Neither end is ever raised; both
// are put back when print() returns, and its result is passed on. A
// truncation inside ends the packet, and dissect_packet resets the bounds
// then.
template <typename Print>
inline auto print_narrowed(dissect_context* ctx, const uint8_t* p, uint64_t length, Print print) -> decltype(print())
{
    const pdu_ends outer = current_ends(ctx);
    // Mostly the PDU runs to the end in force (snapshot_end never lies past
    // declared_end), and there is nothing to narrow.
    if (end_address(p, length) < outer.declared_end) {
        note_span_event(span_event::narrowed, p, 0, length);
        set_declared_end_within(ctx, p, length, outer);
    }
    return call_then(print, [ctx, outer] { restore_ends(ctx, outer); });
}

// Runs print() over the `length` declared bytes at p that a trailer of
// `trailer` bytes follows (a check value, a digest), which nothing inside may
// read. A cut capture is taken to end with the trailer as well; where every
// declared byte is captured (an outer end that comes first included),
// nothing is cut off, and a read past that end is malformed.
template <typename Print>
inline auto print_before_trailer(dissect_context* ctx, const uint8_t* p, uint64_t length, uint32_t trailer, Print print)
    -> decltype(print())
{
    const pdu_ends outer = current_ends(ctx);
    const uint32_t available = bytes_available_after(ctx, p);
    set_declared_end_within(ctx, p, length, outer);
    const pdu_ends declared = current_ends(ctx);
    if (!declared_part_captured(ctx))
        set_declared_end_within(ctx, p, available < trailer ? 0 : available - trailer, declared);
    ctx->declared_end = declared.declared_end;
    return call_then(print, [ctx, outer] { restore_ends(ctx, outer); });
}

// Runs print(partial) for what a carrier holds only part of (a TCP segment's
// payload, a first fragment's, the datagram an ICMP error quotes): the rest
// lies in another packet, so the carried span's end ends the bytes at hand as
// a capture does, and a message that runs past it is cut, not malformed.
// Past `furthest` (an address, where the carrier's own length field can
// reach at most) nothing can be declared. An end declared around the carrier
// that comes before the carrier's own (the frame's wire length under an IP
// length that runs past it) still holds inside: the carrier lifts no end.
// `claim` says what the carrier is and where, for the checks to confirm.
template <typename Print>
inline auto print_partial(dissect_context* ctx, const carrier_claim& claim, pdu_span carried, Print print,
                          uintptr_t furthest = no_declared_end) -> decltype(print(carried))
{
    if (ctx->carrier_claimed != nullptr) [[unlikely]]
        ctx->carrier_claimed(ctx, claim, carried);
    const pdu_ends outer = current_ends(ctx);
    const uintptr_t outer_carrier_end = ctx->carrier_end;
    const bool outer_reached = ctx->carrier_reached;
    const uintptr_t end = end_address(carried.p, carried.left);
    const bool reached = end <= reinterpret_cast<uintptr_t>(outer.snapshot_end);
    if (reached)
        ctx->snapshot_end = carried.p + carried.left;
    if (outer.declared_end >= end)
        ctx->declared_end = furthest;
    if (ctx->partial_carriers == 0 || end < outer_carrier_end) {
        ctx->carrier_end = end;
        ctx->carrier_reached = reached;
    }
    ++ctx->partial_carriers;
    carried.partial = true;
    auto call = [&] { return print(carried); };
    return call_then(call, [ctx, outer, outer_carrier_end, outer_reached] {
        restore_ends(ctx, outer);
        ctx->carrier_end = outer_carrier_end;
        ctx->carrier_reached = outer_reached;
        --ctx->partial_carriers;
    });
}
