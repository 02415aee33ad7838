// Stub entry points of the live capture sources and the device list, which
// are not built yet. Each real source replaces its stubs here.
#include "capture/handle.h"

pcap_t* linux_create(const char* device, char* errbuf)
{
    snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: live capture from network interfaces is not available yet", device);
    return nullptr;
}

pcap_t* usb_create(const char*, char*, int* claimed)
{
    *claimed = 0;
    return nullptr;
}

pcap_t* netfilter_create(const char*, char*, int* claimed)
{
    *claimed = 0;
    return nullptr;
}

int usb_list_devices(pcap_interface**, char*)
{
    return 0;
}

int netfilter_list_devices(pcap_interface**, char*)
{
    return 0;
}

int pcap_list_devices(pcap_interface** list, char* errbuf)
{
    *list = nullptr;
    snprintf(errbuf, PCAP_ERRBUF_SIZE, "the device list is not available yet");
    return -1;
}

void pcap_free_device_list(pcap_interface*) {}

int pcap_device_net_mask(const char* device, uint32_t* network, uint32_t* netmask, char* errbuf)
{
    *network = 0;
    *netmask = 0;
    snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: no IPv4 address assigned", device);
    return -1;
}
