// The ipnet header's address families, from the list that also gives their
// names.
#pragma once

#include <cstdint>

enum ipnet_family_number : uint8_t {
#define IPNET_FAMILY(identifier, number, name) ipnet_family_##identifier = (number),
#include "capture/registries/ipnet_families.def"
};
