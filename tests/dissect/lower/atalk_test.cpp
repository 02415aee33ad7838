#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include "dissect/core/name_cache.h"
#include "dissect/core/span.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/atalk_internal.h"
#include "dissect/routing/eigrp.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::runner;
using frames::be16;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

constexpr int link_type_ltalk = 114;

// Every test starts with an empty cache and no names file.
class atalk : public testing::Test
{
  protected:
    void SetUp() override
    {
        atalk_names_path = "/nonexistent/atalk.names";
        reset_atalk_names();
    }
    void TearDown() override
    {
        atalk_names_path = "/nonexistent/atalk.names";
        reset_atalk_names();
        if (!names_file_.empty())
            std::remove(names_file_.c_str());
    }

    void use_names_file(const std::string& content)
    {
        // Tests run in parallel processes: each needs a file of its own.
        names_file_ = testing::TempDir() + "trawl-atalk-names-" + std::to_string(getpid());
        frames::write_file(names_file_, bytes(content.begin(), content.end()));
        atalk_names_path = names_file_.c_str();
    }

  private:
    std::string names_file_;
};

// Link-type cases run through dissect_packet with a fresh cache per row.
void run_link_cases(const std::vector<dissect_test::dissect_case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_atalk_names();
        runner r(c.opts);
        EXPECT_EQ(r.dissect(c.input), c.expected);
    }
}

// A printer called on bytes in memory; the length defaults to their size.
struct call_case {
    const char* what;
    bytes data;
    std::string expected;
    options opts = {};
    std::optional<uint32_t> length = {};
};

void run_call_cases(const std::vector<call_case>& cases, void (*print)(dissect_context*, pdu_span))
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_atalk_names();
        runner r(c.opts);
        const uint32_t length = c.length.value_or(static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(r.call(c.data, [&](dissect_context* ctx, const uint8_t* p) { print(ctx, {p, length}); }), c.expected);
    }
}

// Long DDP from 1.2 socket 200 to 3.4 socket 201 unless told otherwise.
struct ddp_address {
    uint16_t network;
    uint8_t node;
    uint8_t socket;
};

bytes long_ddp(uint8_t type, const bytes& payload, ddp_address from = {1, 2, 200}, ddp_address to = {3, 4, 201})
{
    return concat({from_hex("00 00 00 00"),
                   be16(to.network),
                   be16(from.network),
                   {to.node, from.node, to.socket, from.socket, type},
                   payload});
}

bytes atp(uint8_t control, uint8_t bitmap, uint16_t transaction, uint32_t user_data, const bytes& data = {})
{
    return concat({{control, bitmap},
                   be16(transaction),
                   be16(static_cast<uint16_t>(user_data >> 16)),
                   be16(static_cast<uint16_t>(user_data)),
                   data});
}

bytes counted(const std::string& s)
{
    return concat({{static_cast<uint8_t>(s.size())}, frames::text(s)});
}

bytes nbp_tuple(ddp_address a, uint8_t enumerator, const bytes& name)
{
    return concat({be16(a.network), {a.node, a.socket, enumerator}, name});
}

bytes name(const std::string& object, const std::string& type, const std::string& zone)
{
    return concat({counted(object), counted(type), counted(zone)});
}

bytes aarp(uint16_t operation, const std::string& sender_pa, const std::string& target_pa, uint16_t htype = 1)
{
    return concat({be16(htype), from_hex("80 9b 06 04"), be16(operation), frames::mac_address("02:00:00:00:00:01"),
                   from_hex(sender_pa), bytes(6, 0), from_hex(target_pa)});
}

const std::string at_prefix = "AT 1.2.200 > 3.4.201: ";

} // namespace

