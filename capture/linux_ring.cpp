// The memory-mapped receive ring of a Linux packet socket: sizing and
// creating it, waiting for the kernel, and turning each frame into a packet.
#include "capture/linux.h"
#include "capture/registries/arp_hardware_types.h"
#include "capture/registries/ethertypes.h"

// The C library's interface header first: the kernel's then defers to it.
#include <net/if.h>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/net_tstamp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

constexpr uint32_t V3_BLOCK_SIZE = 262144;
constexpr uint32_t DEFAULT_RING_BYTES = 2097152;
constexpr uint32_t SLL_HEADER_LENGTH = 16;
constexpr uint32_t SLL2_HEADER_LENGTH = 20;
constexpr uint32_t SOCKADDR_LL_LENGTH = 20;
// A kernel that reports no tag protocol took the tag for a plain 802.1Q one.
constexpr uint16_t DEFAULT_VLAN_TPID = ethertype_vlan;

const timeval device_down_select_timeout = {0, 1000};

static uint32_t align16(uint32_t value)
{
    return (value + 15) & ~15u;
}

// The status words are the only hand-over with the kernel: read them with
// acquire and give slots back with release ordering.
static uint32_t load_status(const uint32_t* status)
{
    return __atomic_load_n(status, __ATOMIC_ACQUIRE);
}

static void release_status(uint32_t* status)
{
    __atomic_store_n(status, 0, __ATOMIC_RELEASE);
}

static uint8_t* ring_slot(pcap_t* handle, int slot)
{
    return reinterpret_cast<uint8_t**>(handle->buffer)[slot];
}

uint32_t ring_frame_status(pcap_t* handle, int slot)
{
    uint8_t* start = ring_slot(handle, slot);
    if (linux_state(handle)->ring_version == RING_VERSION_V3)
        return load_status(&reinterpret_cast<tpacket_block_desc*>(start)->hdr.bh1.block_status);
    return load_status(&reinterpret_cast<tpacket2_hdr*>(start)->tp_status);
}

// --- Set-up ------------------------------------------------------------------

static int try_tpacket_version(pcap_t* handle, int version, const char* version_name)
{
    linux_capture_state* state = linux_state(handle);
    int length = version;
    socklen_t size = sizeof length;
    if (getsockopt(handle->descriptor, SOL_PACKET, PACKET_HDRLEN, &length, &size) == -1) {
        if (errno == EINVAL)
            return 1;
        if (errno == ENOPROTOOPT) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE,
                     "Kernel doesn't support memory-mapped capture; a 2.6.27 or later 2.x kernel is required, "
                     "with CONFIG_PACKET_MMAP specified for 2.x kernels");
            return -1;
        }
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't get %s header len on packet socket",
                             version_name);
        return -1;
    }
    state->ring_header_length = static_cast<uint32_t>(length);
    if (setsockopt(handle->descriptor, SOL_PACKET, PACKET_VERSION, &version, sizeof version) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't activate %s on packet socket",
                             version_name);
        return -1;
    }
    state->ring_version = version;
    return 0;
}

static int select_tpacket_version(pcap_t* handle)
{
    // Immediate mode wants every packet at once, which blocks of many
    // packets cannot promise.
    if (!handle->immediate) {
        int result = try_tpacket_version(handle, RING_VERSION_V3, "TPACKET_V3");
        if (result <= 0)
            return result;
    }
    int result = try_tpacket_version(handle, RING_VERSION_V2, "TPACKET_V2");
    if (result == 1) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE,
                 "Kernel doesn't support TPACKET_V2; a 2.6.27 or later kernel is required");
        return -1;
    }
    return result;
}

uint32_t shrink_ring_frame_count(uint32_t frame_count, uint32_t frames_per_block)
{
    if (frame_count / frames_per_block <= 1)
        return frame_count;
    return frame_count >= 20 ? frame_count - frame_count / 20 : frame_count - 1;
}

