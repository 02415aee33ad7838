// What the kernel tells of a network interface: flags, wireless or not,
// hardware type, MTU, time-stamp types, offloads and drop counters, through
// interface ioctls, ethtool and sysfs. The ioctls and the sysfs root go through
// linux_interface_ioctl and linux_sysfs_root, so that tests can give the
// answers of hardware the machine lacks.
#include "capture/devices.h"
#include "capture/linux.h"
#include "capture/registries/arp_hardware_types.h"

// The C library's interface header first: the kernel's then defers to it.
#include <net/if.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/ethtool.h>
#include <linux/net_tstamp.h>
#include <linux/netlink.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static int system_ioctl(int descriptor, unsigned long request, void* argument)
{
    return ioctl(descriptor, request, argument);
}

interface_ioctl_function linux_interface_ioctl = system_ioctl;
const char* linux_sysfs_root = "/sys/class/net";

bool sysfs_device_path(char* path, size_t size, const char* device, const char* file)
{
    int length = snprintf(path, size, "%s/%s/%s", linux_sysfs_root, device, file);
    return length >= 0 && static_cast<size_t>(length) < size;
}

static void copy_interface_name(ifreq* request, const char* device)
{
    snprintf(request->ifr_name, sizeof request->ifr_name, "%.*s", IFNAMSIZ - 1, device);
}

int open_query_socket()
{
    int descriptor = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
    if (descriptor >= 0) {
        ifreq request = {};
        if (linux_interface_ioctl(descriptor, SIOCGIFNAME, &request) != -1 || errno != EOPNOTSUPP)
            return descriptor;
        close(descriptor);
    }
    for (int family : {AF_UNIX, AF_INET6, AF_INET}) {
        int type = family == AF_UNIX ? SOCK_RAW : SOCK_DGRAM;
        descriptor = socket(family, type | SOCK_CLOEXEC, 0);
        if (descriptor >= 0)
            return descriptor;
    }
    return -1;
}

bool linux_device_usable(const char*)
{
    return true;
}

bool device_is_wireless(const char* device)
{
    char path[4096];
    struct stat info;
    if (!sysfs_device_path(path, sizeof path, device, "wireless"))
        return false;
    return stat(path, &info) == 0;
}

// The hardware type sysfs reports, or -1 when it cannot be read.
static long sysfs_hardware_type(const char* path)
{
    FILE* file = fopen(path, "re");
    if (file == nullptr)
        return -1;
    unsigned type = 0;
    int fields = fscanf(file, "%u", &type);
    fclose(file);
    return fields == 1 ? static_cast<long>(type) : -1;
}

static bool hardware_type_is_wireless(long type)
{
    return type == arp_hardware_irda || (type >= arp_hardware_ieee80211 && type <= arp_hardware_ieee802154_monitor) ||
           type == arp_hardware_lowpan;
}

int linux_device_flags(const char* device, uint32_t* flags, char* errbuf)
{
    if (*flags & PCAP_IF_LOOPBACK) {
        *flags |= PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE;
        return 0;
    }
    int descriptor = open_query_socket();
    if (descriptor < 0) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "Can't create socket to get ethtool information for %s",
                             device);
        return -1;
    }
    int result = 0;
    if (device_is_wireless(device)) {
        *flags |= PCAP_IF_WIRELESS;
    } else {
        char path[4096];
        if (!sysfs_device_path(path, sizeof path, device, "type")) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: Can't generate path name string for /sys/class/net device", device);
            close(descriptor);
            return -1;
        }
        long type = sysfs_hardware_type(path);
        if (type == arp_hardware_loopback) {
            close(descriptor);
            return 0;
        }
        if (hardware_type_is_wireless(type))
            *flags |= PCAP_IF_WIRELESS;
    }

    ifreq request = {};
    ethtool_value value = {};
    value.cmd = ETHTOOL_GLINK;
    copy_interface_name(&request, device);
    request.ifr_data = reinterpret_cast<char*>(&value);
    if (linux_interface_ioctl(descriptor, SIOCETHTOOL, &request) == -1) {
        if (errno == EOPNOTSUPP || errno == EINVAL) {
            *flags |= PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE;
        } else if (errno != ENODEV) {
            format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "%s: SIOCETHTOOL(ETHTOOL_GLINK) ioctl failed",
                                 device);
            result = -1;
        }
    } else {
        *flags |= value.data ? PCAP_IF_CONNECTION_STATUS_CONNECTED : PCAP_IF_CONNECTION_STATUS_DISCONNECTED;
    }
    close(descriptor);
    return result;
}

int linux_list_devices(pcap_interface** list, char* errbuf)
{
    if (add_getifaddrs_devices(list, errbuf, linux_device_usable, linux_device_flags) == -1)
        return -1;
    return add_any_device(list, errbuf) == nullptr ? -1 : 0;
}

static int store_tstamp_types(pcap_t* handle, const int32_t* types, int32_t count, char* errbuf)
{
    int32_t* list = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(count)));
    if (list == nullptr) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        return -1;
    }
    memcpy(list, types, sizeof(int32_t) * static_cast<size_t>(count));
    free(handle->tstamp_type_list);
    handle->tstamp_type_list = list;
    handle->tstamp_type_count = count;
    return 0;
}

