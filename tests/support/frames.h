// Builders of test frames and capture files. Checksums are computed here
// independently of the code under test, and are correct unless the fields ask
// for a given value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frames
{

using bytes = std::vector<uint8_t>;

bytes from_hex(const std::string& hex); // "45 00 0a" or "45000a"
bytes concat(const std::vector<bytes>& parts);
bytes be16(uint32_t v); // the low 16 bits, big-endian
bytes be32(uint32_t v); // big-endian
bytes text(const std::string& s);
bytes ipv4_address(const std::string& dotted);
bytes ipv6_address(const std::string& text);
bytes mac_address(const std::string& colon_hex);
uint16_t checksum(const bytes& data); // ones-complement of the big-endian word sum

struct vlan_tag {
    uint16_t tpid = 0x8100;
    uint16_t tci = 0;
};

struct ethernet_fields {
    std::string source = "02:00:00:00:00:01";
    std::string destination = "02:00:00:00:00:02";
    std::vector<vlan_tag> vlans;
    uint16_t type = 0x0800; // an 802.3 length when at most 1500
};
bytes ethernet(const ethernet_fields& fields, const bytes& payload);

struct ipv4_fields {
    std::string source = "192.0.2.1";
    std::string destination = "192.0.2.2";
    uint8_t protocol = 17;
    uint8_t ttl = 64;
    uint8_t tos = 0;
    uint16_t id = 1;
    uint16_t flags_offset = 0; // flags and fragment offset word
    bytes options;             // padded to a multiple of 4
    std::optional<uint16_t> total_length;
    std::optional<uint16_t> header_checksum;
    std::optional<uint16_t> transport_checksum; // else TCP/UDP/ICMP checksums are filled in
};
bytes ipv4(const ipv4_fields& fields, const bytes& payload);

struct ipv6_fields {
    std::string source = "2001:db8::1";
    std::string destination = "2001:db8::2";
    uint8_t next_header = 17;
    uint8_t hop_limit = 64;
    uint8_t traffic_class = 0;
    uint32_t flow_label = 0;
    std::optional<uint16_t> payload_length;
    std::optional<uint16_t> transport_checksum; // else TCP/UDP/ICMPv6 checksums are filled in
};
// The payload starts with the transport header unless extension headers are
// given in `extensions` (their next-header chain is the caller's business).
bytes ipv6(const ipv6_fields& fields, const bytes& payload, const bytes& extensions = {});

struct tcp_fields {
    uint16_t source_port = 1024;
    uint16_t destination_port = 80;
    uint32_t seq = 1;
    uint32_t ack = 0;
    uint8_t flags = 0x02; // SYN
    uint16_t window = 65535;
    uint16_t urgent = 0;
    bytes options; // padded with zeros to a multiple of 4
};
bytes tcp(const tcp_fields& fields, const bytes& payload);

struct udp_fields {
    uint16_t source_port = 1024;
    uint16_t destination_port = 53;
    std::optional<uint16_t> length;
};
bytes udp(const udp_fields& fields, const bytes& payload);

// An Ethernet frame holding the first fragment of an IPv4 datagram (more
// fragments, offset 0), or with `ipv6` of an IPv6 one (a Fragment header, M
// set, offset 0), whose UDP datagram carries `payload`: the fragment ends
// `kept` bytes into the payload, while the UDP length and checksum are the
// whole datagram's.
bytes udp_first_fragment(const udp_fields& fields, const bytes& payload, size_t kept, bool ipv6 = false);
// The same for any IP protocol: the first fragment of a datagram carrying
// `payload`, ending `kept` bytes into it, a checksum in it the whole
// datagram's.
bytes ip_first_fragment(uint8_t protocol, const bytes& payload, size_t kept, bool ipv6 = false);

// ICMP and ICMPv6: type, code, the 4 bytes after the checksum, then the body.
// The ICMP checksum is filled in here; ICMPv6's by ipv6().
bytes icmp(uint8_t type, uint8_t code, uint32_t rest, const bytes& body);
bytes icmp6(uint8_t type, uint8_t code, uint32_t rest, const bytes& body);

// Capture files

struct record {
    bytes data;
    int64_t seconds = 0;
    int64_t subseconds = 0;
    std::optional<uint32_t> original_length; // defaults to the data size
};

struct pcap_file_fields {
    uint32_t link_type = 1;
    uint32_t snaplen = 262144;
    bool nanoseconds = false;
    bool swapped = false;
};
bytes pcap_file(const std::vector<record>& records, const pcap_file_fields& fields = {});
void write_file(const std::string& path, const bytes& content);
bytes read_file(const std::string& path);

} // namespace frames
