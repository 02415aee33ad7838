#include "dissect/app/aoe.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

// Version 1 with the flags, error 0 unless given, shelf 1, slot 2, tag 0xdeadbeef.
bytes aoe(uint8_t flags, uint8_t command, const bytes& arguments, uint8_t error = 0)
{
    return concat(
        {{static_cast<uint8_t>(0x10 | flags), error, 0x00, 0x01, 0x02, command}, from_hex("deadbeef"), arguments});
}

std::string head(size_t length, const char* flags = "none")
{
    return "AoE length " + std::to_string(length) + ", Ver 1, Flags: [" + flags + "]";
}

std::string address_line(const char* command)
{
    return std::string("\n\tMajor: 0x0001, Minor: 0x02, Command: ") + command + ", Tag: 0xdeadbeef";
}

const bytes ata_arguments = from_hex("40 00 01 24 010203040506 0000");
const bytes ata = aoe(0, 0, ata_arguments);
const std::string ata_text = address_line("Issue ATA Command") +
                             "\n\tAFlags: [Ext48], Err/Feature: 0, Sector Count: 1, Cmd/Status: 36"
                             "\n\tlba0: 1, lba1: 2, lba2: 3, lba3: 4, lba4: 5, lba5: 6";

bytes query_config(uint16_t string_length, const bytes& string, uint8_t versions = 0x10)
{
    return aoe(8, 1,
               concat({from_hex("0010 4019 02"),
                       {versions},
                       {static_cast<uint8_t>(string_length >> 8), static_cast<uint8_t>(string_length)},
                       string}));
}

const std::string config_text = address_line("Query Config Information") +
                                "\n\tBuffer Count: 16, Firmware Version: 16409, Sector Count: 2, AoE: 1, CCmd: ";

} // namespace

TEST(aoe, header)
{
    run(aoe_print,
        {
            {"by default", ata, head(22)},
            {"length 0", {}, "AoE length 0 (invalid)"},
            {"version 2", from_hex("2000 0001 02 00 deadbeef"), "AoE length 10, Ver 2"},
            {"response and error", aoe(0xc, 1, {}), head(10, "Response, Error")},
            {"every flag", aoe(0xf, 1, {}), head(10, "Response, Error, MBZ-1, MBZ-0")},
            {"a header of 9 bytes", from_hex("1000 0001 02 00 deadbe"), "AoE length 9, Ver 1 (invalid)"},
            {"a header of 9 bytes, 8 captured",
             from_hex("1000 0001 02 00 deadbe"),
             "AoE length 9, Ver 1 (invalid) [|aoe]",
             {},
             8},
            {"an error named", aoe(0xc, 9, {}, 2),
             head(10, "Response, Error") + "\n\tError: Bad argument parameter" + address_line("Unknown (0x09)"),
             verbosity(1)},
            {"an error not named", aoe(0x4, 9, {}, 9),
             head(10, "Error") + "\n\tError: Invalid (9)" + address_line("Unknown (0x09)"), verbosity(1)},
            {"the error code ignored without the flag", aoe(0, 9, {}, 2), head(10) + address_line("Unknown (0x09)"),
             verbosity(1)},
            {"the header past the capture", ata,
             head(22) + "\n\tMajor: 0x0001, Minor: 0x02, Command: Issue ATA Command [|aoe]", verbosity(1), 9},
        });
}

