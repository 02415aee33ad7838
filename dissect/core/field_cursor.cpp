// Walks an area whose fields are naturally aligned from the area's start
// (radiotap): a field that would pass the declared length is refused with -1,
// one that is declared but not captured ends the packet.
#include "dissect/core/dissect.h"

namespace
{

size_t aligned_offset(size_t offset, size_t n)
{
    size_t remainder = offset % n;
    return remainder == 0 ? offset : offset + (n - remainder);
}

size_t current_offset(const field_cursor* cursor)
{
    return static_cast<size_t>(cursor->current - cursor->start);
}

template <typename T, T (*fetch)(dissect_context*, const uint8_t*)>
int read_aligned(dissect_context* ctx, field_cursor* cursor, T* out)
{
    const uint8_t* p = field_cursor_align_check(cursor, sizeof(T));
    if (p == nullptr)
        return -1;
    *out = fetch(ctx, p);
    cursor->current = p + sizeof(T);
    return 0;
}

} // namespace

int field_cursor_init(field_cursor* cursor, const uint8_t* start, size_t length)
{
    *cursor = {};
    cursor->start = start;
    cursor->current = start;
    cursor->length = length;
    return 0;
}

const uint8_t* field_cursor_align(const uint8_t* start, const uint8_t* current, size_t n)
{
    return start + aligned_offset(static_cast<size_t>(current - start), n);
}

const uint8_t* field_cursor_align_check(field_cursor* cursor, size_t n)
{
    size_t offset = aligned_offset(current_offset(cursor), n);
    // Compared as offsets, so nothing past the area is ever formed.
    if (offset > cursor->length || n > cursor->length - offset)
        return nullptr;
    return cursor->start + offset;
}

int field_cursor_advance(field_cursor* cursor, size_t n)
{
    size_t offset = current_offset(cursor);
    if (offset > cursor->length || n > cursor->length - offset)
        return -1;
    cursor->current += n;
    return 0;
}

int field_cursor_read_u64(dissect_context* ctx, field_cursor* cursor, uint64_t* out)
{
    return read_aligned<uint64_t, fetch_le_u64>(ctx, cursor, out);
}

int field_cursor_read_s64(dissect_context* ctx, field_cursor* cursor, int64_t* out)
{
    return read_aligned<int64_t, fetch_le_s64>(ctx, cursor, out);
}

int field_cursor_read_u32(dissect_context* ctx, field_cursor* cursor, uint32_t* out)
{
    return read_aligned<uint32_t, fetch_le_u32>(ctx, cursor, out);
}

int field_cursor_read_s32(dissect_context* ctx, field_cursor* cursor, int32_t* out)
{
    return read_aligned<int32_t, fetch_le_s32>(ctx, cursor, out);
}

int field_cursor_read_u16(dissect_context* ctx, field_cursor* cursor, uint16_t* out)
{
    return read_aligned<uint16_t, fetch_le_u16>(ctx, cursor, out);
}

int field_cursor_read_s16(dissect_context* ctx, field_cursor* cursor, int16_t* out)
{
    return read_aligned<int16_t, fetch_le_s16>(ctx, cursor, out);
}

int field_cursor_read_u8(dissect_context* ctx, field_cursor* cursor, uint8_t* out)
{
    return read_aligned<uint8_t, fetch_u8>(ctx, cursor, out);
}

int field_cursor_read_s8(dissect_context* ctx, field_cursor* cursor, int8_t* out)
{
    return read_aligned<int8_t, fetch_s8>(ctx, cursor, out);
}
