#include <gtest/gtest.h>

#include "dissect/app/dns.h"
#include "dissect/core/pdu_ends.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/support/dissect_runner.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes u16(unsigned v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

bytes u32(uint32_t v)
{
    return concat({u16(v >> 16), u16(v & 0xffff)});
}

// "a.b" as labels and the root.
bytes name(const std::string& dotted)
{
    bytes out;
    size_t start = 0;
    while (start < dotted.size()) {
        size_t dot = dotted.find('.', start);
        if (dot == std::string::npos)
            dot = dotted.size();
        out.push_back(static_cast<uint8_t>(dot - start));
        out.insert(out.end(), dotted.begin() + static_cast<long>(start), dotted.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

const bytes to_question = from_hex("c00c"); // the name of the first question

bytes header(unsigned flags, unsigned qd, unsigned an, unsigned ns, unsigned ar, unsigned id = 0x1234)
{
    return concat({u16(id), u16(flags), u16(qd), u16(an), u16(ns), u16(ar)});
}

bytes question(const bytes& owner = name("a.b"), unsigned type = 1, unsigned dns_class = 1)
{
    return concat({owner, u16(type), u16(dns_class)});
}

bytes rr(const bytes& owner, unsigned type, unsigned dns_class, uint32_t ttl, const bytes& data)
{
    return concat({owner, u16(type), u16(dns_class), u32(ttl), u16(static_cast<unsigned>(data.size())), data});
}

bytes opt(const bytes& options, uint32_t ttl = 0x8000, unsigned size = 4096)
{
    return rr(name(""), 41, size, ttl, options);
}

bytes option(unsigned code, const bytes& data)
{
    return concat({u16(code), u16(static_cast<unsigned>(data.size())), data});
}

std::string size_of(const bytes& b)
{
    return std::to_string(b.size());
}

struct message_case {
    const char* what;
    bytes message;
    int verbose;
    std::string expected;
    bool over_tcp = false; // then in a segment that ends with the length
    bool is_mdns = false;
    std::optional<size_t> captured; // else the whole message
    std::optional<uint32_t> length; // else the message size
};

void run(const std::vector<message_case>& cases)
{
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.what);
        options o;
        o.verbose = c.verbose;
        runner r(o);
        bytes data = c.message;
        if (c.captured)
            data.resize(*c.captured);
        uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.message.size());
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             if (c.over_tcp)
                                 print_partial(ctx, {carrier_kind::tcp_segment}, {p, length},
                                               [&](pdu_span segment) { domain_print(ctx, segment, true, false); });
                             else
                                 domain_print(ctx, {p, length}, false, c.is_mdns);
                         }),
                  c.expected);
    }
}

// A response to the question for a.b holding one answer record.
bytes response_with(const bytes& answer, unsigned flags = 0x8180)
{
    return concat({header(flags, 1, 1, 0, 0), question(), answer});
}

// What that response prints around the record's own text.
std::string answer_text(const bytes& answer, const std::string& record)
{
    return "4660 1/0/0" + record + " (" + size_of(response_with(answer)) + ")";
}

struct record_case {
    const char* what;
    bytes answer;
    int verbose;
    std::string record; // what the record prints
    bool is_mdns = false;
};

void run_records(const std::vector<record_case>& cases)
{
    std::vector<message_case> messages;
    for (const record_case& c : cases)
        messages.push_back({c.what, response_with(c.answer), c.verbose, answer_text(c.answer, c.record), 0, c.is_mdns});
    run(messages);
}

const bytes query_a = concat({header(0x0100, 1, 0, 0, 0), question()});
const bytes a_record = rr(to_question, 1, 1, 3600, from_hex("c0000201"));
const bytes response_a = response_with(a_record);
const bytes response_named = response_with(rr(name("c.d"), 1, 1, 0, from_hex("c0000202")));

} // namespace

