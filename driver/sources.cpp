// Opening packet sources: a live interface (by name or list number, with its
// settings in the order activation needs), a dead handle for -d, capture files
// and the -V list, the return to the real user and group ids once a source is
// open, and the -L and -J listings.
#include "dissect/core/dispatch.h"
#include "driver/driver.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char no_such_device[] = "No such device";

// A list on a pipe or a terminal may keep the run waiting for its next line.
// The stopping signals are held until the wait, so that one that comes just
// before it still ends it. False after a stop.
bool wait_for_list_line(FILE* stream)
{
    struct stat status;
    if (fstat(fileno(stream), &status) != 0 || S_ISREG(status.st_mode))
        return driver.stop_requested == 0;
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &previous);
    pollfd input = {fileno(stream), POLLIN, 0};
    while (driver.stop_requested == 0) {
        // An error is left for the read to report.
        int ready = ppoll(&input, 1, nullptr, &previous);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            break;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return driver.stop_requested == 0;
}

// Warnings of the device set-up: a status text, or the source's detail after it.
void warn_about_activation(const char* device, int status, pcap_t* handle)
{
    const char* detail = pcap_error_text(handle);
    if (status == PCAP_WARNING)
        print_warning("%s", detail);
    else if (status == PCAP_WARNING_PROMISC_NOT_SUPPORTED && detail[0] != '\0')
        print_warning("%s: %s\n(%s)", device, pcap_status_text(status), detail);
    else
        print_warning("%s: %s", device, pcap_status_text(status));
}

// Null when the device does not exist; every other failure is fatal.
pcap_t* activate_or_report(pcap_t* handle, const char* device, char* errbuf)
{
    int status = pcap_activate(handle);
    if (status < 0) {
        const char* detail = pcap_error_text(handle);
        if (status == PCAP_ERROR)
            fatal_error("%s", detail);
        if (status == PCAP_ERROR_NO_SUCH_DEVICE) {
            // A source with nothing to add repeats the status text as its detail.
            if (detail[0] == '\0' || strcmp(detail, pcap_status_text(status)) == 0)
                snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %s", device, pcap_status_text(status));
            else
                snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %s\n(%s)", device, pcap_status_text(status), detail);
            pcap_close(handle);
            return nullptr;
        }
        if (status == PCAP_ERROR_PERMISSION_DENIED && detail[0] != '\0')
            fatal_error("%s: %s\n(%s)", device, pcap_status_text(status), detail);
        fatal_error("%s: %s", device, pcap_status_text(status));
    }
    if (status > 0)
        warn_about_activation(device, status, handle);
    return handle;
}

void open_live_source(dissect_context* ctx)
{
    const char* device = choices.device;
    if (device != nullptr)
        refuse_empty_name("-i", "interface", device);
    if (device == nullptr)
        device = default_device_name();
    pcap_t* handle = open_interface(device, ctx, choices.errbuf);
    if (handle == nullptr) {
        int number = parse_interface_number(device);
        if (number == -1)
            fatal_error("%s", choices.errbuf);
        device = find_interface_by_number(device, number);
        handle = open_interface(device, ctx, choices.errbuf);
        if (handle == nullptr)
            fatal_error("%s", choices.errbuf);
    }
    choices.device = device;
    driver.capture.store(handle);
    return_to_real_ids();

    if (driver.list_link_types != 0)
        list_datalinks_and_exit(handle, device);
    take_filter_text();
    if (choices.link_type_text != nullptr) {
        if (pcap_set_datalink(handle, choices.link_type) < 0)
            fatal_error("%s", pcap_error_text(handle));
        fprintf(stderr, "%s: data link type %s\n", driver.program_name, choices.link_type_text);
        fflush(stderr);
    } else if (strcmp(device, "any") == 0) {
        (void)pcap_set_datalink(handle, DLT_LINUX_SLL2);
    }

    int handle_length = pcap_snapshot(handle);
    if (handle_length > ctx->snapshot_length) {
        if (ctx->snapshot_length != 0)
            print_warning("snaplen raised from %d to %d", ctx->snapshot_length, handle_length);
        ctx->snapshot_length = handle_length;
    } else if (handle_length < ctx->snapshot_length) {
        print_warning("snaplen lowered from %d to %d", ctx->snapshot_length, handle_length);
        ctx->snapshot_length = handle_length;
    }

    if (ctx->options.local_names_only != 0)
        lookup_local_network(device);
}

