#include <gtest/gtest.h>

#include "dissect/app/nfs_internal.h"
#include "tests/dissect/app/rpc_frames.h"

using dissect_test::options;
using frames::bytes;
using frames::concat;
using namespace rpc_frames;

namespace
{

struct reply_case {
    const char* what;
    uint32_t version;
    uint32_t procedure;
    bytes results; // after the accept status
    std::string tail;
    options opts = {};
    std::optional<size_t> captured; // bytes of the reply message captured
};

const std::string reply_head = "IP 192.0.2.2.2049 > 192.0.2.1.800: NFS reply xid 1 ";

// The text of a reply message after its call was seen.
std::string reply_text(dissect_test::runner& r, uint32_t version, uint32_t procedure, const bytes& message,
                       std::optional<size_t> captured = {})
{
    r.dissect({nfs_call_frame(call(1, nfs_program, version, procedure, handle3()))});
    bytes frame = nfs_reply_frame(message);
    dissect_test::packet p{frame};
    if (captured)
        p.captured_length = static_cast<uint32_t>(frame.size() - message.size() + *captured);
    return without_ip_details(r.dissect(p));
}

void run_replies(const std::vector<reply_case>& cases)
{
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.what);
        nfs_xid_cache_reset();
        dissect_test::runner r(c.opts);
        bytes message = reply_ok(1, c.results);
        EXPECT_EQ(reply_text(r, c.version, c.procedure, message, c.captured),
                  reply_head + "reply ok " + std::to_string(message.size()) + c.tail + "\n");
    }
}

options verbosity(int v)
{
    options o;
    o.verbose = v;
    return o;
}

const bytes ok = words({0});
const std::string fh = handle_text;
const std::string attr = fattr3_text;
const std::string attr_more = std::string(fattr3_text) + fattr3_more_text;
const std::string attr2 = fattr2_text;
const std::string attr2_more = std::string(fattr2_text) + fattr2_more_text;
const std::string pre = pre_op_text;

bytes fsstat3_body()
{
    return concat({u64(1000), u64(500), u64(400), u64(100), u64(50), u64(40), words({0})});
}

bytes fsinfo3_body()
{
    return concat({words({65536, 32768, 4096, 65536, 32768, 4096, 8192}), u64(1099511627776), words({0, 1, 0x1b})});
}

} // namespace

