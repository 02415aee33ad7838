#include "dissect/app/zephyr.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/rpc_frames.h"

using app_test::payload_case;
using frames::bytes;

namespace
{

bytes fields(const std::vector<std::string>& texts)
{
    bytes out;
    for (const std::string& s : texts) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    return out;
}

struct notice_fields {
    std::string kind = "2";
    std::string class_name = "MESSAGE";
    std::string instance = "PERSONAL";
    std::string opcode;
    std::string sender = "a";
    std::string recipient = "b";
    std::vector<std::string> extra;
    std::string version = "ZEPH0.2";
};

bytes notice(const notice_fields& n)
{
    std::vector<std::string> texts = {n.version,  "1a",     n.kind,   "uid",       "7b2", "0", "0", "", n.class_name,
                                      n.instance, n.opcode, n.sender, n.recipient, "",    "0", "",  ""};
    texts.insert(texts.end(), n.extra.begin(), n.extra.end());
    return fields(texts);
}

bytes control(const std::string& instance, const std::string& opcode, const std::vector<std::string>& extra = {},
              const std::string& kind = "2")
{
    return notice({.kind = kind, .class_name = "ZEPHYR_CTL", .instance = instance, .opcode = opcode, .extra = extra});
}

} // namespace

TEST(zephyr, notices)
{
    const std::string long_opcode(300, 'Q');
    bytes short_last = notice({});
    short_last.pop_back();
    app_test::run(
        zephyr_print,
        {
            {"personal message", notice({}), " zephyr acked a to <MESSAGE,PERSONAL,b>"},
            {"no recipient", notice({.recipient = ""}), " zephyr acked a to <MESSAGE,PERSONAL,*>"},
            {"with an opcode", notice({.opcode = "PING", .recipient = ""}),
             " zephyr acked a to <MESSAGE,PERSONAL,*> op PING"},
            {"no sender", notice({.sender = ""}), " zephyr acked to <MESSAGE,PERSONAL,b>"},
            {"unnamed kind, hexadecimal", notice({.kind = "a"}), " zephyr type 10 a to <MESSAGE,PERSONAL,b>"},
            {"another version", notice({.version = "ZEPH0.3"}), " zephyr v0.3"},
            {"not a notice", notice({.version = "ZEPX0.2"}), ""},
            {"empty payload", {}, " (invalid)"},
            {"last header field without its NUL", short_last, " (invalid)"},
            {"notice cut by the capture", notice({}), " [|zephyr]", {}, 20},
            {"subscribe without defaults", control("CLIENT", "SUBSCRIBE_NODEFS", {"c", "i", ""}),
             " zephyr acked a sub-nodefs <c,i,*>"},
            {"unsubscribe", control("CLIENT", "UNSUBSCRIBE", {"c", "i", "r"}), " zephyr acked a unsub <c,i,r>"},
            {"subscribe, triple missing", control("CLIENT", "SUBSCRIBE", {"c", "i"}), " zephyr acked a sub"},
            {"subscription acknowledged", control("CLIENT", "SUBSCRIBE", {"SENT", "c", "i", "r"}, "5"),
             " zephyr serv-ack a sub"},
            {"acknowledged as lost", notice({.kind = "5", .extra = {"LOST"}}),
             " zephyr serv-ack/lost a to <MESSAGE,PERSONAL,b>"},
            {"acknowledgement status missing", notice({.kind = "5"}), " zephyr serv-ack a to <MESSAGE,PERSONAL,b>"},
            {"gimme", control("CLIENT", "GIMME"), " zephyr acked a ret"},
            {"gimme defaults", control("CLIENT", "GIMMEDEFS"), " zephyr acked a gimme-defs"},
            {"clear subscriptions", control("CLIENT", "CLEARSUB"), " zephyr acked a clear-subs"},
            {"other client opcode", control("CLIENT", "FLUSH"), " zephyr acked a flush"},
            {"host manager", control("HM", "BOOT"), " zephyr acked a boot"},
            {"realm", control("REALM", "RLM_UNSUBSCRIBE"), " zephyr acked a realm rlm-unsub"},
            {"realm, other opcode", control("REALM", "X"), " zephyr acked a"},
            {"other control instance", control("OTHER", "X"), " zephyr acked a to <ZEPHYR_CTL,OTHER,b> op X"},
            {"hide", notice({.class_name = "USER_LOCATE", .opcode = "USER_HIDE"}), " zephyr acked a hide"},
            {"unhide", notice({.class_name = "USER_LOCATE", .opcode = "USER_UNHIDE"}), " zephyr acked a unhide"},
            {"locate", notice({.class_name = "USER_LOCATE", .instance = "bob@X", .opcode = "LOCATE"}),
             " zephyr acked a locate bob@X"},
            {"admin", notice({.class_name = "ZEPHYR_ADMIN", .opcode = "Brain-Dump"}),
             " zephyr acked a zephyr-admin brain-dump"},
            {"lowered text is cut at 255", notice({.class_name = "ZEPHYR_ADMIN", .opcode = long_opcode}),
             " zephyr acked a zephyr-admin " + std::string(255, 'q')},
            {"host manager control", notice({.class_name = "HM_CTL", .instance = "SERVER", .opcode = "SHUTDOWN"}),
             " zephyr acked a hm_ctl server shutdown"},
            {"client statistics", notice({.class_name = "HM_STAT", .instance = "HMST_CLIENT", .opcode = "GIMMESTATS"}),
             " zephyr acked a get-client-stats"},
            {"other statistics", notice({.class_name = "HM_STAT", .instance = "X", .opcode = "GIMMESTATS"}),
             " zephyr acked a to <HM_STAT,X,b> op GIMMESTATS"},
            {"windowgram control", notice({.class_name = "WG_CTL", .instance = "I", .opcode = "O"}),
             " zephyr acked a wg_ctl i o"},
            {"flush locations", notice({.class_name = "LOGIN", .opcode = "USER_FLUSH"}), " zephyr acked a flush_locs"},
            {"exposure", notice({.class_name = "LOGIN", .opcode = "REALM-VISIBLE"}),
             " zephyr acked a set-exposure realm-visible"},
            {"other login opcode", notice({.class_name = "LOGIN", .opcode = "x"}),
             " zephyr acked a to <LOGIN,PERSONAL,b> op x"},
            {"class compared exactly", notice({.class_name = "login", .opcode = "USER_FLUSH"}),
             " zephyr acked a to <login,PERSONAL,b> op USER_FLUSH"},
            {"non-printable sender", notice({.sender = "a\x01"}), " zephyr acked a^A to <MESSAGE,PERSONAL,b>"},
        });
}

