// AppleTalk address text and its names file, shared with the tests that point
// the file elsewhere and start with an empty cache.
#pragma once

#include <cstdint>

#include "dissect/core/context.h"

// The names file read at the first address look-up unless -n.
extern const char* atalk_names_path;

// "net.node" text, or the names file's name for it; owned by the cache.
const char* ataddr_string(dissect_context* ctx, uint16_t network, uint8_t node);

// Empties the cache and arranges for the names file to be read again. Texts
// handed out earlier stay allocated.
void reset_atalk_names();
