#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/lower/q933.h"
#include "tests/dissect/lower/serial_link_test.h"

using dissect_test::options;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using serial_link_test::printer_case;

namespace
{

uint32_t call_q933(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    q933_print(ctx, {p, length});
    return 0;
}

// A CCITT status message (dummy call reference) carrying one element.
bytes status_with(const std::string& element)
{
    return concat({from_hex("01 00 7d"), from_hex(element)});
}

} // namespace

TEST(q933, messages)
{
    const options v{.verbose = 1};
    const options vv{.verbose = 2};
    const options e{.print_link_header = 1};
    const bytes ansi_enquiry = from_hex("01 00 75 95 01 01 00 03 02 05 04");
    serial_link_test::run_printer_cases(
        {
            {"ANSI status enquiry",
             ansi_enquiry,
             {},
             "Q.933, ANSI, codeset 5, Status Enquiry, TX Seq:   5, RX Seq:   4, length 11"},
            {"ANSI status enquiry under -v", ansi_enquiry, v,
             "Q.933, ANSI, codeset 5, Status Enquiry (0x75), length 11"
             "\n\tANSI Report Type IE (0x01), length 1: Full Status (0)"
             "\n\tANSI Link Verify IE (0x03), length 2: TX Seq:   5, RX Seq:   4"},
            {"known elements dumped under -vv", from_hex("01 00 75 95 01 01 02"), vv,
             "Q.933, ANSI, codeset 5, Status Enquiry (0x75), length 7"
             "\n\tANSI Report Type IE (0x01), length 1: Async PVC Status (2)\n\t  0x0000:  02"},
            {"under -e the protocol name and first separator go", ansi_enquiry, e,
             "ANSI, codeset 5, Status Enquiry, TX Seq:   5, RX Seq:   4, length 11"},
            {"two-byte call reference",
             from_hex("02 12 34 05"),
             {},
             "Q.933, CCITT, codeset 0, Call Ref: 0x1234, Setup, length 4"},
            {"unknown message type", from_hex("00 99"), {}, "Q.933, CCITT, codeset 0, unknown message 0x99, length 2"},
            {"unknown message type under -v", from_hex("00 99"), v,
             "Q.933, CCITT, codeset 0, unknown message (0x99), length 2"},
            {"locking shift to another codeset: elements have no names", from_hex("00 7d 92 07 01 aa"), v,
             "Q.933, CCITT, codeset 2, Status Reply (0x7d), length 6\n\tunknown IE (0x07), length 1: "
             "\n\t0x0000:  aa"},
            {"non-locking shift applies to one element only", from_hex("00 7d 9e 57 03 01 80 82 57 03 01 80 82"), v,
             "Q.933, CCITT, codeset 6, Status Reply (0x7d), length 13"
             "\n\tunknown IE (0x57), length 3: \n\t0x0000:  0180 82"
             "\n\tCCITT PVC Status IE (0x57), length 3: DLCI 16: status Active"},
            {"shift inside the elements", from_hex("00 7d 51 01 00 9a 51 01 00 a1 53 02 01 02"), v,
             "Q.933, CCITT, codeset 0, Status Reply (0x7d), length 14"
             "\n\tCCITT Report Type IE (0x51), length 1: Full Status (0)"
             "\n\tunknown IE (0x51), length 1: \n\t0x0000:  00"
             "\n\tCCITT Link Verify IE (0x53), length 2: TX Seq:   1, RX Seq:   2"},
            {"element of length 0 ends the printing",
             from_hex("01 00 7d 03 00 03 02 01 02"),
             {},
             "Q.933, CCITT, codeset 0, Status Reply"},
        },
        call_q933);
}

