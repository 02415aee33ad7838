// The dissection framework: the context every dissector receives, the checked
// field access, value names, address text and checksums. It names no
// dissector: each declares its entry points in a header beside its source.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <type_traits>

#include "capture/pcap.h"
#include "dissect/core/appenders.h"
#include "dissect/core/context.h"
#include "dissect/core/text_builder.h"

struct link_printer_entry {
    link_printer printer;
    int32_t link_type;
};

// -T packet types.
enum packet_type_code : int32_t {
    PT_VAT = 1,
    PT_WB,
    PT_RPC,
    PT_RTP,
    PT_RTCP,
    PT_SNMP,
    PT_CNFP,
    PT_TFTP,
    PT_AODV,
    PT_CARP,
    PT_RADIUS,
    PT_ZMTP1,
    PT_VXLAN,
    PT_PGM,
    PT_PGM_ZMTP1,
    PT_LMP,
    PT_RESP,
    PT_PTP,
    PT_SOMEIP,
    PT_DOMAIN,
};

// ---------------------------------------------------------------------------
// Library life cycle and packet dispatch

constexpr uint32_t maximum_snapshot_length = 262144;

int dissect_init(char* error_buffer, size_t size);
void dissect_cleanup();
bool mib_support_available();
int mib_module_load(const char* module, char* buffer, size_t size);
const char* mib_library_version();
int platform_startup_check(char* error_buffer, size_t size);
int strcmp_nocase(const char* a, const char* b);
int strncmp_nocase(const char* a, const char* b, size_t n);

