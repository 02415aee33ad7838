#include <gtest/gtest.h>

#include "dissect/app/nfs_internal.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/rpc_frames.h"

using dissect_test::options;
using frames::bytes;
using frames::concat;
using namespace rpc_frames;

namespace
{

struct call_case {
    const char* what;
    uint32_t version;
    uint32_t procedure;
    bytes arguments;
    std::string tail; // what follows the length
    options opts = {};
    bytes credentials = auth_none();
    bytes verifier = auth_none();
    std::optional<size_t> captured; // bytes of the call message captured
};

void run_calls(const std::vector<call_case>& cases)
{
    for (const call_case& c : cases) {
        SCOPED_TRACE(c.what);
        nfs_xid_cache_reset();
        dissect_test::runner r(c.opts);
        bytes message = call(1, nfs_program, c.version, c.procedure, c.arguments, c.credentials, c.verifier);
        std::string expected =
            "IP 192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 1 " + std::to_string(message.size()) + c.tail + "\n";
        bytes frame = nfs_call_frame(message);
        dissect_test::packet p{frame};
        if (c.captured)
            p.captured_length = static_cast<uint32_t>(frame.size() - message.size() + *c.captured);
        EXPECT_EQ(without_ip_details(r.dissect(p)), expected);
    }
}

options verbosity(int v)
{
    options o;
    o.verbose = v;
    return o;
}

// Set-attributes: mode 0777, size 8, atime set to 1.000002; uid, gid and
// mtime left alone.
bytes sattr3()
{
    return concat({words({1, 0777, 0, 0, 1}), u64(8), words({2, 1, 2, 0})});
}

const std::string fh = handle_text;

} // namespace

