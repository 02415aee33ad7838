// LLC SAPs, from the list that also gives their names.
#pragma once

#include <cstdint>

enum llc_sap_number : uint8_t {
#define LLC_SAP(identifier, number, name, keyword) llc_sap_##identifier = (number),
#include "capture/registries/llc_saps.def"
};
