// A vendor Ethernet header that carries a hardware time stamp in front of
// the real ethertype.
#include "dissect/lower/arista.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

constexpr uint16_t arista_subtype_timestamp = 1;
constexpr uint32_t arista_format_64bit = 1;
constexpr uint32_t arista_format_48bit = 2;
constexpr uint32_t nanoseconds_per_second = 1000000000;

constexpr value_name arista_subtype_names[] = {
    {arista_subtype_timestamp, "Timestamp"},
    {0, nullptr},
};

constexpr value_name arista_timescale_names[] = {
    {0, "TAI"},
    {1, "UTC"},
    {0, nullptr},
};

constexpr value_name arista_format_names[] = {
    {arista_format_64bit, "64-bit"},
    {arista_format_48bit, "48-bit"},
    {0, nullptr},
};

constexpr value_name arista_hwinfo_names[] = {
    {0, "R/R2"},
    {1, "R3"},
    {0, nullptr},
};

void arista_timestamp_print(dissect_context* ctx, uint32_t seconds, uint32_t nanoseconds)
{
    const time_t when = static_cast<time_t>(int64_t{seconds} + nanoseconds / nanoseconds_per_second);
    nanoseconds %= nanoseconds_per_second;
    struct tm broken_down;
    const struct tm* tm = gmtime_r(&when, &broken_down);
    char text[27];
    ctx->print(ctx, "%s.%09u", nd_format_time(text, sizeof text, "%Y-%m-%d %H:%M:%S", tm), nanoseconds);
}

} // namespace

int arista_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "arista";
    const uint8_t* p = pdu.p;
    pdu.require(ctx, 2);
    const uint16_t subtype = load_be_u16(p);
    ctx->print(ctx, "SubType %s (0x%04x), ", value_name_string(arista_subtype_names, "Unknown", subtype), subtype);
    if (subtype != arista_subtype_timestamp)
        return -1;

    pdu.require(ctx, 3);
    const uint8_t timescale = p[2];
    ctx->print(ctx, "Timescale %s (%u), ", value_name_string(arista_timescale_names, "Unknown", timescale), timescale);

    pdu.require(ctx, 4);
    const uint8_t info = p[3];
    const uint32_t format = info >> 4;
    const uint32_t hwinfo = info & 0x0f;
    ctx->print(ctx, "Format %s (%u), HwInfo %s (%u), Timestamp ",
               value_name_string(arista_format_names, "Unknown", format), format,
               value_name_string(arista_hwinfo_names, "Unknown", hwinfo), hwinfo);

    int consumed;
    if (format == arista_format_64bit) {
        pdu.require(ctx, 12);
        arista_timestamp_print(ctx, load_be_u32(p + 4), load_be_u32(p + 8));
        consumed = 12;
    } else if (format == arista_format_48bit) {
        pdu.require(ctx, 10);
        uint64_t seconds = load_be_u16(p + 4);
        uint32_t nanoseconds = load_be_u32(p + 6);
        seconds += nanoseconds / nanoseconds_per_second;
        nanoseconds %= nanoseconds_per_second;
        ctx->print(ctx, "%" PRIu64 ".%09u", seconds, nanoseconds);
        consumed = 10;
    } else {
        return -1;
    }
    ctx->print(ctx, ": ");
    return consumed;
}
