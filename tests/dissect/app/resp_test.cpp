#include "dissect/app/resp.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/unwind.h"
#include "tests/dissect/app/app_test_support.h"

using frames::bytes;
using frames::concat;
using frames::text;

namespace
{

// Arrays of one element nested `depth` deep around a simple string.
bytes nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "*1\r\n";
    return text(s + "+x\r\n");
}

} // namespace

TEST(resp, items)
{
    app_test::run(resp_print,
                  {
                      {"array of two bulk strings", text("*2\r\n$3\r\nGET\r\n$3\r\nkey\r\n"), ": RESP \"GET\" \"key\""},
                      {"simple string and integer", text("+OK\r\n:1000\r\n"), ": RESP \"OK\" \"1000\""},
                      {"error", text("-ERR unknown command\r\n"), ": RESP \"ERR unknown command\""},
                      {"simple string without its CR LF", text("+OK"), ": RESP [|resp]"},
                      {"inline command", text("PING\r\n"), ": RESP \"PING\""},
                      {"inline command after empty lines, then a lone LF", text("\r\n\r\nPING\n+OK\r\n"),
                       ": RESP \"PING\" \"OK\""},
                      {"inline command without a line end", text("PING"), ": RESP [|resp]"},
                      {"bytes made visible", text("+a\tb\x81\r\n"), ": RESP \"a^IbM-^A\""},
                      {"empty segment", {}, ": RESP"},
                  });
}

TEST(resp, lengths)
{
    app_test::run(resp_print,
                  {
                      {"bulk string -1", text("$-1\r\n"), ": RESP null"},
                      {"bulk string -2", text("$-2\r\n"), ": RESP length negative and not -1"},
                      {"bulk string 2147483647 is a length", text("$2147483647\r\nab\r\n"), ": RESP [|resp]"},
                      {"bulk string 2147483648", text("$2147483648\r\n"), ": RESP length too large"},
                      {"bulk string far beyond 32 bits", text("$99999999999999999999\r\n+OK\r\n"),
                       ": RESP length too large \"OK\""},
                      {"negative and too large", text("$-99999999999\r\n"), ": RESP length negative and not -1"},
                      {"bulk string 0", text("$0\r\n\r\n"), ": RESP empty"},
                      {"array 0", text("*0\r\n"), ": RESP empty"},
                      {"array -1", text("*-1\r\n"), ": RESP null"},
                      {"array too large", text("*3000000000\r\n"), ": RESP length too large"},
                      {"length followed by x", text("$3x+OK\r\n"), ": RESP invalid \"OK\""},
                      {"CR not followed by LF", text("$3\rx+OK\r\n"), ": RESP invalid \"OK\""},
                      {"no digits: the stop is after the CR, so the LF leads an inline item", text("$\r\n+OK\r\n"),
                       ": RESP invalid \"+OK\""},
                      {"length line cut after its CR", text("$3\r"), ": RESP [|resp]"},
                      {"length line cut", text("$12"), ": RESP [|resp]"},
                      {"bulk string longer than the data", text("$10\r\nabc\r\n"), ": RESP [|resp]"},
                      {"bytes before the CR LF of a bulk string are skipped", text("$3\r\nabcxyz\r\n+OK\r\n"),
                       ": RESP \"abc\" \"OK\""},
                      {"bulk string without its CR LF", text("$3\r\nabc"), ": RESP \"abc\" [|resp]"},
                      {"bulk string cut by the capture", text("$3\r\nabc\r\n"), ": RESP [|resp]", {}, 6},
                      {"capture ending between two items", text("+OK\r\n+b\r\n"), ": RESP \"OK\" [|resp]", {}, 5},
                      {"capture ending inside an inline command's line ends",
                       text("PING\r\n+b\r\n"),
                       ": RESP \"PING\" [|resp]",
                       {},
                       5},
                      {"segment ending after an item's type byte", text("+OK\r\n$"), ": RESP \"OK\" [|resp]"},
                      {"array short of elements", text("*3\r\n+a\r\n+b\r\n"), ": RESP \"a\" \"b\" [|resp]"},
                  });
}

TEST(resp, nesting)
{
    // The segment's own bytes would allow a depth of a quarter of its length;
    // the nesting guard stops the walk at its limit.
    app_test::run(resp_print, {
                                  {"nested arrays within the limit", nested(maximum_nesting_depth), ": RESP \"x\""},
                                  {"one level beyond the limit", nested(maximum_nesting_depth + 1), ": RESP [|resp]"},
                                  {"thousands of levels", nested(5000), ": RESP [|resp]"},
                                  {"arrays side by side", text("*1\r\n+a\r\n*1\r\n*1\r\n+b\r\n"), ": RESP \"a\" \"b\""},
                              });
}

TEST(resp, over_tcp)
{
    const bytes get = text("*2\r\n$3\r\nGET\r\n$3\r\nkey\r\n");
    dissect_test::run_cases({
        {"port 6379",
         {frames::ethernet({},
                           frames::ipv4({.protocol = 6}, frames::tcp({.destination_port = 6379, .flags = 0x18}, get)))},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.6379: Flags [P.], seq 1:23, ack 0, win 65535, length 22: RESP \"GET\" "
         "\"key\"\n"},
        {"-T resp",
         {frames::ethernet({},
                           frames::ipv4({.protocol = 6}, frames::tcp({.destination_port = 7000, .flags = 0x18}, get)))},
         {.packet_type = PT_RESP},
         "IP 192.0.2.1.1024 > 192.0.2.2.7000: Flags [P.], seq 1:23, ack 0, win 65535, length 22: RESP \"GET\" "
         "\"key\"\n"},
    });
}
