// What other files call of text_protocols.cpp.
#pragma once

#include "dissect/core/dissect.h"

void beep_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void ftp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void http_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void rtsp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void sip_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void smtp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void ssh_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void whois_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
