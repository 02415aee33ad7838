// Linux packet sockets: creating and activating a handle for a network
// interface or for "any", and the operations of an activated one.
#include "capture/linux.h"
#include "capture/registries/arp_hardware_types.h"

// The C library's interface header first: the kernel's then defers to it.
#include <net/if.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

constexpr int MAXIMUM_SNAPLEN = 262144;
constexpr size_t MAXIMUM_DEVICE_NAME = IFNAMSIZ - 1;

static int linux_can_set_rfmon(pcap_t*)
{
    return 0;
}

static int monitor_mode_supported(pcap_t*)
{
    return 0;
}

static int set_link_type_list(pcap_t* handle, std::initializer_list<int32_t> types)
{
    int32_t* list = static_cast<int32_t*>(malloc(sizeof(int32_t) * types.size()));
    if (list == nullptr) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        return -1;
    }
    int32_t count = 0;
    for (int32_t type : types)
        list[count++] = type;
    free(handle->link_type_list);
    handle->link_type_list = list;
    handle->link_type_count = count;
    return 0;
}

static void discard_link_type_list(pcap_t* handle)
{
    free(handle->link_type_list);
    handle->link_type_list = nullptr;
    handle->link_type_count = 0;
}

pcap_t* linux_create(const char* device, char* errbuf)
{
    pcap_t* handle = create_handle_common(errbuf, handle_size_with<linux_capture_state>(),
                                          handle_private_offset<linux_capture_state>());
    if (handle == nullptr)
        return nullptr;
    // So that a close before activation finds nothing to release.
    linux_state(handle)->wakeup_fd = -1;
    handle->activate_op = linux_activate;
    handle->can_set_rfmon_op = linux_can_set_rfmon;
    if (get_tstamp_types(device, handle, errbuf) == -1) {
        pcap_close(handle);
        return nullptr;
    }
    handle->precision_list = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
    if (handle->precision_list == nullptr) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        pcap_close(handle);
        return nullptr;
    }
    handle->precision_list[0] = PCAP_TSTAMP_PRECISION_MICRO;
    handle->precision_list[1] = PCAP_TSTAMP_PRECISION_NANO;
    handle->precision_count = 2;
    return handle;
}

int pcap_set_capture_protocol(pcap_t* handle, int protocol)
{
    if (refuse_if_activated(handle))
        return PCAP_ERROR_ALREADY_ACTIVATED;
    handle->capture_protocol = protocol;
    return 0;
}

uint16_t linux_capture_protocol(pcap_t* handle)
{
    int protocol = handle->capture_protocol != 0 ? handle->capture_protocol : ETH_P_ALL;
    return htons(static_cast<uint16_t>(protocol));
}

int linux_vlan_offset(int link_type)
{
    switch (link_type) {
    case DLT_EN10MB:
        return 12; // after the two addresses
    case DLT_LINUX_SLL:
        return 14; // before the protocol field
    default:
        return -1;
    }
}

// --- Interface queries of the set-up -----------------------------------------

int get_device_index(int descriptor, const char* device, char* errbuf)
{
    ifreq request = {};
    snprintf(request.ifr_name, sizeof request.ifr_name, "%.*s", IFNAMSIZ - 1, device);
    if (linux_interface_ioctl(descriptor, SIOCGIFINDEX, &request) == -1) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "SIOCGIFINDEX");
        return -1;
    }
    return request.ifr_ifindex;
}

int get_device_hardware_type(int descriptor, const char* device, char* errbuf)
{
    ifreq request = {};
    snprintf(request.ifr_name, sizeof request.ifr_name, "%.*s", IFNAMSIZ - 1, device);
    if (linux_interface_ioctl(descriptor, SIOCGIFHWADDR, &request) == -1) {
        if (errno == ENODEV) {
            errbuf[0] = '\0';
            return PCAP_ERROR_NO_SUCH_DEVICE;
        }
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "SIOCGIFHWADDR");
        return -1;
    }
    return request.ifr_hwaddr.sa_family;
}

