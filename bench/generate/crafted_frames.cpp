#include "bench/generate/crafted_frames.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace crafted
{

using frames::bytes;

namespace
{

const uint8_t plain_mac[6] = {0x02, 0, 0, 0, 0, 1};

uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

bytes ethernet_from(const uint8_t* source_mac, uint16_t type, const bytes& payload)
{
    char text[18];
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", source_mac[0], source_mac[1], source_mac[2],
             source_mac[3], source_mac[4], source_mac[5]);
    bytes frame = frames::ethernet({.source = text, .destination = "02:00:00:00:00:02", .type = type}, payload);
    if (frame.size() < 60)
        frame.resize(60);
    return frame;
}

std::string dotted(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", a, b, c, d);
    return text;
}

bytes tcp_ack(uint16_t sport, uint16_t dport, uint32_t i)
{
    return frames::tcp({.source_port = sport, .destination_port = dport, .seq = i, .ack = ~i, .flags = 0x10}, {});
}

bytes ipv4_tcp(const std::string& source, const std::string& destination, const bytes& segment)
{
    return ethernet_from(plain_mac, 0x0800,
                         frames::ipv4({.source = source, .destination = destination, .protocol = 6}, segment));
}

bytes ipv4_udp_from(uint32_t source)
{
    return ethernet_from(
        plain_mac, 0x0800,
        frames::ipv4({.source = dotted(source >> 24, source >> 16, source >> 8, source), .destination = "192.0.2.1"},
                     frames::udp({.source_port = 1024, .destination_port = 9}, bytes(8, 0))));
}

bytes arp_reply(const uint8_t mac[6])
{
    static constexpr uint8_t head[] = {0, 1, 8, 0, 6, 4, 0, 2};
    bytes m(head, head + sizeof head);
    m.reserve(28);
    m.insert(m.end(), mac, mac + 6);
    bytes sender = frames::ipv4_address("192.0.2.7");
    m.insert(m.end(), sender.begin(), sender.end());
    m.insert(m.end(), plain_mac, plain_mac + 6);
    bytes target = frames::ipv4_address("192.0.2.1");
    m.insert(m.end(), target.begin(), target.end());
    return ethernet_from(mac, 0x0806, m);
}

void set16(bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

} // namespace

bytes tcp_port_pair(uint32_t i)
{
    return ipv4_tcp(dotted(10, i >> 16, i >> 8, i), "192.0.2.1", tcp_ack(40000, 80, i));
}

bytes tcp6_port_pair(uint32_t i)
{
    char source[40];
    snprintf(source, sizeof source, "2001:db8:%x::%x:%x", i >> 24, (i >> 12) & 0xfff, i & 0xfff);
    return ethernet_from(
        plain_mac, 0x86DD,
        frames::ipv6({.source = source, .destination = "2001:db8::1", .next_header = 6}, tcp_ack(40000, 80, i)));
}

bytes tcp_distinct(uint32_t i)
{
    uint64_t r = mix(i);
    uint16_t port = static_cast<uint16_t>(1024 + (r >> 24) % 64000);
    return ipv4_tcp(dotted(10, r, r >> 8, r >> 16), dotted(192, 0, 2, (r >> 40) % 250),
                    tcp_ack(port, (r >> 48) & 1 ? 443 : 80, i));
}

// The words that are multiples of the inverse of 0x9e3779b1 by small numbers
// all multiply to small numbers: the same top 12 bits. The cache read the
// address bytes as a little-endian word.
bytes ipv4_crafted(uint32_t i)
{
    uint32_t inverse = 0x9e3779b1u;
    for (int k = 0; k < 5; ++k)
        inverse *= 2 - 0x9e3779b1u * inverse;
    return ipv4_udp_from(__builtin_bswap32(i * inverse));
}

bytes ipv4_distinct(uint32_t i)
{
    return ipv4_udp_from((10u << 24) + i);
}

bytes ipv6_distinct(uint32_t i)
{
    char source[40];
    snprintf(source, sizeof source, "2001:db8::%x:%x", 0xa00 + (i >> 16), i & 0xffff);
    return ethernet_from(plain_mac, 0x86DD,
                         frames::ipv6({.source = source, .destination = "2001:db8::1"},
                                      frames::udp({.source_port = 1024, .destination_port = 9}, bytes(8, 0))));
}

namespace
{

// Main mode, no payloads: initiator cookie, zero responder cookie, next
// payload none, version 1.0, exchange 2, no flags, message id 0, length 28.
bytes isakmp_first_message(uint64_t cookie)
{
    bytes m(28, 0);
    for (int k = 0; k < 8; ++k)
        m[static_cast<size_t>(k)] = static_cast<uint8_t>(cookie >> (56 - 8 * k));
    m[17] = 0x10;
    m[18] = 2;
    m[27] = 28;
    return ethernet_from(plain_mac, 0x0800,
                         frames::ipv4({.source = "192.0.2.7", .destination = "192.0.2.1"},
                                      frames::udp({.source_port = 500, .destination_port = 500}, m)));
}

} // namespace

bytes isakmp_distinct(uint32_t i)
{
    return isakmp_first_message(mix(i));
}

bytes isakmp_recurring(uint32_t i)
{
    return isakmp_first_message(mix(i % 20));
}

// With b4 = b2 and b5 = b3 every address lands in bucket 0.
bytes arp_crafted(uint32_t i)
{
    const uint8_t mac[6] = {0x02,
                            static_cast<uint8_t>(i >> 16),
                            static_cast<uint8_t>(i >> 8),
                            static_cast<uint8_t>(i),
                            static_cast<uint8_t>(i >> 8),
                            static_cast<uint8_t>(i)};
    return arp_reply(mac);
}

bytes arp_plain(uint32_t i)
{
    uint64_t r = mix(i);
    uint8_t mac[6] = {0x02};
    for (int j = 1; j < 6; ++j)
        mac[j] = static_cast<uint8_t>(r >> (8 * j));
    return arp_reply(mac);
}

// Every 16-bit word from offset 19 to the end of the chain points at the word
// before it, down to the name "a." at offset 12; the questions after the
// chain all point at its top.
bytes dns_pointer_chains(uint32_t chain_questions)
{
    constexpr size_t size = 65507;
    constexpr size_t first_chain_word = 19;
    const size_t chain_end = first_chain_word + size_t{chain_questions} * 6;
    bytes m(size, 0);
    const uint8_t first_question[] = {1, 'a', 0, 0, 1, 0, 1};
    memcpy(&m[12], first_question, sizeof first_question);
    size_t at = first_chain_word;
    set16(m, at, 0xC000 | 12);
    for (at += 2; at < chain_end; at += 2)
        set16(m, at, static_cast<uint32_t>(0xC000 | (at - 2)));
    const size_t top = at - 2;
    for (; at + 6 <= size; at += 6) {
        set16(m, at, static_cast<uint32_t>(0xC000 | top));
        set16(m, at + 2, 1);
        set16(m, at + 4, 1);
    }
    set16(m, 4, static_cast<uint32_t>(1 + (at - first_chain_word) / 6));
    return ethernet_from(plain_mac, 0x0800,
                         frames::ipv4({}, frames::udp({.source_port = 1024, .destination_port = 53}, m)));
}

} // namespace crafted
