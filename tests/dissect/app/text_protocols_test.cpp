#include <gtest/gtest.h>

#include "dissect/app/text_protocols.h"
#include "dissect/core/pdu_ends.h"
#include "tests/support/dissect_runner.h"

using dissect_test::options;
using dissect_test::runner;

namespace
{

using entry = void (*)(dissect_context*, pdu_span);

struct text_case {
    const char* what;
    entry print;
    std::string payload;
    std::string expected;
    int verbose = 0;
    std::optional<size_t> captured; // else the whole payload
    bool in_segment = false;        // the payload is what a TCP segment holds of it
};

void run(const std::vector<text_case>& cases)
{
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        options o;
        o.verbose = c.verbose;
        runner r(o);
        frames::bytes data = frames::text(c.payload);
        if (c.captured)
            data.resize(*c.captured);
        auto length = static_cast<uint32_t>(c.payload.size());
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             if (c.in_segment)
                                 print_partial(ctx, {carrier_kind::tcp_segment}, {p, length},
                                               [&](pdu_span segment) { c.print(ctx, segment); });
                             else
                                 c.print(ctx, {p, length});
                         }),
                  c.expected);
    }
}

} // namespace

TEST(text_protocols, word_lists_and_status_lines)
{
    run({
        {"HTTP request", http_print, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP: GET / HTTP/1.1"},
        {"HTTP request under -v", http_print, "GET / HTTP/1.1\r\nHost: a\r\n",
         "HTTP, length: 25\n\tGET / HTTP/1.1\n\tHost: a", 1},
        {"method in lower case", http_print, "propfind /d HTTP/1.1\r\n", "HTTP: propfind /d HTTP/1.1"},
        {"the last method of the list", http_print, "BASELINE-CONTROL /x HTTP/1.1\r\n",
         "HTTP: BASELINE-CONTROL /x HTTP/1.1"},
        {"a word of a method's first letter and length", http_print, "GOT / HTTP/1.1\r\n", "HTTP"},
        {"status line", http_print, "HTTP/1.1 200 OK\r\n", "HTTP: HTTP/1.1 200 OK"},
        {"four-digit code", http_print, "HTTP/1.1 2000 OK\r\n", "HTTP"},
        {"body that continues a message", http_print, "<html><body>hello</body>\r\n", "HTTP"},
        {"RTSP request", rtsp_print, "DESCRIBE rtsp://a/b RTSP/1.0\r\n", "RTSP: DESCRIBE rtsp://a/b RTSP/1.0"},
        {"RTSP status", rtsp_print, "RTSP/1.0 200 OK\r\n", "RTSP: RTSP/1.0 200 OK"},
        {"RTSP with an HTTP method", rtsp_print, "POST / RTSP/1.0\r\n", "RTSP"},
        {"SIP status", sip_print, "SIP/2.0 180 Ringing\r\n", "SIP: SIP/2.0 180 Ringing"},
        {"SIP PUBLISH", sip_print, "PUBLISH sip:a@b SIP/2.0\r\n", "SIP: PUBLISH sip:a@b SIP/2.0"},
        {"SIP with an unknown method", sip_print, "FETCH sip:a@b SIP/2.0\r\n", "SIP"},
        {"WHOIS prints anything", whois_print, "example.org\r\n", "WHOIS: example.org"},
        {"FTP prints anything", ftp_print, "USER anonymous\r\n", "FTP: USER anonymous"},
        {"SMTP prints anything", smtp_print, "EHLO a\r\n", "SMTP: EHLO a"},
        {"SMTP under -v", smtp_print, "250-a\r\n250 OK\r\n", "SMTP, length: 15\n\t250-a\n\t250 OK", 1},
        {"truncation names the protocol", smtp_print, "EHLO a\r\n", "SMTP [|smtp]", 0, 7},
        {"request that ends with the segment", http_print, "GET / HTTP/1.1\r\n", "HTTP: GET / HTTP/1.1", 0, {}, true},
        {"method that ends the segment", http_print, "GET", "HTTP: GET", 0, {}, true},
        {"line the segment ends", http_print, "GET / HT", "HTTP: GET / HT", 0, {}, true},
        {"line the capture cuts in a segment", http_print, "GET / HT", "HTTP [|http]", 0, 6, true},
    });
}

TEST(text_protocols, ssh_identification)
{
    run({
        {"line ended by CR LF", ssh_print, "SSH-2.0-x\r\n", ": SSH: SSH-2.0-x"},
        {"line ended by LF", ssh_print, "SSH-2.0-OpenSSH_9.2 Debian\nrest", ": SSH: SSH-2.0-OpenSSH_9.2 Debian"},
        {"no line end in the segment", ssh_print, "SSH-2.0-x", ""},
        {"a TAB in the line", ssh_print, "SSH-2.0-\tx\r\n", ""},
        {"a lone CR", ssh_print, "SSH-2.0-x\rx\n", ""},
        {"third byte not H", ssh_print, "SSX-2.0-x\r\n", ""},
        {"not an identification line", ssh_print, std::string("\x00\x00\x01\x0c", 4), ""},
        {"fewer than four bytes captured", ssh_print, "SSH-2.0-x\r\n", " [|ssh]", 0, 3},
        {"a payload of fewer than four bytes", ssh_print, "SSH", ""},
        {"a mismatch before the capture ends", ssh_print, "SX", ""},
        {"line that ends with the segment", ssh_print, "SSH-2.0-x\r\n", ": SSH: SSH-2.0-x", 0, {}, true},
        {"line end in the next segment", ssh_print, "SSH-2.0-x", "", 0, {}, true},
        {"CR at the end of the segment", ssh_print, "SSH-2.0-x\r", "", 0, {}, true},
        {"line the capture cuts in a segment", ssh_print, "SSH-2.0-x\r\n", " [|ssh]", 0, 8, true},
        {"prefix the segment ends", ssh_print, "SSH", "", 0, {}, true},
        {"prefix the capture cuts in a segment", ssh_print, "SSH-2.0-x\r\n", " [|ssh]", 0, 3, true},
    });
}

TEST(text_protocols, beep_keywords)
{
    run({
        {"message", beep_print, "MSG 0 1 . 0 52\r\n", " BEEP MSG"},
        {"reply", beep_print, "RPY 0 1 . 0 10\r\n", " BEEP RPY"},
        {"error", beep_print, "ERR 1 2 . 3 4\r\n", " BEEP ERR"},
        {"answer", beep_print, "ANS 1 2 . 3 4 5\r\n", " BEEP ANS"},
        {"null", beep_print, "NUL 1 2 . 3 0\r\n", " BEEP NUL"},
        {"sequence", beep_print, "SEQ 0 1 4096\r\n", " BEEP SEQ"},
        {"trailer alone", beep_print, "END\r\n", " BEEP END"},
        {"RPY without its blank", beep_print, "RPY1", " BEEP (payload or undecoded)"},
        {"three-byte RPY", beep_print, "RPY", " BEEP (payload or undecoded)"},
        {"keyword beyond the capture", beep_print, "RPY 0", " BEEP (payload or undecoded)", 0, 3},
        {"empty", beep_print, "", " BEEP (payload or undecoded)"},
    });
}

TEST(text_protocols, ports_reach_the_printers)
{
    auto segment = [](uint16_t from, uint16_t to, const std::string& payload) {
        return frames::ethernet(
            {},
            frames::ipv4({.protocol = 6},
                         frames::tcp({.source_port = from, .destination_port = to, .seq = 1, .ack = 1, .flags = 0x18},
                                     frames::text(payload))));
    };
    auto head = [](const std::string& ports, size_t length) {
        return "IP 192.0.2.1." + ports + ": Flags [P.], seq 1:" + std::to_string(length + 1) +
               ", ack 1, win 65535, length " + std::to_string(length);
    };
    dissect_test::run_cases({
        {"HTTP",
         {segment(40000, 80, "GET / HTTP/1.1\r\n")},
         {},
         head("40000 > 192.0.2.2.80", 16) + ": HTTP: GET / HTTP/1.1\n"},
        {"FTP is tested before HTTP",
         {segment(21, 80, "220 ready\r\n")},
         {},
         head("21 > 192.0.2.2.80", 11) + ": FTP: 220 ready\n"},
        {"SSH", {segment(22, 40000, "SSH-2.0-x\r\n")}, {}, head("22 > 192.0.2.2.40000", 11) + ": SSH: SSH-2.0-x\n"},
        {"BEEP", {segment(10288, 40000, "MSG 0 1 . 0 0\r\n")}, {}, head("10288 > 192.0.2.2.40000", 15) + " BEEP MSG\n"},
    });
    auto datagram = frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 5060, .destination_port = 5060},
                                                                      frames::text("SIP/2.0 200 OK\r\n"))));
    dissect_test::run_cases(
        {{"SIP over UDP", {datagram}, {}, "IP 192.0.2.1.5060 > 192.0.2.2.5060: SIP: SIP/2.0 200 OK\n"}});
}