TEST(dns, queries_and_responses)
{
    const bytes with_edns = concat({header(0x0100, 1, 0, 0, 1), question(), opt({})});
    run({
        {"query with recursion desired", query_a, 0, "4660+ A? a.b. (21)"},
        {"response with one address", response_a, 0, "4660 1/0/0 A 192.0.2.1 (37)"},
        {"owner names from -v", response_a, 1, "4660 1/0/0 a.b. A 192.0.2.1 (37)"},
        {"questions of a response from -vv", response_a, 2, "4660 q: A? a.b. 1/0/0 a.b. A 192.0.2.1 (37)"},
        {"TTL from -vvv", response_a, 3, "4660 q: A? a.b. 1/0/0 a.b. [1h] A 192.0.2.1 (37)"},
        {"EDNS record counted at -v 0", with_edns, 0, "4660+ [1au] A? a.b. (32)"},
        {"and shown from -vv", with_edns, 2, "4660+ [1au] A? a.b. ar: . OPT UDPsize=4096 DO (32)"},
        {"marks of a response", response_with(a_record, 0x8000 | 0x0400 | 0x0200 | 0x0020 | 0x0003), 0,
         "4660 NXDomain*-|$ 1/0/0 A 192.0.2.1 (37)"},
        {"opcode and checking disabled", concat({header(0x2010, 1, 0, 0, 0), question()}), 0,
         "4660 notify% A? a.b. (21)"},
        {"query with the RA bit", concat({header(0x0180, 1, 0, 0, 0), question()}), 0,
         "4660+ [b2&3=0x180] A? a.b. (21)"},
        {"inverse query", concat({header(0x0800, 1, 0, 0, 0), question()}), 0, "4660 inv_q [1q] [0a] A? a.b. (21)"},
        {"query counts out of the usual", concat({header(0x0000, 2, 1, 1, 0), question(), question(name("c"), 28, 3)}),
         0, "4660 [1a] [2q] [1n] A? a.b. AAAA CHAOS? c. (28)"},
        {"two questions of a response at -v 0 leave their comma",
         concat({header(0x8180, 2, 0, 0, 0), question(), question(name("c"))}), 0, "4660 [2q], 0/0/0 (28)"},
        {"the same at -vv", concat({header(0x8180, 2, 0, 0, 0), question(), question(name("c"))}), 2,
         "4660 [2q] q: A? a.b., q: A? c. 0/0/0 (28)"},
        {"question type and class by number", concat({header(0, 1, 0, 0, 0), question(name("a"), 54, 9)}), 0,
         "4660 Type54 (Class 9)? a. (19)"},
    });
}

TEST(dns, extended_response_codes)
{
    auto with_code = [](unsigned header_code, uint8_t extended) {
        return concat({header(0x8180 | header_code, 1, 0, 0, 1), question(), opt({}, uint32_t{extended} << 24)});
    };
    run({
        {"BadVers", with_code(0, 1), 0, "4660 BadVers 0/0/1 (32)"},
        {"BadCookie", with_code(7, 1), 0, "4660 BadCookie 0/0/1 (32)"},
        {"an unnamed code below 24", with_code(4, 1), 0, "4660 Resp20 0/0/1 (32)"},
        {"a code above 23", with_code(12, 18), 0, "4660 Resp300 0/0/1 (32)"},
        {"code 11 has no name", with_code(11, 0), 0, "4660 Resp11 0/0/1 (32)"},
        {"only the first OPT record counts",
         concat({header(0x8180, 1, 0, 0, 2), question(), opt({}, 0x01000000), opt({}, 0x02000000)}), 0,
         "4660 BadVers 0/0/2 (43)"},
        {"the scan steps over the answer",
         concat({header(0x8180, 1, 1, 0, 1), question(), a_record, opt({}, 0x01000000)}), 0,
         "4660 BadVers 1/0/1 A 192.0.2.1 (48)"},
        {"a bad name ends the scan quietly",
         concat({header(0x8180, 1, 0, 0, 1), question(), from_hex("80"), u16(41), u16(4096), u32(0x01000000), u16(0)}),
         0, "4660 0/0/1 (32)"},
        // The code may lack the bits of an OPT record the capture cut: the
        // line shows the cut.
        {"the OPT record cut by the capture", with_code(0, 1), 0, "4660 0/0/1 [|domain]", 0, 0, 22},
        {"the OPT record's code cut by the capture", with_code(0, 1), 0, "4660 0/0/1 [|domain]", 0, 0, 26},
        {"a record after the OPT record cut",
         concat({header(0x8180, 1, 0, 0, 2), question(), opt({}, 0x01000000), opt({}, 0x02000000)}), 0,
         "4660 BadVers 0/0/2 (43)", 0, 0, 33},
    });
}

