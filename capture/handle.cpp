// Capture handles: allocation with the source's private state in the same
// block, creation by device name (the sources of capture_source_table claim
// their names first, a Linux packet socket takes the rest), the settings made
// before activation, activation and closing. Until it is activated a handle
// carries operations that refuse, so a call out of order gets an error text.
#include "capture/handle.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

const capture_source capture_source_table[] = {
    {usb_list_devices, usb_create},
    {netfilter_list_devices, netfilter_create},
    {nullptr, nullptr},
};

pcap_t* allocate_handle(char* errbuf, size_t total_size, size_t private_offset)
{
    void* memory = calloc(1, total_size);
    if (memory == nullptr) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        return nullptr;
    }
    pcap_t* handle = new (memory) pcap_t{};
    handle->descriptor = -1;
    handle->selectable_descriptor = -1;
    handle->wakeup_descriptor = -1;
    handle->required_select_timeout = nullptr;
    handle->private_data = static_cast<char*>(memory) + private_offset;
    return handle;
}

static int refuse_unactivated(pcap_t* handle)
{
    if (!handle->activated)
        snprintf(handle->errbuf, HANDLE_ERRBUF_SIZE, "This handle hasn't been activated yet");
    else
        snprintf(handle->errbuf, HANDLE_ERRBUF_SIZE, "This operation isn't properly handled by that device");
    return PCAP_ERROR_NOT_ACTIVATED;
}

static int refuse_unactivated_read(pcap_t* handle, int, packet_callback, void*)
{
    return refuse_unactivated(handle);
}
static int refuse_unactivated_inject(pcap_t* handle, const void*, int)
{
    return refuse_unactivated(handle);
}
static int refuse_unactivated_setfilter(pcap_t* handle, filter_program*)
{
    return refuse_unactivated(handle);
}
static int refuse_unactivated_int(pcap_t* handle, int)
{
    return refuse_unactivated(handle);
}
static int refuse_unactivated_stats(pcap_t* handle, pcap_statistics*)
{
    return refuse_unactivated(handle);
}

static int cannot_set_rfmon(pcap_t*)
{
    return 0;
}

static int store_nonblock_option(pcap_t* handle, int on)
{
    handle->nonblock = on;
    return 0;
}

void set_break_loop_flag(pcap_t* handle)
{
    handle->break_loop = 1;
}

void install_unactivated_ops(pcap_t* handle)
{
    handle->read_op = refuse_unactivated_read;
    handle->inject_op = refuse_unactivated_inject;
    handle->setfilter_op = refuse_unactivated_setfilter;
    handle->setdirection_op = refuse_unactivated_int;
    handle->set_datalink_op = refuse_unactivated_int;
    handle->getnonblock_op = refuse_unactivated;
    handle->stats_op = refuse_unactivated_stats;
    handle->cleanup_op = generic_cleanup;
    handle->oneshot_callback = oneshot_store_packet;
    handle->breakloop_op = set_break_loop_flag;
}

pcap_t* create_handle_common(char* errbuf, size_t total_size, size_t private_offset)
{
    pcap_t* handle = allocate_handle(errbuf, total_size, private_offset);
    if (handle == nullptr)
        return nullptr;
    handle->can_set_rfmon_op = cannot_set_rfmon;
    handle->setnonblock_op = store_nonblock_option;
    install_unactivated_ops(handle);
    handle->snapshot = 0;
    handle->timeout_ms = 0;
    handle->buffer_size_option = 0;
    handle->promisc = 0;
    handle->rfmon = 0;
    handle->immediate = 0;
    handle->tstamp_type = -1;
    handle->tstamp_precision = PCAP_TSTAMP_PRECISION_MICRO;
    handle->capture_protocol = 0;
    handle->codegen_flags = 0;
    return handle;
}

pcap_t* pcap_create(const char* device, char* errbuf)
{
    char* name = strdup(device != nullptr ? device : "any");
    if (name == nullptr) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        return nullptr;
    }
    pcap_t* handle = nullptr;
    int claimed = 0;
    for (const capture_source* source = capture_source_table; source->create != nullptr; ++source) {
        claimed = 0;
        handle = source->create(name, errbuf, &claimed);
        if (claimed)
            break;
    }
    if (!claimed)
        handle = linux_create(name, errbuf);
    if (handle == nullptr) {
        free(name);
        return nullptr;
    }
    handle->device = name;
    return handle;
}

int refuse_if_activated(pcap_t* handle)
{
    if (!handle->activated)
        return 0;
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "can't perform  operation on activated capture");
    return -1;
}

int pcap_set_snaplen(pcap_t* handle, int snaplen)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    handle->snapshot = snaplen;
    return 0;
}

int pcap_set_promisc(pcap_t* handle, int promisc)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    handle->promisc = promisc;
    return 0;
}

int pcap_set_rfmon(pcap_t* handle, int rfmon)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    handle->rfmon = rfmon;
    return 0;
}

int pcap_set_timeout(pcap_t* handle, int timeout_ms)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    handle->timeout_ms = timeout_ms;
    return 0;
}

int pcap_set_immediate_mode(pcap_t* handle, int immediate)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    handle->immediate = immediate;
    return 0;
}

