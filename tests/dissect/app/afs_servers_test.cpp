#include <gtest/gtest.h>

#include "dissect/app/afs_internal.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/rx_frames.h"

using app_test::payload_case;
using frames::bytes;
using frames::concat;
using rpc_frames::words;
using namespace rx_frames;

namespace
{

constexpr uint32_t billion = 1000000000;
const std::string billion_text = "2001-09-09 01:46:40";

const bytes uuid = words({0x01020304, 0x0506, 0x0708, 0x109, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10});
const std::string uuid_text = " 0102030405060708090a0b0c0d0e0f10";

bytes repeated(const bytes& one, size_t times)
{
    bytes out;
    for (size_t i = 0; i < times; ++i)
        out = concat({out, one});
    return out;
}

// Partitions 0, 25, 26, then 0 in the other slots.
bytes partitions(size_t slots)
{
    return concat({words({0, 25, 26}), repeated(words({0}), slots - 3)});
}

// Addresses 10.0.0.1, 10.0.0.2, 10.0.0.3, then zeros.
bytes addresses(size_t slots)
{
    return concat({frames::from_hex("0a000001 0a000002 0a000003"), repeated(words({0}), slots - 3)});
}

bytes vldb_entry(uint32_t servers)
{
    return concat({name("root.cell", 65), words({0, servers}), addresses(8), partitions(8), repeated(words({0}), 8),
                   words({1, 2, 3})});
}

bytes nvldb_entry(uint32_t servers)
{
    return concat({name("root.cell", 65), words({servers}), addresses(13), partitions(13), repeated(words({0}), 13),
                   words({1, 2, 3})});
}

bytes uvldb_entry(uint32_t servers)
{
    return concat({name("root.cell", 65), words({servers}), repeated(uuid, 13), repeated(words({0}), 13),
                   partitions(13), repeated(words({0}), 13), words({1, 2, 3})});
}

bytes volume_entry(const std::string& volume, uint32_t id)
{
    return concat({name(volume, 32), words({id, 1}), repeated(words({0xee}), 20)});
}

} // namespace

TEST(afs_pt, calls_and_replies)
{
    utc_time_zone utc;
    run_calls(afs_pt,
              {
                  {"only the header", rx({}), ""},
                  {"new-user", call(500, concat({string("alice"), words({5, 0})})),
                   " pt call new-user \"alice\" id 5 oldid 0"},
                  {"new-user, name too long", call(500, concat({string(std::string(65, 'a')), words({5, 0})})),
                   " pt call new-user (invalid)"},
                  {"where-is-it", call(501, words({static_cast<uint32_t>(-204)})), " pt call where-is-it id -204"},
                  {"add-to-group", call(503, words({5, 6})), " pt call add-to-group uid 5 gid 6"},
                  {"name-to-id", call(504, concat({words({2}), name("alice", 64), name("bob", 64)})),
                   " pt call name-to-id \"alice\" \"bob\""},
                  {"name-to-id, name cut",
                   call(504, concat({words({2}), name("alice", 64), name("bob", 64)})),
                   " pt call name-to-id \"alice\" [|pt]",
                   {},
                   36 + 256 + 100},
                  {"id-to-name of none", call(505, words({0})), " pt call id-to-name ids: <none!>"},
                  {"id-to-name", call(505, words({2, 5, static_cast<uint32_t>(-1)})), " pt call id-to-name ids: 5 -1"},
                  {"change-entry", call(513, concat({words({5}), string("bob"), words({6, 7})})),
                   " pt call change-entry id 5 \"bob\" oldid 6 newid 7"},
                  {"a Ubik opcode has no call heading", call(10000, words({1, billion, 1, 2, 3, 4})),
                   " pt ubik call vote-beacon syncsite yes votestart " + billion_text + " dbversion 1.2 tid 3.4"},
                  {"unnamed opcode", call(600), " pt call op#600"},
              });
    run_replies(
        afs_pt,
        {
            {"name-to-id", 504, reply(words({2, 5, 6})), " pt reply name-to-id ids: 5 6"},
            {"id-to-name", 505, reply(concat({words({1}), name("alice", 64)})), " pt reply id-to-name \"alice\""},
            {"get-cps of none", 508, reply(words({0})), " pt reply get-cps <none!>"},
            {"list-max", 510, reply(words({100, static_cast<uint32_t>(-300)})),
             " pt reply list-max maxuid 100 maxgid -300"},
            {"abort", 510, abort_reply(267268), " pt reply list-max errcode 267268"},
            {"28 bytes still print, the code past them is malformed",
             510,
             abort_reply(1),
             " pt reply list-max (invalid)",
             {},
             28},
            {"27 bytes print nothing", 510, abort_reply(1), "", {}, 27},
            {"vote-beacon answered with data", 10000, reply(words({0})), " pt ubik reply vote-beacon vote no"},
            {"vote-beacon answered with an abort", 10000, abort_reply(static_cast<int32_t>(billion)),
             " pt ubik reply vote-beacon vote yes until " + billion_text},
            {"another Ubik abort", 20000, abort_reply(5), " pt ubik reply disk-begin errcode 5"},
        });
}

