// The filter and the privileged part of start-up: the expression from the
// arguments or a -F file, compiling it (and printing it for -d), the stopping
// signal handlers, giving up root for -Z, then installing the filter; output
// files are created and packets read only after that, as the -Z user.
#include "driver/driver.h"
#include "driver/user_database.h"

#include "capture/filter/filter.h"
#include "dissect/core/dispatch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

// Filter files stay below 2^31 bytes.
constexpr size_t filter_file_limit = size_t{1} << 31;

char* allocate_filter_text(size_t size, const char* path)
{
    char* text = static_cast<char*>(malloc(size));
    if (text == nullptr)
        fatal_error("malloc(%zu) for %s: %s", size, path, pcap_errno_text(errno));
    return text;
}

// Reads to the end, so a pipe or a file that grows while it is read works too.
// Once the buffer is full, a small probe tells the end from more data, so a
// file of the size fstat gave is read without growing the buffer.
size_t read_whole_descriptor(int fd, const char* path, char** text, size_t capacity)
{
    size_t used = 0;
    for (;;) {
        char probe[4096];
        bool full = capacity - used < 2;
        ssize_t got = full ? read(fd, probe, sizeof probe) : read(fd, *text + used, capacity - 1 - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fatal_error("%s: %s", path, pcap_errno_text(errno));
        }
        if (got == 0)
            return used;
        size_t count = static_cast<size_t>(got);
        if (count >= filter_file_limit - used)
            fatal_error("%s is too large", path);
        if (full) {
            size_t grown = capacity * 2 > used + count + 1 ? capacity * 2 : used + count + 1;
            char* bigger = static_cast<char*>(realloc(*text, grown));
            if (bigger == nullptr)
                fatal_error("malloc(%zu) for %s: %s", grown, path, pcap_errno_text(errno));
            *text = bigger;
            capacity = grown;
            memcpy(*text + used, probe, count);
        }
        used += count;
    }
}

void blank_comments(char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '#')
            continue;
        while (i < length && text[i] != '\n')
            text[i++] = ' ';
    }
}

void stop_or_ignore_hangup()
{
    signal_handler previous = set_signal_handler(SIGHUP, break_loop_on_signal);
    // A hang-up the caller chose to ignore stays ignored.
    if (previous != SIG_DFL && previous != SIG_ERR)
        set_signal_handler(SIGHUP, previous);
}

} // namespace

void install_stopping_handlers()
{
    // Files install them before they are opened; the hang-up's must not be
    // taken for one the caller installed.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    set_signal_handler(SIGPIPE, break_loop_on_signal);
    set_signal_handler(SIGTERM, break_loop_on_signal);
    set_signal_handler(SIGINT, break_loop_on_signal);
    set_signal_handler(SIGCHLD, reap_child_processes);
    stop_or_ignore_hangup();
}

char* read_filter_file(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fatal_error("%s: %s", path, pcap_errno_text(errno));
    struct stat status;
    if (fstat(fd, &status) != 0)
        fatal_error("%s: %s", path, pcap_errno_text(errno));
    size_t capacity = 4096;
    if (S_ISREG(status.st_mode)) {
        if (static_cast<uint64_t>(status.st_size) >= filter_file_limit)
            fatal_error("%s is too large", path);
        capacity = static_cast<size_t>(status.st_size) + 1;
    }
    char* text = allocate_filter_text(capacity, path);
    size_t length = read_whole_descriptor(fd, path, &text, capacity);
    close(fd);
    if (memchr(text, '\0', length) != nullptr)
        fatal_error("%s contains a NUL byte", path);
    blank_comments(text, length);
    text[length] = '\0';
    return text;
}

char* copy_argv(char* const* words, int count)
{
    if (count <= 0)
        return nullptr;
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += strlen(words[i]) + 1;
    char* text = static_cast<char*>(malloc(total));
    if (text == nullptr)
        fatal_error("%s: malloc", "copy_argv");
    char* at = text;
    for (int i = 0; i < count; ++i) {
        size_t length = strlen(words[i]);
        memcpy(at, words[i], length);
        at += length;
        *at++ = ' ';
    }
    at[-1] = '\0';
    return text;
}

int compile_filter_program(pcap_t* handle)
{
    // The compiler's broadcast test works in host order.
    return pcap_compile(handle, &choices.program, choices.filter_text, choices.optimize, ntohl(choices.netmask));
}

