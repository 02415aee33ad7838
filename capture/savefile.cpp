// Capture files, whatever their format: opening (each probe of probe_table
// looks at the first four bytes), the operations of a file handle, the record
// loop that runs the filter and hands records on, reading in blocks, link-type
// codes in files, and the fix-ups of pseudo-headers written in the other byte
// order or with the lengths of old usbmon writers.
#include "capture/savefile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

static const savefile_probe probe_table[] = {
    probe_pcap_header,
    probe_pcapng_header,
};

// --- Link-type codes in files ------------------------------------------------

int dlt_to_file_linktype(int link_type)
{
    if ((link_type >= 0 && link_type <= 10) || (link_type >= 104 && link_type <= 289))
        return link_type;
    switch (link_type) {
    case DLT_ATM_RFC1483:
        return 100;
    case DLT_RAW:
        return 101;
    case DLT_SLIP_BSDOS:
        return 102;
    case DLT_PPP_BSDOS:
        return 103;
    case DLT_ATM_CLIP:
        return 106;
    case 32:
    case DLT_PPP_SERIAL:
    case DLT_PPP_ETHER:
    case DLT_SYMANTEC_FIREWALL:
        return link_type;
    }
    return -1;
}

int file_linktype_to_dlt(int file_code)
{
    switch (file_code) {
    case 100:
        return DLT_ATM_RFC1483;
    case 101:
        return DLT_RAW;
    case 102:
        return DLT_SLIP_BSDOS;
    case 103:
        return DLT_PPP_BSDOS;
    case 106:
        return DLT_ATM_CLIP;
    }
    return file_code;
}

int max_snaplen_for_link_type(int link_type)
{
    switch (link_type) {
    case DLT_DBUS:
        return 134217728;
    case DLT_USBPCAP:
        return 1048576;
    case DLT_EBHSCR:
        return 8388608;
    }
    return COMMON_MAX_SNAPLEN;
}

int snaplen_or_link_maximum(int link_type, uint32_t file_snapshot)
{
    int32_t value = static_cast<int32_t>(file_snapshot);
    return value > 0 ? value : max_snaplen_for_link_type(link_type);
}

// --- Opening -----------------------------------------------------------------

pcap_t* allocate_savefile_handle(char* errbuf, size_t total_size, size_t private_offset)
{
    pcap_t* handle = allocate_handle(errbuf, total_size, private_offset);
    if (handle != nullptr)
        handle->tstamp_precision = PCAP_TSTAMP_PRECISION_MICRO;
    return handle;
}

void pcap_file_cleanup(pcap_t* handle)
{
    if (handle->savefile != nullptr && handle->savefile != stdin)
        close_capture_file(handle->savefile);
    handle->savefile = nullptr;
    if (handle->wakeup_descriptor != -1) {
        close(handle->wakeup_descriptor);
        handle->wakeup_descriptor = -1;
    }
    free(handle->buffer);
    handle->buffer = nullptr;
    handle->buffer_size = 0;
    pcap_free_filter_program(&handle->filter);
}

static int savefile_can_set_rfmon(pcap_t*)
{
    return 0;
}

static int savefile_inject(pcap_t* handle, const void*, int)
{
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Sending packets isn't supported on savefiles");
    return -1;
}

static int savefile_setdirection(pcap_t* handle, int)
{
    snprintf(handle->errbuf, HANDLE_ERRBUF_SIZE, "Setting direction is not supported on savefiles");
    return -1;
}

static int savefile_getnonblock(pcap_t*)
{
    return 0;
}

static int savefile_setnonblock(pcap_t* handle, int)
{
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Savefiles cannot be put into non-blocking mode");
    return -1;
}

static int savefile_stats(pcap_t* handle, pcap_statistics*)
{
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Statistics aren't available from savefiles");
    return -1;
}

// May run in a signal handler: a flag and a write, nothing else.
static void savefile_breakloop(pcap_t* handle)
{
    handle->break_loop = 1;
    if (handle->wakeup_descriptor != -1) {
        const uint64_t one = 1;
        ssize_t written = write(handle->wakeup_descriptor, &one, sizeof one);
        (void)written;
    }
}