void open_dead_source(dissect_context* ctx)
{
    if (ctx->snapshot_length == 0)
        ctx->snapshot_length = static_cast<int32_t>(maximum_snapshot_length);
    int link_type = choices.link_type;
    if (choices.link_type_text == nullptr) {
        fputs("Warning: assuming Ethernet\n", stderr);
        link_type = DLT_EN10MB;
    }
    pcap_t* handle = pcap_open_dead(link_type, ctx->snapshot_length);
    if (handle == nullptr)
        fatal_error("can't open a handle for link type %d: %s", link_type, pcap_errno_text(ENOMEM));
    driver.capture.store(handle);
}

// A list that cannot be read on; with --count, the count of the files read
// from it comes first.
[[noreturn]] void refuse_list(const char* name, int error)
{
    print_count_so_far();
    fatal_error("%s: %s", name, pcap_errno_text(error));
}

// Null when a stop came while a FIFO waited for its writer.
FILE* open_list(const char* name)
{
    if (driver.stop_requested != 0)
        return nullptr;
    FILE* list = strcmp(name, "-") == 0 ? stdin : fopen(name, "re");
    if (list == nullptr && driver.stop_requested != 0)
        return nullptr;
    if (list == nullptr)
        fatal_error("%s: %s", name, pcap_errno_text(errno));
    // A directory opens, but reading it fails as if it were empty.
    struct stat status;
    if (fstat(fileno(list), &status) != 0)
        fatal_error("%s: %s", name, pcap_errno_text(errno));
    if (S_ISDIR(status.st_mode))
        refuse_list(name, EISDIR);
    // What stdio holds ahead would be hidden from the wait for more.
    if (!S_ISREG(status.st_mode))
        setvbuf(list, nullptr, _IONBF, 0);
    return list;
}

void open_first_file(dissect_context* ctx)
{
    return_to_real_ids();
    // A pipe may keep the run waiting for its list or its headers: a stop
    // meanwhile ends it as it ends a capture. Not with -d, which ends before
    // any handler.
    if (driver.dump_level == 0)
        install_stopping_handlers();
    take_filter_text();
    if (choices.list_file != nullptr) {
        refuse_empty_name("-V", "file", choices.list_file);
        choices.list_stream = open_list(choices.list_file);
        if (choices.list_stream != nullptr)
            choices.read_file = read_next_file_name(choices.list_stream, choices.line_buffer,
                                                    sizeof choices.line_buffer, choices.list_file);
        if (choices.read_file == nullptr) {
            if (driver.stop_requested != 0)
                end_run_stopped_before_capture(ctx);
            fatal_error("Nothing in %s\n", choices.list_file);
        }
    }
    refuse_empty_file_name(choices.read_file);
    remember_input_file(choices.read_file);
    pcap_t* handle = open_capture_file(choices.read_file, ctx);
    if (handle == nullptr) {
        if (driver.stop_requested != 0)
            end_run_stopped_before_capture(ctx);
        report_open_failure(choices.read_file);
    }
    driver.capture.store(handle);
    print_file_banner(handle, choices.read_file);
    if (pcap_datalink(handle) == DLT_LINUX_SLL2)
        fputs("Warning: interface names might be incorrect\n", stderr);
}

} // namespace

bool reading_files()
{
    return choices.read_file != nullptr || choices.list_file != nullptr;
}

// A set-id installation must not read or capture with more than its caller's rights.
void return_to_real_ids()
{
    if (setgid(getgid()) != 0 || setuid(getuid()) != 0) {
        fputs("Warning: setgid/setuid failed !\n", stderr);
        if (getegid() != getgid() || geteuid() != getuid())
            exit_program(1);
    }
}

void open_first_source(dissect_context* ctx)
{
    if (reading_files())
        open_first_file(ctx);
    else if (driver.dump_level != 0 && choices.device == nullptr) {
        take_filter_text();
        open_dead_source(ctx);
    } else
        open_live_source(ctx);
}

pcap_t* open_capture_file(const char* name, const dissect_context* ctx)
{
    return pcap_open_savefile_with_tstamp_precision(name, static_cast<unsigned>(ctx->timestamp_precision),
                                                    choices.errbuf);
}

