#include <gtest/gtest.h>

#include "dissect/app/nfs_internal.h"
#include "dissect/core/context.h"
#include "tests/dissect/app/rpc_frames.h"

using frames::bytes;
using frames::from_hex;

namespace
{

struct handle_case {
    const char* what;
    bytes handle;
    std::string expected;
    int undecoded = 0;
};

void run_handles(const std::vector<handle_case>& cases)
{
    for (const handle_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::options o;
        o.undecoded_nfs_handles = c.undecoded;
        dissect_test::runner r(o);
        auto size = static_cast<uint32_t>(c.handle.size());
        EXPECT_EQ(r.call(c.handle,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             nfs_fh_print(ctx, {p, size});
                         }),
                  c.expected);
    }
}

// A VMS UCX handle: device name from byte 1, NULs to byte 13, the inode's
// low 16 bits little-endian at 22 and its high bytes at 26 and 27.
bytes vms_handle(const std::string& device, size_t size = 32)
{
    bytes h(size, 0);
    h[0] = 0x01;
    for (size_t i = 0; i < device.size(); ++i)
        h[1 + i] = static_cast<uint8_t>(device[i]);
    h[22] = 0x34;
    h[23] = 0x12;
    h[26] = 0x00;
    h[27] = 0x01;
    return h;
}

bytes pad32(const bytes& start)
{
    bytes h = start;
    h.resize(32, 0);
    return h;
}

} // namespace

TEST(nfs_fh, layouts)
{
    run_handles({
        {"-u prints the raw words", rpc_frames::handle_bytes(), " fh[0:102:0:1234:0:0:0:0]", 1},
        {"-u with no words", {}, " fh[]", 1},
        {"Auspex", pad32(from_hex("00000000 00000102 00000000 00001234")), " fh 1,2/4660"},
        {"Auspex in 4 words", from_hex("00000000 00000102 00000000 00001234"), " fh 1,2/4660"},
        {"bytes the layout does not read change nothing",
         from_hex("00000000 ffff0102 ffffffff 00001234 ffffffff ffffffff ffffffff ffffffff"), " fh 1,2/4660"},
        {"IRIX 4", pad32(from_hex("00000102 00080000 00000063")), " fh 1,2/99"},
        {"SunOS 4", pad32(from_hex("00000304 01000000 00000000 0000002a")), " fh 3,4/42"},
        {"DEC OSF/1 with a zero first pair", pad32(from_hex("00001000 05000000 0c000000 78563412")),
         " fh 1,0/305419896"},
        {"DEC OSF/1", pad32(from_hex("05003000 00000000 0c000000 2a000000")), " fh 3,5/42"},
        {"BSD 4.4", pad32(from_hex("05030000 01000000 00000000 2a000000")), " fh 3,5/42"},
        {"Ultrix", pad32(from_hex("05030000 78563412 00000000 00000000")), " fh 3,5/305419896"},
        {"SunOS 5 with a zero second pair", from_hex("01020000 00000100 000a0000 0000002a"), " fh 64,131072/42"},
        {"SunOS 5", pad32(from_hex("00800005 00000001 000a0000 0000002a")), " fh 32,5/42"},
        {"HP-UX 9", pad32(from_hex("07000009 00000000 000a0000 0000002a")), " fh 7,9/42"},
        {"VMS UCX", vms_handle("DKA100"), " fh DKA100/70196"},
        {"VMS UCX name cut at a blank", vms_handle("DKA 00"), " fh DKA/70196"},
        {"VMS UCX name cut to the word count", vms_handle("ABCDEFGHIJ"), " fh ABCDEFGH/70196"},
        {"VMS UCX in 7 words", vms_handle("DK", 28), " fh DK/70196"},
        {"printable after a NUL is not VMS", vms_handle(std::string("DK\0A", 4)),
         " fh Unknown/01444B0041000000000000000000000000000000000034120000000100000000"},
    });
}

TEST(nfs_fh, undecodable)
{
    run_handles({
        {"eight words", pad32(from_hex("01000100 00000000 000b")),
         " fh Unknown/0100010000000000000B00000000000000000000000000000000000000000000"},
        {"five words: the name is cut to five characters", from_hex("01000000 00000100 00000000 00000000 00000000"),
         " fh Unkno/0100000000000100000000000000000000000000"},
        {"three words", from_hex("00000000 00000102 00000000"), " fh Unk/000000000000010200000000"},
        {"no words", {}, " fh /"},
        {"more than 32 bytes show the first 32", bytes(64, 0xab),
         " fh Unknown/ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB"},
    });
}

// Bytes past the capture are never read: the printer's callers check the
// whole handle first, and the decoder's own reads unwind.
TEST(nfs_fh, cut_by_the_capture)
{
    dissect_test::runner r;
    bytes h = pad32(from_hex("01000000 00010000"));
    bytes shown(h.begin(), h.begin() + 9);
    EXPECT_EQ(r.call(shown, [&](dissect_context* ctx, const uint8_t* p) { nfs_fh_print(ctx, {p, 32}); }), " [|]");
}
