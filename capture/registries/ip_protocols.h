// IP protocol numbers, from the list that also gives their names.
#pragma once

#include <cstdint>

enum ip_protocol_number : uint8_t {
#define IP_PROTOCOL(identifier, number, keyword, name) ip_protocol_##identifier = (number),
#define IP_PROTOCOL_UNNAMED(identifier, number, keyword) ip_protocol_##identifier = (number),
#define IP_PROTOCOL_KEYWORD(number, keyword)
#include "capture/registries/ip_protocols.def"
};
