#include <gtest/gtest.h>

#include "dissect/app/afs_internal.h"
#include "dissect/core/context.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/rx_frames.h"

using app_test::payload_case;
using frames::bytes;
using frames::concat;
using rpc_frames::u64;
using rpc_frames::words;
using namespace rx_frames;

namespace
{

// 2001-09-09 01:46:40 UTC.
constexpr uint32_t billion = 1000000000;
const std::string billion_text = "2001-09-09 01:46:40";

bytes storeattr(uint32_t mask)
{
    return words({mask, billion, 10, 20, 0100755, 4096});
}

bytes acl(const std::string& text)
{
    return concat({words({static_cast<uint32_t>(text.size())}), frames::text(text)});
}

} // namespace

TEST(afs_fs, calls)
{
    utc_time_zone utc;
    const bytes f = fid(536870919, 1, 1);
    const std::string ft = " fid 536870919/1/1";
    run_calls(
        afs_fs,
        {
            {"only the RX header", rx({}), ""},
            {"fetch-data", call(130, concat({f, words({0, 65536})})),
             " fs call fetch-data" + ft + " offset 0 length 65536"},
            {"fetch-data, offset cut",
             call(130, concat({f, words({0, 65536})})),
             " fs call fetch-data" + ft + " offset [|rx]",
             {},
             32 + 12},
            {"fetch-data, identifier cut",
             call(130, concat({f, words({0, 65536})})),
             " fs call fetch-data [|fs]",
             {},
             32 + 8},
            {"fetch-status", call(132, f), " fs call fetch-status" + ft},
            {"store-data", call(133, concat({f, storeattr(0), words({1, 2, 3})})),
             " fs call store-data" + ft + " offset 1 length 2 flen 3"},
            {"store-status, no attributes", call(135, concat({f, storeattr(0)})), " fs call store-status" + ft},
            {"store-status, date, owner, mode", call(135, concat({f, storeattr(0x0b)})),
             " fs call store-status" + ft + " StoreStatus date " + billion_text + " owner 10 mode 755"},
            {"store-status, every attribute", call(135, concat({f, storeattr(0x41f)})),
             " fs call store-status" + ft + " StoreStatus date " + billion_text +
                 " owner 10 group 20 mode 755 segsize 4096 fsync"},
            {"store-status, attributes cut",
             call(135, concat({f, storeattr(1)})),
             " fs call store-status" + ft + " [|fs]",
             {},
             32 + 12 + 20},
            {"store-acl", call(134, concat({f, acl("1 0\nsystem:anyuser 9\n")})),
             " fs call store-acl" + ft + " +{system:anyuser rl}"},
            {"store-acl, list cut",
             call(134, concat({f, acl("1 0\nsystem:anyuser 9\n")})),
             " fs call store-acl" + ft + " [|fs]",
             {},
             32 + 12 + 4 + 10},
            {"remove-file", call(136, concat({f, string("a.txt")})), " fs call remove-file" + ft + " \"a.txt\""},
            {"create-file", call(137, concat({f, string("new"), storeattr(2)})),
             " fs call create-file" + ft + " \"new\" StoreStatus owner 10"},
            {"create-file, name of 256 bytes", call(137, concat({f, string(std::string(256, 'n')), storeattr(0)})),
             " fs call create-file" + ft + " \"" + std::string(256, 'n') + "\""},
            {"create-file, name of 257 bytes", call(137, concat({f, string(std::string(257, 'n')), storeattr(0)})),
             " fs call create-file" + ft + " (invalid)"},
            {"create-file, name cut",
             call(137, concat({f, string("abcdef"), storeattr(0)})),
             " fs call create-file" + ft + " \"abc [|fs]",
             {},
             32 + 12 + 4 + 3},
            {"rename", call(138, concat({f, string("a"), fid(2, 3, 4), string("b")})),
             " fs call rename old" + ft + " \"a\" new fid 2/3/4 \"b\""},
            {"rename, second identifier cut",
             call(138, concat({f, string("a"), fid(2, 3, 4), string("b")})),
             " fs call rename old" + ft + " \"a\" new [|fs]",
             {},
             32 + 12 + 8 + 4},
            {"symlink", call(139, concat({f, string("l"), string("/t")})),
             " fs call symlink" + ft + " \"l\" link to \"/t\""},
            {"link", call(140, concat({f, string("l"), fid(9, 8, 7)})),
             " fs call link" + ft + " \"l\" link to fid 9/8/7"},
            {"get-vlstats", call(149, words({77})), " fs call get-vlstats volid 77"},
            {"nget-vlinfo", call(154, string("root.cell")), " fs call nget-vlinfo volname \"root.cell\""},
            {"bulk-stat of none", call(155, words({0})), " fs call bulk-stat <none!>"},
            {"bulk-stat of two", call(155, concat({words({2}), f, fid(2, 3, 4)})),
             " fs call bulk-stat" + ft + ", fid 2/3/4"},
            {"inline-bulk-status, list cut", call(65536, concat({words({3}), f, fid(2, 3, 4)})),
             " fs call inline-bulk-status" + ft + ", fid 2/3/4, [|fs]"},
            {"fetch-data-64", call(65537, concat({f, u64(0x100000000), u64(5)})),
             " fs call fetch-data-64" + ft + " offset 4294967296 length 5"},
            {"store-data-64", call(65538, concat({f, storeattr(0x10), u64(1), u64(2), u64(3)})),
             " fs call store-data-64" + ft + " StoreStatus segsize 4096 offset 1 length 2 flen 3"},
            {"cb-rx-conn-addr", call(65541, words({3})), " fs call cb-rx-conn-addr addr 3"},
            {"no arguments decoded", call(146), " fs call get-stats"},
            {"unnamed opcode", call(999, words({1})), " fs call op#999"},
            {"opcode past the datagram", call(999, words({1})), " (invalid)", {}, {}, 30},
            {"opcode cut by the capture", call(999, words({1})), " [|rx]", {}, 30},
        });
}