TEST(nfs_reply, version3)
{
    const bytes verf = u64(0x1122334455667788);
    run_replies({
        {"null", 3, 0, {}, " null"},
        {"getattr", 3, 1, concat({ok, fattr3()}), " getattr" + attr},
        {"getattr -vv still shows the short attributes", 3, 1, concat({ok, fattr3()}), " getattr" + attr, verbosity(2)},
        {"getattr error", 3, 1, words({70}), " getattr ERROR: Stale NFS file handle"},
        {"setattr", 3, 2, concat({ok, wcc_data()}), " setattr"},
        {"setattr -v", 3, 2, concat({ok, wcc_data()}), " setattr POST:" + attr, verbosity(1)},
        {"setattr -vv", 3, 2, concat({ok, wcc_data()}), " setattr PRE:" + pre + " POST:" + attr_more, verbosity(2)},
        {"lookup", 3, 3, concat({ok, handle3(), post_op_attr(), post_op_attr()}), " lookup" + fh},
        {"lookup -v", 3, 3, concat({ok, handle3(), post_op_attr(), post_op_attr()}), " lookup" + fh + attr,
         verbosity(1)},
        {"lookup -vv", 3, 3, concat({ok, handle3(), post_op_attr(), post_op_attr()}),
         " lookup" + fh + attr_more + " post dattr:" + attr_more, verbosity(2)},
        {"lookup error", 3, 3, concat({words({2}), post_op_attr()}), " lookup ERROR: No such file or directory"},
        {"lookup error -vv", 3, 3, concat({words({2}), post_op_attr()}),
         " lookup ERROR: No such file or directory post dattr:" + attr_more, verbosity(2)},
        {"access", 3, 4, concat({ok, post_op_attr(), words({0x1f})}), " access c 001f"},
        {"access -v", 3, 4, concat({ok, post_op_attr(), words({0x1f})}), " access attr:" + attr + " c 001f",
         verbosity(1)},
        {"readlink", 3, 5, concat({ok, post_op_attr(), name("/target")}), " readlink \"/target\""},
        {"readlink -v", 3, 5, concat({ok, post_op_attr(), name("/target")}), " readlink" + attr + " \"/target\"",
         verbosity(1)},
        {"read", 3, 6, concat({ok, post_op_attr(), words({4, 1}), opaque(frames::text("data"))}), " read"},
        {"read -v at end of file", 3, 6, concat({ok, post_op_attr(), words({4, 1}), opaque(frames::text("data"))}),
         " read" + attr + " 4 bytes EOF", verbosity(1)},
        {"read -v before the end", 3, 6, concat({ok, no_attr(), words({4, 0}), opaque(frames::text("data"))}),
         " read 4 bytes", verbosity(1)},
        {"write", 3, 7, concat({ok, wcc_data(), words({512, 2}), verf}), " write"},
        {"write -v", 3, 7, concat({ok, wcc_data(), words({512, 2}), verf}), " write POST:" + attr + " 512 bytes",
         verbosity(1)},
        {"write -vv", 3, 7, concat({ok, wcc_data(), words({512, 2}), verf}),
         " write PRE:" + pre + " POST:" + attr_more + " 512 bytes <filesync> verf 1122334455667788", verbosity(2)},
        {"create", 3, 8, concat({ok, words({1}), handle3(), post_op_attr(), wcc_data()}), " create" + fh},
        {"create -v", 3, 8, concat({ok, words({1}), handle3(), post_op_attr(), wcc_data()}), " create" + fh + attr,
         verbosity(1)},
        {"create -vv", 3, 8, concat({ok, words({1}), handle3(), post_op_attr(), wcc_data()}),
         " create" + fh + attr_more + " dir attr: PRE:" + pre + " POST:" + attr_more, verbosity(2)},
        {"create without a handle", 3, 8, concat({ok, words({0}), wcc_data()}), " create", verbosity(2)},
        {"create error -v", 3, 8, concat({words({17}), wcc_data()}), " create ERROR: File exists POST:" + attr,
         verbosity(1)},
        {"mkdir", 3, 9, concat({ok, words({1}), handle3(), post_op_attr(), wcc_data()}), " mkdir" + fh},
        {"symlink", 3, 10, concat({ok, words({1}), handle3(), post_op_attr(), wcc_data()}), " symlink" + fh},
        {"mknod", 3, 11, concat({ok, words({1}), handle3(), post_op_attr(), wcc_data()}), " mknod" + fh},
        {"remove", 3, 12, concat({ok, wcc_data()}), " remove"},
        {"remove -v", 3, 12, concat({ok, wcc_data()}), " remove POST:" + attr, verbosity(1)},
        {"rmdir error", 3, 13, concat({words({66}), wcc_data()}), " rmdir ERROR: Directory not empty"},
        {"rename", 3, 14, concat({ok, wcc_data(), wcc_data()}), " rename"},
        {"rename -v", 3, 14, concat({ok, wcc_data(), wcc_data()}), " rename from: POST:" + attr + " to: POST:" + attr,
         verbosity(1)},
        {"link", 3, 15, concat({ok, post_op_attr(), wcc_data()}), " link"},
        {"link -v", 3, 15, concat({ok, post_op_attr(), wcc_data()}), " link file POST:" + attr + " dir: POST:" + attr,
         verbosity(1)},
        {"readdir", 3, 16, concat({ok, post_op_attr(), words({0xa, 0xb, 0, 1})}), " readdir"},
        {"readdir -v", 3, 16, concat({ok, post_op_attr(), words({0xa, 0xb, 0, 1})}),
         " readdir POST:" + attr + " verf 0000000a0000000b", verbosity(1)},
        {"readdir error -v", 3, 16, concat({words({10003}), no_attr()}),
         " readdir ERROR: READDIR/READDIRPLUS cookie is stale POST:", verbosity(1)},
        {"readdirplus -v", 3, 17, concat({ok, no_attr(), words({0xa, 0xb, 0, 1})}),
         " readdirplus POST: verf 0000000a0000000b", verbosity(1)},
        {"fsstat", 3, 18, concat({ok, post_op_attr(), fsstat3_body()}), " fsstat tbytes 1000 fbytes 500 abytes 400"},
        {"fsstat -v", 3, 18, concat({ok, post_op_attr(), fsstat3_body()}),
         " fsstat POST:" + attr + " tbytes 1000 fbytes 500 abytes 400 tfiles 100 ffiles 50 afiles 40 invar 0",
         verbosity(1)},
        {"fsstat error", 3, 18, concat({words({13}), post_op_attr()}), " fsstat ERROR: Permission denied"},
        {"fsstat error -v", 3, 18, concat({words({13}), post_op_attr()}),
         " fsstat ERROR: Permission denied POST:" + attr, verbosity(1)},
        {"fsinfo", 3, 19, concat({ok, no_attr(), fsinfo3_body()}),
         " fsinfo rtmax 65536 rtpref 32768 wtmax 65536 wtpref 32768 dtpref 8192"},
        {"fsinfo -v", 3, 19, concat({ok, no_attr(), fsinfo3_body()}),
         " fsinfo POST: rtmax 65536 rtpref 32768 wtmax 65536 wtpref 32768 dtpref 8192 rtmult 4096 wtmult 4096 "
         "maxfsz 1099511627776 delta 0.000001 ",
         verbosity(1)},
        {"pathconf", 3, 20, concat({ok, no_attr(), words({32000, 255, 1, 0, 0, 1})}),
         " pathconf linkmax 32000 namemax 255 notrunc   keepcase"},
        {"pathconf all flags", 3, 20, concat({ok, no_attr(), words({1, 2, 1, 1, 1, 1})}),
         " pathconf linkmax 1 namemax 2 notrunc chownres igncase keepcase"},
        {"commit", 3, 21, concat({ok, wcc_data(), verf}), " commit"},
        {"commit -vv", 3, 21, concat({ok, wcc_data(), verf}),
         " commit PRE:" + pre + " POST:" + attr_more + " verf 1122334455667788", verbosity(2)},
        {"unknown procedure", 3, 22, ok, " proc-22"},
        {"unknown status", 3, 1, words({12345}), " getattr ERROR: unk 12345"},
    });
}

