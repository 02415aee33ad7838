// Checks six properties of the dissectors on every frame the dissector tests
// dissect, read from their frame log (tests/support/dissect_runner.cpp), or on
// the records of captures, and on variants of each, all dissected in this
// process as records captured whole:
//   p1  the truncation marker means only that the capture lacks bytes: every
//       carrier the program claims (a TCP payload, a first fragment with more
//       to come, an ICMP or ICMPv6 error's quote, an SCTP DATA chunk without
//       both B and E, an OpenFlow-carried frame) is confirmed from the bytes
//       where the claim places it (see confirm_claim), and such a record
//       prints "[|" only inside such carriers, there no more often than the
//       markers the framework counts as excused, or once past the nesting
//       bound. Checked
//       at -n, -n -v and -n -vvv (where more is walked) on the frame; its
//       mutants (each byte from the logged payload on, or from the link
//       header of a whole frame, set to 0x00, 0xff, plus and minus one and
//       top bit flipped); its UDP message cut together with its IP datagram;
//       its UDP length lowered alone; and the frame cut in its IP payload,
//       or whole, with the IP length past the frame's end.
//   p2  bytes after a UDP datagram (inside IP) or after an IP datagram (a
//       frame trailer) change nothing printed but the lengths of the layers
//       that grew. Checked at -n and -n -v -e, those lengths made alike.
//   p3  a message's own length is an end: each field of 1, 2 or 4 bytes
//       whose value is the bytes left to the datagram's end, counted from
//       just after the field or from a start at most 32 bytes before it (in
//       bytes or 32-bit words), is lowered by 1 and by 4; the record prints
//       the same whatever the bytes after the new end hold. A field is taken
//       for a length only where the printer shows it as one: the first text
//       that lowering it changes is a number printed as a length ("len" or
//       "size" a few characters before it) that went down by just as much,
//       at one of the options. A byte that only happens to equal what is
//       left (an address byte, a count) changes something else first, or
//       nothing, and a digit of a text protocol prints as itself. Inside
//       TCP, the segment cut at the new end prints no excused marker.
//       Checked at the options of p1. The last item of a walk, its length
//       lowered, leaves bytes the walk reads as its next item: only the
//       bytes after that item's header count as read past the new end. A
//       length in 32-bit words is taken where the printer shows it in bytes,
//       or where its protocol counts in words. Fields listed beside the check
//       are held to where their protocol counts them from, or kept out as no
//       length, each with its reason.
//   p4  a cut is a cut: a frame cut by the capture at every length (above
//       400 bytes, a sample) prints no " (invalid)" or bad-length text it
//       does not print whole (one it prints whole may come more often), and
//       at most one marker the framework does not excuse. And a cut is
//       shown: where the record whole prints no bad-length text and the cut
//       reaches the printer the whole record ends in, a cut text that is not
//       the whole text ends with a marker (only what the whole text ends
//       with, an outer layer's length, or a closing bracket may follow it).
//       Dumps of undecoded bytes (they show what is captured), checksum
//       verdicts (they need the whole message) and the text printers that
//       decide by their payload whether it is their protocol are left out,
//       by rules named beside the check. Checked at the options of p1.
//   p5  a partial carrier's end is a capture end: the message of a UDP
//       datagram or TCP segment (over IPv4 or IPv6), held to each of its
//       first --p5-lengths lengths (default 64; then as many even steps) by
//       a first IP fragment of the datagram's version (more fragments,
//       offset 0, the IP length lowered, the UDP header as it was) and over
//       TCP also by a segment that ends there (the IP length lowered, the
//       TCP header as it was), prints what its twin prints: the frame
//       captured to the same byte, its wire length kept. Before they are
//       compared both texts lose what the carrier prints of itself:
//       everything up to "SOURCE.PORT > DESTINATION.PORT: ", or the ports
//       alone after the IP header's addresses and a Fragment header's text,
//       found from the addresses and ports of the bytes; the UDP checksum's
//       bracketed text, TCP's checksum, sequence numbers and length; and
//       every checksum's value is one "#". So also the IP payload of every
//       datagram, whatever it carries (over UDP and TCP, up to their message),
//       held by a first fragment from where a fragment's payload starts: the
//       texts lose all up to the IP header's "SOURCE > DESTINATION: ", the
//       Fragment header's text and the payload's length ("length N") on
//       the protocol's first line. And an SCTP DATA chunk's message, held
//       by a chunk with its first bytes (B set, E clear, the chunk's and IP
//       length lowered): its twin is the printer SCTP hands it to, handed
//       the message captured to the same byte at the nesting depth SCTP
//       hands it on at, against what follows the chunk's own fields. Where a payload in the variant asked where the
//       carrier ends it (a printer whose own rule says what its payload's
//       end prints), the twin is instead the record whole with its lengths
//       ending at the same byte, markers and all; in a TCP segment, whose
//       twin so is a segment too, the segment also prints no marker more
//       than the message to the same byte handed whole to the printer TCP
//       hands it to, where that does not judge its length. Checked at the
//       options of p1, where the record whole prints no bad-length text or
//       " (invalid)" and no length judged by its datagram's, which a first
//       fragment does not know.
//   p6  a dump starts where the link header ends: a whole record of
//       Ethernet (its 802.1Q tags included), PPP in HDLC framing or Linux
//       cooked capture whose payload goes to a printer the link layer hands
//       it to is dumped by -x from the header's end, as the bytes show it,
//       and the link layer noted its payload there, where a carrier's end
//       that cuts the record starts the dump. Checked at -n.
// Checksums' values are written as one "#" wherever texts are compared after
// bytes changed (p2's UDP trailer, p3, p5). Each rule that keeps a record out
// of a property is named, and how often it did is printed at the end, so that
// one that keeps out too much is seen.
//
// Usage: dissect_properties LOG|CAPTURE... [--make-log TEST_PROGRAM]
//            [--property p1,p2,p3,p4,p5,p6] [--limit N] [--match TEXT]
//            [--varied-per-test N] [--varied-calls-per-test N]
//            [--per-shape N] [--per-capture N] [--p5-lengths N]
//            [--write-failures DIR]
// --property picks the properties checked (default all six).
// --varied-per-test N gives malformed variants only to a test's first N
// frames (default all, 16 under the sanitizers); --varied-calls-per-test N
// (default 64, 4 under the sanitizers) to an even sample of N of the frames
// made of the payloads it handed straight to a printer, each in the frame a
// demultiplexer's row hands it in (see read_frame_log), dissected with the
// -T type that row needs, if any; the log's payloads no row reaches are
// counted by the protocol name their printer left.
// --make-log first runs TEST_PROGRAM with TRAWL_FRAME_LOG set to the first
// input, as the ctest does; without it a LOG is one made before. --match
// keeps the tests whose name holds TEXT. A CAPTURE is any file the capture
// library reads (pcap or pcapng): each distinct record is a frame of the
// file's link type, its captured bytes taken as the whole frame, and of the
// records that print alike at -n -v but for numbers and addresses only the
// first --per-shape (default 2) are checked, at most --per-capture of them
// (default 2000); its records are named "FILE#N". A capture of no records,
// or of a link type the program does not decode, has nothing to check; so
// has an empty file. The variants that need the IP datagram find it behind
// the link header of Ethernet, Linux cooked, null and loopback, the IPsec
// encapsulation header, PPP, Cisco HDLC and raw IP; on other link types
// only the others are made. Each offending record is
// printed on a line (up to --limit, default 50): property, test, variant,
// options (-T as a number), protocol, link type, bytes and the line printed
// (p2, p3 and p5: the first line that differs, then the line it was); the
// totals by protocol (for p5, and carrier) and variant follow.
// --write-failures writes the records as DIR/p1-linkN.pcap (and p2-, the
// unchanged frame before each grown one; p3-, the lowered frame before the
// one whose bytes after the new end changed; p5-, the twin before each
// variant) for `trawl -n -r`. Exit status: 0 when all hold, 1 when one does
// not, 2 when the check could not run (no input, an input that cannot be
// read, or a file that is neither a capture nor a frame log).
#include "dissect/core/dispatch.h"
#include "dissect/core/dumps.h"
#include "dissect/core/names_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/udp.h"
#include "tests/properties/frame_variants.h"
#include "tests/properties/marks.h"
#include "tests/properties/partial_carrier_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TRAWL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAWL_SANITIZED 1
#endif
#endif
#ifdef TRAWL_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

extern char** environ;