TEST_F(atalk, llap_frames)
{
    const options x{.hex_dump = 1};
    const options names{.no_name_lookup = 0};
    // Short DDP from node 11 socket 253 to node 10 socket 6, an echo of 3 bytes.
    const bytes short_echo = from_hex("0a 0b 01  00 08 06 fd 04  aa bb cc");
    const bytes long_type6 = concat({from_hex("0a 0b 02"), long_ddp(6, bytes(4, 0), {772, 5, 253}, {258, 3, 6})});
    run_link_cases({
        {"two bytes", {from_hex("0a 0b"), link_type_ltalk}, x, " (invalid)\n"},
        {"LAP header not captured", {from_hex("0a 0b 01 00 00"), link_type_ltalk, 2}, {}, " [|llap]\n"},
        {"other LAP type", {from_hex("0a 0b 03 aa bb"), link_type_ltalk}, {}, "11 > 10 at-lap#3 2\n"},
        {"short DDP", {short_echo, link_type_ltalk}, {}, "0.11.253 > 0.10.6: at-echo 3\n"},
        {"short DDP, the 8 header bytes are the link header",
         {short_echo, link_type_ltalk},
         x,
         "0.11.253 > 0.10.6: at-echo 3\n\t0x0000:  aabb cc\n"},
        {"short DDP socket names", {short_echo, link_type_ltalk}, names, "0.11.253 > 0.10.zip: at-echo 3\n"},
        {"short DDP too short", {from_hex("0a 0b 01 00 08 06 fd"), link_type_ltalk}, {}, " (invalid)\n"},
        {"short DDP cut: the captured bytes are all header", {short_echo, link_type_ltalk, 5}, x, " [|sddp]\n"},
        {"long DDP of an unnamed type", {long_type6, link_type_ltalk}, names, "772.5.253 > 258.3.zip: at-#6 4\n"},
        {"long DDP too short", {concat({from_hex("0a 0b 02"), bytes(12, 0)}), link_type_ltalk}, {}, " (invalid)\n"},
        {"long DDP cut", {long_type6, link_type_ltalk, 10}, {}, " [|ddp]\n"},
    });
}

TEST_F(atalk, long_ddp)
{
    std::string eigrp_text;
    {
        runner r;
        eigrp_text = r.call(bytes(4, 0), [](dissect_context* ctx, const uint8_t* p) { eigrp_print(ctx, {p, 4}); });
    }
    const bytes frame = frames::ethernet({.type = 0x809b}, long_ddp(22, bytes(4, 0)));
    run_link_cases({
        {"through the ethertype", {frame}, {}, at_prefix + " at-IP 4\n"},
        {"-v", {frame}, {.verbose = 1}, "et1 " + at_prefix + " at-IP 4\n"},
    });
    run_call_cases(
        {
            {"-e leaves out AT", long_ddp(1, {}), "1.2.200 > 3.4.201:  at-rtmp 0", {.print_link_header = 1}},
            {"EIGRP goes to its printer", long_ddp(88, bytes(4, 0)), at_prefix + eigrp_text},
            {"12 bytes", bytes(12, 0), "AT  (invalid)"},
            {"13 bytes not captured", bytes(12, 0), "AT  [|ddp]", {}, 13},
        },
        atalk_print);
}

TEST_F(atalk, atp)
{
    run_call_cases(
        {
            {"request with XO and EOM", long_ddp(3, atp(0x70, 0x07, 12, 0, from_hex("aa bb"))),
             at_prefix + " atp-req  12<0-2> [len=2] [EOM]"},
            {"request with STS and user data", long_ddp(3, atp(0x48, 0x05, 12, 0x01020304)),
             at_prefix + " atp-req* 12<0,2> [STS] 0x1020304"},
            {"request with EOM and STS, full bitmap", long_ddp(3, atp(0x18 | 0x40, 0xff, 1, 0)),
             at_prefix + " atp-req* 1<0-7> [EOM,STS]"},
            {"response with EOM, XO and STS", long_ddp(3, atp(0xb8, 3, 12, 0)),
             at_prefix + " atp-resp*12:3 (0) [XO,STS]"},
            {"response", long_ddp(3, atp(0xa0, 0, 12, 0, from_hex("00"))), at_prefix + " atp-resp 12:0 (1) [XO]"},
            {"release with every flag", long_ddp(3, atp(0xf8, 0x01, 12, 0)), at_prefix + " atp-rel  12<0>[XO,EOM,STS]"},
            {"release, empty bitmap", long_ddp(3, atp(0xd0, 0x00, 12, 0, from_hex("00"))),
             at_prefix + " atp-rel  12<0> [len=1][EOM]"},
            {"no function", long_ddp(3, atp(0x05, 0, 12, 0)), at_prefix + " atp-0x5  12 (0)"},
            {"header not captured", long_ddp(3, bytes(7, 0)), at_prefix + " [|atalk]"},
            {"length below the header", long_ddp(3, atp(0x40, 1, 1, 0)), at_prefix + " (invalid)", {}, 20},
        },
        atalk_print);
}

