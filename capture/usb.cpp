// The USB monitor source: usbmon buses as devices ("usbmon1"), read from the
// kernel's memory-mapped event ring when it offers one and an event at a time
// otherwise, each with its own link type. It reaches the device nodes through
// usb_devices (usb_device.cpp), so that tests can run it on a fake bus.
#include "capture/usb.h"

#include "capture/devices.h"
#include "capture/savefile.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

constexpr int MAX_SNAPSHOT = 262144;
constexpr uint32_t FETCH_BATCH = 32;

// Header fields, host byte order.
constexpr size_t EVENT_TYPE = 8;
constexpr size_t TRANSFER_TYPE = 9;
constexpr size_t ENDPOINT = 10;
constexpr size_t DATA_FLAG = 15;
constexpr size_t SECONDS = 16;
constexpr size_t MICROSECONDS = 24;
constexpr size_t URB_LENGTH = 32;
constexpr size_t DATA_LENGTH = 36;

template <typename T> T load(const uint8_t* p)
{
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

// Messages are cut to the buffer, as every error text is.
__attribute__((format(printf, 2, 3))) void set_error(char* errbuf, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(errbuf, PCAP_ERRBUF_SIZE, format, arguments);
    va_end(arguments);
}

usb_capture_state* usb_state(pcap_t* handle)
{
    return handle_private<usb_capture_state>(handle);
}

// The bus of "usbmon" followed by decimal digits and nothing else; -1 when
// the name is not of that form or the number does not fit.
int bus_from_name(const char* name)
{
    if (strncmp(name, "usbmon", 6) != 0)
        return -1;
    const char* digits = name + 6;
    if (*digits == '\0')
        return -1;
    long bus = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        bus = bus * 10 + (*p - '0');
        if (bus > INT_MAX)
            return -1;
    }
    return static_cast<int>(bus);
}

DIR* open_directory(const char* path)
{
    int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    DIR* dir = fdopendir(descriptor);
    if (dir == nullptr)
        close(descriptor);
    return dir;
}

int usb_inject(pcap_t* handle, const void*, int)
{
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Packet injection is not supported on USB devices");
    return -1;
}

int usb_setdirection(pcap_t* handle, int direction)
{
    handle->direction = direction;
    return 0;
}

void close_descriptor(pcap_t* handle)
{
    close(handle->descriptor);
    handle->descriptor = -1;
}

int control_request(int descriptor, uint16_t value, void* data, uint16_t length)
{
    usbdevfs_ctrltransfer transfer = {};
    transfer.bRequestType = 0x80; // device to host, standard, device
    transfer.bRequest = 6;        // GET_DESCRIPTOR
    transfer.wValue = value;
    transfer.wIndex = 0;
    transfer.wLength = length;
    transfer.timeout = 5000;
    transfer.data = data;
    return usb_devices->ioctl(descriptor, USBDEVFS_CONTROL, &transfer);
}

// Wire length of a mapped event; sums stop at 0xffffffff.
uint32_t mmapped_wire_length(const uint8_t* event, const pcap_packet_header* header)
{
    if (event[DATA_FLAG] != 0)
        return saturating_add_u32(USB_MMAPPED_HEADER_SIZE, load<uint32_t>(event + DATA_LENGTH));
    if (event[TRANSFER_TYPE] == 0 && event[EVENT_TYPE] == 'C' && (event[ENDPOINT] & 0x80))
        return usb_iso_original_length(header, event);
    return saturating_add_u32(USB_MMAPPED_HEADER_SIZE, load<uint32_t>(event + URB_LENGTH));
}

// Asks the device for events, again while a signal interrupts the wait: 1
// when it answered, 0 when it has none now, PCAP_ERROR_BREAK when a break was
// asked for meanwhile, PCAP_ERROR when it failed ("Can't <action> fd N").
// `released` is the fetch's release count, or null: the device releases
// before it waits, so an attempt that was interrupted has released them
// already and the next must not release them again.
int request_events(pcap_t* handle, unsigned long request, void* argument, uint32_t* released, const char* action)
{
    int result;
    int error;
    do {
        result = usb_devices->ioctl(handle->descriptor, request, argument);
        error = errno;
        if (released != nullptr)
            *released = 0;
        if (handle->break_loop) {
            handle->break_loop = 0;
            return PCAP_ERROR_BREAK;
        }
    } while (result == -1 && error == EINTR);
    if (result == -1) {
        if (error == EAGAIN)
            return 0;
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, error, "Can't %s fd %d", action, handle->descriptor);
        return PCAP_ERROR;
    }
    return 1;
}

} // namespace

