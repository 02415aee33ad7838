// Bounds-checked field access. Positions are compared as addresses, never
// formed beyond the buffer: anything before packet_start or reaching past
// snapshot_end is not captured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dissect/core/check_hooks.h"
#include "dissect/core/context.h"
#include "dissect/core/unwind.h"

inline bool field_available(const dissect_context* ctx, const uint8_t* p, size_t n)
{
    auto end = reinterpret_cast<uintptr_t>(ctx->snapshot_end);
    auto start = reinterpret_cast<uintptr_t>(ctx->packet_start);
    auto at = reinterpret_cast<uintptr_t>(p);
    return end != 0 && at >= start && at <= end && end - at >= n;
}

inline uint32_t bytes_available_after(const dissect_context* ctx, const uint8_t* p)
{
    auto end = reinterpret_cast<uintptr_t>(ctx->snapshot_end);
    auto start = reinterpret_cast<uintptr_t>(ctx->packet_start);
    auto at = reinterpret_cast<uintptr_t>(p);
    if (at < start || at >= end)
        return 0;
    return static_cast<uint32_t>(end - at);
}

// Asks that the n bytes at p be captured: a read of them follows (a fetch,
// a span's), or they are what the protocol needs captured though nothing
// reads them.
inline void field_require(dissect_context* ctx, const uint8_t* p, size_t n)
{
    if (!field_available(ctx, p, n)) [[unlikely]]
        read_stop_unwind(ctx, p, n);
}

// Whether the n bytes at p lie within the innermost declared end (captured
// or not).
inline bool within_declared_end(const dissect_context* ctx, const uint8_t* p, uint64_t n)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    auto start = reinterpret_cast<uintptr_t>(ctx->packet_start);
    if (at < start)
        return false;
    return ctx->declared_end == no_declared_end || (at <= ctx->declared_end && ctx->declared_end - at >= n);
}

// Whether every byte up to the innermost declared end is captured: then no
// read can fail for want of a captured byte, and a marker would be wrong.
inline bool declared_part_captured(const dissect_context* ctx)
{
    return ctx->declared_end <= reinterpret_cast<uintptr_t>(ctx->snapshot_end);
}

