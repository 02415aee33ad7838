// dissect_packet on arbitrary bytes for every link type of the link-type
// table. The first bytes of the input choose the link type and the options:
//   0  link type (index into the table)
//   1  bits 0-1 -v count, 2 -e, 3 -q, 4-5 dump (none, -x, -X, -A),
//      6 dump given twice (whole packet), 7 names on (-n off)
//   2  bits 0-4 -T packet type, 5 -S, 6 -K, 7 -H
//   3  bits 0-2 -t count, 3 nanoseconds, 4 -#, 5 -u, 6 -b, 7 -N
//   4  bits 0-2 time stamp, 3-5 sub-second part, 6-7 original length
// and the rest is the packet. Output is formatted, so every argument is
// read. Every carrier that holds only part of what it carries, as the program
// claims it on entering it, is confirmed from the bytes at the place the
// claim names. A record captured whole (original length as captured) must
// print the truncation marker only past the nesting bound or inside such
// carriers, and there no more often than the framework counts as excused: a
// malformed PDU prints its bad-length text or " (invalid)" instead. And a
// cut is a cut: a record that prints no bad-length text whole, cut by the
// capture, prints none either and at most one marker the framework does not
// excuse. And a partial carrier's end is a capture end: a few partial
// carriers of such a record's message (first fragments, TCP segments, SCTP
// DATA chunks holding its first bytes) print what their twin prints, as
// tests/properties/partial_carrier_check.h compares them.
#include "dissect/core/dispatch.h"
#include "dissect/core/keyed_table.h"
#include "dissect/core/names_internal.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
#include "tests/properties/frame_variants.h"
#include "tests/properties/marks.h"
#include "tests/properties/partial_carrier_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// The text one input printed.
std::string printed;

bool keep_output(void*, const char* text, size_t length)
{
    printed.append(text, length);
    return true;
}

// No dissector may end the run: any fatal error is a finding.
__attribute__((noreturn)) void fatal_error(dissect_context*, int status, const char* format, ...)
{
    fprintf(stderr, "fatal error %d: ", status);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    __builtin_trap();
}

void discard_warning(dissect_context*, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
}

// Reverse look-ups never reach the network; some addresses get a name with
// bytes that must be escaped.
const char* fake_host_name(const uint8_t* address, int family)
{
    const uint8_t last = address[family == AF_INET ? 3 : 15];
    if (last % 3 == 0)
        return nullptr;
    return last % 3 == 1 ? "host.example.net" : "odd\x01\xfe.name";
}

constexpr int64_t seconds_choices[8] = {
    0, 1, 1700000000, -1, 253402300800, INT64_MAX, INT64_MIN, 4102444800,
};
constexpr int64_t subsecond_choices[8] = {0, 1, 999999, 1000000, 999999999, 1000000000, -1, INT64_MAX};

// Each dissection's claims of partial carriers are confirmed from the bytes.
void check_claims()
{
    const properties::carrier_claims& claimed = properties::claims();
    if (claimed.unconfirmed == 0)
        return;
    fprintf(stderr, "dissect_fuzz: the program claimed a carrier the bytes refute: %s\n%s\n",
            claimed.first_unconfirmed.c_str(), printed.c_str());
    __builtin_trap();
}

// The text of one dissection of `captured` of `packet`'s bytes, the record
// `wire` bytes long.
const std::string& dissect_text(dissect_context& ctx, pcap_packet_header& header, const uint8_t* packet,
                                uint32_t captured, uint32_t wire)
{
    header.captured_length = captured;
    header.original_length = wire;
    printed.clear();
    properties::start_claims();
    dissect_packet(&ctx, &header, packet, 1);
    flush_output(&ctx);
    check_claims();
    return printed;
}

