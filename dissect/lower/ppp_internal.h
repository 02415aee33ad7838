// What the PPP printers share among themselves: the protocol-number names,
// the payload demultiplexer and the control-protocol and authentication
// printers it hands packets to.
#pragma once

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

extern const value_name ppp_protocol_names[];

void ppp_protocol_print(dissect_context* ctx, uint32_t protocol, pdu_span payload);
// A frame still in its HDLC byte stuffing: what is captured of it from its
// start is un-escaped and printed.
void ppp_hdlc(dissect_context* ctx, pdu_span frame);
void mlppp_print(dissect_context* ctx, pdu_span fragment);
void bap_print(dissect_context* ctx, pdu_span packet);

void ppp_control_print(dissect_context* ctx, uint32_t protocol, pdu_span packet);
void chap_print(dissect_context* ctx, pdu_span packet);
void pap_print(dissect_context* ctx, pdu_span packet);

// Configuration-option printers: the option's length when the walk may go
// on, 0 to end it. `options` starts at the option and holds what is left of
// the options; the bound is the control packet's encoded length.
uint32_t lcp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
uint32_t ipcp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
uint32_t ip6cp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
uint32_t ccp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
uint32_t bacp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound);
