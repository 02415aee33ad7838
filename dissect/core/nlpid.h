// What other files call of nlpid.cpp.
#pragma once

#include "dissect/core/dissect.h"

// The OSI NLPID demultiplexer, from the NLPID byte on.
void isoclns_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
// ", " before an OSI printer's first text when no link header was printed.
inline const char* osi_link_prefix(const dissect_context* ctx)
{
    return ctx->options.print_link_header ? "" : ", ";
}
