// Writes a pcap file for the benchmarks:
//   generate_capture FILE [packets [kind [snaplen]]]
// (default one million, mixed, whole frames; a snaplen cuts every record to
// that many bytes, as a capture taken with a snapshot length would be)
// The mixed kind is Ethernet (some frames VLAN-tagged) carrying interleaved
// TCP connections over IPv4 and IPv6 (handshake, request, data in both
// directions with delayed acknowledgements, teardown), DNS queries and
// answers, NTP, large UDP datagrams, ICMP and ICMPv6 echoes, neighbour
// solicitations and ARP. The web kind is the same kind of TCP connections on
// ports 80 and 8080 only, each answered with a page: a response header, then
// lines of text, so that every segment reaches the HTTP printer as text. The
// other kinds are the crafted and many-key captures of crafted_frames.h. Every checksum is right. The output
// depends only on the kind and the packet count. Frames are put together by
// the test frame builders.
#include "bench/generate/crafted_frames.h"
#include "tests/support/frames.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using frames::bytes;

struct random_source {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }
};

void put8(bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
}
void put16(bytes& b, uint32_t v)
{
    put8(b, v >> 8);
    put8(b, v);
}
void put32(bytes& b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v);
}
void append(bytes& b, const uint8_t* p, size_t n)
{
    b.insert(b.end(), p, p + n);
}
void append(bytes& b, const bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

struct host {
    uint8_t mac[6];
    uint8_t ip4[4];
    uint8_t ip6[16];
    std::string mac_text;
    std::string ip4_text;
    std::string ip6_text;
};

// An IP packet: addresses of either family, then the transport header and
// payload, whose checksum the IP builder fills in.
struct ip_packet {
    bool v6;
    const host* source;
    const host* destination;
    uint8_t protocol;
    uint8_t ttl;
    uint16_t id;
    bytes transport;

    bytes build() const
    {
        if (v6)
            return frames::ipv6({.source = source->ip6_text,
                                 .destination = destination->ip6_text,
                                 .next_header = protocol,
                                 .hop_limit = ttl},
                                transport);
        return frames::ipv4({.source = source->ip4_text,
                             .destination = destination->ip4_text,
                             .protocol = protocol,
                             .ttl = ttl,
                             .id = id,
                             .flags_offset = 0x4000},
                            transport);
    }
};

bytes tcp_segment(uint16_t sport, uint16_t dport, uint32_t seq, uint32_t ack, uint8_t flags, bool syn,
                  const bytes& payload)
{
    bytes options;
    if (syn) {
        // MSS, SACK permitted, NOP, window scale, NOP, NOP.
        options = {2, 4, 0x05, 0xB4, 4, 2, 1, 3, 3, 7, 1, 1};
    } else {
        // NOP, NOP, time stamps.
        options = {1, 1, 8, 10};
        put32(options, seq ^ 0x5A5A);
        put32(options, ack ^ 0xA5A5);
    }
    return frames::tcp({.source_port = sport,
                        .destination_port = dport,
                        .seq = seq,
                        .ack = ack,
                        .flags = flags,
                        .window = 65535,
                        .options = options},
                       payload);
}

bytes udp_datagram(uint16_t sport, uint16_t dport, const bytes& payload)
{
    return frames::udp({.source_port = sport, .destination_port = dport}, payload);
}

bytes filler(random_source& r, size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; i += 8) {
        uint64_t v = r.next();
        for (size_t j = 0; j < 8 && i + j < n; ++j)
            b[i + j] = static_cast<uint8_t>(v >> (8 * j));
    }
    return b;
}

struct writer {
    FILE* out;
    uint64_t micros = 1700000000ull * 1000000;
    random_source* r;
    uint64_t written = 0;
    uint64_t limit = 0;
    uint64_t vlan_every = 10;
    uint32_t snaplen = 262144;
    bytes frame;

    void header()
    {
        const uint32_t h[6] = {0xA1B2C3D4, 0x00040002, 0, 0, snaplen, 1};
        fwrite(h, sizeof h, 1, out);
    }

    void ethernet(const host& from, const host& to, uint16_t type, const bytes& payload, bool broadcast = false)
    {
        if (written == limit)
            return;
        frames::ethernet_fields fields{
            .source = from.mac_text, .destination = broadcast ? "ff:ff:ff:ff:ff:ff" : to.mac_text, .type = type};
        if (written % vlan_every == 3)
            fields.vlans = {{0x8100, static_cast<uint16_t>(100 + written % 4)}};
        record(frames::ethernet(fields, payload));
    }

