// Organizationally unique identifiers, from the list that also gives their
// names.
#pragma once

#include <cstdint>

enum oui_number : uint32_t {
#define OUI(identifier, number, name) oui_##identifier = (number),
#include "capture/registries/ouis.def"
};
