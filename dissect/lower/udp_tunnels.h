// What other files call of udp_tunnels.cpp.
#pragma once

#include "dissect/core/span.h"

void bcm_li_print(dissect_context* ctx, pdu_span pdu);
void geneve_print(dissect_context* ctx, pdu_span pdu);
void otv_print(dissect_context* ctx, pdu_span pdu);
void vxlan_gpe_print(dissect_context* ctx, pdu_span pdu);
void vxlan_print(dissect_context* ctx, pdu_span pdu);
