// What other files call of eap.cpp.
#pragma once

#include "dissect/core/span.h"

void eapol_print(dissect_context* ctx, pdu_span pdu);
void eap_print(dissect_context* ctx, pdu_span pdu);
