// What other files call of eap.cpp.
#pragma once

#include "dissect/core/dissect.h"

void eapol_print(dissect_context* ctx, const uint8_t* p);
void eap_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
