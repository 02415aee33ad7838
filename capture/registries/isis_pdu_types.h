// IS-IS PDU types, from the list that also gives their names.
#pragma once

#include <cstdint>

enum isis_pdu_type_number : uint8_t {
#define ISIS_PDU_TYPE(identifier, number, name) isis_pdu_type_##identifier = (number),
#include "capture/registries/isis_pdu_types.def"
};
