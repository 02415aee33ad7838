// frame_harvest: the dissect test program, linked so that every frame its
// tests hand to dissect_packet or to a printer is also written out as
// captures for bench/compare_output.sh. Truncation and malformed-length paths
// are where a change in a dissector shows, so each frame goes out
//   DIR/<link type>.pcap          whole, then cut at every length 1..N-1
//                                 (records with caplen < len);
//   DIR/<link type>-varied.pcap   whole, with each byte from the 13th on
//                                 changed six ways (+1, -1, +4, -4, 0x00, 0xff),
//                                 which makes every length field too big and
//                                 too small in turn; with FRAME_HARVEST_VARIED_CUTS
//                                 set, each such frame cut at every length too.
// Cuts of a frame over 2048 bytes go on in 64 even steps after the first
// 2048 lengths, and such a frame is not varied, so that a test's jumbogram does
// not make gigabytes; all files together stop growing at 2 GB.
// Frames given to a printer directly are wrapped in the headers that reach
// that printer, by the test suite's name (the rows below); suites without a
// row are left out.
//   FRAME_HARVEST_DIR=DIR frame_harvest --gtest_filter='gre.*:sctp.*'
#include <gtest/gtest.h>

#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using frames::bytes;

// The linker sends the test program's calls here (-Wl,--wrap); the __real_
// names reach the originals.
void wrapped_dissect_packet(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes,
                            uint32_t packet_number)
    __asm__("__wrap__Z14dissect_packetP15dissect_contextPK18pcap_packet_headerPKhj");
void real_dissect_packet(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes,
                         uint32_t packet_number)
    __asm__("__real__Z14dissect_packetP15dissect_contextPK18pcap_packet_headerPKhj");
using call_printer = std::function<void(dissect_context*, const uint8_t*)>;
std::string wrapped_call(dissect_test::runner* self, const bytes& data, const call_printer& printer)
    __asm__("__wrap__ZN12dissect_test6runner4callB5cxx11ERKSt6vectorIhSaIhEERKSt8functionIFvP15dissect_"
            "contextPKhEE");
std::string real_call(dissect_test::runner* self, const bytes& data, const call_printer& printer)
    __asm__("__real__ZN12dissect_test6runner4callB5cxx11ERKSt6vectorIhSaIhEERKSt8functionIFvP15dissect_"
            "contextPKhEE");

namespace {

enum class wrap { ip, ipv4_protocol, ipv6_next_header, udp_port, tcp_options, ethertype, link_type };

struct suite_row {
    const char* suite;
    wrap how;
    uint32_t number; // protocol, next header, port, ethertype or link type
};

// What a printer called directly is reached through.
constexpr suite_row suite_rows[] = {
    {"gre", wrap::ipv4_protocol, 47},
    {"sctp", wrap::ip, 0},
    {"tcp", wrap::ip, 0},
    {"tcp_options", wrap::ip, 0},
    {"udp", wrap::ip, 0},
    {"mptcp", wrap::tcp_options, 0},
    // RTP, RTCP and VAT go by -T only.
    {"rtp", wrap::udp_port, 5004},
    {"rtcp", wrap::udp_port, 5005},
    {"vat", wrap::udp_port, 5004},
    {"pgm", wrap::ip, 0},
    {"dccp", wrap::ip, 0},
    {"mobility", wrap::ipv6_next_header, 135},
    {"pim", wrap::ip, 0},
    {"ipsec", wrap::ipv4_protocol, 51},
    {"igmp", wrap::ipv4_protocol, 2},
    {"icmp", wrap::ipv4_protocol, 1},
    {"icmp6", wrap::ipv6_next_header, 58},
    {"mld", wrap::ipv6_next_header, 58},
    {"node_info", wrap::ipv6_next_header, 58},
    {"ip", wrap::ethertype, 0x0800},
    {"ip6", wrap::ethertype, 0x86dd},
    {"ip_demux", wrap::ethertype, 0x0800},
    {"mpls", wrap::ethertype, 0x8847},
    {"nsh", wrap::ethertype, 0x894f},
    {"tipc", wrap::ethertype, 0x88ca},
    {"geonet", wrap::ethertype, 0x8947},
    {"eap", wrap::ethertype, 0x888e},
    {"macsec", wrap::ethertype, 0x88e5},
    {"pppoe", wrap::ethertype, 0x8864},
    {"ipx", wrap::ethertype, 0x8137},
    {"atalk", wrap::ethertype, 0x809b},
    {"arista", wrap::ethertype, 0xd28b},
    {"ether", wrap::link_type, 1},
    {"ether_small", wrap::link_type, 1},
    {"ethertype", wrap::link_type, 1},
    {"llc", wrap::link_type, 1},
    {"ppp", wrap::link_type, 9},
    {"ppp_control", wrap::link_type, 9},
    {"chdlc", wrap::link_type, 104},
    {"frame_relay", wrap::link_type, 107},
    {"q933", wrap::link_type, 107},
    {"ieee802_15_4", wrap::link_type, 230},
    {"ieee802_11", wrap::link_type, 105},
};

std::map<int, std::set<bytes>>* harvested = nullptr;

void keep(int link_type, bytes frame)
{
    if (harvested == nullptr || frame.empty())
        return;
    (*harvested)[link_type].insert(std::move(frame));
}

bytes ethernet_carrying(uint16_t type, const bytes& payload)
{
    return frames::ethernet({.type = type}, payload);
}

void keep_wrapped(const suite_row& row, const bytes& data)
{
    switch (row.how) {
    case wrap::ip:
        keep(1, ethernet_carrying((data[0] >> 4) == 6 ? 0x86dd : 0x0800, data));
        break;
    case wrap::ipv4_protocol:
        keep(1, ethernet_carrying(0x0800, frames::ipv4({.protocol = static_cast<uint8_t>(row.number)}, data)));
        break;
    case wrap::ipv6_next_header:
        keep(1, ethernet_carrying(0x86dd, frames::ipv6({.next_header = static_cast<uint8_t>(row.number)}, data)));
        break;
    case wrap::udp_port:
        keep(1, ethernet_carrying(0x0800, frames::ipv4({.protocol = 17},
                                                       frames::udp({.destination_port = static_cast<uint16_t>(
                                                                        row.number)},
                                                                   data))));
        break;
    case wrap::tcp_options:
        keep(1, ethernet_carrying(0x0800, frames::ipv4({.protocol = 6}, frames::tcp({.options = data}, {}))));
        break;
    case wrap::ethertype:
        keep(1, ethernet_carrying(static_cast<uint16_t>(row.number), data));
        break;
    case wrap::link_type:
        keep(static_cast<int>(row.number), data);
        break;
    }
}

void put_u32(FILE* f, uint32_t v)
{
    fwrite(&v, 4, 1, f);
}

void put_u16(FILE* f, uint16_t v)
{
    fwrite(&v, 2, 1, f);
}

constexpr size_t every_cut_up_to = 2048;
constexpr size_t cuts_beyond = 64;
constexpr uint64_t total_size_limit = uint64_t{2} << 30;
uint64_t total_size = 0;

struct pcap_writer {
    FILE* f;
    uint32_t seconds = 0;