TEST(nfs_reply, version2)
{
    run_replies({
        {"getattr", 2, 1, concat({ok, fattr2()}), " getattr" + attr2},
        {"getattr -vv", 2, 1, concat({ok, fattr2()}), " getattr" + attr2, verbosity(2)},
        {"setattr", 2, 2, concat({ok, fattr2()}), " setattr" + attr2},
        {"root", 2, 3, ok, " nop"},
        {"lookup", 2, 4, concat({ok, handle_bytes(), fattr2()}), " lookup" + fh},
        {"lookup -v", 2, 4, concat({ok, handle_bytes(), fattr2()}), " lookup" + fh + attr2, verbosity(1)},
        {"lookup -vv", 2, 4, concat({ok, handle_bytes(), fattr2()}), " lookup" + fh + attr2_more, verbosity(2)},
        {"lookup error", 2, 4, words({2}), " lookup ERROR: No such file or directory"},
        {"readlink", 2, 5, concat({ok, name("/t")}), " readlink \"/t\""},
        {"read", 2, 6, concat({ok, fattr2(), opaque(frames::text("data"))}), " read"},
        {"read -v", 2, 6, concat({ok, fattr2(), opaque(frames::text("data"))}), " read" + attr2, verbosity(1)},
        {"write -vv", 2, 8, concat({ok, fattr2()}), " write" + attr2_more, verbosity(2)},
        {"create", 2, 9, concat({ok, handle_bytes(), fattr2()}), " create" + fh},
        {"remove", 2, 10, words({13}), " remove ERROR: Permission denied"},
        {"rename", 2, 11, ok, " rename"},
        {"link", 2, 12, words({31}), " link ERROR: Too many links"},
        {"symlink", 2, 13, ok, " symlink"},
        {"mkdir -v", 2, 14, concat({ok, handle_bytes(), fattr2()}), " mkdir" + fh + attr2, verbosity(1)},
        {"rmdir", 2, 15, ok, " rmdir"},
        {"readdir", 2, 16, concat({ok, words({0x10, 20, 1})}), " readdir offset 0x10 size 20  eof"},
        {"readdir not at the end", 2, 16, concat({ok, words({0x10, 20, 0})}), " readdir offset 0x10 size 20 "},
        {"statfs", 2, 17, concat({ok, words({8192, 4096, 1000, 500, 400})}),
         " fsstat tsize 8192 bsize 4096 blocks 1000 bfree 500 bavail 400"},
        {"statfs error", 2, 17, words({70}), " fsstat ERROR: Stale NFS file handle"},
    });
}