    void record(bytes data)
    {
        frame = std::move(data);
        while (frame.size() < 60)
            frame.push_back(0);
        micros += 1 + r->below(20);
        const uint32_t kept = frame.size() < snaplen ? static_cast<uint32_t>(frame.size()) : snaplen;
        const uint32_t words[4] = {static_cast<uint32_t>(micros / 1000000), static_cast<uint32_t>(micros % 1000000),
                                   kept, static_cast<uint32_t>(frame.size())};
        fwrite(words, sizeof words, 1, out);
        fwrite(frame.data(), 1, kept, out);
        ++written;
    }

    void ip(const ip_packet& p) { ethernet(*p.source, *p.destination, p.v6 ? 0x86DD : 0x0800, p.build()); }
};

// One TCP connection, advanced one segment at a time.
struct tcp_flow {
    bool v6;
    const host* client;
    const host* server;
    uint16_t client_port;
    uint16_t server_port;
    uint32_t client_seq;
    uint32_t server_seq;
    uint32_t response_left; // bytes the server still sends
    uint32_t step;
    uint32_t unacked;
    uint16_t ip_id;
    bool done;
    bool page = false; // the response is a web page, not random bytes
    bool answered = false;
};

constexpr uint32_t mss = 1448;

// n bytes of a page: lines of markup and words.
bytes page_text(random_source& r, size_t n)
{
    static const char* const words[] = {
        "<p>",
        "</p>",
        "<div class=\"item\">",
        "</div>",
        "<a href=\"/docs/index.html\">",
        "</a>",
        "<li>",
        "the",
        "network",
        "packets",
        "of",
        "and",
        "a",
        "capture",
        "to",
        "in",
        "protocol",
        "header",
        "is",
        "for",
        "with",
        "address",
        "port",
        "time",
        "stamp",
        "filter",
        "output",
        "line",
        "text",
        "route",
    };
    std::string text;
    size_t line = 0;
    while (text.size() < n) {
        text += words[r.below(sizeof words / sizeof words[0])];
        if (++line == 8 + r.below(8)) {
            text += "\r\n";
            line = 0;
        } else {
            text += ' ';
        }
    }
    text.resize(n);
    return frames::text(text);
}

// The first segment of a page's answer: the header, then the page's start.
bytes page_answer_start(random_source& r, uint32_t page_size, uint32_t n)
{
    std::string header =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page_size) +
        "\r\nServer: bench/1.0\r\nCache-Control: max-age=" + std::to_string(r.below(86400)) + "\r\n\r\n";
    if (header.size() >= n)
        header.resize(n);
    bytes answer = frames::text(header);
    append(answer, page_text(r, n - header.size()));
    return answer;
}

void emit_segment(writer& w, tcp_flow& f, bool from_client, uint8_t flags, const bytes& payload)
{
    const host* src = from_client ? f.client : f.server;
    const host* dst = from_client ? f.server : f.client;
    uint32_t& seq = from_client ? f.client_seq : f.server_seq;
    const uint32_t ack = from_client ? f.server_seq : f.client_seq;
    const bool syn = flags & 0x02;
    bytes segment =
        tcp_segment(from_client ? f.client_port : f.server_port, from_client ? f.server_port : f.client_port, seq,
                    (flags & 0x10) ? ack : 0, flags, syn, payload);
    seq += static_cast<uint32_t>(payload.size()) + (syn || (flags & 0x01) ? 1 : 0);
    ip_packet p{f.v6, src, dst, 6, 64, f.ip_id++, segment};
    w.ip(p);
}