int pcap_set_buffer_size(pcap_t* handle, int bytes)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    if (bytes > 0)
        handle->buffer_size_option = bytes;
    return 0;
}

static bool list_contains(const int32_t* list, int32_t count, int value)
{
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == value)
            return true;
    return false;
}

int pcap_set_tstamp_type(pcap_t* handle, int type)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    if (type < 0)
        return PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED;
    bool accepted = handle->tstamp_type_count > 0
                        ? list_contains(handle->tstamp_type_list, handle->tstamp_type_count, type)
                        : type == PCAP_TSTAMP_HOST;
    if (!accepted)
        return PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED;
    handle->tstamp_type = type;
    return 0;
}

int pcap_set_tstamp_precision(pcap_t* handle, int precision)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    if (precision < 0)
        return PCAP_ERROR_TSTAMP_PRECISION_NOT_SUPPORTED;
    bool accepted = handle->precision_count > 0
                        ? list_contains(handle->precision_list, handle->precision_count, precision)
                        : precision == PCAP_TSTAMP_PRECISION_MICRO;
    if (!accepted)
        return PCAP_ERROR_TSTAMP_PRECISION_NOT_SUPPORTED;
    handle->tstamp_precision = precision;
    return 0;
}

int pcap_get_tstamp_precision(pcap_t* handle)
{
    return handle->tstamp_precision;
}

int pcap_can_set_rfmon(pcap_t* handle)
{
    return handle->can_set_rfmon_op(handle);
}

int pcap_activate(pcap_t* handle)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    int status = handle->activate_op(handle);
    if (status >= 0) {
        if (handle->nonblock) {
            status = handle->setnonblock_op(handle, 1);
            if (status < 0) {
                handle->cleanup_op(handle);
                install_unactivated_ops(handle);
                return status;
            }
        }
        handle->activated = 1;
        return status;
    }
    if (handle->errbuf[0] == '\0')
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s", pcap_status_text(status));
    install_unactivated_ops(handle);
    return status;
}

// Safe to run again on a handle it already cleaned: every release forgets
// what it released.
void generic_cleanup(pcap_t* handle)
{
    free(handle->device);
    handle->device = nullptr;
    free(handle->buffer);
    handle->buffer = nullptr;
    handle->buffer_size = 0;
    free(handle->link_type_list);
    handle->link_type_list = nullptr;
    handle->link_type_count = 0;
    free(handle->tstamp_type_list);
    handle->tstamp_type_list = nullptr;
    handle->tstamp_type_count = 0;
    free(handle->precision_list);
    handle->precision_list = nullptr;
    handle->precision_count = 0;
    pcap_free_filter_program(&handle->filter);
    if (handle->descriptor >= 0) {
        close(handle->descriptor);
        handle->descriptor = -1;
    }
    handle->selectable_descriptor = -1;
}

void pcap_close(pcap_t* handle)
{
    if (handle == nullptr)
        return;
    if (handle->cleanup_op != nullptr)
        handle->cleanup_op(handle);
    handle->~pcap_t();
    free(handle);
}

static struct {
    bool initialised;
    bool utf8;
    bool new_style;
} library_flags;

int pcap_init(uint32_t options, char* errbuf)
{
    switch (options) {
    case 1:
        if (library_flags.initialised && !library_flags.utf8) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "Multiple pcap_init calls with different character encodings");
            return -1;
        }
        library_flags.utf8 = true;
        break;
    case 0:
        if (library_flags.initialised && library_flags.utf8) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "Multiple pcap_init calls with different character encodings");
            return -1;
        }
        break;
    default:
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "Unknown options specified");
        return -1;
    }
    // Linux needs no character-encoding set-up.
    if (!library_flags.initialised) {
        library_flags.initialised = true;
        library_flags.new_style = true;
    }
    return 0;
}

bool pcap_init_was_called()
{
    return library_flags.new_style;
}

pcap_t* pcap_open_and_activate(const char* device, int snaplen, int promisc, int timeout_ms, char* errbuf)
{
    pcap_t* handle = pcap_create(device, errbuf);
    if (handle == nullptr)
        return nullptr;
    int status = pcap_set_snaplen(handle, snaplen);
    if (status >= 0)
        status = pcap_set_promisc(handle, promisc);
    if (status >= 0)
        status = pcap_set_timeout(handle, timeout_ms);
    if (status >= 0)
        status = pcap_activate(handle);
    if (status >= 0)
        return handle;

    const char* name = handle->device != nullptr ? handle->device : device;
    if (status == PCAP_ERROR)
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %.*s", name, 250, handle->errbuf);
    else if ((status == PCAP_ERROR_NO_SUCH_DEVICE || status == PCAP_ERROR_PERMISSION_DENIED ||
              status == PCAP_ERROR_PROMISC_PERMISSION_DENIED) &&
             handle->errbuf[0] != '\0')
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %s (%.*s)", name, pcap_status_text(status), 247, handle->errbuf);
    else
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %s", name, pcap_status_text(status));
    pcap_close(handle);
    return nullptr;
}

const char* pcap_version_text()
{
    return "trawlkit version 1.10.5 (with TPACKET_V3)";
}
