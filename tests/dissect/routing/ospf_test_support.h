// Builders of OSPF packets and LSAs for the OSPF tests of both versions.
#pragma once

#include <optional>
#include <string>

#include "dissect/routing/ospf.h"
#include "dissect/routing/ospf6.h"
#include "tests/dissect/app/app_test_support.h"

namespace ospf_test
{

using frames::bytes;
using frames::concat;
using frames::from_hex;

using frames::be16;
using frames::be32;

struct ospf2_fields {
    uint8_t version = 2;
    uint8_t type = 1;
    std::string router = "192.0.2.1";
    std::string area = "0.0.0.0";
    uint16_t auth_type = 0;
    bytes auth = bytes(8, 0);
    std::optional<uint16_t> length; // else the header and body
};

inline bytes ospf2(const ospf2_fields& f, const bytes& body)
{
    const uint32_t length = f.length ? *f.length : static_cast<uint32_t>(24 + body.size());
    return concat({{f.version, f.type},
                   be16(length),
                   frames::ipv4_address(f.router),
                   frames::ipv4_address(f.area),
                   be16(0),
                   be16(f.auth_type),
                   f.auth,
                   body});
}

struct lsa_fields {
    uint8_t type = 1;
    std::string id = "192.0.2.1";
    std::string router = "192.0.2.1";
    uint8_t options = 0x02;
    uint16_t age = 3;
    uint32_t seq = 0x80000001;
    std::optional<uint16_t> length; // else the header and body
};

// An OSPFv2 LSA: the 20-byte header and the body.
inline bytes lsa2(const lsa_fields& f, const bytes& body)
{
    const uint32_t length = f.length ? *f.length : static_cast<uint32_t>(20 + body.size());
    return concat({be16(f.age),
                   {f.options, f.type},
                   frames::ipv4_address(f.id),
                   frames::ipv4_address(f.router),
                   be32(f.seq),
                   be16(0),
                   be16(length),
                   body});
}

// A Link State Update carrying the LSAs, with the count they make unless given.
inline bytes ls_update2(const std::vector<bytes>& lsas, std::optional<uint32_t> count = std::nullopt)
{
    bytes body = be32(count ? *count : static_cast<uint32_t>(lsas.size()));
    for (const bytes& lsa : lsas)
        body = concat({body, lsa});
    return ospf2({.type = 4}, body);
}

inline void run_ospf2(const std::vector<app_test::payload_case>& cases)
{
    app_test::run(ospf2_print, cases);
}

// The first lines of an Update from 192.0.2.1 in the backbone at -v.
inline std::string update2_head(uint32_t length, const std::string& count)
{
    return "OSPFv2, LS-Update, length " + std::to_string(length) +
           "\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: none (0), " + count;
}

} // namespace ospf_test

namespace ospf_test
{

struct ospf3_fields {
    uint8_t version = 3;
    uint8_t type = 1;
    std::string router = "192.0.2.1";
    std::string area = "0.0.0.0";
    uint8_t instance = 0;
    std::optional<uint16_t> length; // else the header and body
};

inline bytes ospf3(const ospf3_fields& f, const bytes& body)
{
    const uint32_t length = f.length ? *f.length : static_cast<uint32_t>(16 + body.size());
    return concat({{f.version, f.type},
                   be16(length),
                   frames::ipv4_address(f.router),
                   frames::ipv4_address(f.area),
                   be16(0),
                   {f.instance, 0},
                   body});
}

struct lsa3_fields {
    uint16_t type = 0x2001;
    std::string id = "0.0.0.0";
    std::string router = "192.0.2.1";
    uint16_t age = 3;
    uint32_t seq = 0x80000001;
    std::optional<uint16_t> length; // else the header and body
};

inline bytes lsa3(const lsa3_fields& f, const bytes& body)
{
    const uint32_t length = f.length ? *f.length : static_cast<uint32_t>(20 + body.size());
    return concat({be16(f.age), be16(f.type), frames::ipv4_address(f.id), frames::ipv4_address(f.router), be32(f.seq),
                   be16(0), be16(length), body});
}

inline void run_ospf3(const std::vector<app_test::payload_case>& cases)
{
    app_test::run(ospf3_print, cases);
}

} // namespace ospf_test
