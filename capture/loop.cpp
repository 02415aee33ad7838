// What a caller does with an open handle: the capture loop and its break,
// one-packet reads, filter, direction, statistics, link types, non-blocking
// mode, error text and injection, each dispatched to the operation slot its
// source installed. pcap_loop asks a live source again after a read that timed
// out empty, so it returns only at the end of a file or of the count, on an
// error, or after a break.
#include "capture/handle.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

int pcap_read_packets(pcap_t* handle, int count, packet_callback callback, void* user)
{
    return handle->read_op(handle, count, callback, user);
}

int pcap_loop(pcap_t* handle, int count, packet_callback callback, void* user)
{
    for (;;) {
        int delivered;
        if (handle->savefile != nullptr) {
            delivered = savefile_read(handle, count, callback, user);
        } else {
            // A live source that timed out with nothing is simply asked again.
            do
                delivered = handle->read_op(handle, count, callback, user);
            while (delivered == 0);
        }
        if (delivered <= 0)
            return delivered;
        if (count > 0) {
            count -= delivered;
            if (count <= 0)
                return 0;
        }
    }
}

void pcap_breakloop(pcap_t* handle)
{
    // Also overrides a request for the queued packets not yet taken.
    handle->break_after_queued = 0;
    handle->breakloop_op(handle);
}

void pcap_breakloop_after_queued(pcap_t* handle)
{
    // First, so that a reader that sees the break sees the request too.
    handle->break_after_queued = 1;
    handle->breakloop_op(handle);
}

void oneshot_store_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    oneshot_record* record = static_cast<oneshot_record*>(user);
    *record->header = *header;
    *record->packet = bytes;
}

const uint8_t* pcap_next_packet(pcap_t* handle, pcap_packet_header* header)
{
    const uint8_t* packet = nullptr;
    oneshot_record record = {header, &packet, handle};
    if (pcap_read_packets(handle, 1, handle->oneshot_callback, &record) <= 0)
        return nullptr;
    return packet;
}

int pcap_fetch_packet(pcap_t* handle, pcap_packet_header** header, const uint8_t** bytes)
{
    *header = &handle->oneshot_header;
    oneshot_record record = {&handle->oneshot_header, bytes, handle};
    if (handle->savefile != nullptr) {
        int status = savefile_read(handle, 1, handle->oneshot_callback, &record);
        return status == 0 ? PCAP_ERROR_BREAK : status;
    }
    return handle->read_op(handle, 1, handle->oneshot_callback, &record);
}

int pcap_setfilter(pcap_t* handle, filter_program* program)
{
    return handle->setfilter_op(handle, program);
}

int pcap_setdirection(pcap_t* handle, int direction)
{
    if (handle->setdirection_op == nullptr) {
        snprintf(handle->errbuf, HANDLE_ERRBUF_SIZE, "Setting direction is not supported on this device");
        return -1;
    }
    if (static_cast<unsigned>(direction) > PCAP_DIRECTION_OUT) {
        snprintf(handle->errbuf, HANDLE_ERRBUF_SIZE, "Invalid direction");
        return -1;
    }
    return handle->setdirection_op(handle, direction);
}

int pcap_stats(pcap_t* handle, pcap_statistics* statistics)
{
    return handle->stats_op(handle, statistics);
}

int pcap_datalink(pcap_t* handle)
{
    return handle->activated ? handle->link_type : PCAP_ERROR_NOT_ACTIVATED;
}

int pcap_link_type_extension(pcap_t* handle)
{
    return handle->activated ? static_cast<int>(handle->link_type_extension) : PCAP_ERROR_NOT_ACTIVATED;
}

static int copy_int_list(pcap_t* handle, const int32_t* source, int32_t count, int** list)
{
    *list = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(count)));
    if (*list == nullptr) {
        format_errno_message(handle->errbuf, HANDLE_ERRBUF_SIZE, errno, "malloc");
        return -1;
    }
    memcpy(*list, source, sizeof(int) * static_cast<size_t>(count));
    return count;
}

int pcap_list_datalinks(pcap_t* handle, int** list)
{
    if (!handle->activated)
        return PCAP_ERROR_NOT_ACTIVATED;
    if (handle->link_type_count > 0)
        return copy_int_list(handle, handle->link_type_list, handle->link_type_count, list);
    int32_t only = handle->link_type;
    return copy_int_list(handle, &only, 1, list);
}

void pcap_free_datalinks(int* list)
{
    free(list);
}

static int reject_datalink(pcap_t* handle, int link_type)
{
    const char* name = pcap_datalink_name(link_type);
    if (name != nullptr)
        snprintf(handle->errbuf, HANDLE_ERRBUF_SIZE, "%s is not one of the DLTs supported by this device", name);
    else
        snprintf(handle->errbuf, HANDLE_ERRBUF_SIZE, "DLT %d is not one of the DLTs supported by this device",
                 link_type);
    return -1;
}

