// DNS pieces shared between the message printer, the record printer and the
// other resolver protocols that name record types and classes.
#pragma once

#include "dissect/core/dissect.h"

extern const value_name dns_type_names[];
extern const value_name dns_class_names[];

// The position after the encoded name at p, or null; prints nothing and
// never unwinds.
const uint8_t* dns_name_skip(dissect_context* ctx, const uint8_t* p);

// One resource record. Returns the position after its data, the snapshot end
// when its fixed part is not captured, or null when it is cut or a name fails.
const uint8_t* dns_rr_print(dissect_context* ctx, const uint8_t* p, const uint8_t* msg, int is_mdns);

// p + n, or the snapshot end when that lies beyond it: positions past the
// capture all mean the same and are never formed.
inline const uint8_t* dns_step(dissect_context* ctx, const uint8_t* p, size_t n)
{
    return field_available(ctx, p, n) ? p + n : ctx->snapshot_end;
}