int bind_packet_socket(int descriptor, int interface_index, char* errbuf, uint16_t protocol)
{
    sockaddr_ll address = {};
    address.sll_family = AF_PACKET;
    address.sll_protocol = protocol;
    address.sll_ifindex = interface_index < 0 ? 0 : interface_index;
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == -1) {
        if (errno == ENETDOWN)
            return PCAP_ERROR_DEVICE_NOT_UP;
        if (errno == ENODEV) {
            errbuf[0] = '\0';
            return PCAP_ERROR_NO_SUCH_DEVICE;
        }
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "bind");
        return -1;
    }
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &length) == -1) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "getsockopt (SO_ERROR)");
        return -1;
    }
    if (pending == ENETDOWN)
        return PCAP_ERROR_DEVICE_NOT_UP;
    if (pending > 0) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, pending, "bind");
        return -1;
    }
    return 0;
}

// --- Link type -------------------------------------------------------------

int query_dsa_tag(const char* device, pcap_t* handle)
{
    static constexpr struct {
        const char* name;
        int link_type;
    } tags[] = {
        {"none", DLT_EN10MB},     {"brcm", DLT_DSA_TAG_BRCM}, {"brcm-prepend", DLT_DSA_TAG_BRCM_PREPEND},
        {"dsa", DLT_DSA_TAG_DSA}, {"edsa", DLT_DSA_TAG_EDSA},
    };
    char path[4096];
    if (!sysfs_device_path(path, sizeof path, device, "dsa/tagging")) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, ENAMETOOLONG, "asprintf");
        return -1;
    }
    int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0; // not a switch port
    char text[128];
    ssize_t length = read(descriptor, text, sizeof text - 1);
    int error = errno;
    close(descriptor);
    if (length <= 0) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, length == 0 ? 0 : error, "read");
        return -1;
    }
    if (text[length - 1] == '\n')
        --length;
    text[length] = '\0';
    for (const auto& tag : tags) {
        if (strlen(tag.name) == static_cast<size_t>(length) && memcmp(tag.name, text, length) == 0) {
            handle->link_type = tag.link_type;
            return tag.link_type == DLT_EN10MB ? 0 : 1;
        }
    }
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "unsupported DSA tag: %s", text);
    return -1;
}

static int map_ethernet(pcap_t* handle, const char* device)
{
    if (strncmp(device, "cdma_rmnet", 10) == 0) {
        handle->link_type = DLT_RAW;
        return 0;
    }
    if (!device_is_wireless(device)) {
        int tagged = query_dsa_tag(device, handle);
        if (tagged < 0)
            return tagged;
        if (tagged == 1)
            return 0;
        // DOCSIS frames can ride on an Ethernet interface.
        if (set_link_type_list(handle, {DLT_EN10MB, DLT_DOCSIS}) == -1)
            return -1;
    }
    handle->link_type = DLT_EN10MB;
    return 0;
}

// The link type of each hardware (ARPHRD) type but Ethernet and Fibre Channel.
struct arptype_row {
    int hardware_type;
    int link_type;
    int uncooked_link_type = link_type; // when a cooked socket is not allowed
};

constexpr arptype_row arptype_rows[] = {
    {arp_hardware_metricom, DLT_EN10MB},
    {arp_hardware_loopback, DLT_EN10MB},
    {arp_hardware_experimental_ethernet, 2},
    {arp_hardware_ax25, DLT_AX25_KISS},
    {arp_hardware_pronet, 4},
    {arp_hardware_chaos, 5},
    {arp_hardware_ieee802, DLT_IEEE802},
    {arp_hardware_token_ring, DLT_IEEE802},
    {arp_hardware_arcnet, DLT_ARCNET_LINUX},
    {arp_hardware_frame_relay, DLT_RAW},
    {arp_hardware_slip, DLT_RAW},
    {arp_hardware_cslip, DLT_RAW},
    {arp_hardware_slip6, DLT_RAW},
    {arp_hardware_cslip6, DLT_RAW},
    {arp_hardware_adapt, DLT_RAW},
    {arp_hardware_raw_hdlc, DLT_RAW},
    {arp_hardware_tunnel, DLT_RAW},
    {arp_hardware_sit, DLT_RAW},
    {arp_hardware_none, DLT_RAW},
    {arp_hardware_fibre_channel, DLT_IP_OVER_FC},
    {arp_hardware_atm, DLT_LINUX_SLL, -1},
    {arp_hardware_can, DLT_CAN_SOCKETCAN},
    {arp_hardware_ppp, DLT_LINUX_SLL, DLT_RAW},
    {arp_hardware_cisco_hdlc, DLT_C_HDLC},
    {arp_hardware_frad, DLT_FRELAY},
    {arp_hardware_localtalk, DLT_LTALK},
    {arp_hardware_fddi, DLT_FDDI},
    {arp_hardware_irda, DLT_LINUX_IRDA},
    {arp_hardware_ieee80211, DLT_IEEE802_11},
    {arp_hardware_ieee80211_prism, DLT_PRISM_HEADER},
    {arp_hardware_ieee80211_radiotap, DLT_IEEE802_11_RADIO},
    {arp_hardware_ieee802154, DLT_IEEE802_15_4_NOFCS},
    {arp_hardware_netlink, DLT_NETLINK},
    {arp_hardware_vsock_monitor, DLT_VSOCK},
    {arp_hardware_lapd, DLT_LINUX_LAPD},
};