// Returns false when the flow has finished.
bool advance(writer& w, random_source& r, tcp_flow& f)
{
    switch (f.step) {
    case 0:
        emit_segment(w, f, true, 0x02, {});
        break;
    case 1:
        emit_segment(w, f, false, 0x12, {});
        break;
    case 2:
        emit_segment(w, f, true, 0x10, {});
        break;
    case 3: {
        std::string request = "GET /objects/" + std::to_string(r.below(100000)) +
                              ".bin HTTP/1.1\r\nHost: www.example.com\r\nUser-Agent: bench/1.0\r\nAccept: */*\r\n\r\n";
        emit_segment(w, f, true, 0x18, frames::text(request));
        break;
    }
    default:
        if (f.response_left > 0) {
            if (f.unacked >= 2) {
                emit_segment(w, f, true, 0x10, {});
                f.unacked = 0;
                break;
            }
            uint32_t n = f.response_left < mss ? f.response_left : mss;
            bytes data;
            if (!f.page)
                data = filler(r, n);
            else if (!f.answered)
                data = page_answer_start(r, f.response_left, n);
            else
                data = page_text(r, n);
            f.answered = true;
            emit_segment(w, f, false, n == f.response_left ? 0x18 : 0x10, data);
            f.response_left -= n;
            ++f.unacked;
            break;
        }
        if (f.unacked != 0xFFFF) {
            emit_segment(w, f, false, 0x11, {});
            f.unacked = 0xFFFF;
            break;
        }
        if (!f.done) {
            emit_segment(w, f, true, 0x11, {});
            f.done = true;
            break;
        }
        emit_segment(w, f, false, 0x10, {});
        return false;
    }
    ++f.step;
    return true;
}

void dns_name(bytes& b, const std::string& name)
{
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        put8(b, static_cast<uint32_t>(dot - start));
        append(b, reinterpret_cast<const uint8_t*>(name.data() + start), dot - start);
        start = dot + 1;
    }
    put8(b, 0);
}

void dns_exchange(writer& w, random_source& r, const host& client, const host& server, bool v6)
{
    const uint16_t id = static_cast<uint16_t>(r.next());
    const uint16_t port = static_cast<uint16_t>(32768 + r.below(28000));
    const bool aaaa = r.chance(30);
    const std::string name = "www.site" + std::to_string(r.below(5000)) + ".example.com";
    bytes question;
    dns_name(question, name);
    put16(question, aaaa ? 28 : 1);
    put16(question, 1);
    bytes query;
    put16(query, id);
    put16(query, 0x0100);
    put16(query, 1);
    put16(query, 0);
    put16(query, 0);
    put16(query, 0);
    append(query, question);
    w.ip({v6, &client, &server, 17, 64, id, udp_datagram(port, 53, query)});

    bytes answer;
    put16(answer, id);
    put16(answer, 0x8180);
    put16(answer, 1);
    const uint32_t answers = 1 + r.below(3);
    put16(answer, answers);
    put16(answer, 0);
    put16(answer, 0);
    append(answer, question);
    for (uint32_t i = 0; i < answers; ++i) {
        put16(answer, 0xC00C);
        put16(answer, aaaa ? 28 : 1);
        put16(answer, 1);
        put32(answer, 300 + r.below(3000));
        put16(answer, aaaa ? 16 : 4);
        append(answer, filler(r, aaaa ? 16 : 4));
    }
    w.ip({v6, &server, &client, 17, 57, static_cast<uint16_t>(id + 1), udp_datagram(53, port, answer)});
}

void icmp_echo(writer& w, random_source& r, const host& a, const host& b, bool v6)
{
    const uint32_t ident = r.below(65536) << 16 | r.below(100);
    for (int reply = 0; reply < 2; ++reply) {
        const uint8_t type = v6 ? (reply ? 129 : 128) : (reply ? 0 : 8);
        const bytes body(56, 0x61);
        w.ip({v6, reply ? &b : &a, reply ? &a : &b, static_cast<uint8_t>(v6 ? 58 : 1), 64, static_cast<uint16_t>(ident),
              v6 ? frames::icmp6(type, 0, ident, body) : frames::icmp(type, 0, ident, body)});
    }
}

void neighbour_solicitation(writer& w, const host& a, const host& b)
{
    bytes body;
    append(body, b.ip6, 16);
    put8(body, 1);
    put8(body, 1);
    append(body, a.mac, 6);
    w.ip({true, &a, &b, 58, 255, 0, frames::icmp6(135, 0, 0, body)});
}

void arp_exchange(writer& w, const host& a, const host& b)
{
    for (int reply = 0; reply < 2; ++reply) {
        const host& from = reply ? b : a;
        const host& to = reply ? a : b;
        bytes m;
        put16(m, 1);
        put16(m, 0x0800);
        put8(m, 6);
        put8(m, 4);
        put16(m, reply ? 2 : 1);
        append(m, from.mac, 6);
        append(m, from.ip4, 4);
        if (reply)
            append(m, to.mac, 6);
        else
            append(m, bytes(6, 0));
        append(m, to.ip4, 4);
        w.ethernet(from, to, 0x0806, m, !reply);
    }
}