// The largest packet a TPACKET_V2 frame must hold, or -1.
static int64_t largest_v2_frame(pcap_t* handle)
{
    uint32_t largest = static_cast<uint32_t>(handle->snapshot);
    if (handle->link_type == DLT_EN10MB) {
        int mtu = get_device_mtu(handle->descriptor, handle->device, handle->errbuf);
        if (mtu == -1)
            return -1;
        int offload = interface_offload_enabled(handle);
        if (offload == -1)
            return -1;
        // With segmentation offloads the kernel hands over packets far
        // larger than the MTU.
        if (offload && mtu < 65535)
            mtu = 65535;
        if (static_cast<uint32_t>(mtu) + 18 < largest)
            largest = static_cast<uint32_t>(mtu) + 18;
    }
    return largest;
}

static int enable_hardware_stamps(pcap_t* handle)
{
    hwtstamp_config config = {};
    config.flags = 0;
    config.tx_type = HWTSTAMP_TX_ON;
    config.rx_filter = HWTSTAMP_FILTER_ALL;
    ifreq request = {};
    snprintf(request.ifr_name, sizeof request.ifr_name, "%.*s", IFNAMSIZ - 1, handle->device);
    request.ifr_data = reinterpret_cast<char*>(&config);
    if (linux_interface_ioctl(handle->descriptor, SIOCSHWTSTAMP, &request) == -1) {
        if (errno == EPERM) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE,
                     "Attempt to set hardware timestamp failed - CAP_NET_ADMIN may be required");
            return PCAP_ERROR_PERMISSION_DENIED;
        }
        if (errno == ERANGE || errno == EOPNOTSUPP)
            return PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED;
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "SIOCSHWTSTAMP failed");
        return -1;
    }
    int source =
        handle->tstamp_type == PCAP_TSTAMP_ADAPTER ? SOF_TIMESTAMPING_SYS_HARDWARE : SOF_TIMESTAMPING_RAW_HARDWARE;
    if (setsockopt(handle->descriptor, SOL_PACKET, PACKET_TIMESTAMP, &source, sizeof source) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't set PACKET_TIMESTAMP");
        return -1;
    }
    return 0;
}

static int create_rx_ring(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    const int descriptor = handle->descriptor;
    uint32_t reserve = state->cooked ? 8 : 4; // room to put a VLAN tag (and a cooked header) back
    if (setsockopt(descriptor, SOL_PACKET, PACKET_RESERVE, &reserve, sizeof reserve) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "setsockopt (PACKET_RESERVE)");
        return -1;
    }

    const uint32_t buffer_bytes = static_cast<uint32_t>(handle->buffer_size_option);
    uint32_t frame_size;
    uint32_t frame_count;
    if (state->ring_version == RING_VERSION_V2) {
        int64_t largest = largest_v2_frame(handle);
        if (largest == -1)
            return -1;
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) == -1) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "getsockopt (SO_TYPE)");
            return -1;
        }
        uint32_t link_room = type == SOCK_DGRAM ? 0 : 256;
        uint32_t network_offset =
            align16(align16(state->ring_header_length) + SOCKADDR_LL_LENGTH + (link_room > 16 ? link_room : 16)) +
            reserve;
        uint32_t mac_offset = network_offset - link_room;
        frame_size = align16(mac_offset + static_cast<uint32_t>(largest));
        frame_count = (buffer_bytes + frame_size - 1) / frame_size;
    } else if (state->ring_version == RING_VERSION_V3) {
        frame_size = V3_BLOCK_SIZE;
        frame_count = (buffer_bytes + V3_BLOCK_SIZE - 1) / V3_BLOCK_SIZE;
    } else {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Internal error: unknown TPACKET_ value %u",
                 static_cast<unsigned>(state->ring_version));
        return -1;
    }
    uint32_t block_size = static_cast<uint32_t>(getpagesize());
    while (block_size < frame_size)
        block_size *= 2;
    const uint32_t frames_per_block = block_size / frame_size;
    // A buffer smaller than one block still gets one block; a ring of none
    // could not be mapped.
    if (frame_count < frames_per_block)
        frame_count = frames_per_block;

    int status = 0;
    if (handle->tstamp_type == PCAP_TSTAMP_ADAPTER || handle->tstamp_type == PCAP_TSTAMP_ADAPTER_UNSYNCED) {
        status = enable_hardware_stamps(handle);
        if (status < 0)
            return status;
    }

    tpacket_req3 request = {};
    for (;;) {
        uint32_t block_count = frame_count / frames_per_block;
        frame_count = block_count * frames_per_block;
        request.tp_block_size = block_size;
        request.tp_block_nr = block_count;
        request.tp_frame_size = frame_size;
        request.tp_frame_nr = frame_count;
        request.tp_retire_blk_tov = state->timeout > 0    ? static_cast<uint32_t>(state->timeout)
                                    : state->timeout == 0 ? 0xffffffffu
                                                          : 0;
        request.tp_sizeof_priv = 0;
        request.tp_feature_req_word = 0;
        if (setsockopt(descriptor, SOL_PACKET, PACKET_RX_RING, &request, sizeof request) == 0)
            break;
        if (errno == ENOMEM && block_count > 1) {
            frame_count = shrink_ring_frame_count(frame_count, frames_per_block);
            continue;
        }
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't create rx ring on packet socket");
        return -1;
    }

    size_t mapping_length = size_t(request.tp_block_nr) * block_size;
    void* mapping = mmap(nullptr, mapping_length, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapping == MAP_FAILED) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't mmap rx ring");
        destroy_rx_ring(handle);
        return -1;
    }
    state->ring_mapping = static_cast<uint8_t*>(mapping);
    state->ring_mapping_length = mapping_length;

    handle->bytes_left = static_cast<int32_t>(frame_count);
    free(handle->buffer);
    handle->buffer = static_cast<uint8_t*>(malloc(sizeof(uint8_t*) * frame_count));
    if (handle->buffer == nullptr) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't allocate ring of frame headers");
        destroy_rx_ring(handle);
        return -1;
    }
    uint8_t** slots = reinterpret_cast<uint8_t**>(handle->buffer);
    uint32_t slot = 0;
    for (uint32_t block = 0; block < request.tp_block_nr; ++block)
        for (uint32_t frame = 0; frame < frames_per_block; ++frame)
            slots[slot++] = state->ring_mapping + size_t(block) * block_size + size_t(frame) * frame_size;
    handle->buffer_size = frame_size;
    handle->frame_index = 0;
    return status;
}

