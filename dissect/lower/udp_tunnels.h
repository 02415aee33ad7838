// What other files call of udp_tunnels.cpp.
#pragma once

#include "dissect/core/dissect.h"

void bcm_li_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void geneve_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void otv_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void vxlan_gpe_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void vxlan_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
