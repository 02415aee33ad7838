// Pieces shared by the RSVP, LDP, LMP and LSP ping tests.
#pragma once

#include "tests/dissect/control/control_test_support.h"

namespace mpls_test {

using frames::bytes;

inline bytes be16(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

inline bytes be32(uint32_t v)
{
    return frames::concat({be16(v >> 16), be16(v)});
}

} // namespace mpls_test

using app_test::run;
using app_test::verbosity;
using control_test::hex_lines;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv4_address;
using mpls_test::be16;
using mpls_test::be32;
