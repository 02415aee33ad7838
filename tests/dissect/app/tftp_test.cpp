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
            {"one byte", from_hex("00"), "TFTP, length 1 [|tftp]"},
            {"read request", concat({from_hex("0001"), strings({"a", "octet"})}), "TFTP, length 10, RRQ \"a\" octet"},
            {"read request with options",
             concat({from_hex("0001"), strings({"f.bin", "octet", "blksize", "1428", "tsize", "0"})}),
             "TFTP, length 35, RRQ \"f.bin\" octet blksize 1428 tsize 0"},
            {"an empty option string takes no blank", concat({from_hex("0001"), strings({"a", "octet", "", "x"})}),
             "TFTP, length 13, RRQ \"a\" octet x"},
            {"write request ending after the file name", concat({from_hex("0002"), strings({"a"})}),
             "TFTP, length 4, WRQ \"a\" [|tftp]"},
            {"request without a file name", from_hex("0001"), "TFTP, length 2, RRQ [|tftp]"},
            {"file name without its NUL", concat({from_hex("0001"), text("ab")}), "TFTP, length 4, RRQ \"ab [|tftp]"},
            {"data", concat({from_hex("0003 0007"), text("xyz")}), "TFTP, length 7, DATA block 7"},
            {"acknowledgement", from_hex("0004 0100"), "TFTP, length 4, ACK block 256"},
            {"acknowledgement without its block", from_hex("0004 01"), "TFTP, length 3, ACK [|tftp]"},
            {"error", concat({from_hex("0005 0001"), strings({"x"})}), "TFTP, length 6, ERROR ENOTFOUND \"x\""},
            {"error code without a name", concat({from_hex("0005 000c"), strings({"x"})}),
             "TFTP, length 6, ERROR tftp-err-#12 \"x\""},
            {"error without a message", from_hex("0005 0000"), "TFTP, length 4, ERROR EUNDEF [|tftp]"},
            {"option acknowledgement", concat({from_hex("0006"), strings({"blksize", "1428"})}),
             "TFTP, length 15, OACK blksize 1428"},
            {"unknown opcode", from_hex("0009 0000"), "TFTP, length 4, tftp-#9"},
            {"string cut by the capture",
             concat({from_hex("0006"), strings({"blksize"})}),
             "TFTP, length 10, OACK blks [|tftp]",
             {},
             6},
        });
}