TEST(afs_fs, replies)
{
    utc_time_zone utc;
    run_replies(
        afs_fs,
        {
            {"nothing after the header", 132, reply(), ""},
            {"fetch-status", 132, reply(words({1, 2, 3})), " fs reply fetch-status"},
            {"fetch-acl", 131, reply(acl("2 1\nsystem:administrators 127\nalice 0\nmallory 127\n")),
             " fs reply fetch-acl +{system:administrators rlidwka} +{alice } -{mallory rlidwka}"},
            {"create-file", 137, reply(fid(1, 2, 3)), " fs reply create-file new fid 1/2/3"},
            {"get-rootvl", 151, reply(string("root.afs")), " fs reply get-rootvl root volume \"root.afs\""},
            {"get-time", 153, reply(words({billion})), " fs reply get-time " + billion_text},
            {"abort, named", 132, abort_reply(106), " fs reply fetch-status error volume offline"},
            {"abort, negative named", 132, abort_reply(-100), " fs reply fetch-status error restarting fileserver"},
            {"abort, unnamed", 132, abort_reply(7), " fs reply fetch-status error #7"},
            {"abort code past the datagram", 132, abort_reply(7), " fs reply fetch-status (invalid)", {}, 30},
            {"abort code cut by the capture", 132, abort_reply(7), " fs reply fetch-status [|rx]", 30},
        });
}

TEST(afs_cb, calls_and_replies)
{
    utc_time_zone utc;
    const bytes uuid = words({0x01020304, 0x0506, 0x0708, 0x109, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10});
    const std::string uuid_text = " 0102030405060708090a0b0c0d0e0f10";
    run_calls(afs_cb, {
                          {"callback", call(204, concat({words({1}), fid(1, 2, 3), words({1, 4, billion, 2})})),
                           " cb call callback fid 1/2/3; ver 4 expires " + billion_text + " shared"},
                          {"callback without callbacks", call(204, concat({words({1}), fid(1, 2, 3), words({0})})),
                           " cb call callback fid 1/2/3"},
                          {"callback, unnamed type", call(204, concat({words({0, 1, 4, billion, 9})})),
                           " cb call callback <none!>; ver 4 expires " + billion_text + " type 9"},
                          {"callback, identifier cut",
                           call(204, concat({words({1}), fid(1, 2, 3), words({0})})),
                           " cb call callback [|cb]",
                           {},
                           36 + 8},
                          {"probeuuid", call(214, uuid), " cb call probeuuid afsuuid" + uuid_text},
                          {"probeuuid cut", call(214, uuid), " cb call probeuuid afsuuid [|cb]", {}, 32 + 40},
                          {"probe", call(206), " cb call probe"},
                      });
    run_replies(afs_cb, {
                            {"initcb3", 213, reply(uuid), " cb reply initcb3" + uuid_text},
                            {"probe", 206, reply(words({0})), " cb reply probe"},
                            {"abort", 206, abort_reply(-1), " cb reply probe errcode -1"},
                            {"only the header", 206, reply(), ""},
                        });
}

// Access lists come from the packet: counts are checked numbers and names
// fit their buffer whatever the text holds.
TEST(afs_acl, parsing)
{
    struct acl_case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const std::string long_name(1100, 'x');
    const std::vector<acl_case> cases = {
        {"one of each", "1 1\nsystem:anyuser 9\nbob 127\n", " +{system:anyuser rl} -{bob rlidwka}"},
        {"every letter in order", "1 0\na 127\n", " +{a rlidwka}"},
        {"single letters", "7 0\na 1\nb 2\nc 4\nd 8\ne 16\nf 32\ng 64\n",
         " +{a r} +{b w} +{c i} +{d l} +{e d} +{f k} +{g a}"},
        {"counts only", "0 0\n", ""},
        {"one count", "3", ""},
        {"not a number", "x 1\n", ""},
        {"count too large for an int", "99999999999999999999 0\na 1\n", ""},
        {"fewer entries than counted", "3 0\na 1\n", " +{a r}"},
        {"name without rights", "2 0\na 1\nb\n", " +{a r}"},
        {"rights that do not fit", "2 0\na 1\nb 4294967296\n", " +{a r}"},
        {"negative rights", "1 0\na -1\n", " +{a rlidwka}"},
        {"blanks of any kind", " 1\t0\r\n  a \t 9 ", " +{a rl}"},
        {"non-printable name", "1 0\na\x01 1\n", " +{a^A r}"},
        {"name longer than the list", "1 0\n" + long_name + " 1\n", ""},
    };
    for (const acl_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r;
        std::string text = c.text;
        EXPECT_EQ(r.call({0}, [&](dissect_context* ctx,
                                  const uint8_t*) { afs_acl_print(ctx, text.c_str(), text.c_str() + text.size()); }),
                  c.expected);
    }
}

// A list longer than 1024 bytes is read from its first 1024 only.
TEST(afs_acl, cut_at_1024_bytes)
{
    std::string head = "2 0\nfirst 1\n";
    std::string second = std::string(1024 - head.size() - 1, 's') + " 8\n";
    const bytes f = fid(1, 2, 3);
    run_calls(afs_fs, {
                          {"second entry's rights cut off", call(134, concat({f, acl(head + second)})),
                           " fs call store-acl fid 1/2/3 +{first r}"},
                          {"second entry within the limit", call(134, concat({f, acl(head + second.substr(4))})),
                           " fs call store-acl fid 1/2/3 +{first r} +{" + second.substr(4, second.size() - 7) + " l}"},
                      });
}
