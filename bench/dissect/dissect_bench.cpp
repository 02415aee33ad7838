// Printing costs in proportion to the packets, whatever keys they carry: each
// case dissects N frames of a crafted or many-key kind (10,000 to one million,
// names off, output formatted and thrown away) and fits the time to N. Every
// run uses keys no earlier run used, so the tables fill from what the run
// brings. The DNS cases print one 64 KiB message whose names follow chains of
// compression pointers of growing length. Run by hand; not part of the tests.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/generate/crafted_frames.h"
#include "bench/support/quiet_context.h"
#include "dissect/core/dispatch.h"
#include "dissect/core/names_internal.h"

namespace
{

void dissect_all(dissect_context* ctx, const std::vector<frames::bytes>& frames)
{
    uint32_t number = 0;
    for (const frames::bytes& f : frames) {
        pcap_packet_header header{};
        header.captured_length = static_cast<uint32_t>(f.size());
        header.original_length = header.captured_length;
        dissect_packet(ctx, &header, f.data(), ++number);
    }
}

// The connection tables cannot be emptied, so every run takes frames from
// where the previous one stopped.
uint32_t next_frame = 0;

template <frames::bytes (*Frame)(uint32_t)> void many_keys(benchmark::State& state)
{
    dissect_context ctx = bench::quiet_context();
    const auto count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        reset_name_caches();
        std::vector<frames::bytes> frames;
        frames.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            frames.push_back(Frame(next_frame++));
        state.ResumeTiming();
        dissect_all(&ctx, frames);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.SetComplexityN(state.range(0));
}

#define MANY_KEYS(name, frame)                                                                                         \
    void name(benchmark::State& state)                                                                                 \
    {                                                                                                                  \
        many_keys<frame>(state);                                                                                       \
    }                                                                                                                  \
    BENCHMARK(name)                                                                                                    \
        ->RangeMultiplier(10)                                                                                          \
        ->Range(10000, 1000000)                                                                                        \
        ->Iterations(1)                                                                                                \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Complexity(benchmark::oN)

MANY_KEYS(tcp_connections_on_one_port_pair, crafted::tcp_port_pair);
MANY_KEYS(tcp6_connections_on_one_port_pair, crafted::tcp6_port_pair);
MANY_KEYS(tcp_distinct_connections, crafted::tcp_distinct);
MANY_KEYS(ipv4_crafted_sources, crafted::ipv4_crafted);
MANY_KEYS(ipv4_distinct_sources, crafted::ipv4_distinct);
MANY_KEYS(arp_crafted_macs, crafted::arp_crafted);
MANY_KEYS(arp_plain_macs, crafted::arp_plain);

// One 64 KiB query; the argument is the chain length in questions (three
// pointers each): 1, as long as a name may follow (42), the longest a
// message can hold (2727). The last costs what the second does.
void dns_pointer_chains(benchmark::State& state)
{
    dissect_context ctx = bench::quiet_context();
    const std::vector<frames::bytes> message = {crafted::dns_pointer_chains(static_cast<uint32_t>(state.range(0)))};
    for (auto _ : state)
        dissect_all(&ctx, message);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message[0].size()));
}
BENCHMARK(dns_pointer_chains)
    ->Arg(1)
    ->Arg(crafted::chain_questions_127)
    ->Arg(crafted::longest_chain_questions)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