namespace
{

using namespace properties;

#ifdef TRAWL_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Every frame is varied, a few million dissections, in a build that
// optimises. Under the sanitizers a dissection costs some twenty times as
// much, so only a test's first frames are: a test that fills a cache
// dissects thousands alike but for a number or an address, and past its
// first ones they add time, not cases.
constexpr size_t default_varied_per_test = sanitized ? 16 : 0;
// A payload handed straight to a printer is wrapped in the frame a row gives
// it; a test that calls a printer on thousands of them (one connection
// after another, every cut of a message) makes thousands of frames alike.
constexpr size_t default_calls_varied_per_test = sanitized ? 4 : 64;

struct print_options {
    int verbose;
    int link_header;
    const char* text;
};
constexpr print_options p1_options[] = {{0, 0, "-n"}, {1, 0, "-n -v"}, {3, 0, "-n -vvv"}};
constexpr print_options p2_options[] = {{0, 0, "-n"}, {1, 1, "-n -v -e"}};

// The record being dissected, for a fatal error or a sanitizer's report to
// name.
const seed* current_seed = nullptr;
int current_packet_type = 0; // -T, for the record being dissected
variant current_variant{};
const bytes* current_frame = nullptr;

dissect_context ctx;
std::string text;

bool append_text(void*, const char* t, size_t n)
{
    text.append(t, n);
    return true;
}

std::string hex(const bytes& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t c : b) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The -T a record is dissected with, as a number, for a line that shows it.
std::string packet_type_option(int packet_type)
{
    return packet_type == 0 ? "" : " -T " + std::to_string(packet_type);
}

void print_current_record()
{
    if (current_seed != nullptr && current_frame != nullptr)
        fprintf(stderr, "dissect_properties: on %s %s link %d %s\n", current_seed->test.c_str(),
                describe(current_variant).c_str(), current_seed->link_type, hex(*current_frame).c_str());
}

__attribute__((noreturn)) void fatal_error(dissect_context*, int status, const char* format, ...)
{
    fprintf(stderr, "dissect_properties: fatal error %d from a dissector: ", status);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    print_current_record();
    exit(2);
}

void ignore_warning(dissect_context*, const char*, ...) {}

const char* no_host_name(const uint8_t*, int)
{
    return nullptr;
}

void set_up_context()
{
    set_output_callbacks(&ctx);
    set_output_sink(&ctx, append_text, nullptr);
    ctx.error = fatal_error;
    ctx.warning = ignore_warning;
    ctx.program_name = "trawl";
    ctx.options.no_name_lookup = 1;
    ctx.options.timestamp_mode = 1; // -t
    ctx.snapshot_length = static_cast<int32_t>(maximum_snapshot_length);
    ctx.carrier_claimed = confirm_claim;
    host_name_lookup = no_host_name;
    reset_name_caches();
#ifdef TRAWL_SANITIZED
    __sanitizer_set_death_callback(print_current_record);
#endif
}

// The text dissect_packet prints for `captured`, the bytes at hand of a
// record of `wire_length` bytes.
const std::string& dissect_record(int link_type, const bytes& captured, size_t wire_length, const print_options& o)
{
    current_frame = &captured;
    pcap_packet_header header{};
    header.captured_length = static_cast<uint32_t>(captured.size());
    header.original_length = static_cast<uint32_t>(wire_length);
    ctx.options.verbose = o.verbose;
    ctx.options.print_link_header = o.link_header;
    ctx.link_print = get_link_printer(link_type);
    ctx.packet_type = current_packet_type;
    // Set again only by an unwind: what ended the last one of this record.
    ctx.unwound_by = unwind_reason::cut;
    text.clear();
    start_claims();
    dissect_packet(&ctx, &header, captured.data(), 1);
    flush_output(&ctx);
    return text;
}

// The protocol name a dissection of the frame leaves: what reaches a printer
// that a test called on a payload.
std::string name_left(int link_type, const bytes& frame, int verbose, int packet_type)
{
    current_packet_type = packet_type;
    dissect_record(link_type, frame, frame.size(), {verbose, 0, ""});
    current_packet_type = 0;
    return ctx.protocol_name;
}

// What `print` prints handed a payload of `length` bytes whose first ones
// `captured` holds: its end is the capture's, and no other is declared.
const std::string& print_payload(void (*print)(dissect_context* ctx, pdu_span payload), const bytes& captured,
                                 size_t length, int verbose)
{
    const dissect_options saved = ctx.options;
    ctx.options.verbose = verbose;
    text.clear();
    print_message_alone(&ctx, print, captured, length);
    ctx.options = saved;
    return text;
}

// The protocol name `print` leaves, handed the payload as a test hands it.
std::string name_printed(void (*print)(dissect_context* ctx, pdu_span payload), const bytes& payload, int verbose)
{
    print_payload(print, payload, payload.size(), verbose);
    return ctx.protocol_name;
}

// The text dissect_packet prints for the bytes as a record captured whole.
const std::string& dissect(int link_type, const bytes& frame, const print_options& o)
{
    return dissect_record(link_type, frame, frame.size(), o);
}

// The text dissect_packet prints for the first `captured` bytes of the frame
// as a record cut by the capture. The bytes are copied to a buffer of their
// size, so that the sanitizers see a read past them.
const std::string& dissect_cut(int link_type, const bytes& frame, size_t captured, const print_options& o)
{
    static bytes cut;
    cut.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(captured));
    cut.shrink_to_fit();
    return dissect_record(link_type, cut, frame.size(), o);
}

// The line of `t` that holds offset `at`, or that a newline at `at` ends.
std::string line_at(const std::string& t, size_t at)
{
    at = std::min(at, t.size());
    size_t start = at == 0 ? std::string::npos : t.rfind('\n', at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    size_t end = t.find('\n', at);
    return t.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The last marker outside a dump line.
size_t last_mark(const std::string& t)
{
    size_t at = t.rfind("[|");
    while (at != std::string::npos && at > 0 && in_dump_line(t, at))
        at = t.rfind("[|", at - 1);
    return at == std::string::npos ? 0 : at;
}

// The name in a marker: "[|bgp]" and "[|BGP Update]" give "bgp" and "BGP".
std::string marker_name(const std::string& t, size_t at)
{
    size_t end = t.find_first_of("] \n", at + 2);
    return t.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
}

struct finding {
    const char* property;
    const seed* s;
    variant v;
    const char* options;
    bytes frame;
    bytes unchanged;                        // p2: the frame before it grew; p3: the lowered frame; p5: the twin
    uint32_t original_length = 0;           // p4: the wire length of the cut frame
    uint32_t unchanged_original_length = 0; // p5: the twin's
};

class report
{
  public:
    report(size_t limit, bool keep) : limit_(limit), keep_(keep) {}

    void add(finding f, const std::string& protocol, const std::string& line)
    {
        ++count_;
        tally(by_protocol_[std::string(f.property) + " " + protocol], f.s);
        tally(by_kind_[std::string(f.property) + " " + kind_name(f.v.kind)], f.s);
        if (count_ <= limit_)
            printf("%s %s %s %s%s [%s] link %d %s | %s\n", f.property, f.s->test.c_str(), describe(f.v).c_str(),
                   f.options, packet_type_option(f.s->packet_type).c_str(), protocol.c_str(), f.s->link_type,
                   hex(f.frame).c_str(), line.c_str());
        if (keep_)
            kept_.push_back(std::move(f));
    }

    size_t count() const { return count_; }

    void print_totals() const
    {
        if (count_ > limit_)
            printf("... and %zu more\n", count_ - limit_);
        printf("%zu offending records\n", count_);
        print_totals("by protocol (p1: the last marker's name; else the name the printer left)", by_protocol_);
        print_totals("by variant", by_kind_);
    }

    bool write_pcaps(const std::string& dir) const
    {
        mkdir(dir.c_str(), 0777);
        std::map<std::string, std::vector<frames::record>> files;
        for (const finding& f : kept_) {
            auto& records = files[std::string(f.property) + "-link" + std::to_string(f.s->link_type) + ".pcap"];
            if (!f.unchanged.empty()) {
                frames::record before{f.unchanged};
                if (f.unchanged_original_length != 0)
                    before.original_length = f.unchanged_original_length;
                records.push_back(std::move(before));
            }
            frames::record cut{f.frame};
            if (f.original_length != 0)
                cut.original_length = f.original_length;
            records.push_back(std::move(cut));
        }
        for (const auto& [name, records] : files) {
            int link_type = std::atoi(name.c_str() + name.find("link") + 4);
            try {
                frames::write_file(dir + "/" + name,
                                   frames::pcap_file(records, {.link_type = static_cast<uint32_t>(link_type)}));
            } catch (const std::exception& e) {
                fprintf(stderr, "dissect_properties: %s\n", e.what());
                return false;
            }
            printf("wrote %s/%s: %zu records\n", dir.c_str(), name.c_str(), records.size());
        }
        return true;
    }

  private:
    // Offending records, and the frames of the log they were made from.
    struct total {
        size_t records = 0;
        std::set<const seed*> frames;
    };
    using totals = std::map<std::string, total>;

    static void tally(total& t, const seed* s)
    {
        ++t.records;
        t.frames.insert(s);
    }

    static void print_totals(const char* title, const totals& all)
    {
        std::vector<std::pair<std::string, const total*>> rows;
        for (const auto& [name, t] : all)
            rows.emplace_back(name, &t);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.second->records > b.second->records; });
        printf("%s: records, frames of the log\n", title);
        for (const auto& [name, t] : rows)
            printf("  %-32s %9zu %6zu\n", name.c_str(), t->records, t->frames.size());
    }

    size_t limit_;
    bool keep_;
    size_t count_ = 0;
    totals by_protocol_;
    totals by_kind_;
    std::vector<finding> kept_;
};

struct counters {
    size_t records = 0;
    size_t dissections = 0;
};

// How often each rule that keeps a record out of a property did, so that one
// that keeps out too much is seen.
std::map<std::string, size_t> excuses;

bool excused(const std::string& rule)
{
    ++excuses[rule];
    return true;
}

void print_excuses()
{
    if (excuses.empty())
        return;
    printf("records kept out, by rule:\n");
    for (const auto& [rule, n] : excuses)
        printf("  %9zu  %s\n", n, rule.c_str());
}

// A record offends once, with the text of the first options it offends at.
// Every carrier the program claimed is confirmed from the bytes at the place
// it names; markers are excused only inside such carriers, and past the
// nesting bound: what the printers count as excused is no proof alone.
void check_p1_record(report& r, counters& c, const seed& s, const variant& v, const bytes& frame)
{
    current_variant = v;
    ++c.records;
    std::string rule;
    for (const print_options& o : p1_options) {
        ++c.dissections;
        const std::string& t = dissect(s.link_type, frame, o);
        const carrier_claims& claimed = claims();
        if (claimed.unconfirmed > 0) {
            r.add({"p1", &s, v, o.text, frame, {}}, "claim", claimed.first_unconfirmed);
            return;
        }
        const size_t marks = printed_marks(t, frame.data(), frame.size());
        if (marks == 0)
            continue;
        const size_t nested = ctx.unwound_by == unwind_reason::too_deep ? 1 : 0;
        const bool partial = claimed.made > 0;
        if (marks > (partial ? ctx.excused_marks : nested)) {
            const size_t at = last_mark(t);
            r.add({"p1", &s, v, o.text, frame, {}}, marker_name(t, at), line_at(t, at));
            return;
        }
        if (rule.empty())
            rule = partial ? "p1: markers the framework excuses, inside carriers the program claimed and the bytes "
                             "confirm"
                           : "p1: a marker past the nesting bound";
    }
    if (!rule.empty())
        excused(rule);
}