static void install_savefile_ops(pcap_t* handle, FILE* stream)
{
    handle->read_op = savefile_read;
    handle->can_set_rfmon_op = savefile_can_set_rfmon;
    handle->inject_op = savefile_inject;
    handle->setfilter_op = install_filter_program;
    handle->setdirection_op = savefile_setdirection;
    handle->set_datalink_op = nullptr;
    handle->getnonblock_op = savefile_getnonblock;
    handle->setnonblock_op = savefile_setnonblock;
    handle->stats_op = savefile_stats;
    handle->oneshot_callback = oneshot_store_packet;
    handle->breakloop_op = savefile_breakloop;
    handle->savefile = stream;
    handle->selectable_descriptor = fileno(stream);
    handle->codegen_flags = 0;
    handle->fddi_pad = 0;
    handle->activated = 1;
}

// --- Waiting for input ---------------------------------------------------------

// False when a break ends the wait (`wakeup` -1: only a signal that interrupts
// the poll ends it). The break sets its flag before it writes the wake-up
// descriptor, so one that comes after the flag was looked at still ends the
// poll.
static bool wait_readable(int fd, int wakeup, const volatile sig_atomic_t* broken)
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeup, POLLIN, 0}};
    for (;;) {
        if (*broken)
            return false;
        if (poll(watched, wakeup != -1 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true; // left for the read to report
        }
        if (watched[0].revents != 0)
            return true;
        if (watched[1].revents != 0 && !*broken) {
            // A count left over from a break already taken.
            uint64_t count;
            ssize_t got = read(wakeup, &count, sizeof count);
            (void)got;
        }
    }
}

// Opens have no handle yet for a break to reach: one flag and one wake-up
// descriptor serve them all. The flag stays set until pcap_allow_open, so a
// break that comes before an open starts to wait still ends it.
static volatile sig_atomic_t open_broken = 0;
static std::atomic<int> open_wakeup{-1};

static int open_wakeup_descriptor()
{
    int fd = open_wakeup.load();
    if (fd != -1)
        return fd;
    int created = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (created == -1)
        return -1;
    if (!open_wakeup.compare_exchange_strong(fd, created)) {
        close(created);
        return fd;
    }
    return created;
}

void pcap_break_open()
{
    open_broken = 1;
    int fd = open_wakeup.load();
    if (fd != -1) {
        const uint64_t one = 1;
        ssize_t written = write(fd, &one, sizeof one);
        (void)written;
    }
}

void pcap_allow_open()
{
    open_broken = 0;
    int fd = open_wakeup.load();
    if (fd != -1) {
        uint64_t count;
        ssize_t got = read(fd, &count, sizeof count);
        (void)got;
    }
}

size_t read_header_bytes(header_source& source, void* destination, size_t n)
{
    if (!source.waits) {
        size_t got = read_bytes(source.stream, destination, n);
        if (got != n && ferror(source.stream))
            source.error = errno != 0 ? errno : EIO;
        return got;
    }
    const int fd = fileno(source.stream);
    const int wakeup = open_wakeup_descriptor();
    auto* into = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < n && source.error == 0) {
        if (!wait_readable(fd, wakeup, &open_broken)) {
            source.broken = true;
            break;
        }
        ssize_t got = read(fd, into + done, n - done);
        if (got < 0) {
            // A descriptor left non-blocking by the parent waits like any other.
            if (errno != EINTR && errno != EAGAIN)
                source.error = errno;
            continue;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// --- Opening a stream or a named file -------------------------------------------

// A pipe, a FIFO or a terminal: a read from it may wait for input.
static bool may_wait(FILE* stream)
{
    int fd = fileno(stream);
    struct stat status;
    return fd >= 0 && fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
}

static constexpr char open_broken_text[] = "a break ended the wait for the file's headers";

pcap_t* pcap_open_savefile_stream_with_tstamp_precision(FILE* stream, unsigned precision, char* errbuf)
{
    if (stream == nullptr) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "Null FILE * pointer provided to savefile open routine");
        return nullptr;
    }
    // Unbuffered while the headers are read, stdio holds nothing past them
    // when the reader takes the descriptor over. Only a stream that nothing
    // has been read from yet can be switched.
    const bool waits = may_wait(stream) && __fbufsize(stream) == 0 && setvbuf(stream, nullptr, _IONBF, 0) == 0;
    header_source source = {stream, waits, 0, false};
    uint8_t first[4];
    size_t got = read_header_bytes(source, first, sizeof first);
    if (got != sizeof first) {
        if (source.broken)
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s", open_broken_text);
        else if (source.error != 0)
            format_errno_message(errbuf, PCAP_ERRBUF_SIZE, source.error, "error reading dump file");
        else
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "truncated dump file; tried to read %zu file header bytes, only got %zu",
                     sizeof first, got);
        return nullptr;
    }
    uint32_t magic;
    memcpy(&magic, first, sizeof magic);
    for (savefile_probe probe : probe_table) {
        int failed = 0;
        pcap_t* handle = probe(magic, source, precision, errbuf, &failed);
        if (handle != nullptr) {
            install_savefile_ops(handle, stream);
            return handle;
        }
        // What the probe made of a short read does not matter after a break.
        if (source.broken) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s", open_broken_text);
            return nullptr;
        }
        if (failed)
            return nullptr;
    }
    snprintf(errbuf, PCAP_ERRBUF_SIZE, "unknown file format");
    return nullptr;
}

