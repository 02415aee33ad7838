// The output buffer's way out: the sink it is written to, the flushes, and
// the error and warning callbacks, which print to standard error and leave
// the buffered text in order before an exit.
#include "dissect/core/appenders.h"
#include "dissect/core/dispatch.h"
#include "dissect/core/dumps.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dissect/core/output_internal.h"

namespace
{

// Standard output, after whatever the program wrote to it through stdio
// (the listings, the version), so that both keep their order. The argument is
// the flag that gives up a write that waits.
bool write_standard_output(void* give_up, const char* text, size_t length)
{
    if (fflush(stdout) == EOF)
        return false;
    return write_fully(STDOUT_FILENO, text, length, static_cast<const volatile sig_atomic_t*>(give_up)) == length;
}

// The sink's answer. A write a second stop gave up fails like any other:
// the text is cut short.
bool send_to_sink(output_buffer* out, const char* text, size_t length)
{
    if (out->sink(out->sink_argument, text, length))
        return true;
    out->failed = 1;
    return false;
}

} // namespace

// Hands the held text to the sink; false when it could not be written, now
// or before. Once a write has failed nothing more is written.
bool write_out(dissect_context* ctx)
{
    output_buffer* out = &ctx->output;
    if (out->failed)
        return false;
    const size_t length = out->used;
    out->used = 0;
    if (out->sink == nullptr)
        out->sink = write_standard_output;
    return length == 0 || send_to_sink(out, out->data, length);
}

// A failed write loses output: the run ends with status 14.
[[noreturn]] void output_failed(dissect_context* ctx)
{
    const int error = errno;
    ctx->output.failed = 1;
    ctx->output.used = 0;
    error_and_exit(ctx, 14, "Unable to write output: %s", pcap_errno_text(error));
}

void set_output_callbacks(dissect_context* ctx)
{
    ctx->default_print = default_payload_print;
    ctx->print = output_printf;
    ctx->error = error_and_exit;
    ctx->warning = report_warning;
    set_standard_output_sink(ctx, nullptr);
}

void set_output_sink(dissect_context* ctx, output_sink sink, void* argument)
{
    ctx->output.sink = sink;
    ctx->output.sink_argument = argument;
    ctx->output.used = 0;
}

void set_standard_output_sink(dissect_context* ctx, const volatile sig_atomic_t* give_up)
{
    set_output_sink(ctx, write_standard_output, const_cast<sig_atomic_t*>(give_up));
}

void flush_output(dissect_context* ctx)
{
    if (ctx->output.failed || !write_out(ctx))
        output_failed(ctx);
    if (ctx->output.sink == write_standard_output && (fflush(stdout) == EOF || ferror(stdout)))
        output_failed(ctx);
}

void flush_output_before_exit(dissect_context* ctx)
{
    write_out(ctx);
}

void print_text_through(dissect_context* ctx, const char* text, size_t length)
{
    if (!write_out(ctx))
        output_failed(ctx);
    if (length <= output_room(ctx)) {
        memcpy(output_position(ctx), text, length);
        ctx->output.used += length;
    } else if (!send_to_sink(&ctx->output, text, length)) {
        output_failed(ctx);
    }
}

namespace
{

// The newline rule looks at the format, not at what it produced.
void end_message(const char* format)
{
    size_t length = strlen(format);
    if (length != 0 && format[length - 1] != '\n')
        fputc('\n', stderr);
}

} // namespace

void error_and_exit(dissect_context* ctx, int status, const char* format, ...)
{
    if (ctx->program_name != nullptr)
        fprintf(stderr, "%s: ", ctx->program_name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    end_message(format);
    dissect_cleanup();
    // The text printed so far follows the message, as it would have at exit
    // from a stdio buffer.
    flush_output_before_exit(ctx);
    exit(status);
}

void report_warning(dissect_context* ctx, const char* format, ...)
{
    if (ctx->program_name != nullptr)
        fprintf(stderr, "%s: ", ctx->program_name);
    fputs("WARNING: ", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    end_message(format);
}

void default_payload_print(dissect_context* ctx, const uint8_t* bytes, uint32_t length)
{
    print_hex_ascii_dump(ctx, "\n\t", bytes, length);
}
