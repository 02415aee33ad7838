// The capture loop of a run: pcap_loop over each source in turn (the files of
// a -V list), the packet callback that dissects, and the requests of the
// signal handlers (statistics, flush, running count, finished children),
// served between packets because a handler only sets a flag.
#include "dissect/core/appenders.h"
#include "dissect/core/dispatch.h"
#include "driver/driver.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace
{

const char* plural(uint32_t count)
{
    return count == 1 ? "" : "s";
}

// Handlers that want something printed break the loop unless a packet is
// being handled; the callback or the loop then does the work outside them.
// Once a stop is under way they leave the loop alone: their break would cut
// short the packets the stop still takes.
void break_loop_unless_in_callback()
{
    if (driver.in_callback != 0 || driver.stop_requested != 0)
        return;
    pcap_t* handle = driver.capture.load();
    if (handle != nullptr)
        pcap_breakloop(handle);
}

void stop_interval_timer()
{
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
}

void start_interval_timer()
{
    itimerval every_second = {};
    every_second.it_interval.tv_sec = 1;
    every_second.it_value.tv_sec = 1;
    every_second.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &every_second, nullptr);
}

// pcap_loop until the source ends, the count is used up, an error or a stop;
// a break that only asked for statistics, a flush or the running count is
// served and the loop goes on with what is left of the count.
int run_loop(packet_callback callback, void* user)
{
    uint32_t first = driver.packets_captured;
    bool stop_taken = false; // a loop has ended since the stop
    for (;;) {
        if (driver.stop_requested != 0) {
            if (stop_taken) {
                stop_interval_timer();
                return PCAP_ERROR_BREAK;
            }
            // The stop came while no loop ran, or while there was no handle
            // to ask: one more loop still takes what the capture holds.
            ask_capture_to_stop(driver.capture.load());
        }
        int count = choices.loop_count;
        if (count > 0) {
            uint32_t done = driver.packets_captured - first;
            if (done >= static_cast<uint32_t>(count))
                return 0;
            count -= static_cast<int>(done);
        }
        int status = pcap_loop(driver.capture.load(), count, callback, user);
        stop_taken = driver.stop_requested != 0;
        if (status != PCAP_ERROR_BREAK)
            return status;
        serve_signal_requests();
    }
}

void print_live_banner(const dissect_context* ctx, pcap_t* handle)
{
    if (ctx->options.verbose == 0 && choices.write_file == nullptr)
        fprintf(stderr, "%s: verbose output suppressed, use -v[v]... for full protocol decode\n", driver.program_name);
    else
        fprintf(stderr, "%s: ", driver.program_name);
    fprintf(stderr, "listening on %s", choices.device);
    int link_type = pcap_datalink(handle);
    const char* name = pcap_datalink_name(link_type);
    if (name != nullptr)
        fprintf(stderr, ", link-type %s (%s)", name, pcap_datalink_description(link_type));
    else
        fprintf(stderr, ", link-type %u", static_cast<unsigned>(link_type));
    fprintf(stderr, ", snapshot length %d bytes\n", ctx->snapshot_length);
    fflush(stderr);
}

void install_user_signal_handlers(const dissect_context* ctx, bool live)
{
    if (live)
        set_signal_handler(SIGUSR1, print_statistics_on_signal);
    set_signal_handler(SIGUSR2, flush_dump_on_signal);
    if (ctx->options.verbose > 0 && choices.write_file != nullptr && live && choices.print_too == 0) {
        set_signal_handler(SIGALRM, print_count_on_alarm);
        start_interval_timer();
    }
}

// With --count, the packets of the files read so far; also when a later file
// ends the run in error.
void print_count_of_files(dissect_context* ctx)
{
    if (driver.count_only == 0 || !reading_files())
        return;
    ctx->print(ctx, "%u packet%s\n", driver.packets_captured, plural(driver.packets_captured));
    flush_standard_output();
}