TEST(q933, link_management_elements)
{
    const options v{.verbose = 1};
    const std::string head = "Q.933, CCITT, codeset 0, Status Reply, ";
    auto length = [](const bytes& b) { return ", length " + std::to_string(b.size()); };
    std::vector<printer_case> cases;
    const struct {
        const char* what;
        const char* element;
        const char* text;
    } rows[] = {
        {"PVC status, length 3", "07 03 01 80 82", "DLCI 16: status Active"},
        {"new PVC", "07 03 01 80 8a", "DLCI 16: status New, Active"},
        {"inactive PVC", "57 03 01 80 80", "DLCI 16: status Inactive"},
        {"PVC status, length 4", "07 04 3f 78 fe 82", "DLCI 65535: status Active"},
        {"PVC status, length 5", "07 05 01 00 01 83 82", "DLCI 131137: status Active"},
        {"last byte without bit 7", "07 05 01 00 01 83 02", "Invalid DLCI in PVC STATUS IE"},
        {"first byte with bit 7", "07 03 81 80 82", "Invalid DLCI in PVC STATUS IE"},
        {"length 3, second byte without bit 7", "07 03 01 00 82", "Invalid DLCI in PVC STATUS IE"},
        {"length 4, second byte with bit 7", "07 04 01 80 80 82", "Invalid DLCI in PVC STATUS IE"},
        {"length 5, third byte with bit 7", "07 05 01 00 81 83 82", "Invalid DLCI in PVC STATUS IE"},
        {"too short", "07 02 01 82", "Invalid DLCI in PVC STATUS IE"},
        {"too long", "07 06 01 00 01 00 83 82", "Invalid DLCI in PVC STATUS IE"},
        {"short link verify", "19 01 05", "Invalid LINK VERIFY IE"},
        {"CCITT link verify", "53 02 ff 00", "TX Seq: 255, RX Seq:   0"},
    };
    for (const auto& row : rows) {
        const bytes message = status_with(row.element);
        cases.push_back({row.what, message, {}, head + row.text + length(message)});
    }
    serial_link_test::run_printer_cases(cases, call_q933);

    const bytes full_status = status_with("51 01 00 07 03 01 80 82");
    serial_link_test::run_printer_cases(
        {
            {"report type prints only under -v",
             full_status,
             {},
             head + "DLCI 16: status Active" + length(full_status)},
            {"report type of an unknown kind", status_with("51 01 07"), v,
             "Q.933, CCITT, codeset 0, Status Reply (0x7d), length 6\n\tCCITT Report Type IE (0x51), length 1: "
             "unknown (7)"},
        },
        call_q933);
}

TEST(q933, truncation)
{
    const options v{.verbose = 1};
    const options e{.print_link_header = 1};
    serial_link_test::run_printer_cases(
        {
            {"empty message", {}, {}, "Q.933, length 0 (invalid)"},
            {"empty message under -e", {}, e, "length 0 (invalid)"},
            {"only the call reference length", from_hex("00"), {}, "Q.933, length 1 (invalid)"},
            {"call reference cut",
             from_hex("02 12 34 05"),
             {},
             "Q.933, length 4 [|q.933]",
             std::nullopt,
             std::nullopt,
             3},
            {"call reference past the message", from_hex("02 12"), {}, "Q.933, length 2 (invalid)"},
            {"call reference beyond the captured bytes",
             from_hex("02 12 34 05"),
             {},
             "Q.933, length 4 [|q.933]",
             std::nullopt,
             std::nullopt,
             2},
            {"shift byte not captured",
             from_hex("00 75 95"),
             {},
             "Q.933, length 3 [|q.933]",
             std::nullopt,
             std::nullopt,
             2},
            {"element length past the message",
             from_hex("00 75 03"),
             {},
             "Q.933, CCITT, codeset 0, Status Enquiry, length 3 (invalid)"},
            {"element length past the message under -v", from_hex("00 75 03"), v,
             "Q.933, CCITT, codeset 0, Status Enquiry (0x75), length 3 (invalid)"},
            {"element longer than the message",
             from_hex("00 75 03 03 05 04"),
             {},
             "Q.933, CCITT, codeset 0, Status Enquiry, length 6 (invalid)"},
            {"element longer than the message is not read past it", from_hex("00 75 03 03 05 04 07"), v,
             "Q.933, CCITT, codeset 0, Status Enquiry (0x75), length 6\n\tANSI Link Verify IE (0x03), length 3:  "
             "(invalid)",
             std::nullopt, 6},
            {"element not captured", from_hex("00 75 03 02 05 04"), v,
             "Q.933, CCITT, codeset 0, Status Enquiry (0x75), length 6\n\tANSI Link Verify IE (0x03), length 2:  "
             "[|q.933]",
             std::nullopt, std::nullopt, 5},
            {"element length not captured",
             from_hex("00 75 03 02 05 04"),
             {},
             "Q.933, CCITT, codeset 0, Status Enquiry, length 6 [|q.933]",
             std::nullopt,
             std::nullopt,
             3},
            {"element identifier not captured",
             from_hex("00 75 a1 03 02 05 04"),
             {},
             "Q.933, CCITT, codeset 0, Status Enquiry, length 7 [|q.933]",
             std::nullopt,
             std::nullopt,
             3},
        },
        call_q933);
}
