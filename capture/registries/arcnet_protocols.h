// ARCnet protocol ids, from the list that also gives their names.
#pragma once

#include <cstdint>

enum arcnet_protocol_number : uint8_t {
#define ARCNET_PROTOCOL(identifier, number, name) arcnet_protocol_##identifier = (number),
#include "capture/registries/arcnet_protocols.def"
};
