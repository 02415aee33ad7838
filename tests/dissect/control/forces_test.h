// ForCES message builders shared by the message and path-data tests.
#pragma once

#include "tests/dissect/control/control_test_support.h"

#include <map>

namespace forces_test
{

using frames::bytes;
using frames::concat;

using frames::be16;
using frames::be32;

// A TLV padded to 4 bytes; the length field leaves the padding out.
inline bytes tlv(uint16_t type, const bytes& value, int length = -1)
{
    bytes t =
        concat({be16(type), be16(length < 0 ? static_cast<uint32_t>(value.size() + 4) : static_cast<uint32_t>(length)),
                value});
    t.resize((t.size() + 3) & ~size_t{3}, 0);
    return t;
}

constexpr uint32_t header_flags = 0x9d700012;

// Version 1, source 0x40000001 (a CE), destination 1 (an FE), the length
// field covering the TLVs given.
inline bytes message(uint8_t type, const bytes& tlvs, uint32_t source = 0x40000001, uint32_t destination = 1)
{
    const auto words = static_cast<uint32_t>((24 + tlvs.size()) / 4);
    return concat({{0x10, type},
                   be16(words),
                   be32(source),
                   be32(destination),
                   frames::from_hex("0102030405060708"),
                   be32(header_flags),
                   tlvs});
}

inline bytes lfb_select(uint32_t class_id, uint32_t instance, const bytes& operations)
{
    return tlv(0x1000, concat({be32(class_id), be32(instance), operations}));
}

inline bytes path_data(uint16_t flags, const std::vector<uint32_t>& ids, const bytes& rest)
{
    bytes value = concat({be16(flags), be16(static_cast<uint32_t>(ids.size()))});
    for (uint32_t id : ids)
        value = concat({value, be32(id)});
    return tlv(0x110, concat({value, rest}));
}

// What forces_print prints before the first top-level TLV.
inline std::string after_top_prefix(const bytes& m, int verbose)
{
    static const std::map<uint8_t, std::string> names = {
        {1, "Association Setup"},  {2, "Association TearDown"}, {3, "Config"},     {4, "Query"},
        {5, "Event Notification"}, {6, "Packet Redirect"},      {15, "HeartBeat"}, {17, "Association Response"},
        {19, "Config Response"},   {20, "Query Response"},
    };
    std::string text = "\n\tForCES " + names.at(m[1]) + " ";
    if (verbose >= 1)
        text += "\n\tForCES Version 1 len " + std::to_string(m.size()) +
                "B flags 0x9d700012 \n\tSrcID 0x40000001(CE) DstID 0x1(FE) Correlator 0x102030405060708";
    if (verbose >= 2)
        text += "\n\tForCES flags:\n\t  FailureACK(0x2), prio=3, execute-all-or-none(0x1),"
                "\n\t  2PCtransaction(0x1), EndofTransaction(0x2)\n"
                "\t  Extra flags: rsv(b5-7) 0x5 rsv(b13-31) 0x12\n";
    return text;
}

// The same up to the operations of an LFB selector of class 1, instance 1
// that comes first (at -vvv and above).
inline std::string after_lfb_prefix(const bytes& m, int verbose)
{
    const uint32_t length = uint32_t{m[26]} << 8 | m[27];
    return after_top_prefix(m, verbose) + "\tLFBselect TLV, length " + std::to_string(length) + " (data length " +
           std::to_string(length - 4) + " Bytes)\n         FEObj LFB(Classid 1) instance 1\n";
}

} // namespace forces_test
