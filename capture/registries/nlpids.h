// NLPIDs, from the list that also gives their names.
#pragma once

#include <cstdint>

enum nlpid_number : uint8_t {
#define NLPID(identifier, number, name) nlpid_##identifier = (number),
#include "capture/registries/nlpids.def"
};