int map_arptype_to_link_type(pcap_t* handle, int hardware_type, const char* device, int cooked_allowed)
{
    if (hardware_type == arp_hardware_ethernet)
        return map_ethernet(handle, device);
    if (hardware_type >= arp_hardware_fibre_channel_point_to_point &&
        hardware_type <= arp_hardware_fibre_channel_fabric) {
        if (set_link_type_list(handle, {DLT_FC_2, DLT_FC_2_WITH_FRAME_DELIMS, DLT_IP_OVER_FC}) == -1)
            return -1;
        handle->link_type = DLT_FC_2;
        return 0;
    }
    handle->link_type = -1;
    for (const arptype_row& row : arptype_rows)
        if (row.hardware_type == hardware_type)
            handle->link_type = cooked_allowed ? row.link_type : row.uncooked_link_type;
    return 0;
}

// --- Socket set-up -----------------------------------------------------------

static int open_packet_socket(int type)
{
    return socket(PF_PACKET, type | SOCK_CLOEXEC, 0);
}

static bool needs_cooked_socket(int link_type, const char* device)
{
    switch (link_type) {
    case -1:
    case DLT_LINUX_SLL:
    case DLT_LINUX_IRDA:
    case DLT_LINUX_LAPD:
    case DLT_NETLINK:
        return true;
    case DLT_EN10MB:
        // ISDN interfaces claim Ethernet but do not deliver its header.
        return strncmp(device, "isdn", 4) == 0 || strncmp(device, "isdY", 4) == 0;
    default:
        return false;
    }
}

static int setup_named_device(pcap_t* handle, int* descriptor, const char* device)
{
    linux_capture_state* state = linux_state(handle);
    int status = 0;
    if (handle->rfmon && !monitor_mode_supported(handle))
        return PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED;
    int hardware_type = get_device_hardware_type(*descriptor, device, handle->errbuf);
    if (hardware_type < 0)
        return hardware_type;
    int mapped = map_arptype_to_link_type(handle, hardware_type, device, 1);
    if (mapped < 0)
        return mapped;
    if (needs_cooked_socket(handle->link_type, device)) {
        int raw = *descriptor;
        *descriptor = -1;
        if (close(raw) == -1) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "close");
            return -1;
        }
        *descriptor = open_packet_socket(SOCK_DGRAM);
        if (*descriptor < 0) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "socket");
            return -1;
        }
        state->cooked = 1;
        discard_link_type_list(handle);
        if (handle->link_type == -1) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE,
                     "arptype %d not supported by trawlkit - falling back to cooked socket", hardware_type);
            status = PCAP_WARNING;
        }
        if (handle->link_type != DLT_LINUX_IRDA && handle->link_type != DLT_LINUX_LAPD &&
            handle->link_type != DLT_NETLINK)
            handle->link_type = DLT_LINUX_SLL;
    }
    state->interface_index = get_device_index(*descriptor, device, handle->errbuf);
    if (state->interface_index == -1)
        return -1;
    // Bound with protocol 0 for now: nothing arrives before the ring exists.
    int bound = bind_packet_socket(*descriptor, state->interface_index, handle->errbuf, 0);
    if (bound != 0)
        return bound;
    return status;
}