void destroy_rx_ring(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    // The kernel keeps a ring that is still mapped, so unmap first.
    if (state->ring_mapping != nullptr) {
        munmap(state->ring_mapping, state->ring_mapping_length);
        state->ring_mapping = nullptr;
        state->ring_mapping_length = 0;
    }
    if (handle->descriptor != -1) {
        tpacket_req3 none = {};
        setsockopt(handle->descriptor, SOL_PACKET, PACKET_RX_RING, &none, sizeof none);
    }
    state->current_packet = nullptr;
    state->packets_left = 0;
}

bool release_v3_timeout_unreliable(const char* release)
{
    long major = 0;
    long minor = 0;
    int used = 0;
    if (sscanf(release, "%ld.%ld%n", &major, &minor, &used) != 2)
        return true;
    if (release[used] != '.' && release[used] != '\0')
        return true;
    // Before 3.19 the block timer did not fire while nobody read.
    return major < 3 || (major == 3 && minor <= 18);
}

bool kernel_v3_timeout_unreliable()
{
    utsname names;
    if (uname(&names) == -1)
        return true;
    return release_v3_timeout_unreliable(names.release);
}

void linux_set_poll_timeout(linux_capture_state* state)
{
    const int32_t timeout = state->timeout;
    if (timeout < 0) {
        state->poll_timeout = 0;
        return;
    }
    if (state->ring_version == RING_VERSION_V3) {
        // The kernel retires a block when its timeout passes, which wakes
        // poll; an old kernel needs poll to wake on its own.
        if (!kernel_v3_timeout_unreliable())
            state->poll_timeout = -1;
        else
            state->poll_timeout = timeout == 0 ? 1 : timeout;
        return;
    }
    state->poll_timeout = timeout == 0 ? -1 : timeout;
}

int linux_setup_ring(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    state->oneshot_buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(handle->snapshot)));
    if (state->oneshot_buffer == nullptr) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't allocate oneshot buffer");
        return -1;
    }
    if (handle->buffer_size_option == 0)
        handle->buffer_size_option = DEFAULT_RING_BYTES;
    int status = select_tpacket_version(handle);
    if (status == 0)
        status = create_rx_ring(handle);
    if (status < 0) {
        free(state->oneshot_buffer);
        state->oneshot_buffer = nullptr;
        return status;
    }
    linux_set_poll_timeout(state);
    return status;
}

