// What other files call of lwapp.cpp.
#pragma once

#include "dissect/core/span.h"

void lwapp_control_print(dissect_context* ctx, pdu_span pdu, bool has_ap_identity);
void lwapp_data_print(dissect_context* ctx, pdu_span pdu);
