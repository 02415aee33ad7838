// What other files call of text_protocols.cpp.
#pragma once

#include "dissect/core/span.h"

void beep_print(dissect_context* ctx, pdu_span message);
void ftp_print(dissect_context* ctx, pdu_span message);
void http_print(dissect_context* ctx, pdu_span message);
void rtsp_print(dissect_context* ctx, pdu_span message);
void sip_print(dissect_context* ctx, pdu_span message);
void smtp_print(dissect_context* ctx, pdu_span message);
void ssh_print(dissect_context* ctx, pdu_span message);
void whois_print(dissect_context* ctx, pdu_span message);
