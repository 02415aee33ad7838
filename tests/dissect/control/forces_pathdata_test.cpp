#include "dissect/control/forces.h"
#include "dissect/core/context.h"
#include "tests/dissect/control/forces_test.h"

using namespace forces_test;
using frames::from_hex;

namespace
{

struct operation_case {
    const char* what;
    uint8_t message_type; // 3 Config or 19 Config Response
    uint16_t operation;
    bytes value;
    std::string expected; // after the LFB selector line at -vvv
};

// One operation in an LFB selector of class 1, instance 1.
void run_operations(const std::vector<operation_case>& cases)
{
    for (const operation_case& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes m = message(c.message_type, lfb_select(1, 1, tlv(c.operation, c.value)));
        dissect_test::runner r(app_test::verbosity(3));
        const std::string text = r.call(m, [&](dissect_context* ctx, const uint8_t* p) {
            forces_print(ctx, {p, static_cast<uint32_t>(m.size())});
        });
        const std::string prefix = after_lfb_prefix(m, 3);
        ASSERT_EQ(text.substr(0, prefix.size()), prefix);
        EXPECT_EQ(text.substr(prefix.size()), c.expected);
    }
}

std::string oper(const char* name, uint32_t type, size_t value_size)
{
    return "          Oper TLV " + std::string(name) + "(0x" + (type < 10 ? std::to_string(type) : "d") + ") length " +
           std::to_string(value_size + 4) + "\n";
}

std::string path(uint32_t flags, uint32_t ids, size_t length)
{
    return "           PATH-DATA TLV, length " + std::to_string(length) + " (data encapsulated " +
           std::to_string(length - 4) + " Bytes)\n            Pathdata: Flags 0x" + std::to_string(flags) +
           " ID count " + std::to_string(ids) + "\n";
}

const std::string fulldata_dump_head = "               [";
const std::string fulldata_dump_tail = "\n               ]";

// A chain of paths nested as each other's content, or each following the
// content of the one before, `depth` paths in all.
bytes nested_paths(int depth, bool as_content)
{
    const bytes content = tlv(0x112, be32(1));
    bytes inner = path_data(0, {}, content);
    for (int i = 1; i < depth; ++i)
        inner = as_content ? path_data(0, {}, inner) : path_data(0, {}, concat({content, inner}));
    return inner;
}

} // namespace