void check_p1(report& r, counters& c, const seed& s)
{
    check_p1_record(r, c, s, {variant_kind::whole}, s.frame);
    if (!s.vary)
        return;
    // Changed in place: the bytes stay in a buffer of exactly their size, so
    // the sanitizers see a read past them.
    bytes f = s.frame;
    for (size_t i = s.payload_at; i < f.size(); ++i) {
        const uint8_t was = f[i];
        const uint8_t values[] = {0x00, 0xff, static_cast<uint8_t>(was + 1), static_cast<uint8_t>(was - 1),
                                  static_cast<uint8_t>(was ^ 0x80)};
        for (size_t k = 0; k < std::size(values); ++k) {
            const uint8_t value = values[k];
            if (value == was || std::find(values, values + k, value) != values + k)
                continue;
            f[i] = value;
            check_p1_record(r, c, s, {variant_kind::mutant, static_cast<uint32_t>(i), value}, f);
        }
        f[i] = was;
    }
    if (auto ip = locate_ip(s.link_type, s.frame))
        for (const variant& v : datagram_cuts(s.frame, *ip))
            check_p1_record(r, c, s, v, make_variant(s.frame, *ip, v));
}

// Makes the lengths of the layers that grew read as before: the frame's
// length (-e), and with a UDP trailer the IP datagram's (-v).
std::string alike(std::string t, const variant& v, const ip_layout& ip, size_t frame_size, const print_options& o)
{
    const size_t added = trailers()[v.value].size();
    auto replace_first = [&t](const std::string& from, const std::string& to) {
        size_t at = t.find(from);
        if (at == std::string::npos)
            return false;
        t.replace(at, from.size(), to);
        return true;
    };
    // Ethernet's ", length N:", or a number alone as PPP in HDLC framing
    // prints it.
    if (o.link_header && !replace_first(", length " + std::to_string(frame_size + added) + ":",
                                        ", length " + std::to_string(frame_size) + ":"))
        replace_first(" " + std::to_string(frame_size + added) + " ", " " + std::to_string(frame_size) + " ");
    if (o.verbose && v.kind == variant_kind::udp_trailer) {
        const size_t length = ip.ip_end - ip.ip_at - (ip.version == 6 ? 40 : 0);
        const char* label = ip.version == 6 ? "payload length: " : ", length ";
        // Before the header's end, or before a bad checksum's text.
        for (const char* after : {")", ","})
            replace_first(label + std::to_string(length + added) + after, label + std::to_string(length) + after);
    }
    return t;
}

// The first line where two texts differ, both sides.
std::string first_difference(const std::string& was, const std::string& now)
{
    size_t at = 0;
    while (at < was.size() && at < now.size() && was[at] == now[at])
        ++at;
    return line_at(now, at) + " | was: " + line_at(was, at);
}

void check_p2(report& r, counters& c, const seed& s)
{
    auto ip = locate_ip(s.link_type, s.frame);
    if (!ip)
        return;
    const std::vector<variant> variants = grown(*ip);
    auto run = [&](const bytes& f, const print_options& o) {
        ++c.dissections;
        return dissect(s.link_type, f, o);
    };
    for (const print_options& o : p2_options) {
        current_variant = {variant_kind::whole};
        // Dissected once before, so that what it leaves in the caches (a TCP
        // connection, an RPC call) is there for every dissection compared.
        (void)run(s.frame, o);
        const std::string was = run(s.frame, o);
        for (const variant& v : variants) {
            current_variant = v;
            ++c.records;
            bytes g = make_variant(s.frame, *ip, v);
            std::string now = alike(run(g, o), v, *ip, s.frame.size(), o);
            if (now == was)
                continue;
            // Once more from the same start, in case what the grown frame
            // left in a cache is the difference.
            const std::string again = run(s.frame, o);
            now = alike(run(g, o), v, *ip, s.frame.size(), o);
            // A wrong IPv4 header checksum stays wrong, by a value that moves
            // with the length.
            if (now != again &&
                (v.kind != variant_kind::udp_trailer || without_checksums(now) != without_checksums(again)))
                r.add({"p2", &s, v, o.text, g, s.frame}, ctx.protocol_name != nullptr ? ctx.protocol_name : "-",
                      first_difference(again, now));
        }
    }
}

// p3: a field whose value is what is left of the datagram from its message's
// start or from after the field.
struct length_field {
    size_t at;
    size_t width;
    uint32_t unit;
    size_t end;
    size_t start; // of what it counts: after the field, or a start before it
    bool operator<(const length_field& o) const
    {
        return std::tie(at, width, unit, end) < std::tie(o.at, o.width, o.unit, o.end);
    }
};

uint32_t load_be(const bytes& f, size_t at, size_t width)
{
    uint32_t v = 0;
    for (size_t k = 0; k < width; ++k)
        v = v << 8 | f[at + k];
    return v;
}

void store_be(bytes& f, size_t at, size_t width, uint32_t v)
{
    for (size_t k = width; k-- > 0; v >>= 8)
        f[at + k] = static_cast<uint8_t>(v);
}

// A length field rarely sits further into its message's header than this.
constexpr size_t furthest_length_field = 32;

std::set<length_field> length_fields(const bytes& f, size_t from, const std::vector<size_t>& ends)
{
    std::set<length_field> found;
    for (size_t end : ends)
        for (size_t at = from; at < end; ++at)
            for (size_t width : {1, 2, 4})
                for (uint32_t unit : {1u, 4u}) {
                    if (at + width > end)
                        continue;
                    // A record mark keeps a flag in its top bit.
                    const uint32_t value = load_be(f, at, width) & (width == 4 ? 0x7fffffffu : 0xffffffffu);
                    const uint64_t n = uint64_t{value} * unit;
                    if (n < 2 || n > end - from)
                        continue;
                    const size_t start = end - n;
                    if (n == end - at - width)
                        found.insert({at, width, unit, end, at + width});
                    else if (start <= at && at - start <= furthest_length_field)
                        found.insert({at, width, unit, end, start});
                }
    return found;
}

// Whether a label of a length ("len" or "size", in any case) lies a few
// characters before offset `at` of `t`.
bool length_label_before(const std::string& t, size_t at)
{
    std::string before = t.substr(at >= 12 ? at - 12 : 0, at >= 12 ? 12 : at);
    for (char& ch : before)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return before.find("len") != std::string::npos || before.find("size") != std::string::npos;
}

// The number, whole, whose digits run through offset `at` of `t`; nullopt
// where none does, or it is part of an address, a version or a hex string
// ("10.0.0.46", "0102030405").
std::optional<uint64_t> number_at(const std::string& t, size_t at, size_t* start)
{
    auto digit = [&t](size_t k) { return k < t.size() && isdigit(static_cast<unsigned char>(t[k])); };
    auto joined = [&t](size_t k) {
        return k < t.size() && (isalnum(static_cast<unsigned char>(t[k])) || t[k] == '.' || t[k] == ':');
    };
    size_t begin = at;
    while (begin > 0 && digit(begin - 1))
        --begin;
    size_t end = begin;
    while (digit(end))
        ++end;
    if (end == begin || end < at || end - begin > 9 || (begin > 0 && joined(begin - 1)) || joined(end))
        return std::nullopt;
    *start = begin;
    return std::stoull(t.substr(begin, end - begin));
}

// Protocols with a length counted in 32-bit words that the printer shows as
// such: where a printer shows a length of a protocol that counts in bytes,
// its value in words reaching the end is chance.
constexpr std::pair<const char*, const char*> lengths_in_words[] = {
    {"forces", "the common header's length counts 32-bit words from the header's start"},
    {"ospf2", "the link-local signalling block's length counts 32-bit words from the block's start"},
    {"ospf3", "the link-local signalling block's length counts 32-bit words from the block's start"},
};

bool counts_in_words(const char* protocol)
{
    return protocol != nullptr && std::any_of(std::begin(lengths_in_words), std::end(lengths_in_words),
                                              [&](const auto& e) { return strcmp(e.first, protocol) == 0; });
}

// Whether the field is a length the printer shows: lowered by `by` (in its
// units), the first thing it changes in the text, at one of the options, is
// a number printed as a length that went down by just as much. A byte that
// only happens to equal what is left (an address byte, a character of a
// string) changes something else first, or nothing.
bool shown_as_length(int link_type, const bytes& original, const bytes& lowered, size_t field_at, uint32_t by,
                     uint32_t unit, counters& c, std::string* label)
{
    for (const print_options& o : p1_options) {
        c.dissections += 3;
        (void)dissect(link_type, original, o);
        const std::string was = without_checksums(dissect(link_type, original, o));
        const std::string now = without_checksums(dissect(link_type, lowered, o));
        size_t at = 0;
        while (at < was.size() && at < now.size() && was[at] == now[at])
            ++at;
        size_t was_start = 0, now_start = 0;
        const auto a = number_at(was, at, &was_start);
        const auto b = number_at(now, at, &now_start);
        if (!a || !b || was_start != now_start || !length_label_before(was, was_start) ||
            (*a != *b + by && *a != *b + uint64_t{by} * unit))
            continue;
        // A length in words is taken where the printer shows it in bytes,
        // or where its protocol counts in words and the printer shows them.
        if (unit == 4 && *a != *b + uint64_t{by} * unit && !counts_in_words(ctx.protocol_name))
            continue;
        // A digit of a text protocol ("SIZE 5") that only equals what is
        // left prints as itself, where a length byte of its value prints "53".
        const uint8_t byte = original[field_at];
        if (byte >= '0' && byte <= '9' && was[at] == static_cast<char>(byte) &&
            now[at] == static_cast<char>(lowered[field_at]))
            return !excused("p3: a byte printed as its own digit is text, not a length");
        const size_t line = was.rfind('\n', was_start);
        *label = was.substr(line == std::string::npos ? 0 : line + 1,
                            was_start - (line == std::string::npos ? 0 : line + 1));
        return true;
    }
    return false;
}

// The text with each number equal to `value` or `value * unit` written as
// "#length#", so that texts printed with the field at two values compare.
std::string length_as_mark(const std::string& t, uint64_t value, uint32_t unit)
{
    const std::string a = std::to_string(value), b = std::to_string(value * unit);
    std::string out;
    size_t at = 0;
    while (at < t.size()) {
        if (!isdigit(static_cast<unsigned char>(t[at]))) {
            out.push_back(t[at++]);
            continue;
        }
        size_t end = at;
        while (end < t.size() && isdigit(static_cast<unsigned char>(t[end])))
            ++end;
        const std::string number = t.substr(at, end - at);
        const bool whole = at == 0 || !(isalnum(static_cast<unsigned char>(t[at - 1])) || t[at - 1] == '.');
        out += whole && (number == a || number == b) ? "#length#" : number;
        at = end;
    }
    return out;
}

