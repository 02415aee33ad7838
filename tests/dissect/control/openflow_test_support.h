// Builders of OpenFlow messages and of the header lines the framing prints
// for them.
#pragma once

#include <cstdio>
#include <string>

#include "dissect/control/openflow.h"
#include "dissect/control/openflow_internal.h"
#include "dissect/core/span.h"
#include "tests/dissect/app/app_test_support.h"

namespace openflow_test
{

using frames::bytes;
using frames::from_hex;

inline bytes message(uint8_t version, uint8_t type, const bytes& body, uint32_t xid = 1)
{
    size_t length = 8 + body.size();
    bytes m = {version,
               type,
               static_cast<uint8_t>(length >> 8),
               static_cast<uint8_t>(length),
               static_cast<uint8_t>(xid >> 24),
               static_cast<uint8_t>(xid >> 16),
               static_cast<uint8_t>(xid >> 8),
               static_cast<uint8_t>(xid)};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

inline bytes of10(uint8_t type, const bytes& body, uint32_t xid = 1)
{
    return message(1, type, body, xid);
}
inline bytes of13(uint8_t type, const bytes& body, uint32_t xid = 1)
{
    return message(4, type, body, xid);
}

// The line the framing prints for a message: "\n\tversion ..., xid ...".
inline std::string header(const char* version, const char* type, unsigned length, uint32_t xid = 1)
{
    char text[160];
    snprintf(text, sizeof text, "\n\tversion %s, type %s, length %u, xid 0x%08x", version, type, length, xid);
    return text;
}
inline std::string head10(const char* type, unsigned length, uint32_t xid = 1)
{
    return ": OpenFlow" + header("1.0", type, length, xid);
}
inline std::string head13(const char* type, unsigned length, uint32_t xid = 1)
{
    return ": OpenFlow" + header("1.3", type, length, xid);
}

inline bytes zeros(size_t n)
{
    return bytes(n, 0);
}

inline void run(const std::vector<app_test::payload_case>& cases)
{
    app_test::run_in_segments(openflow_print, cases);
}

// Runs an inner printer as the framing would, under the protocol's name.
template <void (*printer)(dissect_context*, pdu_span)> void inner(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "openflow";
    printer(ctx, s);
}

} // namespace openflow_test
