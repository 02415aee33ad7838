#include "dissect/app/tftp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

bytes strings(const std::vector<std::string>& parts)
{
    bytes out;
    for (const std::string& s : parts) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    return out;
}

} // namespace

TEST(tftp, packets)
{
    app_test::run(
        tftp_print,
        {
            {"one byte", from_hex("00"), "TFTP, length 1 (invalid)"},
            {"opcode cut by the capture", from_hex("0001"), "TFTP, length 2 [|tftp]", {}, 1},
            {"read request", concat({from_hex("0001"), strings({"a", "octet"})}), "TFTP, length 10, RRQ \"a\" octet"},
            {"read request with options",
             concat({from_hex("0001"), strings({"f.bin", "octet", "blksize", "1428", "tsize", "0"})}),
             "TFTP, length 35, RRQ \"f.bin\" octet blksize 1428 tsize 0"},
            {"an empty option string takes no blank", concat({from_hex("0001"), strings({"a", "octet", "", "x"})}),
             "TFTP, length 13, RRQ \"a\" octet x"},
            {"write request ending after the file name", concat({from_hex("0002"), strings({"a"})}),
             "TFTP, length 4, WRQ \"a\" (invalid)"},
            {"request without a file name", from_hex("0001"), "TFTP, length 2, RRQ (invalid)"},
            {"file name without its NUL", concat({from_hex("0001"), text("ab")}), "TFTP, length 4, RRQ \"ab (invalid)"},
            {"file name cut by the capture",
             concat({from_hex("0001"), strings({"ab", "octet"})}),
             "TFTP, length 11, RRQ \"ab [|tftp]",
             {},
             4},
            {"data", concat({from_hex("0003 0007"), text("xyz")}), "TFTP, length 7, DATA block 7"},
            {"acknowledgement", from_hex("0004 0100"), "TFTP, length 4, ACK block 256"},
            {"acknowledgement without its block", from_hex("0004 01"), "TFTP, length 3, ACK (invalid)"},
            {"block cut by the capture", from_hex("0004 0100"), "TFTP, length 4, ACK [|tftp]", {}, 3},
            {"error", concat({from_hex("0005 0001"), strings({"x"})}), "TFTP, length 6, ERROR ENOTFOUND \"x\""},
            {"error code without a name", concat({from_hex("0005 000c"), strings({"x"})}),
             "TFTP, length 6, ERROR tftp-err-#12 \"x\""},
            {"error without a message", from_hex("0005 0000"), "TFTP, length 4, ERROR EUNDEF (invalid)"},
            {"option acknowledgement", concat({from_hex("0006"), strings({"blksize", "1428"})}),
             "TFTP, length 15, OACK blksize 1428"},
            {"unknown opcode", from_hex("0009 0000"), "TFTP, length 4, tftp-#9"},
            {"an option with no NUL", concat({from_hex("0006"), strings({"blksize"}), text("14")}),
             "TFTP, length 12, OACK blksize 14 (invalid)"},
            {"string cut by the capture",
             concat({from_hex("0006"), strings({"blksize"})}),
             "TFTP, length 10, OACK blks [|tftp]",
             {},
             6},
        });
}

TEST(tftp, port_reaches_the_printer)
{
    const bytes oack = concat({from_hex("0006"), strings({"blksize"}), text("14")});
    const std::string udp = "IP 192.0.2.1.1024 > 192.0.2.2.69: ";
    dissect_test::run_cases({
        {"an option with no NUL",
         {frames::ethernet({}, frames::ipv4({}, frames::udp({.destination_port = 69}, oack)))},
         {},
         udp + "TFTP, length 12, OACK blksize 14 (invalid)\n"},
        {"an option cut by the capture",
         {.data = frames::ethernet({}, frames::ipv4({}, frames::udp({.destination_port = 69}, oack))),
          .captured_length = 42 + 11},
         {},
         udp + "TFTP, length 12, OACK blksize 1 [|tftp]\n"},
        {"a datagram ending inside an option",
         {app_test::short_datagram_frame(1024, 69, concat({from_hex("0006"), strings({"blksize", "1428"})}), 11)},
         {},
         udp + "TFTP, length 11, OACK blksize 1 (invalid)\n"},
        {"a first IPv4 fragment ending inside an option",
         {frames::udp_first_fragment({.destination_port = 69}, oack, 11)},
         {},
         udp + "TFTP, length 12, OACK blksize 1 [|tftp]\n"},
        {"a first IPv6 fragment ending inside an option",
         {frames::udp_first_fragment({.destination_port = 69}, oack, 11, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|19) 1024 > 69: TFTP, length 12, OACK blksize 1 [|tftp]\n"},
    });
}