[[noreturn]] void end_run(dissect_context* ctx, int status)
{
    report_post_rotate_commands();
    print_count_of_files(ctx);
    free(choices.filter_text);
    choices.filter_text = nullptr;
    pcap_free_filter_program(&choices.program);
    // Last, because -w - may share standard output with the lines above.
    close_current_output();
    // With a -V list, an error in any file's loop counts.
    bool failed = status == PCAP_ERROR || (choices.list_file != nullptr && driver.loop_failed != 0);
    exit_program(failed ? 1 : 0);
}

// A link type in words, as the file banners give it.
void describe_link_type(char* text, size_t size, int link_type)
{
    const char* name = pcap_datalink_name(link_type);
    if (name != nullptr)
        snprintf(text, size, "%s (%s)", name, pcap_datalink_description(link_type));
    else
        snprintf(text, size, "%u", static_cast<unsigned>(link_type));
}

// A file that the run cannot go on with: the count so far comes first, as
// when a later file of a list cannot be opened.
[[noreturn]] void refuse_file(const char* format, ...) __attribute__((format(printf, 1, 2)));
void refuse_file(const char* format, ...)
{
    print_count_so_far();
    char text[2 * PCAP_ERRBUF_SIZE + file_name_limit];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    fatal_error("%s", text);
}

// The next file of a -V list; null at its end, or when a stop came while
// its headers were awaited.
pcap_t* open_next_list_file(dissect_context* ctx, int* link_type)
{
    const char* name =
        read_next_file_name(choices.list_stream, choices.line_buffer, sizeof choices.line_buffer, choices.list_file);
    if (name == nullptr)
        return nullptr;
    choices.read_file = name;
    refuse_input_that_is_output(name);
    remember_input_file(name);
    // Every file of the list keeps the precision the run asked for.
    pcap_t* handle = open_capture_file(name, ctx);
    if (handle == nullptr) {
        if (driver.stop_requested != 0)
            return nullptr;
        print_count_so_far();
        report_open_failure(name);
    }
    driver.capture.store(handle);
    if (driver.output != nullptr)
        driver.output->Capture = handle;
    int new_type = pcap_datalink(handle);
    if (new_type != *link_type) {
        if (choices.write_file != nullptr) {
            char new_words[128];
            describe_link_type(new_words, sizeof new_words, new_type);
            char old_words[128];
            describe_link_type(old_words, sizeof old_words, *link_type);
            const char* output =
                strcmp(choices.write_file, "-") == 0 ? "standard output" : driver.output->CurrentFileName;
            refuse_file("%s: link-type %s differs from link-type %s of %s, and a pcap file holds one link type", name,
                        new_words, old_words, output);
        }
        ctx->link_print = get_link_printer(new_type);
        pcap_free_filter_program(&choices.program);
        if (compile_filter_program(handle) < 0)
            refuse_filter_for_file(handle, name);
        *link_type = new_type;
    }
    install_filter(handle);
    print_file_banner(handle, name);
    return handle;
}

} // namespace

void print_count_so_far()
{
    if (driver.loops_ended != 0)
        print_count_of_files(driver.context);
}

void refuse_filter_for_file(pcap_t* handle, const char* name)
{
    char words[128];
    describe_link_type(words, sizeof words, pcap_datalink(handle));
    refuse_file("%s: the filter does not compile for link-type %s: %s", name, words, pcap_error_text(handle));
}

void serve_signal_requests()
{
    if (driver.stats_pending != 0)
        print_capture_statistics(0);
    if (driver.flush_requested != 0) {
        driver.flush_requested = 0;
        flush_current_output();
    }
    if (driver.count_report_due != 0) {
        driver.count_report_due = 0;
        print_packet_count();
    }
    if (driver.children_exited != 0)
        collect_finished_children();
}

void print_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    auto* ctx = static_cast<dissect_context*>(user);
    ++driver.packets_captured;
    driver.in_callback = 1;
    if (driver.count_only == 0)
        dissect_packet(ctx, header, bytes, driver.packets_captured);
    driver.in_callback = 0;
    // Requests that arrived during the packet, printed after it.
    serve_signal_requests();
}

