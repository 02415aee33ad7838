// Reads a generated pcap file of one million packets through pcap_loop, with
// and without a filter, next to cat reading the same file.
#include "capture/pcap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int packet_count = 1000000;

// Ethernet, IPv4, then TCP or UDP with varying ports and sizes.
std::vector<uint8_t> make_frame(int i)
{
    const bool tcp = i % 3 != 0;
    const size_t payload = static_cast<size_t>(i % 97);
    const size_t l4 = tcp ? 20 : 8;
    std::vector<uint8_t> f(14 + 20 + l4 + payload, 0);
    f[12] = 0x08;
    f[14] = 0x45;
    const size_t ip_length = 20 + l4 + payload;
    f[16] = static_cast<uint8_t>(ip_length >> 8);
    f[17] = static_cast<uint8_t>(ip_length);
    f[22] = 64;
    f[23] = tcp ? 6 : 17;
    f[26] = 10, f[29] = 1, f[30] = 10, f[33] = static_cast<uint8_t>(i);
    const int port = i % 5 == 0 ? 80 : 1024 + i % 40000;
    f[34] = 0xC3, f[35] = 0x50;
    f[36] = static_cast<uint8_t>(port >> 8);
    f[37] = static_cast<uint8_t>(port);
    if (tcp)
        f[46] = 0x50;
    return f;
}

// Written once per run into the temporary directory.
const std::string& capture_file()
{
    static std::string path;
    if (!path.empty())
        return path;
    const char* dir = getenv("TMPDIR");
    path = std::string(dir ? dir : "/tmp") + "/capture_read_bench." + std::to_string(getpid()) + ".pcap";
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 262144);
    pcap_dump_file* out = pcap_dump_open(dead, path.c_str());
    if (out == nullptr) {
        fprintf(stderr, "%s\n", pcap_error_text(dead));
        exit(1);
    }
    for (int i = 0; i < packet_count; ++i) {
        std::vector<uint8_t> frame = make_frame(i);
        pcap_packet_header h = {1700000000 + i / 1000, (i % 1000) * 1000, static_cast<uint32_t>(frame.size()),
                                static_cast<uint32_t>(frame.size())};
        pcap_dump(out, &h, frame.data());
    }
    pcap_dump_close(out);
    pcap_close(dead);
    atexit([] { unlink(path.c_str()); });
    return path;
}

long file_size(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rbe");
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    return size;
}

// ip and tcp dst port 80, for Ethernet.
const bpf_instruction tcp_port_80[] = {
    {BPF_LD | BPF_H | BPF_ABS, 0, 0, 12},
    {BPF_JMP | BPF_JEQ | BPF_K, 0, 8, 0x0800},
    {BPF_LD | BPF_B | BPF_ABS, 0, 0, 23},
    {BPF_JMP | BPF_JEQ | BPF_K, 0, 6, 6},
    {BPF_LD | BPF_H | BPF_ABS, 0, 0, 20},
    {BPF_JMP | BPF_JSET | BPF_K, 4, 0, 0x1FFF},
    {BPF_LDX | BPF_B | BPF_MSH, 0, 0, 14},
    {BPF_LD | BPF_H | BPF_IND, 0, 0, 16},
    {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 80},
    {BPF_RET | BPF_K, 0, 0, 262144},
    {BPF_RET | BPF_K, 0, 0, 0},
};

void count_packet(void* user, const pcap_packet_header*, const uint8_t*)
{
    ++*static_cast<int64_t*>(user);
}

void read_file(benchmark::State& state, bool filtered)
{
    const std::string& path = capture_file();
    int64_t delivered = 0;
    for (auto _ : state) {
        char errbuf[PCAP_ERRBUF_SIZE];
        pcap_t* handle = pcap_open_savefile(path.c_str(), errbuf);
        if (filtered) {
            filter_program program = {sizeof tcp_port_80 / sizeof tcp_port_80[0],
                                      const_cast<bpf_instruction*>(tcp_port_80)};
            pcap_setfilter(handle, &program);
        }
        if (pcap_loop(handle, -1, count_packet, &delivered) != 0)
            state.SkipWithError(pcap_error_text(handle));
        pcap_close(handle);
    }
    state.SetItemsProcessed(state.iterations() * packet_count);
    state.SetBytesProcessed(state.iterations() * file_size(path));
    state.counters["delivered"] = benchmark::Counter(static_cast<double>(delivered) / state.iterations());
}

void BM_pcap_loop_filtered(benchmark::State& state)
{
    read_file(state, true);
}

void BM_pcap_loop_unfiltered(benchmark::State& state)
{
    read_file(state, false);
}

void BM_cat(benchmark::State& state)
{
    const std::string command = "cat '" + capture_file() + "' > /dev/null";
    for (auto _ : state) {
        if (system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
    }
    state.SetItemsProcessed(state.iterations() * packet_count);
    state.SetBytesProcessed(state.iterations() * file_size(capture_file()));
}

} // namespace

BENCHMARK(BM_pcap_loop_filtered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_pcap_loop_unfiltered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cat)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
