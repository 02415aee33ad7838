// Texts of the library's status codes and of system errors. Every error text
// that carries a system error is composed here, so all read alike and fit the
// error buffer.
#include "capture/handle.h"

#include <cerrno>
#include <cstdarg>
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

const char* pcap_status_text(int status)
{
    switch (status) {
    case PCAP_WARNING:
        return "Generic warning";
    case PCAP_WARNING_PROMISC_NOT_SUPPORTED:
        return "That device doesn't support promiscuous mode";
    case PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED:
        return "That type of time stamp is not supported by that device";
    case PCAP_ERROR:
        return "Generic error";
    case PCAP_ERROR_BREAK:
        return "Loop terminated by pcap_breakloop";
    case PCAP_ERROR_NOT_ACTIVATED:
        return "The pcap_t has not been activated";
    case PCAP_ERROR_ALREADY_ACTIVATED:
        return "The setting can't be changed after the pcap_t is activated";
    case PCAP_ERROR_NO_SUCH_DEVICE:
        return "No such device exists";
    case PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED:
        return "That device doesn't support monitor mode";
    case PCAP_ERROR_NOT_MONITOR_MODE:
        return "That operation is supported only in monitor mode";
    case PCAP_ERROR_PERMISSION_DENIED:
        return "You don't have permission to perform this capture on that device";
    case PCAP_ERROR_DEVICE_NOT_UP:
        return "That device is not up";
    case PCAP_ERROR_CANT_SET_TSTAMP_TYPE:
        return "That device doesn't support setting the time stamp type";
    case PCAP_ERROR_PROMISC_PERMISSION_DENIED:
        return "You don't have permission to capture in promiscuous mode on that device";
    case PCAP_ERROR_TSTAMP_PRECISION_NOT_SUPPORTED:
        return "That device doesn't support that time stamp precision";
    case PCAP_ERROR_CAPTURE_NOT_SUPPORTED:
        return "Packet capture is not supported on that device";
    }
    // Room for the longest int, a byte more than the 26 that would cut it.
    static char text[27];
    snprintf(text, sizeof text, "Unknown error: %d", status);
    return text;
}

void format_errno_message_va(char* buffer, size_t size, int error_number, const char* format, va_list arguments)
{
    if (size == 0)
        return;
    vsnprintf(buffer, size, format, arguments);
    size_t length = strlen(buffer);
    // No room for ": " and at least one character of the system text.
    if (size < length + 3)
        return;
    buffer[length] = ':';
    buffer[length + 1] = ' ';
    snprintf(buffer + length + 2, size - length - 2, "%s", pcap_errno_text(error_number));
}

void format_errno_message(char* buffer, size_t size, int error_number, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    format_errno_message_va(buffer, size, error_number, format, arguments);
    va_end(arguments);
}
