// Stub entry points of the live capture sources not built yet. Each real
// source replaces its stubs here.
#include "capture/handle.h"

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
