// ARP hardware types, from the list that also gives their names.
#pragma once

#include <cstdint>

enum arp_hardware_number : uint16_t {
#define ARP_HARDWARE(identifier, number, name) arp_hardware_##identifier = (number),
#define ARP_HARDWARE_UNNAMED(identifier, number) arp_hardware_##identifier = (number),
#include "capture/registries/arp_hardware_types.def"
};