std::vector<host> make_hosts(random_source& r, size_t n)
{
    std::vector<host> hosts(n);
    for (size_t i = 0; i < n; ++i) {
        host& h = hosts[i];
        h.mac[0] = 0x02;
        for (int j = 1; j < 6; ++j)
            h.mac[j] = static_cast<uint8_t>(r.next());
        const bool local = i < n / 2;
        h.ip4[0] = local ? 10 : static_cast<uint8_t>(1 + r.below(223));
        h.ip4[1] = local ? 1 : static_cast<uint8_t>(r.next());
        h.ip4[2] = static_cast<uint8_t>((i + 1) >> 8);
        h.ip4[3] = static_cast<uint8_t>(i + 1);
        const uint8_t prefix[8] = {0x20, 0x01, 0x0d, 0xb8, 0, static_cast<uint8_t>(local ? 1 : 2), 0, 0};
        memcpy(h.ip6, prefix, 8);
        for (int j = 8; j < 16; ++j)
            h.ip6[j] = static_cast<uint8_t>(r.next());
        char text[INET6_ADDRSTRLEN];
        snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", h.mac[0], h.mac[1], h.mac[2], h.mac[3], h.mac[4],
                 h.mac[5]);
        h.mac_text = text;
        h.ip4_text = inet_ntop(AF_INET, h.ip4, text, sizeof text);
        h.ip6_text = inet_ntop(AF_INET6, h.ip6, text, sizeof text);
    }
    return hosts;
}

void write_mixed(writer& w, random_source& r)
{
    const std::vector<host> hosts = make_hosts(r, 400);
    const host& resolver = hosts[1];
    const host& gateway = hosts[0];
    std::vector<tcp_flow> flows;
    auto pick_local = [&]() -> const host& { return hosts[2 + r.below(static_cast<uint32_t>(hosts.size() / 2 - 2))]; };
    auto pick_remote = [&]() -> const host& {
        return hosts[hosts.size() / 2 + r.below(static_cast<uint32_t>(hosts.size() / 2))];
    };
    while (w.written < w.limit) {
        const uint32_t roll = r.below(1000);
        if (roll < 800) {
            // Keep about 64 connections open, interleaved.
            if (flows.size() < 64) {
                const uint32_t kind = r.below(10);
                const uint16_t port = kind < 6 ? 443 : kind < 9 ? 80 : 22;
                const uint32_t size = r.chance(70) ? 200 + r.below(4000) : 20000 + r.below(200000);
                flows.push_back({r.chance(20), &pick_local(), &pick_remote(),
                                 static_cast<uint16_t>(32768 + r.below(28000)), port, static_cast<uint32_t>(r.next()),
                                 static_cast<uint32_t>(r.next()), size, 0, 0, static_cast<uint16_t>(r.next()), false});
            }
            size_t i = r.below(static_cast<uint32_t>(flows.size()));
            if (!advance(w, r, flows[i])) {
                flows[i] = flows.back();
                flows.pop_back();
            }
        } else if (roll < 900) {
            dns_exchange(w, r, pick_local(), resolver, r.chance(20));
        } else if (roll < 930) {
            const host& a = pick_local();
            const bool v6 = r.chance(30);
            bytes ntp(48, 0);
            ntp[0] = 0x23;
            w.ip({v6, &a, &pick_remote(), 17, 64, 7, udp_datagram(123, 123, ntp)});
        } else if (roll < 955) {
            // Large datagrams to port 443.
            w.ip({r.chance(40), &pick_local(), &pick_remote(), 17, 64, 9,
                  udp_datagram(static_cast<uint16_t>(40000 + r.below(20000)), 443, filler(r, 1200))});
        } else if (roll < 975) {
            icmp_echo(w, r, pick_local(), r.chance(50) ? gateway : pick_remote(), r.chance(30));
        } else if (roll < 985) {
            neighbour_solicitation(w, pick_local(), pick_local());
        } else {
            arp_exchange(w, pick_local(), r.chance(50) ? gateway : pick_local());
        }
    }
}

