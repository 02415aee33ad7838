// What the PPP printers share among themselves: the protocol-number names,
// the payload demultiplexer and the control-protocol and authentication
// printers it hands packets to.
#pragma once

#include "dissect/core/dissect.h"

extern const value_name ppp_protocol_names[];

void ppp_protocol_print(dissect_context* ctx, uint32_t protocol, const uint8_t* p, uint32_t length);
void ppp_hdlc(dissect_context* ctx, const uint8_t* p, uint32_t length);
void mlppp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void bap_print(dissect_context* ctx, const uint8_t* p, uint32_t length);

void ppp_control_print(dissect_context* ctx, uint32_t protocol, const uint8_t* p, uint32_t length);
void chap_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void pap_print(dissect_context* ctx, const uint8_t* p, uint32_t length);

// Configuration-option printers: the option's length when the walk may go
// on, 0 to end it. `options` starts at the option and holds what is left of
// the options; the bound is the control packet's encoded length.
uint32_t lcp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
uint32_t ipcp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
uint32_t ip6cp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
uint32_t ccp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
uint32_t bacp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