pcap_t* pcap_open_savefile_stream(FILE* stream, char* errbuf)
{
    return pcap_open_savefile_stream_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_MICRO, errbuf);
}

pcap_t* pcap_open_savefile_with_tstamp_precision(const char* name, unsigned precision, char* errbuf)
{
    if (name == nullptr) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "A null pointer was supplied as the file name");
        return nullptr;
    }
    FILE* stream;
    if (strcmp(name, "-") == 0) {
        if (stdin == nullptr || fcntl(fileno(stdin), F_GETFD) == -1) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "The standard input is not open");
            return nullptr;
        }
        stream = stdin;
    } else {
        stream = fopen(name, "rbe");
        if (stream == nullptr) {
            format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "%s", name);
            return nullptr;
        }
        if (!may_wait(stream))
            use_capture_file_buffer(stream);
    }
    pcap_t* handle = pcap_open_savefile_stream_with_tstamp_precision(stream, precision, errbuf);
    if (handle == nullptr && stream != stdin)
        close_capture_file(stream);
    return handle;
}

pcap_t* pcap_open_savefile(const char* name, char* errbuf)
{
    return pcap_open_savefile_with_tstamp_precision(name, PCAP_TSTAMP_PRECISION_MICRO, errbuf);
}

// --- Reading -------------------------------------------------------------------

// The wake-up count goes after the flag: a break asked for in between keeps
// its flag, and the next check sees it.
static void clear_break(pcap_t* handle)
{
    handle->break_loop = 0;
    if (handle->wakeup_descriptor != -1) {
        uint64_t count;
        ssize_t got = read(handle->wakeup_descriptor, &count, sizeof count);
        (void)got;
    }
}

static int read_records(pcap_t* handle, int count, packet_callback callback, void* user)
{
    if (count <= 0)
        count = INT_MAX;
    int delivered = 0;
    for (;;) {
        if (handle->break_loop) {
            // A break in mid-batch ends the batch; the next call reports it.
            if (delivered > 0)
                return delivered;
            clear_break(handle);
            return PCAP_ERROR_BREAK;
        }
        pcap_packet_header header;
        uint8_t* bytes;
        int status = handle->next_packet_op(handle, &header, &bytes);
        if (status < 0) {
            // A break that ended a wait for input, or that interrupted a
            // blocking read of stdio, is a break, not a read error.
            if (status == PCAP_ERROR_BREAK || (handle->break_loop && ferror(handle->savefile))) {
                if (delivered > 0)
                    return delivered;
                clear_break(handle);
                return PCAP_ERROR_BREAK;
            }
            return status;
        }
        if (status == 0)
            return delivered;
        if (handle->filter.instructions != nullptr &&
            bpf_run(handle->filter.instructions, bytes, header.original_length, header.captured_length) == 0)
            continue;
        offer_stored_record(handle->stored_record);
        callback(user, &header, bytes);
        offer_stored_record(nullptr);
        if (++delivered >= count)
            return delivered;
    }
}

int savefile_read(pcap_t* handle, int count, packet_callback callback, void* user)
{
    int result = read_records(handle, count, callback, user);
    // The records held back point into the reader's memory.
    write_pending_records();
    return result;
}

// --- Reading in blocks -----------------------------------------------------------

bool use_read_block(pcap_t* handle, FILE* stream, read_block* block, bool regular, bool waits)
{
    int fd = fileno(stream);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0)
        return false;
    int wakeup = -1;
    if (S_ISREG(status.st_mode)) {
        off_t position = ftello(stream);
        if (!regular || position < 0 || lseek(fd, position, SEEK_SET) != position)
            return false;
    } else {
        if (!waits)
            return false;
        wakeup = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeup == -1)
            return false;
        // A pipe as large as the block lets a writer that is ahead hand over
        // whole blocks, which the output file then takes without a copy.
        if (S_ISFIFO(status.st_mode) && fcntl(fd, F_GETPIPE_SZ) < static_cast<int>(read_block_size))
            (void)fcntl(fd, F_SETPIPE_SZ, static_cast<int>(read_block_size));
    }
    auto* data = static_cast<uint8_t*>(malloc(read_block_size));
    if (data == nullptr) {
        if (wakeup != -1)
            close(wakeup);
        return false;
    }
    *block = {data, read_block_size, 0, 0, fd, 0, wakeup, false, &handle->break_loop};
    handle->wakeup_descriptor = wakeup;
    return true;
}