// Web browsing: connections to ports 80 and 8080 only, each fetching a page.
void write_web(writer& w, random_source& r)
{
    const std::vector<host> hosts = make_hosts(r, 400);
    std::vector<tcp_flow> flows;
    auto pick_local = [&]() -> const host& { return hosts[2 + r.below(static_cast<uint32_t>(hosts.size() / 2 - 2))]; };
    auto pick_remote = [&]() -> const host& {
        return hosts[hosts.size() / 2 + r.below(static_cast<uint32_t>(hosts.size() / 2))];
    };
    while (w.written < w.limit) {
        if (flows.size() < 64) {
            const uint16_t port = r.chance(70) ? 80 : 8080;
            const uint32_t size = r.chance(70) ? 500 + r.below(8000) : 10000 + r.below(60000);
            tcp_flow f{r.chance(20),
                       &pick_local(),
                       &pick_remote(),
                       static_cast<uint16_t>(32768 + r.below(28000)),
                       port,
                       static_cast<uint32_t>(r.next()),
                       static_cast<uint32_t>(r.next()),
                       size,
                       0,
                       0,
                       static_cast<uint16_t>(r.next()),
                       false};
            f.page = true;
            flows.push_back(f);
        }
        size_t i = r.below(static_cast<uint32_t>(flows.size()));
        if (!advance(w, r, flows[i])) {
            flows[i] = flows.back();
            flows.pop_back();
        }
    }
}

// The crafted kinds: frame i of each, for i = 0, 1, ...
template <frames::bytes (*Frame)(uint32_t)> void write_frames(writer& w, random_source&)
{
    for (uint32_t i = 0; w.written < w.limit; ++i)
        w.record(Frame(i));
}

template <uint32_t ChainQuestions> void write_dns_pointers(writer& w, random_source&)
{
    const frames::bytes frame = crafted::dns_pointer_chains(ChainQuestions);
    while (w.written < w.limit)
        w.record(frame);
}

struct capture_kind {
    const char* name;
    void (*write)(writer& w, random_source& r);
};

constexpr capture_kind capture_kinds[] = {
    {"mixed", write_mixed},
    {"web", write_web},
    {"tcp-port-pair", write_frames<crafted::tcp_port_pair>},
    {"tcp6-port-pair", write_frames<crafted::tcp6_port_pair>},
    {"tcp-distinct", write_frames<crafted::tcp_distinct>},
    {"ipv4-crafted", write_frames<crafted::ipv4_crafted>},
    {"ipv4-distinct", write_frames<crafted::ipv4_distinct>},
    {"ipv6-distinct", write_frames<crafted::ipv6_distinct>},
    {"isakmp-distinct", write_frames<crafted::isakmp_distinct>},
    {"isakmp-recurring", write_frames<crafted::isakmp_recurring>},
    {"arp-crafted", write_frames<crafted::arp_crafted>},
    {"arp-plain", write_frames<crafted::arp_plain>},
    {"dns-pointers", write_dns_pointers<crafted::longest_chain_questions>},
    {"dns-pointers-127", write_dns_pointers<crafted::chain_questions_127>},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        fprintf(stderr, "usage: %s FILE [packets [kind [snaplen]]]\n", argv[0]);
        return 2;
    }
    const uint64_t total = argc >= 3 ? strtoull(argv[2], nullptr, 10) : 1000000;
    const char* kind_name = argc >= 4 ? argv[3] : "mixed";
    const uint32_t snaplen = argc == 5 ? static_cast<uint32_t>(strtoul(argv[4], nullptr, 10)) : 262144;
    if (snaplen == 0 || snaplen > 262144) {
        fprintf(stderr, "%s: snaplen must be between 1 and 262144\n", argv[0]);
        return 2;
    }
    const capture_kind* kind = nullptr;
    for (const capture_kind& k : capture_kinds)
        if (strcmp(k.name, kind_name) == 0)
            kind = &k;
    if (kind == nullptr) {
        fprintf(stderr, "%s: unknown kind %s; kinds:", argv[0], kind_name);
        for (const capture_kind& k : capture_kinds)
            fprintf(stderr, " %s", k.name);
        fprintf(stderr, "\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "wb");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    static char buffer[1 << 20];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);

    random_source r;
    writer w{out, 1700000000ull * 1000000, &r, 0, total, 10, snaplen, {}};
    w.header();
    kind->write(w, r);
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