TEST_F(atalk, nbp)
{
    const ddp_address self{1, 2, 200};
    const ddp_address other{9, 8, 7};
    const bytes ab = name("a", "b", "*");
    run_call_cases(
        {
            {"lookup from the sender's own address", long_ddp(2, concat({{0x21, 7}, nbp_tuple(self, 0, ab)})),
             at_prefix + " nbp-lkup 7: \"a:b@*\""},
            {"lookup for another address", long_ddp(2, concat({{0x22, 7}, nbp_tuple(other, 3, ab)})),
             at_prefix + " nbp-lkup 7: \"a:b@*\" [ntup=2] [enum=3] [addr=9.8.7]"},
            {"broadcast request", long_ddp(2, concat({{0x11, 7}, nbp_tuple(self, 0, ab)})),
             at_prefix + " nbp-brRq 7: \"a:b@*\""},
            {"reply with two tuples",
             long_ddp(2, concat({{0x32, 7},
                                 nbp_tuple(self, 1, name("a", "b", "z")),
                                 nbp_tuple(other, 2, name("c", "d", "z"))})),
             at_prefix + " nbp-reply 7: \"a:b@z\" \"c:d@z\"(2) 7 [addr=9.8]"},
            {"a name part of 40 bytes",
             long_ddp(2, concat({{0x21, 7}, nbp_tuple(self, 0, concat({{40}, bytes(40, 'x')}))})),
             at_prefix + " nbp-lkup 7: \"[len=40]"},
            {"a reply stops at a bad tuple",
             long_ddp(2,
                      concat({{0x32, 7}, nbp_tuple(self, 1, concat({{40}, bytes(40, 'x')})), nbp_tuple(other, 2, ab)})),
             at_prefix + " nbp-reply 7: \"[len=40]"},
            {"escaped name bytes", long_ddp(2, concat({{0x21, 7}, nbp_tuple(self, 0, name("\x01", "\x80", "z"))})),
             at_prefix + " nbp-lkup 7: \"^A:M-^@@z\""},
            {"name cut by the capture",
             long_ddp(2, concat({{0x21, 7}, nbp_tuple(other, 0, from_hex("03 61 62"))})),
             at_prefix + " nbp-lkup 7: \"ab [|atalk] [addr=9.8.7]",
             {},
             24},
            {"name running past the datagram is not read past it",
             long_ddp(2, concat({{0x31, 7}, nbp_tuple(other, 1, name("a", "b", "zz"))})),
             at_prefix + " nbp-reply 7: \"a:b@ (invalid) 7 [addr=9.8]",
             {},
             26},
            {"tuple not captured",
             long_ddp(2, from_hex("21 07 00 01 02")),
             at_prefix + " nbp-lkup 7: [|atalk]",
             {},
             23},
            {"too short", long_ddp(2, concat({{0x21, 7}, bytes(7, 0)})), at_prefix + " truncated-nbp 9"},
            {"unknown function", long_ddp(2, concat({{0x40, 7}, bytes(8, 0)})), at_prefix + " nbp-0x40  7 (8)"},
        },
        atalk_print);
}

