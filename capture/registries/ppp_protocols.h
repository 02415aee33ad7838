// PPP protocol numbers, from the list that also gives their names.
#pragma once

#include <cstdint>

enum ppp_protocol_number : uint16_t {
#define PPP_PROTOCOL(identifier, number, name) ppp_protocol_##identifier = (number),
#include "capture/registries/ppp_protocols.def"
};