size_t difference_at(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at == a.size() && at == b.size() ? std::string::npos : at;
}

// The text without the verdicts of the checksums that ICMP and ICMPv6 sum
// over the whole message and an ICMP extension over itself, bytes after a
// lowered length included: the checks leave these checksums as they were, so
// changing those bytes may turn a verdict, which reads no item past its end.
std::string without_message_checksum_verdicts(std::string t)
{
    for (const char* verdict :
         {" (wrong icmp cksum # (->#)!)", "[icmp6 sum ok] ", ", checksum # (correct)", ", checksum # (incorrect)"})
        for (size_t at = t.find(verdict); at != std::string::npos; at = t.find(verdict, at))
            t.erase(at, strlen(verdict));
    for (size_t at = t.find("[bad icmp6 cksum # -> #!] "); at != std::string::npos;
         at = t.find("[bad icmp6 cksum # -> #!] ", at))
        t.erase(at, strlen("[bad icmp6 cksum # -> #!] "));
    return t;
}

// Whether the record reads the bytes after a lowered length: its text with
// those bytes changed differs from its text with them as they were, before
// the point where lowering the length made it print anything but the
// length's own value. A walk that goes on after its item prints something
// new there, and reads on from it rightly.
bool reads_past_new_end(int link_type, const bytes& original, const bytes& lowered, const bytes& changed,
                        const print_options& o, uint32_t value, uint32_t new_value, uint32_t unit,
                        std::string* difference)
{
    // Each dissected once before, so that what it leaves in the caches (a TCP
    // connection, an RPC call) is there for every text compared.
    (void)dissect(link_type, original, o);
    const auto text = [&](const bytes& frame) {
        return without_message_checksum_verdicts(without_checksums(dissect(link_type, frame, o)));
    };
    const std::string was = length_as_mark(text(original), value, unit);
    (void)dissect(link_type, lowered, o);
    std::string now = text(lowered);
    std::string other = text(changed);
    if (now == other)
        return false;
    now = text(lowered);
    other = text(changed);
    if (now == other)
        return false;
    const std::string marked = length_as_mark(now, new_value, unit);
    const size_t read_past = difference_at(marked, length_as_mark(other, new_value, unit));
    if (read_past == std::string::npos || read_past >= difference_at(marked, was))
        return false;
    *difference = first_difference(now, other);
    return true;
}

struct p3_exception {
    const char* test;
    const char* why;
};

// Protocols kept out of p3 wherever they are met, in captures too.
constexpr p3_exception p3_protocols[] = {
    {"arp", "ARP's address lengths place its fields; ARP declares no end of its own"},
    {"vsock", "the payload length is little-endian: the end the check works out is not the frame's"},
};

// Where a field the check finds counts from, as the protocol says: a length
// field of `protocol` whose line, up to the number the check saw change,
// holds `label` (every length field of it where the label is empty). A value
// that equals the bytes left from another start, or in words, is chance:
// lowered, the item still counts from its own start. `from` is that start
// relative to the field's end, in bytes; a field that is no length of what
// it lies in has none.
constexpr int no_length = INT32_MIN;
// A length at its own start whose walk rightly reads on past its new end.
constexpr int read_on = INT32_MIN + 1;
struct p3_field {
    const char* protocol;
    const char* label;
    int from;
    const char* why;
};
constexpr p3_field p3_fields[] = {
    {"ldp", "", 0, "a PDU, message or TLV length counts the bytes after it"},
    {"lspping", "", 0, "a TLV or sub-TLV length counts the bytes of its value, after it"},
    {"someip", "SOMEIP, ", 0, "the message's length counts from just after itself, the request id on"},
    {"olsr", "msg-seq ", -4, "a message's size counts from its type byte"},
    {"lwapp_control", "Msg len: ", 4, "a control message's length counts from after its header, the session id"},
    {"bgp", "Optional parameters, length: ", 0, "the optional parameters' length counts from just after itself"},
    {"openflow", ", length ", -4,
     "a message's length, and a hello element's, counts from the version or type before it"},
    {"bgp", "  Origin (1), length: ", read_on,
     "the origin attribute's length counts from just after itself; the routes are read after the attribute area, "
     "as the message says, whatever the attributes hold"},
    {"icmp", "IP (tos ", -4,
     "a quoted IPv4 datagram's length counts from its version byte, and is the whole datagram's, of which the "
     "error quotes the first bytes"},
    {"nfs", "readdir offset ", no_length, "the READDIR count, printed as a size, bounds the entries the reply holds"},
    {"openflow", "total_len ", no_length, "total_len is the carried frame's length on the wire, not the data's"},
    {"pim", "hashmlen=", no_length, "a Bootstrap message's hash mask length counts bits of an address"},
    {"udld", "Sequence Number TLV", no_length, "the sequence number is printed just after its TLV's length"},
};

// The entry for a length field of `protocol` printed after `label`, if any.
const p3_field* named_field(const std::string& protocol, const std::string& label)
{
    for (const p3_field& f : p3_fields)
        if (protocol == f.protocol && label.find(f.label) != std::string::npos)
            return &f;
    return nullptr;
}

bool prints_bad_length(int link_type, const bytes& frame)
{
    for (const print_options& o : p1_options)
        for (size_t n : count_bad(dissect(link_type, frame, o)).n)
            if (n != 0)
                return true;
    return false;
}

bool kept_out_of_p3(const seed& s)
{
    (void)dissect(s.link_type, s.frame, p1_options[0]);
    for (const p3_exception& e : p3_protocols)
        if (ctx.protocol_name != nullptr && strcmp(ctx.protocol_name, e.test) == 0)
            return excused(std::string("p3, protocol ") + e.test + ": " + e.why);
    return false;
}

// Lowered, the length of a walk's last item leaves bytes after its new end
// that the walk goes on to read as its next item, judging it by its header
// (its type and length) just past that end; a protocol may print even the
// separator before it only once the header holds. So the bytes after the
// header are changed alone: a printer that reads its item past the new end
// still shows them. Where the bytes after the new end are just a header,
// nothing can tell the two apart.
bool next_item_read(int link_type, const std::optional<ip_layout>& ip, const bytes& original, const bytes& lowered,
                    const length_field& field, size_t new_end, const print_options& o, uint32_t value,
                    uint32_t new_value, counters& c)
{
    const size_t item_start = std::min(field.start, field.at);
    const size_t header = std::max(field.at + field.width - item_start, 2 * field.width);
    const char* rule = "p3: a walk reads its next item's header after the lowered length of its last item";
    // Fewer bytes than a header are no item: a walk that reads them has
    // passed its container's end.
    if (new_end + header > field.end)
        return false;
    if (new_end + header == field.end)
        return excused(std::string(rule) + " (the bytes after the new end are one header)");
    bytes changed = lowered;
    for (size_t k = new_end + header; k < field.end; ++k)
        changed[k] ^= 0xff;
    if (ip)
        fix_checksums(changed, *ip);
    c.dissections += 5;
    std::string difference;
    if (reads_past_new_end(link_type, original, lowered, changed, o, value, new_value, field.unit, &difference))
        return false;
    return excused(rule);
}

// Whether the TCP payload at `at` starts with an OpenFlow 1.0 message that
// carries a frame (PACKET_IN, PACKET_OUT).
bool carries_frame_start(const bytes& frame, size_t at)
{
    return at + 2 <= frame.size() && frame[at] == 0x01 && (frame[at + 1] == 10 || frame[at + 1] == 13);
}

// p3 whatever the printer shows: an item is held to its own length. In a
// build with assertions the spans tell the check every range they are asked
// to read within their own ends, every item they cut and every PDU narrowed
// to its length (span_events), and the loads, fetchers and address texts
// every range they read through a bare pointer (pointer_reads). Once an item
// is cut, a read that starts inside it (in what the bytes at hand held of
// it then) and runs past its end is a read past the item's own length,
// whether or not the text shows it:
//   - through a pointer, whatever stops it, as nothing but the printer's
//     own care holds it to the item; a narrowed PDU's end holds only while
//     its printer runs, and the framework enforces it there;
//   - through a span, made by hand inside the item or one that moved into
//     it, where the ends in force let it read past the item's end (a span
//     only the capture ends leaves that to the narrowed ends). Only a span
//     that starts no later than the item (its container) may read on past
//     its end from the item's first byte (a checksum, a header read whole,
//     read again).
constexpr size_t no_span = SIZE_MAX;
struct span_record {
    span_event event;
    size_t span_at; // where the span read through starts; no_span for a pointer
    size_t at;      // the first byte read or cut
    uint64_t n;
    size_t reads_end; // where the ends in force stop reads
};
std::vector<span_record> span_records;
const bytes* span_frame = nullptr;

// Bytes of another buffer (a printer's own, un-escaped) are not the frame's.
[[maybe_unused]] bool in_span_frame(const uint8_t* p)
{
    const uint8_t* base = span_frame->data();
    return p >= base && p < base + span_frame->size();
}

[[maybe_unused]] void record_span_event(span_event event, const uint8_t* span, uint64_t offset, uint64_t n)
{
    const uint8_t* base = span_frame->data();
    if (in_span_frame(span))
        span_records.push_back({event, static_cast<size_t>(span - base), static_cast<size_t>(span - base + offset), n,
                                static_cast<size_t>(span - base) + bytes_available_after(&ctx, span)});
}

[[maybe_unused]] void record_pointer_read(const uint8_t* p, uint64_t n)
{
    const uint8_t* base = span_frame->data();
    if (in_span_frame(p))
        span_records.push_back({span_event::read, no_span, static_cast<size_t>(p - base), n,
                                static_cast<size_t>(p - base) + bytes_available_after(&ctx, p)});
}