// Two of the partial carriers of the record's IP payload or its UDP or TCP
// message, chosen by its last byte, each against its twin. Names would print the ports as
// words, and a link header the frame's length.
void check_partial_carriers(dissect_context& ctx, pcap_packet_header& header, const uint8_t* packet, uint32_t caplen,
                            int link_type)
{
    if (!ctx.options.no_name_lookup || ctx.options.print_link_header)
        return;
    const properties::bytes frame(packet, packet + caplen);
    const auto ip = properties::locate_ip(link_type, frame);
    if (!ip)
        return;
    std::vector<properties::variant> variants = properties::partial_carriers(frame, *ip, 64, 64);
    if (variants.empty())
        return;
    // Only where the link layer handed the datagram to IP and on: otherwise
    // the carrier's bytes print as something else.
    const std::string whole = dissect_text(ctx, header, packet, caplen, caplen);
    // A payload whose text the datagram's length judges, or -q's payload
    // lengths, which only the datagram gives: a first fragment cannot know.
    if (properties::refused_by_datagram_length(whole) || ctx.options.quiet) {
        std::erase_if(variants, [](const properties::variant& v) {
            return v.kind == properties::variant_kind::ipv4_payload_fragment ||
                   v.kind == properties::variant_kind::ipv6_payload_fragment;
        });
        if (variants.empty())
            return;
    }
    const size_t pick = packet[caplen - 1] + caplen;
    const auto dissect = [&](const properties::bytes& f, size_t captured) {
        const std::string& t =
            dissect_text(ctx, header, f.data(), static_cast<uint32_t>(captured), static_cast<uint32_t>(f.size()));
        return properties::carrier_dissection{t, ctx.held_payloads};
    };
    // A printer handed a message the capture cuts, nothing else declared.
    const auto print_alone = [&](void (*print)(dissect_context*, pdu_span), const properties::bytes& captured,
                                 size_t length) {
        printed.clear();
        properties::print_message_alone(&ctx, print, captured, length);
        return printed;
    };
    for (size_t k : {pick % variants.size(), (pick * 7 + 3) % variants.size()}) {
        const properties::variant& v = variants[k];
        if (properties::without_carrier(whole, frame, *ip, v, true) == properties::without_checksums(whole))
            continue;
        const properties::carrier_verdict verdict =
            properties::check_partial_carrier(frame, *ip, v, whole, dissect, print_alone, ctx.options.verbose);
        if (verdict.passed)
            continue;
        fprintf(stderr, "dissect_fuzz: %s prints, but for the carrier's own text:\n%s\nits twin, %s:\n%s\n",
                properties::describe(v).c_str(), verdict.now.c_str(),
                verdict.lengths_lowered ? "the record whole with its lengths ending there"
                : verdict.message_whole ? "the message to the same byte handed whole to its printer"
                                        : "the record cut by the capture at the same byte",
                verdict.twin.c_str());
        __builtin_trap();
    }
}

// A name database of the target's own, so that no run depends on the files
// of the machine it runs on.
const char* memory_file(const char* name, const char* text)
{
    const int fd = memfd_create(name, 0);
    if (fd < 0 || write(fd, text, strlen(text)) != static_cast<ssize_t>(strlen(text)))
        abort();
    static char paths[4][32];
    static int used = 0;
    char* path = paths[used++];
    snprintf(path, sizeof paths[0], "/proc/self/fd/%d", fd);
    return path;
}

