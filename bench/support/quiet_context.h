// A dissection context for the printing benchmarks: Ethernet link printer,
// names off, every printed byte thrown away, an error ending the program.
#pragma once

#include <cstdlib>

#include "dissect/core/dispatch.h"

namespace bench
{

inline bool discard_output(void*, const char*, size_t)
{
    return true;
}

__attribute__((noreturn)) inline void die(dissect_context*, int status, const char*, ...)
{
    std::exit(status);
}

inline dissect_context quiet_context(int verbose = 0)
{
    dissect_context ctx{};
    set_output_callbacks(&ctx);
    set_output_sink(&ctx, discard_output, nullptr);
    ctx.error = die;
    ctx.program_name = "trawl";
    ctx.options.no_name_lookup = 1;
    ctx.options.timestamp_mode = 1;
    ctx.options.verbose = verbose;
    ctx.snapshot_length = static_cast<int32_t>(maximum_snapshot_length);
    ctx.link_print = get_link_printer(1);
    return ctx;
}

} // namespace bench