// --- Waiting -----------------------------------------------------------------

static int linux_device_still_exists(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    if (state->interface_index == -1)
        return 1;
    sockaddr_ll address = {};
    socklen_t length = sizeof address;
    if (getsockname(handle->descriptor, reinterpret_cast<sockaddr*>(&address), &length) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "getsockname failed");
        return -1;
    }
    return address.sll_ifindex == -1 ? 0 : 1;
}

// 0 the interface may still come back, -1 it is gone or cannot be asked.
static int check_device_down(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    if (linux_device_still_exists(handle) == 0) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "The interface disappeared");
        return -1;
    }
    ifreq request = {};
    snprintf(request.ifr_name, sizeof request.ifr_name, "%.*s", IFNAMSIZ - 1, state->device);
    if (linux_interface_ioctl(handle->descriptor, SIOCGIFFLAGS, &request) == -1) {
        if (errno == ENXIO || errno == ENODEV)
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "The interface disappeared");
        else
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "%s: Can't get flags", state->device);
        return -1;
    }
    if (request.ifr_flags & IFF_UP) {
        state->device_down = 0;
        handle->required_select_timeout = nullptr;
    }
    return 0;
}

// 0 the socket has something (or the handle does not wait), -1 error.
static int report_socket_events(pcap_t* handle, short events)
{
    linux_capture_state* state = linux_state(handle);
    if (events & POLLNVAL) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Invalid polling request on packet socket");
        return -1;
    }
    if (events & (POLLHUP | POLLRDHUP)) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Hangup on packet socket");
        return -1;
    }
    if (events & POLLERR) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(handle->descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == -1)
            error = errno;
        if (error == ENETDOWN) {
            // The interface may come back up; keep waiting, but briefly.
            state->device_down = 1;
            handle->required_select_timeout = &device_down_select_timeout;
        } else if (error == 0) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Error condition on packet socket: Reported error was 0");
            return -1;
        } else {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, error, "Error condition on packet socket");
            return -1;
        }
    }
    return 0;
}

static int wait_for_frames(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    pollfd waits[2] = {{handle->descriptor, POLLIN, 0}, {state->wakeup_fd, POLLIN, 0}};
    const nfds_t count = state->wakeup_fd != -1 ? 2 : 1;
    for (;;) {
        int timeout = state->poll_timeout;
        if (state->device_down && timeout != 0)
            timeout = 1;
        int ready = poll(waits, count, timeout);
        if (ready == -1) {
            if (errno != EINTR) {
                format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't poll on packet socket");
                return -1;
            }
            if (handle->break_loop) {
                handle->break_loop = 0;
                return PCAP_ERROR_BREAK;
            }
        } else if (ready > 0) {
            if (waits[0].revents == POLLIN) {
                // Frames flow again: a downed interface is back, so the short
                // waits it asked of the caller can end now. Should it be gone
                // after all, the next wait reports that.
                if (state->device_down)
                    (void)check_device_down(handle);
                return 0;
            }
            if (waits[0].revents != 0 && report_socket_events(handle, waits[0].revents) == -1)
                return -1;
            if (count == 2 && (waits[1].revents & POLLIN)) {
                uint64_t value;
                ssize_t got = read(state->wakeup_fd, &value, sizeof value);
                if (got == -1) {
                    format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Error reading from event FD");
                    return -1;
                }
                if (got != sizeof value) {
                    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Short read from event FD: expected %zu, got %zd",
                             sizeof value, got);
                    return -1;
                }
                // A wake-up whose break was already taken by a reader is
                // stale; it must not end a later loop.
                if (handle->break_loop) {
                    handle->break_loop = 0;
                    return PCAP_ERROR_BREAK;
                }
            }
        }
        if (state->device_down && check_device_down(handle) == -1)
            return -1;
        if (state->poll_timeout == 0)
            return 0;
    }
}

// --- One frame ---------------------------------------------------------------

