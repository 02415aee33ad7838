// Compiling long host lists ("host a or host b or ...") with and without the
// optimizer, and a mixed expression of the usual kind.
#include "capture/filter/filter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::string host_list(int terms)
{
    std::string text;
    for (int i = 1; i <= terms; ++i) {
        if (i > 1)
            text += " or ";
        text += "host 10." + std::to_string(i >> 16 & 255) + "." + std::to_string(i >> 8 & 255) + "." +
                std::to_string(i & 255);
    }
    return text;
}

void compile(benchmark::State& state, const std::string& text, int optimize)
{
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, 262144);
    uint32_t instructions = 0;
    for (auto _ : state) {
        filter_program program{0, nullptr};
        if (pcap_compile(handle, &program, text.c_str(), optimize, 0) != 0) {
            state.SkipWithError(pcap_error_text(handle));
            break;
        }
        instructions = program.count;
        pcap_freecode(&program);
    }
    state.counters["instructions"] = instructions;
    pcap_close(handle);
}

void host_list_optimized(benchmark::State& state)
{
    compile(state, host_list(static_cast<int>(state.range(0))), 1);
}

void host_list_unoptimized(benchmark::State& state)
{
    compile(state, host_list(static_cast<int>(state.range(0))), 0);
}

void mixed_expression(benchmark::State& state)
{
    compile(state,
            "(tcp port 80 or tcp port 443 or udp port 53) and not host 10.0.0.2 and "
            "(ip[8] > 1 or ip6) and not (tcp[tcpflags] & tcp-rst != 0)",
            1);
}

} // namespace

BENCHMARK(host_list_optimized)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(host_list_unoptimized)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(mixed_expression)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