TEST(nfs_reply, cut_results)
{
    // A cut row gives the whole results and captures what the reply message
    // held of them before; its twin, captured whole, ends where they did and
    // is malformed.
    const size_t head = 24;
    run_replies({
        {"attributes skipped unread at -v 0", 3, 6, concat({ok, words({1}), bytes(8, 0)}), " read"},
        {"attributes cut at -v", 3, 6, concat({ok, post_op_attr(), words({4, 1}), opaque(frames::text("data"))}),
         " read [|nfs]", verbosity(1), head + 16},
        {"attributes past the message at -v", 3, 6, concat({ok, words({1}), bytes(8, 0)}), " read (invalid)",
         verbosity(1)},
        {"long attributes cut", 3, 3, concat({ok, handle3(), words({1}), bytes(84, 0), no_attr()}),
         " lookup" + fh + " NON 0 ids 0/0 sz 0 [|nfs]", verbosity(2), head + 84},
        {"long attributes past the message", 3, 3, concat({ok, handle3(), words({1}), bytes(40, 0)}),
         " lookup" + fh + " NON 0 ids 0/0 sz 0 (invalid)", verbosity(2)},
        {"no marker after an error status", 3, 18, concat({words({13}), words({1}), bytes(8, 0)}),
         " fsstat ERROR: Permission denied POST:", verbosity(1)},
        {"an error status's attributes cut by the capture", 3, 18, concat({words({13}), post_op_attr()}),
         " fsstat ERROR: Permission denied POST: [|nfs]", verbosity(1), head + 8},
        {"statistics cut", 3, 18, concat({ok, no_attr(), fsstat3_body()}), " fsstat [|nfs]", {}, head + 28},
        {"statistics past the message", 3, 18, concat({ok, no_attr(), bytes(20, 0)}), " fsstat (invalid)"},
        {"fsinfo cut", 3, 19, concat({ok, no_attr(), fsinfo3_body()}), " fsinfo [|nfs]", {}, head + 52},
        {"fsinfo past the message", 3, 19, concat({ok, no_attr(), bytes(44, 0)}), " fsinfo (invalid)"},
        {"pathconf cut",
         3,
         20,
         concat({ok, no_attr(), words({32000, 255, 1, 0, 0, 1})}),
         " pathconf [|nfs]",
         {},
         head + 28},
        {"pathconf past the message", 3, 20, concat({ok, no_attr(), bytes(20, 0)}), " pathconf (invalid)"},
        {"version 2 statfs cut",
         2,
         17,
         concat({ok, words({8192, 4096, 1000, 500, 400})}),
         " fsstat [|nfs]",
         {},
         head + 20},
        {"version 2 statfs past the message", 2, 17, concat({ok, bytes(16, 0)}), " fsstat (invalid)"},
        {"handle cut", 3, 3, concat({ok, handle3(), post_op_attr(), post_op_attr()}), " lookup [|nfs]", {}, head + 16},
        {"handle past the message", 3, 3, concat({ok, words({32}), bytes(8, 0)}), " lookup (invalid)"},
        {"pre-operation attributes cut", 3, 12, concat({ok, wcc_data()}), " remove [|nfs]", {}, head + 28},
        {"pre-operation attributes past the message", 3, 12, concat({ok, words({1}), bytes(20, 0)}),
         " remove (invalid)"},
        {"cut by the capture, not the length", 3, 1, concat({ok, fattr3()}), " getattr [|nfs]", {}, 40},
        {"status cut by the capture", 3, 1, concat({ok, fattr3()}), " getattr [|nfs]", {}, 24},
    });
}