TEST(dns, framing_and_truncation)
{
    const bytes tcp_query = concat({u16(21), query_a});
    run({
        {"over TCP", tcp_query, 0, " 4660+ A? a.b. (21)", 1},
        // A segment holds only part of the stream: a message that crosses its
        // end goes on in the next one.
        {"TCP payload of one byte", from_hex("00"), 0, " [|domain]", 1},
        {"a segment ending inside the header", tcp_query, 0, "  [|domain]", 1, 0, {}, 10},
        {"a segment ending inside the question", tcp_query, 0, " 4660+ [|domain]", 1, 0, {}, 16},
        {"a segment ending inside an answer",
         concat({u16(37), response_a}),
         1,
         " 4660 1/0/0 a.b. A [|domain]",
         1,
         0,
         {},
         36},
        // Lengths the segment holds that contradict each other.
        {"two messages in one segment", concat({tcp_query, tcp_query}), 0,
         " [prefix length(21) != length(44)] (invalid)", 1},
        // The prefix declares the message's end: a read past it is malformed.
        {"over TCP, a message too short for its question", concat({u16(15), header(0x0100, 1, 0, 0, 0), name("a")}), 0,
         " 4660+ (invalid)", 1},
        {"over TCP, an answer past the message's end",
         concat({u16(35), bytes(response_a.begin(), response_a.begin() + 35)}), 0, " 4660 1/0/0 A (invalid)", 1},
        {"over TCP, a message cut by the capture", tcp_query, 0, " 4660+ [|domain]", 1, 0, 16},
        {"over TCP, a record cut by the capture", concat({u16(37), response_a}), 1, " 4660 1/0/0 a.b. A [|domain]", 1,
         0, 37},
        {"message shorter than its header", from_hex("1234 0100 0001"), 0, "domain [length 6 < 12] (invalid)"},
        {"header not captured", query_a, 0, " [|domain]", 0, 0, 8},
        {"question name cut", query_a, 0, "4660+ [|domain]", 0, 0, 14},
        {"answer count beyond the records captured", concat({header(0x8180, 1, 2, 0, 0), question(), a_record}), 0,
         "4660 2/0/0 A 192.0.2.1 [|domain]"},
        {"answer count beyond the records the capture holds",
         concat({header(0x8180, 1, 2, 0, 0), question(), a_record, a_record}), 0, "4660 2/0/0 A 192.0.2.1 [|domain]", 0,
         0, 37},
        {"record data cut by the capture", response_a, 1, "4660 1/0/0 a.b. A [|domain]", 0, 0, 35},
        // The last record of a section, cut anywhere, shows the cut.
        {"the last record's owner name cut", response_named, 0, "4660 1/0/0 [|domain]", 0, 0, 23},
        {"the last record's owner name cut, at -vv", response_named, 2, "4660 q: A? a.b. 1/0/0 c. [|domain]", 0, 0, 24},
        {"the last record's fixed part cut", response_named, 0, "4660 1/0/0 [|domain]", 0, 0, 30},
        {"the last record's fixed part cut, at -vv", response_named, 2, "4660 q: A? a.b. 1/0/0 c.d. [|domain]", 0, 0,
         30},
        {"the last record's pointer cut", response_a, 0, "4660 1/0/0 [|domain]", 0, 0, 22},
        {"the second record's fixed part cut", concat({header(0x8180, 1, 2, 0, 0), question(), a_record, a_record}), 0,
         "4660 2/0/0 A 192.0.2.1, [|domain]", 0, 0, 40},
        {"a later section cut where it starts", concat({header(0x8180, 1, 1, 1, 0), question(), a_record, a_record}), 2,
         "4660 q: A? a.b. 1/1/0 a.b. A 192.0.2.1 [|domain]", 0, 0, 37},
        {"a later section cut where it starts, at -v",
         concat({header(0x8180, 1, 1, 1, 0), question(), a_record, a_record}), 1, "4660 1/1/0 a.b. A 192.0.2.1 (53)", 0,
         0, 37},
        {"a lone record whose fixed part is missing ends quietly", concat({header(0x8180, 1, 1, 0, 0), question()}), 0,
         "4660 1/0/0 (21)"},
        {"later sections only while bytes remain", concat({header(0x8180, 1, 1, 3, 0), question(), a_record}), 2,
         "4660 q: A? a.b. 1/3/0 a.b. A 192.0.2.1 (37)"},
        {"later sections shown from -vv",
         concat({header(0x8180, 1, 1, 1, 1), question(), a_record, rr(to_question, 2, 1, 0, name("ns")), opt({})}), 2,
         "4660 q: A? a.b. 1/1/1 a.b. A 192.0.2.1 ns: a.b. NS ns. ar: . OPT UDPsize=4096 DO (64)"},
        {"bad compression pointer in a question", concat({header(0x0100, 1, 0, 0, 0), from_hex("c020 0001 0001")}), 0,
         "4660+ A? <BAD PTR> [|domain]"},
    });
}

