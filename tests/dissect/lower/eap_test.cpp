#include <gtest/gtest.h>

#include <optional>

#include "dissect/core/context.h"
#include "dissect/lower/eap.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes eapol(const std::string& hex)
{
    return frames::ethernet({.type = 0x888e}, from_hex(hex));
}

} // namespace

TEST(eap, eapol_frames)
{
    const options v{.verbose = 1};
    run_cases({
        {"start, -v prints nothing more", {eapol("02 01 0000"), 1}, v, "EAPOL start (1) v2, len 0\n"},
        {"logoff", {eapol("01 02 0000"), 1}, {}, "EAPOL logoff (2) v1, len 0\n"},
        {"unknown type", {eapol("03 09 0000"), 1}, v, "unknown (9) v3, len 0\n"},
        {"key frames are not decoded", {eapol("02 03 0004 01020304"), 1}, v, "EAPOL key (3) v2, len 4\n"},
        {"EAP packet without -v", {eapol("01 00 0005 02 07 0005 01"), 1}, {}, "EAP packet (0) v1, len 5\n"},
        {"EAP packet with -v",
         {eapol("01 00 0005 02 07 0005 01"), 1},
         v,
         "EAP packet (0) v1, len 5, Response (2), id 7, len 5\n\t\t Type Identity (1)\n"},
        // A body too short for the EAP header is malformed, not cut; its
        // fields are not read from the bytes after it.
        {"EAP packet with an empty body", {eapol("01 00 0000"), 1}, v, "EAP packet (0) v1, len 0 (invalid)\n"},
        {"EAP body shorter than the EAP header",
         {eapol("01 00 0002 0101 0010"), 1},
         v,
         "EAP packet (0) v1, len 2 (invalid)\n"},
        {"header not captured", {eapol("01 00 0005 02 07 0005 01"), 1, 17}, v, " [|eap]\n"},
        {"a frame that ends inside the header", {eapol("01 00 00"), 1}, v, " (invalid)\n"},
        {"EAP body past the frame's end",
         {eapol("01 00 0010 01 07 0010 01"), 1},
         v,
         "EAP packet (0) v1, len 16, Request (1), id 7, len 16 (invalid)\n"},
    });
}

TEST(eap, packets)
{
    struct row {
        const char* what;
        const char* hex;
        std::string expected;
        std::optional<uint32_t> length = std::nullopt; // else the data size
        std::optional<size_t> captured = std::nullopt;
    };
    const row rows[] = {
        {"length field differs from the length given", "01 01 0014", "EAP fragment?", 30},
        {"success", "03 05 0004", "Success (3), id 5, len 4"},
        {"unknown code", "09 00 0004", "unknown (9), id 0, len 4"},
        {"shorter than a header", "01 01 0002", "Request (1), id 1, len 2 (too short for EAP header)", 2},
        {"not all captured", "01 01 0010 01", "Request (1), id 1, len 16 [|eap]", 16},
        {"request without a type", "01 01 0004", "Request (1), id 1, len 4 (too short for EAP request/response)"},
        {"empty identity", "02 07 0005 01", "Response (2), id 7, len 5\n\t\t Type Identity (1)"},
        {"identity stops at a NUL", "02 07 000b 01 75736572 00 78",
         "Response (2), id 7, len 11\n\t\t Type Identity (1), Identity: user"},
        {"short notification", "01 02 0005 02",
         "Request (1), id 2, len 5\n\t\t Type Notification (2) (too short for EAP Notification request/response)"},
        {"notification text is escaped", "01 02 0008 02 6869 01",
         "Request (1), id 2, len 8\n\t\t Type Notification (2), Notification: hi^A"},
        {"Nak proposals", "02 03 0007 03 04 0d",
         "Response (2), id 3, len 7\n\t\t Type Nak (3) MD5-challenge (4), TLS (13)"},
        {"short Nak", "02 03 0005 03",
         "Response (2), id 3, len 5\n\t\t Type Nak (3) (too short for EAP Legacy NAK request/response)"},
        {"TTLS with length", "01 04 000a 15 a1 00000100",
         "Request (1), id 4, len 10\n\t\t Type TTLS (21) TTLSv1 flags [L bit, Start bit] 0xa1, len 256"},
        {"TLS length announced, not there", "01 04 0009 0d 80 000001",
         "Request (1), id 4, len 9\n\t\t Type TLS (13) flags [L bit] 0x80 (too short for EAP TLS/TTLS request/response "
         "with length)"},
        {"TLS without flags", "01 04 0006 0d 00", "Request (1), id 4, len 6\n\t\t Type TLS (13) flags [none] 0x00"},
        {"short TLS", "01 04 0005 0d",
         "Request (1), id 4, len 5\n\t\t Type TLS (13) (too short for EAP TLS/TTLS "
         "request/response)"},
        {"short TTLS", "01 04 0005 15",
         "Request (1), id 4, len 5\n\t\t Type TTLS (21) (too short for EAP TLS/TTLS "
         "request/response)"},
        {"FAST with length", "01 04 000a 2b c2 00000020",
         "Request (1), id 4, len 10\n\t\t Type FAST (43) FASTv2 flags [L bit, More fragments bit] 0xc2, len 32"},
        {"FAST length announced, not there", "01 04 0009 2b 81 000000",
         "Request (1), id 4, len 9\n\t\t Type FAST (43) FASTv1 flags [L bit] 0x81 (too short for EAP FAST "
         "request/response with length)"},
        {"short FAST", "01 04 0005 2b",
         "Request (1), id 4, len 5\n\t\t Type FAST (43) (too short for EAP FAST request/response)"},
        {"SIM start", "01 04 0008 12 0a 0000", "Request (1), id 4, len 8\n\t\t Type SIM (18) subtype [Start] 0x0a"},
        {"AKA unknown subtype", "01 04 0006 17 03",
         "Request (1), id 4, len 6\n\t\t Type AKA (23) subtype [unknown] 0x03"},
        {"short AKA", "01 04 0005 17",
         "Request (1), id 4, len 5\n\t\t Type AKA (23) (too short for EAP SIM/AKA request/response)"},
        {"other methods print only the type", "01 04 0006 63 00", "Request (1), id 4, len 6\n\t\t Type unknown (99)"},
        {"MD5 challenge", "01 04 0006 04 00", "Request (1), id 4, len 6\n\t\t Type MD5-challenge (4)"},
        {"code not captured", "", " [|eap]", 4},
    };
    for (const row& r : rows) {
        bytes data = from_hex(r.hex);
        const uint32_t length = r.length ? *r.length : static_cast<uint32_t>(data.size());
        if (r.captured)
            data.resize(*r.captured);
        dissect_test::runner run;
        EXPECT_EQ(run.call(data,
                           [&](dissect_context* ctx, const uint8_t* p) {
                               eap_print(ctx, {p, length});
                           }),
                  r.expected)
            << r.what;
    }
}
