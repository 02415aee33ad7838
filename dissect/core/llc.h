// What other files call of llc.cpp.
#pragma once

#include "dissect/core/dissect.h"

int32_t llc_print(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
                  const link_address_ref* destination);
// llc_print for link printers: what it does not decode goes to the default
// printer (unless suppressed); the answer is the LLC/SNAP header size.
uint32_t llc_print_or_dump(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
                           const link_address_ref* destination);
int snap_print(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
               const link_address_ref* destination, uint32_t bridge_pad);
const value_name* snap_pid_table_for_oui(uint32_t oui);