// The library names the file itself only when it cannot open it. A file
// that opens but cannot be read (a directory) is reported as one that does
// not open: its name and the system's reason, as for -V and -F.
void report_open_failure(const char* name)
{
    const size_t length = strlen(name);
    if (strncmp(choices.errbuf, name, length) == 0 && strncmp(choices.errbuf + length, ": ", 2) == 0)
        fatal_error("%s", choices.errbuf);
    constexpr char read_failed[] = "error reading dump file: ";
    const char* reason = choices.errbuf;
    if (strncmp(reason, read_failed, sizeof read_failed - 1) == 0)
        reason += sizeof read_failed - 1;
    fatal_error("%s: %s", name, reason);
}

void print_file_banner(pcap_t* handle, const char* name)
{
    int link_type = pcap_datalink(handle);
    fprintf(stderr, "reading from file %s", name);
    const char* type_name = pcap_datalink_name(link_type);
    if (type_name != nullptr)
        fprintf(stderr, ", link-type %s (%s)", type_name, pcap_datalink_description(link_type));
    else
        fprintf(stderr, ", link-type %u", static_cast<unsigned>(link_type));
    fprintf(stderr, ", snapshot length %d\n", pcap_snapshot(handle));
}

pcap_t* open_interface(const char* device, dissect_context* ctx, char* errbuf)
{
    pcap_t* handle = pcap_create(device, errbuf);
    if (handle == nullptr) {
        if (strstr(errbuf, no_such_device) != nullptr)
            return nullptr;
        fatal_error("%s", errbuf);
    }
    if (driver.list_tstamp_types != 0)
        list_tstamp_types_and_exit(handle, device);

    int status = pcap_set_tstamp_precision(handle, ctx->timestamp_precision);
    if (status != 0)
        fatal_error("%s: Can't set %ssecond time stamp precision: %s", device,
                    tstamp_precision_name(ctx->timestamp_precision), pcap_status_text(status));
    if (driver.immediate_mode != 0) {
        status = pcap_set_immediate_mode(handle, 1);
        if (status != 0)
            fatal_error("%s: Can't set immediate mode: %s", device, pcap_status_text(status));
    }
    driver.supports_monitor_mode = pcap_can_set_rfmon(handle) == 1 ? 1 : 0;
    if (ctx->snapshot_length != 0) {
        status = pcap_set_snaplen(handle, ctx->snapshot_length);
        if (status != 0)
            fatal_error("%s: Can't set snapshot length: %s", device, pcap_status_text(status));
    }
    status = pcap_set_promisc(handle, driver.no_promisc == 0 ? 1 : 0);
    if (status != 0)
        fatal_error("%s: Can't set promiscuous mode: %s", device, pcap_status_text(status));
    if (driver.monitor_mode != 0) {
        status = pcap_set_rfmon(handle, 1);
        if (status != 0)
            fatal_error("%s: Can't set monitor mode: %s", device, pcap_status_text(status));
    }
    status = pcap_set_timeout(handle, driver.read_timeout_ms);
    if (status != 0)
        fatal_error("%s: pcap_set_timeout failed: %s", device, pcap_status_text(status));
    if (driver.buffer_size != 0) {
        status = pcap_set_buffer_size(handle, driver.buffer_size);
        if (status != 0)
            fatal_error("%s: Can't set buffer size: %s", device, pcap_status_text(status));
    }
    if (driver.tstamp_type != -1) {
        status = pcap_set_tstamp_type(handle, driver.tstamp_type);
        if (status < 0)
            fatal_error("%s: Can't set time stamp type: %s", device, pcap_status_text(status));
        if (status > 0)
            print_warning("When trying to set timestamp type '%s' on %s: %s", pcap_tstamp_type_name(driver.tstamp_type),
                          device, pcap_status_text(status));
    }
    handle = activate_or_report(handle, device, errbuf);
    if (handle == nullptr)
        return nullptr;
    if (driver.direction != -1 && pcap_setdirection(handle, driver.direction) != 0)
        fatal_error("%s: pcap_setdirection() failed: %s", device, pcap_error_text(handle));
    return handle;
}

