// NFS over the whole program: a capture file holding calls and replies, read
// by the built executable, so the transaction cache pairs them across packets
// as a real run does.
#include "tests/dissect/app/rpc_frames.h"
#include "tests/driver/driver_fixture.h"

namespace
{

using namespace driver_test;
using namespace rpc_frames;
using frames::concat;
using process_test::run_trawl;

std::vector<frames::record> nfs_session()
{
    return {
        {nfs_call_frame(call(0x101, nfs_program, 3, 3, concat({handle3(), name("etc")}), auth_sys())), 1},
        {nfs_reply_frame(reply_ok(0x101, concat({words({0}), handle3(), post_op_attr(), no_attr()}))), 2},
        // Never called in this capture.
        {nfs_reply_frame(reply_ok(0x202, words({0}))), 3},
        {nfs_call_frame(call(0x303, nfs_program, 2, 1, handle_bytes())), 4},
        {nfs_reply_frame(reply_ok(0x303, concat({words({0}), fattr2()}))), 5},
        {udp_frame({client_v4, 30490}, {server_v4, 30490},
                   frames::from_hex("1234 0001 00000008 0002 0003 01 01 00 00")),
         6},
    };
}

TEST(RpcEndToEnd, CallsAndRepliesOfAFile)
{
    workspace ws;
    std::string file = ws.capture("nfs.pcap", nfs_session());
    const std::string expected =
        "00:00:01.000000 IP 192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 257 120 lookup fh 1,2/4660 \"etc\"\n"
        "00:00:02.000000 IP 192.0.2.2.2049 > 192.0.2.1.800: NFS reply xid 257 reply ok 156 lookup fh 1,2/4660\n"
        "00:00:03.000000 IP 192.0.2.2.2049 > 192.0.2.1.800: NFS reply xid 514 reply ok 28\n"
        "00:00:04.000000 IP 192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 771 72 getattr fh 1,2/4660\n"
        "00:00:05.000000 IP 192.0.2.2.2049 > 192.0.2.1.800: NFS reply xid 771 reply ok 96 getattr REG 100644 ids "
        "0/0 sz 1234\n"
        "00:00:06.000000 IP 192.0.2.1.30490 > 192.0.2.2.30490: SOMEIP, service 4660, method 1, len 8, client 2, "
        "session 3, pver 1, iver 1, msgtype REQUEST, retcode E_OK\n\n";
    expect_result(run_trawl({"-n", "-r", file}), expected, ethernet_banner(file), 0);
}

TEST(RpcEndToEnd, RawHandlesAndQuiet)
{
    workspace ws;
    std::string file = ws.capture("nfs.pcap", nfs_session());
    result raw = run_trawl({"-n", "-u", "-c", "1", "-r", file});
    EXPECT_EQ(raw.out, "00:00:01.000000 IP 192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 257 120 lookup "
                       "fh[0:102:0:1234:0:0:0:0] \"etc\"\n");
    result quiet = run_trawl({"-n", "-q", "-c", "2", "-r", file});
    EXPECT_EQ(quiet.out, "00:00:01.000000 IP 192.0.2.1.800 > 192.0.2.2.2049: UDP, length 120\n"
                         "00:00:02.000000 IP 192.0.2.2.2049 > 192.0.2.1.800: UDP, length 156\n");
}

} // namespace