// The same secret in every run: a hash table's probing is covered code.
keyed_hash_secret fixed_hash_secret()
{
    return {0x0123456789abcdef, 0xfedcba9876543210};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    host_name_lookup = fake_host_name;
    hash_secret_source = fixed_hash_secret;
    services_database_path = memory_file("services", "# ports\n"
                                                     "domain 53/udp\n"
                                                     "http 80/tcp www\n"
                                                     "bgp 179/tcp\n"
                                                     "snmp 161/udp\n"
                                                     "odd\x01name 9999/tcp\n");
    ethers_database_path = memory_file("ethers", "00:00:5e:00:53:01 router.example\n"
                                                 "ff:ff:ff:ff:ff:ff all-hosts\n");
    hosts_file_path = memory_file("hosts", "192.0.2.1 host.example\n");
    nsswitch_path = memory_file("nsswitch", "hosts: files\n");
    // Times print in local time: the same zone on every machine.
    setenv("TZ", "UTC0", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t header_bytes = 5;
    if (size < header_bytes)
        return 0;
    const size_t table_size = link_printer_table.size();
    static dissect_context ctx;
    static bool names_loaded = false;

    const uint8_t o1 = data[1], o2 = data[2], o3 = data[3], o4 = data[4];
    ctx = dissect_context{};
    set_output_callbacks(&ctx);
    set_output_sink(&ctx, keep_output, nullptr);
    ctx.error = fatal_error;
    ctx.warning = discard_warning;
    ctx.program_name = "trawl";
    ctx.carrier_claimed = properties::confirm_claim;
    ctx.options.verbose = o1 & 3;
    ctx.options.print_link_header = (o1 >> 2) & 1;
    ctx.options.quiet = (o1 >> 3) & 1;
    const int dump_count = (o1 & 0x40) ? 2 : 1;
    switch ((o1 >> 4) & 3) {
    case 1:
        ctx.options.hex_dump = dump_count;
        break;
    case 2:
        ctx.options.hex_ascii_dump = dump_count;
        break;
    case 3:
        ctx.options.ascii_dump = dump_count;
        break;
    }
    ctx.options.no_name_lookup = (o1 & 0x80) ? 0 : 1;
    ctx.packet_type = (o2 & 0x1f) % (PT_DOMAIN + 1);
    ctx.options.absolute_tcp_seq = (o2 >> 5) & 1;
    ctx.options.no_checksum_verify = (o2 >> 6) & 1;
    ctx.options.mesh_header_detect = (o2 >> 7) & 1;
    ctx.options.timestamp_mode = o3 & 7;
    if (ctx.options.timestamp_mode > 5)
        ctx.options.timestamp_mode = 0;
    ctx.timestamp_precision = (o3 >> 3) & 1;
    ctx.print_packet_number = (o3 >> 4) & 1;
    ctx.options.undecoded_nfs_handles = (o3 >> 5) & 1;
    ctx.options.asdot_notation = (o3 >> 6) & 1;
    ctx.options.short_host_names = (o3 >> 7) & 1;
    ctx.suppress_default_print = ctx.options.quiet + ctx.options.hex_dump + ctx.options.hex_ascii_dump;
    ctx.snapshot_length = static_cast<int32_t>(maximum_snapshot_length);
    if (!ctx.options.no_name_lookup && !names_loaded) {
        // The start-up tables are filled once, as the program does.
        setup_name_resolution(&ctx, 0, 0);
        names_loaded = true;
    }

    const size_t index = data[0] % table_size;
    ctx.link_print = link_printer_table[index].printer;

    const uint8_t* packet = data + header_bytes;
    const uint32_t caplen = static_cast<uint32_t>(size - header_bytes);
    pcap_packet_header header{};
    header.seconds = seconds_choices[o4 & 7];
    header.subseconds = subsecond_choices[(o4 >> 3) & 7];
    header.captured_length = caplen;
    switch (o4 >> 6) {
    case 0:
        header.original_length = caplen;
        break;
    case 1:
        header.original_length = caplen + 1500;
        break; // cut by the snapshot length
    case 2:
        header.original_length = caplen / 2;
        break; // impossible: shorter than captured
    case 3:
        header.original_length = 0xFFFFFFFF;
        break;
    }
    // The bytes end exactly where the fuzzer's buffer does, so a read past
    // the captured length is seen by AddressSanitizer.
    printed.clear();
    properties::start_claims();
    dissect_packet(&ctx, &header, caplen == 0 ? nullptr : packet, 1);
    flush_output(&ctx);
    check_claims();
    // The framework counts the markers it prints: packet text may hold "[|"
    // of its own, and no dissector prints a marker by hand.
    if (caplen == 0 || header.original_length != caplen)
        return 0;
    // Markers are excused only inside carriers the bytes confirmed, not on
    // what the printers count alone.
    if (ctx.marks > 0) {
        const uint32_t nested = ctx.unwound_by == unwind_reason::too_deep ? 1 : 0;
        const bool partial = properties::claims().made > 0;
        if (ctx.marks > (partial ? ctx.excused_marks : nested)) {
            fprintf(stderr,
                    "dissect_fuzz: a record captured whole printed %u truncation markers, %u of them counted as "
                    "excused, %s:\n%s\n",
                    ctx.marks, ctx.excused_marks,
                    partial ? "inside confirmed partial carriers" : "and the program claimed no partial carrier",
                    printed.c_str());
            __builtin_trap();
        }
    }
    // A dump shows packet bytes, which may spell any text.
    if (ctx.options.hex_dump != 0 || ctx.options.hex_ascii_dump != 0 || ctx.options.ascii_dump != 0)
        return 0;
    const properties::bad_counts whole = properties::count_bad(printed);
    const std::string whole_text = printed;
    for (size_t n : whole.n)
        if (n != 0)
            return 0;
    // Only a well-formed record: a malformed one's twin may hold a length
    // against the carrier's whole, which a partial carrier cannot know.
    check_partial_carriers(ctx, header, packet, caplen, link_printer_table[index].link_type);
    header.original_length = caplen;
    const uint32_t cuts[] = {caplen - 1, caplen / 2, 1 + o3 % caplen};
    for (uint32_t cut : cuts) {
        if (cut == 0 || cut >= caplen)
            continue;
        header.captured_length = cut;
        printed.clear();
        properties::start_claims();
        dissect_packet(&ctx, &header, packet, 1);
        flush_output(&ctx);
        check_claims();
        // A UDP length beyond the IP payload is told by the headers alone:
        // the datagram is malformed however much was captured. Whole, a port
        // row chosen by a payload byte decoded it; the cut took that byte.
        if (printed.find("UDP, bad length ") != std::string::npos)
            continue;
        size_t at = 0;
        if (properties::more_bad(printed, whole, &at) || ctx.marks > ctx.excused_marks + 1) {
            fprintf(stderr,
                    "dissect_fuzz: a record cut to %u of its %u bytes printed a bad-length text or %u markers, %u "
                    "of them excused, which it does not print whole:\n%s\nwhole:\n%s\n",
                    cut, caplen, ctx.marks, ctx.excused_marks, printed.c_str(), whole_text.c_str());
            __builtin_trap();
        }
    }
    return 0;
}