static bool list_contains_link_type(const pcap_t* handle, int link_type)
{
    for (int32_t i = 0; i < handle->link_type_count; ++i)
        if (handle->link_type_list[i] == link_type)
            return true;
    return false;
}

int pcap_set_datalink(pcap_t* handle, int link_type)
{
    if (link_type < 0)
        return reject_datalink(handle, link_type);
    if (handle->link_type_count == 0 || handle->set_datalink_op == nullptr) {
        if (link_type == handle->link_type)
            return 0;
        return reject_datalink(handle, link_type);
    }
    if (!list_contains_link_type(handle, link_type))
        return reject_datalink(handle, link_type);
    // DOCSIS rides on an Ethernet device without the source's help.
    if (handle->link_type_count == 2 && handle->link_type_list[0] == DLT_EN10MB && link_type == DLT_DOCSIS) {
        handle->link_type = link_type;
        return 0;
    }
    if (handle->set_datalink_op(handle, link_type) == -1)
        return -1;
    handle->link_type = link_type;
    return 0;
}

int pcap_list_tstamp_types(pcap_t* handle, int** list)
{
    if (handle->tstamp_type_count > 0)
        return copy_int_list(handle, handle->tstamp_type_list, handle->tstamp_type_count, list);
    int32_t host = PCAP_TSTAMP_HOST;
    return copy_int_list(handle, &host, 1, list);
}

void pcap_free_tstamp_types(int* list)
{
    free(list);
}

int pcap_snapshot(pcap_t* handle)
{
    return handle->activated ? handle->snapshot : PCAP_ERROR_NOT_ACTIVATED;
}

int pcap_is_swapped(pcap_t* handle)
{
    return handle->activated ? handle->swapped : PCAP_ERROR_NOT_ACTIVATED;
}

int pcap_major_version(pcap_t* handle)
{
    return handle->activated ? handle->version_major : PCAP_ERROR_NOT_ACTIVATED;
}

int pcap_minor_version(pcap_t* handle)
{
    return handle->activated ? handle->version_minor : PCAP_ERROR_NOT_ACTIVATED;
}

int pcap_buffer_size(pcap_t* handle)
{
    return handle->activated ? static_cast<int>(handle->buffer_size) : PCAP_ERROR_NOT_ACTIVATED;
}

FILE* pcap_savefile_stream(pcap_t* handle)
{
    return handle->savefile;
}

int pcap_descriptor(pcap_t* handle)
{
    return handle->descriptor;
}

int pcap_selectable_descriptor(pcap_t* handle)
{
    return handle->selectable_descriptor;
}

const timeval* pcap_required_select_timeout(pcap_t* handle)
{
    return handle->required_select_timeout;
}

char* pcap_error_text(pcap_t* handle)
{
    return handle->errbuf;
}

void pcap_print_error(pcap_t* handle, const char* prefix)
{
    fprintf(stderr, "%s: %s\n", prefix, handle->errbuf);
}

// The caller's buffer is a byte shorter than the handle's.
static void copy_error_text(char* errbuf, const pcap_t* handle)
{
    size_t length = strnlen(handle->errbuf, PCAP_ERRBUF_SIZE - 1);
    memcpy(errbuf, handle->errbuf, length);
    errbuf[length] = '\0';
}

int pcap_get_nonblocking(pcap_t* handle, char* errbuf)
{
    int result = handle->getnonblock_op(handle);
    if (result == -1)
        copy_error_text(errbuf, handle);
    return result;
}

int pcap_set_nonblocking(pcap_t* handle, int on, char* errbuf)
{
    int result = handle->setnonblock_op(handle, on);
    if (result == -1)
        copy_error_text(errbuf, handle);
    return result;
}

int fd_get_nonblocking(pcap_t* handle)
{
    int flags = fcntl(handle->descriptor, F_GETFL, 0);
    if (flags == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "F_GETFL");
        return -1;
    }
    return (flags & O_NONBLOCK) ? 1 : 0;
}

int fd_set_nonblocking(pcap_t* handle, int on)
{
    int flags = fcntl(handle->descriptor, F_GETFL, 0);
    if (flags == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "F_GETFL");
        return -1;
    }
    flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    if (fcntl(handle->descriptor, F_SETFL, flags) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "F_SETFL");
        return -1;
    }
    return 0;
}

int pcap_send_packet(pcap_t* handle, const uint8_t* bytes, int size)
{
    if (size <= 0) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno,
                             "The number of bytes to be sent must be positive");
        return -1;
    }
    return handle->inject_op(handle, bytes, size) == -1 ? -1 : 0;
}

int pcap_inject_packet(pcap_t* handle, const void* bytes, size_t size)
{
    if (size > static_cast<size_t>(INT_MAX)) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "More than %d bytes cannot be injected", INT_MAX);
        return -1;
    }
    if (size == 0) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno,
                             "The number of bytes to be injected must not be zero");
        return -1;
    }
    return handle->inject_op(handle, bytes, static_cast<int>(size));
}