[[gnu::noinline]] size_t refill_block(read_block& block, size_t wanted)
{
    block.broken = false;
    size_t have = block.end - block.start;
    // Records held back for the writer may lie in what is about to move.
    write_pending_records();
    if (block.start > 0) {
        memmove(block.data, block.data + block.start, have);
        block.start = 0;
        block.end = have;
    }
    if (block.size < wanted) {
        size_t size = block.size;
        while (size < wanted)
            size *= 2;
        void* grown = realloc(block.data, size);
        if (grown == nullptr) {
            block.error = ENOMEM;
            return have;
        }
        block.data = static_cast<uint8_t*>(grown);
        block.size = size;
    }
    while (block.end < wanted) {
        if (block.wakeup != -1 && !wait_readable(block.fd, block.wakeup, block.break_loop)) {
            block.broken = true;
            break;
        }
        ssize_t got = read(block.fd, block.data + block.end, block.size - block.end);
        if (got < 0) {
            if (errno == EINTR || (errno == EAGAIN && block.wakeup != -1))
                continue;
            block.error = errno;
            break;
        }
        if (got == 0)
            break;
        block.end += static_cast<size_t>(got);
    }
    return block.end - block.start;
}

// --- Pseudo-header fix-ups -------------------------------------------------------

uint32_t saturating_add_u32(uint32_t a, uint32_t b)
{
    uint32_t sum;
    return __builtin_add_overflow(a, b, &sum) ? 0xFFFFFFFF : sum;
}

static uint32_t get32(const uint8_t* p)
{
    uint32_t value;
    memcpy(&value, p, sizeof value);
    return value;
}

static uint16_t get16(const uint8_t* p)
{
    uint16_t value;
    memcpy(&value, p, sizeof value);
    return value;
}

static void swap16_at(uint8_t* p)
{
    uint16_t value = swap16(get16(p));
    memcpy(p, &value, sizeof value);
}

static void swap32_at(uint8_t* p)
{
    uint32_t value = swap32(get32(p));
    memcpy(p, &value, sizeof value);
}

static void swap64_at(uint8_t* p)
{
    uint64_t value;
    memcpy(&value, p, sizeof value);
    value = swap64(value);
    memcpy(p, &value, sizeof value);
}

// Both lengths here are what remains after the cooked header.
static void swap_can_header(uint16_t protocol, uint32_t caplen, uint32_t len, uint8_t* bytes)
{
    const uint32_t shortest = caplen < len ? caplen : len;
    switch (protocol) {
    case 12: // CAN
    case 13: // CAN FD
        if (shortest > 3)
            swap32_at(bytes);
        break;
    case 14: // CAN XL
        if (shortest > 3)
            swap32_at(bytes);
        if (shortest > 7)
            swap16_at(bytes + 6);
        if (shortest > 11)
            swap32_at(bytes + 8);
        break;
    }
}

static void swap_cooked(uint32_t header_length, uint32_t protocol_offset, const pcap_packet_header* header,
                        uint8_t* bytes)
{
    if (header->captured_length < header_length || header->original_length < header_length)
        return;
    uint16_t protocol = static_cast<uint16_t>(bytes[protocol_offset] << 8 | bytes[protocol_offset + 1]);
    swap_can_header(protocol, header->captured_length - header_length, header->original_length - header_length,
                    bytes + header_length);
}

static void swap_pflog(const pcap_packet_header* header, uint8_t* bytes)
{
    uint32_t caplen = header->captured_length;
    uint32_t len = header->original_length;
    if (caplen < 48)
        return;
    uint32_t header_length = bytes[0];
    for (uint32_t offset = 44; offset <= 56; offset += 4) {
        uint32_t end = offset + 4;
        if (caplen < end || len < end || header_length < end)
            return;
        swap32_at(bytes + offset);
    }
}

