#include "tests/support/frames.h"

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace frames
{

namespace
{
void put16(bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

void put32(bytes& b, uint32_t v)
{
    put16(b, static_cast<uint16_t>(v >> 16));
    put16(b, static_cast<uint16_t>(v));
}

void set16(bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void append(bytes& b, const bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

void pad_to_4(bytes& b)
{
    while (b.size() % 4 != 0)
        b.push_back(0);
}

// Offset of the checksum field in a transport header, or -1 when it has none
// that the IP layer covers.
int transport_checksum_offset(uint8_t protocol, bool v6)
{
    switch (protocol) {
    case 6:
        return 16;
    case 17:
        return 6;
    case 58:
        return v6 ? 2 : -1;
    default:
        return -1;
    }
}

void fill_transport_checksum(bytes& segment, int offset, const bytes& pseudo, std::optional<uint16_t> given)
{
    if (offset < 0 || segment.size() < static_cast<size_t>(offset) + 2)
        return;
    set16(segment, offset, 0);
    uint16_t sum = given ? *given : checksum(concat({pseudo, segment}));
    // UDP sends a computed zero as all ones.
    if (!given && sum == 0 && offset == 6)
        sum = 0xffff;
    set16(segment, offset, sum);
}
} // namespace

bytes from_hex(const std::string& hex)
{
    bytes out;
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits: " + hex);
    return out;
}

bytes concat(const std::vector<bytes>& parts)
{
    bytes out;
    for (const bytes& part : parts)
        append(out, part);
    return out;
}

bytes be16(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

bytes be32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

bytes text(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

bytes ipv4_address(const std::string& dotted)
{
    bytes out(4);
    if (inet_pton(AF_INET, dotted.c_str(), out.data()) != 1)
        throw std::invalid_argument("bad IPv4 address: " + dotted);
    return out;
}

bytes ipv6_address(const std::string& text)
{
    bytes out(16);
    if (inet_pton(AF_INET6, text.c_str(), out.data()) != 1)
        throw std::invalid_argument("bad IPv6 address: " + text);
    return out;
}

bytes mac_address(const std::string& colon_hex)
{
    bytes out = from_hex(colon_hex);
    if (out.size() != 6)
        throw std::invalid_argument("bad MAC address: " + colon_hex);
    return out;
}

uint16_t checksum(const bytes& data)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < data.size(); i += 2) {
        uint32_t word = uint32_t{data[i]} << 8;
        if (i + 1 < data.size())
            word |= data[i + 1];
        sum += word;
    }
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

bytes ethernet(const ethernet_fields& fields, const bytes& payload)
{
    bytes out = concat({mac_address(fields.destination), mac_address(fields.source)});
    for (const vlan_tag& tag : fields.vlans) {
        put16(out, tag.tpid);
        put16(out, tag.tci);
    }
    put16(out, fields.type);
    append(out, payload);
    return out;
}

bytes ipv4(const ipv4_fields& fields, const bytes& payload)
{
    bytes options = fields.options;
    pad_to_4(options);
    size_t header_length = 20 + options.size();
    bytes out;
    out.push_back(static_cast<uint8_t>(0x40 | (header_length / 4)));
    out.push_back(fields.tos);
    put16(out, fields.total_length ? *fields.total_length : static_cast<uint16_t>(header_length + payload.size()));
    put16(out, fields.id);
    put16(out, fields.flags_offset);
    out.push_back(fields.ttl);
    out.push_back(fields.protocol);
    put16(out, 0);
    bytes source = ipv4_address(fields.source);
    bytes destination = ipv4_address(fields.destination);
    append(out, source);
    append(out, destination);
    append(out, options);
    set16(out, 10, fields.header_checksum ? *fields.header_checksum : checksum(out));

    bytes segment = payload;
    if (fields.protocol == 1) {
        if (fields.transport_checksum && segment.size() >= 4)
            set16(segment, 2, *fields.transport_checksum);
    } else {
        bytes pseudo = concat({source, destination});
        pseudo.push_back(0);
        pseudo.push_back(fields.protocol);
        put16(pseudo, static_cast<uint16_t>(segment.size()));
        fill_transport_checksum(segment, transport_checksum_offset(fields.protocol, false), pseudo,
                                fields.transport_checksum);
    }
    append(out, segment);
    return out;
}

bytes ipv6(const ipv6_fields& fields, const bytes& payload, const bytes& extensions)
{
    bytes out;
    put32(out, 0x60000000u | uint32_t{fields.traffic_class} << 20 | (fields.flow_label & 0xfffff));
    put16(out,
          fields.payload_length ? *fields.payload_length : static_cast<uint16_t>(extensions.size() + payload.size()));
    out.push_back(fields.next_header);
    out.push_back(fields.hop_limit);
    bytes source = ipv6_address(fields.source);
    bytes destination = ipv6_address(fields.destination);
    append(out, source);
    append(out, destination);
    append(out, extensions);

    bytes segment = payload;
    // With extension headers the transport protocol is the caller's to name
    // through the last header; only the plain case is filled in.
    if (extensions.empty()) {
        bytes pseudo = concat({source, destination});
        put32(pseudo, static_cast<uint32_t>(segment.size()));
        put32(pseudo, fields.next_header);
        fill_transport_checksum(segment, transport_checksum_offset(fields.next_header, true), pseudo,
                                fields.transport_checksum);
    }
    append(out, segment);
    return out;
}

bytes tcp(const tcp_fields& fields, const bytes& payload)
{
    bytes options = fields.options;
    pad_to_4(options);
    bytes out;
    put16(out, fields.source_port);
    put16(out, fields.destination_port);
    put32(out, fields.seq);
    put32(out, fields.ack);
    out.push_back(static_cast<uint8_t>(((20 + options.size()) / 4) << 4));
    out.push_back(fields.flags);
    put16(out, fields.window);
    put16(out, 0);
    put16(out, fields.urgent);
    append(out, options);
    append(out, payload);
    return out;
}

bytes udp(const udp_fields& fields, const bytes& payload)
{
    bytes out;
    put16(out, fields.source_port);
    put16(out, fields.destination_port);
    put16(out, fields.length ? *fields.length : static_cast<uint16_t>(8 + payload.size()));
    put16(out, 0);
    append(out, payload);
    return out;
}

bytes udp_first_fragment(const udp_fields& fields, const bytes& payload, size_t kept, bool ipv6)
{
    if (kept > payload.size())
        throw std::invalid_argument("a fragment longer than its datagram");
    const bytes datagram = udp(fields, payload);
    const size_t ip_header_length = ipv6 ? 40 : 20;
    // The checksum as the whole datagram's IP layer fills it in.
    const bytes whole = ipv6 ? frames::ipv6({}, datagram) : ipv4({}, datagram);
    bytes fragment(whole.begin() + static_cast<std::ptrdiff_t>(ip_header_length),
                   whole.begin() + static_cast<std::ptrdiff_t>(ip_header_length + 8 + kept));
    const uint16_t udp_checksum = static_cast<uint16_t>(fragment[6] << 8 | fragment[7]);
    if (!ipv6)
        return ethernet({}, ipv4({.flags_offset = 0x2000, .transport_checksum = udp_checksum}, fragment));
    const bytes fragment_header = {17, 0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2a};
    return ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 44}, fragment, fragment_header));
}

bytes ip_first_fragment(uint8_t protocol, const bytes& payload, size_t kept, bool ipv6)
{
    if (kept > payload.size())
        throw std::invalid_argument("a fragment longer than its datagram");
    const size_t ip_header_length = ipv6 ? 40 : 20;
    const bytes whole = ipv6 ? frames::ipv6({.next_header = protocol}, payload) : ipv4({.protocol = protocol}, payload);
    const bytes fragment(whole.begin() + static_cast<std::ptrdiff_t>(ip_header_length),
                         whole.begin() + static_cast<std::ptrdiff_t>(ip_header_length + kept));
    if (ipv6) {
        const bytes fragment_header = {protocol, 0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2a};
        return ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 44}, fragment, fragment_header));
    }
    ipv4_fields fields{.protocol = protocol, .flags_offset = 0x2000};
    const int at = protocol == 1 ? 2 : transport_checksum_offset(protocol, false);
    if (at >= 0 && fragment.size() >= static_cast<size_t>(at) + 2)
        fields.transport_checksum = static_cast<uint16_t>(fragment[at] << 8 | fragment[at + 1]);
    return ethernet({}, ipv4(fields, fragment));
}