TEST(aoe, commands)
{
    const bytes with_data = aoe(0, 0, concat({ata_arguments, bytes(512, 0xee)}));
    const bytes mask =
        aoe(8, 2, concat({from_hex("00 01 00 02"), from_hex("00 01 020000000001"), from_hex("00 02 020000000002")}));
    const bytes mask_errors = aoe(8, 2, concat({from_hex("00 07 03 01"), from_hex("00 09 020000000001")}));
    const bytes reserve = aoe(8, 3, concat({from_hex("01 02"), from_hex("020000000001 020000000002")}));
    run(aoe_print,
        {
            {"ATA", ata, head(22) + ata_text, verbosity(1)},
            {"ATA with a sector of data", with_data, head(534) + ata_text + "\n\tData: 512 bytes", verbosity(1)},
            {"ATA of 11 bytes", aoe(0, 0, from_hex("40 00 01 24 010203040506 00")),
             head(21) + address_line("Issue ATA Command") + " (invalid)", verbosity(1)},
            {"ATA reserved bytes past the capture", ata, head(22) + ata_text + " [|aoe]", verbosity(1), 21},
            {"query config", query_config(5, text("hello")),
             head(23, "Response") + config_text + "read config string\n\tConfig String (length 5): hello",
             verbosity(1)},
            {"query config without a string", query_config(0, {}, 0x14),
             head(18, "Response") + config_text + "force set config string", verbosity(1)},
            {"a config command without a name", query_config(0, {}, 0x17),
             head(18, "Response") + config_text + "Unknown (0x07)", verbosity(1)},
            {"a config string of 1025 bytes", query_config(1025, bytes(1025, 'a')),
             head(1043, "Response") + config_text + "read config string (invalid)", verbosity(1)},
            {"a config string longer than the message", query_config(6, text("hello")),
             head(23, "Response") + config_text + "read config string (invalid)", verbosity(1)},
            {"a config string escaped", query_config(3, from_hex("61 0a ff")),
             head(21, "Response") + config_text + "read config string\n\tConfig String (length 3): a^JM-^?",
             verbosity(1)},
            {"a config string past the capture", query_config(5, text("hello")),
             head(23, "Response") + config_text + "read config string\n\tConfig String (length 5): hel [|aoe]",
             verbosity(1), 21},
            {"query config of 7 bytes", aoe(8, 1, from_hex("0010 4019 02 10 00")),
             head(17, "Response") + address_line("Query Config Information") + " (invalid)", verbosity(1)},
            {"mac mask", mask,
             head(30, "Response") + address_line("MAC Mask List") +
                 "\n\tMCmd: Edit Mac Mask List, MError: Unknown (0x00), Dir Count: 2"
                 "\n\t DCmd: Add mac address to mask list, Ethernet Address: 02:00:00:00:00:01"
                 "\n\t DCmd: Delete mac address from mask list, Ethernet Address: 02:00:00:00:00:02",
             verbosity(1)},
            {"mac mask names unknown", mask_errors,
             head(22, "Response") + address_line("MAC Mask List") +
                 "\n\tMCmd: Unknown (0x07), MError: Mask list full, Dir Count: 1"
                 "\n\t DCmd: Unknown (0x09), Ethernet Address: 02:00:00:00:00:01",
             verbosity(1)},
            {"mac mask with fewer directives than counted", aoe(8, 2, concat({from_hex("00 00 00 02"), bytes(8, 0)})),
             head(22, "Response") + address_line("MAC Mask List") +
                 "\n\tMCmd: Read Mac Mask List, MError: Unknown (0x00), Dir Count: 2 (invalid)",
             verbosity(1)},
            {"mac mask of 3 bytes", aoe(8, 2, from_hex("00 00 00")),
             head(13, "Response") + address_line("MAC Mask List") + " (invalid)", verbosity(1)},
            {"reserve/release", reserve,
             head(24, "Response") + address_line("Reserve/Release") +
                 "\n\tRCmd: Set reserve list, NMacs: 2\n\tEthernet Address 0: 02:00:00:00:00:01"
                 "\n\tEthernet Address 1: 02:00:00:00:00:02",
             verbosity(1)},
            {"reserve/release of 9 bytes", aoe(8, 3, from_hex("00 01 02000000000102")),
             head(19, "Response") + address_line("Reserve/Release") + " (invalid)", verbosity(1)},
            {"reserve/release of 14 bytes announcing 1", aoe(8, 3, concat({from_hex("02 01"), bytes(12, 0)})),
             head(24, "Response") + address_line("Reserve/Release") +
                 "\n\tRCmd: Force set reserve list, NMacs: 1 (invalid)",
             verbosity(1)},
            {"reserve/release with an unnamed command", aoe(8, 3, from_hex("05 00")),
             head(12, "Response") + address_line("Reserve/Release") + "\n\tRCmd: Unknown (0x05), NMacs: 0",
             verbosity(1)},
            {"an invalid reserve list whose rest is not captured", aoe(8, 3, concat({from_hex("02 01"), bytes(12, 0)})),
             head(24, "Response") + address_line("Reserve/Release") +
                 "\n\tRCmd: Force set reserve list, NMacs: 1 (invalid) [|aoe]",
             verbosity(1), 23},
        });
}

TEST(aoe, reached_from_ethertype)
{
    const bytes frame = frames::ethernet({.destination = "ff:ff:ff:ff:ff:ff", .type = 0x88a2}, aoe(0, 1, bytes(8, 0)));
    run_cases({
        {"ethertype 0x88a2", {frame}, {}, head(18) + "\n"},
    });
}

TEST(aoe, every_cut_is_marked)
{
    control_test::expect_cuts_marked(aoe_print, query_config(5, text("hello")), " [|aoe]");
    control_test::expect_cuts_marked(aoe_print, aoe(8, 3, from_hex("01 01 020000000001")), " [|aoe]");
    control_test::expect_cuts_marked(
        aoe_print, aoe(8, 2, concat({from_hex("00 01 00 01"), from_hex("00 01 020000000001")})), " [|aoe]");
    control_test::expect_cuts_marked(aoe_print, ata, " [|aoe]");
}