// The first read past an item's end, as above, in a dissection of the frame;
// null where there is none.
[[maybe_unused]] const span_record* read_past_item(int link_type, const bytes& frame, const print_options& o)
{
    span_frame = &frame;
    span_records.clear();
#ifndef NDEBUG
    span_events = record_span_event;
    pointer_reads = record_pointer_read;
    (void)dissect(link_type, frame, o);
    span_events = nullptr;
    pointer_reads = nullptr;
#else
    (void)link_type, (void)o;
#endif
    std::vector<const span_record*> items;
    for (const span_record& e : span_records) {
        if (e.event != span_event::read) {
            items.push_back(&e);
            continue;
        }
        const bool pointer = e.span_at == no_span;
        for (const span_record* item : items) {
            const size_t item_end = item->at + item->n;
            const size_t held_end = std::min<size_t>(item_end, item->reads_end);
            if (e.at < item->at || e.at >= held_end || e.at + e.n <= item_end)
                continue;
            if (pointer ? item->event == span_event::cut
                        : e.reads_end > item_end && !(e.span_at <= item->at && e.at == item->at))
                return &e;
        }
    }
    return nullptr;
}

// The frame as logged, and each length field p3 finds lowered by one: the
// item it ends then ends a byte early, inside what the printer may read.
void check_item_ends(report& r, counters& c, const seed& s, const variant& v, const bytes& frame)
{
#ifdef NDEBUG
    // The spans tell nothing in an optimised build.
    (void)r, (void)c, (void)s, (void)v, (void)frame;
#else
    ++c.records;
    for (const print_options& o : p1_options) {
        ++c.dissections;
        if (const span_record* e = read_past_item(s.link_type, frame, o)) {
            current_variant = v;
            (void)dissect(s.link_type, frame, o);
            r.add({"p3", &s, v, o.text, frame, v.kind == variant_kind::whole ? bytes{} : s.frame},
                  ctx.protocol_name != nullptr ? ctx.protocol_name : "-",
                  "reads " + std::to_string(e->n) + " bytes at " + std::to_string(e->at) +
                      (e->span_at == no_span ? " through a pointer"
                                             : " through a span at " + std::to_string(e->span_at)) +
                      ", past the end of an item it cut");
            return;
        }
    }
#endif
}

void check_lowered_item(report& r, counters& c, const seed& s, const std::optional<ip_layout>& ip,
                        const length_field& field)
{
    const uint32_t stored = load_be(s.frame, field.at, field.width);
    const uint32_t flags = field.width == 4 ? stored & 0x80000000u : 0;
    const uint32_t value = stored & ~flags;
    if (value < 1)
        return;
    bytes lowered = s.frame;
    store_be(lowered, field.at, field.width, (value - 1) | flags);
    if (ip) {
        // The UDP checksum is made over the UDP length, which may be the field.
        ip_layout l = *ip;
        if (l.udp_at != 0 && field.at == l.udp_at + 4)
            l.udp_length = value - 1;
        fix_checksums(lowered, l);
    }
    check_item_ends(r, c, s, {variant_kind::length_lowered, static_cast<uint32_t>(field.at), value - 1}, lowered);
}

void check_p3(report& r, counters& c, const seed& s)
{
    if (!s.vary || kept_out_of_p3(s))
        return;
    // The protocol the record whole was left in, by kept_out_of_p3.
    const std::string protocol = ctx.protocol_name != nullptr ? ctx.protocol_name : "-";
    const auto ip = locate_ip(s.link_type, s.frame);
    // A datagram or 802.3 payload that declares more than the frame holds (a
    // record cut by the snapshot length, read as whole) has no end to lower a
    // length to; nor has one behind a link header the check cannot frame,
    // where the printer finds a length at odds with the frame's end.
    if (!ip && (declares_past_frame(s.link_type, s.frame) || prints_bad_length(s.link_type, s.frame)))
        return;
    // Nor has a fragment the check cannot frame for its empty length field:
    // what it carries runs on into the packets that hold the rest, where a
    // length inside it may end, as in the fragments the check leaves alone.
    if (!ip && offloaded_fragment(s.link_type, s.frame) &&
        excused("p3: a fragment whose IP length is empty, taken to end with the frame, holds part of what it carries"))
        return;
    size_t from = s.payload_at;
    std::vector<size_t> ends;
    if (ip) {
        const size_t payload = transport_payload_at(s.frame, *ip);
        if (payload == 0)
            return;
        from = std::max(from, payload);
        ends.push_back(ip->ip_end);
        const size_t udp_end = ip->udp_at + ip->udp_length;
        if (ip->udp_at != 0 && udp_end < ip->ip_end && udp_end > from)
            ends.push_back(udp_end);
    } else {
        ends.push_back(s.frame.size());
    }
    check_item_ends(r, c, s, {variant_kind::whole}, s.frame);
    // The UDP length ends the message as an item's length does, whether or
    // not the logged payload starts after it.
    if (ip && ip->udp_at != 0 && ip->udp_at + 6 <= from)
        check_lowered_item(r, c, s, ip, {ip->udp_at + 4, 2, 1, ip->udp_at + ip->udp_length, ip->udp_at});
    const bool tcp = ip && ip->protocol == 6;
    uint32_t whole_excused[std::size(p1_options)] = {};
    if (tcp)
        for (size_t k = 0; k < std::size(p1_options); ++k) {
            (void)dissect(s.link_type, s.frame, p1_options[k]);
            whole_excused[k] = ctx.excused_marks;
        }
    // The segment is cut only for the length in bytes of a message that
    // starts it: cutting it shortens every message that ends with it, and
    // one whose length is not the field may still cross the new end.
    const size_t segment_start = tcp ? transport_payload_at(s.frame, *ip) : 0;
    for (const length_field& field : length_fields(s.frame, from, ends)) {
        check_lowered_item(r, c, s, ip, field);
        const uint32_t stored = load_be(s.frame, field.at, field.width);
        const uint32_t flags = field.width == 4 ? stored & 0x80000000u : 0;
        const uint32_t value = stored & ~flags;
        for (uint32_t lowered_by : {1u, 4u}) {
            if (value < lowered_by)
                continue;
            const uint64_t shorter = uint64_t{lowered_by} * field.unit;
            if (shorter > field.end - field.at - field.width)
                continue;
            const size_t new_end = field.end - shorter;
            const variant v{variant_kind::length_lowered, static_cast<uint32_t>(field.at), value - lowered_by};
            current_variant = v;
            bytes lowered = s.frame;
            store_be(lowered, field.at, field.width, (value - lowered_by) | flags);
            if (ip)
                fix_checksums(lowered, *ip);
            std::string label;
            if (!shown_as_length(s.link_type, s.frame, lowered, field.at, lowered_by, field.unit, c, &label))
                continue;
            if (const p3_field* named = named_field(protocol, label)) {
                const std::string rule = std::string("p3, ") + named->protocol + (*named->label != 0 ? " \"" : "") +
                                         named->label + (*named->label != 0 ? "\"" : "") + ": " + named->why;
                if (named->from == no_length || named->from == read_on) {
                    excused(rule);
                    break;
                }
                if (field.unit != 1 ||
                    static_cast<int64_t>(field.start) - static_cast<int64_t>(field.at + field.width) != named->from) {
                    excused(rule + " (a length counted from another start or in words)");
                    break;
                }
            }
            ++c.records;
            bytes changed = lowered;
            for (size_t k = new_end; k < field.end; ++k)
                changed[k] ^= 0xff;
            if (ip)
                fix_checksums(changed, *ip);
            for (const print_options& o : p1_options) {
                c.dissections += 5;
                std::string difference;
                if (reads_past_new_end(s.link_type, s.frame, lowered, changed, o, value, value - lowered_by, field.unit,
                                       &difference) &&
                    !next_item_read(s.link_type, ip, s.frame, lowered, field, new_end, o, value, value - lowered_by,
                                    c)) {
                    r.add({"p3", &s, v, o.text, changed, lowered},
                          ctx.protocol_name != nullptr ? ctx.protocol_name : "-", difference);
                    break;
                }
            }
            if (!tcp || field.unit != 1 || field.end != ip->ip_end ||
                (field.start != segment_start && field.at != segment_start))
                continue;
            if (carries_frame_start(s.frame, segment_start) &&
                excused("p3: an OpenFlow 1.0 PACKET_IN or PACKET_OUT carries only the start of a frame, a partial "
                        "carrier of its own: ending with the segment, it may still mark the frame's cut"))
                continue;
            // The message now ends with the segment: nothing of it lies in
            // another packet.
            const variant cut_v{variant_kind::segment_cut, v.at, v.value};
            current_variant = cut_v;
            ++c.records;
            bytes segment(lowered.begin(), lowered.begin() + static_cast<std::ptrdiff_t>(new_end));
            ip_layout layout = *ip;
            set_datagram_end(segment, layout, new_end);
            for (size_t k = 0; k < std::size(p1_options); ++k) {
                ++c.dissections;
                const std::string& t = dissect(s.link_type, segment, p1_options[k]);
                if (whole_excused[k] == 0 && ctx.excused_marks > 0) {
                    const size_t at = last_mark(t);
                    r.add({"p3", &s, cut_v, p1_options[k].text, segment, {}}, marker_name(t, at), line_at(t, at));
                    break;
                }
            }
        }
    }
}

// Every length below `size` up to 400, then 64 even steps.
std::vector<size_t> cut_lengths(size_t size)
{
    constexpr size_t all = 400, steps = 64;
    std::vector<size_t> out;
    for (size_t n = 1; n < size && n <= all; ++n)
        out.push_back(n);
    if (size > all + 1)
        for (size_t k = 1; k < steps; ++k)
            out.push_back(all + (size - all) * k / steps);
    return out;
}

