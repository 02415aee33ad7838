// A run from start to end as a list of steps: the program name, the dissection
// library and its context, options, source, filter and privileges, output, and
// the capture loop, which ends the process.
#include "dissect/core/dispatch.h"
#include "driver/driver.h"

#include <cstring>
#include <ctime>

int driver_main(int argc, char** argv)
{
    // Named first, so that even a failed start-up reports under the program's name.
    driver.program_name = program_name_from(argc > 0 && argv[0] != nullptr ? argv[0] : "trawl");
    if (dissect_init(choices.errbuf, sizeof choices.errbuf) == -1)
        fatal_error("%s", choices.errbuf);

    dissect_context ctx;
    memset(&ctx, 0, sizeof ctx);
    set_output_callbacks(&ctx);
    set_standard_output_sink(&ctx, &driver.give_up_writes);
    ctx.program_name = driver.program_name;
    driver.context = &ctx;

    if (platform_startup_check(choices.errbuf, sizeof choices.errbuf) < 0)
        fatal_error("%s", choices.errbuf);
    tzset();

    parse_options(argc, argv, &ctx);
    open_first_source(&ctx);
    set_up_filter_and_privileges(&ctx);
    set_up_output(&ctx);
    run_capture(&ctx);
}
