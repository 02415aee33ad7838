// The device list as the driver uses it: -D, the default device, devices by
// number and the -f network.
#include "dissect/core/value_names.h"
#include "driver/driver.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr value_name interface_flag_names[] = {
    {PCAP_IF_UP, "Up"}, {PCAP_IF_RUNNING, "Running"}, {PCAP_IF_LOOPBACK, "Loopback"}, {PCAP_IF_WIRELESS, "Wireless"},
    {0, nullptr},
};

const char* connection_status_text(uint32_t flags)
{
    bool wireless = (flags & PCAP_IF_WIRELESS) != 0;
    switch (flags & PCAP_IF_CONNECTION_STATUS) {
    case PCAP_IF_CONNECTION_STATUS_UNKNOWN:
        return wireless ? ", Association status unknown" : ", Connection status unknown";
    case PCAP_IF_CONNECTION_STATUS_CONNECTED:
        return wireless ? ", Associated" : ", Connected";
    case PCAP_IF_CONNECTION_STATUS_DISCONNECTED:
        return wireless ? ", Not associated" : ", Disconnected";
    default:
        return "";
    }
}

pcap_interface* device_list_or_fatal()
{
    pcap_interface* devices = nullptr;
    if (pcap_list_devices(&devices, choices.errbuf) == -1)
        fatal_error("%s", choices.errbuf);
    return devices;
}

char* copy_name_or_fatal(const char* name)
{
    char* copy = strdup(name);
    if (copy == nullptr)
        fatal_error("strdup: %s", pcap_errno_text(errno));
    return copy;
}

} // namespace

void print_interface_line(FILE* stream, int number, const pcap_interface* device)
{
    fprintf(stream, "%d.%s", number, device->name);
    if (device->description != nullptr)
        fprintf(stream, " (%s)", device->description);
    if (device->flags != 0) {
        fprintf(stream, " [%s", flag_names_string(interface_flag_names, "none", device->flags));
        fprintf(stream, "%s]", connection_status_text(device->flags));
    }
    fputc('\n', stream);
}

void list_interfaces_and_exit()
{
    pcap_interface* devices = device_list_or_fatal();
    int number = 1;
    for (pcap_interface* device = devices; device != nullptr; device = device->next, ++number)
        print_interface_line(stdout, number, device);
    pcap_free_device_list(devices);
    exit_program(0);
}

char* default_device_name()
{
    pcap_interface* devices = device_list_or_fatal();
    if (devices == nullptr)
        fatal_error("no interfaces available for capture");
    char* name = copy_name_or_fatal(devices->name);
    pcap_free_device_list(devices);
    return name;
}

char* find_interface_by_number(const char*, long number)
{
    pcap_interface* devices = device_list_or_fatal();
    pcap_interface* device = devices;
    long steps = 0;
    while (device != nullptr && steps < number - 1) {
        device = device->next;
        ++steps;
    }
    if (device == nullptr) {
        pcap_free_device_list(devices);
        fatal_error("Invalid adapter index %ld: only %ld interfaces found", number, steps);
    }
    char* name = copy_name_or_fatal(device->name);
    pcap_free_device_list(devices);
    return name;
}

void lookup_local_network(const char* device)
{
    if (pcap_device_net_mask(device, &choices.localnet, &choices.netmask, choices.errbuf) < 0)
        print_warning("foreign (-f) flag used but: %s", choices.errbuf);
}
