#include "tests/dissect/control/forces_test.h"
#include "dissect/control/forces.h"

using namespace forces_test;
using app_test::run;
using app_test::verbosity;
using frames::from_hex;

namespace
{

const std::string heartbeat_v1 = "\n\tForCES HeartBeat \n\tForCES Version 1 len 24B flags 0x9d700012 "
                                 "\n\tSrcID 0x40000001(CE) DstID 0x1(FE) Correlator 0x102030405060708";
const std::string heartbeat_flags = "\n\tForCES flags:\n\t  FailureACK(0x2), prio=3, execute-all-or-none(0x1),"
                                    "\n\t  2PCtransaction(0x1), EndofTransaction(0x2)\n"
                                    "\t  Extra flags: rsv(b5-7) 0x5 rsv(b13-31) 0x12\n";

std::string error_dump(const bytes& m)
{
    return control_test::hex_lines("\n\t[", m) + "\n\t]";
}

} // namespace

TEST(forces, header)
{
    const bytes heartbeat = message(15, {});
    const bytes heartbeat_extra8 = message(15, bytes(8, 0));
    const bytes reserved_ids = message(15, {}, 0xfffffff5, 0xc0000000);
    const bytes type18 = message(18, {});
    const bytes type16 = message(16, {});
    const bytes type16_long = message(16, bytes(8, 0));
    bytes bad_length = message(15, bytes(8, 0));
    bad_length[3] = 7;
    run(forces_print,
        {
            {"heartbeat by default", heartbeat, "\n\tForCES HeartBeat "},
            {"heartbeat at -v", heartbeat, heartbeat_v1, verbosity(1)},
            {"heartbeat at -vv", heartbeat, heartbeat_v1 + heartbeat_flags, verbosity(2)},
            {"heartbeat raw at -vvvv", heartbeat,
             heartbeat_v1 + heartbeat_flags + "\n\t  Raw ForCES message\n\t [" +
                 control_test::hex_lines("\n\t ", heartbeat) + "\n\t ]",
             verbosity(4)},
            {"heartbeat with 8 extra bytes", heartbeat_extra8,
             "\n\tForCES HeartBeat <0x1>Illegal Top level TLV!\n" + error_dump(heartbeat_extra8)},
            {"heartbeat with 4 extra bytes", message(15, bytes(4, 0)), "\n\tForCES HeartBeat "},
            {"reserved and multicast ids", reserved_ids,
             "\n\tForCES HeartBeat \n\tForCES Version 1 len 24B flags 0x9d700012 "
             "\n\tSrcID 0xfffffff5(ForCESreserved) DstID 0xc0000000(AllMulticast) Correlator 0x102030405060708",
             verbosity(1)},
            {"type 18", type18, "\n\tUnknown ForCES message type=0x12" + error_dump(type18)},
            {"type 16", type16, "Invalid ForCES message type 16\n" + error_dump(type16)},
            {"length field of 7 words", bad_length,
             "\n\tForCES HeartBeat Illegal ForCES pkt len - min 24, total recvd 32, advertised 28 " +
                 error_dump(bad_length)},
            {"the same in a DATA chunk that holds part of a message",
             bad_length,
             "\n\tForCES HeartBeat Illegal ForCES pkt len - min 24, total recvd 32, advertised 28 " +
                 error_dump(bad_length),
             {},
             {},
             {},
             true},
            {"23 bytes captured", heartbeat, " [|forces]", {}, 23},
            {"a chunk ending inside the header", heartbeat, " [|forces]", {}, {}, 23, true},
            {"error dump past the capture",
             type16_long,
             "Invalid ForCES message type 16\n" +
                 control_test::hex_lines("\n\t[", bytes(type16_long.begin(), type16_long.end() - 4)) + " [|forces]",
             {},
             28},
        });
}

TEST(forces, top_level_tlvs)
{
    const bytes setup = message(1, {});
    const bytes teardown = message(2, {});
    const bytes reason7 = message(2, tlv(0x11, be32(7)));
    const bytes reason256 = message(2, tlv(0x11, be32(256)));
    const bytes response = message(17, tlv(0x10, be32(2)));
    const bytes report = lfb_select(1, 1, tlv(11, path_data(0, {1}, tlv(0x112, be32(9)))));
    const bytes two_selects = message(5, concat({report, report}));
    const bytes short_select = message(3, tlv(0x1000, bytes(12, 0)));
    const bytes bad_type = message(3, tlv(0x2000, bytes(12, 0)));
    run(forces_print,
        {
            {"association setup without TLVs", setup, "\n\tForCES Association Setup "},
            {"association teardown without TLVs", teardown,
             "\n\tForCES Association TearDown \tTop level TLV Data missing!\n" + error_dump(teardown)},
            {"teardown reason 7", reason7,
             after_top_prefix(reason7, 3) + "\tASTreason TLV, length 8 (data length 4 Bytes)Teardown reason:\n         "
                                            "Unknown Teardown reason(7)\n         ",
             verbosity(3)},
            {"teardown reason 256", reason256,
             "\n\tForCES Association TearDown illegal ASTresult result code: 256!\n" + error_dump(reason256)},
            {"association response", response,
             after_top_prefix(response, 3) + "\tASResult TLV, length 8 (data length 4 Bytes)\n         "
                                             "permission denied (2)\n         ",
             verbosity(3)},
            {"event notification allows one TLV", two_selects,
             "\n\tForCES Event Notification \tMess TopTLV header: min 4, total 36 advertised 36 " +
                 error_dump(two_selects)},
            {"LFB selector of 12 value bytes", short_select,
             "\n\tForCES Config \n\t\ttruncated lfb selector: 0 bytes missing! " + error_dump(short_select)},
            {"invalid top-level TLV type", bad_type,
             "\n\tForCES Config \n\tInvalid ForCES Top TLV type=0x2000" + error_dump(bad_type)},
            // A DATA chunk of a fragmented message holds only part of it.
            {"a chunk ending inside a TLV",
             response,
             after_top_prefix(response, 3) + "\tASResult TLV, length 8 (data length 4 Bytes) [|forces]",
             verbosity(3),
             {},
             30,
             true},
        });
}

