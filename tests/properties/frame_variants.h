// The frames the dissector tests dissect, read back from their frame log as
// whole records, and the malformed and grown variants of them that
// dissect_properties checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/frames.h"

namespace properties
{

using frames::bytes;

struct seed {
    std::string test; // the first test that dissected it
    int link_type;
    bytes frame;
    size_t payload_at; // the logged payload's first byte; 0 for a whole frame
    bool vary;         // malformed variants are made of it (see read_frame_log)
};

// Every distinct frame of the log, in the log's order. A whole frame keeps its
// link type; a payload handed straight to a printer is wrapped in the
// Ethernet, IP, UDP or TCP headers that reach that printer (and for some also
// quoted by an ICMP error), chosen by the protocol name the printer left, and
// a payload of another printer is left out. Only tests whose name contains
// `match` are read. With varied_per_test above 0, a test's frames past that
// many get no malformed variants. False, with `error` set, when the log
// cannot be read.
bool read_frame_log(const std::string& path, const std::string& match, size_t varied_per_test, std::vector<seed>* seeds,
                    std::string* error);

// Whether the file starts as a classic pcap file does (either byte order,
// micro- or nanosecond time stamps).
bool is_pcap_file(const std::string& path);

// The records of a classic pcap file, in the file's order, each a whole frame
// of the file's link type: its captured bytes, whatever length the record
// gives on the wire. A record's test is "NAME#N", N its number in the file
// from 1. Only the records `keep` keeps are added, so that a large capture
// need not be held. False, with `error` set, when the file cannot be read.
using keep_record = bool (*)(const seed& s, void* state);
bool read_pcap_file(const std::string& path, keep_record keep, void* state, std::vector<seed>* seeds,
                    std::string* error);

// Where the IP datagram a frame's link header hands on lies, and the UDP
// datagram in it, if any.
struct ip_layout {
    int version;
    size_t ip_at;
    size_t ip_end; // as its length declares, within the frame
    bool fragment;
    size_t udp_at; // 0 when it carries no whole UDP header
    size_t udp_length;
    size_t transport_at = 0; // the header after IP's own ones
    int protocol = -1;       // what that header is
};
std::optional<ip_layout> locate_ip(int link_type, const bytes& frame);
// Whether the IP datagram the frame's link header hands on, or its 802.3
// payload, declares more bytes than the frame holds.
bool declares_past_frame(int link_type, const bytes& frame);

enum class variant_kind : uint8_t {
    whole,             // the frame as the test dissected it
    mutant,            // one byte changed: `at` to `value`
    cut_with_datagram, // cut to `at` bytes, IP and UDP lengths lowered to match
    udp_length_cut,    // UDP length lowered to `value`, the IP length left
    udp_trailer,       // trailer `value` after the UDP datagram, inside IP
    ip_trailer,        // trailer `value` after the IP datagram, in the frame
    length_lowered,    // the length field at `at` lowered to `value`
    segment_cut,       // as length_lowered, the TCP segment ending with it
    capture_cut,       // captured to `at` bytes, the wire length kept
};

struct variant {
    variant_kind kind;
    uint32_t at = 0;
    uint32_t value = 0;
};

const char* kind_name(variant_kind kind);
std::string describe(const variant& v);

// The bytes appended by the trailer variants; `value` indexes them.
const std::vector<bytes>& trailers();

// The malformed variants of a frame other than mutants (which the caller
// makes in place): each message cut together with its UDP and IP datagram,
// and the UDP length lowered alone.
std::vector<variant> datagram_cuts(const ip_layout& ip);
// The grown variants: each trailer after the IP datagram, and after the UDP
// datagram where the two end together.
std::vector<variant> grown(const ip_layout& ip);

// The frame of a variant other than whole or mutant.
bytes make_variant(const bytes& frame, const ip_layout& ip, const variant& v);

// Sets the UDP or TCP checksum (and the IPv4 header's) again after bytes of
// the frame changed, so that only the changed bytes tell it from one sent so.
void fix_checksums(bytes& frame, const ip_layout& ip);
// Ends the IP datagram, and the UDP datagram with it, at `end`.
void set_datagram_end(bytes& frame, ip_layout& ip, size_t end);
// Where the transport's payload starts: after the UDP or TCP header, else at
// the transport header; 0 when the datagram carries nothing whole.
size_t transport_payload_at(const bytes& frame, const ip_layout& ip);

} // namespace properties
