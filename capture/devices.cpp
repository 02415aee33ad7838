// The device list: devices and their addresses as each capture source's list
// function finds them (network interfaces from getifaddrs, aliases folded into
// their device), kept in order of merit so that the first entry is the best
// default (up and running first, loopback and "any" last); also the default
// device and a device's IPv4 network and netmask.
#include "capture/devices.h"
#include "capture/handle.h"
#include "capture/linux.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

uint32_t device_merit_key(const pcap_interface* device)
{
    uint32_t key = 0;
    if (!(device->flags & PCAP_IF_RUNNING))
        key |= 0x80000000;
    if (!(device->flags & PCAP_IF_UP))
        key |= 0x40000000;
    if (!(device->flags & PCAP_IF_WIRELESS) &&
        (device->flags & PCAP_IF_CONNECTION_STATUS) == PCAP_IF_CONNECTION_STATUS_DISCONNECTED)
        key |= 0x20000000;
    if (device->flags & PCAP_IF_LOOPBACK)
        key |= 0x10000000;
    if (strcmp(device->name, "any") == 0)
        key |= 0x08000000;
    return key;
}

pcap_interface* add_device(pcap_interface** list, const char* name, uint32_t flags, const char* description,
                           char* errbuf)
{
    pcap_interface* device = static_cast<pcap_interface*>(calloc(1, sizeof(pcap_interface)));
    if (device != nullptr) {
        device->name = strdup(name);
        if (description != nullptr)
            device->description = strdup(description);
    }
    if (device == nullptr || device->name == nullptr || (description != nullptr && device->description == nullptr)) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        if (device != nullptr) {
            free(device->name);
            free(device->description);
            free(device);
        }
        return nullptr;
    }
    device->flags = flags;

    // After the last entry whose key is not greater, so equal keys keep the
    // order in which the devices were found.
    const uint32_t key = device_merit_key(device);
    pcap_interface** link = list;
    while (*link != nullptr && device_merit_key(*link) <= key)
        link = &(*link)->next;
    device->next = *link;
    *link = device;
    return device;
}

pcap_interface* add_any_device(pcap_interface** list, char* errbuf)
{
    return add_device(list, "any", PCAP_IF_UP | PCAP_IF_RUNNING | PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE,
                      "Pseudo-device that captures on all interfaces", errbuf);
}

pcap_interface* find_device(pcap_interface* list, const char* name)
{
    for (pcap_interface* device = list; device != nullptr; device = device->next)
        if (strcmp(device->name, name) == 0)
            return device;
    return nullptr;
}

pcap_interface* find_or_add_device(pcap_interface** list, const char* name, uint32_t flags,
                                   device_flag_function flag_function, const char* description, char* errbuf)
{
    pcap_interface* existing = find_device(*list, name);
    if (existing != nullptr)
        return existing;
    if (flag_function != nullptr && flag_function(name, &flags, errbuf) == -1)
        return nullptr;
    return add_device(list, name, flags, description, errbuf);
}

pcap_interface* find_or_add_device_by_kernel_flags(pcap_interface** list, const char* name, unsigned interface_flags,
                                                   device_flag_function flag_function, char* errbuf)
{
    uint32_t flags = 0;
    if (interface_flags & IFF_LOOPBACK)
        flags |= PCAP_IF_LOOPBACK;
    if (interface_flags & IFF_UP)
        flags |= PCAP_IF_UP;
    if (interface_flags & IFF_RUNNING)
        flags |= PCAP_IF_RUNNING;
    // Linux has no descriptions for its interfaces.
    return find_or_add_device(list, name, flags, flag_function, nullptr, errbuf);
}

static sockaddr* copy_sockaddr(const sockaddr* address, size_t length, bool* failed)
{
    if (address == nullptr || length == 0)
        return nullptr;
    sockaddr* copy = static_cast<sockaddr*>(malloc(length));
    if (copy == nullptr) {
        *failed = true;
        return nullptr;
    }
    memcpy(copy, address, length);
    return copy;
}

static void free_address(pcap_address* address)
{
    free(address->addr);
    free(address->netmask);
    free(address->broadaddr);
    free(address->dstaddr);
    free(address);
}

int append_device_address(pcap_interface* device, const sockaddr* address, size_t address_length,
                          const sockaddr* netmask, size_t netmask_length, const sockaddr* broadcast,
                          size_t broadcast_length, const sockaddr* destination, size_t destination_length, char* errbuf)
{
    pcap_address* record = static_cast<pcap_address*>(calloc(1, sizeof(pcap_address)));
    bool failed = record == nullptr;
    if (!failed) {
        record->addr = copy_sockaddr(address, address_length, &failed);
        record->netmask = copy_sockaddr(netmask, netmask_length, &failed);
        record->broadaddr = copy_sockaddr(broadcast, broadcast_length, &failed);
        record->dstaddr = copy_sockaddr(destination, destination_length, &failed);
    }
    if (failed) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        if (record != nullptr)
            free_address(record);
        return -1;
    }
    pcap_address** link = &device->addresses;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = record;
    return 0;
}

int add_device_address(pcap_interface** list, const char* name, unsigned interface_flags,
                       device_flag_function flag_function, const sockaddr* address, size_t address_length,
                       const sockaddr* netmask, size_t netmask_length, const sockaddr* broadcast,
                       size_t broadcast_length, const sockaddr* destination, size_t destination_length, char* errbuf)
{
    pcap_interface* device = find_or_add_device_by_kernel_flags(list, name, interface_flags, flag_function, errbuf);
    if (device == nullptr)
        return -1;
    if (address == nullptr)
        return 0;
    return append_device_address(device, address, address_length, netmask, netmask_length, broadcast, broadcast_length,
                                 destination, destination_length, errbuf);
}