TEST(nfs_request, version3)
{
    const bytes h = handle3();
    run_calls({
        {"null", 3, 0, {}, " null"},
        {"getattr", 3, 1, h, " getattr" + fh},
        {"setattr", 3, 2, concat({h, sattr3()}), " setattr" + fh},
        {"lookup", 3, 3, concat({h, name("file")}), " lookup" + fh + " \"file\""},
        {"access read", 3, 4, concat({h, words({0x01})}), " access" + fh + " NFS_ACCESS_READ"},
        {"access lookup and modify", 3, 4, concat({h, words({0x06})}),
         " access" + fh + " NFS_ACCESS_LOOKUP|NFS_ACCESS_MODIFY"},
        {"access read, extend, delete, execute", 3, 4, concat({h, words({0x39})}),
         " access" + fh + " NFS_ACCESS_READ|NFS_ACCESS_EXTEND|NFS_ACCESS_DELETE|NFS_ACCESS_EXECUTE"},
        {"access full", 3, 4, concat({h, words({0x3f})}), " access" + fh + " NFS_ACCESS_FULL"},
        {"access beyond the known bits", 3, 4, concat({h, words({0x40})}), " access" + fh + " 0040"},
        {"access nothing", 3, 4, concat({h, words({0})}), " access" + fh},
        {"readlink", 3, 5, h, " readlink" + fh},
        {"read", 3, 6, concat({h, u64(0x100000000), words({4096})}), " read" + fh + " 4096 bytes @ 4294967296"},
        {"write", 3, 7, concat({h, u64(8192), words({512, 2, 500}), bytes(500, 'x')}),
         " write" + fh + " 500 (512) bytes @ 8192"},
        {"write -v", 3, 7, concat({h, u64(8192), words({512, 2, 500}), bytes(500, 'x')}),
         " write" + fh + " 500 (512) bytes @ 8192 <filesync>", verbosity(1)},
        {"write with an unknown stability", 3, 7, concat({h, u64(0), words({4, 7, 4}), words({0})}),
         " write" + fh + " 4 (4) bytes @ 0 <#7>", verbosity(1)},
        {"create", 3, 8, concat({h, name("new"), words({0}), sattr3()}), " create" + fh + " \"new\""},
        {"mkdir", 3, 9, concat({h, name("dir"), sattr3()}), " mkdir" + fh + " \"dir\""},
        {"symlink", 3, 10, concat({h, name("ln"), sattr3(), name("target")}), " symlink" + fh + " \"ln\" ->\"target\""},
        {"symlink -v", 3, 10, concat({h, name("ln"), sattr3(), name("target")}),
         " symlink" + fh + " \"ln\" ->\"target\" mode 777", verbosity(1)},
        {"symlink -vv", 3, 10, concat({h, name("ln"), sattr3(), name("target")}),
         " symlink" + fh + " \"ln\" ->\"target\" mode 777 atime 1.000002", verbosity(2)},
        {"mknod", 3, 11, concat({h, name("tty"), words({4}), sattr3(), words({5, 6})}), " mknod" + fh + " \"tty\" CHR"},
        {"mknod -v of a device", 3, 11, concat({h, name("sda"), words({3}), sattr3(), words({8, 0})}),
         " mknod" + fh + " \"sda\" BLK 8/0 mode 777", verbosity(1)},
        {"mknod -v of a fifo", 3, 11, concat({h, name("p"), words({7}), words({0, 0, 0, 0, 0, 0})}),
         " mknod" + fh + " \"p\" FIFO", verbosity(1)},
        {"mknod of an unknown type", 3, 11, concat({h, name("p"), words({9}), words({0, 0, 0, 0, 0, 0})}),
         " mknod" + fh + " \"p\" unk-ft 9"},
        {"remove", 3, 12, concat({h, name("old")}), " remove" + fh + " \"old\""},
        {"rmdir", 3, 13, concat({h, name("d")}), " rmdir" + fh + " \"d\""},
        {"rename", 3, 14, concat({h, name("a"), h, name("b")}), " rename" + fh + " \"a\" ->" + fh + " \"b\""},
        {"link", 3, 15, concat({h, h, name("l")}), " link" + fh + " ->" + fh + " \"l\""},
        {"readdir", 3, 16, concat({h, u64(5), words({0xa, 0xb, 1024})}), " readdir" + fh + " 1024 bytes @ 5"},
        {"readdir -v", 3, 16, concat({h, u64(5), words({0xa, 0xb, 1024})}),
         " readdir" + fh + " 1024 bytes @ 5 verf 0000000a0000000b", verbosity(1)},
        {"readdir cookie is signed", 3, 16, concat({h, u64(~uint64_t{0}), words({0, 0, 1024})}),
         " readdir" + fh + " 1024 bytes @ -1"},
        {"readdirplus", 3, 17, concat({h, u64(0), words({0xa, 0xb, 512, 4096})}),
         " readdirplus" + fh + " 512 bytes @ 0"},
        {"readdirplus -v", 3, 17, concat({h, u64(0), words({0xa, 0xb, 512, 4096})}),
         " readdirplus" + fh + " 512 bytes @ 0 max 4096 verf 0000000a0000000b", verbosity(1)},
        {"fsstat", 3, 18, h, " fsstat" + fh},
        {"fsinfo", 3, 19, h, " fsinfo" + fh},
        {"pathconf", 3, 20, h, " pathconf" + fh},
        {"commit", 3, 21, concat({h, u64(4096), words({8192})}), " commit" + fh + " 8192 bytes @ 4096"},
        {"unknown procedure", 3, 22, h, " proc-22"},
        {"nop", 3, 25, h, " nop"},
    });
}

TEST(nfs_request, version2)
{
    const bytes h = handle_bytes();
    run_calls({
        {"null", 2, 0, {}, " null"},
        {"getattr", 2, 1, h, " getattr" + fh},
        {"setattr", 2, 2, concat({h, words({0, 0, 0, 0, 0, 0, 0, 0})}), " setattr" + fh},
        {"root is nop", 2, 3, h, " nop"},
        {"lookup", 2, 4, concat({h, name("f")}), " lookup" + fh + " \"f\""},
        {"readlink", 2, 5, h, " readlink" + fh},
        {"read", 2, 6, concat({h, words({8192, 4096, 0})}), " read" + fh + " 4096 bytes @ 8192"},
        {"write cache is nop", 2, 7, h, " nop"},
        {"write", 2, 8, concat({h, words({0, 8192, 100, 512}), bytes(512, 0)}),
         " write" + fh + " 512 (100) bytes @ 8192 (0)"},
        {"create", 2, 9, concat({h, name("n")}), " create" + fh + " \"n\""},
        {"remove", 2, 10, concat({h, name("n")}), " remove" + fh + " \"n\""},
        {"rename", 2, 11, concat({h, name("a"), h, name("b")}), " rename" + fh + " \"a\" ->" + fh + " \"b\""},
        {"link", 2, 12, concat({h, h, name("l")}), " link" + fh + " ->" + fh + " \"l\""},
        {"symlink takes no set-attributes first", 2, 13, concat({h, name("ln"), name("t"), words({0, 0})}),
         " symlink" + fh + " \"ln\" ->\"t\"", verbosity(1)},
        {"mkdir", 2, 14, concat({h, name("d")}), " mkdir" + fh + " \"d\""},
        {"rmdir", 2, 15, concat({h, name("d")}), " rmdir" + fh + " \"d\""},
        {"readdir", 2, 16, concat({h, words({7, 1024})}), " readdir" + fh + " 1024 bytes @ 7"},
        {"statfs", 2, 17, h, " fsstat" + fh},
        {"18 is nop", 2, 18, h, " nop"},
        {"30 stays unnamed", 2, 30, h, " proc-30"},
        {"version 4 is read as version 2", 4, 1, h, " getattr" + fh},
    });
}

