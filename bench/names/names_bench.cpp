// Address-cache speed: filling the IPv4 cache with a whole /16 (65,536
// addresses, names off), hits on a filled cache, and MAC addresses with the
// vendor suffix. Run by hand; not part of the tests.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdlib>

#include "dissect/core/addresses.h"
#include "dissect/core/names_internal.h"

namespace
{

__attribute__((noreturn)) void die(dissect_context*, int status, const char*, ...)
{
    std::exit(status);
}

dissect_context make_context(int no_name_lookup)
{
    dissect_context ctx{};
    ctx.options.no_name_lookup = no_name_lookup;
    ctx.error = die;
    return ctx;
}

void ipv4_address(unsigned i, uint8_t out[4])
{
    out[0] = 10;
    out[1] = 1;
    out[2] = static_cast<uint8_t>(i >> 8);
    out[3] = static_cast<uint8_t>(i);
}

// Each iteration starts from empty caches; earlier texts stay allocated, so
// the iteration count is kept small.
void ipv4_fill_slash_16(benchmark::State& state)
{
    dissect_context ctx = make_context(1);
    for (auto _ : state) {
        state.PauseTiming();
        reset_name_caches();
        state.ResumeTiming();
        for (unsigned i = 0; i < 65536; ++i) {
            uint8_t address[4];
            ipv4_address(i, address);
            benchmark::DoNotOptimize(ipaddr_string(&ctx, address));
        }
    }
    state.counters["longest_chain"] = static_cast<double>(ipv4_cache_longest_chain());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 65536);
}
BENCHMARK(ipv4_fill_slash_16)->Unit(benchmark::kMillisecond)->Iterations(20);

void ipv4_hits(benchmark::State& state)
{
    dissect_context ctx = make_context(1);
    reset_name_caches();
    uint8_t address[4];
    for (unsigned i = 0; i < 65536; ++i) {
        ipv4_address(i, address);
        ipaddr_string(&ctx, address);
    }
    unsigned i = 0;
    for (auto _ : state) {
        ipv4_address(i++ & 0xffff, address);
        benchmark::DoNotOptimize(ipaddr_string(&ctx, address));
    }
}
BENCHMARK(ipv4_hits);

void mac_fill_with_vendor(benchmark::State& state)
{
    dissect_context ctx = make_context(0);
    ethers_database_path = "/nonexistent/ethers";
    for (auto _ : state) {
        state.PauseTiming();
        reset_name_caches();
        state.ResumeTiming();
        for (unsigned i = 0; i < 65536; ++i) {
            const uint8_t mac[6] = {0x00, 0x00, 0x0c, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
            benchmark::DoNotOptimize(etheraddr_string(&ctx, mac));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 65536);
}
BENCHMARK(mac_fill_with_vendor)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
