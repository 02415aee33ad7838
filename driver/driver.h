// The command-line driver: its process-wide state and the steps of a run.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "capture/pcap.h"
#include "dissect/core/context.h"

// The file being written with -w, the user data of the writing callbacks.
struct dumpinfo {
    const char* BaseFileName;
    char* CurrentFileName;
    pcap_t* Capture;
    pcap_dump_file* DumpFile;
    dissect_context* PrintContext;
    // The system error of the first record that could not be written, kept
    // for the report at the next flush or close; 0 while none failed.
    int write_errno;
};

// Process-wide, because the signal handlers and the packet callbacks reach it
// without a user-data argument.
struct driver_state {
    const char* program_name = nullptr;
    // The run's context, for the last check of standard output on the way out.
    dissect_context* context = nullptr;
    int dump_level = 0;
    int buffer_size = 0;
    int64_t file_size_limit = 0;
    int list_devices = 0;
    int rotate_seconds = 0;
    int rotation_count = 0;
    time_t rotation_start = 0;
    int file_number = 0;
    int list_link_types = 0;
    int monitor_mode = 0;
    int list_tstamp_types = 0;
    int line_buffered = 0;
    int no_promisc = 0;
    int flush_each_packet = 0;
    int file_limit = 0;
    int file_number_width = 0;
    const char* post_rotate_command = nullptr;
    int immediate_mode = 0;
    int count_only = 0;
    volatile sig_atomic_t in_callback = 0;
    volatile sig_atomic_t stats_pending = 0;
    uint32_t packets_captured = 0;
    // Read by the stopping handlers; null while one handle is replaced by the next.
    std::atomic<pcap_t*> capture{nullptr};
    dumpinfo* output = nullptr;
    int supports_monitor_mode = 0;
    uint32_t last_reported_count = 0;
    int first_report = 1;
    int tstamp_type = -1;
    int direction = -1;
    int read_timeout_ms = 1000;
    // Some capture loop of the run ended in error (a -V list goes on after one).
    int loop_failed = 0;
    // Capture loops of the run that have ended; an error after the first
    // still prints the count of the files read (--count).
    int loops_ended = 0;

    // Requests that signal handlers leave for the main flow.
    volatile sig_atomic_t stop_requested = 0; // 1 after a stop, 2 after a second one
    // Set by a second stop: a write that waits for its reader is given up.
    volatile sig_atomic_t give_up_writes = 0;
    volatile sig_atomic_t flush_requested = 0;
    volatile sig_atomic_t count_report_due = 0;
    volatile sig_atomic_t children_exited = 0;
};

static_assert(std::atomic<pcap_t*>::is_always_lock_free, "the stopping handlers read the handle pointer");

constexpr int list_line_size = 4096;

// Values only the main flow uses, kept for the whole run.
struct run_choices {
    const char* device = nullptr;
    const char* filter_file = nullptr;
    const char* read_file = nullptr;
    const char* list_file = nullptr;
    const char* write_file = nullptr;
    const char* user = nullptr;
    int link_type = -1;
    const char* link_type_text = nullptr;
    int loop_count = -1;
    int optimize = 1;
    int print_too = 0;
    uint32_t localnet = 0; // network byte order
    uint32_t netmask = 0;  // network byte order
    char** filter_words = nullptr;
    int filter_word_count = 0;
    char* filter_text = nullptr;
    filter_program program = {0, nullptr};
    FILE* list_stream = nullptr;
    char line_buffer[list_line_size] = {};
    char errbuf[PCAP_ERRBUF_SIZE] = {};
};

extern driver_state driver;
extern run_choices choices;

// --- Diagnostics, version and usage -----------------------------------------