TEST(nfs_reply, reply_header)
{
    struct header_case {
        const char* what;
        bytes message;
        std::string tail;
        std::optional<size_t> captured = {};
    };
    const std::vector<header_case> cases = {
        {"accept status 1", words({1, 1, 0, 0, 0, 1}), "reply ok 24 getattr PROG_UNAVAIL"},
        {"accept status 5", words({1, 1, 0, 0, 0, 5}), "reply ok 24 getattr SYSTEM_ERR"},
        {"unknown accept status", words({1, 1, 0, 0, 0, 9}), "reply ok 24 getattr ar_stat 9"},
        {"verifier with a body", concat({words({1, 1, 0, 1, 8}), bytes(8, 7), words({0, 0}), fattr3()}),
         "reply ok 120 getattr" + attr},
        {"verifier as long as the message", words({1, 1, 0, 1, 24, 0}), "reply ok 24 getattr (invalid)"},
        {"verifier as long as the message, cut", words({1, 1, 0, 1, 24, 0}), "reply ok 24 getattr (invalid)", 20},
        {"version mismatch", words({1, 1, 1, 0, 2, 3}), "reply ERR 24: RPC Version mismatch (2-3)"},
        {"version mismatch cut", words({1, 1, 1, 0, 2, 3}), "reply ERR 24:  [|nfs]", 20},
        {"version mismatch without its high version", words({1, 1, 1, 0, 2}), "reply ERR 20:  (invalid)"},
        {"authentication error", words({1, 1, 1, 1, 5}), "reply ERR 20: Auth Credentials are too weak"},
        {"unknown authentication error", words({1, 1, 1, 1, 9}), "reply ERR 20: Auth Invalid failure code 9"},
        {"authentication status cut", words({1, 1, 1, 1, 5}), "reply ERR 20:  [|nfs]", 16},
        {"authentication error without its status", words({1, 1, 1, 1}), "reply ERR 16:  (invalid)"},
        {"reject status cut", words({1, 1, 1, 1, 5}), "reply ERR 20:  [|nfs]", 12},
        {"denied without a reject status", words({1, 1, 1}), "reply ERR 12:  (invalid)"},
        {"unknown reject status", words({1, 1, 1, 7}), "reply ERR 16: Unknown reason for rejecting rpc message 7"},
        {"unknown reply status", words({1, 1, 5}), "reply Unknown rpc response code=5 12"},
        {"reply status cut", words({1, 1, 0, 0, 0, 0}), " [|nfs]", 8},
        {"no reply status", words({1, 1}), " (invalid)"},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        nfs_xid_cache_reset();
        dissect_test::runner r;
        EXPECT_EQ(reply_text(r, 3, 1, c.message, c.captured), reply_head + c.tail + "\n");
    }
}

// The cache pairs a reply with the call of the same transaction id whose
// client and server are the reply's destination and source.
TEST(nfs_reply, transaction_cache)
{
    const bytes getattr_reply = reply_ok(1, concat({ok, fattr3()}));
    const std::string decoded = reply_head + "reply ok 112 getattr" + attr + "\n";
    const std::string undecoded = reply_head + "reply ok 112\n";

    {
        SCOPED_TRACE("a reply whose call was never seen");
        nfs_xid_cache_reset();
        dissect_test::runner r;
        EXPECT_EQ(r.dissect({nfs_reply_frame(getattr_reply)}), undecoded);
    }
    {
        SCOPED_TRACE("a second reply to one call is decoded too");
        nfs_xid_cache_reset();
        dissect_test::runner r;
        EXPECT_EQ(reply_text(r, 3, 1, getattr_reply), decoded);
        EXPECT_EQ(r.dissect({nfs_reply_frame(getattr_reply)}), decoded);
    }
    {
        SCOPED_TRACE("the 65th call overwrites the first");
        nfs_xid_cache_reset();
        dissect_test::runner r;
        r.dissect({nfs_call_frame(call(1, nfs_program, 3, 1, handle3()))});
        for (uint32_t xid = 100; xid < 163; ++xid)
            r.dissect({nfs_call_frame(call(xid, nfs_program, 3, 1, handle3()))});
        EXPECT_EQ(r.dissect({nfs_reply_frame(getattr_reply)}), decoded);
        r.dissect({nfs_call_frame(call(163, nfs_program, 3, 1, handle3()))});
        EXPECT_EQ(r.dissect({nfs_reply_frame(getattr_reply)}), undecoded);
    }
    {
        SCOPED_TRACE("addresses must be the call's, swapped");
        nfs_xid_cache_reset();
        dissect_test::runner r;
        r.dissect({nfs_call_frame(call(1, nfs_program, 3, 1, handle3()))});
        EXPECT_EQ(r.dissect({udp_frame({client_v4, 2049}, {server_v4, 800}, getattr_reply)}),
                  "IP 192.0.2.1.2049 > 192.0.2.2.800: NFS reply xid 1 reply ok 112\n");
        EXPECT_EQ(r.dissect({udp_frame({"192.0.2.3", 2049}, {client_v4, 800}, getattr_reply)}),
                  "IP 192.0.2.3.2049 > 192.0.2.1.800: NFS reply xid 1 reply ok 112\n");
    }
    {
        SCOPED_TRACE("IPv4 call, IPv6 reply");
        nfs_xid_cache_reset();
        dissect_test::runner r;
        r.dissect({nfs_call_frame(call(1, nfs_program, 3, 1, handle3()))});
        EXPECT_EQ(r.dissect({udp_frame({"::ffff:192.0.2.2", 2049}, {"::ffff:192.0.2.1", 800}, getattr_reply, true)}),
                  "IP6 ::ffff:192.0.2.2.2049 > ::ffff:192.0.2.1.800: NFS reply xid 1 reply ok 112\n");
    }
    {
        SCOPED_TRACE("IPv6 call and reply");
        nfs_xid_cache_reset();
        dissect_test::runner r;
        r.dissect(
            {udp_frame({"2001:db8::1", 800}, {"2001:db8::2", 2049}, call(1, nfs_program, 3, 1, handle3()), true)});
        EXPECT_EQ(r.dissect({udp_frame({"2001:db8::2", 2049}, {"2001:db8::1", 800}, getattr_reply, true)}),
                  "IP6 2001:db8::2.2049 > 2001:db8::1.800: NFS reply xid 1 reply ok 112 getattr" + attr + "\n");
        EXPECT_EQ(r.dissect({udp_frame({"2001:db8::2", 2049}, {"2001:db8::3", 800}, getattr_reply, true)}),
                  "IP6 2001:db8::2.2049 > 2001:db8::3.800: NFS reply xid 1 reply ok 112\n");
    }
}