bool linux_frame_direction_ok(pcap_t* handle, const sockaddr_ll* link)
{
    if (link->sll_pkttype == PACKET_OUTGOING) {
        // Loopback frames pass twice; keep the incoming copy only.
        if (link->sll_ifindex == linux_state(handle)->loopback_index)
            return false;
        if (link->sll_hatype == arp_hardware_can && handle->direction != PCAP_DIRECTION_OUT)
            return false;
        return handle->direction != PCAP_DIRECTION_IN;
    }
    return handle->direction != PCAP_DIRECTION_OUT;
}

static void put16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

static void write_cooked_header(uint8_t* start, int link_type, const sockaddr_ll* link)
{
    if (link_type == DLT_LINUX_SLL2) {
        memcpy(start, &link->sll_protocol, 2);
        put16(start + 2, 0);
        uint32_t index = static_cast<uint32_t>(link->sll_ifindex);
        put16(start + 4, static_cast<uint16_t>(index >> 16));
        put16(start + 6, static_cast<uint16_t>(index));
        put16(start + 8, link->sll_hatype);
        start[10] = link->sll_pkttype;
        start[11] = link->sll_halen;
        memcpy(start + 12, link->sll_addr, 8);
        return;
    }
    put16(start, link->sll_pkttype);
    put16(start + 2, link->sll_hatype);
    put16(start + 4, link->sll_halen);
    memcpy(start + 6, link->sll_addr, 8);
    memcpy(start + 14, &link->sll_protocol, 2);
}

// The kernel hands CAN frames over with its own flag bits and the
// identifier in host order.
void repair_can_header(uint8_t* start, uint32_t captured, uint16_t protocol)
{
    if (captured < 8)
        return;
    switch (protocol) {
    case ETH_P_CAN:
        start[4] &= 0x7f;
        start[5] = start[6] = start[7] = 0;
        break;
    case ETH_P_CANFD:
        start[4] &= 0x7f;
        start[5] = static_cast<uint8_t>((start[5] & 0x07) | 0x04);
        start[6] = start[7] = 0;
        break;
    case ETH_P_CANXL:
        start[4] |= 0x80;
        break;
    default:
        break;
    }
    uint32_t word = uint32_t(start[0]) | uint32_t(start[1]) << 8 | uint32_t(start[2]) << 16 | uint32_t(start[3]) << 24;
    start[0] = static_cast<uint8_t>(word >> 24);
    start[1] = static_cast<uint8_t>(word >> 16);
    start[2] = static_cast<uint8_t>(word >> 8);
    start[3] = static_cast<uint8_t>(word);
}

static int report_corrupt_frame(pcap_t* handle, uint32_t offset, uint32_t captured)
{
    utsname names;
    if (uname(&names) == -1)
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE,
                 "corrupted frame on kernel ring mac offset %u + caplen %u > frame len %d", offset, captured,
                 static_cast<int>(handle->buffer_size));
    else
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE,
                 "corrupted frame on kernel ring mac offset %u + caplen %u > frame len %d (kernel %.32s version %s, "
                 "machine %.16s)",
                 offset, captured, static_cast<int>(handle->buffer_size), names.release, names.version, names.machine);
    return -1;
}

struct ring_frame {
    uint8_t* start; // the frame (TPACKET_V2) or packet header (TPACKET_V3)
    uint32_t wire_length;
    uint32_t offset; // of the packet from start
    uint32_t captured;
    uint32_t seconds;
    uint32_t fraction;
    bool vlan_valid;
    uint16_t vlan_tci;
    uint16_t vlan_tpid;
};