static int setup_packet_socket(pcap_t* handle, bool is_any)
{
    linux_capture_state* state = linux_state(handle);
    const char* device = state->device;
    int descriptor = open_packet_socket(is_any ? SOCK_DGRAM : SOCK_RAW);
    if (descriptor < 0) {
        int error = errno;
        if (error == EPERM || error == EACCES) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE,
                     "Attempt to create packet socket failed - CAP_NET_RAW may be required");
            return PCAP_ERROR_PERMISSION_DENIED;
        }
        if (error == EAFNOSUPPORT) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "PF_PACKET sockets not supported - is this WSL1?");
            return PCAP_ERROR_CAPTURE_NOT_SUPPORTED;
        }
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, error, "socket");
        return -1;
    }
    state->loopback_index = get_device_index(descriptor, "lo", handle->errbuf);

    int status = 0;
    if (is_any) {
        if (handle->rfmon) {
            close(descriptor);
            return PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED;
        }
        state->cooked = 1;
        handle->link_type = DLT_LINUX_SLL;
        if (set_link_type_list(handle, {DLT_LINUX_SLL, DLT_LINUX_SLL2}) == -1) {
            close(descriptor);
            return -1;
        }
        state->interface_index = -1;
    } else {
        status = setup_named_device(handle, &descriptor, device);
        if (status < 0) {
            if (descriptor >= 0)
                close(descriptor);
            return status;
        }
    }

    if (!is_any && handle->promisc) {
        packet_mreq membership = {};
        membership.mr_ifindex = state->interface_index;
        membership.mr_type = PACKET_MR_PROMISC;
        if (setsockopt(descriptor, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &membership, sizeof membership) == -1) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "setsockopt (PACKET_ADD_MEMBERSHIP)");
            close(descriptor);
            return -1;
        }
    }
    int on = 1;
    if (setsockopt(descriptor, SOL_PACKET, PACKET_AUXDATA, &on, sizeof on) == -1 && errno != ENOPROTOOPT) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "setsockopt (PACKET_AUXDATA)");
        close(descriptor);
        return -1;
    }
    // A cooked frame must at least hold its own header.
    if (state->cooked && handle->snapshot < 21)
        handle->snapshot = 21;
    handle->buffer_size = static_cast<uint32_t>(handle->snapshot);
    state->vlan_offset = linux_vlan_offset(handle->link_type);
    if (handle->tstamp_precision == PCAP_TSTAMP_PRECISION_NANO &&
        setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == -1) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "setsockopt: unable to set SO_TIMESTAMPNS");
        close(descriptor);
        return -1;
    }
    handle->descriptor = descriptor;

    int extensions = 0;
    socklen_t length = sizeof extensions;
    if (getsockopt(descriptor, SOL_SOCKET, SO_BPF_EXTENSIONS, &extensions, &length) == 0 && extensions >= 48)
        handle->codegen_flags |= PCAP_CODEGEN_VLAN_AUX;
    return status;
}

// --- Operations of an activated handle ---------------------------------------

static int linux_inject(pcap_t* handle, const void* bytes, int size)
{
    linux_capture_state* state = linux_state(handle);
    if (state->interface_index == -1) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Sending packets isn't supported on the \"any\" device");
        return -1;
    }
    if (state->cooked) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Sending packets isn't supported in cooked mode");
        return -1;
    }
    ssize_t sent = send(handle->descriptor, bytes, static_cast<size_t>(size), 0);
    if (sent == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "send");
        return -1;
    }
    return static_cast<int>(sent);
}

static int linux_setdirection(pcap_t* handle, int direction)
{
    handle->direction = direction;
    return 0;
}

static int linux_set_datalink(pcap_t* handle, int link_type)
{
    handle->link_type = link_type;
    linux_state(handle)->vlan_offset = linux_vlan_offset(link_type);
    return 0;
}

static int linux_getnonblock(pcap_t* handle)
{
    return linux_state(handle)->timeout < 0 ? 1 : 0;
}

static int open_wakeup_descriptor(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    state->wakeup_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->wakeup_fd == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "could not open eventfd");
        return -1;
    }
    return 0;
}

static int linux_setnonblock(pcap_t* handle, int on)
{
    linux_capture_state* state = linux_state(handle);
    if (fd_set_nonblocking(handle, on) == -1)
        return -1;
    if (on) {
        if (state->timeout >= 0)
            state->timeout = ~state->timeout;
        if (state->wakeup_fd != -1) {
            close(state->wakeup_fd);
            state->wakeup_fd = -1;
        }
    } else {
        if (state->wakeup_fd == -1 && open_wakeup_descriptor(handle) == -1)
            return -1;
        if (state->timeout < 0)
            state->timeout = ~state->timeout;
    }
    linux_set_poll_timeout(state);
    return 0;
}

