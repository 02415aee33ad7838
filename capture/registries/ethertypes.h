// Ethertypes, from the list that also gives their names.
#pragma once

#include <cstdint>

enum ethertype_number : uint16_t {
#define ETHERTYPE(identifier, number, name, keyword) ethertype_##identifier = (number),
#define ETHERTYPE_UNNAMED(identifier, number) ethertype_##identifier = (number),
#include "capture/registries/ethertypes.def"
};