int default_tstamp_types(pcap_t* handle, char* errbuf)
{
    static constexpr int32_t all[] = {PCAP_TSTAMP_HOST, PCAP_TSTAMP_ADAPTER, PCAP_TSTAMP_ADAPTER_UNSYNCED};
    return store_tstamp_types(handle, all, 3, errbuf);
}

int get_tstamp_types(const char* device, pcap_t* handle, char* errbuf)
{
    static constexpr struct {
        uint32_t timestamping_bit;
        int32_t type;
    } capabilities[] = {
        {SOF_TIMESTAMPING_SOFTWARE, PCAP_TSTAMP_HOST},
        {SOF_TIMESTAMPING_SYS_HARDWARE, PCAP_TSTAMP_ADAPTER},
        {SOF_TIMESTAMPING_RAW_HARDWARE, PCAP_TSTAMP_ADAPTER_UNSYNCED},
    };
    if (strcmp(device, "any") == 0)
        return 0;
    int descriptor = open_query_socket();
    if (descriptor < 0) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "socket for SIOCETHTOOL(ETHTOOL_GET_TS_INFO)");
        return -1;
    }
    ethtool_ts_info info = {};
    info.cmd = ETHTOOL_GET_TS_INFO;
    ifreq request = {};
    copy_interface_name(&request, device);
    request.ifr_data = reinterpret_cast<char*>(&info);
    int status = linux_interface_ioctl(descriptor, SIOCETHTOOL, &request);
    int error = errno;
    close(descriptor);
    if (status == -1) {
        if (error == EOPNOTSUPP || error == EINVAL)
            return default_tstamp_types(handle, errbuf);
        if (error == ENODEV)
            return 0;
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, error, "%s: SIOCETHTOOL(ETHTOOL_GET_TS_INFO) ioctl failed",
                             device);
        return -1;
    }
    // Without hardware stamps on every received packet the adapter's clock
    // is of no use to a capture.
    if (!(info.rx_filters & (1u << HWTSTAMP_FILTER_ALL)))
        return 0;
    int32_t types[3];
    int32_t count = 0;
    for (const auto& row : capabilities)
        if (info.so_timestamping & row.timestamping_bit)
            types[count++] = row.type;
    if (count == 0)
        return 0;
    return store_tstamp_types(handle, types, count, errbuf);
}

int64_t ethtool_get_value(pcap_t* handle, uint32_t command, const char* command_name, int permission_error_allowed)
{
    ethtool_value value = {};
    value.cmd = command;
    ifreq request = {};
    copy_interface_name(&request, handle->device);
    request.ifr_data = reinterpret_cast<char*>(&value);
    if (linux_interface_ioctl(handle->descriptor, SIOCETHTOOL, &request) == -1) {
        if (errno == EOPNOTSUPP || errno == EINVAL || (errno == EPERM && permission_error_allowed))
            return 0;
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "%s: SIOCETHTOOL(%s) ioctl failed",
                             handle->device, command_name);
        return -1;
    }
    return value.data;
}

int interface_offload_enabled(pcap_t* handle)
{
    static constexpr struct {
        uint32_t command;
        const char* name;
        uint32_t mask;
        int permission_error_allowed;
    } queries[] = {
        {ETHTOOL_GTSO, "ETHTOOL_GTSO", 0xffffffff, 0},       {ETHTOOL_GGSO, "ETHTOOL_GGSO", 0xffffffff, 0},
        {ETHTOOL_GFLAGS, "ETHTOOL_GFLAGS", ETH_FLAG_LRO, 0}, {ETHTOOL_GGRO, "ETHTOOL_GGRO", 0xffffffff, 0},
        {ETHTOOL_GUFO, "ETHTOOL_GUFO", 0xffffffff, 1},
    };
    for (const auto& query : queries) {
        int64_t value = ethtool_get_value(handle, query.command, query.name, query.permission_error_allowed);
        if (value == -1)
            return -1;
        if (static_cast<uint32_t>(value) & query.mask)
            return 1;
    }
    return 0;
}

int get_device_mtu(int descriptor, const char* device, char* errbuf)
{
    if (device == nullptr)
        return 65536;
    ifreq request = {};
    copy_interface_name(&request, device);
    if (linux_interface_ioctl(descriptor, SIOCGIFMTU, &request) == -1) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "SIOCGIFMTU");
        return -1;
    }
    return request.ifr_mtu;
}

uint64_t linux_sysfs_counter(const char* device, const char* counter)
{
    char name[128];
    char path[4096];
    snprintf(name, sizeof name, "statistics/%.100s", counter);
    // A path too long is cut, and then most likely names no file.
    sysfs_device_path(path, sizeof path, device, name);
    int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    char text[4096];
    ssize_t length = read(descriptor, text, sizeof text - 1);
    close(descriptor);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    return strtoull(text, nullptr, 10);
}

uint64_t linux_interface_drops(const char* device)
{
    return linux_sysfs_counter(device, "rx_missed_errors") + linux_sysfs_counter(device, "rx_fifo_errors");
}
