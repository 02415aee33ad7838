// Writing capture files with -w: output-file names, rotation by size and by
// time, the post-rotate command, and the same-file guard between inputs and
// outputs.
#include "dissect/core/dispatch.h"
#include "driver/driver.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

clock_function driver_clock = time;

namespace
{

constexpr int lowest_priority = 19;

dumpinfo output_record;

// Post-rotate commands not yet collected, with the file each was given. A
// ring (and a -G name without conversions) comes back to the same names, and
// a name is not written again while a command still works on it.
struct running_command {
    pid_t pid;
    std::string file_name;
    // Closed by a successful start; the child writes its errno there when
    // the start fails. -1 once read, or when no pipe could be made.
    int start_report;
};

std::vector<running_command> running_commands;

// The file rotation has just closed, while the next one is being opened;
// empty when it has no command to run.
std::string finished_file;

void start_finished_files_command()
{
    if (finished_file.empty())
        return;
    compress_savefile(finished_file.c_str());
    finished_file.clear();
}

void close_start_report(running_command& command)
{
    if (command.start_report != -1)
        close(command.start_report);
    command.start_report = -1;
}

// The same command fails to start for every file: once is enough.
bool start_failure_reported = false;

// What the user can mend. A name that is not found holds a whole command
// line, or is looked for along PATH when it has no slash; a directory is
// refused as if it could not be executed.
const char* start_failure_hint(const char* command, int error)
{
    if (error == ENOENT && strpbrk(command, " \t") != nullptr)
        return " (-z takes the name of a program, without arguments)";
    if (error == ENOENT && strchr(command, '/') == nullptr)
        return " (no program of that name along PATH)";
    if (error == EACCES)
        return " (the file must be executable by the user running it)";
    return "";
}

bool names_a_directory(const char* command)
{
    struct stat status;
    return strchr(command, '/') != nullptr && stat(command, &status) == 0 && S_ISDIR(status.st_mode);
}

void report_failed_start(int error)
{
    if (start_failure_reported)
        return;
    start_failure_reported = true;
    const char* command = driver.post_rotate_command;
    if (error == EACCES && names_a_directory(command))
        error = EISDIR;
    fprintf(stderr, "%s: can't run -z command \"%s\": %s%s\n", driver.program_name, command, pcap_errno_text(error),
            start_failure_hint(command, error));
}

// True when the command could not start. Waits only for the start: a
// successful one closes the pipe.
bool failed_to_start(running_command& command)
{
    if (command.start_report == -1)
        return false;
    int error = 0;
    ssize_t got;
    do
        got = read(command.start_report, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(command.start_report);
    command.start_report = -1;
    if (got != static_cast<ssize_t>(sizeof error))
        return false;
    report_failed_start(error);
    return true;
}

// The capture files are whole whatever the command did, so the run's status
// stays as it is.
void report_command_end(running_command& command, int status)
{
    if (failed_to_start(command))
        return;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        fprintf(stderr, "%s: -z command \"%s\" on %s ended with status %d\n", driver.program_name,
                driver.post_rotate_command, command.file_name.c_str(), WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        fprintf(stderr, "%s: -z command \"%s\" on %s was ended by signal %d\n", driver.program_name,
                driver.post_rotate_command, command.file_name.c_str(), WTERMSIG(status));
}

// --- Inputs and outputs that must stay apart -----------------------------

struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

std::vector<file_identity> input_files;

// Only regular files can be read back or overwritten; "-" is the given stream.
bool identify(const char* name, int standard_stream, file_identity* identity)
{
    struct stat status;
    int result = strcmp(name, "-") == 0 ? fstat(standard_stream, &status) : stat(name, &status);
    if (result != 0 || !S_ISREG(status.st_mode))
        return false;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    identity->name = name;
    return true;
}

bool same_file(const file_identity& a, const file_identity& b)
{
    return a.device == b.device && a.inode == b.inode;
}

[[noreturn]] void refuse_same_file(const char* output, const char* input)
{
    fatal_error("output file %s is the same file as input %s", output, input);
}

void refuse_output_that_is_input(const char* name)
{
    file_identity output;
    if (!identify(name, STDOUT_FILENO, &output))
        return;
    for (const file_identity& input : input_files)
        if (same_file(input, output))
            refuse_same_file(name, input.name.c_str());
}

// A list file can be read ahead, so that not even the first output file
// replaces a capture the list names further down.
void remember_listed_files()
{
    FILE* list = choices.list_stream;
    struct stat status;
    if (list == nullptr || fstat(fileno(list), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    off_t position = ftello(list);
    if (position < 0)
        return;
    // Lines the list reader will refuse later are its to report.
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, list)) > 0)
        if (list_line_name(line, static_cast<size_t>(length)) != 0)
            remember_input_file(line);
    free(line);
    clearerr(list);
    if (fseeko(list, position, SEEK_SET) != 0)
        fatal_error("can't go back in %s: %s", choices.list_file, pcap_errno_text(errno));
}

// --- Opening, checking and closing output files --------------------------

const char* shown_name(const char* name)
{
    return strcmp(name, "-") == 0 ? "standard output" : name;
}

// The next file cannot be opened while its name's command runs, nor while
// its FIFO waits for a reader, and a stop then leaves what comes after
// nowhere to go: the run ends as a stopped capture does, without the packet
// that asked for the new file.
[[noreturn]] void end_at_stop_while_waiting()
{
    start_finished_files_command();
    report_post_rotate_commands();
    if (!reading_files())
        print_capture_statistics(1);
    exit_program(driver.loop_failed != 0 ? 1 : 0);
}

pcap_dump_file* open_output_file(dumpinfo* info)
{
    refuse_output_that_is_input(info->CurrentFileName);
    pcap_dump_file* file = pcap_dump_open(info->Capture, info->CurrentFileName);
    if (file == nullptr) {
        if (errno == EINTR && driver.stop_requested != 0)
            end_at_stop_while_waiting();
        fatal_error("%s", pcap_error_text(info->Capture));
    }
    pcap_dump_give_up_on(file, &driver.give_up_writes);
    info->write_errno = 0;
    return file;
}

// The stream keeps its error flag; the system's reason is only known when the
// failing write returns, so it is kept until the next check. Checked after
// every record: the stream is this thread's alone, so no lock is taken.
void note_write_error(dumpinfo* info)
{
    if (info->write_errno == 0 && ferror_unlocked(pcap_dump_stream(info->DumpFile)) != 0)
        info->write_errno = errno != 0 ? errno : EIO;
}

// A write that a second stop gave up (ECANCELED) fails like any other: the
// file ends inside a record.
void flush_output_file(dumpinfo* info)
{
    errno = 0;
    if (pcap_dump_flush(info->DumpFile) == 0)
        return;
    int error = info->write_errno != 0 ? info->write_errno : errno != 0 ? errno : EIO;
    fatal_error("error writing %s: %s", shown_name(info->CurrentFileName), pcap_errno_text(error));
}

void close_output_file(dumpinfo* info)
{
    flush_output_file(info);
    pcap_dump_file* file = info->DumpFile;
    info->DumpFile = nullptr;
    errno = 0;
    if (pcap_dump_close(file) != 0)
        fatal_error("error closing %s: %s", shown_name(info->CurrentFileName),
                    pcap_errno_text(errno != 0 ? errno : EIO));
}

int rotation_width()
{
    return driver.file_size_limit != 0 ? driver.file_number_width : 0;
}

bool command_finished(running_command& command)
{
    int status;
    pid_t result = waitpid(command.pid, &status, WNOHANG);
    if (result == command.pid)
        report_command_end(command, status);
    // ECHILD: nothing left to wait for.
    return result == command.pid || (result < 0 && errno != EINTR);
}

// SIGCHLD (caught by reap_child_processes) and the stopping signals are held
// between the checks and the sleep, so that one arriving in between still
// wakes it.
void wait_for_command(running_command& command)
{
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    for (int signal_number : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &previous);
    sigset_t sleeping = previous;
    sigdelset(&sleeping, SIGCHLD);
    while (!command_finished(command)) {
        if (driver.stop_requested != 0) {
            sigprocmask(SIG_SETMASK, &previous, nullptr);
            end_at_stop_while_waiting();
        }
        sigsuspend(&sleeping);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void wait_for_commands_on(const char* file_name)
{
    for (auto command = running_commands.begin(); command != running_commands.end();) {
        if (command->file_name != file_name) {
            ++command;
            continue;
        }
        wait_for_command(*command);
        close_start_report(*command);
        command = running_commands.erase(command);
    }
}

// The finished file's command starts once the next file is open, so that a
// command tidying a ring finds the name now being written. Where the next
// name is the finished one (-W 1, a -G name that does not change), the
// command comes first and the new file waits for it.
void start_next_file(dumpinfo* info, int number, int width)
{
    if (driver.post_rotate_command != nullptr)
        finished_file = info->CurrentFileName;
    MakeFilename(info->CurrentFileName, info->BaseFileName, number, width);
    if (finished_file == info->CurrentFileName)
        start_finished_files_command();
    wait_for_commands_on(info->CurrentFileName);
    info->DumpFile = open_output_file(info);
    start_finished_files_command();
}

[[noreturn]] void end_at_file_limit()
{
    report_post_rotate_commands();
    fprintf(stderr, "Maximum file limit reached: %d\n", driver.file_limit);
    if (!reading_files())
        print_capture_statistics(1);
    exit_program(driver.loop_failed != 0 ? 1 : 0);
}

void rotate_by_time(dumpinfo* info)
{
    time_t now = driver_clock(nullptr);
    if (now == static_cast<time_t>(-1))
        fatal_error("%s: can't get current_time: %s", "dump_packet_and_trunc", pcap_errno_text(errno));
    // Only a packet starts a new period, at its own arrival.
    if (now - driver.rotation_start < driver.rotate_seconds)
        return;
    driver.rotation_start = now;
    ++driver.rotation_count;
    close_output_file(info);
    if (driver.file_size_limit == 0 && driver.file_limit > 0 && driver.rotation_count >= driver.file_limit) {
        if (driver.post_rotate_command != nullptr)
            compress_savefile(info->CurrentFileName);
        end_at_file_limit();
    }
    driver.file_number = 0;
    start_next_file(info, 0, rotation_width());
}

void rotate_by_size(dumpinfo* info)
{
    long size = pcap_dump_ftell(info->DumpFile);
    if (size == -1)
        fatal_error("ftell fails on output file");
    // Measured before this packet's record, so a file passes the limit by at most one record.
    if (size <= driver.file_size_limit)
        return;
    close_output_file(info);
    ++driver.file_number;
    // A ring: the oldest file is overwritten.
    if (driver.file_limit > 0 && driver.file_number >= driver.file_limit)
        driver.file_number = 0;
    start_next_file(info, driver.file_number, driver.file_number_width);
}

void write_record(dumpinfo* info, const pcap_packet_header* header, const uint8_t* bytes)
{
    pcap_dump(info->DumpFile, header, bytes);
    note_write_error(info);
    if (driver.flush_each_packet != 0)
        flush_output_file(info);
    if (info->PrintContext != nullptr)
        dissect_packet(info->PrintContext, header, bytes, driver.packets_captured);
}

// A post-rotate command must not read the capture when it comes from standard input.
void detach_from_captured_input()
{
    bool stdin_read = (choices.read_file != nullptr && strcmp(choices.read_file, "-") == 0) ||
                      (choices.list_file != nullptr && strcmp(choices.list_file, "-") == 0);
    if (!stdin_read)
        return;
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && fd != STDIN_FILENO) {
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
}

} // namespace

void MakeFilename(char* buffer, const char* name, int number, int width)
{
    char working[file_name_limit + 1];
    refuse_empty_file_name(name);
    if (driver.rotate_seconds != 0) {
        time_t start = driver.rotation_start;
        tm local;
        if (localtime_r(&start, &local) == nullptr)
            fatal_error("%s: localtime", "MakeFilename");
        if (strftime(working, file_name_limit, name, &local) == 0)
            fatal_error("%s: strftime", "MakeFilename");
    } else {
        size_t length = strnlen(name, file_name_limit);
        memcpy(working, name, length);
        working[length] = '\0';
    }
    if (number == 0 && width == 0) {
        memcpy(buffer, working, strlen(working) + 1);
        return;
    }
    int length = snprintf(buffer, file_name_limit + 1, "%s%0*d", working, width, number);
    if (length > file_name_limit)
        fatal_error("too many output files or filename is too long (> %d)", file_name_limit);
}

void dump_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    auto* info = static_cast<dumpinfo*>(user);
    ++driver.packets_captured;
    driver.in_callback = 1;
    write_record(info, header, bytes);
    driver.in_callback = 0;
    // Requests that arrived during the packet, served after it.
    serve_signal_requests();
}

void dump_packet_and_trunc(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    auto* info = static_cast<dumpinfo*>(user);
    ++driver.packets_captured;
    driver.in_callback = 1;
    if (driver.rotate_seconds != 0)
        rotate_by_time(info);
    if (driver.file_size_limit != 0)
        rotate_by_size(info);
    write_record(info, header, bytes);
    driver.in_callback = 0;
    serve_signal_requests();
}

void compress_savefile(const char* file_name)
{
    // The parent does not wait for the start: it learns of a failure when
    // it collects the child.
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0)
        report[0] = report[1] = -1;
    pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "compress_savefile: fork failed: %s\n", pcap_errno_text(errno));
        for (int fd : report)
            if (fd != -1)
                close(fd);
        return;
    }
    if (child > 0) {
        if (report[1] != -1)
            close(report[1]);
        running_commands.push_back({child, file_name, report[0]});
        return;
    }
    detach_from_captured_input();
    setpriority(PRIO_PROCESS, 0, lowest_priority);
    // No shell: the name reaches the command as it is.
    execlp(driver.post_rotate_command, driver.post_rotate_command, file_name, static_cast<char*>(nullptr));
    int error = errno;
    if (report[1] == -1 || write(report[1], &error, sizeof error) != static_cast<ssize_t>(sizeof error))
        report_failed_start(error);
    // The parent's buffered output must not be written a second time.
    _exit(1);
}