TEST(dns, multicast)
{
    run({
        {"unicast response asked", concat({header(0, 1, 0, 0, 0), question(name("a.b"), 1, 0x8001)}), 0,
         "4660 A (QU)? a.b. (21)", 0, 1},
        {"multicast response asked", concat({header(0, 1, 0, 0, 0), question(name("a.b"), 1, 0x0001)}), 0,
         "4660 A (QM)? a.b. (21)", 0, 1},
    });
    run_records({
        {"cache flush", rr(to_question, 1, 0x8001, 120, from_hex("c0000201")), 1, " a.b. (Cache flush) A 192.0.2.1", 1},
        {"the bit is a class elsewhere", rr(to_question, 1, 0x8001, 120, from_hex("c0000201")), 1,
         " a.b. (Class 32769) A 192.0.2.1"},
    });
}

TEST(dns, record_data)
{
    const bytes six_byte_prefix_name = name("p");
    run_records({
        {"address at -v 0", a_record, 0, " A 192.0.2.1"},
        {"class name before the type", rr(to_question, 16, 3, 0, from_hex("026869")), 1, " a.b. CHAOS TXT \"hi\""},
        {"two strings of text", rr(to_question, 16, 1, 0, from_hex("026162 0163")), 0, " TXT \"ab\" \"c\""},
        {"names", rr(to_question, 5, 1, 0, name("c.d")), 0, " CNAME c.d."},
        {"pointer record", rr(to_question, 12, 1, 0, to_question), 0, " PTR a.b."},
        {"mail exchange", rr(to_question, 15, 1, 0, concat({u16(10), name("mx")})), 0, " MX mx. 10"},
        {"service", rr(to_question, 33, 1, 0, concat({u16(1), u16(2), u16(443), name("t")})), 0, " SRV t.:443 1 2"},
        {"IPv6 address", rr(to_question, 28, 1, 0, frames::ipv6_address("2001:db8::1")), 0, " AAAA 2001:db8::1"},
        {"start of authority at -v 0",
         rr(to_question, 6, 1, 0, concat({name("ns"), name("h"), u32(1), u32(2), u32(3), u32(4), u32(5)})), 0, " SOA"},
        {"start of authority at -v",
         rr(to_question, 6, 1, 0, concat({name("ns"), name("h"), u32(1), u32(2), u32(3), u32(4), u32(5)})), 1,
         " a.b. SOA ns. h. 1 2 3 4 5"},
        {"A6 with a bad prefix length", rr(to_question, 38, 1, 0, from_hex("81")), 0, " A6 129(bad plen)"},
        {"A6 with a whole prefix", rr(to_question, 38, 1, 0, concat({from_hex("80"), name("p")})), 0, " A6 p."},
        {"A6 with a suffix and a prefix name",
         rr(to_question, 38, 1, 0, concat({from_hex("40 0000000000000001"), six_byte_prefix_name})), 0,
         " A6 64 ::1 p."},
        {"A6 without a prefix", rr(to_question, 38, 1, 0, concat({from_hex("00"), frames::ipv6_address("::2")})), 0,
         " A6 0 ::2"},
        {"URI", rr(to_question, 256, 1, 0, concat({u16(1), u16(2), frames::text("http://x")})), 0, " URI 1 2 http://x"},
        {"URI too short", rr(to_question, 256, 1, 0, from_hex("000100")), 0, " URI len 3 is too short (< 4)"},
        {"TSIG at -v 0", rr(to_question, 250, 255, 0, concat({name("hmac"), from_hex("000000000001")})), 0,
         " ANY TSIG"},
        {"TSIG at -v",
         rr(to_question, 250, 255, 0,
            concat({name("hmac"), from_hex("000000000001"), u16(300), u16(2), from_hex("abcd"), u16(0x1234), u16(0),
                    u16(0)})),
         1, " a.b. ANY TSIG hmac. fudge=300 maclen=2 origid=4660 error=0 otherlen=0"},
        {"type without a data printer", rr(to_question, 99, 1, 0, from_hex("00")), 0, " SPF"},
        {"type without a name", rr(to_question, 54, 1, 0, {}), 0, " Type54"},
    });
}