void compile_filter(pcap_t* handle)
{
    if (compile_filter_program(handle) == 0)
        return;
    // A file's link type that the expression does not compile for is named
    // with the file, as for a later file of a list.
    if (reading_files() && pcap_compile_failed_on_link_type(handle))
        refuse_filter_for_file(handle, choices.read_file);
    fatal_error("%s", pcap_error_text(handle));
}

void install_filter(pcap_t* handle)
{
    if (pcap_setfilter(handle, &choices.program) < 0)
        fatal_error("%s", pcap_error_text(handle));
}

void take_filter_text()
{
    static bool taken = false;
    if (taken)
        return;
    taken = true;
    if (choices.filter_file != nullptr)
        choices.filter_text = read_filter_file(choices.filter_file);
    else
        choices.filter_text = copy_argv(choices.filter_words, choices.filter_word_count);
}

void set_up_filter_and_privileges(dissect_context* ctx)
{
    pcap_t* handle = driver.capture.load();
    take_filter_text();
    compile_filter(handle);

    if (driver.dump_level != 0) {
        bpf_print_program(&choices.program, driver.dump_level);
        driver.capture.store(nullptr);
        pcap_close(handle);
        free(choices.filter_text);
        choices.filter_text = nullptr;
        pcap_free_filter_program(&choices.program);
        exit_program(0);
    }

    // The name tables (the services file among them) serve printing alone.
    bool printing = choices.write_file != nullptr ? choices.print_too != 0 : driver.count_only == 0;
    if (printing)
        setup_name_resolution(ctx, choices.localnet, choices.netmask);
    install_stopping_handlers();
    if ((getuid() == 0 || geteuid() == 0) && choices.user != nullptr)
        drop_privileges(choices.user);
    install_filter(handle);
}

signal_handler set_signal_handler(int signal_number, signal_handler handler)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The stopping signals must interrupt a blocking read.
    if (signal_number == SIGCHLD || signal_number == SIGUSR1 || signal_number == SIGUSR2)
        action.sa_flags = SA_RESTART;
    if (sigaction(signal_number, &action, &previous) != 0)
        return SIG_ERR;
    return previous.sa_handler;
}

// The first stop still takes the packets the capture holds, so that none
// that arrived before it is lost, and still writes the packet being written
// however long its reader keeps it waiting; a second one ends the capture at
// once, giving up such a write.
void break_loop_on_signal(int)
{
    int saved_errno = errno;
    const bool again = driver.stop_requested != 0;
    driver.stop_requested = again ? 2 : 1;
    if (again)
        driver.give_up_writes = 1;
    pcap_t* handle = driver.capture.load();
    if (handle != nullptr)
        ask_capture_to_stop(handle);
    else
        pcap_break_open(); // the run ends as stopped before the capture opens
    errno = saved_errno;
}

void ask_capture_to_stop(pcap_t* handle)
{
    if (driver.stop_requested < 2)
        pcap_breakloop_after_queued(handle);
    // Checked again after the request: a second stop that came between must
    // not be undone by it.
    if (driver.stop_requested > 1)
        pcap_breakloop(handle);
}

// Finished post-rotate commands are collected by the main flow, which the
// break brings back from a blocking read. Not once a stop is under way: the
// break would cut short the packets the stop still takes.
void reap_child_processes(int)
{
    int saved_errno = errno;
    driver.children_exited = 1;
    pcap_t* handle = driver.capture.load();
    if (handle != nullptr && driver.stop_requested == 0)
        pcap_breakloop(handle);
    errno = saved_errno;
}

void collect_finished_children()
{
    driver.children_exited = 0;
    int status;
    pid_t child;
    while ((child = waitpid(-1, &status, WNOHANG)) > 0)
        post_rotate_command_ended(child, status);
}

void drop_privileges(const char* user)
{
    user_entry entry;
    if (!find_user(user, &entry))
        fatal_error("Couldn't find user '%.32s'", user);
    std::vector<gid_t> groups;
    bool changed = user_groups(user, entry.gid, &groups) && setgroups(groups.size(), groups.data()) == 0 &&
                   setgid(entry.gid) == 0 && setuid(entry.uid) == 0;
    if (!changed)
        fatal_error("Couldn't change to '%.32s' uid=%lu gid=%lu: %s", user, static_cast<unsigned long>(entry.uid),
                    static_cast<unsigned long>(entry.gid), pcap_errno_text(errno));
    fprintf(stderr, "dropped privs to %s\n", user);
}
