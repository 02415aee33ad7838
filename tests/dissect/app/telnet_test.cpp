#include "dissect/app/telnet.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using frames::from_hex;

TEST(telnet, negotiation)
{
    app_test::run(telnet_print,
                  {
                      {"will and do", from_hex("fffb01 fffd03"), " [telnet WILL ECHO, DO SUPPRESS GO AHEAD]"},
                      {"escaped data byte", from_hex("ffff"), " [telnet IAC IAC]"},
                      {"command without argument", from_hex("fff1"), " [telnet NOP]"},
                      {"commands at both ends of the range", from_hex("ffec ffff"), " [telnet EOF, IAC IAC]"},
                      {"option without a name", from_hex("fffbc8"), " [telnet WILL 0xc8]"},
                      {"user data is not shown", from_hex("fffc27 6869"), " [telnet WONT NEW-ENVIRON]"},
                      {"data first", from_hex("41 fffb01"), ""},
                      {"command byte below the commands", from_hex("ff10"), ""},
                      {"malformed after a good one", from_hex("fffe01 ff20"), " [telnet DONT ECHO]"},
                      {"option byte missing", from_hex("fffb"), ""},
                      {"sequences that end with the segment",
                       from_hex("fffb01 fffd03"),
                       " [telnet WILL ECHO, DO SUPPRESS GO AHEAD]",
                       {},
                       {},
                       {},
                       true},
                      {"option byte in the next segment", from_hex("fffb"), "", {}, {}, {}, true},
                      {"option byte the capture cuts in a segment", from_hex("fffb01"), " [|telnet]", {}, 2, {}, true},
                      {"data first in a segment", from_hex("41 fffb01"), "", {}, {}, {}, true},
                  });
}

TEST(telnet, subnegotiation)
{
    app_test::run(
        telnet_print,
        {
            {"terminal type, send", from_hex("fffa1801fff0"), " [telnet SB TERMINAL TYPE SEND SE]"},
            {"terminal type, is", from_hex("fffa180076 74fff0"), " [telnet SB TERMINAL TYPE IS 0x76 0x74 SE]"},
            {"authentication with an empty type slot", from_hex("fffa250008 fff0"),
             " [telnet SB AUTHENTICATION IS 0x8 SE]"},
            {"authentication names", from_hex("fffa25020f00 fff0"), " [telnet SB AUTHENTICATION REPLY NTLM 0 SE]"},
            {"encryption names", from_hex("fffa260301 fff0"), " [telnet SB ENCRYPT START DES_CFB64 SE]"},
            {"sub-command beyond the table", from_hex("fffa1809 fff0"), " [telnet SB TERMINAL TYPE 0x9 SE]"},
            {"empty sub-negotiation", from_hex("fffa18fff0"), " [telnet SB TERMINAL TYPE SE]"},
            {"followed by another sequence", from_hex("fffa1801fff0 fffb01"),
             " [telnet SB TERMINAL TYPE SEND SE, WILL ECHO]"},
            {"no IAC SE and no final IAC", from_hex("fffb01 fffa180161"), " [telnet WILL ECHO]"},
            {"the same as the first sequence", from_hex("fffa180161"), ""},
            {"SB as the last two bytes", from_hex("fffa"), ""},
            // The bytes after the segment are not the segment's.
            {"no byte after the option", from_hex("fffa18ff"), "", {}, 4, 3},
            {"final IAC in the next segment's reach",
             from_hex("fffa180161ff fffb01"),
             " [telnet SB TERMINAL TYPE SEND 0x61 SE]",
             {},
             std::nullopt,
             6},
            {"sub-negotiation that ends with the segment",
             from_hex("fffa1801fff0 fffb01"),
             " [telnet SB TERMINAL TYPE SEND SE, WILL ECHO]",
             {},
             {},
             {},
             true},
            {"IAC SE in the next segment", from_hex("fffb01 fffa180102"), " [telnet WILL ECHO]", {}, {}, {}, true},
            {"final IAC of the segment",
             from_hex("fffa180161ff"),
             " [telnet SB TERMINAL TYPE SEND 0x61 SE]",
             {},
             {},
             {},
             true},
            {"SB and nothing more in the segment", from_hex("fffa"), "", {}, {}, {}, true},
        });
}

TEST(telnet, hex_mode_and_truncation)
{
    dissect_test::options dump = app_test::verbosity(3);
    dump.hex_ascii_dump = 1;
    app_test::run(telnet_print,
                  {
                      {"each sequence after its bytes", from_hex("fffb01 fffa1801fff0"),
                       "\nTelnet:\n0x0000:  fffb 01" + std::string(15, ' ') + "\tWILL ECHO" +
                           "\n0x0003:  fffa 1801 fff0" + std::string(6, ' ') + "\tSB TERMINAL TYPE SEND SE\n",
                       dump},
                      {"a long sequence goes to the next line", from_hex("fffa1800616263 6465fff0"),
                       "\nTelnet:\n0x0000:  fffa 1800 6162 6364 65ff f0\n\t\t\t\tSB TERMINAL TYPE IS 0x61 0x62 0x63 "
                       "0x64 0x65 SE\n",
                       dump},
                      {"-X alone keeps the brackets", from_hex("fff1"), " [telnet NOP]",
                       [] {
                           dissect_test::options o;
                           o.hex_ascii_dump = 1;
                           return o;
                       }()},
                      {"a sequence cut by the capture prints none of itself",
                       from_hex("fffb01 fffa1801fff0"),
                       " [telnet WILL ECHO [|telnet]",
                       {},
                       7},
                  });
}

// A sequence that a TCP segment or a first fragment ends ends the decoding
// quietly; the capture's cut inside the segment prints the marker.
TEST(telnet, sequence_at_a_carriers_end)
{
    const frames::bytes payload = from_hex("fffb01 fffa180102");
    frames::bytes longer = payload;
    longer.resize(payload.size() + 16, 0);
    const auto segment = [](const frames::bytes& data) {
        return frames::tcp({.source_port = 40000, .destination_port = 23, .seq = 1, .ack = 1, .flags = 0x18}, data);
    };
    const frames::bytes whole = frames::ethernet({}, frames::ipv4({.protocol = 6}, segment(payload)));
    const std::string tcp = "23: Flags [P.], seq 1:9, ack 1, win 65535, length 8 [telnet WILL ECHO";
    const std::string v4 = "IP 192.0.2.1.40000 > 192.0.2.2." + tcp;
    dissect_test::options o;
    o.absolute_tcp_seq = 1;
    dissect_test::run_cases({
        {"TCP segment", {whole}, o, v4 + "]\n"},
        {"first IPv4 fragment", {frames::ip_first_fragment(6, segment(longer), 28)}, o, v4 + "]\n"},
        {"first IPv6 fragment",
         {frames::ip_first_fragment(6, segment(longer), 28, true)},
         o,
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|28) 40000 > " + tcp + "]\n"},
        {"capture cut", {.data = whole, .captured_length = 14 + 20 + 20 + 5}, o, v4 + " [|telnet]\n"},
    });
}