// Record data too short for its type, then a whole address record: nothing
// of the first is read from the second, which still prints.
TEST(dns, short_record_data)
{
    struct short_case {
        const char* what;
        bytes record;
        std::string text;
    };
    const std::vector<short_case> cases = {
        {"address of 2 bytes", rr(to_question, 1, 1, 0, from_hex("0a00")), " a.b. A len 2 is too short (< 4)"},
        {"IPv6 address of 4 bytes", rr(to_question, 28, 1, 0, from_hex("20010db8")),
         " a.b. AAAA len 4 is too short (< 16)"},
        {"name left out", rr(to_question, 5, 1, 0, {}), " a.b. CNAME"},
        {"mail exchange without its name", rr(to_question, 15, 1, 0, u16(10)), " a.b. MX len 2 is too short (< 3)"},
        {"service without its port", rr(to_question, 33, 1, 0, concat({u16(1), u16(2)})),
         " a.b. SRV len 4 is too short (< 7)"},
        {"text string past the data", rr(to_question, 16, 1, 0, from_hex("026869 0561")),
         " a.b. TXT \"hi\" len 5 is too short (< 9)"},
        {"start of authority without its values", rr(to_question, 6, 1, 0, concat({name("ns"), name("h"), u32(1)})),
         " a.b. SOA ns. h. len 11 is too short (< 27)"},
        {"A6 suffix past the data", rr(to_question, 38, 1, 0, from_hex("40 0000")),
         " a.b. A6 len 3 is too short (< 10)"},
        {"TSIG without its MAC size",
         rr(to_question, 250, 255, 0, concat({name("hmac"), from_hex("000000000001"), u16(300)})),
         " a.b. ANY TSIG hmac. fudge=300 len 14 is too short (< 16)"},
        {"name running past the data", rr(to_question, 2, 1, 0, from_hex("03 6e73")), " a.b. NS (invalid)"},
        {"mail exchange name running past the data", rr(to_question, 15, 1, 0, concat({u16(10), from_hex("02 6d")})),
         " a.b. MX (invalid)"},
        {"option past the record", opt(from_hex("0003 0004 6869")), " . OPT UDPsize=4096 DO [NSID (invalid)]"},
        {"option header past the record", opt(from_hex("0003 0000 00")), " . OPT UDPsize=4096 DO [NSID, (invalid)]"},
    };
    std::vector<message_case> messages;
    for (const short_case& c : cases) {
        const bytes message = concat({header(0x8180, 1, 2, 0, 0), question(), c.record, a_record});
        messages.push_back(
            {c.what, message, 1, "4660 2/0/0" + c.text + ", a.b. A 192.0.2.1 (" + size_of(message) + ")"});
    }
    run(messages);
}