void print_capture_statistics(int verbose)
{
    pcap_t* handle = driver.capture.load();
    pcap_statistics statistics = {};
    statistics.interface_dropped = 0;
    if (pcap_stats(handle, &statistics) < 0) {
        pcap_print_error(handle, "pcap_stats");
        driver.stats_pending = 0;
        return;
    }
    const char* separator = verbose != 0 ? "\n" : ", ";
    if (verbose == 0)
        fprintf(stderr, "%s: ", driver.program_name);
    fprintf(stderr, "%u packet%s captured%s", driver.packets_captured, plural(driver.packets_captured), separator);
    fprintf(stderr, "%u packet%s received by filter%s", statistics.received, plural(statistics.received), separator);
    fprintf(stderr, "%u packet%s dropped by kernel", statistics.dropped, plural(statistics.dropped));
    if (statistics.interface_dropped != 0)
        fprintf(stderr, "%s%u packet%s dropped by interface\n", separator, statistics.interface_dropped,
                plural(statistics.interface_dropped));
    else
        fputc('\n', stderr);
    driver.stats_pending = 0;
}

void print_statistics_on_signal(int)
{
    int saved_errno = errno;
    driver.stats_pending = 1;
    break_loop_unless_in_callback();
    errno = saved_errno;
}

void flush_dump_on_signal(int)
{
    int saved_errno = errno;
    if (driver.output != nullptr) {
        driver.flush_requested = 1;
        break_loop_unless_in_callback();
    }
    errno = saved_errno;
}

void print_packet_count()
{
    if (driver.in_callback != 0)
        return;
    if (driver.first_report == 0 && driver.packets_captured == driver.last_reported_count)
        return;
    fprintf(stderr, "Got %u\r", driver.packets_captured);
    driver.first_report = 0;
    driver.last_reported_count = driver.packets_captured;
}

void print_count_on_alarm(int)
{
    int saved_errno = errno;
    driver.count_report_due = 1;
    break_loop_unless_in_callback();
    errno = saved_errno;
}

void run_capture(dissect_context* ctx)
{
    pcap_t* handle = driver.capture.load();
    int link_type = pcap_datalink(handle);
    ctx->link_print = get_link_printer(link_type);
    packet_callback callback = print_packet;
    void* user = ctx;
    if (driver.output != nullptr) {
        callback = output_callback();
        user = driver.output;
    }
    bool live = !reading_files();
    bool writing = choices.write_file != nullptr;

    install_user_signal_handlers(ctx, live);
    if (live)
        print_live_banner(ctx, handle);

    int status;
    for (;;) {
        status = run_loop(callback, user);
        if (!writing && status == PCAP_ERROR_BREAK)
            print_char(ctx, '\n');
        flush_standard_output();
        if (status == PCAP_ERROR) {
            // Named, as the source's other messages are: with a list, the
            // user must learn which file is damaged.
            const char* source = live ? choices.device : choices.read_file;
            fprintf(stderr, "%s: %s: %s\n", driver.program_name, source, pcap_error_text(handle));
            driver.loop_failed = 1;
        }
        if (live)
            print_capture_statistics(1);
        driver.capture.store(nullptr);
        pcap_close(handle);
        ++driver.loops_ended;
        if (status == PCAP_ERROR_BREAK || choices.list_stream == nullptr)
            break;
        handle = driver.stop_requested != 0 ? nullptr : open_next_list_file(ctx, &link_type);
        if (handle == nullptr) {
            // A stop between two files, or while the next one's headers
            // were awaited, ends the run as a stopped loop does.
            if (!writing && driver.stop_requested != 0) {
                print_char(ctx, '\n');
                flush_standard_output();
            }
            break;
        }
    }
    end_run(ctx, status);
}

void end_run_stopped_before_capture(dissect_context* ctx)
{
    if (choices.write_file == nullptr)
        print_char(ctx, '\n');
    flush_standard_output();
    end_run(ctx, PCAP_ERROR_BREAK);
}