TEST(afs_vldb, calls_and_replies)
{
    run_calls(
        afs_vldb,
        {
            {"create-entry", call(501, name("vol", 65)), " vldb call create-entry \"vol\""},
            {"get-entry-by-id", call(503, words({7, 1})), " vldb call get-entry-by-id volid 7 type read-only"},
            {"delete-entry of an unnamed type", call(502, words({7, 3})), " vldb call delete-entry volid 7"},
            {"get-entry-by-name", call(504, string("root.cell")), " vldb call get-entry-by-name \"root.cell\""},
            {"get-entry-by-name, 66 bytes", call(504, string(std::string(66, 'r'))),
             " vldb call get-entry-by-name (invalid)"},
            {"replace-entry of an unnamed type", call(506, concat({words({7, 5}), name("vol", 65)})),
             " vldb call replace-entry volid 7 \"vol\""},
            {"list-entry-n", call(521, words({4})), " vldb call list-entry-n index 4"},
            {"Ubik disk-lock", call(20002, words({1, 2, 3, 4, 5, 2})),
             " vldb ubik call disk-lock tid 1.2 file 3 pos 4 length 5 write"},
            {"Ubik interface address", call(20012, words({1, 2, 3, 4, 5, 6})),
             " vldb ubik call disk-interfaceaddr tid 1.2 oldversion 3.4 newversion 5.6"},
            {"Ubik version cut", call(20000, words({1, 2})), " vldb ubik call disk-begin tid [|ubik]", {}, 32 + 4},
            {"Ubik unnamed lock type", call(20002, words({1, 2, 3, 4, 5, 9})),
             " vldb ubik call disk-lock tid 1.2 file 3 pos 4 length 5 type 9"},
        });
    const std::string entry_text =
        " \"root.cell\" numservers 2 servers 10.0.0.1 10.0.0.2 partitions a z rwvol 1 rovol 2 "
        "backup 3";
    run_replies(
        afs_vldb,
        {
            {"get-new-volume-id", 505, reply(words({9})), " vldb reply get-new-volume-id newvol 9"},
            {"get-entry-by-id", 503, reply(vldb_entry(2)), " vldb reply get-entry-by-id" + entry_text},
            {"three servers", 504, reply(vldb_entry(3)),
             " vldb reply get-entry-by-name \"root.cell\" numservers 3 servers 10.0.0.1 10.0.0.2 10.0.0.3 partitions a "
             "z 26 "
             "rwvol 1 rovol 2 backup 3"},
            {"list-entry", 510, reply(concat({words({4, 5}), vldb_entry(2)})),
             " vldb reply list-entry count 4 nextindex 5" + entry_text},
            {"get-entry-by-id-n", 518, reply(nvldb_entry(2)), " vldb reply get-entry-by-id-n" + entry_text},
            {"list-entry-u", 529, reply(concat({words({1, 0}), nvldb_entry(2)})),
             " vldb reply list-entry-u count 1 nextindex 0" + entry_text},
            {"get-entry-by-id-u", 526, reply(uvldb_entry(1)),
             " vldb reply get-entry-by-id-u \"root.cell\" numservers 1 servers afsuuid" + uuid_text +
                 " partitions a rwvol 1 rovol 2 backup 3"},
            {"entry cut in the servers", 503, reply(vldb_entry(2)),
             " vldb reply get-entry-by-id \"root.cell\" numservers 2 servers 10.0.0.1 [|vldb]", 28 + 260 + 8 + 6},
            {"entry cut in the server flags", 518, reply(nvldb_entry(2)),
             " vldb reply get-entry-by-id-n \"root.cell\" numservers 2 servers 10.0.0.1 10.0.0.2 partitions a z "
             "[|vldb]",
             28 + 260 + 4 + 52 + 52 + 20},
            {"name cut", 503, reply(vldb_entry(2)), " vldb reply get-entry-by-id [|vldb]", 28 + 100},
            {"abort", 503, abort_reply(363524), " vldb reply get-entry-by-id errcode 363524"},
            {"Ubik disk-getversion", 20004, reply(words({7, 8})), " vldb ubik reply disk-getversion dbversion 7.8"},
        });
}

TEST(afs_kauth, calls_and_replies)
{
    run_calls(afs_kauth,
              {
                  {"authenticate", call(21, concat({string("alice"), string("")})),
                   " kauth call authenticate principal \"alice\" \"\""},
                  {"get-ticket: the ticket is skipped without padding",
                   call(23, concat({words({3}), string("cell"), words({5}), frames::from_hex("0102030405"),
                                    string("afs"), string("")})),
                   " kauth call get-ticket kvno 3 domain \"cell\" principal \"afs\" \"\""},
                  {"get-ticket, ticket cut", call(23, concat({words({3}), string("cell"), words({500}), bytes(8, 0)})),
                   " kauth call get-ticket kvno 3 domain \"cell\" [|kauth]"},
                  {"set-pw", call(4, concat({string("bob"), string("admin"), words({2})})),
                   " kauth call set-pw principal \"bob\" \"admin\" kvno 2"},
                  {"get-pw", call(12, string("carol")), " kauth call get-pw name \"carol\""},
                  {"debug", call(11), " kauth call debug"},
              });
    run_replies(afs_kauth, {
                               {"data", 21, reply(words({1, 2})), " kauth reply authenticate"},
                               {"abort", 21, abort_reply(180490), " kauth reply authenticate errcode 180490"},
                               {"28 bytes print nothing", 21, abort_reply(1), "", {}, 28},
                               {"Ubik reply", 10000, reply(words({0})), " kauth ubik reply vote-beacon vote no"},
                           });
}