TEST(nfs_request, credentials_verifiers_and_cut_fields)
{
    const bytes h = handle3();
    // RPCSEC_GSS credentials: version, procedure, sequence, service, context.
    const bytes gss = auth(6, concat({words({1, 0, 7, 1}), opaque(frames::from_hex("a1a2a3a4a5"))}));
    const bytes gss_verifier = auth(6, bytes(28, 0xee));
    run_calls({
        {"AUTH_SYS", 3, 1, h, " getattr" + fh, {}, auth_sys()},
        {"AUTH_SHORT", 3, 1, h, " getattr" + fh, {}, auth(2, frames::from_hex("01020304 05"))},
        {"AUTH_DH with its verifier", 3, 1, h, " getattr" + fh, {}, auth(3, bytes(40, 1)), auth(3, bytes(12, 2))},
        {"RPCSEC_GSS", 3, 1, h, " getattr" + fh, {}, gss, gss_verifier},
        {"credentials longer than the message",
         3,
         1,
         h,
         " getattr [credentials length 4096 > 76] (invalid)",
         {},
         words({1, 4096})},
        {"verifier longer than what is left",
         3,
         1,
         h,
         " getattr [verifier length 256 > 68] (invalid)",
         {},
         auth_none(),
         words({0, 256})},
        {"no argument byte after the verifier", 3, 1, {}, " getattr (invalid)"},
        {"arguments not captured", 3, 1, h, " getattr [|nfs]", {}, auth_none(), auth_none(), 40},
        {"verifier cut by the capture", 3, 1, h, " getattr [|nfs]", {}, auth_none(), auth(0, bytes(8, 1)), 44},
        {"handle longer than the message", 3, 1, words({64, 0, 0}), " getattr (invalid)"},
        {"handle cut by the capture", 3, 1, h, " getattr [|nfs]", {}, auth_none(), auth_none(), 52},
        // Seven words are the handle; the name starts after the two bytes left and their padding.
        {"handle length not a multiple of 4", 3, 3,
         concat({words({30}), bytes(h.begin() + 4, h.begin() + 32), frames::from_hex("aabb 0000"), name("file")}),
         " lookup fh 1,2/4660 \"file\""},
        {"name that cannot be padded", 3, 3, concat({h, words({0xfffffffd})}),
         " lookup" + fh + " [cannot pad to 32-bit boundaries] (invalid)"},
        {"name longer than the message", 3, 3, concat({h, words({100}), frames::text("abcd")}),
         " lookup" + fh + "  (invalid)"},
        {"name cut by the capture",
         3,
         3,
         concat({h, name("file")}),
         " lookup" + fh + "  [|nfs]",
         {},
         auth_none(),
         auth_none(),
         82},
        {"name with unprintable bytes", 3, 3, concat({h, opaque(frames::from_hex("61 0a 81"))}),
         " lookup" + fh + " \"a^JM-^A\""},
        {"access bits cut",
         3,
         4,
         concat({h, words({1})}),
         " access" + fh + " [|nfs]",
         {},
         auth_none(),
         auth_none(),
         76},
        {"no access bits in the message", 3, 4, h, " access" + fh + " (invalid)"},
        {"-u prints the raw handle",
         2,
         1,
         handle_bytes(),
         " getattr fh[0:102:0:1234:0:0:0:0]",
         {.undecoded_nfs_handles = 1}},
    });
}

