#include "dissect/control/dtp.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using control_test::cisco_tlv;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

bytes dtp(const std::vector<bytes>& tlvs)
{
    bytes out = {1};
    for (const bytes& t : tlvs)
        out = concat({out, t});
    return out;
}

std::string head(size_t length)
{
    return "DTPv1, length " + std::to_string(length);
}

const bytes domain = cisco_tlv(1, concat({text("lab"), {0, 0}}));
const bytes status = cisco_tlv(2, {0x03});
const bytes type = cisco_tlv(3, {0xa5});
const bytes neighbour = cisco_tlv(4, frames::mac_address("00:11:22:33:44:55"));
const bytes message = dtp({domain, status, type, neighbour});
const std::string message_text = "\n\tDomain (0x0001) TLV, length 9, lab\n\tStatus (0x0002) TLV, length 5, 0x3"
                                 "\n\tDTP type (0x0003) TLV, length 5, 0xa5"
                                 "\n\tNeighbor (0x0004) TLV, length 10, 00:11:22:33:44:55";

} // namespace

TEST(dtp, messages)
{
    run(dtp_print, {
                       {"by default", message, head(message.size())},
                       {"by default nothing past the version is read", message, head(message.size()), {}, 1},
                       {"every TLV", message, head(message.size()) + message_text, verbosity(1)},
                       {"an unknown TLV", dtp({cisco_tlv(9, {1, 2})}), head(7) + "\n\tUnknown (0x0009) TLV, length 6",
                        verbosity(1)},
                       {"type 0 ends the walk", dtp({status, cisco_tlv(0, {}, 0), status}),
                        head(15) + "\n\tStatus (0x0002) TLV, length 5, 0x3", verbosity(1)},
                       {"zero length", {1}, "[zero packet length] (invalid)", {}, {}, 0},
                       {"three bytes after a TLV", dtp({status, from_hex("000100")}),
                        head(9) + "\n\tStatus (0x0002) TLV, length 5, 0x3[3 bytes remaining] (invalid)", verbosity(1)},
                       {"a status of 2 bytes", dtp({cisco_tlv(2, {3, 0})}),
                        head(7) + "\n\tStatus (0x0002) TLV, length 6 (invalid)", verbosity(1)},
                       {"a neighbour of 5 bytes", dtp({cisco_tlv(4, {1, 2, 3, 4, 5})}),
                        head(10) + "\n\tNeighbor (0x0004) TLV, length 9 (invalid)", verbosity(1)},
                       {"a TLV length of 3", dtp({cisco_tlv(1, {}, 3)}),
                        head(5) + "\n\tDomain (0x0001) TLV, length 3[TLV length 3] (invalid)", verbosity(1)},
                       {"a TLV longer than the frame", dtp({cisco_tlv(1, text("ab"), 8)}),
                        head(7) + "\n\tDomain (0x0001) TLV, length 8[TLV length 8] (invalid)", verbosity(1)},
                       {"an invalid TLV whose rest is not captured", dtp({cisco_tlv(2, {3, 0})}),
                        head(7) + "\n\tStatus (0x0002) TLV, length 6 (invalid) [|dtp]", verbosity(1), 6},
                       {"a neighbour past the capture", message,
                        head(message.size()) +
                            "\n\tDomain (0x0001) TLV, length 9, lab\n\tStatus (0x0002) TLV, length 5, 0x3"
                            "\n\tDTP type (0x0003) TLV, length 5, 0xa5\n\tNeighbor (0x0004) TLV, length 10 [|dtp]",
                        verbosity(1), 29},
                   });
}

TEST(dtp, reached_from_snap)
{
    const bytes frame = control_test::cisco_snap_frame(0x2004, message);
    run_cases({{"Cisco SNAP", {frame}, {.verbose = 1}, head(message.size()) + message_text + "\n"}});
}

TEST(dtp, every_cut_is_marked)
{
    control_test::expect_cuts_marked(dtp_print, dtp({domain, status, type, neighbour, cisco_tlv(9, {1})}), " [|dtp]");
}
