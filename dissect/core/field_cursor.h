// An aligned field cursor over a span.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dissect/core/context.h"
#include "dissect/core/span.h"

// Alignment counts from start; rest is what the area declares after the
// position, read as any span is. Reads and advances answer false past the
// declared end and move nothing then.
struct field_cursor {
    const uint8_t* start;
    pdu_span rest;
};

void field_cursor_init(field_cursor* cursor, const uint8_t* start, size_t length);
const uint8_t* field_cursor_align(const uint8_t* start, const uint8_t* current, size_t n);
[[nodiscard]] const uint8_t* field_cursor_align_check(field_cursor* cursor, size_t n);
[[nodiscard]] bool field_cursor_advance(field_cursor* cursor, size_t n);
[[nodiscard]] bool field_cursor_read_u64(dissect_context* ctx, field_cursor* cursor, uint64_t* out);
[[nodiscard]] bool field_cursor_read_s64(dissect_context* ctx, field_cursor* cursor, int64_t* out);
[[nodiscard]] bool field_cursor_read_u32(dissect_context* ctx, field_cursor* cursor, uint32_t* out);
[[nodiscard]] bool field_cursor_read_u16(dissect_context* ctx, field_cursor* cursor, uint16_t* out);
[[nodiscard]] bool field_cursor_read_s16(dissect_context* ctx, field_cursor* cursor, int16_t* out);
[[nodiscard]] bool field_cursor_read_u8(dissect_context* ctx, field_cursor* cursor, uint8_t* out);
[[nodiscard]] bool field_cursor_read_s8(dissect_context* ctx, field_cursor* cursor, int8_t* out);