// The loads as bytes in an order, telling nobody: what a span or a checked
// fetch vouched for and already told, and what reads a range whole whatever
// it holds (a checksum).
namespace unnoted
{
inline uint16_t host_u16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline uint32_t host_u32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline uint64_t host_u64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
inline uint16_t be_u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t be_u24(const uint8_t* p)
{
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}
inline uint32_t be_u32(const uint8_t* p)
{
    return __builtin_bswap32(host_u32(p));
}
inline uint64_t be_u48(const uint8_t* p)
{
    return uint64_t{be_u16(p)} << 32 | be_u32(p + 2);
}
inline uint64_t be_u64(const uint8_t* p)
{
    return uint64_t{be_u32(p)} << 32 | be_u32(p + 4);
}
inline uint16_t le_u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t le_u24(const uint8_t* p)
{
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
inline uint32_t le_u32(const uint8_t* p)
{
    return uint32_t{le_u16(p + 2)} << 16 | le_u16(p);
}
inline uint64_t le_u40(const uint8_t* p)
{
    return uint64_t{p[4]} << 32 | le_u32(p);
}
inline uint64_t le_u48(const uint8_t* p)
{
    return uint64_t{le_u16(p + 4)} << 32 | le_u32(p);
}
inline uint64_t le_u64(const uint8_t* p)
{
    return uint64_t{le_u32(p + 4)} << 32 | le_u32(p);
}
} // namespace unnoted

// The loads the dissectors call, each telling the checks what it read.
#define TRAWL_LOAD(name, type, width, load)                                                                            \
    inline type name(const uint8_t* p)                                                                                 \
    {                                                                                                                  \
        note_pointer_read(p, width);                                                                                   \
        return load(p);                                                                                                \
    }

TRAWL_LOAD(load_host_u16, uint16_t, 2, unnoted::host_u16)
TRAWL_LOAD(load_host_u32, uint32_t, 4, unnoted::host_u32)
TRAWL_LOAD(load_host_u64, uint64_t, 8, unnoted::host_u64)
TRAWL_LOAD(load_be_u16, uint16_t, 2, unnoted::be_u16)
TRAWL_LOAD(load_be_u24, uint32_t, 3, unnoted::be_u24)
TRAWL_LOAD(load_be_u32, uint32_t, 4, unnoted::be_u32)
TRAWL_LOAD(load_be_u48, uint64_t, 6, unnoted::be_u48)
TRAWL_LOAD(load_be_u64, uint64_t, 8, unnoted::be_u64)
TRAWL_LOAD(load_le_u16, uint16_t, 2, unnoted::le_u16)
TRAWL_LOAD(load_le_u24, uint32_t, 3, unnoted::le_u24)
TRAWL_LOAD(load_le_u32, uint32_t, 4, unnoted::le_u32)
TRAWL_LOAD(load_le_u40, uint64_t, 5, unnoted::le_u40)
TRAWL_LOAD(load_le_u48, uint64_t, 6, unnoted::le_u48)
TRAWL_LOAD(load_le_u64, uint64_t, 8, unnoted::le_u64)
#undef TRAWL_LOAD

// Sign-extends the low `bits` bits of v.
inline int64_t sign_extend(uint64_t v, unsigned bits)
{
    uint64_t m = uint64_t{1} << (bits - 1);
    v &= (bits == 64) ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    return static_cast<int64_t>((v ^ m) - m);
}

#define TRAWL_FETCHER(name, type, width, load)                                                                         \
    inline type name(dissect_context* ctx, const uint8_t* p)                                                           \
    {                                                                                                                  \
        note_pointer_read(p, width);                                                                                   \
        field_require(ctx, p, width);                                                                                  \
        return static_cast<type>(load);                                                                                \
    }

TRAWL_FETCHER(fetch_u8, uint8_t, 1, p[0])
TRAWL_FETCHER(fetch_be_u16, uint16_t, 2, unnoted::be_u16(p))
TRAWL_FETCHER(fetch_be_u24, uint32_t, 3, unnoted::be_u24(p))
TRAWL_FETCHER(fetch_be_u32, uint32_t, 4, unnoted::be_u32(p))
TRAWL_FETCHER(fetch_be_u48, uint64_t, 6, unnoted::be_u48(p))
TRAWL_FETCHER(fetch_be_u64, uint64_t, 8, unnoted::be_u64(p))
TRAWL_FETCHER(fetch_le_u16, uint16_t, 2, unnoted::le_u16(p))
TRAWL_FETCHER(fetch_le_u24, uint32_t, 3, unnoted::le_u24(p))
TRAWL_FETCHER(fetch_le_u32, uint32_t, 4, unnoted::le_u32(p))
TRAWL_FETCHER(fetch_le_u40, uint64_t, 5, unnoted::le_u40(p))
TRAWL_FETCHER(fetch_le_u48, uint64_t, 6, unnoted::le_u48(p))
TRAWL_FETCHER(fetch_le_u64, uint64_t, 8, unnoted::le_u64(p))
TRAWL_FETCHER(fetch_host_u32, uint32_t, 4, unnoted::host_u32(p))

TRAWL_FETCHER(fetch_s8, int8_t, 1, sign_extend(p[0], 8))
TRAWL_FETCHER(fetch_be_s16, int16_t, 2, sign_extend(unnoted::be_u16(p), 16))
TRAWL_FETCHER(fetch_be_s24, int32_t, 3, sign_extend(unnoted::be_u24(p), 24))
TRAWL_FETCHER(fetch_le_s16, int16_t, 2, sign_extend(unnoted::le_u16(p), 16))
TRAWL_FETCHER(fetch_le_s24, int32_t, 3, sign_extend(unnoted::le_u24(p), 24))
TRAWL_FETCHER(fetch_le_s32, int32_t, 4, sign_extend(unnoted::le_u32(p), 32))
TRAWL_FETCHER(fetch_le_s64, int64_t, 8, sign_extend(unnoted::le_u64(p), 64))

#undef TRAWL_FETCHER

inline void fetch_copy(dissect_context* ctx, void* destination, const uint8_t* p, size_t n)
{
    note_pointer_read(p, n);
    field_require(ctx, p, n);
    if (n != 0)
        memcpy(destination, p, n);
}

// IEEE single precision in network order, at bytes a span has vouched for.
inline float load_be_float(const uint8_t* p)
{
    const uint32_t bits = load_be_u32(p);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// A bandwidth carried as a float count of bytes per second, in megabits per
// second; the arithmetic stays in single precision. The caller's span has
// vouched for the 4 bytes at p.
inline float load_bandwidth_mbps(const uint8_t* p)
{
    return load_be_float(p) * 8.0f / 1000000.0f;
}
