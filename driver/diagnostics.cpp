// The driver's messages: fatal errors and warnings on standard error, the
// version and usage texts, and the way out, which ends a successful run only
// once standard output has been written.
#include "dissect/core/dispatch.h"
#include "driver/driver.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

driver_state driver;
run_choices choices;

// The newline rule looks at the format, not at what it produced.
static void end_message(const char* format)
{
    size_t length = strlen(format);
    if (length != 0 && format[length - 1] != '\n')
        fputc('\n', stderr);
}

void fatal_error(const char* format, ...)
{
    fprintf(stderr, "%s: ", driver.program_name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    end_message(format);
    exit_program(1);
}

void refuse_empty_file_name(const char* name)
{
    if (name[0] == '\0')
        fatal_error("an empty string is not a valid file name");
}

void refuse_empty_name(const char* option, const char* kind, const char* name)
{
    if (name[0] == '\0')
        fatal_error("an empty string is not a valid %s name for %s", kind, option);
}

void print_warning(const char* format, ...)
{
    fprintf(stderr, "%s: WARNING: ", driver.program_name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    end_message(format);
}

void flush_standard_output()
{
    // With -w - the text goes to the capture's stream (set_up_output), whose
    // writer checks and closes it.
    if (driver.context != nullptr)
        flush_output(driver.context);
}

void exit_program(int status)
{
    // A run only ends well once everything it printed has been written.
    if (status == 0)
        flush_standard_output();
    // Otherwise what was printed follows the message, and a failure to
    // write it changes nothing.
    else if (driver.context != nullptr)
        flush_output_before_exit(driver.context);
    dissect_cleanup();
    exit(status);
}

void print_version(FILE* stream)
{
    fprintf(stream, "%s version 4.99.5\n", driver.program_name);
    fprintf(stream, "%s\n", pcap_version_text());
    const char* smi = mib_library_version();
    if (smi != nullptr)
        fprintf(stream, "SMI-library: %s\n", smi);
    fprintf(stream, "%zu-bit build, %zu-bit time_t\n", sizeof(void*) * 8, sizeof(time_t) * 8);
}

void print_usage(FILE* stream)
{
    print_version(stream);
    fprintf(stream, "Usage: %s [-AbdDefhHIJKlLnNOpqStuUvxX#] [ -B size ] [ -c count ] [--count]\n",
            driver.program_name);
    fputs("\t\t[ -C file_size ] [ -E algo:secret ] [ -F file ] [ -G seconds ]\n", stream);
    fputs("\t\t[ -i interface ] [ --immediate-mode ] [ -j tstamptype ]\n", stream);
    fputs("\t\t[ -M secret ] [ --number ] [ --print ] [ -Q in|out|inout ]\n", stream);
    fputs("\t\t[ -r file ] [ -s snaplen ] [ -T type ] [ --version ]\n", stream);
    fputs("\t\t[ -V file ] [ -w file ] [ -W filecount ] [ -y datalinktype ]\n", stream);
    fputs("\t\t[ --time-stamp-precision precision ] [ --micro ] [ --nano ]\n", stream);
    fputs("\t\t[ -z postrotate-command ] [ -Z user ] [ expression ]\n", stream);
}

// Shows how this build rounds single-precision arithmetic; volatile keeps the
// compiler from folding it in another precision.
void print_fp_type()
{
    volatile float multiplier = 8.0f;
    volatile float value = 1234736768.0f;
    volatile float divisor = 1000000.0f;
    float product = multiplier * value;
    float quotient = product / divisor;
    printf("%.3f\n", static_cast<double>(quotient));
}
