// The capture-file readers on arbitrary files read from memory: the input is
// the file. It is read at both time-stamp precisions, once through the
// capture loop (with a filter installed when one compiles for the file's link
// type, and every packet written out again as a pcap file that is then read
// back and, for a pcap file, compared) and once packet by packet.
#include "capture/filter/filter.h"
#include "capture/pcap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{

struct totals {
    uint64_t packets;
    uint64_t sum;
};

void check_error_text(const char* text, size_t size)
{
    if (strnlen(text, size) >= size)
        __builtin_trap();
}

// Reads every captured byte so that a short buffer shows.
void touch(totals* t, const pcap_packet_header* header, const uint8_t* bytes)
{
    ++t->packets;
    for (uint32_t i = 0; i < header->captured_length; ++i)
        t->sum += bytes[i];
}

void count_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    touch(static_cast<totals*>(user), header, bytes);
}

struct record {
    pcap_packet_header header;
    std::vector<uint8_t> bytes;
    bool operator==(const record& other) const
    {
        return header.seconds == other.header.seconds && header.subseconds == other.header.subseconds &&
               header.captured_length == other.header.captured_length &&
               header.original_length == other.header.original_length && bytes == other.bytes;
    }
};

struct writer {
    totals t;
    pcap_dump_file* out;
    std::vector<record> records;
};

void keep_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    static_cast<std::vector<record>*>(user)->push_back(
        {*header, std::vector<uint8_t>(bytes, bytes + header->captured_length)});
}

void write_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    auto* w = static_cast<writer*>(user);
    touch(&w->t, header, bytes);
    pcap_dump(w->out, header, bytes);
    keep_packet(&w->records, header, bytes);
}

FILE* memory_stream(const uint8_t* data, size_t size)
{
    // fmemopen refuses an empty buffer; a file of one byte ends as early.
    static uint8_t empty;
    return size == 0 ? fmemopen(&empty, 0 + 1, "rb") : fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

pcap_t* open_memory(const uint8_t* data, size_t size, unsigned precision)
{
    FILE* stream = memory_stream(data, size);
    if (stream == nullptr)
        return nullptr;
    char errbuf[PCAP_ERRBUF_SIZE];
    errbuf[0] = '\0';
    pcap_t* handle = pcap_open_savefile_stream_with_tstamp_precision(stream, precision, errbuf);
    if (handle == nullptr) {
        check_error_text(errbuf, sizeof errbuf);
        fclose(stream);
    }
    return handle;
}

void describe(pcap_t* handle)
{
    int link_type = pcap_datalink(handle);
    volatile size_t sink = 0;
    const char* name = pcap_datalink_name(link_type);
    if (name != nullptr)
        sink = sink + strlen(name);
    sink = sink + strlen(pcap_datalink_description_or_number(link_type));
    for (int value :
         {pcap_snapshot(handle), pcap_is_swapped(handle), pcap_major_version(handle), pcap_minor_version(handle)})
        sink = sink + static_cast<size_t>(value);
}

// The loop with a filter, every packet written to memory, then the written
// file read back. A pcap file comes back exactly as it was read (a pcapng
// file may not: its interfaces can have other snapshot lengths, and its time
// stamps need not fit the pcap record).
void read_by_loop(pcap_t* handle, bool pcap_format)
{
    filter_program program{0, nullptr};
    if (pcap_compile(handle, &program, "ip or ip6 or arp or len > 60", 1, 0) == 0) {
        if (pcap_setfilter(handle, &program) != 0)
            __builtin_trap(); // the compiler's own program must install
        pcap_freecode(&program);
    }
    char* written = nullptr;
    size_t written_size = 0;
    FILE* memory = open_memstream(&written, &written_size);
    if (memory == nullptr)
        return;
    writer w{{0, 0}, pcap_dump_open_stream(handle, memory), {}};
    if (w.out == nullptr) {
        fclose(memory);
        free(written);
        pcap_loop(handle, -1, count_packet, &w.t);
        check_error_text(pcap_error_text(handle), PCAP_ERRBUF_SIZE);
        return;
    }
    pcap_loop(handle, -1, write_packet, &w);
    check_error_text(pcap_error_text(handle), PCAP_ERRBUF_SIZE);
    pcap_dump_close(w.out);

    pcap_t* again = open_memory(reinterpret_cast<const uint8_t*>(written), written_size,
                                static_cast<unsigned>(pcap_get_tstamp_precision(handle)));
    if (again == nullptr) {
        fprintf(stderr, "the written file does not open\n");
        __builtin_trap();
    }
    std::vector<record> reread;
    const int status = pcap_loop(again, -1, keep_packet, &reread);
    pcap_close(again);
    free(written);
    if (pcap_format && (status != 0 || !(reread == w.records))) {
        fprintf(stderr, "read back %zu packets (status %d) of %zu written\n", reread.size(), status, w.records.size());
        __builtin_trap();
    }
}

void read_one_by_one(pcap_t* handle)
{
    totals t{0, 0};
    for (;;) {
        pcap_packet_header* header;
        const uint8_t* bytes;
        int status = pcap_fetch_packet(handle, &header, &bytes);
        if (status != 1)
            break;
        touch(&t, header, bytes);
    }
    check_error_text(pcap_error_text(handle), PCAP_ERRBUF_SIZE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t magic = 0;
    if (size >= 4)
        memcpy(&magic, data, 4);
    const bool pcap_format = magic != 0x0A0D0D0A;
    for (unsigned precision : {PCAP_TSTAMP_PRECISION_MICRO, PCAP_TSTAMP_PRECISION_NANO}) {
        pcap_t* handle = open_memory(data, size, precision);
        if (handle == nullptr)
            continue;
        describe(handle);
        if (precision == PCAP_TSTAMP_PRECISION_MICRO)
            read_by_loop(handle, pcap_format);
        else
            read_one_by_one(handle);
        pcap_close(handle);
    }
    return 0;
}
