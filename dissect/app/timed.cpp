// timed: the time synchronisation messages of the BSD time daemon.
#include "dissect/app/timed.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

const value_name timed_type_names[] = {
    {0, "TSP_ANY"},       {1, "TSP_ADJTIME"},   {2, "TSP_ACK"},      {3, "TSP_MASTERREQ"},   {4, "TSP_MASTERACK"},
    {5, "TSP_SETTIME"},   {6, "TSP_MASTERUP"},  {7, "TSP_SLAVEUP"},  {8, "TSP_ELECTION"},    {9, "TSP_ACCEPT"},
    {10, "TSP_REFUSE"},   {11, "TSP_CONFLICT"}, {12, "TSP_RESOLVE"}, {13, "TSP_QUIT"},       {14, "TSP_DATE"},
    {15, "TSP_DATEREQ"},  {16, "TSP_DATEACK"},  {17, "TSP_TRACEON"}, {18, "TSP_TRACEOFF"},   {19, "TSP_MSITE"},
    {20, "TSP_MSITEREQ"}, {21, "TSP_TEST"},     {22, "TSP_SETDATE"}, {23, "TSP_SETDATEREQ"}, {24, "TSP_LOOP"},
    {0, nullptr},
};

enum timed_type : uint8_t {
    tsp_adjtime = 1,
    tsp_settime = 5,
    tsp_setdate = 22,
    tsp_setdatereq = 23,
    tsp_loop = 24,
};

constexpr uint32_t timed_name_offset = 12;
constexpr uint32_t timed_name_length = 256;
constexpr int32_t microseconds_per_second = 1000000;

// The time value of a message that carries one; false when its microseconds
// are negative, which ends the message.
bool timed_time_print(dissect_context* ctx, const uint8_t* time)
{
    int32_t seconds = static_cast<int32_t>(load_be_u32(time));
    int32_t microseconds = static_cast<int32_t>(load_be_u32(time + 4));
    if (microseconds < 0)
        return false;
    ctx->print(ctx, " time ");
    // A negative time keeps its microseconds positive: the seconds round
    // towards zero and the sign must then be printed on its own.
    if (seconds < 0 && microseconds != 0) {
        ++seconds;
        if (seconds == 0)
            ctx->print(ctx, "-");
        microseconds = microseconds_per_second - microseconds;
    }
    ctx->print(ctx, "%d.%06d", seconds, microseconds);
    return true;
}

} // namespace

void timed_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "timed";
    // Each field prints as it is read; one past the message's end is not
    // read from what follows it.
    const uint8_t* p = message.p;
    if (!message.has(ctx, 1))
        return print_invalid_marker(ctx);
    const uint8_t type = p[0];
    ctx->print(ctx, "%s", value_name_string(timed_type_names, "(tsp_type %#x)", type));
    if (!message.has(ctx, 2))
        return print_invalid_marker(ctx);
    ctx->print(ctx, " vers %u", p[1]);
    if (!message.has(ctx, 4))
        return print_invalid_marker(ctx);
    ctx->print(ctx, " seq %u", load_be_u16(p + 2));
    switch (type) {
    case tsp_loop:
        if (!message.has(ctx, 5))
            return print_invalid_marker(ctx);
        ctx->print(ctx, " hopcnt %u", p[4]);
        break;
    case tsp_adjtime:
    case tsp_settime:
    case tsp_setdate:
    case tsp_setdatereq:
        if (!message.has(ctx, 12))
            return print_invalid_marker(ctx);
        if (!timed_time_print(ctx, p + 4))
            return;
        break;
    default:
        break;
    }
    ctx->print(ctx, " name ");
    // NUL-padded: the first NUL ends it.
    for (uint32_t i = 0; i < timed_name_length; ++i) {
        if (!message.has(ctx, timed_name_offset + i + 1))
            return print_invalid_marker(ctx);
        const uint8_t c = p[timed_name_offset + i];
        if (c == '\0')
            return;
        print_escaped_char(ctx, c);
    }
}