// Calls of one transaction id in several slots: the search starts at the
// slot of the last hit, so which call answers depends on it.
TEST(nfs_reply, retransmitted_calls_answer_from_the_last_hit)
{
    nfs_xid_cache_reset();
    dissect_test::runner r;
    r.dissect({nfs_call_frame(call(7, nfs_program, 3, 1, handle3()))});  // slot 0: getattr
    r.dissect({nfs_call_frame(call(8, nfs_program, 3, 0, {}))});         // slot 1
    r.dissect({nfs_call_frame(call(7, nfs_program, 3, 18, handle3()))}); // slot 2: fsstat
    const bytes answer = reply_ok(7, words({70, 0}));
    const std::string head = "IP 192.0.2.2.2049 > 192.0.2.1.800: NFS reply xid 7 reply ok 32";
    EXPECT_EQ(r.dissect({nfs_reply_frame(answer)}), head + " getattr ERROR: Stale NFS file handle\n");
    EXPECT_EQ(r.dissect({nfs_reply_frame(reply_ok(8, {}))}),
              "IP 192.0.2.2.2049 > 192.0.2.1.800: NFS reply xid 8 reply ok 24 null\n");
    EXPECT_EQ(r.dissect({nfs_reply_frame(answer)}), head + " fsstat ERROR: Stale NFS file handle\n");
}

// Many clients and transaction ids: only the latest 64 calls answer, each
// with its own procedure, however many came before.
TEST(nfs_reply, many_clients)
{
    nfs_xid_cache_reset();
    dissect_test::runner r;
    auto client = [](uint32_t i) {
        return "10." + std::to_string((i >> 16) & 0xff) + "." + std::to_string((i >> 8) & 0xff) + "." +
               std::to_string(i & 0xff);
    };
    constexpr uint32_t calls = 20000;
    for (uint32_t i = 0; i < calls; ++i)
        r.dissect({udp_frame({client(i), 800}, {server_v4, 2049}, call(i, nfs_program, 3, i % 2 ? 1 : 18, handle3()))});
    for (uint32_t i = calls - 70; i < calls; ++i) {
        SCOPED_TRACE(i);
        std::string text = r.dissect({udp_frame({server_v4, 2049}, {client(i), 800}, reply_ok(i, words({70, 0})))});
        std::string expected =
            "IP 192.0.2.2.2049 > " + client(i) + ".800: NFS reply xid " + std::to_string(i) + " reply ok 32";
        if (i >= calls - 64)
            expected += i % 2 ? " getattr ERROR: Stale NFS file handle" : " fsstat ERROR: Stale NFS file handle";
        EXPECT_EQ(text, expected + "\n");
    }
}