int usb_add_device(pcap_interface** list, int bus, char* errbuf)
{
    char name[32];
    char description[64];
    snprintf(name, sizeof name, "usbmon%d", bus);
    uint32_t flags = 0;
    if (bus == 0) {
        snprintf(description, sizeof description, "Raw USB traffic, all USB buses");
        flags = PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE;
    } else {
        snprintf(description, sizeof description, "Raw USB traffic, bus number %d", bus);
    }
    return add_device(list, name, flags, description, errbuf) == nullptr ? -1 : 0;
}

int usb_list_devices(pcap_interface** list, char* errbuf)
{
    DIR* dir = open_directory(usb_devices->dev_directory);
    if (dir == nullptr)
        return 0;
    while (const dirent* entry = readdir(dir)) {
        int bus = bus_from_name(entry->d_name);
        if (bus < 0)
            continue;
        if (usb_add_device(list, bus, errbuf) == -1)
            break;
    }
    closedir(dir);
    return 0;
}

pcap_t* usb_create(const char* device, char* errbuf, int* claimed)
{
    *claimed = 0;
    if (strchr(device, '/') != nullptr)
        return nullptr;
    if (strncmp(device, "usbmon", 6) != 0 || device[6] == '\0' ||
        strspn(device + 6, "0123456789") != strlen(device + 6))
        return nullptr;
    *claimed = 1;
    pcap_t* handle =
        create_handle_common(errbuf, handle_size_with<usb_capture_state>(), handle_private_offset<usb_capture_state>());
    if (handle == nullptr)
        return nullptr;
    handle->activate_op = usb_activate;
    return handle;
}

int usb_activate(pcap_t* handle)
{
    usb_capture_state* state = usb_state(handle);
    if (handle->snapshot <= 0 || handle->snapshot > MAX_SNAPSHOT)
        handle->snapshot = MAX_SNAPSHOT;
    handle->link_type = DLT_USB_LINUX;
    handle->inject_op = usb_inject;
    handle->setfilter_op = install_filter_program;
    handle->setdirection_op = usb_setdirection;
    handle->set_datalink_op = nullptr;
    handle->getnonblock_op = fd_get_nonblocking;
    handle->setnonblock_op = fd_set_nonblocking;

    state->bus = bus_from_name(handle->device);
    if (state->bus < 0) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Can't get USB bus index from %s", handle->device);
        return PCAP_ERROR;
    }

    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/usbmon%d", usb_devices->dev_directory, state->bus);
    handle->descriptor = usb_devices->open(path, O_RDONLY | O_CLOEXEC);
    if (handle->descriptor < 0) {
        int error = errno;
        handle->descriptor = -1;
        if (error == ENOENT)
            return PCAP_ERROR_NO_SUCH_DEVICE;
        if (error == EACCES) {
            set_error(handle->errbuf, "Attempt to open %s failed with EACCES - root privileges may be required", path);
            return PCAP_ERROR_PERMISSION_DENIED;
        }
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, error, "Can't open USB bus file %s", path);
        return PCAP_ERROR;
    }

    if (handle->rfmon) {
        close_descriptor(handle);
        return PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED;
    }

    if (usb_map_ring(handle)) {
        handle->link_type = DLT_USB_LINUX_MMAPPED;
        handle->read_op = usb_read_mmapped;
        handle->stats_op = usb_stats;
        handle->cleanup_op = usb_cleanup;
    } else {
        if (usb_set_ring_size(handle, USB_HEADER_SIZE) == -1) {
            close_descriptor(handle);
            return PCAP_ERROR;
        }
        handle->read_op = usb_read_single;
        handle->stats_op = usb_stats;
        handle->buffer_size = static_cast<uint32_t>(handle->snapshot);
        handle->buffer = static_cast<uint8_t*>(malloc(handle->buffer_size));
        if (handle->buffer == nullptr) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
            handle->buffer_size = 0;
            close_descriptor(handle);
            return PCAP_ERROR;
        }
    }

    usb_probe_devices(state->bus);
    handle->selectable_descriptor = handle->descriptor;
    return 0;
}