void set_output_callbacks(dissect_context* ctx);
int output_printf(dissect_context* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hands what the output buffer holds to its sink, and with the standard
// output sink also what stdio holds for standard output; a write that fails
// now or failed before ends the run with status 14.
void flush_output(dissect_context* ctx);
// The same on the way out of a run that ends with another status: a failure
// is not reported.
void flush_output_before_exit(dissect_context* ctx);
// Text leaves for `sink` from now on (set_output_callbacks chooses standard
// output, written with write(2) after whatever stdio holds for it).
void set_output_sink(dissect_context* ctx, output_sink sink, void* argument);

// The attribute form makes noreturn part of the type, as the context's error
// slot requires.
void error_and_exit(dissect_context* ctx, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4), noreturn));
void report_warning(dissect_context* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void default_payload_print(dissect_context* ctx, const uint8_t* bytes, uint32_t length);

// The link types decoded, looked up in order.
extern const std::span<const link_printer_entry> link_printer_table; // the table: dissect/rows/link_types.cpp
link_printer lookup_link_printer(int link_type);
bool has_link_printer(int link_type);
link_printer get_link_printer(int link_type);
uint32_t unsupported_link_print(dissect_context* ctx, pdu_span frame);

void dissect_packet(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes,
                    uint32_t packet_number);
void setup_name_resolution(dissect_context* ctx, uint32_t local_network, uint32_t local_netmask);
void init_name_tables(dissect_context* ctx, uint32_t local_network, uint32_t local_netmask);

// ---------------------------------------------------------------------------
// Truncation, nesting, buffer stack and per-packet memory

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

// ---------------------------------------------------------------------------
// Bounds-checked field access. Positions are compared as addresses, never
// formed beyond the buffer: anything before packet_start or reaching past
// snapshot_end is not captured.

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

inline uint16_t load_host_u16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline uint32_t load_host_u32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline uint64_t load_host_u64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
inline uint16_t load_be_u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t load_be_u24(const uint8_t* p)
{
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}
inline uint32_t load_be_u32(const uint8_t* p)
{
    return __builtin_bswap32(load_host_u32(p));
}
inline uint64_t load_be_u48(const uint8_t* p)
{
    return uint64_t{load_be_u16(p)} << 32 | load_be_u32(p + 2);
}
inline uint64_t load_be_u64(const uint8_t* p)
{
    return uint64_t{load_be_u32(p)} << 32 | load_be_u32(p + 4);
}
inline uint16_t load_le_u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t load_le_u24(const uint8_t* p)
{
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
inline uint32_t load_le_u32(const uint8_t* p)
{
    return uint32_t{load_le_u16(p + 2)} << 16 | load_le_u16(p);
}
inline uint64_t load_le_u40(const uint8_t* p)
{
    return uint64_t{p[4]} << 32 | load_le_u32(p);
}
inline uint64_t load_le_u48(const uint8_t* p)
{
    return uint64_t{load_le_u16(p + 4)} << 32 | load_le_u32(p);
}
inline uint64_t load_le_u64(const uint8_t* p)
{
    return uint64_t{load_le_u32(p + 4)} << 32 | load_le_u32(p);
}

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
        field_require(ctx, p, width);                                                                                  \
        return static_cast<type>(load);                                                                                \
    }

TRAWL_FETCHER(fetch_u8, uint8_t, 1, p[0])
TRAWL_FETCHER(fetch_be_u16, uint16_t, 2, load_be_u16(p))
TRAWL_FETCHER(fetch_be_u24, uint32_t, 3, load_be_u24(p))
TRAWL_FETCHER(fetch_be_u32, uint32_t, 4, load_be_u32(p))
TRAWL_FETCHER(fetch_be_u48, uint64_t, 6, load_be_u48(p))
TRAWL_FETCHER(fetch_be_u64, uint64_t, 8, load_be_u64(p))
TRAWL_FETCHER(fetch_le_u16, uint16_t, 2, load_le_u16(p))
TRAWL_FETCHER(fetch_le_u24, uint32_t, 3, load_le_u24(p))
TRAWL_FETCHER(fetch_le_u32, uint32_t, 4, load_le_u32(p))
TRAWL_FETCHER(fetch_le_u40, uint64_t, 5, load_le_u40(p))
TRAWL_FETCHER(fetch_le_u48, uint64_t, 6, load_le_u48(p))
TRAWL_FETCHER(fetch_le_u64, uint64_t, 8, load_le_u64(p))
TRAWL_FETCHER(fetch_host_u16, uint16_t, 2, load_host_u16(p))
TRAWL_FETCHER(fetch_host_u32, uint32_t, 4, load_host_u32(p))

TRAWL_FETCHER(fetch_s8, int8_t, 1, sign_extend(p[0], 8))
TRAWL_FETCHER(fetch_be_s16, int16_t, 2, sign_extend(load_be_u16(p), 16))
TRAWL_FETCHER(fetch_be_s24, int32_t, 3, sign_extend(load_be_u24(p), 24))
TRAWL_FETCHER(fetch_be_s32, int32_t, 4, sign_extend(load_be_u32(p), 32))
TRAWL_FETCHER(fetch_be_s48, int64_t, 6, sign_extend(load_be_u48(p), 48))
TRAWL_FETCHER(fetch_be_s64, int64_t, 8, sign_extend(load_be_u64(p), 64))
TRAWL_FETCHER(fetch_le_s16, int16_t, 2, sign_extend(load_le_u16(p), 16))
TRAWL_FETCHER(fetch_le_s24, int32_t, 3, sign_extend(load_le_u24(p), 24))
TRAWL_FETCHER(fetch_le_s32, int32_t, 4, sign_extend(load_le_u32(p), 32))
TRAWL_FETCHER(fetch_le_s40, int64_t, 5, sign_extend(load_le_u40(p), 40))
TRAWL_FETCHER(fetch_le_s48, int64_t, 6, sign_extend(load_le_u48(p), 48))
TRAWL_FETCHER(fetch_le_s64, int64_t, 8, sign_extend(load_le_u64(p), 64))

#undef TRAWL_FETCHER

inline void fetch_copy(dissect_context* ctx, void* destination, const uint8_t* p, size_t n)
{
    field_require(ctx, p, n);
    if (n != 0)
        memcpy(destination, p, n);
}

// IEEE single precision in network order.
inline float fetch_be_float(dissect_context* ctx, const uint8_t* p)
{
    const uint32_t bits = fetch_be_u32(ctx, p);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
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

// ---------------------------------------------------------------------------
// PDU spans and narrowed capture ends
//
// A PDU has two ends: the bytes captured (snapshot_end) and the length its own
// header declares. A pdu_span is the declared part not yet read: {position,
// bytes left}. Its reads test both ends together:
//   - past the declared end, a read answers false (or null) and consumes
//     nothing: the PDU is malformed, and the dissector prints what its
//     protocol prints for that;
//   - inside the declared end but past the captured bytes, it unwinds as
//     truncated, or, in the _or_mark forms, prints the truncation marker and
//     answers false.
// skip and sub move over declared bytes without reading them; a sub-span is
// cut from its parent, so nothing read through it can pass the parent's end.
// Every answer is [[nodiscard]]: one dropped on purpose says why.
//
// Protocols whose texts differ pass a span_stop to the _or_mark forms: the
// marker's name, and what the declared end prints. A printer composing its
// line in a composed_text passes it instead, and it is sent out before the
// marker or an unwind, so the text keeps its order. A walk that keeps a bare
// position steps with step_or_capture_end, and text up to the capture's end
// prints with print_packet_text_captured: neither unwinds.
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
    const char* short_text = nullptr;  // printed past the declared end
    bool marks_declared_end = false;   // past the declared end, the marker as well
    const char* marker_lead = " ";     // what comes before "[|name]"
};

struct pdu_span {
    const uint8_t* p;
    uint32_t left; // declared bytes from p on

    // Inside the declared end; the capture is not asked.
    [[nodiscard]] bool fits(uint64_t n) const { return n <= left; }
    // Check only: false past the declared end, an unwind when not captured.
    [[nodiscard]] bool has(dissect_context* ctx, uint64_t n) const
    {
        if (n > left)
            return false;
        field_require(ctx, p, static_cast<size_t>(n));
        return true;
    }
    // As has, but bytes declared and not captured print the marker and
    // answer false instead of unwinding.
    [[nodiscard]] bool has_or_mark(dissect_context* ctx, uint64_t n, span_stop stop = {}) const
    {
        if (n > left) {
            if (stop.short_text != nullptr)
                ctx->print(ctx, "%s", stop.short_text);
            if (stop.marks_declared_end)
                mark(ctx, stop);
            return false;
        }
        if (!field_available(ctx, p, static_cast<size_t>(n))) {
            stop_at(ctx, n, stop);
            return false;
        }
        return true;
    }
    // As has_or_mark, sending the composed text out before the marker.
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
        return n <= left && field_available(ctx, p, static_cast<size_t>(n));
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
        require(ctx, offset + n);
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
    // Moves past n declared bytes without reading them.
    [[nodiscard]] bool skip(uint64_t n)
    {
        if (!fits(n))
            return false;
        advance(n);
        return true;
    }
    // The next n declared bytes as a span of their own; the parent moves past them.
    [[nodiscard]] bool sub(uint64_t n, pdu_span* inner)
    {
        if (!fits(n))
            return false;
        *inner = {p, static_cast<uint32_t>(n)};
        advance(n);
        return true;
    }

    [[nodiscard]] bool read_u8(dissect_context* ctx, uint8_t* v)
    {
        return read<1>(ctx, v, [](const uint8_t* q) { return q[0]; });
    }
    [[nodiscard]] bool read_be_u16(dissect_context* ctx, uint16_t* v) { return read<2>(ctx, v, load_be_u16); }
    [[nodiscard]] bool read_be_u24(dissect_context* ctx, uint32_t* v) { return read<3>(ctx, v, load_be_u24); }
    [[nodiscard]] bool read_be_u32(dissect_context* ctx, uint32_t* v) { return read<4>(ctx, v, load_be_u32); }
    [[nodiscard]] bool read_be_u48(dissect_context* ctx, uint64_t* v) { return read<6>(ctx, v, load_be_u48); }
    [[nodiscard]] bool read_be_u64(dissect_context* ctx, uint64_t* v) { return read<8>(ctx, v, load_be_u64); }
    [[nodiscard]] bool read_le_u16(dissect_context* ctx, uint16_t* v) { return read<2>(ctx, v, load_le_u16); }
    [[nodiscard]] bool read_le_u24(dissect_context* ctx, uint32_t* v) { return read<3>(ctx, v, load_le_u24); }
    [[nodiscard]] bool read_le_u32(dissect_context* ctx, uint32_t* v) { return read<4>(ctx, v, load_le_u32); }
    [[nodiscard]] bool read_le_u64(dissect_context* ctx, uint64_t* v) { return read<8>(ctx, v, load_le_u64); }

    // Prints why the next n declared bytes cannot all be read: the marker
    // where the capture lacks them, else the stop's text for a malformed PDU
    // (" (invalid)" when it has none).
    void print_stop(dissect_context* ctx, uint64_t n, span_stop stop = {}) const
    {
        if (fits(n))
            stop_at(ctx, n, stop);
        else
            print_invalid_marker(ctx, stop.short_text);
    }

  private:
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
    if (end_address(p, length) < outer.declared_end)
        set_declared_end_within(ctx, p, length, outer);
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

// Runs print() for what a carrier holds only part of (a TCP segment's
// payload, a first fragment's, the datagram an ICMP error quotes): the rest
// lies in another packet, so p + length ends the bytes at hand as a capture
// does, and a message that runs past it is cut, not malformed.
template <typename Print>
inline auto print_partial(dissect_context* ctx, const uint8_t* p, uint64_t length, Print print) -> decltype(print())
{
    const pdu_ends outer = current_ends(ctx);
    if (end_address(p, length) <= reinterpret_cast<uintptr_t>(outer.snapshot_end))
        ctx->snapshot_end = p + length;
    ctx->declared_end = no_declared_end;
    ++ctx->partial_carriers;
    return call_then(print, [ctx, outer] {
        restore_ends(ctx, outer);
        --ctx->partial_carriers;
    });
}

// ---------------------------------------------------------------------------
// Value names and printing helpers

struct value_name {
    uint32_t value;
    const char* name;
};

struct value_table_entry {
    uint32_t key;
    const value_name* table;
};

const char* value_name_format(const value_name* table, const char* default_format, uint32_t value, char* buffer,
                              size_t size);
const char* value_name_string(const value_name* table, const char* default_format, uint32_t value);
const char* flag_names_join(const value_name* table, const char* default_format, uint32_t flags, const char* separator);
const char* flag_names_concat(const value_name* table, const char* default_format, uint32_t flags);
const char* flag_names_string(const value_name* table, const char* default_format, uint32_t flags);
// The names of the flags set, joined by the separator and cut at 1024 bytes,
// or the default, written at t; its end. flag_names_join's text.
text_builder append_flag_names(text_builder t, const value_name* table, const char* default_format, uint32_t flags,
                               const char* separator = ", ");
const char* index_name_string(const char* const* names, int count, const char* default_format, int index);
const value_name* value_table_find(const value_table_entry* entries, size_t count, uint32_t key);

void print_escaped_char(dissect_context* ctx, int c);
void print_escaped_cstring(dissect_context* ctx, const char* s);
uint32_t print_packet_cstring(dissect_context* ctx, const uint8_t* p, uint32_t n, const uint8_t* end);
bool print_packet_text_until(dissect_context* ctx, const uint8_t* p, uint32_t n, const uint8_t* end);
void print_packet_text(dissect_context* ctx, const uint8_t* p, uint32_t n);
void print_packet_padded_text(dissect_context* ctx, const uint8_t* p, uint32_t n);
// Each byte as "%02x", no separators; unwinds after what is captured.
void print_packet_hex(dissect_context* ctx, const uint8_t* p, uint32_t n);
void print_protocol_name(dissect_context* ctx);
void print_protocol_name_upper(dissect_context* ctx);
// " (invalid)", then an unwind unless the `remaining` bytes at p are captured:
// the ending of messages whose rest is left undecoded.
void print_invalid_end(dissect_context* ctx, const uint8_t* p, uint32_t remaining);
bool print_unknown_data(dissect_context* ctx, const uint8_t* p, const char* prefix, uint32_t length);
int netmask_to_prefix_len(uint32_t mask);
int ipv6_netmask_to_prefix_len(const uint8_t mask[16]);
extern const char* const (&ip_proto_short_names)[256];
const char* ip_proto_short_name(uint32_t protocol);
int message_signature_check(dissect_context* ctx, const uint8_t* message, uint32_t length, const uint8_t* signature,
                            void (*clear_signature)(void* argument), void* argument);

// ---------------------------------------------------------------------------
// Time stamps and times

struct timestamp_value {
    int64_t seconds;
    int64_t fraction;
};

void print_timestamp(dissect_context* ctx, const timestamp_value* ts);
void print_timestamp_fraction(dissect_context* ctx, const timestamp_value* ts);
void print_timestamp_clock(dissect_context* ctx, const timestamp_value* ts, int with_date, int local);
void print_timestamp_seconds(dissect_context* ctx, const timestamp_value* ts);
void print_relative_time(dissect_context* ctx, uint32_t seconds);
void print_signed_relative_time(dissect_context* ctx, int32_t seconds);
const char* nd_format_time(char* buffer, size_t size, const char* format, const struct tm* tm);
void ntp_timestamp_print(dissect_context* ctx, const uint8_t* p);
// The same text from the two words, for a caller composing a line; at most 43 bytes.
text_builder append_ntp_timestamp(text_builder t, uint32_t seconds, uint32_t fraction);
// The whole nanoseconds in a 32-bit binary fraction of a second, rounded
// down; fraction * 10^9 needs no more than 62 bits.
inline uint32_t ntp_fraction_nanoseconds(uint32_t fraction)
{
    return static_cast<uint32_t>((uint64_t{fraction} * 1000000000u) >> 32);
}
// Forgets the delta-mode reference time (a new run in the same process).
void reset_timestamp_reference();

// ---------------------------------------------------------------------------
// Hex and ASCII dumps

void print_hex_ascii_dump_at(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length,
                             uint32_t offset);
void print_hex_ascii_dump(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length);
void print_hex_dump_at(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length, uint32_t offset);
void print_hex_dump(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length);
void print_ascii_dump(dissect_context* ctx, const uint8_t* p, uint32_t length);

// ---------------------------------------------------------------------------
// Checksums and CRCs

struct checksum_piece {
    const uint8_t* data;
    uint32_t length;
};

uint16_t internet_checksum(const checksum_piece* pieces, int count);
uint16_t internet_checksum_expected(uint16_t received, uint16_t computed);
uint16_t osi_checksum_expected(const uint8_t* data, int checksum_offset, int length);
uint16_t crc10_update(uint16_t crc, const uint8_t* data, int length);

// ---------------------------------------------------------------------------
// Address-to-name caches and address text

// Nodes of the address caches: chained in keyed tables (keyed_table.h), so
// `next` and `hash` belong to the table. The caches of addresses that packets
// can carry without end are bounded (name_cache.h) and own their nodes:
// `stamp` is the packet that used a node last, and `name` points into `text`
// or, for a text that does not fit there, to a heap copy.
struct hname_entry {
    uint32_t key;
    char* name;
    hname_entry* next;
    uint64_t hash;
};

hname_entry* newhnamemem(dissect_context* ctx);

struct ipv4_name_entry {
    uint32_t key;
    uint32_t stamp;
    char* name;
    ipv4_name_entry* next;
    uint64_t hash;
    char text[sizeof "255.255.255.255"];
};

struct h6name_entry {
    uint8_t address[16];
    uint32_t stamp;
    char* name;
    h6name_entry* next;
    uint64_t hash;
    char text[sizeof "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"];
};

struct emem_entry {
    uint16_t key[3];
    uint32_t stamp;
    char* name;
    emem_entry* next;
    uint64_t hash;
    char text[48]; // the address and " (oui <vendor>)" of every vendor named
};

struct bytestring_entry {
    uint32_t length;
    uint32_t stamp;
    uint8_t* bytes; // short_bytes, or a heap copy of a longer address
    char* name;
    bytestring_entry* next;
    uint64_t hash;
    uint8_t short_bytes[8];
    char text[8 * 3];
};

struct nsap_entry {
    uint8_t nsap[21]; // length byte, then the bytes
    uint32_t stamp;
    char* name;
    nsap_entry* next;
    uint64_t hash;
    char text[51]; // 20 bytes: 40 digits and 10 dots
};

struct protoid_entry {
    uint32_t oui;
    uint16_t protocol_id;
    char* name;
    protoid_entry* next;
    uint64_t hash;
};

emem_entry* lookup_emem(dissect_context* ctx, const uint8_t* mac);
bytestring_entry* lookup_bytestring(dissect_context* ctx, const uint8_t* bytes, uint32_t length);
// length 1 to 20
nsap_entry* lookup_nsap(dissect_context* ctx, const uint8_t* nsap, uint32_t length);
protoid_entry* lookup_protoid(dissect_context* ctx, const uint8_t* snap_header);

const char* ipaddr_string(dissect_context* ctx, const uint8_t* address);
// ipaddr_string's text; without name lookups written into the caller's
// buffer rather than kept in the cache, for texts copied at once.
const char* ipaddr_text(dissect_context* ctx, const uint8_t* address, char (&buffer)[16]);
const char* ip6addr_string(dissect_context* ctx, const uint8_t* address);
const char* etheraddr_string(dissect_context* ctx, const uint8_t* mac);
const char* le64addr_string(dissect_context* ctx, const uint8_t* address);
const char* linkaddr_string(dissect_context* ctx, const uint8_t* address, uint32_t type, uint32_t length);
const char* isonsap_string(dissect_context* ctx, const uint8_t* nsap, uint32_t length);
const char* tcpport_string(dissect_context* ctx, uint16_t port);
const char* udpport_string(dissect_context* ctx, uint16_t port);
const char* ipxsap_string(dissect_context* ctx, uint16_t type);
const char* decnet_addr_string(dissect_context* ctx, uint16_t address);
const char* intoa(uint32_t address);
char* ipv4_addr_to_text(const uint8_t* address, char* buffer, size_t size);
char* ipv6_addr_to_text(const uint8_t* address, char* buffer, size_t size);
const char* vlan_tci_string(uint16_t tci);

inline const char* fetch_ipaddr_string(dissect_context* ctx, const uint8_t* p)
{
    field_require(ctx, p, 4);
    return ipaddr_string(ctx, p);
}
inline const char* fetch_ip6addr_string(dissect_context* ctx, const uint8_t* p)
{
    field_require(ctx, p, 16);
    return ip6addr_string(ctx, p);
}
inline const char* fetch_etheraddr_string(dissect_context* ctx, const uint8_t* p)
{
    field_require(ctx, p, 6);
    return etheraddr_string(ctx, p);
}
inline const char* fetch_le64addr_string(dissect_context* ctx, const uint8_t* p)
{
    field_require(ctx, p, 8);
    return le64addr_string(ctx, p);
}
inline const char* fetch_linkaddr_string(dissect_context* ctx, const uint8_t* p, uint32_t type, uint32_t length)
{
    field_require(ctx, p, length);
    return linkaddr_string(ctx, p, type, length);
}
inline const char* fetch_isonsap_string(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    field_require(ctx, p, length);
    return isonsap_string(ctx, p, length);
}

// A link-layer address that a dissector can print without knowing its kind.
struct link_address_ref {
    const char* (*to_text)(dissect_context* ctx, const uint8_t* address);
    const uint8_t* address;
};

// ---------------------------------------------------------------------------
// Shared value tables

extern const value_name ethertype_names[];
extern const value_name ip_proto_names[];
extern const value_name nlpid_names[];
extern const value_name oui_names[];
extern const value_name address_family_names[];
extern const value_name bsd_address_family_names[];
extern const value_name enterprise_names[];
extern const value_name signature_status_names[];
extern const value_name gmpls_link_protection_names[];
extern const value_name gmpls_switch_cap_names[];
extern const value_name gmpls_encoding_names[];
extern const value_name gmpls_payload_id_names[];
extern const value_name bandwidth_constraints_model_names[];

// ---------------------------------------------------------------------------
// Aligned field cursor, domain names, text protocols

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
[[nodiscard]] bool field_cursor_read_s32(dissect_context* ctx, field_cursor* cursor, int32_t* out);
[[nodiscard]] bool field_cursor_read_u16(dissect_context* ctx, field_cursor* cursor, uint16_t* out);
[[nodiscard]] bool field_cursor_read_s16(dissect_context* ctx, field_cursor* cursor, int16_t* out);
[[nodiscard]] bool field_cursor_read_u8(dissect_context* ctx, field_cursor* cursor, uint8_t* out);
[[nodiscard]] bool field_cursor_read_s8(dissect_context* ctx, field_cursor* cursor, int8_t* out);

const uint8_t* domain_name_print(dissect_context* ctx, const uint8_t* name, const uint8_t* message_start);
// Whether the labels of the name at p that lie in place end by `end` (a name
// cut by the capture first answers true: its printer marks the cut).
[[nodiscard]] bool domain_name_within(const dissect_context* ctx, const uint8_t* name, const uint8_t* end);
void text_protocol_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const char* const* words, int flags);
// A text protocol's request words (null-terminated) and the set of the
// shapes, first letter and length, that they have: a token of another shape
// is none of them without a comparison. Built at compile time for the
// protocols' own lists.
struct text_word_list {
    const char* const* words;
    uint64_t shapes[4];
};
constexpr unsigned text_word_shape(unsigned first, size_t length)
{
    unsigned folded = (first >= 'A' && first <= 'Z') ? first - 'A' + 'a' : first;
    return static_cast<unsigned>((folded * 17 + length) & 255);
}
constexpr text_word_list text_words(const char* const* words)
{
    text_word_list list{words, {}};
    for (const char* const* word = words; *word != nullptr; ++word) {
        size_t length = 0;
        while ((*word)[length] != '\0')
            ++length;
        unsigned shape = text_word_shape(static_cast<unsigned char>((*word)[0]), length);
        list.shapes[shape / 64] |= uint64_t{1} << (shape % 64);
    }
    return list;
}
void text_protocol_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const text_word_list& words,
                         int flags);
uint32_t text_token_fetch(dissect_context* ctx, const uint8_t* p, uint32_t index, uint32_t length, char* token,
                          size_t token_size);
uint32_t text_line_print(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t index, uint32_t length);
