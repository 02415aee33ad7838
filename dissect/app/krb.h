// What other files call of krb.cpp.
#pragma once

#include "dissect/core/dissect.h"

void kerberos_print(dissect_context* ctx, const uint8_t* p);
