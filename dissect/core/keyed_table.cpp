// The run's hash secret and the table's one fatal error.
#include "dissect/core/keyed_table.h"

#include <sys/random.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dissect/core/context.h"

namespace
{

bool fill_from_kernel(void* buffer, size_t length)
{
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = getrandom(p, length, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool fill_from_device(void* buffer, size_t length)
{
    FILE* f = fopen("/dev/urandom", "rbe");
    if (f == nullptr)
        return false;
    bool ok = fread(buffer, 1, length, f) == length;
    fclose(f);
    return ok;
}

// Only when the kernel offers no randomness at all: still different from run
// to run, and not known before the run starts.
keyed_hash_secret secret_from_clock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    timespec running{};
    clock_gettime(CLOCK_MONOTONIC, &running);
    uint64_t seed[4] = {static_cast<uint64_t>(now.tv_sec), static_cast<uint64_t>(now.tv_nsec),
                        static_cast<uint64_t>(running.tv_nsec) ^ static_cast<uint64_t>(getpid()),
                        reinterpret_cast<uintptr_t>(&now)};
    return {siphash<2, 4>(seed[0], seed[1], seed, sizeof seed), siphash<2, 4>(seed[2], seed[3], seed, sizeof seed)};
}

} // namespace

keyed_hash_secret (*hash_secret_source)() = nullptr;

keyed_hash_secret draw_hash_secret()
{
    if (hash_secret_source != nullptr)
        return hash_secret_source();
    keyed_hash_secret s{};
    if (fill_from_kernel(&s, sizeof s) || fill_from_device(&s, sizeof s))
        return s;
    return secret_from_clock();
}

void keyed_table_out_of_memory(dissect_context* ctx, const char* function)
{
    ctx->error(ctx, 12, "%s: calloc", function);
}
