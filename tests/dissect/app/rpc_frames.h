// Sun RPC messages and the frames that carry them, for the RPC, NFS and
// file-handle tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/dissect_runner.h"

namespace rpc_frames
{

using frames::bytes;

inline bytes words(std::initializer_list<uint32_t> values)
{
    bytes out;
    for (uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    return out;
}

inline bytes u64(uint64_t v)
{
    return words({static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)});
}

// Counted, padded opaque data or string.
inline bytes opaque(const bytes& body)
{
    bytes out = words({static_cast<uint32_t>(body.size())});
    out.insert(out.end(), body.begin(), body.end());
    out.resize(out.size() + (4 - body.size() % 4) % 4, 0);
    return out;
}

inline bytes name(const std::string& s)
{
    return opaque(frames::text(s));
}

// Authentication flavours: {flavour, body}.
inline bytes auth(uint32_t flavour, const bytes& body)
{
    return frames::concat({words({flavour}), opaque(body)});
}
inline bytes auth_none()
{
    return auth(0, {});
}
// AUTH_SYS: stamp, machine name, uid, gid, two extra groups.
inline bytes auth_sys()
{
    return auth(1, frames::concat({words({0x5f5e100}), name("client"), words({1000, 100, 2, 4, 24})}));
}

inline constexpr uint32_t nfs_program = 100003;
inline constexpr uint32_t portmapper_program = 100000;

inline bytes call(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure, const bytes& arguments,
                  const bytes& credentials = auth_none(), const bytes& verifier = auth_none())
{
    return frames::concat({words({xid, 0, 2, program, version, procedure}), credentials, verifier, arguments});
}

// An accepted, successful reply with a null verifier.
inline bytes reply_ok(uint32_t xid, const bytes& results)
{
    return frames::concat({words({xid, 1, 0, 0, 0, 0}), results});
}

// 32-byte handle: major 1, minor 2, inode 0x1234 when read as an Auspex one.
inline bytes handle_bytes()
{
    return frames::from_hex("00000000 00000102 00000000 00001234 00000000 00000000 00000000 00000000");
}
inline constexpr const char* handle_text = " fh 1,2/4660";

inline bytes handle3()
{
    return opaque(handle_bytes());
}

// Version-3 attributes: a regular file owned by root, 1234 bytes.
inline bytes fattr3()
{
    return frames::concat({words({1, 0100644, 1, 0, 0}), u64(1234), u64(4096), words({0, 0}), u64(0x10), u64(0x20),
                           words({100, 200, 300, 400, 500, 600})});
}
inline constexpr const char* fattr3_text = " REG 100644 ids 0/0 sz 1234";
inline constexpr const char* fattr3_more_text =
    " nlink 1 rdev 0/0 fsid 10 fileid 20 a/m/ctime 100.000200 300.000400 500.000600";

inline bytes fattr2()
{
    return words({1, 0100644, 1, 0, 0, 1234, 4096, 0, 8, 0x10, 0x20, 100, 200, 300, 400, 500, 600});
}
inline constexpr const char* fattr2_text = " REG 100644 ids 0/0 sz 1234";
inline constexpr const char* fattr2_more_text =
    " nlink 1 rdev 0x0 fsid 0x10 nodeid 0x20 a/m/ctime 100.000200 300.000400 500.000600";

inline bytes post_op_attr()
{
    return frames::concat({words({1}), fattr3()});
}
inline bytes no_attr()
{
    return words({0});
}
// Pre-operation attributes: size 1000, mtime 7.8, ctime 9.10.
inline bytes pre_op_attr()
{
    return frames::concat({words({1}), u64(1000), words({7, 8, 9, 10})});
}
inline constexpr const char* pre_op_text = " sz 1000 mtime 7.000008 ctime 9.000010";
inline bytes wcc_data()
{
    return frames::concat({pre_op_attr(), post_op_attr()});
}

struct endpoint {
    std::string address;
    uint16_t port;
};

inline constexpr const char* client_v4 = "192.0.2.1";
inline constexpr const char* server_v4 = "192.0.2.2";

// An Ethernet frame carrying the payload in UDP over IPv4 (or IPv6).
inline bytes udp_frame(const endpoint& from, const endpoint& to, const bytes& payload, bool v6 = false)
{
    bytes datagram = frames::udp({.source_port = from.port, .destination_port = to.port}, payload);
    if (v6)
        return frames::ethernet({.type = 0x86dd},
                                frames::ipv6({.source = from.address, .destination = to.address}, datagram));
    return frames::ethernet({}, frames::ipv4({.source = from.address, .destination = to.address}, datagram));
}

inline bytes tcp_frame(const endpoint& from, const endpoint& to, const bytes& payload)
{
    bytes segment = frames::tcp({.source_port = from.port, .destination_port = to.port, .flags = 0x08}, payload);
    return frames::ethernet({},
                            frames::ipv4({.source = from.address, .destination = to.address, .protocol = 6}, segment));
}

// A call from the client's port 800 to the server's NFS port, and a reply
// back; the printed line of each begins with the matching prefix.
inline bytes nfs_call_frame(const bytes& message)
{
    return udp_frame({client_v4, 800}, {server_v4, 2049}, message);
}
inline bytes nfs_reply_frame(const bytes& message)
{
    return udp_frame({server_v4, 2049}, {client_v4, 800}, message);
}

// With -v the IP header prints on a line of its own; the cases compare the
// NFS line, so that line is dropped and the text reads as without -v.
inline std::string without_ip_details(const std::string& text)
{
    if (text.rfind("IP (", 0) != 0 && text.rfind("IP6 (", 0) != 0)
        return text;
    size_t at = text.find("\n    ");
    if (at == std::string::npos)
        return text;
    return text.substr(0, text.find(' ')) + " " + text.substr(at + 5);
}

} // namespace rpc_frames