// A first fragment holds only the start of its datagram: a message that runs
// past it goes on in the next fragment, so it keeps the marker; the same bytes
// in a datagram of their own are a malformed message.
TEST(dns, a_message_past_a_first_fragment_is_cut)
{
    const bytes start(response_a.begin(), response_a.begin() + 35);
    const uint16_t whole_udp = static_cast<uint16_t>(8 + response_a.size());
    const auto frame = [&](uint16_t flags_offset) {
        return frames::ethernet(
            {}, frames::ipv4({.protocol = 17, .flags_offset = flags_offset},
                             frames::udp({.source_port = 53, .destination_port = 1024, .length = whole_udp}, start)));
    };
    dissect_test::run_cases({
        {"first fragment", {frame(0x2000)}, {}, "IP 192.0.2.1.53 > 192.0.2.2.1024: 4660 1/0/0 A [|domain]\n"},
        {"a datagram of its own", {frame(0)}, {}, "IP 192.0.2.1.53 > 192.0.2.2.1024: 4660 1/0/0 A (invalid)\n"},
        {"a first IPv4 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 53, .destination_port = 1024}, response_a, 6)},
         {},
         "IP 192.0.2.1.53 > 192.0.2.2.1024:  [|domain]\n"},
        {"a first IPv6 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 53, .destination_port = 1024}, response_a, 11, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|19) 53 > 1024:  [|domain]\n"},
        {"multicast DNS in a first IPv4 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 5353, .destination_port = 5353}, response_a, 4)},
         {},
         "IP 192.0.2.1.5353 > 192.0.2.2.5353:  [|domain]\n"},
        {"multicast DNS in a first IPv6 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 5353, .destination_port = 5353}, response_a, 10, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|18) 5353 > 5353:  [|domain]\n"},
    });
}

// Dynamic updates delete records with class ANY or NONE and no data: an empty
// record is whole, shows no data, and the next record still prints.
TEST(dns, empty_record_data)
{
    struct empty_case {
        const char* what;
        bytes record;
        std::string text;
    };
    const std::vector<empty_case> cases = {
        {"an RRset deleted", rr(to_question, 28, 255, 0, {}), " a.b. ANY AAAA"},
        {"a record deleted from an RRset", rr(to_question, 5, 254, 0, {}), " a.b. (Class 254) CNAME"},
        {"an address record of class IN", rr(to_question, 1, 1, 0, {}), " a.b. A"},
        {"a name server record", rr(to_question, 2, 1, 0, {}), " a.b. NS"},
    };
    std::vector<message_case> messages;
    for (const empty_case& c : cases) {
        const bytes message = concat({header(0x8180, 1, 2, 0, 0), question(), c.record, a_record});
        messages.push_back(
            {c.what, message, 1, "4660 2/0/0" + c.text + ", a.b. A 192.0.2.1 (" + size_of(message) + ")"});
    }
    // An update: the zone, no prerequisites, and an RRset to delete.
    const bytes update = concat({header(0x2800, 1, 0, 1, 0), question(name("b"), 6), rr(name("a.b"), 1, 255, 0, {})});
    messages.push_back({"an update deleting an RRset", update, 2, "4660 update [1n] SOA? b. ns: a.b. ANY A (34)"});
    run(messages);
}