// 1 delivered, 0 dropped by the filter or the direction, -1 error.
static int handle_ring_frame(pcap_t* handle, packet_callback callback, void* user, const ring_frame& frame)
{
    linux_capture_state* state = linux_state(handle);
    if (handle->buffer_size < uint64_t(frame.offset) + frame.captured)
        return report_corrupt_frame(handle, frame.offset, frame.captured);
    const uint32_t link_position = align16(state->ring_header_length);
    const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(frame.start + link_position);
    uint8_t* start = frame.start + frame.offset;
    uint32_t captured = frame.captured;
    uint32_t cooked_length = 0;

    if (state->cooked) {
        cooked_length = handle->link_type == DLT_LINUX_SLL2 ? SLL2_HEADER_LENGTH : SLL_HEADER_LENGTH;
        if (frame.offset < link_position + SOCKADDR_LL_LENGTH + cooked_length) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "cooked-mode frame doesn't have room for sll header");
            return -1;
        }
        start -= cooked_length;
        write_cooked_header(start, handle->link_type, link);
        captured += cooked_length;
    } else if (link->sll_hatype == arp_hardware_can) {
        repair_can_header(start, captured, ntohs(link->sll_protocol));
    }

    if (state->filter_in_userspace && handle->filter.instructions != nullptr) {
        vlan_aux_data aux = {};
        aux.tag_present = frame.vlan_valid ? 1 : 0;
        aux.tag = frame.vlan_tci & 0x0fff;
        aux.link_info = 1;
        aux.protocol = ntohs(link->sll_protocol);
        aux.packet_type = link->sll_pkttype;
        aux.interface_index = static_cast<uint32_t>(link->sll_ifindex);
        if (bpf_run_with_aux(handle->filter.instructions, start, frame.wire_length, captured, &aux) == 0)
            return 0;
    }
    if (!linux_frame_direction_ok(handle, link))
        return 0;

    pcap_packet_header header;
    header.seconds = frame.seconds;
    header.subseconds = frame.fraction;
    header.captured_length = captured;
    header.original_length = frame.wire_length + cooked_length;

    const int32_t vlan_offset = state->vlan_offset;
    if (frame.vlan_valid && vlan_offset != -1 && frame.captured >= static_cast<uint32_t>(vlan_offset) &&
        start - 4 >= reinterpret_cast<const uint8_t*>(link) + SOCKADDR_LL_LENGTH) {
        start -= 4;
        memmove(start, start + 4, static_cast<size_t>(vlan_offset));
        put16(start + vlan_offset, frame.vlan_tpid);
        put16(start + vlan_offset + 2, frame.vlan_tci);
        header.captured_length += 4;
        header.original_length += 4;
    }
    if (header.captured_length > static_cast<uint32_t>(handle->snapshot))
        header.captured_length = static_cast<uint32_t>(handle->snapshot);
    callback(user, &header, start);
    return 1;
}

// --- Readers -----------------------------------------------------------------

static void slot_returned(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    if (state->frames_to_filter > 0 && --state->frames_to_filter == 0)
        state->filter_in_userspace = 0;
    if (++handle->frame_index >= handle->bytes_left)
        handle->frame_index = 0;
}

static uint32_t fraction_of(pcap_t* handle, uint32_t nanoseconds)
{
    return handle->tstamp_precision == PCAP_TSTAMP_PRECISION_NANO ? nanoseconds : nanoseconds / 1000;
}

// Frames the kernel has handed over, up to limit packets and at most
// max_slots frames; a break ends it after the frame being handled and stays
// set. The number delivered, or -1.
static int deliver_v2(pcap_t* handle, int limit, int max_slots, packet_callback callback, void* user)
{
    int delivered = 0;
    for (int slots = 0; delivered < limit && slots < max_slots; ++slots) {
        tpacket2_hdr* header = reinterpret_cast<tpacket2_hdr*>(ring_slot(handle, handle->frame_index));
        uint32_t status = load_status(&header->tp_status);
        if (status == 0)
            break;
        ring_frame frame;
        frame.start = reinterpret_cast<uint8_t*>(header);
        frame.wire_length = header->tp_len;
        frame.offset = header->tp_mac;
        frame.captured = header->tp_snaplen;
        frame.seconds = header->tp_sec;
        frame.fraction = fraction_of(handle, header->tp_nsec);
        frame.vlan_valid = header->tp_vlan_tci != 0 || (status & TP_STATUS_VLAN_VALID);
        frame.vlan_tci = header->tp_vlan_tci;
        frame.vlan_tpid = header->tp_vlan_tpid != 0 || (status & TP_STATUS_VLAN_TPID_VALID) ? header->tp_vlan_tpid
                                                                                            : DEFAULT_VLAN_TPID;
        // A failing frame stays with us and is met again by the next read.
        int handled = handle_ring_frame(handle, callback, user, frame);
        if (handled < 0)
            return handled;
        delivered += handled;
        release_status(&header->tp_status);
        slot_returned(handle);
        if (handle->break_loop)
            break;
    }
    return delivered;
}

