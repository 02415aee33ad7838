// Writing capture files with -w. Output files and their rotation are not
// built yet; the run refuses -w before it opens anything.
#include "driver/driver.h"

void refuse_unbuilt_output()
{
    if (choices.write_file != nullptr)
        fatal_error("-w: writing capture files is not available yet");
}

void flush_current_output()
{
    if (driver.output != nullptr && driver.output->DumpFile != nullptr)
        pcap_dump_flush(driver.output->DumpFile);
}
