// Truncation and the other unwinds, nesting, the buffer stack and
// per-packet memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "dissect/core/context.h"

// A truncation long-jumps from the field that was not captured straight back
// to the armed jump point, past every dissector frame in between: abandoning
// a packet costs no more than a few stores. No such frame may therefore own
// anything with a destructor (the unwind_safety test scans for them); what a
// printer changes for a nested part (bounds, nesting depth, option counters,
// buffer-stack entries) it puts back on its normal return, and dissect_packet
// puts back after every packet whatever its end.
[[noreturn]] void truncation_unwind(dissect_context* ctx);
// The unwind of a read of n bytes at p that failed: the packet ends as
// malformed when the read passes the declared end, as cut otherwise.
[[noreturn]] __attribute__((cold)) void read_stop_unwind(dissect_context* ctx, const uint8_t* p, size_t n);
// The unwind of a read that crosses the end of a carrier holding only part of
// what it carries: the marker, as for a read past the capture, though the
// capture lacks nothing, so the dump still leaves out the link header.
[[noreturn]] __attribute__((cold)) void partial_end_unwind(dissect_context* ctx);
// Where the link layer's payload starts: p, which is about to be handed on.
// The demultiplexers a link layer hands its payload to note it, and a link
// printer whose header is not all that lies before them notes it itself
// first. The first note of a packet stands: the outermost link layer hands
// its payload on before anything it carries does, and one that hands its
// frame to another link printer counts that one's header as its own.
inline void note_link_payload(dissect_context* ctx, const uint8_t* p)
{
    if (ctx->link_payload == nullptr)
        ctx->link_payload = p;
}
// The unwind of a PDU that a read found malformed: the packet ends with
// " (invalid)".
[[noreturn]] void malformed_unwind(dissect_context* ctx);
// The unwind of a packet that nests printers too deep; it ends with the
// marker, as a cut one does.
[[noreturn]] void nesting_unwind(dissect_context* ctx);

// What a packet that unwound ends with: the marker when the capture lacks
// bytes, " (invalid)" when a read passed a declared end.
void print_unwind_end(dissect_context* ctx);

// Runs print(ctx, argument) with a truncation jump point armed; true when it
// returned, false when a truncation ended it (the marker is the caller's to
// print). Restores the jump point that was armed before.
bool run_armed(dissect_context* ctx, void (*print)(dissect_context* ctx, void* argument), void* argument);
template <typename Print> inline bool run_armed(dissect_context* ctx, Print print)
{
    return run_armed(
        ctx, [](dissect_context*, void* f) { (*static_cast<Print*>(f))(); }, &print);
}

// print()'s result, once `after` has run.
template <typename Print, typename After> inline auto call_then(Print& print, After after) -> decltype(print())
{
    if constexpr (std::is_void_v<decltype(print())>) {
        print();
        after();
    } else {
        auto result = print();
        after();
        return result;
    }
}

// Printers that can re-enter themselves or a lower layer through packet data
// run through print_nested (usually with a lambda); too deep a chain ends the
// packet as truncated.
constexpr int32_t maximum_nesting_depth = 32;
template <typename Print> inline auto print_nested(dissect_context* ctx, Print print) -> decltype(print())
{
    if (ctx->nesting_depth >= maximum_nesting_depth)
        nesting_unwind(ctx);
    ++ctx->nesting_depth;
    return call_then(print, [ctx] { --ctx->nesting_depth; });
}

// For a printer that dissects a buffer of its own making (owned by the entry,
// freed when it is popped). Narrowing the captured end within one buffer is
// print_narrowed's.
bool buffer_stack_push_buffer(dissect_context* ctx, uint8_t* buffer, const uint8_t* p, uint32_t length);
void buffer_stack_pop(dissect_context* ctx);
void buffer_stack_pop_all(dissect_context* ctx);
void packet_pool_link(dissect_context* ctx, void* block);
void* packet_pool_alloc(dissect_context* ctx, size_t size);
void packet_pool_free_all(dissect_context* ctx);