int usb_set_ring_size(pcap_t* handle, int header_size)
{
    if (handle->snapshot < header_size)
        handle->snapshot = header_size;
    int ring_size = (handle->snapshot - header_size) * 5;
    if (ring_size > USB_RING_SIZE_MAX) {
        ring_size = USB_RING_SIZE_MAX;
        handle->snapshot = header_size + USB_RING_SIZE_MAX / 5;
    } else if (ring_size < USB_RING_SIZE_MIN) {
        ring_size = USB_RING_SIZE_MIN;
    }
    if (usb_value_request(handle->descriptor, USBMON_SET_RING_SIZE, static_cast<unsigned long>(ring_size)) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't set ring size from fd %d",
                             handle->descriptor);
        return -1;
    }
    return ring_size;
}

bool usb_map_ring(pcap_t* handle)
{
    usb_capture_state* state = usb_state(handle);
    int ring_size = usb_set_ring_size(handle, USB_MMAPPED_HEADER_SIZE);
    if (ring_size == -1)
        return false;
    void* ring = usb_devices->map(handle->descriptor, static_cast<size_t>(ring_size));
    if (ring == MAP_FAILED)
        return false;
    state->ring = static_cast<uint8_t*>(ring);
    state->ring_length = ring_size;
    return true;
}

// Asking each device of the bus for its descriptors makes the controller
// traffic of an idle bus visible from the start of the capture. The answers
// are not used.
void usb_probe_devices(int bus)
{
    char directory[PATH_MAX];
    snprintf(directory, sizeof directory, "%s/%03d", usb_devices->bus_directory, bus);
    DIR* dir = open_directory(directory);
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char node[PATH_MAX];
        if (snprintf(node, sizeof node, "%s/%s", directory, entry->d_name) >= static_cast<int>(sizeof node))
            continue;
        int descriptor = usb_devices->open(node, O_RDWR | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        uint8_t device_descriptor[18];
        int result = control_request(descriptor, 0x100, device_descriptor, sizeof device_descriptor);
        uint8_t configuration[9];
        result = control_request(descriptor, 0x200, configuration, sizeof configuration);
        if (result >= 0) {
            uint16_t total_length = static_cast<uint16_t>(configuration[2] | configuration[3] << 8);
            void* whole = malloc(total_length > 0 ? total_length : 1);
            if (whole != nullptr) {
                result = control_request(descriptor, 0x200, whole, total_length);
                free(whole);
            }
        }
        close(descriptor);
        if (result < 0)
            break;
    }
    closedir(dir);
}

int usb_read_single(pcap_t* handle, int, packet_callback callback, void* user)
{
    if (handle->break_loop) {
        handle->break_loop = 0;
        return PCAP_ERROR_BREAK;
    }
    const uint32_t data_room = static_cast<uint32_t>(handle->snapshot - USB_HEADER_SIZE);
    usbmon_get_event request = {handle->buffer, handle->buffer + USB_HEADER_SIZE, data_room};
    const int answer = request_events(handle, USBMON_GET_EVENT, &request, nullptr, "read from");
    if (answer != 1)
        return answer;

    uint8_t* event = handle->buffer;
    uint32_t data_length = load<uint32_t>(event + DATA_LENGTH);
    uint32_t captured = data_length < data_room ? data_length : data_room;
    memcpy(event + DATA_LENGTH, &captured, sizeof captured);

    pcap_packet_header header;
    header.seconds = load<int64_t>(event + SECONDS);
    header.subseconds = load<int32_t>(event + MICROSECONDS);
    header.captured_length = captured + USB_HEADER_SIZE;
    uint32_t wire_data = event[DATA_FLAG] != 0 ? captured : load<uint32_t>(event + URB_LENGTH);
    header.original_length = saturating_add_u32(USB_HEADER_SIZE, wire_data);

    if (bpf_run(handle->filter.instructions, event, header.original_length, header.captured_length) == 0)
        return 0;
    ++usb_state(handle)->packets_delivered;
    callback(user, &header, event);
    return 1;
}