TEST(forces_pathdata, contents)
{
    const bytes full = tlv(0x112, from_hex("deadbeef"));
    const bytes two_ids = path_data(0, {1, 2}, full);
    const bytes short_ids = tlv(0x110, concat({be16(0), be16(3), be32(1), be32(2)}));
    const bytes key_and_range = path_data(3, {}, full);
    const bytes short_range = tlv(0x110, concat({be16(2), be16(0), bytes(10, 0)}));
    const bytes padded = path_data(0, {}, tlv(0x112, from_hex("abcd")));
    const bytes sparse = path_data(0, {}, tlv(0x113, concat({be32(5), be32(12), from_hex("01020304")})));
    const bytes keyinfo = path_data(0, {}, tlv(0x111, concat({be32(0x77), tlv(0x112, from_hex("11223344"))})));
    // The key TLV and the content after it are held to the path's own bytes.
    const bytes keyed = path_data(1, {},
                                  concat({be32(5), tlv(0x112, from_hex("abcd0001")),
                                          tlv(0x111, concat({be32(0x77), tlv(0x112, from_hex("11223344"))}))}));
    const bytes long_key = path_data(0, {}, tlv(0x111, concat({be32(0x77), tlv(0x112, from_hex("11223344"), 12)})));
    const bytes bad_type = path_data(0, {}, tlv(0x200, be32(0)));
    // Short items followed by a whole path: nothing of theirs comes from it.
    const bytes short_key_id = concat({path_data(0, {}, tlv(0x111, {})), two_ids});
    const bytes short_content_header = concat({path_data(0, {}, from_hex("0112")), two_ids});
    const std::string two_ids_text = path(0, 2, two_ids.size()) +
                                     "            ID#01: 1\n            ID#02: 2\n"
                                     "              FULLDATA TLV (Length 8 DataLen 4 Bytes)\n" +
                                     fulldata_dump_head + "\n               0x0000:  dead beef" + fulldata_dump_tail;
    const bytes range = path_data(2, {7}, concat({be32(0), be32(10), be32(20), full}));
    run_operations({
        {"set with two ids and full data", 3, 1, two_ids,
         oper(" Set", 1, two_ids.size()) + path(0, 2, two_ids.size()) +
             "            ID#01: 1\n            ID#02: 2\n"
             "              FULLDATA TLV (Length 8 DataLen 4 Bytes)\n" +
             fulldata_dump_head + "\n               0x0000:  dead beef" + fulldata_dump_tail},
        {"three ids in eight bytes", 3, 1, short_ids,
         oper(" Set", 1, short_ids.size()) +
             "           PATH-DATA TLV, length 16 (data encapsulated 12 Bytes)\n            Pathdata: Flags 0x0 ID "
             "count 3\n"
             "\t\t\ttruncated IDs expected 12B got 8B\n\t\t\tID Data[0x0000:  0000 0001 0000 0002]\n"},
        {"key and range", 3, 1, key_and_range,
         oper(" Set", 1, key_and_range.size()) + path(3, 0, key_and_range.size()) +
             "\t\t\tIllegal to have both Table ranges and keys\n"},
        {"range with ten bytes left", 3, 1, short_range,
         oper(" Set", 1, short_range.size()) + path(2, 0, 18) + "pathlength 10 with key/range too short 12\n"},
        {"range", 3, 1, range,
         oper(" Set", 1, range.size()) + path(2, 1, range.size()) +
             "            ID#01: 7\n            Table range: [10,20]\n"
             "              FULLDATA TLV (Length 8 DataLen 4 Bytes)\n" +
             fulldata_dump_head + "\n               0x0000:  dead beef" + fulldata_dump_tail},
        {"full data of length 6", 3, 1, padded,
         oper(" Set", 1, padded.size()) + path(0, 0, padded.size()) +
             "              FULLDATA TLV (Length 6 DataLen 2 pad 2 Bytes)\n" + fulldata_dump_head +
             "\n               0x0000:  abcd 0000" + fulldata_dump_tail},
        {"sparse data in a set", 3, 1, sparse,
         oper(" Set", 1, sparse.size()) + path(0, 0, sparse.size()) +
             "              SPARSEDATA TLV (Length 16 DataLen 12 Bytes)\n"
             "\n               ILV: type 5 length 12\n\t\t[0x0000:  0102 0304"},
        {"full data in a set response", 19, 3, padded,
         oper(" SetResp", 3, padded.size()) + path(0, 0, padded.size()) +
             "              FULLDATA TLV (Length 6 DataLen 2 pad 2 Bytes)\n"
             "Illegal DATA encoding for type 0x112 programmed 1 got 4\n" +
             fulldata_dump_head + "\n               0x0000:  abcd 0000" + fulldata_dump_tail},
        {"result code 24", 19, 3, path_data(0, {}, tlv(0x114, from_hex("18000000"))),
         oper(" SetResp", 3, 16) + path(0, 0, 16) +
             "              RESULT TLV (Length 8 DataLen 4 Bytes)\n"
             "illegal reserved result code: 0x18!\n"},
        {"result code 255", 19, 3, path_data(0, {}, tlv(0x114, from_hex("ff000000"))),
         oper(" SetResp", 3, 16) + path(0, 0, 16) +
             "              RESULT TLV (Length 8 DataLen 4 Bytes)\n"
             "                Result: UNSPECIFIED ERROR (code 0xff)\n"},
        {"key information", 3, 1, keyinfo,
         oper(" Set", 1, keyinfo.size()) + path(0, 0, keyinfo.size()) +
             "              KEYINFO TLV (Length 16 DataLen 12 Bytes)\n"
             "Illegal DATA encoding for type 0x111 programmed 0 got 3\n"
             "              Keyinfo: Key 0x77\n" +
             fulldata_dump_head + "\n               0x0000:  1122 3344" + fulldata_dump_tail},
        {"key selection with its key", 3, 1, keyed,
         oper(" Set", 1, keyed.size()) + path(1, 0, keyed.size()) +
             "              KEYINFO TLV (Length 16 DataLen 12 Bytes)\n"
             "              Keyinfo: Key 0x77\n" +
             fulldata_dump_head + "\n               0x0000:  1122 3344" + fulldata_dump_tail},
        {"key TLV longer than the key information", 3, 1, long_key,
         oper(" Set", 1, long_key.size()) + path(0, 0, long_key.size()) +
             "              KEYINFO TLV (Length 16 DataLen 12 Bytes)\n"
             "Illegal DATA encoding for type 0x111 programmed 0 got 3\n"
             "              Keyinfo: Key 0x77\n"
             "xLV too long TLV type 0x112 len 12\n"},
        {"key information too short for its key id, then a path", 3, 1, short_key_id,
         oper(" Set", 1, short_key_id.size()) + path(0, 0, 12) +
             "              KEYINFO TLV (Length 4 DataLen 0 Bytes)\n"
             "Illegal DATA encoding for type 0x111 programmed 0 got 3\n (invalid)" +
             two_ids_text},
        {"a path too short for its flags and count", 3, 1, tlv(0x110, from_hex("0000")),
         oper(" Set", 1, 8) + "           PATH-DATA TLV, length 6 (data encapsulated 2 Bytes) (invalid)"},
        {"a content header the path cuts short, then a path", 3, 1, short_content_header,
         oper(" Set", 1, short_content_header.size()) + path(0, 0, 10) + " (invalid)" + two_ids_text},
        {"content of type 0x200", 3, 1, bad_type,
         oper(" Set", 1, bad_type.size()) + path(0, 0, bad_type.size()) +
             "Invalid path data content type 0x200 len 8\nBad Data val\n\t  [0x0000:  0200 0008 0000 0000]\n"},
        {"rcommit with an inner TLV of type 0x200", 19, 13, tlv(0x200, be32(0)),
         oper(" RCommit", 13, 8) + "genoptlvprint - #512 TLV type 0x200 len 8\n#0 TLV type 0x200 len 8\n"},
        {"rcommit with inner path data", 19, 13, path_data(0, {}, tlv(0x114, be32(0))),
         oper(" RCommit", 13, 16) + "genoptlvprint - PATH-DATA TLV TLV type 0x110 len 16\n"
                                    "           PATH-DATA TLV, length 16 (data length 12 Bytes)"
                                    "\n            Pathdata: Flags 0x0 ID count 0\n"
                                    "              RESULT TLV (Length 8 DataLen 4 Bytes)\n"
                                    "                Result: SUCCESS (code 0x0)\n"},
    });
}

TEST(forces_pathdata, nesting_limit)
{
    // Paths nest through their content and through the paths after it; each
    // level is one step of the nesting depth, and too deep a chain ends as
    // truncated instead of running the stack out.
    for (const bool as_content : {true, false}) {
        for (const int depth : {32, 33, 2000}) {
            SCOPED_TRACE(std::string(as_content ? "as content, " : "after content, ") + std::to_string(depth));
            const bytes m = message(3, lfb_select(1, 1, tlv(1, nested_paths(depth, as_content))));
            dissect_test::runner r;
            const std::string text = r.call(m, [&](dissect_context* ctx, const uint8_t* p) {
                forces_print(ctx, {p, static_cast<uint32_t>(m.size())});
            });
            EXPECT_EQ(text, depth <= 32 ? "\n\tForCES Config " : "\n\tForCES Config  [|forces]");
            EXPECT_EQ(r.context().nesting_depth, 0);
        }
    }
}
