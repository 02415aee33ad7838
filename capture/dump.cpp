// Writing pcap files.
#include "capture/savefile.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

int write_pcap_file_header(pcap_t* handle, FILE* stream, uint32_t linktype_field, int snapshot)
{
    struct {
        uint32_t magic;
        uint16_t major;
        uint16_t minor;
        int32_t zone_offset;
        uint32_t accuracy;
        uint32_t snapshot;
        uint32_t linktype_field;
    } header = {
        handle->tstamp_precision == PCAP_TSTAMP_PRECISION_NANO ? PCAP_MAGIC_NANO : PCAP_MAGIC_MICRO,
        2,
        4,
        0,
        0,
        static_cast<uint32_t>(snapshot),
        linktype_field,
    };
    static_assert(sizeof header == 24);
    return fwrite(&header, sizeof header, 1, stream) == 1 ? 0 : -1;
}

// A stream that starts a dump may reuse the memory of one that failed.
void forget_write_failure(FILE* stream);

pcap_dump_file* start_dump_stream(pcap_t* handle, uint32_t linktype_field, FILE* stream, const char* name)
{
    forget_write_failure(stream);
    if (write_pcap_file_header(handle, stream, linktype_field, handle->snapshot) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't write to %s", name);
        if (stream != stdout)
            close_capture_file(stream);
        return nullptr;
    }
    return stream;
}

// Names a missing file name in the messages that come before its check.
const char* shown(const char* name)
{
    return name != nullptr ? name : "(null)";
}

// The file's link-type code, or -1 with the message when a savefile cannot
// hold the handle's link type or there is no file name.
int dump_file_code(pcap_t* handle, const char* name)
{
    int file_code = dlt_to_file_linktype(handle->link_type);
    if (file_code == -1) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: link-layer type %d isn't supported in savefiles", shown(name),
                 handle->link_type);
        return -1;
    }
    if (name == nullptr) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "A null pointer was supplied as the file name");
        return -1;
    }
    return file_code;
}

// stdio drops what its buffer holds when a signal interrupts its write, and
// would have a stop wait for a reader that has stopped reading. An output
// that can wait is written through a stream of the writer's own, whose
// writes go on after a signal until they are asked to give up. The stream
// only gathers short writes: a long span goes from where it lies straight
// to the descriptor, through the same loop.
struct waiting_output {
    FILE* stream; // null: the slot is free
    int fd;
    const volatile sig_atomic_t* give_up;
};

constexpr int most_waiting_outputs = 16;
waiting_output waiting_outputs[most_waiting_outputs];

// A short count tells stdio that the write failed; errno holds the reason.
ssize_t write_waiting_output(void* cookie, const char* data, size_t length)
{
    auto* output = static_cast<waiting_output*>(cookie);
    return static_cast<ssize_t>(write_fully(output->fd, data, length, output->give_up));
}

int seek_waiting_output(void* cookie, off64_t* position, int whence)
{
    off_t reached = lseek(static_cast<waiting_output*>(cookie)->fd, *position, whence);
    if (reached == -1)
        return -1;
    *position = reached;
    return 0;
}

int close_waiting_output(void* cookie)
{
    auto* output = static_cast<waiting_output*>(cookie);
    int status = close(output->fd);
    *output = {};
    return status;
}

waiting_output* waiting_output_of(FILE* stream)
{
    for (waiting_output& slot : waiting_outputs)
        if (slot.stream == stream)
            return &slot;
    return nullptr;
}

// Anything but a regular file may keep its writer waiting for a reader.
bool may_wait(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
}

// A stream that owns the descriptor; null when none can be made.
FILE* open_waiting_output(int fd)
{
    for (waiting_output& slot : waiting_outputs) {
        if (slot.stream != nullptr)
            continue;
        cookie_io_functions_t functions = {nullptr, write_waiting_output, seek_waiting_output, close_waiting_output};
        FILE* stream = fopencookie(&slot, "wb", functions);
        if (stream != nullptr)
            slot = {stream, fd, nullptr};
        return stream;
    }
    return nullptr;
}