[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "" would reach the system as a name, and be answered as a missing file.
void refuse_empty_file_name(const char* name);
// The same for an option's value, named with the option: "" is no name of a
// `kind` ("file", "interface", "program").
void refuse_empty_name(const char* option, const char* kind, const char* name);
void print_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void exit_program(int status);
// Writes what standard output holds; a failure, now or earlier, ends the run
// with status 14.
void flush_standard_output();
void print_version(FILE* stream);
void print_usage(FILE* stream);
void print_fp_type();

// --- Options ----------------------------------------------------------------

const char* program_name_from(const char* invocation);
int tstamp_precision_from_name(const char* name);
const char* tstamp_precision_name(int precision);
int digit_count(int n);
int packet_type_from_name(const char* name);
// Parses and checks the command line into `driver`, `choices` and the context.
void parse_options(int argc, char** argv, dissect_context* ctx);

// --- Packet sources ---------------------------------------------------------

void return_to_real_ids();
void open_first_source(dissect_context* ctx);
pcap_t* open_interface(const char* device, dissect_context* ctx, char* errbuf);
int parse_interface_number(const char* text);
char* find_interface_by_number(const char* text, long number);
char* default_device_name();
// The next name of a -V list: empty lines are skipped, and a CR before the
// line's end is not part of the name. Null at the end of the list or after a
// stop; a line too long for the buffer, or a read error, is fatal.
char* read_next_file_name(FILE* stream, char* buffer, int size, const char* list_name);
// A line of a -V list without its line end ("\n" or "\r\n"); its new length,
// 0 when it names no file.
size_t list_line_name(char* line, size_t length);
void print_file_banner(pcap_t* handle, const char* name);
// A file of -r or -V with the run's time-stamp precision; null with the
// library's text in `choices.errbuf` when it cannot be opened, or when a stop
// came while its headers were awaited.
pcap_t* open_capture_file(const char* name, const dissect_context* ctx);
[[noreturn]] void report_open_failure(const char* name);
void print_interface_line(FILE* stream, int number, const pcap_interface* device);
[[noreturn]] void list_interfaces_and_exit();
[[noreturn]] void list_datalinks_and_exit(pcap_t* handle, const char* device);
[[noreturn]] void list_tstamp_types_and_exit(pcap_t* handle, const char* device);
void lookup_local_network(const char* device);
bool reading_files();

// --- Filter, signals and privileges -----------------------------------------

char* read_filter_file(const char* path);
char* copy_argv(char* const* words, int count);
// The expression from the -F file or the words after the options, into
// `choices.filter_text`; once, as soon as the real ids are back, so that a
// -F file that cannot be read stops the run before any source is announced.
void take_filter_text();
// 0, or -1 with the compiler's text in the handle's error buffer.
int compile_filter_program(pcap_t* handle);
void compile_filter(pcap_t* handle);
void install_filter(pcap_t* handle);
void set_up_filter_and_privileges(dissect_context* ctx);
// SIGPIPE, SIGTERM, SIGINT, SIGCHLD and SIGHUP; once only.
void install_stopping_handlers();
using signal_handler = void (*)(int);
signal_handler set_signal_handler(int signal_number, signal_handler handler);
void break_loop_on_signal(int signal_number);
// What the stops so far ask of the capture loop; safe in a signal handler.
void ask_capture_to_stop(pcap_t* handle);
void reap_child_processes(int signal_number);
// Collects every child that has ended, without waiting for the others.
void collect_finished_children();
void drop_privileges(const char* user);

// --- Output files ---------------------------------------------------------

// Longest output-file name; name buffers hold one more byte.
constexpr int file_name_limit = 4096;

// The clock of time rotation (-G); tests put a fake one in its place.
using clock_function = time_t (*)(time_t*);
extern clock_function driver_clock;

void MakeFilename(char* buffer, const char* name, int number, int width);
void dump_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes);
void dump_packet_and_trunc(void* user, const pcap_packet_header* header, const uint8_t* bytes);
// Starts the -z command on a closed file; the name is not opened again until
// the command has ended.
void compress_savefile(const char* file_name);
// A finished command collected elsewhere no longer holds its file; one that
// could not start, or ended in failure, is reported.
void post_rotate_command_ended(pid_t pid, int status);
// At the end of the run: a command that could not start is reported (the
// wait is for its start only), and so is every one that has ended.
void report_post_rotate_commands();
// With -w: opens the first output file and makes `driver.output` refer to it.
void set_up_output(dissect_context* ctx);
// The writing callback that fits the rotation options.
packet_callback output_callback();
// Flushes the file being written, if any; a write error is fatal.
void flush_current_output();
// Flushes and closes the file being written, if any; a write error is fatal.
void close_current_output();
// Capture files read in this run, which no output file may overwrite.
void remember_input_file(const char* name);
void refuse_input_that_is_output(const char* name);

// --- Capture loop and the end of the run ------------------------------------

// Carries out what signal handlers asked for: statistics, a flush, the
// running count, collecting finished children.
void serve_signal_requests();
void print_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes);
void print_capture_statistics(int verbose);
void print_statistics_on_signal(int signal_number);
void flush_dump_on_signal(int signal_number);
void print_packet_count();
void print_count_on_alarm(int signal_number);
// With --count, when a -V list ends in error after some of its files: the
// count of their packets. Nothing before the first file's loop has ended.
void print_count_so_far();
// A file whose link type the filter does not compile for (the compiler's text
// is in the handle); named with that link type in words.
[[noreturn]] void refuse_filter_for_file(pcap_t* handle, const char* name);
[[noreturn]] void run_capture(dissect_context* ctx);
// A stop that came before the first file's capture was open.
[[noreturn]] void end_run_stopped_before_capture(dissect_context* ctx);

int driver_main(int argc, char** argv);
