// What other files call of rpki_rtr.cpp.
#pragma once

#include "dissect/core/span.h"

void rpki_rtr_print(dissect_context* ctx, pdu_span pdu);
uint32_t rpki_rtr_one_pdu_print(dissect_context* ctx, pdu_span segment, bool recurse, uint32_t indent);
// A newline and the indent as tabs and blanks, in the caller's buffer; empty
// when it does not fit.
constexpr size_t rpki_rtr_indent_text_size = 21;
const char* rpki_rtr_indent_string(char (&buffer)[rpki_rtr_indent_text_size], uint32_t indent);
