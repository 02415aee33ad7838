// The context every dissector receives, with the output buffer its text
// waits in. The appenders write into it inline, so they stand on this alone.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "capture/pcap.h"

struct dissect_context;

constexpr uintptr_t no_declared_end = UINTPTR_MAX;

enum class unwind_reason : uint8_t {
    cut,         // bytes within every declared end were not captured
    carrier_end, // a read crossed the end of a carrier that holds only part of what it carries
    malformed,   // a read passed a declared end
    too_deep,    // packet data nested printers past the bound
};

struct pdu_span;
struct carrier_claim;
// A link printer dissects the frame and answers the length of its link
// header, which -x, -X and -A given once leave out of the dump.
using link_printer = uint32_t (*)(dissect_context* ctx, pdu_span frame);

// One saved pair of bounds; owns `buffer` when it is not null.
struct buffer_stack_entry {
    uint8_t* buffer;
    const uint8_t* saved_start;
    const uint8_t* saved_end;
    uintptr_t saved_declared_end;
    buffer_stack_entry* next;
};

// Where flushed text goes: false when the bytes could not be written, with
// errno ECANCELED when a stop gave up a write that waited for its reader.
using output_sink = bool (*)(void* argument, const char* text, size_t length);

// The text a context prints waits here until the buffer fills, a packet ends
// in line mode, or flush_output; then it goes to the sink in one piece.
constexpr size_t output_buffer_size = 64 * 1024;
struct output_buffer {
    size_t used; // an offset, so that a context stays a plain copyable value
    output_sink sink;
    void* sink_argument;
    int32_t line_mode; // written out after every packet (-l, a terminal)
    int32_t failed;    // a write failed: the run is ending with status 14
    char data[output_buffer_size];
};

// The option counters, one count per use of the option. dissect_packet
// saves them before each packet and puts them back after it, so a printer
// that lowers one for a nested frame never leaves it lowered.
struct dissect_options {
    int32_t asdot_notation;        // -b
    int32_t print_link_header;     // -e
    int32_t local_names_only;      // -f
    int32_t no_checksum_verify;    // -K
    int32_t no_name_lookup;        // -n
    int32_t short_host_names;      // -N
    int32_t quiet;                 // -q
    int32_t absolute_tcp_seq;      // -S
    int32_t timestamp_mode;        // -t count
    int32_t undecoded_nfs_handles; // -u
    int32_t verbose;               // -v
    int32_t hex_dump;              // -x
    int32_t hex_ascii_dump;        // -X
    int32_t ascii_dump;            // -A
    int32_t mesh_header_detect;    // -H
};

struct dissect_context {
    dissect_options options;

    const char* protocol_name;
    // Where a truncation lands: set by run_armed (dissect_packet arms one for
    // each packet), null when none is armed.
    sigjmp_buf* truncation_jump;
    void* packet_pool;

    int32_t print_packet_number;
    int32_t suppress_default_print;
    int32_t timestamp_precision;
    const char* program_name;
    const char* esp_spec_text;
    const char* tcp_md5_text;
    int32_t packet_type;
    int32_t snapshot_length;

    const uint8_t* packet_start;
    // Reads stop here: the end of the captured bytes, or a declared end that
    // comes before it.
    const uint8_t* snapshot_end;
    // The innermost end a header declares (the frame's wire length, a
    // datagram's or a message's length), as an address that may lie past the
    // buffer, so it is never formed as a pointer; no_declared_end inside a
    // carrier that holds only part of what it carries. A read past it is a
    // malformed PDU; one short of it that passes snapshot_end is cut by the
    // capture.
    uintptr_t declared_end;
    buffer_stack_entry* buffer_stack;

    link_printer link_print;
    void (*default_print)(dissect_context* ctx, const uint8_t* bytes, uint32_t length);
    int (*print)(dissect_context* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
    void (*error)(dissect_context* ctx, int status, const char* format, ...)
        __attribute__((format(printf, 3, 4), noreturn));
    void (*warning)(dissect_context* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Re-entries through packet data in the current packet.
    int32_t nesting_depth;
    // Carriers holding only part of what they carry that the reads are in,
    // and where the nearest of them ends (an address, only compared; valid
    // while there is one).
    int32_t partial_carriers;
    uintptr_t carrier_end;
    // The bytes at hand reached the nearest one's end when it was entered:
    // only then is a marker inside it no cut of the capture's, for the
    // checks' excused_marks.
    bool carrier_reached;
    // Payloads read to their end inside such a carrier (pdu_span::held).
    uint32_t held_payloads;
    // Told what the program says of each such carrier as it enters it, for
    // the checks to confirm from the bytes; null in the program.
    void (*carrier_claimed)(dissect_context* ctx, const carrier_claim& claim, const pdu_span& carried);
    // Why the last unwind ended the packet.
    unwind_reason unwound_by;
    // Where the link layer's payload starts, noted as it is handed on
    // (note_link_payload), so that a packet a carrier's end cuts is dumped
    // from there as one that ends well; null where none was handed on.
    const uint8_t* link_payload;
#ifndef NDEBUG
    // A row's adapter handed a payload on (print_pdu): the link layer's was,
    // so it was noted. Kept only where assertions check it.
    bool payload_handed_on;
#endif
    // The truncation markers this packet printed, and those of them printed
    // where a record captured whole may still be cut: inside a carrier that
    // holds only part of what it carries, or past the nesting bound. The
    // checks' counters: a printer asks marker_printed_by instead.
    uint32_t marks;
    uint32_t excused_marks;
    // A marker was printed since marker_printed_by last asked.
    bool marker_printed;

    output_buffer output;
};