static int linux_stats(pcap_t* handle, pcap_statistics* statistics)
{
    linux_capture_state* state = linux_state(handle);
    if (handle->promisc) {
        uint64_t drops = linux_interface_drops(state->device);
        state->interface_drops += static_cast<uint32_t>(drops - state->interface_drop_baseline);
        state->interface_drop_baseline = drops;
    }
    tpacket_stats kernel = {};
    socklen_t length = sizeof kernel;
    if (getsockopt(handle->descriptor, SOL_PACKET, PACKET_STATISTICS, &kernel, &length) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "failed to get statistics from socket");
        return -1;
    }
    // The kernel counts since the previous read.
    state->packets_received += kernel.tp_packets;
    state->packets_dropped += kernel.tp_drops;
    statistics->received = state->packets_received;
    statistics->dropped = state->packets_dropped;
    statistics->interface_dropped = state->interface_drops;
    return 0;
}

// May run in a signal handler: a flag and a write, nothing else.
static void linux_breakloop(pcap_t* handle)
{
    handle->break_loop = 1;
    int wakeup = linux_state(handle)->wakeup_fd;
    if (wakeup != -1) {
        const uint64_t one = 1;
        ssize_t written = write(wakeup, &one, sizeof one);
        (void)written;
    }
}

void linux_cleanup(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    if (handle->descriptor != -1)
        destroy_rx_ring(handle);
    free(state->oneshot_buffer);
    state->oneshot_buffer = nullptr;
    free(state->device);
    state->device = nullptr;
    if (state->wakeup_fd != -1) {
        close(state->wakeup_fd);
        state->wakeup_fd = -1;
    }
    generic_cleanup(handle);
}

static void install_linux_ops(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    handle->read_op = state->ring_version == RING_VERSION_V3 ? read_ring_v3 : read_ring_v2;
    handle->inject_op = linux_inject;
    handle->setfilter_op = linux_setfilter;
    handle->setdirection_op = linux_setdirection;
    handle->set_datalink_op = linux_set_datalink;
    handle->getnonblock_op = linux_getnonblock;
    handle->setnonblock_op = linux_setnonblock;
    handle->stats_op = linux_stats;
    handle->breakloop_op = linux_breakloop;
    handle->oneshot_callback = linux_oneshot;
    handle->cleanup_op = linux_cleanup;
    handle->selectable_descriptor = handle->descriptor;
}

static int fail_activation(pcap_t* handle, int status)
{
    linux_cleanup(handle);
    return status;
}

int linux_activate(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    const char* device = handle->device;
    if (strlen(device) > MAXIMUM_DEVICE_NAME) {
        handle->errbuf[0] = '\0';
        return fail_activation(handle, PCAP_ERROR_NO_SUCH_DEVICE);
    }
    if (handle->snapshot <= 0 || handle->snapshot > MAXIMUM_SNAPLEN)
        handle->snapshot = MAXIMUM_SNAPLEN;
    state->device = strdup(device);
    if (state->device == nullptr) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "strdup");
        return fail_activation(handle, PCAP_ERROR);
    }
    const bool is_any = strcmp(device, "any") == 0;
    int status = 0;
    if (is_any && handle->promisc) {
        handle->promisc = 0;
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Promiscuous mode not supported on the \"any\" device");
        status = PCAP_WARNING_PROMISC_NOT_SUPPORTED;
    }
    state->timeout = handle->timeout_ms;
    if (handle->promisc)
        state->interface_drop_baseline = linux_interface_drops(device);

    int result = setup_packet_socket(handle, is_any);
    if (result < 0)
        return fail_activation(handle, result);
    if (result > 0)
        status = result;
    if (!handle->nonblock && open_wakeup_descriptor(handle) == -1)
        return fail_activation(handle, PCAP_ERROR);
    result = linux_setup_ring(handle);
    if (result < 0)
        return fail_activation(handle, result);
    if (result > 0)
        status = result;
    result = bind_packet_socket(handle->descriptor, is_any ? 0 : state->interface_index, handle->errbuf,
                                linux_capture_protocol(handle));
    if (result != 0)
        return fail_activation(handle, result);
    install_linux_ops(handle);
    return status;
}