// p4, a cut is shown. A checksum's verdict needs the whole message: a cut
// prints none, or another. Verdicts, and the checksum's value beside the
// ones a cut leaves out with them, are taken out of a text before it is
// compared.
std::string without_verdicts(std::string t)
{
    auto erase_to_close = [&t](size_t at, char open, char close) {
        size_t depth = 0, end = at;
        for (; end < t.size(); ++end)
            if (t[end] == open)
                ++depth;
            else if (t[end] == close && --depth == 0)
                break;
        if (end < t.size())
            t.erase(at, end + 1 - at);
        return end < t.size();
    };
    // "[udp sum ok] ", "[icmp6 sum ok] ", "[bad udp cksum 0x1 -> 0x2!] ".
    for (size_t at = t.find('['); at != std::string::npos; at = t.find('[', at + 1)) {
        const size_t close = t.find(']', at);
        if (close == std::string::npos || t.find('[', at + 1) < close ||
            t.substr(at, close - at).find("sum ") == std::string::npos)
            continue;
        t.erase(at, close + 1 - at + (close + 1 < t.size() && t[close + 1] == ' ' ? 1 : 0));
        --at;
    }
    // " (correct)", " (unverified)", " (incorrect ...)", " (wrong icmp cksum 8fc (->f7fc)!)".
    for (const char* verdict : {" (correct", " (unverified", " (incorrect", " (wrong ", " (bad "})
        for (size_t at = t.find(verdict); at != std::string::npos; at = t.find(verdict, at))
            if (!erase_to_close(at + 1, '(', ')') || (t.erase(at, 1), false))
                break;
    // What is left of "cksum 0x4da3 (correct)" where a cut prints no field,
    // of ICMP's extension header ", checksum 0xbcec (correct), length 24",
    // which a cut prints none of, and " bad igmp cksum 0!".
    for (const char* lead : {", checksum 0x", ", cksum 0x", " bad "})
        for (size_t at = t.find(lead); at != std::string::npos; at = t.find(lead, at + 1)) {
            size_t end = at + strlen(lead);
            if (*lead == ' ') {
                const size_t word = t.find(' ', end);
                if (word == std::string::npos || t.compare(word, 7, " cksum ") != 0)
                    continue;
                end = word + 7;
            }
            while (end < t.size() && (isxdigit(static_cast<unsigned char>(t[end])) || t[end] == 'x'))
                ++end;
            if (*lead == ' ' && (end == t.size() || t[end] != '!'))
                continue;
            if (lead[2] == 'c' && lead[3] == 'h' && t.compare(end, 9, ", length ") == 0)
                for (end += 9; end < t.size() && isdigit(static_cast<unsigned char>(t[end]));)
                    ++end;
            t.erase(at, end + (*lead == ' ' ? 1 : 0) - at);
        }
    // IPv4's header checksum, ", bad cksum f3e0 (->f2e0)!": a cut in the
    // header's padding after an end-of-options prints all else alike.
    for (size_t at = t.find(", bad cksum "); at != std::string::npos; at = t.find(", bad cksum ", at + 1)) {
        size_t end = at + 12;
        while (end < t.size() && isxdigit(static_cast<unsigned char>(t[end])))
            ++end;
        if (t.compare(end, 4, " (->") != 0)
            continue;
        for (end += 4; end < t.size() && isxdigit(static_cast<unsigned char>(t[end]));)
            ++end;
        if (t.compare(end, 2, ")!") == 0)
            t.erase(at, end + 2 - at);
    }
    // A frame check sequence: " wrong FCS 5678 vs c914".
    for (size_t at = t.find(" wrong FCS "); at != std::string::npos; at = t.find(" wrong FCS ", at)) {
        const size_t versus = t.find(" vs ", at);
        if (versus == std::string::npos)
            break;
        size_t end = versus + 4;
        while (end < t.size() && isxdigit(static_cast<unsigned char>(t[end])))
            ++end;
        t.erase(at, end - at);
    }
    // The separators a verdict stood between.
    std::string out;
    for (char ch : t)
        if (ch != ' ' && (ch != ',' || out.empty() || out.back() != ','))
            out.push_back(ch);
    return out;
}

// Whether the line from `start` is a line of a dump of undecoded bytes
// ("0x0000: " then hex groups); `end` gets where its hex groups end.
bool is_dump_line(const std::string& t, size_t start, size_t* end)
{
    const size_t head = t.find_first_not_of(" \t", start);
    if (head == std::string::npos || t.compare(head, 2, "0x") != 0)
        return false;
    size_t digits = 0;
    while (head + 2 + digits < t.size() && digits < 8 && is_hex_digit(t[head + 2 + digits]))
        ++digits;
    if (digits < 4 || t.compare(head + 2 + digits, 2, ": ") != 0)
        return false;
    size_t at = head + 4 + digits;
    while (at < t.size() && (t[at] == ' ' || is_hex_digit(t[at])))
        ++at;
    *end = at;
    return true;
}

