#include <gtest/gtest.h>

#include "dissect/app/nfs_internal.h"
#include "dissect/core/packet_types.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/rpc_frames.h"

using dissect_test::options;
using frames::bytes;
using namespace rpc_frames;

namespace
{

// A portmapper GETPORT call: program 100000, version 2, and its four
// argument words (program, version, protocol, port).
bytes pmap_call(uint32_t xid, uint32_t procedure, uint32_t rpc_version = 2, const bytes& credentials = auth_none())
{
    bytes message = call(xid, portmapper_program, 2, procedure, words({nfs_program, 3, 17, 0}), credentials);
    message[8 + 3] = static_cast<uint8_t>(rpc_version);
    return message;
}

bytes rpc_frame(const bytes& message, bool v6 = false)
{
    if (v6)
        return udp_frame({"2001:db8::1", 1000}, {"2001:db8::2", 111}, message, true);
    return udp_frame({"10.0.0.1", 1000}, {"10.0.0.2", 111}, message);
}

options rpc_options(int no_names = 1)
{
    options o;
    o.packet_type = PT_RPC;
    o.no_name_lookup = no_names;
    return o;
}

} // namespace

TEST(sunrpc, calls)
{
    dissect_test::run_cases({
        {"getport with -n",
         {rpc_frame(pmap_call(0x1234, 3))},
         rpc_options(),
         "IP 10.0.0.1.0x1234 > 10.0.0.2.0x6f: 56 getport 100000.2\n"},
        {"getport with names",
         {rpc_frame(pmap_call(0x1234, 3))},
         rpc_options(0),
         "IP 10.0.0.1.0x1234 > 10.0.0.2.sunrpc: 56 getport #100000.2\n"},
        {"set", {rpc_frame(pmap_call(1, 1))}, rpc_options(), "IP 10.0.0.1.0x1 > 10.0.0.2.0x6f: 56 set 100000.2\n"},
        {"unset", {rpc_frame(pmap_call(1, 2))}, rpc_options(), "IP 10.0.0.1.0x1 > 10.0.0.2.0x6f: 56 unset 100000.2\n"},
        {"call", {rpc_frame(pmap_call(1, 5))}, rpc_options(), "IP 10.0.0.1.0x1 > 10.0.0.2.0x6f: 56 call 100000.2\n"},
        {"null names no program",
         {rpc_frame(pmap_call(1, 0))},
         rpc_options(),
         "IP 10.0.0.1.0x1 > 10.0.0.2.0x6f: 56 null\n"},
        {"dump names no program",
         {rpc_frame(pmap_call(1, 4))},
         rpc_options(),
         "IP 10.0.0.1.0x1 > 10.0.0.2.0x6f: 56 dump\n"},
        {"unnamed procedure",
         {rpc_frame(pmap_call(1, 6))},
         rpc_options(),
         "IP 10.0.0.1.0x1 > 10.0.0.2.0x6f: 56  proc #6\n"},
        {"RPC version 3",
         {rpc_frame(pmap_call(1, 3, 3))},
         rpc_options(),
         "IP 10.0.0.1.0x1 > 10.0.0.2.0x6f: 56 getport [rpcver 3] 100000.2\n"},
        {"AUTH_SYS credentials are not walked",
         {rpc_frame(pmap_call(1, 3, 2, auth_sys()))},
         rpc_options(),
         "IP 10.0.0.1.0x1 > 10.0.0.2.0x6f: 92 getport 100000.2\n"},
        {"IPv6",
         {rpc_frame(pmap_call(0xabcdef01, 3), true)},
         rpc_options(),
         "IP6 2001:db8::1.0xabcdef01 > 2001:db8::2.0x6f: 56 getport 100000.2\n"},
        {"fewer than 32 bytes",
         {rpc_frame(words({1, 0, 2, portmapper_program, 2, 3, 0}))},
         rpc_options(),
         "IP  (invalid)\n"},
        {"fixed part cut by the capture",
         {.data = rpc_frame(pmap_call(1, 3)), .captured_length = 42 + 28},
         rpc_options(),
         "IP  [|sunrpc]\n"},
        {"direction word not captured",
         {.data = rpc_frame(pmap_call(1, 3)), .captured_length = 42 + 4},
         rpc_options(),
         "IP  [|udp]\n"},
        {"no direction word in the message", {rpc_frame(words({1}))}, rpc_options(), "IP  (invalid)\n"},
    });
}

TEST(sunrpc, replies_go_to_the_nfs_reply_printer)
{
    const bytes reply = reply_ok(0x1234, {});
    const bytes denied = words({0x1234, 1, 1, 1, 5});
    dissect_test::run_cases({
        {"accepted, call unknown",
         {rpc_frame(reply)},
         rpc_options(),
         "IP 10.0.0.1.2049 > 10.0.0.2.4660: reply ok 24\n"},
        {"with names", {rpc_frame(reply)}, rpc_options(0), "IP 10.0.0.1.nfs > 10.0.0.2.4660: reply ok 24\n"},
        {"denied",
         {rpc_frame(denied)},
         rpc_options(),
         "IP 10.0.0.1.2049 > 10.0.0.2.4660: reply ERR 20: Auth Credentials are too weak\n"},
        {"IPv6", {rpc_frame(reply, true)}, rpc_options(), "IP6 2001:db8::1.2049 > 2001:db8::2.4660: reply ok 24\n"},
    });
}

TEST(sunrpc, calls_printed_here_are_not_recorded_for_nfs)
{
    nfs_xid_cache_reset();
    dissect_test::runner r(rpc_options());
    bytes getattr = call(9, nfs_program, 3, 1, handle3());
    r.dissect({rpc_frame(getattr)});
    bytes answer = udp_frame({"10.0.0.2", 111}, {"10.0.0.1", 1000}, reply_ok(9, words({0})));
    EXPECT_EQ(r.dissect({answer}), "IP 10.0.0.2.2049 > 10.0.0.1.9: reply ok 28\n");
}

TEST(sunrpc, datagram_ends_the_message)
{
    bytes message = pmap_call(1, 3);
    dissect_test::run_cases({
        {"a datagram ending inside the fixed part",
         {app_test::short_datagram_frame(1000, 111, message, 28)},
         rpc_options(),
         "IP  (invalid)\n"},
    });
}