static void give_back_block(pcap_t* handle, tpacket_block_desc* block)
{
    // The kernel counts afresh when it opens the block again; until then the
    // block must not look as if it held packets (see wait_for_current_block).
    __atomic_store_n(&block->hdr.bh1.num_pkts, 0, __ATOMIC_RELAXED);
    release_status(&block->hdr.bh1.block_status);
    slot_returned(handle);
    linux_state(handle)->current_packet = nullptr;
}

// Blocks the kernel has handed over, from where the last read stopped, up to
// limit packets and at most max_blocks blocks begun; a break ends it after
// the packet being handled and stays set. The number delivered, or -1.
static int deliver_v3(pcap_t* handle, int limit, int max_blocks, packet_callback callback, void* user)
{
    linux_capture_state* state = linux_state(handle);
    int delivered = 0;
    int blocks = 0;
    while (delivered < limit && !handle->break_loop) {
        tpacket_block_desc* block = reinterpret_cast<tpacket_block_desc*>(ring_slot(handle, handle->frame_index));
        if (state->current_packet == nullptr) {
            if (blocks == max_blocks || load_status(&block->hdr.bh1.block_status) == 0)
                break;
            ++blocks;
            state->current_packet = reinterpret_cast<uint8_t*>(block) + block->hdr.bh1.offset_to_first_pkt;
            state->packets_left = static_cast<int32_t>(block->hdr.bh1.num_pkts);
        }
        while (state->packets_left > 0 && delivered < limit && !handle->break_loop) {
            tpacket3_hdr* header = reinterpret_cast<tpacket3_hdr*>(state->current_packet);
            ring_frame frame;
            frame.start = state->current_packet;
            frame.wire_length = header->tp_len;
            frame.offset = header->tp_mac;
            frame.captured = header->tp_snaplen;
            frame.seconds = header->tp_sec;
            frame.fraction = fraction_of(handle, header->tp_nsec);
            frame.vlan_valid = header->hv1.tp_vlan_tci != 0 || (header->tp_status & TP_STATUS_VLAN_VALID);
            frame.vlan_tci = static_cast<uint16_t>(header->hv1.tp_vlan_tci);
            frame.vlan_tpid = header->hv1.tp_vlan_tpid != 0 || (header->tp_status & TP_STATUS_VLAN_TPID_VALID)
                                  ? header->hv1.tp_vlan_tpid
                                  : DEFAULT_VLAN_TPID;
            int handled = handle_ring_frame(handle, callback, user, frame);
            if (handled < 0) {
                // The next read starts this block again.
                state->current_packet = nullptr;
                return handled;
            }
            delivered += handled;
            state->current_packet += header->tp_next_offset;
            --state->packets_left;
        }
        if (state->packets_left <= 0)
            give_back_block(handle, block);
    }
    return delivered;
}

static int64_t monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The TPACKET_V3 block the kernel is filling goes to us when it is full or
// when its retire timer finds it unchanged since the timer's previous run:
// a block that has begun to fill is ours within two timeouts. True when it
// came; false when it holds nothing, the handle does not wait (or waits
// without a timeout, which the kernel stretches to about a minute), or a
// break was asked for.
static bool wait_for_current_block(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    if (state->timeout <= 0 || state->current_packet != nullptr)
        return false;
    const int slot = handle->frame_index;
    tpacket_block_desc* block = reinterpret_cast<tpacket_block_desc*>(ring_slot(handle, slot));
    // Still the kernel's: the count is only a hint that there is something to wait for.
    if (__atomic_load_n(&block->hdr.bh1.num_pkts, __ATOMIC_RELAXED) == 0)
        return false;
    const int64_t deadline = monotonic_ms() + 2 * int64_t(state->timeout);
    pollfd wakeup = {state->wakeup_fd, POLLIN, 0};
    while (ring_frame_status(handle, slot) == 0) {
        if (handle->break_loop)
            return false;
        int64_t remaining = deadline - monotonic_ms();
        if (remaining <= 0)
            return false;
        // Short naps: the hand-over itself wakes nobody that polls only the
        // wake-up descriptor.
        if (poll(&wakeup, 1, remaining < 5 ? static_cast<int>(remaining) : 5) > 0 && (wakeup.revents & POLLIN)) {
            uint64_t value;
            ssize_t got = read(state->wakeup_fd, &value, sizeof value);
            (void)got;
        }
    }
    return true;
}