int usb_read_mmapped(pcap_t* handle, int count, packet_callback callback, void* user)
{
    usb_capture_state* state = usb_state(handle);
    const uint32_t data_limit = static_cast<uint32_t>(handle->snapshot - USB_MMAPPED_HEADER_SIZE);
    const uint64_t ring_length = static_cast<uint64_t>(state->ring_length);
    int delivered = 0;
    uint32_t release = 0; // events of the last batch, still held in the ring
    uint32_t offsets[FETCH_BATCH];

    for (;;) {
        // A break asked for by the callback is seen before blocking again.
        if (handle->break_loop) {
            if (delivered > 0)
                break;
            handle->break_loop = 0;
            return PCAP_ERROR_BREAK;
        }
        uint32_t wanted = FETCH_BATCH;
        if (count > 0 && static_cast<uint32_t>(count - delivered) < wanted)
            wanted = static_cast<uint32_t>(count - delivered);
        usbmon_fetch fetch = {offsets, wanted, release};
        const int answer = request_events(handle, USBMON_FETCH, &fetch, &fetch.release, "mfetch");
        // What this call delivered before the device ran dry is still a
        // result; the events were released by this last attempt.
        if (answer == 0)
            return delivered;
        if (answer != 1)
            return answer;

        const uint32_t fetched = fetch.count < wanted ? fetch.count : wanted;
        release = fetched;
        for (uint32_t i = 0; i < fetched; ++i) {
            const uint64_t offset = offsets[i];
            if (ring_length < USB_MMAPPED_HEADER_SIZE || offset > ring_length - USB_MMAPPED_HEADER_SIZE)
                continue;
            const uint8_t* event = state->ring + offset;
            if (event[EVENT_TYPE] == USB_EVENT_FILLER)
                continue;
            uint32_t captured = load<uint32_t>(event + DATA_LENGTH);
            if (captured > data_limit)
                captured = data_limit;
            // Never past the end of the mapping, whatever the header says.
            const uint64_t room = ring_length - offset - USB_MMAPPED_HEADER_SIZE;
            if (captured > room)
                captured = static_cast<uint32_t>(room);

            pcap_packet_header header;
            header.seconds = load<int64_t>(event + SECONDS);
            header.subseconds = load<int32_t>(event + MICROSECONDS);
            header.captured_length = captured + USB_MMAPPED_HEADER_SIZE;
            header.original_length = mmapped_wire_length(event, &header);
            if (bpf_run(handle->filter.instructions, event, header.original_length, header.captured_length) == 0)
                continue;
            ++state->packets_delivered;
            ++delivered;
            callback(user, &header, event);
        }
        if (count <= 0 || delivered >= count)
            break;
    }

    if (release > 0 && usb_value_request(handle->descriptor, USBMON_RELEASE, release) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't mflush fd %d", handle->descriptor);
        return PCAP_ERROR;
    }
    return delivered;
}

int usb_stats(pcap_t* handle, pcap_statistics* statistics)
{
    usbmon_statistics counters = {};
    if (usb_devices->ioctl(handle->descriptor, USBMON_GET_STATISTICS, &counters) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't read stats from fd %d",
                             handle->descriptor);
        return -1;
    }
    statistics->received = usb_state(handle)->packets_delivered + counters.queued;
    statistics->dropped = counters.dropped;
    statistics->interface_dropped = 0;
    return 0;
}

void usb_cleanup(pcap_t* handle)
{
    usb_capture_state* state = usb_state(handle);
    if (state->ring != nullptr) {
        usb_devices->unmap(state->ring, static_cast<size_t>(state->ring_length));
        state->ring = nullptr;
        state->ring_length = 0;
    }
    generic_cleanup(handle);
}