TEST(dns, edns_options)
{
    auto opt_text = [](const std::string& options) { return " . OPT UDPsize=4096 DO" + options; };
    run_records({
        {"no options, no DO", opt({}, 0), 0, " OPT UDPsize=4096"},
        {"no options", opt({}), 1, opt_text("")},
        {"option without data", opt(option(3, {})), 1, opt_text(" [NSID]")},
        {"options in a row", opt(concat({option(3, from_hex("6869")), option(12, from_hex("000000"))})), 1,
         opt_text(" [NSID 6869,PADDING (3)]")},
        {"client cookie and server cookie",
         opt(option(10, from_hex("0102030405060708 1112131415161718191a1b1c1d1e1f20"))), 1,
         opt_text(" [COOKIE 0102030405060708 1112131415161718191a1b1c1d1e1f20]")},
        {"client cookie alone", opt(option(10, from_hex("0102030405060708"))), 1,
         opt_text(" [COOKIE 0102030405060708]")},
        {"cookie of 12 bytes", opt(option(10, bytes(12, 1))), 1, opt_text(" [COOKIE  (invalid)]")},
        {"keepalive", opt(option(11, u16(25))), 1, opt_text(" [KEEPALIVE 2.5 sec]")},
        {"keepalive of the wrong size", opt(option(11, from_hex("00"))), 1, opt_text(" [KEEPALIVE  (invalid)]")},
        {"expire", opt(option(9, u32(600))), 1, opt_text(" [EXPIRE 600 sec]")},
        {"client subnet, IPv4", opt(option(8, from_hex("0001 18 00 c00002"))), 1, opt_text(" [ECS 192.0.2.0/24/0]")},
        {"client subnet with a byte too many", opt(option(8, from_hex("0001 18 00 c0000200"))), 1,
         opt_text(" [ECS  (invalid)]")},
        {"client subnet, IPv6", opt(option(8, from_hex("0002 30 00 20010db80001"))), 1,
         opt_text(" [ECS 2001:db8:1::/48/0]")},
        {"client subnet of another family", opt(option(8, from_hex("0003 00 00"))), 1, opt_text(" [ECS  (invalid)]")},
        {"client subnet too short", opt(option(8, from_hex("0001 00"))), 1, opt_text(" [ECS  (invalid)]")},
        {"client subnet scope too wide", opt(option(8, from_hex("0001 08 21 c0"))), 1, opt_text(" [ECS  (invalid)]")},
        {"algorithms understood", opt(option(5, from_hex("08 0d 63"))), 1,
         opt_text(" [DAU RSASHA256 ECDSAP256SHA256 Alg_99]")},
        {"hashes understood", opt(concat({option(6, from_hex("02")), option(7, from_hex("01"))})), 1,
         opt_text(" [DHU SHA-256,N3U SHA-1]")},
        {"key tags", opt(option(14, from_hex("0001 0203"))), 1, opt_text(" [KEY-TAG 1 515]")},
        {"key tags of odd length", opt(option(14, from_hex("000102"))), 1, opt_text(" [KEY-TAG  (invalid)]")},
        {"chain: a pointer has nowhere to point", opt(option(13, from_hex("c00c"))), 1, opt_text(" [CHAIN <BAD PTR>]")},
        {"chain of labels", opt(option(13, name("x"))), 1, opt_text(" [CHAIN x.]")},
        {"unnamed option", opt(option(99, from_hex("ab"))), 1, opt_text(" [Opt99 ab]")},
    });
    const bytes cut = response_with(opt(option(3, from_hex("6869"))));
    run({{"option data past the capture", cut, 1, "4660 1/0/0 . OPT [|domain]", 0, 0, cut.size() - 1}});
}

