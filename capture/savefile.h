// Services shared by the capture-file readers and writer.
#pragma once

#include "capture/handle.h"

// A probe answers a handle when the file is of its format; none with *failed
// clear when it is not, none with *failed set when it is but cannot be read.
using savefile_probe = pcap_t* (*)(uint32_t magic, FILE* stream, unsigned precision, char* errbuf, int* failed);

pcap_t* probe_pcap_header(uint32_t magic, FILE* stream, unsigned precision, char* errbuf, int* failed);
pcap_t* probe_pcapng_header(uint32_t magic, FILE* stream, unsigned precision, char* errbuf, int* failed);

// allocate_handle for a capture file, microsecond precision until the probe
// says otherwise.
pcap_t* allocate_savefile_handle(char* errbuf, size_t total_size, size_t private_offset);
void pcap_file_cleanup(pcap_t* handle);

int dlt_to_file_linktype(int link_type);
int file_linktype_to_dlt(int file_code);
// Inline: the reader checks every record against it.
inline int max_snaplen_for_link_type(int link_type)
{
    switch (link_type) {
    case DLT_DBUS:
        return 134217728;
    case DLT_USBPCAP:
        return 1048576;
    case DLT_EBHSCR:
        return 8388608;
    }
    return 262144;
}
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

// 1, or 0 with "out of memory" in errbuf.
int grow_read_buffer(pcap_t* handle, uint32_t new_size);

void fix_pseudo_header(int link_type, int swapped, pcap_packet_header* header, uint8_t* bytes);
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

// fread in full; the count read, with the stream's error flag telling a read
// error from an early end.
inline size_t read_bytes(FILE* stream, void* destination, size_t n)
{
    return n == 0 ? 0 : fread_unlocked(destination, 1, n, stream);
}