TEST(forces, operations)
{
    const bytes set_in_query = message(4, lfb_select(1, 1, tlv(1, path_data(0, {}, tlv(0x112, be32(9))))));
    const bytes vendor_operation = message(3, lfb_select(1, 1, tlv(0x8001, be32(5))));
    const bytes commit = message(3, lfb_select(2, 3, concat({tlv(12, {}), tlv(12, be32(1))})));
    const bytes messy = message(3, lfb_select(2, 3, concat({tlv(12, be32(1)), from_hex("00050002")})));
    const bytes ragged = message(3, lfb_select(2, 3, concat({tlv(12, be32(1)), from_hex("0005")})));
    const std::string invalid_line = "\t\tINValid oper-TLV type 0x1 length 20 for this ForCES message\n";
    run(forces_print,
        {
            {"set in a query", set_in_query, "\n\tForCES Query \n" + invalid_line},
            {"set in a query at -vvv", set_in_query,
             after_lfb_prefix(set_in_query, 3) + invalid_line + "         Data[" +
                 control_test::hex_lines("\n         ", tlv(1, path_data(0, {}, tlv(0x112, be32(9))))) +
                 "\n         ]\n",
             verbosity(3)},
            {"vendor operation", vendor_operation,
             after_lfb_prefix(vendor_operation, 3) + "          Oper TLV Invalid OPTLV(0x8001) length 8\n" +
                 "\t\tOper TLV Invalid OPTLV(0x8001) length 8\n\t\tTruncated data size 4 minimum required 8\n" +
                 "         Data[\n         0x0000:  0000 0005\n         ]\n",
             verbosity(3)},
            {"commit without data at every verbosity", commit,
             "\n\tForCES Config \t\tOper TLV  Commit(0xc) length 4\n\t\tTruncated data size 0 minimum required 8\n"
             "\t\tOper TLV  Commit(0xc) length 8\n\t\tTruncated data size 4 minimum required 8\n"},
            {"bytes left after the operations", messy,
             "\n\tForCES Config \t\tOper TLV  Commit(0xc) length 8\n\t\tTruncated data size 4 minimum required 8\n"
             "\n\t\tMessy oper TLV header, type (0x5)\n\t\texcess of 2 Bytes " +
                 control_test::hex_lines("\n\t[", messy) + "\n\t]"},
            // The header is not read from the selector's padding.
            {"an operation header the selector cuts short", ragged,
             "\n\tForCES Config \t\tOper TLV  Commit(0xc) length 8\n\t\tTruncated data size 4 minimum required 8\n"
             " (invalid)" +
                 control_test::hex_lines("\n\t[", ragged) + "\n\t]"},
            {"the same, the message ending with its chunk",
             ragged,
             "\n\tForCES Config \t\tOper TLV  Commit(0xc) length 8\n\t\tTruncated data size 4 minimum required 8\n"
             " (invalid)" +
                 control_test::hex_lines("\n\t[", ragged) + "\n\t]",
             {},
             {},
             {},
             true},
        });
}

TEST(forces, redirect)
{
    const bytes metadata = tlv(0x115, concat({be32(7), be32(12), be32(0xaabbccdd)}));
    const bytes data = tlv(0x116, from_hex("45000014"));
    const bytes redirect = message(6, tlv(1, concat({metadata, data, tlv(0x200, {})})));
    run(forces_print,
        {
            {"redirect by default", redirect,
             "\n\tForCES Packet Redirect \n           METADATA length 12\n           MetaID 0x7 length 12\n"
             "\n           Redirect Data length 4\nUnknown REDIRECT TLV 0x200 len 4\n"},
            {"redirect at -vvv", redirect,
             after_top_prefix(redirect, 3) + "\tREDIRECT TLV, length 32 (data length 28 Bytes)" +
                 "\n           METADATA length 12\n           MetaID 0x7 length 12\n\t\t[0x0000:  aabb ccdd ]\n"
                 "\n           Redirect Data length 4\n\t\t[\n\t\t0x0000:  4500 0014\n\t\t]"
                 "Unknown REDIRECT TLV 0x200 len 4\n",
             verbosity(3)},
            {"redirect of 8 value bytes", message(6, tlv(1, bytes(8, 0))),
             "\n\tForCES Packet Redirect \n\t\ttruncated Redirect TLV: 0 bytes missing! " +
                 error_dump(message(6, tlv(1, bytes(8, 0))))},
        });
}
