#include "tests/properties/partial_carrier_check.h"

#include "dissect/core/dispatch.h"
#include "dissect/core/span.h"
#include "dissect/core/tcp.h"
#include "dissect/lower/sctp.h"
#include "tests/properties/marks.h"

#include <cstring>

namespace properties
{

void print_message_alone(dissect_context* ctx, void (*print)(dissect_context* ctx, pdu_span message),
                         const bytes& captured, size_t length)
{
    static bytes held;
    held = captured;
    held.shrink_to_fit();
    ctx->packet_start = held.data();
    ctx->snapshot_end = held.data() + held.size();
    ctx->declared_end = no_declared_end;
    ctx->protocol_name = "";
    ctx->nesting_depth = 0;
    ctx->partial_carriers = 0;
    ctx->held_payloads = 0;
    if (!run_armed(ctx, [&] { print(ctx, {held.data(), static_cast<uint32_t>(length)}); }))
        print_unwind_end(ctx);
    ctx->partial_carriers = 0;
    buffer_stack_pop_all(ctx);
    packet_pool_free_all(ctx);
    flush_output(ctx);
}

namespace
{

// The text without the line ends that close it.
std::string without_line_ends(const std::string& t)
{
    return t.substr(0, t.find_last_not_of('\n') + 1);
}

// The row SCTP hands a DATA chunk's message to: the first its ports claim,
// else its payload protocol identifier's.
const sctp_payload_row* sctp_row(const bytes& frame, const ip_layout& ip)
{
    const size_t at = ip.transport_at;
    for (size_t port_at : {at, at + 2}) {
        const auto port = static_cast<uint16_t>(frame[port_at] << 8 | frame[port_at + 1]);
        for (const sctp_payload_row& row : sctp_payload_rows)
            if (row.first_port != 0 && port >= row.first_port && port <= row.last_port)
                return &row;
    }
    uint32_t ppid = 0;
    if (!sctp_message(frame, ip, &ppid))
        return nullptr;
    for (const sctp_payload_row& row : sctp_payload_rows)
        if (ppid >= row.first_ppid && ppid <= row.last_ppid)
            return &row;
    return nullptr;
}

// The printer SCTP hands a DATA chunk's message to, and the nesting depth it
// hands it on at: the layers around the chunk count towards the nesting
// bound, so the twin starts below them as the message in the chunk does.
struct {
    void (*print)(dissect_context* ctx, pdu_span message);
    int32_t depth;
} piece_twin;

void print_at_piece_depth(dissect_context* ctx, pdu_span message)
{
    ctx->nesting_depth = piece_twin.depth;
    piece_twin.print(ctx, message);
}

bool payload_fragment(const variant& v)
{
    return v.kind == variant_kind::ipv4_payload_fragment || v.kind == variant_kind::ipv6_payload_fragment;
}

carrier_verdict passed(const char* excuse)
{
    carrier_verdict verdict;
    verdict.excuse = excuse;
    return verdict;
}

// Whether `now` is `twin` and then one marker at its end, blanks before
// the marker aside (a text without its verdicts has lost its last blanks).
bool one_marker_more(const std::string& now, const std::string& twin)
{
    const auto trimmed = [](const std::string& t, const char* blanks) {
        return t.substr(0, t.find_last_not_of(blanks) + 1);
    };
    const std::string a = trimmed(now, " \n\t");
    const size_t mark = a.rfind(" [|");
    return mark != std::string::npos && a.find(']', mark) == a.size() - 1 &&
           trimmed(a.substr(0, mark), " \n\t") == trimmed(twin, " \n\t");
}

// The text without what only a whole message can judge, which the record
// whole with its lengths ending at the cut judges and a partial carrier
// cannot: a checksum's verdict (its value is a "#" already), and an ICMP
// error's extension, whose checksum only the whole message shows, and whose
// objects run to the message's end (the whole one's walk stops with four
// bytes left).
std::string without_whole_message_verdicts(std::string t)
{
    static constexpr const char* verdicts[] = {", cksum # (correct)", "[udp sum ok] ", " (wrong icmp cksum # (->#)!)"};
    for (const char* verdict : verdicts)
        for (size_t at = t.find(verdict); at != std::string::npos; at = t.find(verdict, at))
            t.erase(at, strlen(verdict));
    for (const char* open : {", cksum # (incorrect -> ", "[bad udp cksum "})
        for (size_t at = t.find(open); at != std::string::npos; at = t.find(open, at)) {
            const size_t close = t.find_first_of(")]", at + strlen(open));
            if (close == std::string::npos)
                break;
            t.erase(at, close + 1 - at + (t.compare(close + 1, 1, " ") == 0 && t[at] == '[' ? 1 : 0));
        }
    const size_t extension = t.find("\n\tICMP Multi-Part extension");
    if (extension != std::string::npos)
        t.erase(extension);
    return t.substr(0, t.find_last_not_of(" \n") + 1);
}

// `now` as the twin prints it where the twin's lengths end a TCP segment
// right after its header: it holds no payload there ("length 0", no sequence
// numbers but with -vv, nothing handed on), while the carrier's takes the payload's
// length from a tunnelled IP length and hands on none of it. `now` itself
// where the twin is no such segment.
std::string as_segment_emptied(const std::string& now, const std::string& twin)
{
    const size_t empty = twin.rfind(", length 0");
    if (empty == std::string::npos || twin.find_first_not_of(" \n", empty + 10) != std::string::npos)
        return now;
    const size_t flags = now.rfind("Flags [");
    const size_t seq = flags == std::string::npos ? flags : now.find(", seq ", flags);
    if (seq == std::string::npos)
        return now;
    const size_t after_seq = now.find(',', seq + 6);
    const size_t colon = now.find(':', seq);
    const size_t length = now.find(", length ", seq);
    if (after_seq == std::string::npos || length == std::string::npos || colon > after_seq)
        return now;
    // With -vv the sequence number prints for an empty segment too.
    const bool seq_shown = twin.find(", seq ", twin.rfind("Flags [")) < empty;
    return now.substr(0, seq_shown ? colon : seq) + now.substr(after_seq, length - after_seq) + ", length 0" +
           twin.substr(twin.find_last_not_of(" \n") + 1);
}

// A printer that ends its payload at the carrier's end, against the record
// whose lengths end there.
carrier_verdict against_lengths_lowered(const bytes& frame, const ip_layout& ip, const variant& v, const bytes& f,
                                        std::string now, const dissect_frame& dissect)
{
    const bytes lowered = lengths_ending_at_cut(frame, ip, v);
    // Both datagrams end at the cut: the carrier's own text is left out as
    // the variant's.
    const auto twin_text = [&] { return without_carrier(dissect(lowered, lowered.size()).text, frame, ip, v, false); };
    std::string twin = twin_text();
    if (now == twin)
        return passed(nullptr);
    // Once more, in case what one left in a cache is the difference.
    twin = twin_text();
    now = without_carrier(dissect(f, f.size()).text, frame, ip, v, false);
    if (now == twin)
        return passed(nullptr);
    // The payload's declared length (a text printer's "length: N" at -v)
    // is the whole message's in the carrier.
    if (only_lengths_differ(twin, now, frame, ip, v))
        return passed("p5: a length the payload declares, larger in the carrier by just the bytes it lacks");
    const std::string judged_now = without_whole_message_verdicts(now);
    const std::string judged_twin = without_whole_message_verdicts(twin);
    // A message whose length is its datagram's (an ICMP error's, which looks
    // for an extension past its quote) reads on past a first fragment, which
    // does not know where the datagram ends, and is cut there; the twin's
    // verdict on its checksum is no part of that.
    if (payload_fragment(v) && (one_marker_more(now, twin) || one_marker_more(judged_now, judged_twin)))
        return passed("p5: a message whose length is its datagram's reads on past the fragment's end, cut");
    if (judged_now == judged_twin || only_lengths_differ(judged_twin, judged_now, frame, ip, v))
        return passed("p5: what only a whole message can judge (a checksum's verdict, an ICMP error's extension) set "
                      "aside");
    // Without a length attribute an ICMP error that the carrier cuts shows
    // an extension by a header of version 2, and its twin whole by the
    // checksum: where they judge apart, the quote of the one without reads
    // the other's extension as more of the datagram. The error's own line
    // is compared, without the twin's verdict on its checksum.
    const auto extension_shown = [](const std::string& t, const char* version) {
        return t.find(std::string("\n\tICMP Multi-Part extension") + version) != std::string::npos;
    };
    if (((extension_shown(now, " v2") && !extension_shown(twin, "")) ||
         (!extension_shown(now, "") && extension_shown(twin, "") && !extension_shown(twin, " v2"))) &&
        judged_now.substr(0, judged_now.find('\n')) == judged_twin.substr(0, judged_twin.find('\n')))
        return passed("p5: an ICMP error's extension, judged by its header in the carrier and by its checksum in the "
                      "twin whole, judged apart");
    const std::string emptied = as_segment_emptied(judged_now, judged_twin);
    if (emptied != judged_now && (emptied == judged_twin || only_lengths_differ(judged_twin, emptied, frame, ip, v)))
        return passed("p5: a tunnelled segment the cut ends after its header, empty in the twin, its payload's length "
                      "known to the carrier");
    return {false, nullptr, now, twin, true};
}

// The segment a TCP segment's message is handed on in whole, for the printer
// TCP hands it to: the ports, the TCP header and the IP datagram's fields of
// the frame. A printer is handed a function, so these wait for it here.
tcp_segment whole_segment;
ip_carrier whole_segment_ip;

// The message as TCP hands it on (-T's row, else the first row of either
// port), but in a payload that ends with it: no partial carrier.
void segment_message_print(dissect_context* ctx, pdu_span message)
{
    tcp_segment s = whole_segment;
    s.payload = message;
    if (ctx->packet_type != 0) {
        for (const tcp_packet_type_row& row : tcp_packet_type_rows)
            if (row.type == ctx->packet_type) {
                row.print(ctx, s);
                return;
            }
        return;
    }
    for (const tcp_port_row& row : tcp_port_rows)
        if (row.port == s.source_port || row.port == s.destination_port) {
            row.print(ctx, s);
            return;
        }
}

// A printer that ends its payload at a TCP segment's end prints there no
// marker the same message handed on whole does not: the twin with its
// lengths ending at the cut is a segment too, and would print the same one.
// A marker the whole message replaces with a text judging it (its own
// length past its end) stands for that text.
carrier_verdict against_message_whole(const bytes& frame, const ip_layout& ip, const variant& v, const std::string& now,
                                      const print_message& print_alone)
{
    const auto message = transport_message(frame, ip);
    if (!message || ip.protocol != 6 || message->at > v.at)
        return passed(nullptr);
    const uint8_t* header = frame.data() + ip.ip_at;
    const bool v4 = ip.version == 4;
    whole_segment_ip = {header,
                        header + (v4 ? 12 : 8),
                        header + (v4 ? 16 : 24),
                        static_cast<uint8_t>(ip.version),
                        header[v4 ? 8 : 7],
                        header[v4 ? 9 : 6],
                        false};
    const uint8_t* tcp = frame.data() + ip.transport_at;
    whole_segment = {{},
                     static_cast<uint16_t>(tcp[0] << 8 | tcp[1]),
                     static_cast<uint16_t>(tcp[2] << 8 | tcp[3]),
                     &whole_segment_ip,
                     tcp};
    const bytes held(frame.begin() + static_cast<std::ptrdiff_t>(message->at),
                     frame.begin() + static_cast<std::ptrdiff_t>(v.at));
    const std::string alone = print_alone(segment_message_print, held, held.size());
    const auto marks = [&](const std::string& t) { return printed_marks(t, held.data(), held.size()); };
    size_t bad_at = 0;
    if (marks(now) <= marks(alone) || more_bad(alone, count_bad(now), &bad_at))
        return passed(nullptr);
    carrier_verdict verdict{false, nullptr, now, alone, false};
    verdict.message_whole = true;
    return verdict;
}

} // namespace

carrier_verdict check_partial_carrier(const bytes& frame, const ip_layout& ip, const variant& v,
                                      const std::string& whole, const dissect_frame& dissect,
                                      const print_message& print_alone, int verbose)
{
    const bytes f = make_variant(frame, ip, v);
    const bool sctp = v.kind == variant_kind::sctp_data_piece;
    const auto variant_text = [&] {
        const std::string t = without_carrier(dissect(f, f.size()).text, frame, ip, v, false);
        return sctp ? without_line_ends(t) : t;
    };
    carrier_dissection partial = dissect(f, f.size());
    std::string now = without_carrier(partial.text, frame, ip, v, false);
    if (partial.held_payloads > 0) {
        carrier_verdict lowered = against_lengths_lowered(frame, ip, v, f, now, dissect);
        if (lowered.passed && v.kind == variant_kind::segment_end && print_alone) {
            carrier_verdict whole_message = against_message_whole(frame, ip, v, now, print_alone);
            if (!whole_message.passed)
                return whole_message;
        }
        return lowered;
    }
    std::function<std::string()> twin_text = [&] {
        return without_carrier(dissect(frame, v.at).text, frame, ip, v, true);
    };
    if (sctp) {
        const sctp_payload_row* row = sctp_row(frame, ip);
        // Nothing but SCTP's own dump of the bytes.
        if (row == nullptr || (row->verbose_only && verbose < 2) || !print_alone)
            return passed(nullptr);
        const auto message = sctp_message(frame, ip);
        const int32_t depth = claims().sctp_piece_depth;
        twin_text = [&, row, message, depth] {
            const bytes captured(frame.begin() + static_cast<std::ptrdiff_t>(message->at),
                                 frame.begin() + static_cast<std::ptrdiff_t>(v.at));
            piece_twin = {row->print, depth};
            return without_line_ends(
                without_checksums(print_alone(print_at_piece_depth, captured, message->end - message->at)));
        };
        now = without_line_ends(now);
    }
    std::string twin = twin_text();
    if (now == twin)
        return passed(nullptr);
    // Once more, in case what one left in a cache is the difference.
    twin = twin_text();
    now = variant_text();
    if (now == twin)
        return passed(nullptr);
    if (only_lengths_differ(now, twin, frame, ip, v))
        return passed("p5: numbers smaller by just the bytes the carrier lacks");
    const std::string whole_text = sctp ? without_line_ends(without_carrier(whole, frame, ip, v, true))
                                        : without_carrier(whole, frame, ip, v, true);
    if (marks_what_twin_skips(now, twin, whole_text))
        return passed("p5: a marker where the twin lacks only bytes that print nothing");
    if (prints_what_whole_prints(now, twin, whole_text))
        return passed("p5: the carrier prints all the record prints whole, the twin adds a marker");
    const auto print = [&](const variant& w) {
        const bytes g = make_variant(frame, ip, w);
        const std::string t = without_carrier(dissect(g, g.size()).text, frame, ip, w, false);
        return sctp ? without_line_ends(t) : t;
    };
    if (stops_where_twin_goes_on(now, twin, frame, v, print))
        return passed("p5: the carrier ends exactly between items where the twin's walk goes on");
    if (first_item_ends_with_carrier(now, twin, whole_text, v))
        return passed("p5: the carrier ends after the message's first byte, an item, where the twin's walk goes on");
    // The datagram's length is not in a first fragment: one as long as it
    // can be, cut at the same byte, is as much its twin.
    if (payload_fragment(v)) {
        ip_layout longest = ip;
        const bytes g = longest_datagram(frame, longest);
        if (without_carrier(dissect(g, v.at).text, g, longest, v, true) == now)
            return passed("p5: the datagram as long as it can be, cut at the same byte, prints it");
    }
    return {false, nullptr, now, twin, false};
}

} // namespace properties