    pcap_writer(const std::string& path, int link_type) : f(fopen(path.c_str(), "wb"))
    {
        if (f == nullptr) {
            perror(path.c_str());
            exit(1);
        }
        put_u32(f, 0xa1b2c3d4);
        put_u16(f, 2);
        put_u16(f, 4);
        put_u32(f, 0);
        put_u32(f, 0);
        put_u32(f, 262144);
        put_u32(f, static_cast<uint32_t>(link_type));
    }
    ~pcap_writer() { fclose(f); }

    void record(const bytes& frame, size_t captured)
    {
        if (total_size + 16 + captured > total_size_limit)
            return;
        total_size += 16 + captured;
        put_u32(f, ++seconds);
        put_u32(f, 0);
        put_u32(f, static_cast<uint32_t>(captured));
        put_u32(f, static_cast<uint32_t>(frame.size()));
        fwrite(frame.data(), 1, captured, f);
    }
    void whole_and_cuts(const bytes& frame)
    {
        record(frame, frame.size());
        const size_t step = frame.size() / cuts_beyond + 1;
        for (size_t n = 1; n < frame.size(); n += n < every_cut_up_to ? 1 : step)
            record(frame, n);
    }
};

pid_t harvesting_process = 0;

void write_captures()
{
    const char* dir = getenv("FRAME_HARVEST_DIR");
    // A death test's child leaves the writing to the program.
    if (dir == nullptr || harvested == nullptr || getpid() != harvesting_process)
        return;
    const bool varied_cuts = getenv("FRAME_HARVEST_VARIED_CUTS") != nullptr;
    for (const auto& [link_type, frames_of_type] : *harvested) {
        const std::string base = std::string(dir) + "/" + std::to_string(link_type);
        size_t records = 0;
        {
            pcap_writer cuts(base + ".pcap", link_type);
            for (const bytes& frame : frames_of_type)
                cuts.whole_and_cuts(frame);
            records = cuts.seconds;
        }
        pcap_writer varied(base + "-varied.pcap", link_type);
        static constexpr int changes[] = {1, -1, 4, -4};
        for (const bytes& frame : frames_of_type) {
            for (size_t at = 12; at < frame.size() && frame.size() <= every_cut_up_to; ++at) {
                bytes v = frame;
                auto put = [&](uint8_t value) {
                    if (value == frame[at])
                        return;
                    v[at] = value;
                    if (varied_cuts)
                        varied.whole_and_cuts(v);
                    else
                        varied.record(v, v.size());
                };
                for (int change : changes)
                    put(static_cast<uint8_t>(frame[at] + change));
                put(0x00);
                put(0xff);
            }
        }
        fprintf(stderr, "link type %d: %zu frames, %zu cut records, %u varied records\n", link_type,
                frames_of_type.size(), records, varied.seconds);
        if (total_size + 16 > total_size_limit)
            fprintf(stderr, "size limit reached: the captures are incomplete\n");
    }
}

struct harvest_setup {
    harvest_setup()
    {
        harvested = new std::map<int, std::set<bytes>>;
        harvesting_process = getpid();
        atexit(write_captures);
    }
} setup;

} // namespace

void wrapped_dissect_packet(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes,
                            uint32_t packet_number)
{
    for (const link_printer_entry* e = link_printer_table; e->printer != nullptr; ++e) {
        if (e->printer == ctx->link_print) {
            if (bytes != nullptr) {
                frames::bytes frame(bytes, bytes + header->captured_length);
                // A frame the test cut is kept whole where it can be.
                if (header->original_length > header->captured_length && header->original_length < 65536)
                    frame.resize(header->original_length, 0);
                keep(e->link_type, std::move(frame));
            }
            break;
        }
    }
    real_dissect_packet(ctx, header, bytes, packet_number);
}

std::string wrapped_call(dissect_test::runner* self, const bytes& data, const call_printer& printer)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr && !data.empty()) {
        for (const suite_row& row : suite_rows) {
            if (strcmp(row.suite, test->test_suite_name()) == 0) {
                keep_wrapped(row, data);
                break;
            }
        }
    }
    return real_call(self, data, printer);
}
