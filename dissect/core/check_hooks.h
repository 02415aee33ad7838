// What the program tells the checks: the ranges spans and bare pointers
// read and the items spans are cut into, and what each carrier holding only
// part of what it carries claims to be (the context's carrier_claimed is
// handed the claim).
// The program's own output never depends on any of it.
#pragma once

#include <cstdint>

// For the checks, in builds with assertions only: told every range a span
// is asked to read within its own end (whether or not the capture holds it),
// every item a span is cut into and every PDU narrowed to its own length
// (whose end holds only while its printer runs), so that a read past an
// item's own end is seen whatever the printer shows. Null in the program;
// compiled out of optimised builds, where spans cost nothing more for it.
enum class span_event : uint8_t { read, cut, narrowed };
using span_event_hook = void (*)(span_event event, const uint8_t* span, uint64_t offset, uint64_t n);
#ifndef NDEBUG
inline span_event_hook span_events = nullptr;
#endif
inline void note_span_event([[maybe_unused]] span_event event, [[maybe_unused]] const uint8_t* span,
                            [[maybe_unused]] uint64_t offset, [[maybe_unused]] uint64_t n)
{
#ifndef NDEBUG
    if (span_events != nullptr) [[unlikely]]
        span_events(event, span, offset, n);
#endif
}

// Likewise told every read of packet bytes through a bare pointer (the
// loads and fetchers of fields.h, the address texts), which no span vouches
// for, so that one past the end of an item a span cut is seen too; in
// optimised builds a load stays a load.
using pointer_read_hook = void (*)(const uint8_t* p, uint64_t n);
#ifndef NDEBUG
inline pointer_read_hook pointer_reads = nullptr;
#endif
inline void note_pointer_read([[maybe_unused]] const uint8_t* p, [[maybe_unused]] uint64_t n)
{
#ifndef NDEBUG
    if (pointer_reads != nullptr) [[unlikely]]
        pointer_reads(p, n);
#endif
}

// The carriers that hold only part of what they carry, and where the header
// of each lies (`header`), in the datagram of the IP header at `ip`.
enum class carrier_kind : uint8_t {
    tcp_segment,         // header: the TCP header
    ipv4_first_fragment, // header: the IPv4 header, offset 0 and more to come
    // header: its Fragment header (offset 0, more to come), or the IPv6 header
    // where only the datagram is known, the carried bytes following the last
    // header the datagram's walk passed
    ipv6_first_fragment,
    icmp_error_quote,  // header: the ICMP error, whose quote follows its 8 bytes
    icmp6_error_quote, // header: the ICMPv6 error, likewise
    sctp_data_piece,   // header: a DATA chunk without both B and E
    // header: the OpenFlow message; ip null, as it lies in a TCP segment
    openflow_frame,
};
struct carrier_claim {
    carrier_kind kind;
    const uint8_t* ip = nullptr;
    const uint8_t* header = nullptr;
};
