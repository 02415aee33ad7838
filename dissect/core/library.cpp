// What the library offers its caller besides dissection: start-up and
// clean-up, MIB support, the name-resolution set-up and a case-blind
// comparison.
#include "dissect/core/dispatch.h"

#include <cstdio>

int dissect_init(char* error_buffer, size_t size)
{
    if (size != 0)
        error_buffer[0] = '\0';
    return 0;
}

void dissect_cleanup() {}

bool mib_support_available()
{
    return false;
}

int mib_module_load(const char* module, char* buffer, size_t size)
{
    snprintf(buffer, size, "MIB module %s not loaded: no libsmi support", module);
    return -1;
}

const char* mib_library_version()
{
    return nullptr;
}

int platform_startup_check(char*, size_t)
{
    return 0;
}

static unsigned char fold_case(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int strncmp_nocase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = fold_case(static_cast<unsigned char>(a[i]));
        unsigned char y = fold_case(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x - y;
        if (x == '\0')
            return 0;
    }
    return 0;
}

int strcmp_nocase(const char* a, const char* b)
{
    return strncmp_nocase(a, b, static_cast<size_t>(-1));
}
void setup_name_resolution(dissect_context* ctx, uint32_t local_network, uint32_t local_netmask)
{
    init_name_tables(ctx, local_network, local_netmask);
}
