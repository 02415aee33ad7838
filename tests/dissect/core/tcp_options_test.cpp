#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/core/tcp.h"
#include "tests/dissect/core/transport_fixture.h"

using dissect_test::runner;
using frames::bytes;
using transport_test::carrier;

namespace
{

struct option_case {
    const char* what;
    const char* options;  // hex, padded with zero bytes (eol) to a multiple of 4
    std::string expected; // the text after the window
    std::optional<size_t> captured = {};
};

void run_option_cases(const std::vector<option_case>& cases)
{
    // A bare SYN: no connection entry, so SACK edges print as they are.
    const std::string head = "192.0.2.1.1024 > 192.0.2.2.9000: Flags [S], seq 1, win 65535";
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r;
        carrier ip{.captured = c.captured};
        bytes segment = frames::tcp({.destination_port = 9000, .options = frames::from_hex(c.options)}, {});
        std::string text = transport_test::run(
            r, ip, 6, segment, [](dissect_context* ctx, const uint8_t* p, uint32_t length, const ip_carrier& ip) {
                tcp_print(ctx, {p, length}, ip);
            });
        EXPECT_EQ(text, head + c.expected);
    }
}

} // namespace

TEST(tcp_options, renderings)
{
    run_option_cases({
        {"a SYN's usual list", "020405b4 0402 080a0000000100000000 01 030307",
         ", options [mss 1460,sackOK,TS val 1 ecr 0,nop,wscale 7], length 0"},
        {"nop, nop, TS", "0101 080a 00000064 000000c8", ", options [nop,nop,TS val 100 ecr 200], length 0"},
        {"eol ends the walk", "00 0201 00", ", options [eol], length 0"},
        {"two SACK blocks", "0512 00000001 00000002 00000003 00000004", ", options [sack 2 {1:2}{3:4},eol], length 0"},
        {"SACK not a multiple of 8", "050c 00000000000000000000", ", options [sack invalid sack], length 0"},
        {"echo", "0606 00000005", ", options [echo 5,eol], length 0"},
        {"ccnew", "0c06 00000009 0101", ", options [ccnew 9,nop,nop], length 0"},
        {"md5", "1312 000102030405060708090a0b0c0d0e0f 0101",
         ", options [md5 000102030405060708090a0b0c0d0e0f,nop,nop], length 0"},
        {"scps", "1404 0102", ", options [scps cap 01 id 2], length 0"},
        {"user timeout in minutes", "1c04 800a", ", options [uto 0x800a 600], length 0"},
        {"user timeout in seconds", "1c04 001e", ", options [uto 0x1e 30], length 0"},
        {"tcp-ao too short", "1d02 0101", ", options [tcp-ao (invalid),nop,nop], length 0"},
        {"tcp-ao without mac", "1d04 0506", ", options [tcp-ao keyid 5 rnextkeyid 6], length 0"},
        {"tcp-ao with mac", "1d06 0506aabb 0101",
         ", options [tcp-ao keyid 5 rnextkeyid 6 mac 0xaabb,nop,nop], length 0"},
        {"fast open cookie request", "2202 0101", ", options [tfo  cookiereq,nop,nop], length 0"},
        {"fast open odd cookie", "2205 aabbcc 01", ", options [tfo  (invalid),nop,eol], length 0"},
        {"fast open cookie", "2206 01020304 0101", ", options [tfo  cookie 01020304,nop,nop], length 0"},
        {"experimental fast open request", "fe04 f989", ", options [exp-tfo cookiereq], length 0"},
        {"experimental fast open cookie", "fe08 f989 01020304", ", options [exp-tfo cookie 01020304], length 0"},
        {"other experiment", "fe04 1234", ", options [exp-1234], length 0"},
        {"unknown kind with data", "6304 dead", ", options [unknown-99 0xdead], length 0"},
        {"unknown kind without data", "6302 0101", ", options [unknown-99,nop,nop], length 0"},
    });
}

TEST(tcp_options, lengths_that_do_not_fit)
{
    run_option_cases({
        {"overlong mss: the rest is the next option", "0206 05b4 0101",
         ", options [mss 1460[len 6],nop,nop,eol], length 0"},
        {"overlong wscale", "0304 07 01", ", options [wscale 7[len 4],nop], length 0"},
        {"length 1 in the first option", "0201 0000", ", options [[bad opt]"},
        {"length 1 after an option", "01 0201 00", ", options [nop,[bad opt]]"},
        {"length beyond the header", "0208 05b4", ", options [[bad opt]"},
        {"data beyond the header", "0101 0202", ", options [nop,nop,mss[bad opt]]"},
        {"experiment without magic", "fe02 0101", ", options [exp[bad opt]"},
        {"MPTCP option too short", "01 1e02 01", ", options [nop,mptcp[bad opt]]"},
        {"mss too short for its value: not read from the wscale after it", "0202 030307 04020100",
         ", options [mss[bad opt]"},
        {"timestamp too short after an option", "01 0806 00000001 00000002 00", ", options [nop,TS[bad opt]]"},
        {"a last kind byte: its length byte would be the next header's", "010101 1c",
         ", options [nop,nop,nop,[bad opt]]"},
    });
}

TEST(tcp_options, cut_by_the_capture)
{
    run_option_cases({
        {"first option", "080a 00000001 00000000 0101", ", options [TS [|tcp]", 24},
        {"after an option", "0101 080a 00000001 00000000", ", options [nop,nop,TS [|tcp]>", 26},
        {"bytes printed one by one", "6306 aabbccdd", ", options [unknown-99 0xaabb [|tcp]", 24},
        {"second SACK edge", "0101 050a 00000001 00000002", ", options [nop,nop,sack 1  [|tcp]>", 28},
        {"MPTCP needs all its bytes", "1e0a 0000000000000000", ", options [mptcp [|tcp]", 25},
        {"a length byte not captured", "0101 1c04 0000 0000", ", options [nop,nop, [|tcp]", 23},
    });
}
