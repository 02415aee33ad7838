#include "capture/pcap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The XSI variant reports failures, unlike the GNU one that g++ selects.
extern "C" int __xpg_strerror_r(int error_number, char* buffer, size_t size);

const char* pcap_errno_text(int error_number)
{
    static char text[256];
    int saved = errno;
    int result = __xpg_strerror_r(error_number, text, sizeof text);
    if (result != 0) {
        int reason = result < 0 ? errno : result;
        if (reason == EINVAL)
            snprintf(text, sizeof text, "Unknown error: %d", error_number);
        else if (reason == ERANGE)
            snprintf(text, sizeof text, "Message for error %d is too long", error_number);
        else
            snprintf(text, sizeof text, "strerror_r(%d, ...) unexpectedly returned %d", error_number, result);
    }
    errno = saved;
    return text;
}
