// timed: the time synchronisation messages of the BSD time daemon.
#include "dissect/app/timed.h"
#include "dissect/core/dissect.h"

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
bool timed_time_print(dissect_context* ctx, const uint8_t* p)
{
    int32_t seconds = fetch_be_s32(ctx, p);
    int32_t microseconds = fetch_be_s32(ctx, p + 4);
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
    // The fields are fetched as far as the capture holds them.
    const uint8_t* p = message.p;
    const uint8_t type = fetch_u8(ctx, p);
    ctx->print(ctx, "%s", value_name_string(timed_type_names, "(tsp_type %#x)", type));
    ctx->print(ctx, " vers %u", fetch_u8(ctx, p + 1));
    ctx->print(ctx, " seq %u", fetch_be_u16(ctx, p + 2));
    switch (type) {
    case tsp_loop:
        ctx->print(ctx, " hopcnt %u", fetch_u8(ctx, p + 4));
        break;
    case tsp_adjtime:
    case tsp_settime:
    case tsp_setdate:
    case tsp_setdatereq:
        if (!timed_time_print(ctx, p + 4))
            return;
        break;
    default:
        break;
    }
    ctx->print(ctx, " name ");
    print_packet_padded_text(ctx, p + timed_name_offset, timed_name_length);
}