TEST(dns, ports_reach_the_printer)
{
    auto ip4 = [](uint8_t protocol, const bytes& transport) {
        return frames::ethernet({}, frames::ipv4({.protocol = protocol}, transport));
    };
    dissect_test::run_cases({
        {"UDP port 53",
         {ip4(17, frames::udp({.source_port = 1024, .destination_port = 53}, query_a))},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.53: 4660+ A? a.b. (21)\n"},
        {"multicast DNS port",
         {ip4(17, frames::udp({.source_port = 5353, .destination_port = 5353},
                              concat({header(0, 1, 0, 0, 0), question(name("a.b"), 12, 0x8001)})))},
         {},
         "IP 192.0.2.1.5353 > 192.0.2.2.5353: 4660 PTR (QU)? a.b. (21)\n"},
        {"TCP port 53",
         {ip4(6,
              frames::tcp({.source_port = 1024, .destination_port = 53, .flags = 0x18}, concat({u16(21), query_a})))},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.53: Flags [P.], seq 1:24, ack 0, win 65535, length 23 4660+ A? a.b. (21)\n"},
        {"TCP message whole by its prefix and too short for its question",
         {ip4(6, frames::tcp({.source_port = 1025, .destination_port = 53, .flags = 0x18},
                             concat({u16(15), header(0x0100, 1, 0, 0, 0), name("a")})))},
         {},
         "IP 192.0.2.1.1025 > 192.0.2.2.53: Flags [P.], seq 1:18, ack 0, win 65535, length 17 4660+ (invalid)\n"},
        {"TCP message cut by the capture",
         {ip4(6, frames::tcp({.source_port = 1026, .destination_port = 53, .flags = 0x18}, concat({u16(21), query_a}))),
          1, 14u + 20 + 20 + 16},
         {},
         "IP 192.0.2.1.1026 > 192.0.2.2.53: Flags [P.], seq 1:24, ack 0, win 65535, length 23 4660+ [|domain]\n"},
    });
}

TEST(dns, datagram_ends_the_message)
{
    const bytes two_answers = concat({header(0x8180, 1, 2, 0, 0), question(), a_record, a_record});
    const bytes two_answers_named =
        concat({header(0x8180, 1, 2, 0, 0), question(), a_record, rr(name("c.d"), 1, 1, 0, from_hex("c0000202"))});
    const bytes with_authority =
        concat({header(0x8180, 1, 1, 1, 0), question(), a_record, rr(to_question, 2, 1, 0, name("ns"))});
    auto frame = [](const bytes& message, size_t kept) {
        return app_test::short_datagram_frame(1024, 53, message, kept);
    };
    dissect_test::run_cases({
        {"a datagram ending inside the answer",
         {frame(response_a, 33)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.53: 4660 1/0/0 A (invalid)\n"},
        {"a datagram ending inside the question",
         {frame(response_a, 14)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.53: 4660 (invalid)\n"},
        {"a datagram ending inside a second answer's fixed part",
         {frame(two_answers, 43)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.53: 4660 2/0/0 A 192.0.2.1, (invalid)\n"},
        {"the same at -v",
         {frame(two_answers, 43)},
         {.verbose = 1, .no_checksum_verify = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 81)\n"
         "    192.0.2.1.1024 > 192.0.2.2.53: 4660 2/0/0 a.b. A 192.0.2.1, a.b. (invalid)\n"},
        {"a datagram ending inside a second answer's owner name",
         {frame(two_answers_named, 39)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.53: 4660 2/0/0 A 192.0.2.1, (invalid)\n"},
        {"a datagram ending inside an authority record at -vv",
         {frame(with_authority, 45)},
         {.verbose = 2, .no_checksum_verify = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 81)\n"
         "    192.0.2.1.1024 > 192.0.2.2.53: 4660 q: A? a.b. 1/1/0 a.b. A 192.0.2.1 ns: a.b. (invalid)\n"},
        {"a second answer's fixed part cut by the capture shows the cut",
         {frames::ethernet({},
                           frames::ipv4({}, frames::udp({.source_port = 1024, .destination_port = 53}, two_answers))),
          1, 14u + 20 + 8 + 43},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.53: 4660 2/0/0 A 192.0.2.1, [|domain]\n"},
        {"question count 257 in a short message",
         {frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 1024, .destination_port = 53},
                                                            concat({header(0x0100, 257, 0, 0, 0), question()}))))},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.53: 4660+ [257q] A? a.b. (invalid)\n"},
    });
}