int parse_interface_number(const char* text)
{
    // A remote-style name: scheme "//" host '/' number.
    const char* scheme_end = strchr(text, ':');
    if (scheme_end != nullptr && strncmp(scheme_end + 1, "//", 2) == 0) {
        const char* host_end = strchr(scheme_end + 3, '/');
        if (host_end != nullptr)
            text = host_end + 1;
    }
    errno = 0;
    char* end;
    long number = strtol(text, &end, 10);
    if (end == text || *end != '\0')
        return -1;
    if (number <= 0 || errno == ERANGE || number > INT32_MAX)
        fatal_error("Invalid adapter index %s", text);
    return static_cast<int>(number);
}

size_t list_line_name(char* line, size_t length)
{
    if (length > 0 && line[length - 1] == '\n')
        line[--length] = '\0';
    if (length > 0 && line[length - 1] == '\r')
        line[--length] = '\0';
    return length;
}

namespace
{

// One line into the buffer, its line end kept; its length, 0 at the end of the list.
size_t read_list_line(FILE* stream, char* buffer, int size, const char* list_name)
{
    size_t length = 0;
    for (;;) {
        if (!wait_for_list_line(stream))
            return 0;
        char* rest = buffer + length;
        if (fgets(rest, size - static_cast<int>(length), stream) == nullptr) {
            if (!ferror(stream) || driver.stop_requested != 0)
                return driver.stop_requested != 0 ? 0 : length;
            // A pipe left non-blocking has nothing yet; wait for it.
            if (errno != EINTR && errno != EAGAIN)
                refuse_list(list_name, errno);
            clearerr(stream);
            continue;
        }
        length += strlen(rest);
        if (buffer[length - 1] == '\n' || feof(stream))
            return length;
        if (ferror(stream)) {
            // Part of a line, the rest still to come.
            clearerr(stream);
            continue;
        }
        // A name that fills the buffer without its line end would be split
        // into two names.
        int next = getc(stream);
        if (next == '\r')
            next = getc(stream);
        if (next != EOF && next != '\n') {
            print_count_so_far();
            fatal_error("file name in %s is longer than %d characters", list_name, size - 1);
        }
        return length;
    }
}

} // namespace

char* read_next_file_name(FILE* stream, char* buffer, int size, const char* list_name)
{
    for (;;) {
        size_t length = read_list_line(stream, buffer, size, list_name);
        if (length == 0)
            return nullptr;
        if (list_line_name(buffer, length) != 0)
            return buffer;
    }
}

void list_datalinks_and_exit(pcap_t* handle, const char* device)
{
    int* types = nullptr;
    int count = pcap_list_datalinks(handle, &types);
    if (count < 0)
        fatal_error("%s", pcap_error_text(handle));
    if (count == 0 || types == nullptr)
        fatal_error("No data link types.");
    fputs("Data link types for ", stdout);
    if (driver.supports_monitor_mode != 0)
        printf("%s %s", device, driver.monitor_mode != 0 ? "when in monitor mode" : "when not in monitor mode");
    else
        fputs(device, stdout);
    fputs(" (use option -y to set):\n", stdout);
    for (int i = 0; i < count; ++i) {
        const char* name = pcap_datalink_name(types[i]);
        if (name != nullptr) {
            printf("  %s (%s)", name, pcap_datalink_description(types[i]));
            if (!has_link_printer(types[i]))
                fputs(" (printing not supported)", stdout);
            putchar('\n');
        } else {
            printf("  DLT %d (printing not supported)\n", types[i]);
        }
    }
    pcap_free_datalinks(types);
    exit_program(0);
}

void list_tstamp_types_and_exit(pcap_t* handle, const char* device)
{
    int* types = nullptr;
    int count = pcap_list_tstamp_types(handle, &types);
    if (count < 0)
        fatal_error("%s", pcap_error_text(handle));
    if (count == 0) {
        fprintf(stderr, "Time stamp type cannot be set for %s\n", device);
        exit_program(0);
    }
    printf("Time stamp types for %s (use option -j to set):\n", device);
    for (int i = 0; i < count; ++i) {
        const char* name = pcap_tstamp_type_name(types[i]);
        if (name != nullptr)
            printf("  %s (%s)\n", name, pcap_tstamp_type_description(types[i]));
        else
            printf("  %d\n", types[i]);
    }
    pcap_free_tstamp_types(types);
    exit_program(0);
}
