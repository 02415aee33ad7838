// Building the device list: the pieces each capture source's list function
// uses to add its devices and their addresses.
#pragma once

#include "capture/pcap.h"

#include <sys/socket.h>

// Adds what the platform knows of a device (wireless, connection status).
using device_flag_function = int (*)(const char* name, uint32_t* flags, char* errbuf);
using device_usable_function = bool (*)(const char* name);

uint32_t device_merit_key(const pcap_interface* device);
pcap_interface* add_device(pcap_interface** list, const char* name, uint32_t flags, const char* description,
                           char* errbuf);
pcap_interface* add_any_device(pcap_interface** list, char* errbuf);
pcap_interface* find_device(pcap_interface* list, const char* name);
pcap_interface* find_or_add_device(pcap_interface** list, const char* name, uint32_t flags,
                                   device_flag_function flag_function, const char* description, char* errbuf);
pcap_interface* find_or_add_device_by_kernel_flags(pcap_interface** list, const char* name, unsigned interface_flags,
                                                   device_flag_function flag_function, char* errbuf);
int add_device_address(pcap_interface** list, const char* name, unsigned interface_flags,
                       device_flag_function flag_function, const sockaddr* address, size_t address_length,
                       const sockaddr* netmask, size_t netmask_length, const sockaddr* broadcast,
                       size_t broadcast_length, const sockaddr* destination, size_t destination_length, char* errbuf);
int append_device_address(pcap_interface* device, const sockaddr* address, size_t address_length,
                          const sockaddr* netmask, size_t netmask_length, const sockaddr* broadcast,
                          size_t broadcast_length, const sockaddr* destination, size_t destination_length,
                          char* errbuf);
size_t sockaddr_length_for_family(const sockaddr* address);
int add_getifaddrs_devices(pcap_interface** list, char* errbuf, device_usable_function usable,
                           device_flag_function flag_function);
// Deprecated single-device query; refused once pcap_init has been called.
// The name is in one static buffer.
char* pcap_lookupdev(char* errbuf);