TEST(afs_vol, calls_and_replies)
{
    utc_time_zone utc;
    const bytes destination = words({0x0a000001, 7005, 3});
    run_calls(
        afs_vol,
        {
            {"create-volume", call(100, concat({words({1}), string("home.alice"), words({0, 536870912})})),
             " vol call create-volume partition 1 name \"home.alice\" type 0 parent 536870912"},
            {"forward", call(103, concat({words({4, billion}), destination, words({static_cast<uint32_t>(-2)})})),
             " vol call forward fromtrans 4 fromdate " + billion_text + " server 167772161:7005:3 desttrans -2"},
            {"forward, destination cut",
             call(103, concat({words({4, billion}), destination, words({1})})),
             " vol call forward fromtrans 4 fromdate " + billion_text + " [|vol]",
             {},
             40 + 8},
            {"forward-multiple", call(128, concat({words({4, billion, 2}), destination, destination})),
             " vol call forward-multiple fromtrans 4 fromdate " + billion_text +
                 " server 167772161:7005:3, server 167772161:7005:3"},
            {"forward-multiple to none", call(128, words({4, billion, 0})),
             " vol call forward-multiple fromtrans 4 fromdate " + billion_text + " <none!>"},
            {"get-status", call(113, words({5})), " vol call get-status tid 5"},
            {"the number the dump row also answers", call(655537, words({1, billion})),
             " vol call op#655537 fromtrans 1 fromdate " + billion_text},
            {"get-size has no arguments", call(65537, words({1, billion})), " vol call get-size"},
            {"set-id-types", call(117, concat({words({1}), string("v"), words({2, 3, 4, 5})})),
             " vol call set-id-types tid 1 name \"v\" type 2 pid 3 clone 4 backup 5"},
            {"list-one-volume", call(121, words({0, 536870915})), " vol call list-one-volume partid 0 volid 536870915"},
            {"name of 257 bytes", call(119, string(std::string(257, 'p'))), " vol call partition-info name (invalid)"},
        });
    run_replies(
        afs_vol,
        {
            {"create-volume", 100, reply(words({536870915, 9})), " vol reply create-volume volid 536870915 trans 9"},
            {"end-trans", 104, reply(words({0})), " vol reply end-trans 0"},
            {"get-name", 112, reply(string("home")), " vol reply get-name \"home\""},
            {"get-status", 113,
             reply(words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, billion, billion, billion, billion, billion, billion})),
             " vol reply get-status volid 1 nextuniq 2 type 3 parentid 4 clone 5 backup 6 restore 7 maxquota 8 "
             "minquota 9 "
             "owner 10 create " +
                 billion_text + " access " + billion_text + " update " + billion_text + " expire " + billion_text +
                 " backup " + billion_text + " copy " + billion_text},
            {"list-volumes", 116,
             reply(concat({words({2}), volume_entry("root.afs", 1), volume_entry("root.cell", 2)})),
             " vol reply list-volumes name \"root.afs\" volid 1 type 1, name \"root.cell\" volid 2 type 1"},
            {"list-volumes of none", 116, reply(words({0})), " vol reply list-volumes <none!>"},
            {"list-one-volume, name cut", 121, reply(concat({words({1}), volume_entry("root.afs", 1)})),
             " vol reply list-one-volume name [|vol]", 32 + 100},
            {"abort", 113, abort_reply(-3), " vol reply get-status errcode -3"},
            {"28 bytes print nothing", 113, abort_reply(1), "", {}, 28},
        });
}

TEST(afs_bos, calls_and_replies)
{
    run_calls(afs_bos,
              {
                  {"create-bnode", call(80, concat({string("simple"), string("fs")})),
                   " bos call create-bnode type \"simple\" instance \"fs\""},
                  {"get-status", call(83, string("fs")), " bos call get-status \"fs\""},
                  {"set-status", call(82, concat({string("fs"), words({1})})), " bos call set-status \"fs\" status 1"},
                  {"enumerate-instance", call(84, words({2})), " bos call enumerate-instance 2"},
                  {"start-bozo-install", call(105, concat({string("bin"), words({10, 0, billion})})),
                   " bos call start-bozo-install \"bin\" size 10 flags 0 date 1000000000"},
                  {"name too long", call(83, string(std::string(257, 'x'))), " bos call get-status (invalid)"},
                  {"only the header", rx({}), ""},
              });
    run_replies(afs_bos, {
                             {"data", 83, reply(words({1})), " bos reply get-status"},
                             {"abort", 83, abort_reply(39424), " bos reply get-status errcode 39424"},
                         });
}