TEST_F(atalk, aarp)
{
    run_call_cases(
        {
            {"request", aarp(1, "00 00 05 07", "00 01 02 03"), "aarp who-has 258.3 tell 5.7"},
            {"reply", aarp(2, "00 00 05 07", "00 01 02 03"), "aarp reply 5.7 is-at 02:00:00:00:00:01"},
            {"probe", aarp(3, "00 00 05 07", "00 01 02 03"), "aarp probe 258.3 tell 5.7"},
            {"unknown operation", aarp(9, "00 00 05 07", "00 01 02 03"),
             "aarp len 28 op 9 htype 1 ptype 0x809b halen 6 palen 4"},
            {"other hardware", aarp(1, "00 00 05 07", "00 01 02 03", 6),
             "aarp len 28 op 1 htype 6 ptype 0x809b halen 6 palen 4"},
            {"not captured", bytes(27, 0), "aarp  [|aarp]", {}, 28},
            {"too short", aarp(1, "00 00 05 07", "00 01 02 03"), "aarp  (invalid)", {}, 27},
        },
        aarp_print);
    const bytes frame = frames::ethernet({.type = 0x80f3}, aarp(1, "00 00 05 07", "00 01 02 03"));
    run_link_cases({{"through the ethertype", {frame}, {}, "aarp who-has 258.3 tell 5.7\n"}});
}

TEST_F(atalk, names_file)
{
    const std::string long_line = "3.3 " + std::string(251, 'x') + "6.6 split\n";
    use_names_file("# comment\n1.5 printer\n1 lab\n\n2.9 bell\x07name\n" + long_line + "4.4 ok\nnot a line\n");
    runner r({.no_name_lookup = 0});
    dissect_context* ctx = &r.context();
    EXPECT_STREQ(ataddr_string(ctx, 1, 5), "printer");
    EXPECT_STREQ(ataddr_string(ctx, 1, 7), "lab.7");
    EXPECT_STREQ(ataddr_string(ctx, 1, 255), "lab");
    EXPECT_STREQ(ataddr_string(ctx, 2, 9), "bell^Gname");
    EXPECT_STREQ(ataddr_string(ctx, 3, 3), "3.3");
    EXPECT_STREQ(ataddr_string(ctx, 6, 6), "6.6");
    EXPECT_STREQ(ataddr_string(ctx, 4, 4), "ok");
    EXPECT_STREQ(ataddr_string(ctx, 7, 255), "7");
    // A cached text is handed out again, not rebuilt.
    EXPECT_EQ(ataddr_string(ctx, 1, 7), ataddr_string(ctx, 1, 7));
    EXPECT_EQ(r.call(aarp(1, "00 00 01 07", "00 00 01 05"),
                     [](dissect_context* c, const uint8_t* p) {
                         aarp_print(c, {p, 28});
                     }),
              "aarp who-has printer tell lab.7");
}

// Texts made for unnamed addresses are a bounded cache: once full, a new
// address takes over the oldest node not used in this packet. The names
// file's names are never given up.
TEST_F(atalk, full_text_cache_replaces_the_oldest_and_keeps_file_names)
{
    use_names_file("1.5 printer\n1 lab\n");
    runner r({.no_name_lookup = 0});
    dissect_context* ctx = &r.context();
    auto address = [](uint32_t i) {
        return std::pair<uint16_t, uint8_t>(static_cast<uint16_t>(100 + i / 254), i % 254);
    };
    auto text = [&](uint32_t i) { return ataddr_string(ctx, address(i).first, address(i).second); };
    auto expected = [&](uint32_t i) {
        return std::to_string(address(i).first) + "." + std::to_string(address(i).second);
    };

    ++name_cache_packet;
    const char* second = nullptr;
    for (uint32_t i = 0; i < name_cache_limit; ++i) {
        const char* t = text(i);
        if (i == 1)
            second = t;
    }
    ++name_cache_packet;
    const char* held = text(0);
    const char* newcomer = text(name_cache_limit);
    EXPECT_EQ(newcomer, second) << "the oldest node outside this packet is taken over";
    EXPECT_EQ(held, expected(0));
    EXPECT_EQ(newcomer, expected(name_cache_limit));
    EXPECT_EQ(text(1), expected(1));
    EXPECT_STREQ(ataddr_string(ctx, 1, 5), "printer");
    EXPECT_STREQ(ataddr_string(ctx, 1, 7), "lab.7");
}

TEST_F(atalk, names_file_is_not_read_under_n)
{
    use_names_file("1.5 printer\n");
    runner r;
    EXPECT_STREQ(ataddr_string(&r.context(), 1, 5), "1.5");
}