// The text without its dumps of undecoded bytes, which show what is
// captured, and without the newlines that end it. A marker that ends a dump
// line is kept.
std::string without_dumps(const std::string& t)
{
    std::string out;
    for (size_t start = 0; start < t.size();) {
        size_t line_end = t.find('\n', start);
        if (line_end == std::string::npos)
            line_end = t.size();
        size_t groups_end;
        if (!is_dump_line(t, start, &groups_end)) {
            out.append(t, start, line_end - start).push_back('\n');
        } else {
            const size_t mark = t.find("[|", groups_end);
            if (mark < line_end) {
                if (!out.empty())
                    out.pop_back();
                out.append(" ").append(t, mark, line_end - mark).push_back('\n');
            }
        }
        start = line_end + 1;
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Whether the text of a record cut by the capture shows the cut against the
// record's text whole: it is the same text, or it ends with a marker. After
// the marker only what the whole text also ends with may follow (a length an
// outer layer prints), or a closing bracket.
bool shows_cut(const std::string& w, const std::string& c)
{
    if (c == w)
        return true;
    const size_t mark = c.rfind("[|");
    if (mark == std::string::npos)
        return false;
    const size_t mark_end = c.find(']', mark);
    if (mark_end == std::string::npos)
        return false;
    const std::string after = c.substr(mark_end + 1);
    return after.find_first_not_of(">)]") == std::string::npos || w.ends_with(after);
}

// Records kept out of the check by the protocol they end in, where their
// cut text holds `text` (any text where it is null; with `cut_alone`, where
// the whole text does not), each with its reason. With `by_length`, only a
// cut text that shows the cut once every "length N" in both texts is made
// alike is kept out: what differs is a length, and no more.
struct cut_shown_exception {
    const char* protocol;
    const char* text;
    const char* why;
    bool cut_alone = false;
    bool by_length = false;
};
constexpr const char* decides_by_first_line =
    "a text printer decides by its payload's first line whether the payload is its protocol";
constexpr cut_shown_exception cut_shown_exceptions[] = {
    {"http", nullptr, decides_by_first_line},
    {"ftp", nullptr, decides_by_first_line},
    {"smtp", nullptr, decides_by_first_line},
    {"rtsp", nullptr, decides_by_first_line},
    {"whois", nullptr, decides_by_first_line},
    {"sip", nullptr, decides_by_first_line},
    {"ssh", nullptr, "SSH decides by its identification line whether the payload is its protocol"},
    {"telnet", nullptr, "telnet decides by its payload's commands whether the payload is its protocol"},
    {"beep", nullptr, "BEEP decides by its payload's keyword whether the payload is its protocol"},
    // Dumps of undecoded bytes in a form of their own: they show what is
    // captured.
    {"tcp", "RST", "a reset's data is shown as text, as far as captured"},
    {"icmp", "RST+ ", "a quoted reset's data is shown as text, as far as captured"},
    {"esis", "min PDU size:", "a PDU too short for its header is shown in hex, as far as captured"},
    {"vsock", nullptr, "the payload's length shown is what is captured of it"},
    {"ppp", nullptr, "a frame in HDLC framing is shown with its escaped length, as far as captured", false, true},
    {"icmp", "ICMP Multi-Part extension v2",
     "without a length attribute, an error's extension is judged by its header where the error is cut, by its "
     "checksum where whole, which may refute it",
     true},
    {"802.15.4", nullptr,
     "a frame is as long as what is captured of it, its check sequence judged by that, and a cut before a field "
     "names the field in its own text"},
};

// The text with the number after each "length " written as "#".
std::string lengths_alike(std::string t)
{
    const std::string key = "length ";
    for (size_t at = t.find(key); at != std::string::npos; at = t.find(key, at)) {
        at += key.size();
        size_t end = at;
        while (end < t.size() && isdigit(static_cast<unsigned char>(t[end])))
            ++end;
        if (end > at)
            t.replace(at, end - at, "#");
    }
    return t;
}

// Whether the cut text shows the cut; checksum verdicts are taken out only
// where the texts as printed differ, as they seldom do.
bool cut_is_shown(const std::string& whole, const std::string& cut, const char* protocol, std::string* difference)
{
    if (shows_cut(whole, cut))
        return true;
    const std::string w = without_dumps(whole), c = without_dumps(cut);
    if (shows_cut(w, c))
        return excused("p4, cut shown: a dump of undecoded bytes, which shows what is captured");
    for (const cut_shown_exception& e : cut_shown_exceptions)
        if (protocol != nullptr && strcmp(protocol, e.protocol) == 0 &&
            (e.text == nullptr ||
             (cut.find(e.text) != std::string::npos && !(e.cut_alone && whole.find(e.text) != std::string::npos))) &&
            (!e.by_length || shows_cut(lengths_alike(w), lengths_alike(c))))
            return excused(std::string("p4, cut shown, ") + e.protocol + ": " + e.why);
    // A text printer inside a carrier, found by the program, not by a name:
    // an ICMP error quoting it puts its own name back.
    if (ctx.held_payloads > 0)
        return excused("p4, cut shown: a payload read to its end inside a carrier, by a text printer that decides "
                       "by it whether the payload is its protocol");
    if (shows_cut(without_verdicts(w), without_verdicts(c)))
        return excused("p4, cut shown: a checksum verdict, which needs the whole message");
    *difference = first_difference(w, c);
    return false;
}

// Without a length attribute an ICMP error cut by the capture shows an
// extension by its header, the whole one by its checksum, which may refute
// it: an object of an extension only the cut shows may cross the message's
// end, which the whole reads as more of its quote. Whether the bad-length
// text at `at` of the cut text lies in such an extension.
bool in_extension_only_cut_shows(const std::string& whole, const std::string& cut, size_t at)
{
    const size_t start = cut.find("\n\tICMP Multi-Part extension v2");
    return start != std::string::npos && start < at && whole.find("\n\tICMP Multi-Part extension") == std::string::npos;
}

void check_p4(report& r, counters& c, const seed& s)
{
    if (!s.vary)
        return;
    for (const print_options& o : p1_options) {
        (void)dissect(s.link_type, s.frame, o);
        const std::string whole_text = dissect(s.link_type, s.frame, o);
        const std::string whole_protocol = ctx.protocol_name != nullptr ? ctx.protocol_name : "";
        const bad_counts whole = count_bad(whole_text);
        // A cut may print no bad-length text the record does not print
        // whole: one it prints whole may come again, as often as the cut
        // makes it.
        bad_counts printed_whole = whole;
        bool malformed = false;
        for (size_t& n : printed_whole.n)
            if (n != 0) {
                n = SIZE_MAX;
                malformed = true;
            }
        for (size_t n : cut_lengths(s.frame.size())) {
            const variant v{variant_kind::capture_cut, static_cast<uint32_t>(n)};
            current_variant = v;
            ++c.records;
            ++c.dissections;
            const std::string& t = dissect_cut(s.link_type, s.frame, n, o);
            size_t at = 0;
            if (!more_bad(t, printed_whole, &at)) {
                if (malformed && more_bad(t, whole, &at))
                    excused("p4: a bad-length text the record prints whole, printed more often cut");
                if (printed_marks(t, s.frame.data(), n) > ctx.excused_marks + 1) {
                    at = last_mark(t);
                } else if (malformed || whole_protocol != (ctx.protocol_name != nullptr ? ctx.protocol_name : "")) {
                    continue;
                } else if (std::string difference; !cut_is_shown(whole_text, t, ctx.protocol_name, &difference)) {
                    r.add({"p4",
                           &s,
                           v,
                           o.text,
                           bytes(s.frame.begin(), s.frame.begin() + static_cast<std::ptrdiff_t>(n)),
                           {},
                           static_cast<uint32_t>(s.frame.size())},
                          std::string(ctx.protocol_name != nullptr ? ctx.protocol_name : "-") + ", cut not shown",
                          difference);
                    return;
                } else {
                    continue;
                }
            } else if (in_extension_only_cut_shows(whole_text, t, at) &&
                       excused("p4: a bad-length text in an ICMP error's extension only the cut shows")) {
                continue;
            }
            r.add({"p4",
                   &s,
                   v,
                   o.text,
                   bytes(s.frame.begin(), s.frame.begin() + static_cast<std::ptrdiff_t>(n)),
                   {},
                   static_cast<uint32_t>(s.frame.size())},
                  ctx.protocol_name != nullptr ? ctx.protocol_name : "-", line_at(t, at));
            // One record of a frame says what is wrong with it.
            return;
        }
    }
}

// p6: where the dump starts. The link header, as the bytes show it where the
// payload is surely handed on; nullopt where the check does not know.
std::optional<size_t> known_link_header_length(int link_type, const bytes& f)
{
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(f[at] << 8 | f[at + 1]); };
    auto one_of = [](uint16_t v, std::initializer_list<uint16_t> set) {
        return std::find(set.begin(), set.end(), v) != set.end();
    };
    size_t length = 0;
    switch (link_type) {
    case 1: { // Ethernet: its 802.1Q tags are its own header
        length = 14;
        while (f.size() >= length + 4 && u16(length - 2) == 0x8100)
            length += 4;
        if (f.size() <= length || !one_of(u16(length - 2), {0x0800, 0x86dd, 0x0806}))
            return std::nullopt;
        return length;
    }
    case 50: // PPP in HDLC framing: address, control, a two-byte protocol
        length = 4;
        if (f.size() <= length || f[0] != 0xff || f[1] != 0x03 ||
            !one_of(u16(2), {0x0021, 0x0057, 0xc021, 0x8021, 0x8057, 0xc023, 0xc223}))
            return std::nullopt;
        return length;
    case 113: // Linux cooked, of a device type whose payload is the protocol's
        length = 16;
        if (f.size() <= length || !one_of(u16(2), {1, 772, 65534}) || !one_of(u16(14), {0x0800, 0x86dd}))
            return std::nullopt;
        return length;
    default:
        return std::nullopt;
    }
}

// A record whose link header the bytes show is dumped by -x from its end,
// and the link layer noted its payload there, where a carrier's end that
// cuts the record starts the dump. A record that unwinds malformed or past
// the nesting bound is dumped whole; it is left out of the first half.
void check_p6(report& r, counters& c, const seed& s)
{
    const std::optional<size_t> header = known_link_header_length(s.link_type, s.frame);
    if (!header)
        return;
    ++c.records;
    constexpr print_options o = p1_options[0];
    ++c.dissections;
    const std::string plain = dissect(s.link_type, s.frame, o);
    const auto noted = reinterpret_cast<uintptr_t>(ctx.link_payload);
    const auto start = reinterpret_cast<uintptr_t>(s.frame.data());
    if (ctx.link_payload == nullptr || noted - start != *header) {
        r.add({"p6", &s, {variant_kind::whole}, o.text, s.frame, {}}, ctx.protocol_name,
              "link payload noted at " +
                  (ctx.link_payload == nullptr ? std::string("none") : std::to_string(noted - start)) +
                  ", its header ends at " + std::to_string(*header));
        return;
    }
    if ((plain.find(" (invalid)") != std::string::npos || ctx.unwound_by == unwind_reason::too_deep) &&
        excused("p6: a record that unwinds malformed or past the nesting bound is dumped whole"))
        return;
    ++c.dissections;
    ctx.options.hex_dump = 1;
    const std::string dumped = dissect(s.link_type, s.frame, o);
    text.clear();
    print_hex_dump(&ctx, "\n\t", s.frame.data() + *header, static_cast<uint32_t>(s.frame.size() - *header));
    flush_output(&ctx);
    ctx.options.hex_dump = 0;
    // Only the dump is compared: a second dissection may print state the
    // first left (relative sequence numbers). Its first line is the only one
    // at offset 0, so a dump from elsewhere does not end alike.
    const std::string expected = text + "\n";
    if (!dumped.ends_with(expected))
        r.add({"p6", &s, {variant_kind::whole}, "-n -x", s.frame, {}}, ctx.protocol_name,
              "dump not from byte " + std::to_string(*header) + ": " + dumped.substr(dumped.find("\n\t0x0000:"), 60));
}

// p5: a message that a first fragment or a TCP segment ends prints what its
// twin, the frame captured to the same byte, prints, but for the carrier's
// own text. One record of a frame says what is wrong with each carrier.
// Frames of these tests are kept out of p5: what it finds there is no fault.
constexpr p3_exception p5_exceptions[] = {
    {"rpki_rtr.bad_lengths_end_the_segment",
     "a PDU whose type contradicts its length is passed over whole: the segment's walk stops at the segment's end, "
     "the twin's goes on to the next PDU past the capture"},
    {"rpki_rtr.error_report", "an error report whose encapsulated PDU's length is bad is passed over whole: the "
                              "segment's walk stops at the segment's end, the twin's goes on past the capture"},
};

void check_p5(report& r, counters& c, const seed& s, size_t lengths)
{
    if (!s.vary)
        return;
    for (const p3_exception& e : p5_exceptions)
        if (s.test == e.test) {
            excused(std::string("p5, test ") + e.test + ": " + e.why);
            return;
        }
    const auto ip = locate_ip(s.link_type, s.frame);
    if (!ip)
        return;
    for (const udp_packet_type_row& row : udp_packet_type_rows)
        if (row.type == s.packet_type && !row.endpoints && ip->protocol == 17) {
            excused("p5: a -T type whose printer prints no ports: the carrier's own text is not told apart");
            return;
        }
    const std::vector<variant> variants = partial_carriers(s.frame, *ip, lengths, lengths);
    if (variants.empty())
        return;
    std::set<variant_kind> offended;
    // Dissected once before, so that what it leaves in the caches (a TCP
    // connection, an RPC call) is there for every dissection compared. A
    // datagram whose payload is malformed whole may be so by its end, the
    // carrier's, which its first fragment does not show.
    bool whole_malformed[std::size(p1_options)];
    std::string whole[std::size(p1_options)];
    for (size_t i = 0; i < std::size(p1_options); ++i) {
        whole[i] = dissect(s.link_type, s.frame, p1_options[i]);
        const bad_counts bad = count_bad(whole[i]);
        whole_malformed[i] = std::any_of(std::begin(bad.n), std::end(bad.n), [](size_t n) { return n > 0; }) ||
                             refused_by_datagram_length(whole[i]);
    }
    bool kept_out_malformed = false;
    for (const variant& v : variants) {
        if (offended.count(v.kind) != 0)
            continue;
        current_variant = v;
        ++c.records;
        for (const print_options& o : p1_options) {
            // A record malformed whole may be so by its end, the carrier's,
            // which a partial carrier does not show, whatever it carries.
            if (whole_malformed[&o - p1_options]) {
                kept_out_malformed = true;
                continue;
            }
            const auto dissect_as = [&](const bytes& f, size_t captured) {
                ++c.dissections;
                const std::string& t =
                    captured == f.size() ? dissect(s.link_type, f, o) : dissect_cut(s.link_type, f, captured, o);
                return carrier_dissection{t, ctx.held_payloads};
            };
            const auto print_alone = [&](void (*print)(dissect_context*, pdu_span), const bytes& captured,
                                         size_t length) {
                ++c.dissections;
                return print_payload(print, captured, length, o.verbose);
            };
            const carrier_verdict verdict =
                check_partial_carrier(s.frame, *ip, v, whole[&o - p1_options], dissect_as, print_alone, o.verbose);
            if (verdict.passed) {
                if (verdict.excuse != nullptr)
                    excused(verdict.excuse);
                continue;
            }
            const bytes f = make_variant(s.frame, *ip, v);
            const bytes twin = verdict.lengths_lowered ? lengths_ending_at_cut(s.frame, *ip, v)
                                                       : bytes(s.frame.begin(), s.frame.begin() + v.at);
            r.add({"p5", &s, v, o.text, f, twin, 0,
                   static_cast<uint32_t>(verdict.lengths_lowered ? twin.size() : s.frame.size())},
                  std::string(ctx.protocol_name != nullptr ? ctx.protocol_name : "-") + " in " + kind_name(v.kind) +
                      (verdict.lengths_lowered ? ", against its lengths ending there"
                       : verdict.message_whole ? ", against the message handed whole"
                                               : ""),
                  first_difference(verdict.twin, verdict.now));
            offended.insert(v.kind);
            break;
        }
    }
    if (kept_out_malformed)
        excused("p5: a record malformed whole (a bad-length text, \" (invalid)\" or a length judged by the "
                "datagram's), at an option");
}

// Runs the test program with its frame log going to `log`.
bool make_log(const std::string& program, const std::string& log)
{
    FILE* empty = fopen(log.c_str(), "w");
    if (empty == nullptr) {
        fprintf(stderr, "dissect_properties: cannot write %s\n", log.c_str());
        return false;
    }
    fclose(empty);
    const std::string out = log + ".out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    setenv("TRAWL_FRAME_LOG", log.c_str(), 1);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid;
    int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("TRAWL_FRAME_LOG");
    if (error != 0) {
        fprintf(stderr, "dissect_properties: cannot run %s: %s\n", program.c_str(), strerror(error));
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "dissect_properties: %s failed, so its frame log may be partial; its output is in %s\n",
                program.c_str(), out.c_str());
        return false;
    }
    return true;
}

