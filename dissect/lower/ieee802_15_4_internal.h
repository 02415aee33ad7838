// Shared pieces of the IEEE 802.15.4 printers: the frame printer, its header
// field printers, and the information element and command printers.
#pragma once

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// The frame ends its span, check sequence and all.
uint32_t ieee802_15_4_print(dissect_context* ctx, pdu_span frame);
// A short address (2 bytes), an extended one (8) or none, by the span's length.
void ieee802_15_4_address_print(dissect_context* ctx, pdu_span address);
void ieee802_15_4_superframe_spec_print(dissect_context* ctx, uint16_t value);
// The walkers below move the span past what they decoded; false after an
// error message.
bool ieee802_15_4_pending_list_print(dissect_context* ctx, pdu_span* s);

bool ieee802_15_4_header_ies_print(dissect_context* ctx, pdu_span* s, bool* payload_ies);
// Moves past a body it decodes; one it only dumps is left in the span.
bool ieee802_15_4_command_body_print(dissect_context* ctx, uint8_t command, pdu_span* s);
bool ieee802_15_4_payload_ies_print(dissect_context* ctx, pdu_span* s);
extern const value_name ieee802_15_4_command_names[];
// The check values over the bytes a frame's check sequence covers.
uint16_t ieee802_15_4_fcs16(dissect_context* ctx, pdu_span covered);
uint32_t ieee802_15_4_fcs32(dissect_context* ctx, pdu_span covered);
bool ieee802_15_4_security_header_print(dissect_context* ctx, pdu_span* s, uint8_t* level);
bool ieee802_15_4_gts_fields_print(dissect_context* ctx, pdu_span* s);
int ieee802_15_4_standard_frame_print(dissect_context* ctx, pdu_span frame, uint16_t fc);
int ieee802_15_4_multipurpose_frame_print(dissect_context* ctx, pdu_span frame, uint16_t fc);
int ieee802_15_4_fragment_frame_print(dissect_context* ctx, pdu_span frame, uint16_t fc);
void ieee802_15_4_header_ie_body_print(dissect_context* ctx, pdu_span body, uint32_t id);
void ieee802_15_4_mlme_ies_print(dissect_context* ctx, pdu_span s);
void ieee802_15_4_mlme_sub_ie_body_print(dissect_context* ctx, pdu_span body, uint32_t sub_id);
void ieee802_15_4_mpx_body_print(dissect_context* ctx, pdu_span s);
// The 8 bytes at p are captured.
void zep_timestamp_print(dissect_context* ctx, const uint8_t* p);
// Each byte with the format, "%02x " unless told otherwise.
void ieee802_15_4_bytes_print(dissect_context* ctx, pdu_span bytes, const char* format = "%02x ");