TEST(nfs_request, procedure_word_cut)
{
    nfs_xid_cache_reset();
    dissect_test::runner r;
    bytes frame = nfs_call_frame(call(1, nfs_program, 3, 1, handle3()));
    EXPECT_EQ(r.dissect({.data = frame, .captured_length = static_cast<uint32_t>(frame.size() - 76 + 20)}),
              "IP 192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 1 76 [|nfs]\n");
    // A message that ends before its procedure word is malformed.
    EXPECT_EQ(r.dissect({nfs_call_frame(words({1, 0, 2, nfs_program, 3}))}),
              "IP 192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 1 20 (invalid)\n");
    // Nothing was recorded: the reply finds no call.
    EXPECT_EQ(r.dissect({nfs_reply_frame(reply_ok(1, words({0})))}),
              "IP 192.0.2.2.2049 > 192.0.2.1.800: NFS reply xid 1 reply ok 28\n");
}

TEST(nfs_request, quiet_decodes_nothing)
{
    nfs_xid_cache_reset();
    dissect_test::runner r({.quiet = 1});
    bytes message = call(1, nfs_program, 3, 1, handle3());
    EXPECT_EQ(r.dissect({nfs_call_frame(message)}), "IP 192.0.2.1.800 > 192.0.2.2.2049: UDP, length 76\n");
}

// One RPC record over TCP: the record mark's length (last-fragment bit
// ignored) ends the message, and is the length printed however much of the
// record the segment holds; a read past the record is malformed, one past
// the segment within the record is cut.
TEST(nfs_request, tcp_record_marking)
{
    const bytes message = call(1, nfs_program, 3, 1, handle3());
    const std::string head = "IP 192.0.2.1.800 > 192.0.2.2.2049: Flags [P], seq 1:";
    const bytes lookup = call(1, nfs_program, 3, 3, concat({handle3(), name("abc")}));
    const bytes lookup_head(lookup.begin(), lookup.end() - 8);
    const bytes sys_call = call(1, nfs_program, 3, 1, handle3(), auth_sys());
    struct tcp_case {
        const char* what;
        bytes payload;
        std::string expected;
    };
    const std::vector<tcp_case> cases = {
        {"whole record", concat({words({0x80000000 | 76}), message}),
         head + "81, win 65535, length 80: NFS request xid 1 76 getattr" + fh + "\n"},
        {"not the last fragment", concat({words({76}), message}),
         head + "81, win 65535, length 80: NFS request xid 1 76 getattr" + fh + "\n"},
        {"record longer than the segment keeps its length", concat({words({0x80000000 | 4000}), message}),
         head + "81, win 65535, length 80: NFS request xid 1 4000 getattr" + fh + "\n"},
        {"record crosses the segment inside its header",
         concat({words({0x80000000 | 76}), bytes(message.begin(), message.begin() + 8)}),
         head + "13, win 65535, length 12: NFS request xid 1 76 [|nfs]\n"},
        {"record shorter than its message", concat({words({0x80000000 | 40}), message}),
         head + "81, win 65535, length 80: NFS request xid 1 40 getattr (invalid)\n"},
        {"record too short for arguments", concat({words({0x80000000 | 16}), message}),
         head + "81, win 65535, length 80: NFS request xid 1 16 (invalid)\n"},
        {"record mark cut short", frames::from_hex("800000"), head + "4, win 65535, length 3\n"},
        {"record too short for the direction word", concat({words({0x80000000 | 4}), message}),
         head + "81, win 65535, length 80 (invalid)\n"},
        {"lookup record ends after its handle with the segment", concat({words({0x80000000 | 76}), lookup_head}),
         head + "81, win 65535, length 80: NFS request xid 1 76 lookup" + fh + "  (invalid)\n"},
        {"lookup record ends after its handle, the name after it", concat({words({0x80000000 | 76}), lookup}),
         head + "89, win 65535, length 88: NFS request xid 1 76 lookup" + fh + "  (invalid)\n"},
        {"lookup record ends inside its name", concat({words({0x80000000 | 82}), lookup}),
         head + "89, win 65535, length 88: NFS request xid 1 82 lookup" + fh + "  (invalid)\n"},
        {"lookup record crosses the segment inside its name",
         concat({words({0x80000000 | 84}), bytes(lookup.begin(), lookup.end() - 2)}),
         head + "87, win 65535, length 86: NFS request xid 1 84 lookup" + fh + "  [|nfs]\n"},
        {"record crosses the segment inside its credentials",
         concat({words({0x80000000 | 200}), bytes(sys_call.begin(), sys_call.begin() + 40)}),
         head + "45, win 65535, length 44: NFS request xid 1 200 getattr [|nfs]\n"},
        {"lookup record crosses the segment after its handle", concat({words({0x80000000 | 84}), lookup_head}),
         head + "81, win 65535, length 80: NFS request xid 1 84 lookup" + fh + "  [|nfs]\n"},
        {"message type not there", concat({words({0x80000000 | 76}), words({1})}), head + "9, win 65535, length 8\n"},
    };
    for (const tcp_case& c : cases) {
        SCOPED_TRACE(c.what);
        nfs_xid_cache_reset();
        dissect_test::runner r;
        EXPECT_EQ(r.dissect({tcp_frame({client_v4, 800}, {server_v4, 2049}, c.payload)}), c.expected);
    }
}