static void swap_linux_usb(int link_type, const pcap_packet_header* header, uint8_t* bytes)
{
    const uint32_t caplen = header->captured_length;
    struct field {
        uint32_t offset;
        uint32_t size;
    };
    static constexpr field fields[] = {{0, 8}, {12, 2}, {16, 8}, {24, 4}, {28, 4}, {32, 4}, {36, 4}};
    for (const field& f : fields) {
        if (caplen < f.offset + f.size)
            return;
        if (f.size == 8)
            swap64_at(bytes + f.offset);
        else if (f.size == 4)
            swap32_at(bytes + f.offset);
        else
            swap16_at(bytes + f.offset);
    }
    const bool isochronous = bytes[9] == 0;
    if (isochronous) {
        for (uint32_t offset : {40u, 44u}) {
            if (caplen < offset + 4)
                return;
            swap32_at(bytes + offset);
        }
    }
    if (link_type != DLT_USB_LINUX_MMAPPED || caplen < 52)
        return;
    for (uint32_t offset : {48u, 52u, 56u, 60u}) {
        if (caplen < offset + 4)
            return;
        swap32_at(bytes + offset);
    }
    if (!isochronous)
        return;
    const uint32_t descriptors = get32(bytes + 60);
    for (uint64_t d = 0; d < descriptors; ++d) {
        const uint64_t base = 64 + 16 * d;
        for (uint64_t offset = base; offset < base + 12; offset += 4) {
            if (caplen < offset + 4)
                return;
            swap32_at(bytes + offset);
        }
    }
}

static void swap_nflog(const pcap_packet_header* header, uint8_t* bytes)
{
    const uint32_t caplen = header->captured_length;
    const uint32_t len = header->original_length;
    if (caplen < 4 || len < 4 || bytes[1] != 0)
        return;
    uint32_t offset = 4;
    while (caplen - offset > 3) {
        swap16_at(bytes + offset);
        swap16_at(bytes + offset + 2);
        uint32_t size = (uint32_t(get16(bytes + offset)) + 3) & ~3u;
        if (size < 4 || size > caplen - offset || size > len - offset)
            return;
        offset += size;
    }
}

static void swap_pseudo_header(int link_type, const pcap_packet_header* header, uint8_t* bytes)
{
    switch (link_type) {
    case DLT_LINUX_SLL:
        swap_cooked(16, 14, header, bytes);
        break;
    case DLT_LINUX_SLL2:
        swap_cooked(20, 0, header, bytes);
        break;
    case DLT_PFLOG:
        swap_pflog(header, bytes);
        break;
    case DLT_USB_LINUX:
    case DLT_USB_LINUX_MMAPPED:
        swap_linux_usb(link_type, header, bytes);
        break;
    case DLT_NFLOG:
        swap_nflog(header, bytes);
        break;
    }
}

uint32_t usb_iso_original_length(const pcap_packet_header* header, const uint8_t* bytes)
{
    const uint32_t descriptors = get32(bytes + 60);
    uint32_t end = 0;
    for (uint64_t d = 0; d < descriptors && 64 + 16 * (d + 1) <= header->captured_length; ++d) {
        const uint8_t* descriptor = bytes + 64 + 16 * d;
        uint32_t length = get32(descriptor + 8);
        if (length == 0)
            continue;
        uint32_t descriptor_end = saturating_add_u32(get32(descriptor + 4), length);
        if (descriptor_end > end)
            end = descriptor_end;
    }
    const uint64_t headers = 64 + 16 * uint64_t(descriptors);
    return saturating_add_u32(headers > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(headers), end);
}

// Old usbmon writers counted the whole URB for isochronous IN completions;
// the descriptors tell what was really transferred.
static void fix_usb_iso_length(pcap_packet_header* header, const uint8_t* bytes)
{
    const uint32_t caplen = header->captured_length;
    if (caplen < 64)
        return;
    const uint32_t descriptors = get32(bytes + 60);
    if (descriptors > 128)
        return;
    const bool iso_in_completion = bytes[15] == 0 && bytes[9] == 0 && bytes[8] == 'C' && (bytes[10] & 0x80);
    if (!iso_in_completion)
        return;
    const uint64_t urb_length = get32(bytes + 32);
    if (header->original_length != urb_length + 64 + 16 * uint64_t(descriptors))
        return;
    if (caplen < 64 + 16 * descriptors)
        return;
    uint32_t length = usb_iso_original_length(header, bytes);
    if (length >= caplen)
        header->original_length = length;
    if (header->original_length < caplen)
        header->original_length = caplen;
}

void fix_pseudo_header_fields(int link_type, int swapped, pcap_packet_header* header, uint8_t* bytes)
{
    if (swapped)
        swap_pseudo_header(link_type, header, bytes);
    if (link_type == DLT_USB_LINUX_MMAPPED)
        fix_usb_iso_length(header, bytes);
}
