// Reading pcap files.
#include "capture/savefile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

enum length_swap_mode : uint32_t {
    LENGTHS_AS_THEY_ARE = 0,
    LENGTHS_ALWAYS_SWAPPED = 1,
    LENGTHS_SWAPPED_WHEN_ORIGINAL_SMALLER = 2,
};

enum tstamp_scaling : uint32_t {
    SCALE_NONE = 0,
    SCALE_MICRO_TO_NANO = 1,
    SCALE_NANO_TO_MICRO = 2,
};

// Regular files, pipes, FIFOs and terminals are read in blocks; streams
// without a descriptor, or with stdio's buffer already in use, are read
// record by record through stdio. Either way a record is delivered as soon as
// its bytes arrive.
struct pcap_file_private {
    size_t record_header_length;
    uint32_t length_swap_mode;
    uint32_t scaling;
    read_block block;
};

// Oversized records are skipped through this much at a time.
constexpr size_t discard_chunk = 4096;

} // namespace

bool grow_read_buffer(pcap_t* handle, uint32_t new_size)
{
    void* grown = realloc(handle->buffer, new_size);
    if (grown == nullptr) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "out of memory");
        return false;
    }
    handle->buffer = static_cast<uint8_t*>(grown);
    handle->buffer_size = new_size;
    return true;
}

namespace
{

// A short read of captured bytes: the read error, or how much was missing.
int captured_bytes_failure(pcap_t* handle, const char* wanted, size_t got)
{
    if (ferror(handle->savefile))
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "error reading dump file");
    else
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "truncated dump file; tried to read %s captured bytes, only got %zu",
                 wanted, got);
    return -1;
}

int captured_bytes_failure(pcap_t* handle, uint32_t wanted, size_t got)
{
    char text[16];
    snprintf(text, sizeof text, "%u", wanted);
    return captured_bytes_failure(handle, text, got);
}

// Reads `n` bytes into `destination` (nullptr: skips them) through the block;
// the count read.
size_t take_from_block(read_block& block, uint8_t* destination, size_t n)
{
    size_t done = 0;
    while (done < n) {
        size_t have = fill_block(block, 1);
        if (have == 0)
            break;
        size_t piece = n - done < have ? n - done : have;
        if (destination != nullptr)
            memcpy(destination + done, block.data + block.start, piece);
        block.start += piece;
        done += piece;
    }
    return done;
}

int block_read_failure(pcap_t* handle, int error)
{
    format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, error, "error reading dump file");
    return -1;
}

int block_captured_bytes_failure(pcap_t* handle, const read_block& block, uint32_t wanted, size_t got)
{
    if (block.error != 0)
        return block_read_failure(handle, block.error);
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "truncated dump file; tried to read %u captured bytes, only got %zu",
             wanted, got);
    return -1;
}

// The record header's fields, scaled and with the lengths in their places.
void decode_record_header(pcap_t* handle, const pcap_file_private* state, const uint8_t* raw,
                          pcap_packet_header* header)
{
    uint32_t fields[4];
    memcpy(fields, raw, sizeof fields);
    if (handle->swapped)
        for (uint32_t& field : fields)
            field = swap32(field);
    header->seconds = fields[0];
    header->subseconds = fields[1];
    uint32_t caplen = fields[2];
    uint32_t len = fields[3];

    if (state->scaling == SCALE_MICRO_TO_NANO)
        header->subseconds *= 1000;
    else if (state->scaling == SCALE_NANO_TO_MICRO)
        header->subseconds /= 1000;

    if (state->length_swap_mode == LENGTHS_ALWAYS_SWAPPED ||
        (state->length_swap_mode == LENGTHS_SWAPPED_WHEN_ORIGINAL_SMALLER && len < caplen)) {
        uint32_t kept = caplen;
        caplen = len;
        len = kept;
    }
    header->captured_length = caplen;
    header->original_length = len;
}

// 0 when the captured length is acceptable, -1 with the error text.
int check_captured_length(pcap_t* handle, uint32_t caplen)
{
    if (caplen <= uint32_t{COMMON_MAX_SNAPLEN})
        return 0;
    const uint32_t snapshot = static_cast<uint32_t>(handle->snapshot);
    const uint32_t maximum = static_cast<uint32_t>(max_snaplen_for_link_type(handle->link_type));
    if (caplen <= maximum)
        return 0;
    if (caplen > snapshot)
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "invalid packet capture length %u, bigger than snaplen of %d",
                 caplen, handle->snapshot);
    else
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "invalid packet capture length %u, bigger than maximum of %u",
                 caplen, maximum);
    return -1;
}

