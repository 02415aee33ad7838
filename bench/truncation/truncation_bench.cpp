// Abandoning a packet at a field past the captured bytes should cost about
// what completing it costs. For each frame (an RX call, an OSPF Link State
// Update, an IS-IS LSP, a TCP segment with options; names off, output
// formatted and thrown away) this prints the time dissect_packet takes on
// the whole frame and on the frame cut at every length from 1 byte to one
// short of the whole, and the ratios cut/whole: their mean and their worst.
//   truncation_bench [-v]...          best of several timed runs per length
//   truncation_bench --once [-v]...   each case once, for callgrind.sh to count
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/quiet_context.h"
#include "dissect/core/dispatch.h"
#include "tests/support/frames.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS
#endif

using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes udp_in_ipv4(uint16_t source_port, uint16_t destination_port, const bytes& payload)
{
    return frames::ethernet({}, frames::ipv4({.protocol = 17}, frames::udp({source_port, destination_port}, payload)));
}

// A FetchData call of the file service: RX header, opcode, fid, offset, length.
bytes rx_call()
{
    return udp_in_ipv4(7001, 7000,
                       from_hex("5a5a5a5a abcd0001 00000001 00000001 00000007 01 01 0000 02 00 0001"
                                "00000082 20000001 00000002 00000003 00000000 00010000"));
}

// Three router LSAs of three links each.
bytes ospf_update()
{
    bytes lsas;
    for (int i = 1; i <= 3; ++i) {
        bytes links;
        for (int j = 1; j <= 3; ++j)
            links =
                concat({links, from_hex("c0000200"), bytes{static_cast<uint8_t>(j)}, from_hex("ffffff00 03 00 000a")});
        const bytes body = concat({from_hex("00 00 0003"), links});
        const auto length = static_cast<uint8_t>(20 + body.size());
        lsas = concat({lsas, from_hex("0003 02 01 c00002"), bytes{static_cast<uint8_t>(i)}, from_hex("c00002"),
                       bytes{static_cast<uint8_t>(i)}, from_hex("80000001 0000 00"), bytes{length}, body});
    }
    const bytes body = concat({from_hex("00000003"), lsas});
    const auto length = static_cast<uint16_t>(24 + body.size());
    const bytes ospf =
        concat({from_hex("02 04"), bytes{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)},
                from_hex("c0000201 00000000 0000 0000 0000000000000000"), body});
    return frames::ethernet({}, frames::ipv4({.destination = "224.0.0.5", .protocol = 89}, ospf));
}

// A level-2 LSP with area, protocols, host name, interface address, extended
// IS reachability and extended IP reachability TLVs.
bytes isis_lsp()
{
    const bytes tlvs = from_hex("01 04 03490001"
                                "81 02 cc8e"
                                "89 02 7231"
                                "84 04 c0000201"
                                "16 16 19216800100200 00000a 00 19216800100300 000014 00"
                                "87 18 0000000a 18 c00002 0000000a 18 c00003 00000014 10 c000");
    const bytes lsp_header = from_hex("04af 1921680010010000 00000005 0000 03");
    const auto pdu_length = static_cast<uint16_t>(8 + 2 + lsp_header.size() + tlvs.size());
    const bytes pdu =
        concat({from_hex("83 1b 01 00 14 01 00 00"),
                bytes{static_cast<uint8_t>(pdu_length >> 8), static_cast<uint8_t>(pdu_length)}, lsp_header, tlvs});
    return frames::ethernet({.destination = "01:80:c2:00:00:15", .type = static_cast<uint16_t>(3 + pdu.size())},
                            concat({from_hex("fefe03"), pdu}));
}

bytes tcp_segment()
{
    frames::tcp_fields t{.source_port = 40000, .destination_port = 5001, .seq = 1000, .ack = 2000, .flags = 0x18};
    t.options = from_hex("0101080a 00000064 000000c8 0101050a 000003e8 000007d0");
    return frames::ethernet({}, frames::ipv4({.protocol = 6}, frames::tcp(t, bytes(100, 'x'))));
}

struct frame_kind {
    const char* name;
    bytes (*build)();
};

constexpr frame_kind kinds[] = {
    {"RX call", rx_call},
    {"OSPF LSU", ospf_update},
    {"IS-IS LSP", isis_lsp},
    {"TCP/IPv4", tcp_segment},
};

void measure_case(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes, uint32_t repeat)
{
    for (uint32_t i = 0; i < repeat; ++i)
        dissect_packet(ctx, header, bytes, 1);
}

// Under callgrind (callgrind.sh), one dump with the instructions of one call.
void count_case(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    CALLGRIND_TOGGLE_COLLECT;
    dissect_packet(ctx, header, bytes, 1);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS;
}

// Nanoseconds a packet, the best of several runs.
double timed(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    constexpr uint32_t repeat = 200;
    double best = 1e30;
    for (int run = 0; run < 15; ++run) {
        const auto start = std::chrono::steady_clock::now();
        measure_case(ctx, header, bytes, repeat);
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / repeat);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    bool once = false;
    int verbose = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--once") == 0)
            once = true;
        else if (strcmp(argv[i], "-v") == 0)
            ++verbose;
    }
    dissect_context ctx = bench::quiet_context(verbose);
    if (!once)
        printf("%-10s %6s %10s %10s %10s %8s %8s\n", "frame", "bytes", "whole ns", "cut mean", "cut worst", "mean x",
               "worst x");
    for (const frame_kind& kind : kinds) {
        const bytes frame = kind.build();
        const auto size = static_cast<uint32_t>(frame.size());
        pcap_packet_header header{};
        header.original_length = size;
        // Whole first, then each cut length; the first call of a case warms
        // the tables it fills and is not counted.
        std::vector<double> costs;
        for (uint32_t caplen = size; caplen >= 1; --caplen) {
            header.captured_length = caplen;
            dissect_packet(&ctx, &header, frame.data(), 1);
            if (once) {
                printf("%s %u %u\n", kind.name, size, caplen);
                count_case(&ctx, &header, frame.data());
            } else {
                costs.push_back(timed(&ctx, &header, frame.data()));
            }
        }
        if (once)
            continue;
        double sum = 0;
        double worst = 0;
        for (size_t i = 1; i < costs.size(); ++i) {
            sum += costs[i];
            worst = std::max(worst, costs[i]);
        }
        const double mean = sum / static_cast<double>(costs.size() - 1);
        printf("%-10s %6u %10.0f %10.0f %10.0f %8.2f %8.2f\n", kind.name, size, costs[0], mean, worst, mean / costs[0],
               worst / costs[0]);
    }
    fflush(stdout);
    return 0;
}