size_t sockaddr_length_for_family(const sockaddr* address)
{
    switch (address->sa_family) {
    case AF_INET6:
        return 28;
    case AF_PACKET:
        return 20;
    default:
        return 16;
    }
}

// eth0:1 is an alias of eth0; a name whose part after the colon is not a
// number is a name of its own.
static void fold_alias(char* name)
{
    char* colon = strchr(name, ':');
    if (colon == nullptr)
        return;
    for (const char* p = colon + 1; *p != '\0'; ++p)
        if (!isdigit(static_cast<unsigned char>(*p)))
            return;
    *colon = '\0';
}

int add_getifaddrs_devices(pcap_interface** list, char* errbuf, device_usable_function usable,
                           device_flag_function flag_function)
{
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "getifaddrs");
        return -1;
    }
    int result = 0;
    for (ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
        char name[IFNAMSIZ * 4];
        snprintf(name, sizeof name, "%s", entry->ifa_name);
        fold_alias(name);
        if (usable != nullptr && !usable(name))
            continue;

        const sockaddr* address = entry->ifa_addr;
        size_t address_length = address != nullptr ? sockaddr_length_for_family(address) : 0;
        const sockaddr* netmask = address != nullptr ? entry->ifa_netmask : nullptr;
        size_t netmask_length = netmask != nullptr ? address_length : 0;
        const sockaddr* broadcast = nullptr;
        size_t broadcast_length = 0;
        const sockaddr* destination = nullptr;
        size_t destination_length = 0;
        if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr != nullptr) {
            broadcast = entry->ifa_broadaddr;
            broadcast_length = sockaddr_length_for_family(broadcast);
        }
        if ((entry->ifa_flags & IFF_POINTOPOINT) && entry->ifa_dstaddr != nullptr) {
            destination = entry->ifa_dstaddr;
            destination_length = sockaddr_length_for_family(destination);
        }
        if (add_device_address(list, name, entry->ifa_flags, flag_function, address, address_length, netmask,
                               netmask_length, broadcast, broadcast_length, destination, destination_length,
                               errbuf) == -1) {
            result = -1;
            break;
        }
    }
    freeifaddrs(all);
    return result;
}

int pcap_list_devices(pcap_interface** list, char* errbuf)
{
    pcap_interface* devices = nullptr;
    int result = linux_list_devices(&devices, errbuf);
    for (const capture_source* source = capture_source_table; result == 0 && source->create != nullptr; ++source)
        result = source->list_devices(&devices, errbuf);
    if (result == -1) {
        pcap_free_device_list(devices);
        *list = nullptr;
        return -1;
    }
    *list = devices;
    return 0;
}

void pcap_free_device_list(pcap_interface* list)
{
    while (list != nullptr) {
        pcap_interface* next = list->next;
        for (pcap_address* address = list->addresses; address != nullptr;) {
            pcap_address* next_address = address->next;
            free_address(address);
            address = next_address;
        }
        free(list->name);
        free(list->description);
        free(list);
        list = next;
    }
}

char* pcap_lookupdev(char* errbuf)
{
    static char name[17];
    if (pcap_init_was_called()) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE,
                 "pcap_lookupdev() is deprecated and is not supported in programs calling pcap_init()");
        return nullptr;
    }
    pcap_interface* devices = nullptr;
    if (pcap_list_devices(&devices, errbuf) == -1)
        return nullptr;
    char* result = nullptr;
    if (devices == nullptr || (devices->flags & PCAP_IF_LOOPBACK)) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "no suitable device found");
    } else {
        snprintf(name, sizeof name, "%s", devices->name);
        result = name;
    }
    pcap_free_device_list(devices);
    return result;
}

static uint32_t classful_netmask(uint32_t address)
{
    if ((address & 0x80000000) == 0)
        return 0xff000000;
    if ((address & 0xc0000000) == 0x80000000)
        return 0xffff0000;
    if ((address & 0xe0000000) == 0xc0000000)
        return 0xffffff00;
    return 0;
}

int pcap_device_net_mask(const char* device, uint32_t* network, uint32_t* netmask, char* errbuf)
{
    if (device == nullptr || strcmp(device, "any") == 0 || strstr(device, "usbmon") != nullptr) {
        *network = 0;
        *netmask = 0;
        return 0;
    }
    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "socket");
        return -1;
    }
    ifreq request = {};
    snprintf(request.ifr_name, sizeof request.ifr_name, "%.*s", IFNAMSIZ - 1, device);
    request.ifr_addr.sa_family = AF_INET;
    if (linux_interface_ioctl(descriptor, SIOCGIFADDR, &request) < 0) {
        if (errno == EADDRNOTAVAIL)
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: no IPv4 address assigned", device);
        else
            format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "SIOCGIFADDR: %s", device);
        close(descriptor);
        return -1;
    }
    uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(&request.ifr_addr)->sin_addr.s_addr);
    memset(&request, 0, sizeof request);
    snprintf(request.ifr_name, sizeof request.ifr_name, "%.*s", IFNAMSIZ - 1, device);
    if (linux_interface_ioctl(descriptor, SIOCGIFNETMASK, &request) < 0) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "SIOCGIFNETMASK: %s", device);
        close(descriptor);
        return -1;
    }
    close(descriptor);
    uint32_t mask = ntohl(reinterpret_cast<sockaddr_in*>(&request.ifr_netmask)->sin_addr.s_addr);
    if (mask == 0) {
        mask = classful_netmask(address);
        if (mask == 0) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "inet class for 0x%x unknown", address);
            return -1;
        }
    }
    *netmask = htonl(mask);
    *network = htonl(address & mask);
    return 0;
}