// A stream that owns the descriptor, or null with errno.
FILE* output_stream(int fd)
{
    FILE* stream = may_wait(fd) ? open_waiting_output(fd) : nullptr;
    return stream != nullptr ? stream : fdopen(fd, "wb");
}

// Standard output itself, or a stream of the writer's own on its descriptor
// where it may wait, buffered as standard output is.
FILE* standard_output_stream()
{
    if (!may_wait(STDOUT_FILENO) || fflush(stdout) == EOF)
        return stdout;
    FILE* stream = open_waiting_output(STDOUT_FILENO);
    if (stream == nullptr)
        return stdout;
    use_capture_file_buffer(stream, __flbf(stdout) ? _IOLBF : _IOFBF, __fbufsize(stdout));
    return stream;
}

} // namespace

pcap_dump_file* pcap_dump_open(pcap_t* handle, const char* name)
{
    if (!handle->activated) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: not-yet-activated pcap_t passed to pcap_dump_open",
                 shown(name));
        return nullptr;
    }
    int file_code = dump_file_code(handle, name);
    if (file_code == -1)
        return nullptr;
    uint32_t linktype_field = static_cast<uint32_t>(file_code) | handle->link_type_extension;
    if (strcmp(name, "-") == 0)
        return start_dump_stream(handle, linktype_field, standard_output_stream(), "standard output");
    // A FIFO keeps the open waiting for its reader; a signal ends the wait.
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    FILE* stream = fd != -1 ? output_stream(fd) : nullptr;
    if (stream == nullptr) {
        const int error = errno;
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, error, "%s", name);
        if (fd != -1)
            close(fd);
        errno = error;
        return nullptr;
    }
    use_capture_file_buffer(stream);
    return start_dump_stream(handle, linktype_field, stream, name);
}

pcap_dump_file* pcap_dump_open_stream(pcap_t* handle, FILE* stream)
{
    int file_code = dump_file_code(handle, "stream");
    if (file_code == -1)
        return nullptr;
    return start_dump_stream(handle, static_cast<uint32_t>(file_code) | handle->link_type_extension, stream, "stream");
}

namespace
{

// Checks an existing file's header before records are appended to it.
bool appendable(pcap_t* handle, const char* name, const uint8_t* raw, int file_code)
{
    uint32_t magic, snapshot, linktype_field;
    uint16_t major, minor;
    memcpy(&magic, raw, 4);
    memcpy(&major, raw + 4, 2);
    memcpy(&minor, raw + 6, 2);
    memcpy(&snapshot, raw + 16, 4);
    memcpy(&linktype_field, raw + 20, 4);

    int precision;
    switch (magic) {
    case PCAP_MAGIC_MICRO:
        precision = PCAP_TSTAMP_PRECISION_MICRO;
        break;
    case PCAP_MAGIC_NANO:
        precision = PCAP_TSTAMP_PRECISION_NANO;
        break;
    case 0xD4C3B2A1:
    case 0x4D3CB2A1:
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: different byte order, cannot append to file", name);
        return false;
    case PCAP_MAGIC_MICRO_LONG_RECORDS:
    case 0x34CDB2A1:
    case 0xA12B3C4D:
    case 0x4D3C2BA1:
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: not a pcap file to which we can append", name);
        return false;
    default:
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: not a pcap file", name);
        return false;
    }
    if (precision != handle->tstamp_precision) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: different time stamp precision, cannot append to file", name);
        return false;
    }
    if (major != 2 || minor != 4) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: version is %u.%u, cannot append to file", name, major, minor);
        return false;
    }
    if (linktype_field != static_cast<uint32_t>(file_code)) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: different linktype, cannot append to file", name);
        return false;
    }
    if (snapshot != static_cast<uint32_t>(handle->snapshot)) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: different snaplen, cannot append to file", name);
        return false;
    }
    return true;
}

} // namespace

