// What other files call of bfd.cpp.
#pragma once

#include "dissect/core/dissect.h"

void bfd_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t destination_port);
