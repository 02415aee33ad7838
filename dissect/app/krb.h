// What other files call of krb.cpp.
#pragma once

#include "dissect/core/span.h"

void kerberos_print(dissect_context* ctx, pdu_span pdu);