namespace
{

bytes icmp_common(uint8_t type, uint8_t code, uint32_t rest, const bytes& body)
{
    bytes out{type, code, 0, 0};
    put32(out, rest);
    append(out, body);
    return out;
}

} // namespace

bytes icmp(uint8_t type, uint8_t code, uint32_t rest, const bytes& body)
{
    bytes out = icmp_common(type, code, rest, body);
    set16(out, 2, checksum(out));
    return out;
}

bytes icmp6(uint8_t type, uint8_t code, uint32_t rest, const bytes& body)
{
    return icmp_common(type, code, rest, body);
}

bytes pcap_file(const std::vector<record>& records, const pcap_file_fields& fields)
{
    bytes out;
    auto put_u16 = [&](uint16_t v) {
        if (fields.swapped) {
            put16(out, v);
        } else {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    };
    auto put_u32 = [&](uint32_t v) {
        if (fields.swapped) {
            put32(out, v);
        } else {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    put_u32(fields.nanoseconds ? 0xa1b23c4d : 0xa1b2c3d4);
    put_u16(2);
    put_u16(4);
    put_u32(0);
    put_u32(0);
    put_u32(fields.snaplen);
    put_u32(fields.link_type);
    for (const record& r : records) {
        put_u32(static_cast<uint32_t>(r.seconds));
        put_u32(static_cast<uint32_t>(r.subseconds));
        put_u32(static_cast<uint32_t>(r.data.size()));
        put_u32(r.original_length ? *r.original_length : static_cast<uint32_t>(r.data.size()));
        append(out, r.data);
    }
    return out;
}

void write_file(const std::string& path, const bytes& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace frames