// A TCP segment's end, and a first fragment's, is where the payload ends: a
// last line without its end prints (or, for SSH, nothing does), where the
// capture's cut inside the segment prints the marker.
TEST(text_protocols, payload_ends_at_a_carriers_end)
{
    struct end_case {
        const char* what;
        uint16_t port;
        std::string payload;
        std::string at_end; // where a carrier ends the payload
        std::string cut;    // where the capture ends halfway through it
    };
    const std::vector<end_case> cases = {
        {"a request line split over two segments", 80, "GET /imp?id=227188832&sec=1",
         ": HTTP: GET /imp?id=227188832&sec=1", ": HTTP [|http]"},
        {"one key per segment", 25, "e", ": SMTP: e", ": SMTP [|smtp]"},
        {"FTP, a line of a later segment's", 21, "220 rea", ": FTP: 220 rea", ": FTP [|ftp]"},
        {"an identification line without its end", 22, "SSH-2.0-OpenSSH_9", "", " [|ssh]"},
        {"an identification line's first byte", 22, "S", "", " [|ssh]"},
        {"an identification line's first two bytes", 22, "SS", "", " [|ssh]"},
        {"an identification line's first three bytes", 22, "SSH", "", " [|ssh]"},
        {"a BEEP keyword, which never marks", 10288, "RPY 0 1", " BEEP RPY", " BEEP (payload or undecoded)"},
    };
    dissect_test::options o;
    o.absolute_tcp_seq = 1;
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        const frames::bytes payload = frames::text(c.payload);
        frames::bytes longer = payload;
        longer.resize(payload.size() + 16, 'x');
        const auto segment = [&](const frames::bytes& data) {
            return frames::tcp({.source_port = 40000, .destination_port = c.port, .seq = 1, .ack = 1, .flags = 0x18},
                               data);
        };
        const size_t kept = 20 + payload.size();
        const frames::bytes whole = frames::ethernet({}, frames::ipv4({.protocol = 6}, segment(payload)));
        const std::string tcp = std::to_string(c.port) + ": Flags [P.], seq 1:" + std::to_string(payload.size() + 1) +
                                ", ack 1, win 65535, length " + std::to_string(payload.size());
        const std::string v4 = "IP 192.0.2.1.40000 > 192.0.2.2." + tcp;
        const std::string v6 = "IP6 2001:db8::1 > 2001:db8::2: frag (0|" + std::to_string(kept) + ") 40000 > " + tcp;
        const auto cut_at = static_cast<uint32_t>(whole.size() - (payload.size() + 1) / 2);
        dissect_test::run_cases({
            {"TCP segment", {whole}, o, v4 + c.at_end + "\n"},
            {"first IPv4 fragment", {frames::ip_first_fragment(6, segment(longer), kept)}, o, v4 + c.at_end + "\n"},
            {"first IPv6 fragment",
             {frames::ip_first_fragment(6, segment(longer), kept, true)},
             o,
             v6 + c.at_end + "\n"},
            {"capture cut", {.data = whole, .captured_length = cut_at}, o, v4 + c.cut + "\n"},
        });
    }

    // A body is a last line without an end, all of it in the segment.
    const frames::bytes response = frames::text("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    frames::bytes longer = response;
    longer.resize(response.size() + 16, 'x');
    const auto segment = [&](const frames::bytes& data) {
        return frames::tcp({.source_port = 80, .destination_port = 40000, .seq = 1, .ack = 1, .flags = 0x18}, data);
    };
    const frames::bytes whole = frames::ethernet({}, frames::ipv4({.protocol = 6}, segment(response)));
    const std::string tcp = ": Flags [P.], seq 1:44, ack 1, win 65535, length 43: HTTP, length: 43\n\tHTTP/1.1 200 "
                            "OK\n\tContent-Length: 5\n\t";
    const std::string ip = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [";
    const std::string ports = ", proto TCP (6), length 83)\n    192.0.2.1.80 > 192.0.2.2.40000";
    o.verbose = 1;
    dissect_test::run_cases({
        {"a response whose body ends the segment",
         {whole},
         o,
         ip + "none]" + ports + ": Flags [P.], cksum 0x9c35 (correct), seq 1:44" + tcp.substr(tcp.find(", ack")) +
             "\n\thello\n"},
        {"a response whose body ends a first IPv4 fragment",
         {frames::ip_first_fragment(6, segment(longer), 63)},
         o,
         ip + "+]" + ports + tcp + "\n\thello\n"},
        {"a response whose body ends a first IPv6 fragment",
         {frames::ip_first_fragment(6, segment(longer), 63, true)},
         o,
         "IP6 (hlim 64, next-header Fragment (44) payload length: 71) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|63) 80 > 40000" +
             tcp + "\n\thello\n"},
        {"a response whose body the capture cuts",
         {.data = whole, .captured_length = 14 + 20 + 20 + 41},
         o,
         ip + "none]" + ports + tcp + " [|http]\n"},
    });
}

// Where a length inside the carrier (a quoted IP header's, a UDP datagram's
// in a first fragment, a tunnelled datagram's) runs past the carrier's end,
// the payload still ends there, with no marker; the capture's own cut keeps
// it.
TEST(text_protocols, payload_ends_at_a_carriers_end_before_its_own_length)
{
    options o;
    o.verbose = 1;
    o.absolute_tcp_seq = 1;
    struct quoted_case {
        const char* what;
        uint16_t port;
        std::string payload;
        std::string expected; // after the quoted TCP header's line
    };
    // A router's error quotes the start of a datagram whose length is the
    // original's.
    const std::vector<quoted_case> quoted = {
        {"HTTP", 80, "GET /a HTTP/1.1\r\nHost: a\r\n", ": HTTP, length: 1460\n\tGET /a HTTP/1.1\n\tHost: a"},
        {"SMTP, the last line kept", 25, "MAIL FROM:<a@example.org>\r\nRCPT TO:<b@exa",
         ": SMTP, length: 1460\n\tMAIL FROM:<a@example.org>\n\tRCPT TO:<b@exa"},
        {"SSH, a line without its end", 22, "SSH-2.0-OpenSSH_9", ""},
        {"SSH, a prefix without its end", 22, "SS", ""},
        {"telnet", 23, "\xff\xfb\x01", " [telnet WILL ECHO]"},
        {"RTSP", 554, "OPTIONS rtsp://a RTSP/1.0\r\n", ": RTSP, length: 1460\n\tOPTIONS rtsp://a RTSP/1.0"},
        {"WHOIS", 43, "example.org", ": WHOIS, length: 1460\n\texample.org"},
    };
    const auto error = [](const frames::bytes& segment) {
        const frames::bytes quote = frames::ipv4(
            {.source = "10.0.0.1", .destination = "10.0.0.2", .protocol = 6, .total_length = 1500}, segment);
        return frames::ethernet({}, frames::ipv4({.source = "10.0.0.9", .destination = "10.0.0.1", .protocol = 1},
                                                 frames::icmp(3, 4, 1492, quote)));
    };
    const auto error_text = [](size_t quote, const std::string& tcp) {
        return "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto ICMP (1), length " +
               std::to_string(28 + quote) +
               ")\n    10.0.0.9 > 10.0.0.1: ICMP 10.0.0.2 unreachable - need to frag (mtu 1492), length " +
               std::to_string(8 + quote) +
               "\n\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto TCP (6), length 1500)\n    10.0.0.1.40000 "
               "> 10.0.0.2." +
               tcp + "\n";
    };
    for (const quoted_case& c : quoted) {
        SCOPED_TRACE(c.what);
        const frames::bytes segment =
            frames::tcp({.source_port = 40000, .destination_port = c.port, .seq = 1, .ack = 1, .flags = 0x18},
                        frames::text(c.payload));
        dissect_test::run_cases({{"quoted by an ICMP error",
                                  {error(segment)},
                                  o,
                                  error_text(20 + segment.size(), std::to_string(c.port) +
                                                                      ": Flags [P.], seq 1:1461, ack 1, win 65535, "
                                                                      "length 1460" +
                                                                      c.expected)}});
    }
    // Large INVITEs are fragmented: the UDP length is the whole datagram's.
    const frames::bytes invite = frames::text("INVITE sip:bob@example.com SIP/2.0\r\nVia: SIP/2.0/UDP a\r\n"
                                              "Max-Forwards: 70\r\n\r\nv=0\r\n");
    const frames::udp_fields sip{.source_port = 5060, .destination_port = 5060};
    const std::string invite_lines = ", length: 81\n\tINVITE sip:bob@example.com SIP/2.0\n\tVia: SIP/2.0";
    const std::string v4 =
        "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 76)\n    192.0.2.1.5060 > "
        "192.0.2.2.5060: SIP";
    const std::string v6 =
        "IP6 (hlim 64, next-header Fragment (44) payload length: 64) 2001:db8::1 > 2001:db8::2: frag "
        "(0x0000002a:0|56) 5060 > 5060: SIP";
    const frames::bytes status = frames::text("SIP/2.0 180 Ringing\r\n\r\n");
    options n;
    dissect_test::run_cases({
        {"SIP in a first IPv4 fragment", {frames::udp_first_fragment(sip, invite, 48)}, o, v4 + invite_lines + "\n"},
        {"SIP in a first IPv6 fragment",
         {frames::udp_first_fragment(sip, invite, 48, true)},
         o,
         v6 + invite_lines + "\n"},
        {"a status line a first fragment cuts",
         {frames::udp_first_fragment(sip, status, 16)},
         n,
         "IP 192.0.2.1.5060 > 192.0.2.2.5060: SIP: SIP/2.0 180 Ring\n"},
        {"a status line a first IPv6 fragment cuts",
         {frames::udp_first_fragment(sip, status, 16, true)},
         n,
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|24) 5060 > 5060: SIP: SIP/2.0 180 Ring\n"},
    });

    frames::bytes long_invite = invite;
    long_invite.resize(invite.size() + 300, 'x');
    const frames::bytes quoted_invite =
        frames::ipv4({.source = "10.0.0.1", .destination = "10.0.0.2"}, frames::udp(sip, long_invite));
    dissect_test::run_cases({
        {"SIP quoted by an ICMP error",
         {frames::ethernet({}, frames::ipv4({.source = "10.0.0.9", .destination = "10.0.0.1", .protocol = 1},
                                            frames::icmp(3, 3, 0,
                                                         frames::bytes(quoted_invite.begin(),
                                                                       quoted_invite.begin() + 20 + 8 + 48))))},
         o,
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto ICMP (1), length 104)\n    10.0.0.9 > 10.0.0.1: "
         "ICMP 10.0.0.2 udp port 5060 unreachable, length 84\n\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], "
         "proto UDP (17), length 409)\n    10.0.0.1.5060 > 10.0.0.2.5060: SIP, length: 381\n\tINVITE "
         "sip:bob@example.com SIP/2.0\n\tVia: SIP/2.0\n"},
    });

    // A tunnelled datagram's own length runs past the first fragment that
    // holds its start.
    frames::bytes get = frames::text("GET /tunnel HTTP/1.1\r\nHost: a\r\n\r\n");
    get.resize(get.size() + 200, 'x');
    const frames::bytes inner_segment =
        frames::tcp({.source_port = 40000, .destination_port = 80, .seq = 1, .ack = 1, .flags = 0x18}, get);
    const frames::bytes inner4 =
        frames::ipv4({.source = "10.0.0.1", .destination = "10.0.0.2", .protocol = 6}, inner_segment);
    const frames::bytes inner6 = frames::ipv6({.next_header = 6}, inner_segment);
    const std::string tunnelled = ": Flags [P.], seq 1:234, ack 1, win 65535, length 233: HTTP: GET /tunnel HTTP/1.1\n";
    n.absolute_tcp_seq = 1;
    dissect_test::run_cases({
        {"IPv4 in a first IPv4 fragment",
         {frames::ip_first_fragment(4, inner4, 64)},
         n,
         "IP 192.0.2.1 > 192.0.2.2: IP 10.0.0.1.40000 > 10.0.0.2.80" + tunnelled},
        {"IPv6 in a first IPv6 fragment",
         {frames::ip_first_fragment(41, inner6, 88, true)},
         n,
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|88) IP6 2001:db8::1.40000 > 2001:db8::2.80" + tunnelled},
        {"IPv4 over GRE in a first IPv4 fragment",
         {frames::ip_first_fragment(47, frames::concat({frames::from_hex("00000800"), inner4}), 72)},
         n,
         "IP 192.0.2.1 > 192.0.2.2: GREv0, length 72: IP 10.0.0.1.40000 > 10.0.0.2.80" + tunnelled},
    });

    const frames::bytes request =
        frames::tcp({.source_port = 40000, .destination_port = 80, .seq = 1, .ack = 1, .flags = 0x18},
                    frames::text("GET /a HTTP/1.1\r\nHost: a\r\n"));
    const frames::bytes quoted_request = error(request);
    dissect_test::run_cases({{"a quote the capture cuts",
                              {.data = quoted_request, .captured_length = uint32_t(quoted_request.size() - 4)},
                              o,
                              error_text(20 + request.size(), "80: Flags [P.], seq 1:1461, ack 1, win 65535, length "
                                                              "1460: HTTP, length: 1460\n\tGET /a HTTP/1.1 [|http]")}});
}
