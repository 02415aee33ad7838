// RX packets and the AFS bodies they carry, for the RX and AFS tests.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

#include "dissect/app/afs_internal.h"
#include "dissect/core/context.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/rpc_frames.h"

namespace rx_frames
{

using frames::bytes;
using rpc_frames::words;

struct header {
    uint32_t call_number = 1;
    uint32_t sequence = 1;
    uint8_t type = 1; // data
    uint8_t flags = 0;
    uint16_t service = 1;
    uint32_t connection = 0xabcd0001;
    uint32_t serial = 7;
    uint8_t security = 2;
};

inline bytes rx(const header& h, const bytes& body = {})
{
    bytes out = words({0x5a5a5a5a, h.connection, h.call_number, h.sequence, h.serial});
    bytes tail = {
        h.type, h.flags, 0, h.security, 0, 0, static_cast<uint8_t>(h.service >> 8), static_cast<uint8_t>(h.service)};
    out.insert(out.end(), tail.begin(), tail.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The first packet of a call: client-initiated data, sequence 1.
inline bytes call(uint32_t opcode, const bytes& arguments = {}, uint32_t call_number = 1)
{
    return rx({.call_number = call_number, .flags = 0x01}, frames::concat({words({opcode}), arguments}));
}

inline bytes reply(const bytes& results = {}, uint32_t call_number = 1)
{
    return rx({.call_number = call_number}, results);
}

inline bytes abort_reply(int32_t code, uint32_t call_number = 1)
{
    return rx({.call_number = call_number, .type = 4}, words({static_cast<uint32_t>(code)}));
}

inline bytes fid(uint32_t volume, uint32_t vnode, uint32_t unique)
{
    return words({volume, vnode, unique});
}

inline bytes string(const std::string& s)
{
    return rpc_frames::name(s);
}

// A NAME item: one character per word.
inline bytes name(const std::string& s, size_t characters)
{
    bytes out;
    for (size_t i = 0; i < characters; ++i)
        out = frames::concat({out, words({i < s.size() ? static_cast<uint8_t>(s[i]) : 0u})});
    return out;
}

// Local times print as UTC while one of these lives.
class utc_time_zone
{
  public:
    utc_time_zone()
    {
        const char* tz = getenv("TZ");
        had_ = tz != nullptr;
        if (had_)
            saved_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~utc_time_zone()
    {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    utc_time_zone(const utc_time_zone&) = delete;
    utc_time_zone& operator=(const utc_time_zone&) = delete;

  private:
    bool had_ = false;
    std::string saved_;
};

// Runs the call or reply printer of a service on each row.
struct reply_case {
    const char* what;
    uint32_t opcode;
    bytes payload;
    std::string expected;
    std::optional<size_t> captured = {};
    std::optional<uint32_t> length = {};
};

// The service printers run inside rx_print, whose name a truncation shows.
template <typename Print> inline std::string run_one(const bytes& payload, std::optional<size_t> captured, Print print)
{
    dissect_test::runner r;
    bytes data = payload;
    if (captured)
        data.resize(*captured);
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        ctx->protocol_name = "rx";
        print(ctx, p);
    });
}

inline void run_calls(const afs_service& service, const std::vector<app_test::payload_case>& cases)
{
    for (const app_test::payload_case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.payload.size());
        EXPECT_EQ(run_one(c.payload, c.captured,
                          [&](dissect_context* ctx, const uint8_t* p) {
                              afs_service_call_print(ctx, service, {p, length});
                          }),
                  c.expected);
    }
}

inline void run_replies(const afs_service& service, const std::vector<reply_case>& cases)
{
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.payload.size());
        EXPECT_EQ(run_one(c.payload, c.captured,
                          [&](dissect_context* ctx, const uint8_t* p) {
                              afs_service_reply_print(ctx, service, {p, length}, c.opcode);
                          }),
                  c.expected);
    }
}

} // namespace rx_frames
