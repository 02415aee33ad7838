// The 802.11 frame printer and the pieces its management-body and
// radio-header printers share.
#pragma once

#include "dissect/core/span.h"

uint32_t ieee802_11_print(dissect_context* ctx, pdu_span frame, int pad, uint32_t fcs_length);
uint32_t ieee802_11_header_length(dissect_context* ctx, uint16_t fc);
// These read a header the frame printer has taken whole (and, for the mesh
// control, its first byte): they load from it.
uint32_t ieee802_11_mesh_header_length(const uint8_t* p);
void ieee802_11_header_print(dissect_context* ctx, uint16_t fc, const uint8_t* p, uint32_t header_length,
                             uint32_t mesh_length);
bool ieee802_11_ctrl_body_print(dissect_context* ctx, uint16_t fc, const uint8_t* p);
// The IV that opens a protected frame's body.
constexpr uint32_t ieee802_11_iv_length = 4;
// Prints the IV; 0 when it is not captured, -1 when the body is too short.
int ieee802_11_iv_print(dissect_context* ctx, pdu_span body);
// 1 when printed whole, 0 when cut, -1 when an element's length is wrong.
int ieee802_11_mgmt_body_print(dissect_context* ctx, uint16_t fc, const uint8_t* source, const uint8_t* p,
                               uint32_t length);

uint32_t ieee802_11_radio_print(dissect_context* ctx, pdu_span frame);
uint32_t ieee802_11_radio_avs_print(dissect_context* ctx, pdu_span frame);

// Frame control word.
constexpr uint32_t ieee802_11_fc_type(uint16_t fc)
{
    return (fc >> 2) & 3;
}
constexpr uint32_t ieee802_11_fc_subtype(uint16_t fc)
{
    return (fc >> 4) & 0xf;
}
constexpr uint16_t ieee802_11_fc_protected = 0x4000;
