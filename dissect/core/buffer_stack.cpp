// Per-packet memory and the end of a truncated packet: truncation_unwind, the
// buffer stack of saved bounds (popped entries are kept for the next pushes,
// so a warm stack allocates nothing) and the per-packet pool. dissect_packet
// empties both after every packet, however it ended.
#include "dissect/core/fields.h"

#include <cstdio>
#include <cstdlib>

void truncation_unwind(dissect_context* ctx)
{
    // Without a jump point there is no frame to return to: stop here rather
    // than jump into whatever the buffer holds.
    if (ctx->truncation_jump == nullptr) {
        fputs("truncation_unwind: no jump point armed\n", stderr);
        abort();
    }
    ctx->unwound_by = unwind_reason::cut;
    siglongjmp(*ctx->truncation_jump, 1);
}

[[noreturn]] static void unwind_for(dissect_context* ctx, unwind_reason reason)
{
    if (ctx->truncation_jump == nullptr)
        truncation_unwind(ctx);
    ctx->unwound_by = reason;
    siglongjmp(*ctx->truncation_jump, 1);
}

void read_stop_unwind(dissect_context* ctx, const uint8_t* p, size_t n)
{
    unwind_for(ctx, within_declared_end(ctx, p, n) ? unwind_reason::cut : unwind_reason::malformed);
}

void partial_end_unwind(dissect_context* ctx)
{
    unwind_for(ctx, unwind_reason::carrier_end);
}

void malformed_unwind(dissect_context* ctx)
{
    unwind_for(ctx, unwind_reason::malformed);
}

void nesting_unwind(dissect_context* ctx)
{
    unwind_for(ctx, unwind_reason::too_deep);
}

bool run_armed(dissect_context* ctx, void (*print)(dissect_context* ctx, void* argument), void* argument)
{
    // The signal mask is left alone: saving it would cost a system call.
    sigjmp_buf point;
    sigjmp_buf* const outer = ctx->truncation_jump;
    ctx->truncation_jump = &point;
    if (sigsetjmp(point, 0) != 0) {
        ctx->truncation_jump = outer;
        return false;
    }
    print(ctx, argument);
    ctx->truncation_jump = outer;
    return true;
}

namespace
{

// Entries popped are kept for the next pushes, so that a packet's pushes and
// pops cost no allocation; the list is bounded by the deepest stack seen.
thread_local buffer_stack_entry* spare_entries = nullptr;

buffer_stack_entry* push_entry(dissect_context* ctx, uint8_t* buffer)
{
    buffer_stack_entry* entry = spare_entries;
    if (entry != nullptr)
        spare_entries = entry->next;
    else
        entry = static_cast<buffer_stack_entry*>(malloc(sizeof(buffer_stack_entry)));
    if (entry == nullptr)
        return nullptr;
    entry->buffer = buffer;
    entry->saved_start = ctx->packet_start;
    entry->saved_end = ctx->snapshot_end;
    entry->saved_declared_end = ctx->declared_end;
    entry->next = ctx->buffer_stack;
    ctx->buffer_stack = entry;
    return entry;
}

} // namespace

bool buffer_stack_push_buffer(dissect_context* ctx, uint8_t* buffer, const uint8_t* p, uint32_t length)
{
    // The new bytes are whole when those they were made from reach their
    // declared end; otherwise they end as the capture did.
    const bool whole = declared_part_captured(ctx);
    if (push_entry(ctx, buffer) == nullptr)
        return false;
    ctx->packet_start = p;
    ctx->snapshot_end = p + length;
    ctx->declared_end = whole ? reinterpret_cast<uintptr_t>(p) + length : no_declared_end;
    return true;
}

void buffer_stack_pop(dissect_context* ctx)
{
    buffer_stack_entry* top = ctx->buffer_stack;
    if (top == nullptr)
        return;
    ctx->packet_start = top->saved_start;
    ctx->snapshot_end = top->saved_end;
    ctx->declared_end = top->saved_declared_end;
    ctx->buffer_stack = top->next;
    free(top->buffer);
    top->buffer = nullptr;
    top->next = spare_entries;
    spare_entries = top;
}

void buffer_stack_pop_all(dissect_context* ctx)
{
    while (ctx->buffer_stack != nullptr)
        buffer_stack_pop(ctx);
}

void packet_pool_link(dissect_context* ctx, void* block)
{
    *static_cast<void**>(block) = ctx->packet_pool;
    ctx->packet_pool = block;
}

void* packet_pool_alloc(dissect_context* ctx, size_t size)
{
    void* block = malloc(size + sizeof(void*));
    if (block == nullptr)
        return nullptr;
    packet_pool_link(ctx, block);
    return static_cast<void**>(block) + 1;
}

void packet_pool_free_all(dissect_context* ctx)
{
    void* block = ctx->packet_pool;
    while (block != nullptr) {
        void* next = *static_cast<void**>(block);
        free(block);
        block = next;
    }
    ctx->packet_pool = nullptr;
}
