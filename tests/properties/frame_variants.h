// The frames the dissector tests dissect, read back from their frame log as
// whole records, and the malformed and grown variants of them that
// dissect_properties checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dissect/core/span.h"
#include "tests/support/frames.h"

namespace properties
{

using frames::bytes;

struct seed {
    std::string test; // the first test that dissected it
    int link_type;
    bytes frame;
    size_t payload_at;   // the logged payload's first byte; 0 for a whole frame
    bool vary;           // malformed variants are made of it (see read_frame_log)
    int packet_type = 0; // the -T type it is dissected with, 0 for none
};

// The protocol name that dissecting the frame at -n (with `verbose` -v and
// the -T type `packet_type`, 0 for none) leaves in the context.
using name_left_by = std::string (*)(int link_type, const bytes& frame, int verbose, int packet_type);
// The protocol name that `print`, handed the payload at -n (with `verbose`
// -v), leaves in the context.
using name_printed_by = std::string (*)(void (*print)(dissect_context* ctx, pdu_span payload), const bytes& payload,
                                        int verbose);

struct frame_log_options {
    std::string match;          // only tests whose name contains it are read
    size_t varied_per_test = 0; // a test's frames past that many get no malformed variants (0: all)
    // Of a test's payloads handed straight to a printer, an even sample of
    // that many gets malformed variants (0: all).
    size_t calls_varied_per_test = 0;
    name_left_by name_left = nullptr;
    name_printed_by name_printed = nullptr;
};

// Every distinct frame of the log, in the log's order. A whole frame keeps its
// link type. A payload handed straight to a printer is wrapped in the frame
// that some row of the demultiplexers' tables (link types, ethertypes, LLC
// SAPs and Cisco's SNAP PIDs, PPP protocols, IP protocols, IPv6 headers, UDP
// and TCP ports, TCP options; and frame relay's Q.933) hands it in: the
// first, fewest headers first, whose dissection leaves the protocol name the
// printer left, every other one over IPv6 where IPv4 and IPv6 both reach it;
// some are also quoted by an ICMP error. Past those, a row of SCTP's payloads
// (whose printer's name SCTP puts back after it, so the row's printer on the
// payload must leave the name) and a row a -T type alone reaches, its seed
// keeping the type. A payload no row reaches is left
// out, counted in `unreached` by its name. False, with `error` set, when the
// log cannot be read.
bool read_frame_log(const std::string& path, const frame_log_options& o, std::vector<seed>* seeds,
                    std::map<std::string, size_t>* unreached, std::string* error);

// Whether the capture library opens the file as a capture (pcap or pcapng).
bool is_capture_file(const std::string& path);

// The records of a capture file, in the file's order, each a whole frame of
// the file's link type (as the program numbers it, so raw IP written as 101
// is 12): its captured bytes, whatever length the record gives on the wire.
// A record's test is "NAME#N", N its number in the file from 1. Only the
// records `keep` keeps are added, so that a large capture need not be held.
// False, with `error` set, when the file cannot be opened as a capture; a
// file whose end is cut gives the records before the cut, and `error` says
// where it stopped.
using keep_record = bool (*)(const seed& s, void* state);
bool read_capture_file(const std::string& path, keep_record keep, void* state, std::vector<seed>* seeds,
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
    size_t transport_at = 0; // the header after IP's own ones and AH's
    int protocol = -1;       // what that header is
    // What a fragment of it would carry starts here: after the IPv4 header,
    // or after the IPv6 header and the Hop-by-Hop and Routing headers that
    // every fragment repeats.
    size_t fragmentable_at = 0;
};
std::optional<ip_layout> locate_ip(int link_type, const bytes& frame);
// Whether the IP datagram the frame's link header hands on, or its 802.3
// payload, declares more bytes than the frame holds.
bool declares_past_frame(int link_type, const bytes& frame);
// Whether the frame's link header hands on an IPv4 fragment whose length
// field is empty: the program takes the frame's end for the datagram's, as
// for offloaded segmentation.
bool offloaded_fragment(int link_type, const bytes& frame);

// What the program claimed, as print_partial entered each carrier that holds
// only part of what it carries, while it dissected a record: each claim is
// confirmed from the bytes at the place it names, as the claim is made (the
// IP header there leads to the claimed header, whose kind is right: a first
// fragment with more to come, an error that quotes, a DATA chunk without
// both B and E, an OpenFlow PACKET_IN or PACKET_OUT in a TCP segment
// confirmed before it; and the carried bytes start right after it). Set
// confirm_claim as the context's carrier_claimed, and call start_claims
// before each record.
struct carrier_claims {
    size_t made = 0;
    size_t unconfirmed = 0;
    std::string first_unconfirmed; // what it claimed, and why the bytes refute it
    // The nesting depth the last SCTP DATA chunk's piece was handed on at.
    int32_t sctp_piece_depth = 0;
};
void confirm_claim(dissect_context* ctx, const carrier_claim& claim, const pdu_span& carried);
void start_claims();
const carrier_claims& claims();
const char* kind_name(carrier_kind kind);

enum class variant_kind : uint8_t {
    whole,             // the frame as the test dissected it
    mutant,            // one byte changed: `at` to `value`
    cut_with_datagram, // cut to `at` bytes, IP and UDP lengths lowered to match
    udp_length_cut,    // UDP length lowered to `value`, the IP length left
    // Cut to `at` bytes (what the link layer holds after the datagram goes
    // too) with the IP length set to `value`, past the cut, and captured
    // whole: the frame's end is a declared end inside the datagram's.
    ip_length_past_frame,
    udp_trailer,    // trailer `value` after the UDP datagram, inside IP
    ip_trailer,     // trailer `value` after the IP datagram, in the frame
    length_lowered, // the length field at `at` lowered to `value`
    segment_cut,    // as length_lowered, the TCP segment ending with it
    capture_cut,    // captured to `at` bytes, the wire length kept
    // The UDP or TCP message's first `value` bytes in a carrier that holds
    // only part of it, ending at the frame's byte `at` (its twin is the frame
    // captured to `at` bytes):
    ipv4_first_fragment, // a first IPv4 fragment
    ipv6_first_fragment, // a first IPv6 fragment, behind a Fragment header
    segment_end,         // a TCP segment, its header unchanged
    // The same for the IP payload, whatever protocol it is: its first
    // `value` bytes from where a fragment's payload starts.
    ipv4_payload_fragment,
    ipv6_payload_fragment,
    // An SCTP DATA chunk holding the first `value` bytes of its message (B
    // set, E clear), ending at the frame's byte `at` (padded to its 4 bytes
    // after it). The twin is the message's printer handed the message
    // captured to `at`: the SCTP walk takes only whole chunks.
    sctp_data_piece,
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
// the UDP length lowered alone, and the IP length past the frame: the frame
// cut in the IP payload with the length kept, and whole with the length one
// more.
std::vector<variant> datagram_cuts(const bytes& frame, const ip_layout& ip);
// The grown variants: each trailer after the IP datagram, and after the UDP
// datagram where the two end together.
std::vector<variant> grown(const ip_layout& ip);

// Where the message of the datagram's UDP datagram or TCP segment lies: from
// after the transport header to the UDP length's end, or the datagram's;
// nullopt when there is none (or the datagram is a fragment).
struct message_place {
    size_t at;
    size_t end;
};
std::optional<message_place> transport_message(const bytes& frame, const ip_layout& ip);
// What a fragment of the datagram would carry (see fragmentable_at), to the
// datagram's end; nullopt when it carries nothing or is a fragment.
std::optional<message_place> fragmentable_payload(const ip_layout& ip);
// The message a variant of a partial carrier holds the start of: the UDP or
// TCP message, or for the payload fragments the fragmentable payload.
std::optional<message_place> carried_message(const bytes& frame, const ip_layout& ip, variant_kind kind);
// The message of the SCTP packet's DATA chunk, where that chunk ends the
// packet, holds a whole message (B and E) and is its only DATA chunk; its
// payload protocol identifier in `ppid`.
std::optional<message_place> sctp_message(const bytes& frame, const ip_layout& ip, uint32_t* ppid = nullptr);
// The message held by a partial carrier: each of its first `all` lengths
// (from none, or over TCP from one byte), then `steps` even steps,
// in a first fragment of the datagram's IP version and, over TCP, in a
// segment that ends there. And so the IP payload in a first fragment of the
// datagram's version, whatever it carries: over UDP and TCP up to their
// message, which the variants above cover. And an SCTP DATA chunk's
// message (sctp_message) in a chunk holding its first bytes.
std::vector<variant> partial_carriers(const bytes& frame, const ip_layout& ip, size_t all, size_t steps);

// The frame of a variant other than whole or mutant.
bytes make_variant(const bytes& frame, const ip_layout& ip, const variant& v);

// The record whole whose lengths end where variant `v`, a partial carrier,
// ends: the frame cut at `v.at` (what the link layer holds after the
// datagram kept), the IP length lowered to match and, as far as they reach
// past it, the UDP length and the lengths of the IP datagrams tunnelled in
// the payload (IP in IP, GRE, EtherIP, MPLS, VXLAN, OTV, VXLAN-GPE, Geneve,
// MPLS over UDP; and their UDP lengths); an SCTP DATA chunk's length. A
// printer that ends its payload where the carrier ends prints in the carrier
// what this prints, but for lengths it declares of the payload.
bytes lengths_ending_at_cut(const bytes& frame, const ip_layout& ip, const variant& v);

// The frame with its IP datagram as long as its length field says it can
// be, zeros after its bytes; `ip` gets its end. Cut where a first fragment
// of the datagram ends, it is a twin of that fragment for a payload whose
// length is its datagram's, which the fragment does not know: a length
// there that the datagram's end alone makes bad is good in it.
bytes longest_datagram(const bytes& frame, ip_layout& ip);

// Sets the UDP or TCP checksum (and the IPv4 header's) again after bytes of
// the frame changed, so that only the changed bytes tell it from one sent so.
void fix_checksums(bytes& frame, const ip_layout& ip);
// Ends the IP datagram, and the UDP datagram with it, at `end`.
void set_datagram_end(bytes& frame, ip_layout& ip, size_t end);
// Where the transport's payload starts: after the UDP or TCP header, else at
// the transport header; 0 when the datagram carries nothing whole.
size_t transport_payload_at(const bytes& frame, const ip_layout& ip);

// The text with each checksum's value written as one "#", whatever its
// digits: a checksum computed over changed bytes covers them rightly, and
// "bad cksum 0" against "bad cksum fffb" is no change.
std::string without_checksums(std::string t);
// What the carrier's transport prints of itself, read from the record's
// bytes: the IP addresses as -n prints them, and the ports.
struct carrier_endpoints {
    std::string source;
    std::string destination;
    uint16_t source_port;
    uint16_t destination_port;
};
carrier_endpoints endpoints_of(const bytes& frame, const ip_layout& ip);
// The text a record prints with what a carrier prints of itself left out,
// so that a message in a partial carrier compares with its twin: all up to
// "SOURCE.PORT > DESTINATION.PORT: ", or up to the ports alone where the IP
// header's "SOURCE > DESTINATION: " and an IPv6 extension header's text
// (a Fragment header's) come between them; the UDP checksum's bracketed
// text that follows, and for TCP the checksum, the sequence numbers and the
// segment's length in its line, and the length a text protocol prints after
// its name; checksums as without_checksums leaves them.
std::string without_carrier(const std::string& t, const carrier_endpoints& e, bool tcp);
// The same for an IP payload in a first fragment, where no ports mark the
// carrier's end: all up to the IP header's "SOURCE > DESTINATION: ", the
// Fragment header's text, the endpoints a transport prints right after
// those, and "length N" where N is the IP payload's length as the carrier
// holds it (`payload_length`), which a protocol over IP prints as its own.
std::string without_ip_carrier(const std::string& t, size_t payload_length);
// The text of variant `v` of `frame` (or with `twin`, of its twin) with the
// carrier's own text left out as its kind asks: for an SCTP DATA chunk, all
// up to its payload's text.
std::string without_carrier(const std::string& t, const bytes& frame, const ip_layout& ip, const variant& v, bool twin);

// Whether a message in a partial carrier (variant `v` of `frame`) that
// prints `partial` where its twin prints `twin` stopped quietly exactly
// between items, where the twin's walk goes on: the twin is the same text
// with one marker more at its end, and the item before ended at this byte
// (a line end, or the carrier one byte shorter cuts the item or shows less
// of it; a dump's bytes are its items). One that ends inside an item, even
// at its first byte, has begun it and prints the marker. `print` gives the
// text of a variant of the frame as the two compared are given.
bool stops_where_twin_goes_on(const std::string& partial, const std::string& twin, const bytes& frame, const variant& v,
                              const std::function<std::string(const variant&)>& print);

// Whether a message of which a partial carrier (variant `v`) holds one byte
// prints what the record whole prints up to there, a whole item, where its
// twin adds one marker: no carrier one byte shorter holds any of it.
bool first_item_ends_with_carrier(const std::string& partial, const std::string& twin, const std::string& whole,
                                  const variant& v);

// Whether a message in a partial carrier (variant `v` of `frame`) prints
// what its twin prints but for numbers each smaller by the bytes the
// carrier lacks of it: lengths the carrier's own length gives.
bool only_lengths_differ(const std::string& partial, const std::string& twin, const bytes& frame, const ip_layout& ip,
                         const variant& v);

// Whether a record's text says a message's length or form is judged by its
// datagram's length, which a first fragment does not know: OSPF's own
// length noted beside it, ICMPv6's listener query and IGMP's query of no
// version's length.
bool refused_by_datagram_length(const std::string& whole);

// Whether a message in a partial carrier that prints `partial` marks a cut
// where its twin, lacking only bytes that print nothing, prints what the
// record whole prints (`whole`) but for the checksum's verdict the cut keeps
// from it: the twin knows the message ends with them,
// the carrier cannot, and may label the next item before the marker or put
// the marker where the twin closes a bracket.
bool marks_what_twin_skips(const std::string& partial, const std::string& twin, const std::string& whole);

// Whether a message in a partial carrier prints all that the record whole
// prints (`whole`), where its twin adds a marker for bytes the capture lacks
// that print nothing: the carrier has lost nothing it would print.
bool prints_what_whole_prints(const std::string& partial, const std::string& twin, const std::string& whole);

} // namespace properties
