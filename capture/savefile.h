// Services shared by the capture-file readers and writer.
#pragma once

#include "capture/handle.h"

// Where the headers of a file being opened come from. A stream that `waits`
// (a pipe, a FIFO or a terminal that stdio reads unbuffered) is read by its
// descriptor, each read after a wait in poll beside the open's wake-up, so
// that pcap_break_open ends the wait and a non-blocking descriptor waits for
// its header as a blocking one does; its reader may later take the
// descriptor over (use_read_block). Other streams are read through stdio.
struct header_source {
    FILE* stream;
    bool waits;
    int error;   // errno of a failed read, 0 when none
    bool broken; // pcap_break_open ended a wait
};

// fread in full; the count read, short at the end of the file, on a read
// error (source.error) or when a break ended a wait (source.broken).
size_t read_header_bytes(header_source& source, void* destination, size_t n);

// A probe answers a handle when the file is of its format; none with *failed
// clear when it is not, none with *failed set when it is but cannot be read.
using savefile_probe = pcap_t* (*)(uint32_t magic, header_source& source, unsigned precision, char* errbuf,
                                   int* failed);

pcap_t* probe_pcap_header(uint32_t magic, header_source& source, unsigned precision, char* errbuf, int* failed);
pcap_t* probe_pcapng_header(uint32_t magic, header_source& source, unsigned precision, char* errbuf, int* failed);

// allocate_handle for a capture file, microsecond precision until the probe
// says otherwise.
pcap_t* allocate_savefile_handle(char* errbuf, size_t total_size, size_t private_offset);
void pcap_file_cleanup(pcap_t* handle);

int dlt_to_file_linktype(int link_type);
int file_linktype_to_dlt(int file_code);
// The largest record most link types allow; no link type allows less.
constexpr int COMMON_MAX_SNAPLEN = 262144;
int max_snaplen_for_link_type(int link_type);
int snaplen_or_link_maximum(int link_type, uint32_t file_snapshot);

constexpr uint32_t PCAP_MAGIC_MICRO = 0xA1B2C3D4;
constexpr uint32_t PCAP_MAGIC_NANO = 0xA1B23C4D;
// Microsecond stamps and 24-byte record headers.
constexpr uint32_t PCAP_MAGIC_MICRO_LONG_RECORDS = 0xA1B2CD34;

// The writer copies records that are stored exactly as it would write them
// and lie one after another in the reader's memory as one span. The reader
// offers each record's stored form while its callback runs (null: none) and
// has the span written before it reuses that memory or returns.
void offer_stored_record(const uint8_t* record);
void write_pending_records();

// False with "out of memory" in errbuf.
bool grow_read_buffer(pcap_t* handle, uint32_t new_size);

void fix_pseudo_header_fields(int link_type, int swapped, pcap_packet_header* header, uint8_t* bytes);

// Most records need no fix-up: only a swapped file's and the mapped USB
// link type's.
inline void fix_pseudo_header(int link_type, int swapped, pcap_packet_header* header, uint8_t* bytes)
{
    if (swapped || link_type == DLT_USB_LINUX_MMAPPED)
        fix_pseudo_header_fields(link_type, swapped, header, bytes);
}
uint32_t usb_iso_original_length(const pcap_packet_header* header, const uint8_t* bytes);
uint32_t saturating_add_u32(uint32_t a, uint32_t b);

inline uint16_t swap16(uint16_t value)
{
    return __builtin_bswap16(value);
}
inline uint32_t swap32(uint32_t value)
{
    return __builtin_bswap32(value);
}
inline uint64_t swap64(uint64_t value)
{
    return __builtin_bswap64(value);
}

// A descriptor read a block at a time, records handed out where they lie in
// the block. A pipe, a FIFO or a terminal is read the same way, but each read
// first waits in poll beside the handle's wake-up descriptor, so that a break
// ends the wait however close before the read it came; the bytes of a record
// that has only partly arrived stay in the block for the next read.
struct read_block {
    uint8_t* data; // null: the stream is read through stdio
    size_t size;
    size_t start; // first unread byte
    size_t end;   // end of the bytes read
    int fd;
    int error;   // errno of a failed read, 0 when none
    int wakeup;  // -1: reads never wait for a break
    bool broken; // a break ended the last wait
    // The handle's, looked at while waiting.
    const volatile sig_atomic_t* break_loop;
};

constexpr size_t read_block_size = 256 * 1024;

// Reads the stream in blocks from where stdio's reading has got to: a regular
// file when `regular` is set, a stream the probe was told `waits` for when
// `waits` is set. False when it stays with stdio.
bool use_read_block(pcap_t* handle, FILE* stream, read_block* block, bool regular, bool waits);

// Makes at least `wanted` unread bytes lie together in the block, moving
// what is unread to its front and growing it for a record longer than it. The
// count available: less than asked at the end of the file, on a read error
// (block.error) or when a break ended a wait (block.broken).
size_t refill_block(read_block& block, size_t wanted);

// Most records lie whole in the block already.
inline size_t fill_block(read_block& block, size_t wanted)
{
    size_t have = block.end - block.start;
    return have >= wanted ? have : refill_block(block, wanted);
}

// fread in full; the count read, with the stream's error flag telling a read
// error from an early end.
inline size_t read_bytes(FILE* stream, void* destination, size_t n)
{
    return n == 0 ? 0 : fread_unlocked(destination, 1, n, stream);
}
