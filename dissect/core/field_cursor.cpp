// Walks an area whose fields are naturally aligned from the area's start
// (radiotap): a field that would pass the declared length is refused (false),
// one that is declared but not captured ends the packet.
#include "dissect/core/field_cursor.h"

namespace
{

size_t padding_before(const field_cursor* cursor, size_t n)
{
    const auto offset = static_cast<size_t>(cursor->rest.p - cursor->start);
    const size_t remainder = offset % n;
    return remainder == 0 ? 0 : n - remainder;
}

// The fill and the field are taken together, so a refused read moves nothing.
template <typename T, typename U>
bool read_aligned(dissect_context* ctx, field_cursor* cursor, T* out, bool (pdu_span::*read)(dissect_context*, U*))
{
    pdu_span s = cursor->rest;
    U value;
    if (!s.skip(padding_before(cursor, sizeof(T))) || !(s.*read)(ctx, &value))
        return false;
    cursor->rest = s;
    *out = static_cast<T>(value);
    return true;
}

} // namespace

void field_cursor_init(field_cursor* cursor, const uint8_t* start, size_t length)
{
    *cursor = {start, {start, static_cast<uint32_t>(length)}};
}

const uint8_t* field_cursor_align(const uint8_t* start, const uint8_t* current, size_t n)
{
    const auto offset = static_cast<size_t>(current - start);
    const size_t remainder = offset % n;
    return remainder == 0 ? current : current + (n - remainder);
}

const uint8_t* field_cursor_align_check(field_cursor* cursor, size_t n)
{
    const size_t padding = padding_before(cursor, n);
    if (!cursor->rest.fits(uint64_t{padding} + n))
        return nullptr;
    return cursor->rest.p + padding;
}

bool field_cursor_advance(field_cursor* cursor, size_t n)
{
    return cursor->rest.skip(n);
}

bool field_cursor_read_u64(dissect_context* ctx, field_cursor* cursor, uint64_t* out)
{
    return read_aligned(ctx, cursor, out, &pdu_span::read_le_u64);
}

bool field_cursor_read_s64(dissect_context* ctx, field_cursor* cursor, int64_t* out)
{
    return read_aligned(ctx, cursor, out, &pdu_span::read_le_u64);
}

bool field_cursor_read_u32(dissect_context* ctx, field_cursor* cursor, uint32_t* out)
{
    return read_aligned(ctx, cursor, out, &pdu_span::read_le_u32);
}

bool field_cursor_read_u16(dissect_context* ctx, field_cursor* cursor, uint16_t* out)
{
    return read_aligned(ctx, cursor, out, &pdu_span::read_le_u16);
}

bool field_cursor_read_s16(dissect_context* ctx, field_cursor* cursor, int16_t* out)
{
    return read_aligned(ctx, cursor, out, &pdu_span::read_le_u16);
}

bool field_cursor_read_u8(dissect_context* ctx, field_cursor* cursor, uint8_t* out)
{
    return read_aligned(ctx, cursor, out, &pdu_span::read_u8);
}

bool field_cursor_read_s8(dissect_context* ctx, field_cursor* cursor, int8_t* out)
{
    return read_aligned(ctx, cursor, out, &pdu_span::read_u8);
}
