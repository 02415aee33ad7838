// The BSDs' address families, from the list that also gives their names.
#pragma once

#include <cstdint>

enum bsd_address_family_number : uint8_t {
#define BSD_ADDRESS_FAMILY(identifier, number, name) bsd_address_family_##identifier = (number),
#include "capture/registries/bsd_address_families.def"
};