pcap_dump_file* pcap_dump_open_append(pcap_t* handle, const char* name)
{
    int file_code = dump_file_code(handle, name);
    if (file_code == -1)
        return nullptr;
    if (strcmp(name, "-") == 0)
        return start_dump_stream(handle, static_cast<uint32_t>(file_code), stdout, "standard output");

    FILE* stream = fopen(name, "ab+e");
    if (stream == nullptr) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "%s", name);
        return nullptr;
    }
    forget_write_failure(stream);
    use_capture_file_buffer(stream);
    if (fseek(stream, 0, SEEK_SET) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't seek to the beginning of %s", name);
        close_capture_file(stream);
        return nullptr;
    }
    uint8_t raw[24];
    size_t got = read_bytes(stream, raw, sizeof raw);
    if (got != sizeof raw) {
        if (ferror(stream)) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "%s", name);
            close_capture_file(stream);
            return nullptr;
        }
        if (got != 0) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s: truncated pcap file header", name);
            close_capture_file(stream);
            return nullptr;
        }
        // An empty file gets a header of its own; writes go to the end anyway.
        if (write_pcap_file_header(handle, stream, static_cast<uint32_t>(file_code), handle->snapshot) == -1) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't write to %s", name);
            close_capture_file(stream);
            return nullptr;
        }
        return stream;
    }
    if (!appendable(handle, name, raw, file_code)) {
        close_capture_file(stream);
        return nullptr;
    }
    if (fseek(stream, 0, SEEK_END) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't seek to the end of %s", name);
        close_capture_file(stream);
        return nullptr;
    }
    return stream;
}

namespace
{

// Records held back to be written as one span: they lie one after another
// in the reader's memory, stored as this writer would write them.
struct pending_span {
    FILE* stream;
    const uint8_t* start;
    size_t length;
};

// A long span's write that failed. The reason is kept for the flush and the
// close: stdio's own flag never learns of a failed write past it, and the
// reason for a failed flush would be gone by then. One stream at a time;
// the others write through stdio meanwhile.
struct write_failure {
    FILE* stream;
    int error;
};

pending_span pending;
write_failure failure;
const uint8_t* offered_record;
bool written_at_exit;

// Copying a span this long into stdio's buffer costs more than the extra
// system call for what the buffer holds. Below what a pipe of the default
// size hands over at once, for a pipe whose size could not be raised.
constexpr size_t straight_write_length = 32 * 1024;

bool stopped(FILE* stream)
{
    return ferror_unlocked(stream) || failure.stream == stream;
}

// Writes a long span from where it lies, after what stdio holds. Out of
// line: most spans are one record, and their path is inlined into pcap_dump.
[[gnu::noinline]] void write_long_span(FILE* stream, const uint8_t* data, size_t length)
{
    // A waiting output's descriptor lies under a stream of the writer's own,
    // and its writes are given up as the stream's own are.
    const waiting_output* output = waiting_output_of(stream);
    int fd = output != nullptr ? output->fd : fileno_unlocked(stream);
    // A stream in memory has no descriptor and writes the span whole through
    // stdio; so does any stream while another's failure is kept.
    if (fd < 0 || failure.stream != nullptr) {
        if (fwrite_unlocked(data, 1, length, stream) != length && failure.stream == nullptr)
            failure = {stream, errno};
        return;
    }
    if (fflush_unlocked(stream) != 0) {
        failure = {stream, errno};
        return;
    }
    if (write_fully(fd, data, length, output != nullptr ? output->give_up : nullptr) != length) {
        failure = {stream, errno};
        return;
    }
    // stdio may hold a position of its own, which no longer holds; a seek
    // to where the file now is replaces it (a pipe has none).
    off_t position = lseek(fd, 0, SEEK_CUR);
    if (position != -1)
        fseeko(stream, position, SEEK_SET);
}

// One call for the whole span; an error stays for the flush and the close.
void write_span(FILE* stream, const uint8_t* data, size_t length)
{
    if (stopped(stream))
        return;
    if (length >= straight_write_length)
        write_long_span(stream, data, length);
    else
        fwrite_unlocked(data, 1, length, stream);
}

void write_pending_at_exit()
{
    write_pending_records();
}

void forget_write_failure(FILE* stream)
{
    if (failure.stream == stream)
        failure = {};
}

} // namespace