TEST(nfs_request, tcp_reply_finds_its_call)
{
    const bytes message = call(3, nfs_program, 3, 1, handle3());
    const bytes answer = reply_ok(3, concat({words({0}), fattr3()}));
    const std::string head = "IP 192.0.2.2.2049 > 192.0.2.1.800: Flags [P], seq 1:";
    // A verifier of 32 bytes: longer than the part of the record sent.
    const bytes long_verifier = concat({words({3, 1, 0, 1, 32}), bytes(32, 0), words({0, 0}), fattr3()});
    struct reply_case {
        const char* what;
        uint32_t record_length;
        size_t sent; // bytes of the answer in the segment
        std::string expected;
        const bytes* reply = nullptr; // else the answer
    };
    const std::vector<reply_case> cases = {
        {"whole record", 112, 112,
         head + "117, win 65535, length 116: NFS reply xid 3 reply ok 112 getattr" + fattr3_text + "\n"},
        {"record ends after the status", 28, 112,
         head + "117, win 65535, length 116: NFS reply xid 3 reply ok 28 getattr (invalid)\n"},
        {"record crosses the segment inside the attributes", 112, 40,
         head + "45, win 65535, length 44: NFS reply xid 3 reply ok 112 getattr [|nfs]\n"},
        {"record crosses the segment inside the reply status", 112, 8,
         head + "13, win 65535, length 12: NFS reply xid 3  [|nfs]\n"},
        {"record crosses the segment inside a verifier longer than the part sent", 200, 24,
         head + "29, win 65535, length 28: NFS reply xid 3 reply ok 200 getattr [|nfs]\n", &long_verifier},
        {"verifier past the record", 28, 28,
         head + "33, win 65535, length 32: NFS reply xid 3 reply ok 28 getattr (invalid)\n", &long_verifier},
    };
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.what);
        nfs_xid_cache_reset();
        dissect_test::runner r;
        r.dissect({tcp_frame({client_v4, 800}, {server_v4, 2049}, concat({words({0x80000000 | 76}), message}))});
        const bytes& reply = c.reply != nullptr ? *c.reply : answer;
        const bytes sent(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(c.sent));
        EXPECT_EQ(r.dissect({tcp_frame({server_v4, 2049}, {client_v4, 800},
                                       concat({words({0x80000000 | c.record_length}), sent}))}),
                  c.expected);
    }
}

TEST(nfs_request, datagram_ends_the_message)
{
    nfs_xid_cache_reset();
    dissect_test::runner r;
    const bytes message = call(1, nfs_program, 3, 3, concat({handle3(), name("file")}));
    EXPECT_EQ(r.dissect({app_test::short_datagram_frame(800, 2049, message, message.size() - 4)}),
              "IP 192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 1 80 lookup fh 1,2/4660  (invalid)\n");
    // A first fragment's end is where the capture of the datagram ends.
    EXPECT_EQ(r.dissect({frames::udp_first_fragment({.source_port = 800, .destination_port = 2049}, message, 8)}),
              "IP 192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 1 84 [|nfs]\n");
    EXPECT_EQ(
        r.dissect({frames::udp_first_fragment({.source_port = 800, .destination_port = 2049}, message,
                                              message.size() - 4, true)}),
        "IP6 2001:db8::1 > 2001:db8::2: frag (0|88) 800 > 2049: NFS request xid 1 84 lookup fh 1,2/4660  [|nfs]\n");
}
