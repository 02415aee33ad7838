// What other files call of juniper.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t juniper_atm1_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_atm2_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_chdlc_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_es_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_ether_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_frelay_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_ggsn_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_mfr_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_mlfr_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_mlppp_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_monitor_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_ppp_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_pppoe_atm_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_pppoe_link_print(dissect_context* ctx, pdu_span frame);
uint32_t juniper_services_link_print(dissect_context* ctx, pdu_span frame);