int pcap_next_block_record(pcap_t* handle, pcap_packet_header* header, uint8_t** bytes)
{
    pcap_file_private* state = handle_private<pcap_file_private>(handle);
    read_block& block = state->block;
    const size_t header_length = state->record_header_length;

    size_t have = fill_block(block, header_length);
    if (have < header_length) {
        if (block.broken)
            return PCAP_ERROR_BREAK;
        if (block.error != 0)
            return block_read_failure(handle, block.error);
        if (have == 0)
            return 0;
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "truncated dump file; tried to read %zu header bytes, only got %zu",
                 header_length, have);
        block.start = block.end;
        return -1;
    }
    decode_record_header(handle, state, block.data + block.start, header);
    const uint32_t caplen = header->captured_length;
    if (check_captured_length(handle, caplen) < 0)
        return -1;

    const uint32_t snapshot = static_cast<uint32_t>(handle->snapshot);
    if (caplen > snapshot) {
        // A waiting read has the whole record come in first, so that a break
        // leaves it unread.
        if (block.wakeup != -1 && fill_block(block, header_length + caplen) < header_length + caplen && block.broken)
            return PCAP_ERROR_BREAK;
        // Longer than the file's header allows: the snapshot's worth goes to
        // the side buffer and the rest is skipped.
        block.start += header_length;
        if (handle->buffer_size < snapshot && !grow_read_buffer(handle, snapshot))
            return -1;
        size_t got = take_from_block(block, handle->buffer, snapshot);
        if (got != snapshot)
            return block_captured_bytes_failure(handle, block, snapshot, got);
        got += take_from_block(block, nullptr, caplen - snapshot);
        if (got != caplen)
            return block_captured_bytes_failure(handle, block, caplen, got);
        header->captured_length = snapshot;
        *bytes = handle->buffer;
        handle->stored_record = nullptr;
    } else {
        have = fill_block(block, header_length + caplen);
        if (have < header_length + caplen) {
            if (block.broken)
                return PCAP_ERROR_BREAK;
            block.start = block.end;
            return block_captured_bytes_failure(handle, block, caplen, have - header_length);
        }
        // The fix-ups may rewrite the record in place: the block is ours.
        *bytes = block.data + block.start + header_length;
        handle->stored_record = header_length == 16 ? block.data + block.start : nullptr;
        block.start += header_length + caplen;
    }
    fix_pseudo_header(handle->link_type, handle->swapped, header, *bytes);
    return 1;
}

void pcap_file_block_cleanup(pcap_t* handle)
{
    pcap_file_private* state = handle_private<pcap_file_private>(handle);
    free(state->block.data);
    state->block = {};
    pcap_file_cleanup(handle);
}

int pcap_next_record(pcap_t* handle, pcap_packet_header* header, uint8_t** bytes)
{
    pcap_file_private* state = handle_private<pcap_file_private>(handle);
    FILE* stream = handle->savefile;

    uint8_t raw[24];
    size_t got = read_bytes(stream, raw, state->record_header_length);
    if (got != state->record_header_length) {
        if (got == 0 && !ferror(stream))
            return 0;
        if (ferror(stream)) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "error reading dump file");
            return -1;
        }
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "truncated dump file; tried to read %zu header bytes, only got %zu",
                 state->record_header_length, got);
        return -1;
    }
    decode_record_header(handle, state, raw, header);
    const uint32_t caplen = header->captured_length;
    if (check_captured_length(handle, caplen) < 0)
        return -1;

    const uint32_t snapshot = static_cast<uint32_t>(handle->snapshot);
    if (caplen > snapshot) {
        // The file's records are longer than its header says: keep the
        // snapshot's worth and skip the rest.
        if (handle->buffer_size < caplen && !grow_read_buffer(handle, snapshot))
            return -1;
        got = read_bytes(stream, handle->buffer, snapshot);
        if (got != snapshot)
            return captured_bytes_failure(handle, snapshot, got);
        size_t total = got;
        uint8_t discard[discard_chunk];
        for (uint32_t left = caplen - snapshot; left > 0;) {
            size_t piece = left < discard_chunk ? left : discard_chunk;
            got = read_bytes(stream, discard, piece);
            total += got;
            if (got != piece)
                return captured_bytes_failure(handle, caplen, total);
            left -= static_cast<uint32_t>(piece);
        }
        header->captured_length = snapshot;
    } else {
        if (handle->buffer_size < caplen) {
            uint64_t size = 1;
            while (size < caplen)
                size <<= 1;
            if (size > snapshot)
                size = snapshot;
            if (!grow_read_buffer(handle, static_cast<uint32_t>(size)))
                return -1;
        }
        got = read_bytes(stream, handle->buffer, caplen);
        if (got != caplen)
            return captured_bytes_failure(handle, caplen, got);
    }
    *bytes = handle->buffer;
    fix_pseudo_header(handle->link_type, handle->swapped, header, handle->buffer);
    return 1;
}

} // namespace