void post_rotate_command_ended(pid_t pid, int status)
{
    for (auto command = running_commands.begin(); command != running_commands.end(); ++command) {
        if (command->pid != pid)
            continue;
        report_command_end(*command, status);
        close_start_report(*command);
        running_commands.erase(command);
        return;
    }
}

void report_post_rotate_commands()
{
    if (running_commands.empty())
        return;
    for (running_command& command : running_commands) {
        if (!failed_to_start(command))
            continue;
        // It ends as it reports.
        int status;
        while (waitpid(command.pid, &status, 0) < 0 && errno == EINTR) {
        }
        command.pid = -1;
    }
    std::erase_if(running_commands, [](const running_command& command) { return command.pid == -1; });
    collect_finished_children();
}

namespace
{

bool write_to_capture_stream(void* argument, const char* text, size_t length)
{
    FILE* stream = pcap_dump_stream(static_cast<dumpinfo*>(argument)->DumpFile);
    return fwrite_unlocked(text, 1, length, stream) == length && !ferror_unlocked(stream);
}

} // namespace

void set_up_output(dissect_context* ctx)
{
    if (choices.write_file == nullptr)
        return;
    dumpinfo* info = &output_record;
    info->CurrentFileName = static_cast<char*>(malloc(file_name_limit + 1));
    if (info->CurrentFileName == nullptr)
        fatal_error("malloc of dumpinfo.CurrentFileName");
    MakeFilename(info->CurrentFileName, choices.write_file, 0, rotation_width());
    info->BaseFileName = choices.write_file;
    info->Capture = driver.capture.load();
    remember_listed_files();
    info->DumpFile = open_output_file(info);
    // With -w - the capture goes to standard output through its own stream,
    // and any text joins it there packet by packet, in the order it was
    // printed.
    if (strcmp(choices.write_file, "-") == 0) {
        set_output_sink(ctx, write_to_capture_stream, info);
        ctx->output.line_mode = 1;
    }
    if (choices.print_too != 0) {
        ctx->link_print = get_link_printer(pcap_datalink(info->Capture));
        info->PrintContext = ctx;
    } else {
        info->PrintContext = nullptr;
    }
    driver.output = info;
    if (driver.flush_each_packet != 0)
        flush_output_file(info);
}

packet_callback output_callback()
{
    if (driver.file_size_limit != 0 || driver.rotate_seconds != 0)
        return dump_packet_and_trunc;
    return dump_packet;
}

void flush_current_output()
{
    if (driver.output != nullptr && driver.output->DumpFile != nullptr)
        flush_output_file(driver.output);
}

void close_current_output()
{
    if (driver.output != nullptr && driver.output->DumpFile != nullptr)
        close_output_file(driver.output);
}

void remember_input_file(const char* name)
{
    if (choices.write_file == nullptr)
        return;
    file_identity input;
    if (identify(name, STDIN_FILENO, &input))
        input_files.push_back(input);
}

// A list entry that names the file being written would read its own output back.
void refuse_input_that_is_output(const char* name)
{
    dumpinfo* info = driver.output;
    if (info == nullptr || info->DumpFile == nullptr)
        return;
    file_identity input;
    struct stat status;
    if (!identify(name, STDIN_FILENO, &input) || fstat(fileno(pcap_dump_stream(info->DumpFile)), &status) != 0)
        return;
    if (status.st_dev == input.device && status.st_ino == input.inode) {
        print_count_so_far();
        refuse_same_file(info->CurrentFileName, name);
    }
}