void offer_stored_record(const uint8_t* record)
{
    offered_record = record;
}

void write_pending_records()
{
    if (pending.stream == nullptr)
        return;
    pending_span span = pending;
    pending = {};
    write_span(span.stream, span.start, span.length);
}

void pcap_dump(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    // The dump stream belongs to the capture loop's thread: no lock per record.
    // A stream stopped by a failed long span is caught where records are
    // written, to keep one test per record.
    FILE* stream = static_cast<FILE*>(user);
    if (ferror_unlocked(stream))
        return;
    uint32_t record[4] = {
        static_cast<uint32_t>(header->seconds),
        static_cast<uint32_t>(header->subseconds),
        header->captured_length,
        header->original_length,
    };
    const uint8_t* stored = offered_record;
    if (stored != nullptr && stored + sizeof record == bytes && memcmp(stored, record, sizeof record) == 0) {
        const size_t length = sizeof record + header->captured_length;
        if (pending.stream == stream && pending.start + pending.length == stored) {
            pending.length += length;
            return;
        }
        write_pending_records();
        if (!written_at_exit) {
            // A run that ends inside the loop still writes what it held back.
            written_at_exit = atexit(write_pending_at_exit) == 0;
            if (!written_at_exit) {
                write_span(stream, stored, length);
                return;
            }
        }
        pending = {stream, stored, length};
        return;
    }
    write_pending_records();
    if (stopped(stream) || fwrite_unlocked(record, sizeof record, 1, stream) != 1)
        return;
    if (header->captured_length > 0)
        fwrite_unlocked(bytes, 1, header->captured_length, stream);
}

// The flush and the close fail as when stdio's own write had failed, with
// the system's reason in errno.
int pcap_dump_flush(pcap_dump_file* file)
{
    if (pending.stream == file)
        write_pending_records();
    if (fflush(file) == EOF)
        return -1;
    if (failure.stream == file) {
        errno = failure.error;
        return -1;
    }
    return ferror(file) ? -1 : 0;
}

int pcap_dump_close(pcap_dump_file* file)
{
    if (pending.stream == file)
        write_pending_records();
    int error = failure.stream == file ? failure.error : 0;
    forget_write_failure(file);
    bool failed = error != 0 || ferror(file) != 0;
    if (close_capture_file(file) == EOF)
        failed = true;
    else if (error != 0)
        errno = error;
    return failed ? -1 : 0;
}

// Records held back count as written.
long pcap_dump_ftell(pcap_dump_file* file)
{
    long position = ftell(file);
    if (position != -1 && pending.stream == file)
        position += static_cast<long>(pending.length);
    return position;
}

int64_t pcap_dump_ftell64(pcap_dump_file* file)
{
    int64_t position = ftello(file);
    if (position != -1 && pending.stream == file)
        position += static_cast<int64_t>(pending.length);
    return position;
}

FILE* pcap_dump_stream(pcap_dump_file* file)
{
    return file;
}

void pcap_dump_give_up_on(pcap_dump_file* file, const volatile sig_atomic_t* flag)
{
    if (waiting_output* output = waiting_output_of(file))
        output->give_up = flag;
}

size_t write_fully(int fd, const void* data, size_t length, const volatile sig_atomic_t* give_up)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        size_t piece = length - done;
        if (give_up != nullptr && *give_up != 0) {
            // A pipe that poll finds writable takes PIPE_BUF bytes at once.
            pollfd output = {fd, POLLOUT, 0};
            int ready = poll(&output, 1, 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                errno = ECANCELED;
                return done;
            }
            piece = std::min(piece, size_t{PIPE_BUF});
        }
        ssize_t written = write(fd, bytes + done, piece);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return done;
        }
        done += static_cast<size_t>(written);
    }
    return done;
}