// What the ring already holds (up to limit packets): the frames and blocks
// handed over, one pass round the ring at most, and for TPACKET_V3 the block
// the kernel is filling. A stop asks for it: the packets that arrived just
// before it would otherwise be neither delivered nor counted as dropped. A
// break meanwhile ends it after the packet being handled.
static int drain_ring(pcap_t* handle, int limit, packet_callback callback, void* user)
{
    linux_capture_state* state = linux_state(handle);
    if (state->wakeup_fd != -1) {
        // The wake-up of the request just taken; a later one is a break.
        uint64_t value;
        ssize_t got = read(state->wakeup_fd, &value, sizeof value);
        (void)got;
    }
    const int slots = handle->bytes_left;
    int delivered;
    if (state->ring_version == RING_VERSION_V3) {
        delivered = deliver_v3(handle, limit, slots, callback, user);
        if (delivered >= 0 && delivered < limit && !handle->break_loop && wait_for_current_block(handle)) {
            int more = deliver_v3(handle, limit - delivered, 1, callback, user);
            delivered = more < 0 ? more : delivered + more;
        }
    } else {
        delivered = deliver_v2(handle, limit, slots, callback, user);
    }
    if (delivered < 0)
        return delivered;
    handle->break_loop = 0;
    return PCAP_ERROR_BREAK;
}

// A break ends the read; one that asked for the queued packets first takes
// what the ring holds, up to limit.
static int end_with_break(pcap_t* handle, int limit, packet_callback callback, void* user)
{
    handle->break_loop = 0;
    if (!handle->break_after_queued)
        return PCAP_ERROR_BREAK;
    handle->break_after_queued = 0;
    return drain_ring(handle, limit, callback, user);
}

int read_ring_v2(pcap_t* handle, int count, packet_callback callback, void* user)
{
    const int wanted = count <= 0 ? INT_MAX : count;
    if (ring_frame_status(handle, handle->frame_index) == 0) {
        int waited = wait_for_frames(handle);
        if (waited == PCAP_ERROR_BREAK)
            return end_with_break(handle, wanted, callback, user);
        if (waited != 0)
            return waited;
    }
    int delivered = deliver_v2(handle, wanted, INT_MAX, callback, user);
    if (delivered < 0)
        return delivered;
    if (handle->break_loop)
        return end_with_break(handle, wanted - delivered, callback, user);
    return delivered;
}

int read_ring_v3(pcap_t* handle, int count, packet_callback callback, void* user)
{
    linux_capture_state* state = linux_state(handle);
    const int wanted = count <= 0 ? INT_MAX : count;
    int delivered = 0;
    for (;;) {
        if (state->current_packet == nullptr && ring_frame_status(handle, handle->frame_index) == 0) {
            int waited = wait_for_frames(handle);
            if (waited == PCAP_ERROR_BREAK)
                return end_with_break(handle, wanted - delivered, callback, user);
            if (waited != 0)
                return waited;
            if (ring_frame_status(handle, handle->frame_index) == 0) {
                if (delivered == 0 && state->timeout == 0)
                    continue;
                return delivered;
            }
        }
        int got = deliver_v3(handle, wanted - delivered, INT_MAX, callback, user);
        if (got < 0)
            return got;
        delivered += got;
        if (handle->break_loop)
            return end_with_break(handle, wanted - delivered, callback, user);
        if (delivered == 0 && state->timeout == 0)
            continue;
        return delivered;
    }
}

// The frame goes back to the kernel when the read returns, so the packet is
// kept in a buffer of its own.
void linux_oneshot(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    oneshot_record* record = static_cast<oneshot_record*>(user);
    linux_capture_state* state = linux_state(record->handle);
    *record->header = *header;
    memcpy(state->oneshot_buffer, bytes, header->captured_length);
    *record->packet = state->oneshot_buffer;
}
