// Writes the seed corpora of the fuzz targets: fuzz_seeds DIR fills
// DIR/dissect, DIR/savefile and DIR/filter with small inputs built by the
// test frame builders.
#include "capture/pcap.h"
#include "dissect/core/dispatch.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/frames.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using frames::bytes;
namespace fs = std::filesystem;

namespace
{

bytes concat(std::initializer_list<bytes> parts)
{
    return frames::concat(std::vector<bytes>(parts));
}

bytes be16(uint16_t v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

bytes dns_query()
{
    return frames::from_hex("1234 0100 0001 0000 0000 0001 07 6578616d706c65 03 636f6d 00 0001 0001"
                            "00 0029 1000 0000 0000 0000");
}

bytes dns_answer()
{
    return frames::from_hex("1234 8180 0001 0001 0000 0000 07 6578616d706c65 03 636f6d 00 0001 0001"
                            "c00c 0001 0001 00000e10 0004 c0000201");
}

// IP packets of the main path, without a link header.
std::vector<bytes> ip_packets()
{
    using namespace frames;
    std::vector<bytes> out;
    tcp_fields syn;
    syn.options = from_hex("020405b4 0402 080a 00000001 00000000 01 030307");
    out.push_back(ipv4({.protocol = 6}, tcp(syn, {})));
    out.push_back(
        ipv4({.protocol = 6}, tcp({.source_port = 80, .destination_port = 40000, .seq = 100, .ack = 2, .flags = 0x18},
                                  text("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"))));
    out.push_back(ipv4({.protocol = 17}, udp({.source_port = 40000, .destination_port = 53}, dns_query())));
    out.push_back(ipv4({.protocol = 17}, udp({.source_port = 53, .destination_port = 40000}, dns_answer())));
    out.push_back(ipv4({.protocol = 17}, udp({.source_port = 68, .destination_port = 67}, bytes(240, 0))));
    out.push_back(ipv4({.protocol = 17},
                       udp({.source_port = 123, .destination_port = 123}, concat({from_hex("e3"), bytes(47, 0)}))));
    out.push_back(ipv4({.protocol = 17}, udp({.source_port = 514, .destination_port = 514}, text("<34>Oct 11 su"))));
    out.push_back(ipv4({.protocol = 17}, udp({.source_port = 1069, .destination_port = 69},
                                             concat({be16(1), text("f"), {0}, text("octet"), {0}}))));
    out.push_back(ipv4({.protocol = 1}, icmp(8, 0, 0x00010001, text("ping"))));
    bytes quoted = ipv4({.protocol = 17}, udp({.destination_port = 33434}, {}));
    out.push_back(ipv4({.protocol = 1}, icmp(3, 3, 0, quoted)));
    out.push_back(ipv4({.protocol = 6, .flags_offset = 0x2000, .options = from_hex("07 07 04 c0000201")}, tcp({}, {})));
    out.push_back(ipv6({.next_header = 58}, icmp6(128, 0, 0x00010001, text("ping"))));
    out.push_back(ipv6({.next_header = 58},
                       icmp6(135, 0, 0, concat({ipv6_address("2001:db8::2"), from_hex("0101 020000000001")}))));
    out.push_back(ipv6({.next_header = 0}, udp({.destination_port = 547}, from_hex("01 000001 0001 0000")),
                       from_hex("11 00 0104 00000000")));
    out.push_back(ipv6({.next_header = 44}, tcp({}, {}), from_hex("06 00 0001 00000001")));
    out.push_back(ipv6({.next_header = 6}, tcp({.flags = 0x12}, {})));
    // Multicast routing: a PIM hello and join, DVMRP and PIM version 1 in
    // IGMP, Auto-RP and an MSDP source-active message.
    out.push_back(ipv4({.protocol = 103}, from_hex("2000 0000 0001 0002 0069 0018 0006 0100 0a000001")));
    out.push_back(ipv4({.protocol = 103}, from_hex("2300 0000 0100 0a000002 0001 00d2 0100 0020 ef010101"
                                                   "0001 0000 0100 0720 0a000001")));
    out.push_back(ipv4({.protocol = 2}, from_hex("1306 0000 0000 ff03 0a000001 0102 0001 0a000002")));
    out.push_back(ipv4({.protocol = 2}, from_hex("1403 0000 1000 0000 0a000002 0000 00b4 0000 0001 ef010101"
                                                 "ffffffff 0001 0000 01a0 0a010101")));
    out.push_back(ipv4({.protocol = 17}, udp({.source_port = 496, .destination_port = 496},
                                             from_hex("1201 00b4 00000000 0a000005 03 01 0004 e0000000"))));
    out.push_back(ipv4({.protocol = 6}, tcp({.source_port = 639, .destination_port = 40000, .flags = 0x18},
                                            from_hex("01 0014 01 0a000005 000000 20 ef010101 0a010101 040003"))));
    return out;
}

struct seed_writer {
    fs::path dir;
    int count = 0;
    void write(const bytes& data)
    {
        char name[32];
        snprintf(name, sizeof name, "seed-%04d", count++);
        frames::write_file((dir / name).string(), data);
    }
};

bytes arp_frame()
{
    using namespace frames;
    return ethernet({.destination = "ff:ff:ff:ff:ff:ff", .type = 0x0806},
                    concat({from_hex("0001 0800 06 04 0001"), mac_address("02:00:00:00:00:01"),
                            ipv4_address("192.0.2.1"), bytes(6, 0), ipv4_address("192.0.2.2")}));
}

// Ethernet frames: each IP packet, tagged and untagged, and ARP.
std::vector<bytes> ethernet_frames()
{
    using namespace frames;
    std::vector<bytes> out;
    for (const bytes& packet : ip_packets()) {
        const uint16_t type = (packet[0] >> 4) == 6 ? 0x86dd : 0x0800;
        out.push_back(ethernet({.type = type}, packet));
        out.push_back(ethernet({.vlans = {{0x8100, 100}}, .type = type}, packet));
    }
    out.push_back(arp_frame());
    // 802.3 length with LLC/SNAP.
    out.push_back(ethernet({.type = 40}, from_hex("aaaa03 000000 0800 4500001c")));
    return out;
}

// A link header that brings the first IP packet into each kind of link.
bytes with_link_header(int link_type, const bytes& ip)
{
    const bool v6 = (ip[0] >> 4) == 6;
    switch (link_type) {
    case DLT_NULL:
    case DLT_LOOP:
        return concat({v6 ? bytes{30, 0, 0, 0} : bytes{2, 0, 0, 0}, ip});
    case DLT_RAW:
    case DLT_IPV4:
    case DLT_IPV6:
        return ip;
    case DLT_LINUX_SLL:
        return concat({frames::from_hex("0000 0001 0006 020000000001 0000"), be16(v6 ? 0x86dd : 0x0800), ip});
    case DLT_LINUX_SLL2:
        return concat({be16(v6 ? 0x86dd : 0x0800), frames::from_hex("0000 00000002 0001 00 06 020000000001 0000"), ip});
    case DLT_PPP:
    case DLT_PPP_SERIAL:
        return concat({frames::from_hex("ff03"), be16(v6 ? 0x0057 : 0x0021), ip});
    case DLT_C_HDLC:
        return concat({frames::from_hex("0f00"), be16(v6 ? 0x86dd : 0x0800), ip});
    default:
        return frames::ethernet({.type = static_cast<uint16_t>(v6 ? 0x86dd : 0x0800)}, ip);
    }
}

void dissect_seeds(const fs::path& dir)
{
    seed_writer w{dir};
    const std::vector<bytes> ether = ethernet_frames();
    const std::vector<bytes> ip = ip_packets();
    // Option bytes 1 to 4 of the dissect target.
    const uint8_t option_sets[][4] = {
        {0x00, 0x00, 0x01, 0x00}, {0x01, 0x00, 0x01, 0x00}, {0x02, 0x00, 0x02, 0x40}, {0x07, 0x20, 0x11, 0x0a},
        {0x10, 0x00, 0x01, 0x00}, {0x21, 0x00, 0x04, 0x52}, {0x73, 0x40, 0x03, 0x00}, {0x88, 0x00, 0x00, 0x80},
    };
    for (size_t index = 0; index < link_printer_table.size(); ++index) {
        const int link_type = link_printer_table[index].link_type;
        const auto seed = [&](size_t n, const bytes& frame) {
            const uint8_t* o = option_sets[n % 8];
            w.write(concat({{static_cast<uint8_t>(index), o[0], o[1], o[2], o[3]}, frame}));
        };
        if (link_type == DLT_EN10MB) {
            for (size_t i = 0; i < ether.size(); ++i)
                seed(i, ether[i]);
            continue;
        }
        // Link types without frames of their own get a few to mutate.
        const bool own = with_link_header(link_type, ip[0]) != frames::ethernet({}, ip[0]);
        for (size_t i = 0; i < (own ? ip.size() : 3); ++i)
            seed(i, with_link_header(link_type, ip[i]));
        // The link type says IPv4, the version nibble IPv6, which decides: a
        // first fragment whose TCP options run past it, cut there.
        if (link_type == DLT_IPV4)
            w.write(concat({{static_cast<uint8_t>(index), 0x73, 0x40, 0x03, 0x00},
                            frames::from_hex("6000000000 1c2c40 20010db8000000000000000000000001"
                                             "20010db8000000000000000000000002 0600000100000001"
                                             "0400005000000001 00000000"),
                            bytes(80, 0xff),
                            frames::from_hex("5002ffff00000000")}));
    }
}

void savefile_seeds(const fs::path& dir)
{
    using namespace capture_test;
    seed_writer w{dir};
    const std::vector<bytes> ether = ethernet_frames();
    // pcap: both byte orders, micro and nano, the long-record variant.
    for (bool big : {false, true}) {
        for (uint32_t magic : {0xA1B2C3D4u, 0xA1B23C4Du, 0xA1B2CD34u}) {
            byte_writer f = pcap_file(big, magic, 2, 4, 262144, DLT_EN10MB);
            for (size_t i = 0; i < 4; ++i) {
                const bytes& frame = ether[i * 3 % ether.size()];
                const uint32_t caplen = static_cast<uint32_t>(frame.size());
                pcap_record(f, 1700000000 + static_cast<uint32_t>(i), 999, caplen, caplen + (i == 2 ? 100 : 0), frame);
                if (magic == 0xA1B2CD34u)
                    f.u32(0).u32(0); // interface index, protocol and packet type
            }
            w.write(f.bytes);
        }
    }
    // Link types whose pseudo-headers are swapped or mended on reading.
    const bytes usb_header = frames::from_hex("0000000000000001 43 00 81 02 0000 0000 00000000 00000000 00000000"
                                              "10000000 10000000 00000000 00000000 00000000 00000000 00000001");
    struct odd {
        uint32_t link_type;
        bytes packet;
    } odd_links[] = {
        {DLT_LINUX_SLL, frames::from_hex("0000 0118 0008 0000000000000000 000c 00000123 08000000 0102030405060708")},
        {DLT_LINUX_SLL2, frames::from_hex("000c 0000 00000001 0118 00 08 0000000000000000 00000123 08000000 0102")},
        {DLT_PFLOG, bytes(64, 0x30)},
        {DLT_USB_LINUX, usb_header},
        {DLT_USB_LINUX_MMAPPED, concat({usb_header, bytes(16, 0), frames::from_hex("00000000 00000004 00000004 00")})},
        {DLT_NFLOG, frames::from_hex("02 00 0000 0800 0100 00000000 0800 0900 41424344")},
        {101, ip_packets()[0]}, // DLT_RAW by its file code
    };
    for (const odd& o : odd_links) {
        for (bool big : {false, true}) {
            byte_writer f = pcap_file(big, 0xA1B2C3D4u, 2, 4, 65535, o.link_type);
            const uint32_t caplen = static_cast<uint32_t>(o.packet.size());
            pcap_record(f, 1, 2, caplen, caplen, o.packet);
            w.write(f.bytes);
        }
    }
    // pcapng: several interfaces, time-stamp options, every packet block.
    for (bool big : {false, true}) {
        byte_writer f{big, {}};
        pcapng_block(f, 0x0A0D0D0A, pcapng_shb_body(big));
        pcapng_block(f, 1, pcapng_idb_body(big, DLT_EN10MB, 0));
        pcapng_block(f, 1, pcapng_idb_body(big, DLT_EN10MB, 262144, {{9, {9}}, {14, bytes(8, 0)}, {2, {'x'}}}));
        pcapng_block(f, 1, pcapng_idb_body(big, DLT_LINUX_SLL, 96, {{9, {0x8A}}}));
        for (uint32_t i = 0; i < 3; ++i) {
            const bytes& frame = ether[i];
            const uint32_t caplen = static_cast<uint32_t>(frame.size());
            pcapng_block(f, 6, pcapng_epb_body(big, i % 2, 1700000000ull * 1000000 + i, caplen, caplen, frame));
        }
        byte_writer spb{big, {}};
        spb.u32(static_cast<uint32_t>(ether[3].size())).raw(ether[3]);
        pcapng_block(f, 3, spb.bytes);
        byte_writer pb{big, {}};
        pb.u16(0).u16(0).u32(0).u32(5).u32(4).u32(4).raw({1, 2, 3, 4});
        pcapng_block(f, 2, pb.bytes);
        pcapng_block(f, 0x0BAD, {1, 2, 3, 4, 5});
        byte_writer isb{big, {}};
        isb.u32(0).u32(0).u32(1).u16(0).u16(0);
        pcapng_block(f, 5, isb.bytes);
        // A second section with other interfaces.
        pcapng_block(f, 0x0A0D0D0A, pcapng_shb_body(big, 1, 2));
        pcapng_block(f, 1, pcapng_idb_body(big, DLT_EN10MB, 262144, {{14, bytes(8, 1)}}));
        pcapng_block(f, 6, pcapng_epb_body(big, 0, 1000000, 1, 1, {2}));
        w.write(f.bytes);
    }
}

void filter_seeds(const fs::path& dir)
{
    seed_writer w{dir};
    const char* expressions[] = {
        "tcp port 80",
        "ip host 192.0.2.1 and udp",
        "ip6 and icmp6",
        "vlan 100 and tcp",
        "ether[0] & 1 = 0",
        "len > 100 or tcp[tcpflags] & tcp-syn != 0",
        "net 10.0.0.0/8 or net 192.0.2.0 mask 255.255.255.0",
        "portrange 1-1024 and not port 22",
        "ip proto 47 or ip6 proto 47",
        "arp or rarp",
        "not broadcast and not multicast",
        "ip[2:2] - 20 > 0",
        "mpls 100 and ip",
        "pppoes and ip",
        "geneve and ip",
        "ether proto \\ip",
        "ip6 protochain 6",
        "udp dst port 53 and (udp[10] & 0x80 = 0)",
        "src host 2001:db8::1",
        "less 60 or greater 1000",
        "ether src 02:00:00:00:00:01",
        "icmp[icmptype] == icmp-echo",
        "decnet host 1.2",
        "atalk or iso or stp or llc",
        "tcp[13] = 2 && ip[8] > 32 || udp",
        "(ip[0] & 0xf) * 4 + 8 < len",
        "ip[6:2] & 0x1fff = 0 and (tcp or udp)",
        "host 192.0.2.2 and port domain",
        "ether host ff:ff:ff:ff:ff:ff or ip multicast",
        "udp[8:2] / 0 = 1",
        "vlan and vlan and ip6",
        "inbound",
        "ifindex 2",
        "wlan type data",
        "link[0] = 0x45",
    };
    const std::vector<bytes> ether = ethernet_frames();
    const std::vector<bytes> ip = ip_packets();
    size_t n = 0;
    for (const char* expression : expressions) {
        const bytes& frame = ether[n % ether.size()];
        // Mostly Ethernet; some on raw IP and the cooked link.
        const uint8_t link = n % 5 == 3 ? 8 : n % 5 == 4 ? 20 : 1;
        const bytes& packet = link == 8 ? ip[n % ip.size()] : frame;
        bytes data = {link, static_cast<uint8_t>(n % 8)};
        bytes text = frames::text(expression);
        w.write(concat({data, text, {0}, link == 20 ? with_link_header(DLT_LINUX_SLL, packet) : packet}));
        ++n;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* target : {"dissect", "savefile", "filter"})
        fs::create_directories(root / target);
    dissect_seeds(root / "dissect");
    savefile_seeds(root / "savefile");
    filter_seeds(root / "filter");
    return 0;
}