pcap_t* probe_pcap_header(uint32_t magic, header_source& source, unsigned precision, char* errbuf, int* failed)
{
    bool swapped = false;
    switch (magic) {
    case PCAP_MAGIC_MICRO:
    case PCAP_MAGIC_NANO:
    case PCAP_MAGIC_MICRO_LONG_RECORDS:
        break;
    default:
        magic = swap32(magic);
        if (magic != PCAP_MAGIC_MICRO && magic != PCAP_MAGIC_NANO && magic != PCAP_MAGIC_MICRO_LONG_RECORDS)
            return nullptr;
        swapped = true;
    }

    uint8_t raw[20];
    size_t got = read_header_bytes(source, raw, sizeof raw);
    *failed = 1;
    if (got != sizeof raw) {
        if (source.error != 0)
            format_errno_message(errbuf, PCAP_ERRBUF_SIZE, source.error, "error reading dump file");
        else
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "truncated dump file; tried to read %zu file header bytes, only got %zu",
                     size_t(24), got);
        return nullptr;
    }
    uint16_t major, minor;
    uint32_t snaplen, linktype_field;
    memcpy(&major, raw + 0, 2);
    memcpy(&minor, raw + 2, 2);
    memcpy(&snaplen, raw + 12, 4);
    memcpy(&linktype_field, raw + 16, 4);
    if (swapped) {
        major = swap16(major);
        minor = swap16(minor);
        snaplen = swap32(snaplen);
        linktype_field = swap32(linktype_field);
    }

    if (major < 2) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "archaic pcap savefile format");
        return nullptr;
    }
    if (!((major == 2 && minor <= 4) || (major == 543 && minor == 0))) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "unsupported pcap savefile version %u.%u", major, minor);
        return nullptr;
    }
    if (linktype_field & 0x03FF0000) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "savefile linktype reserved field not zero (0x%08x)",
                 linktype_field & 0x03FF0000);
        return nullptr;
    }

    pcap_t* handle = allocate_savefile_handle(errbuf, handle_size_with<pcap_file_private>(),
                                              handle_private_offset<pcap_file_private>());
    if (handle == nullptr)
        return nullptr;
    pcap_file_private* state = handle_private<pcap_file_private>(handle);
    handle->swapped = swapped;
    handle->version_major = major;
    handle->version_minor = minor;
    handle->link_type = file_linktype_to_dlt(static_cast<int>(linktype_field & 0xFFFF));
    handle->link_type_extension = linktype_field & 0xFFFF0000;
    handle->snapshot = snaplen_or_link_maximum(handle->link_type, snaplen);
    handle->next_packet_op = pcap_next_record;
    handle->tstamp_precision = static_cast<int32_t>(precision);
    handle->cleanup_op = pcap_file_cleanup;

    switch (precision) {
    case PCAP_TSTAMP_PRECISION_MICRO:
        state->scaling = magic == PCAP_MAGIC_NANO ? SCALE_NANO_TO_MICRO : SCALE_NONE;
        break;
    case PCAP_TSTAMP_PRECISION_NANO:
        state->scaling = magic == PCAP_MAGIC_NANO ? SCALE_NONE : SCALE_MICRO_TO_NANO;
        break;
    default:
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "unknown time stamp resolution %u", precision);
        pcap_close(handle);
        return nullptr;
    }

    if (major == 543 || minor <= 2)
        state->length_swap_mode = LENGTHS_ALWAYS_SWAPPED;
    else if (minor == 3)
        state->length_swap_mode = LENGTHS_SWAPPED_WHEN_ORIGINAL_SMALLER;
    else
        state->length_swap_mode = LENGTHS_AS_THEY_ARE;

    state->record_header_length = 16;
    if (magic == PCAP_MAGIC_MICRO_LONG_RECORDS) {
        state->record_header_length = 24;
        if (handle->link_type == DLT_EN10MB)
            handle->snapshot = handle->snapshot > INT_MAX - 14 ? INT_MAX : handle->snapshot + 14;
    }

    handle->buffer_size = handle->snapshot < 2048 ? static_cast<uint32_t>(handle->snapshot) : 2048;
    handle->buffer = static_cast<uint8_t*>(malloc(handle->buffer_size));
    if (handle->buffer == nullptr) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "out of memory");
        pcap_close(handle);
        return nullptr;
    }
    if (use_read_block(handle, source.stream, &state->block, true, source.waits)) {
        handle->next_packet_op = pcap_next_block_record;
        handle->cleanup_op = pcap_file_block_cleanup;
    }
    *failed = 0;
    return handle;
}
