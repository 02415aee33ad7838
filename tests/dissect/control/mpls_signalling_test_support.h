// Pieces shared by the RSVP, LDP, LMP and LSP ping tests.
#pragma once

#include "tests/dissect/control/control_test_support.h"

namespace mpls_test
{

using frames::bytes;

using frames::be16;
using frames::be32;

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