// The text with each run of digits, hex digits, dots, colons and 'x' that
// holds a digit written as "#": records of a capture that print alike but
// for numbers and addresses are of one shape.
std::string shape_of(const std::string& t)
{
    auto in_number = [](char ch) {
        return isxdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == ':' || ch == 'x';
    };
    std::string out;
    for (size_t at = 0; at < t.size();) {
        size_t end = at;
        bool digit = false;
        while (end < t.size() && in_number(t[end]))
            digit |= isdigit(static_cast<unsigned char>(t[end++])) != 0;
        if (end == at) {
            out.push_back(t[at++]);
            continue;
        }
        if (digit)
            out.push_back('#');
        else
            out.append(t, at, end - at);
        at = end;
    }
    return out;
}

// Of the records of a capture, whose traffic repeats the same few shapes
// many times, the first `per_shape` of each shape (at -n -v) are kept, up to
// `per_capture`.
struct shape_sample {
    size_t per_shape;
    size_t per_capture;
    size_t kept = 0;
    size_t read = 0;
    // Hashes: a large capture of many shapes is not held either.
    std::unordered_map<size_t, size_t> shapes;
    std::unordered_set<size_t> seen; // of the records read
};

bool keep_shape(const seed& s, void* state)
{
    auto& sample = *static_cast<shape_sample*>(state);
    ++sample.read;
    if (sample.kept == sample.per_capture)
        return false;
    const std::string_view frame(reinterpret_cast<const char*>(s.frame.data()), s.frame.size());
    if (!sample.seen.insert(std::hash<std::string_view>{}(frame)).second)
        return false;
    current_seed = &s;
    const std::string key = std::to_string(s.link_type) + " " + shape_of(dissect(s.link_type, s.frame, p1_options[1]));
    current_seed = nullptr;
    if (++sample.shapes[std::hash<std::string>{}(key)] > sample.per_shape)
        return false;
    ++sample.kept;
    return true;
}

struct arguments {
    std::vector<std::string> inputs;
    size_t per_shape = 2;
    size_t per_capture = 2000;
    std::string test_program;
    bool p1 = true;
    bool p2 = true;
    bool p3 = true;
    bool p4 = true;
    bool p5 = true;
    bool p6 = true;
    size_t p5_lengths = 64;
    size_t limit = 50;
    std::string match;
    size_t varied_per_test = default_varied_per_test;
    size_t calls_varied_per_test = default_calls_varied_per_test;
    std::string failures_dir;
};

bool parse(int argc, char** argv, arguments& a)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--make-log" && has_value) {
            a.test_program = argv[++i];
        } else if (arg == "--property" && has_value) {
            const std::string list = std::string(",") + argv[++i] + ",";
            a.p1 = list.find(",p1,") != std::string::npos;
            a.p2 = list.find(",p2,") != std::string::npos;
            a.p3 = list.find(",p3,") != std::string::npos;
            a.p4 = list.find(",p4,") != std::string::npos;
            a.p5 = list.find(",p5,") != std::string::npos;
            a.p6 = list.find(",p6,") != std::string::npos;
            if (!a.p1 && !a.p2 && !a.p3 && !a.p4 && !a.p5 && !a.p6)
                return false;
        } else if (arg == "--p5-lengths" && has_value) {
            a.p5_lengths = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--limit" && has_value) {
            a.limit = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--match" && has_value) {
            a.match = argv[++i];
        } else if (arg == "--varied-per-test" && has_value) {
            a.varied_per_test = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--varied-calls-per-test" && has_value) {
            a.calls_varied_per_test = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--write-failures" && has_value) {
            a.failures_dir = argv[++i];
        } else if (arg == "--per-shape" && has_value) {
            a.per_shape = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--per-capture" && has_value) {
            a.per_capture = std::strtoul(argv[++i], nullptr, 10);
        } else if (!arg.starts_with("--")) {
            a.inputs.push_back(arg);
        } else {
            return false;
        }
    }
    return !a.inputs.empty() && a.per_shape > 0 && a.per_capture > 0 && a.p5_lengths > 0;
}

// Reads one input's frames into `seeds`: false, with the reason printed,
// when the check cannot run on it.
bool read_input(const std::string& input, const arguments& a, bool made_log, std::vector<seed>& seeds,
                size_t& records_read)
{
    std::vector<seed> found;
    std::string error;
    struct stat status;
    if (stat(input.c_str(), &status) != 0) {
        fprintf(stderr, "dissect_properties: cannot read %s: %s\n", input.c_str(), strerror(errno));
        return false;
    }
    if (is_capture_file(input)) {
        shape_sample sample{a.per_shape, a.per_capture};
        if (!read_capture_file(input, keep_shape, &sample, &found, &error)) {
            fprintf(stderr, "dissect_properties: %s\n", error.c_str());
            return false;
        }
        if (!error.empty())
            fprintf(stderr, "dissect_properties: %s (the records before it are checked)\n", error.c_str());
        records_read += sample.read;
        // A link type the program does not decode has nothing to check.
        if (!found.empty() && !has_link_printer(found[0].link_type)) {
            printf("%s: link type %d is not decoded, so not checked\n", input.c_str(), found[0].link_type);
            return true;
        }
    } else {
        const frame_log_options o{a.match, a.varied_per_test, a.calls_varied_per_test, name_left, name_printed};
        std::map<std::string, size_t> unreached;
        if (!read_frame_log(input, o, &found, &unreached, &error)) {
            fprintf(stderr, "dissect_properties: %s\n", error.c_str());
            return false;
        }
        records_read += found.size();
        if (!unreached.empty()) {
            size_t lines = 0;
            std::string names;
            for (const auto& [name, count] : unreached) {
                lines += count;
                names += " " + name + " " + std::to_string(count);
            }
            printf("%s: %zu payloads handed straight to a printer that no row reaches, by the name it left:%s\n",
                   input.c_str(), lines, names.c_str());
        }
        // The log the test program wrote holds its frames, or it failed; a
        // file of something else is neither a log nor a capture.
        if (found.empty() && made_log) {
            fprintf(stderr, "dissect_properties: no frames in %s\n", input.c_str());
            return false;
        }
        if (found.empty() && status.st_size != 0) {
            fprintf(stderr, "dissect_properties: %s is neither a capture nor a frame log\n", input.c_str());
            return false;
        }
    }
    std::move(found.begin(), found.end(), std::back_inserter(seeds));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    arguments a;
    if (!parse(argc, argv, a)) {
        fprintf(stderr,
                "usage: dissect_properties LOG|CAPTURE... [--make-log TEST_PROGRAM] [--property p1,p2,p3,p4,p5,p6]\n"
                "           [--limit N] [--match TEXT] [--varied-per-test N (0: all)]\n"
                "           [--varied-calls-per-test N (0: all)] [--per-shape N]\n"
                "           [--per-capture N] [--p5-lengths N] [--write-failures DIR]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!a.test_program.empty() && !make_log(a.test_program, a.inputs[0]))
        return 2;

    set_up_context();
    std::vector<seed> seeds;
    size_t records_read = 0;
    for (size_t i = 0; i < a.inputs.size(); ++i)
        if (!read_input(a.inputs[i], a, i == 0 && !a.test_program.empty(), seeds, records_read))
            return 2;

    report r(a.limit, !a.failures_dir.empty());
    counters p1, p2, p3, p4, p5;
    counters p6;
    for (const seed& s : seeds) {
        current_seed = &s;
        current_packet_type = s.packet_type;
        if (a.p1)
            check_p1(r, p1, s);
        if (a.p2)
            check_p2(r, p2, s);
        if (a.p3)
            check_p3(r, p3, s);
        if (a.p4)
            check_p4(r, p4, s);
        if (a.p5)
            check_p5(r, p5, s, a.p5_lengths);
        if (a.p6)
            check_p6(r, p6, s);
    }
    current_seed = nullptr;
    current_packet_type = 0;

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%zu frames (of %zu read), %zu of them varied (%s): p1 %zu records, p2 %zu records, p3 %zu records, p4 "
           "%zu records, p5 %zu records, %zu dissections in %.1f s\n",
           seeds.size(), records_read,
           static_cast<size_t>(std::count_if(seeds.begin(), seeds.end(), [](const seed& s) { return s.vary; })),
           a.varied_per_test == 0 ? "all" : ("a test's first " + std::to_string(a.varied_per_test)).c_str(), p1.records,
           p2.records, p3.records, p4.records, p5.records,
           p1.dissections + p2.dissections + p3.dissections + p4.dissections + p5.dissections, seconds);
    printf("p6 %zu records, %zu dissections\n", p6.records, p6.dissections);
    print_excuses();
    if (r.count() == 0)
        return 0;
    r.print_totals();
    if (!a.failures_dir.empty() && !r.write_pcaps(a.failures_dir))
        return 2;
    return 1;
}