// udp_print hands Zephyr the datagrams of ports 2103 and 2104, either way.
TEST(zephyr, reached_through_udp)
{
    const frames::udp_fields ports{.source_port = 33000, .destination_port = 2103};
    dissect_test::run_cases({
        {"source port 2104",
         {rpc_frames::udp_frame({"192.0.2.1", 2104}, {"192.0.2.2", 33000}, notice({}))},
         {},
         "IP 192.0.2.1.2104 > 192.0.2.2.33000:  zephyr acked a to <MESSAGE,PERSONAL,b>\n"},
        {"destination port 2103",
         {rpc_frames::udp_frame({"192.0.2.1", 33000}, {"192.0.2.2", 2103}, notice({}))},
         {},
         "IP 192.0.2.1.33000 > 192.0.2.2.2103:  zephyr acked a to <MESSAGE,PERSONAL,b>\n"},
        // A first fragment's end is where the capture of the datagram ends.
        {"a first IPv4 fragment ending inside the class",
         {frames::udp_first_fragment(ports, notice({}), 30)},
         {},
         "IP 192.0.2.1.33000 > 192.0.2.2.2103:  [|zephyr]\n"},
        {"a first IPv6 fragment ending inside the version",
         {frames::udp_first_fragment(ports, notice({}), 4, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|12) 33000 > 2103:  [|zephyr]\n"},
    });
}
