// Pieces shared by the Sun RPC, NFS call, NFS reply and file-handle printers.
#pragma once

#include <climits>

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// RPC opaque data is padded to whole 32-bit words. Done in 64 bits: a length
// near 2^32 must not wrap to a small one.
inline uint64_t rpc_pad(uint32_t n)
{
    return (uint64_t{n} + 3) & ~uint64_t{3};
}

inline uint32_t rpc_next_u32(dissect_context* ctx, pdu_span& s)
{
    uint32_t v = 0;
    (void)s.read_be_u32(ctx, &v); // no declared end: only an unwind stops it
    return v;
}

inline uint64_t rpc_next_u64(dissect_context* ctx, pdu_span& s)
{
    uint64_t v = 0;
    (void)s.read_be_u64(ctx, &v); // no declared end: only an unwind stops it
    return v;
}

// Moves past n bytes, or to the capture's end when they are not all
// captured, so that the next read unwinds.
inline void rpc_skip_or_capture_end(dissect_context* ctx, pdu_span& s, uint64_t n)
{
    (void)s.skip(s.available(ctx, n) ? n : bytes_available_after(ctx, s.p)); // both captured, so inside the body
}

constexpr int rpc_full_address_width = INT_MAX;

// "source.sport > destination.dport: " with the addresses of the IPv4 or
// IPv6 header ("?" for any other version), each cut to address_width.
void rpc_print_addresses(dissect_context* ctx, const ip_carrier& ip, const char* source_port,
                         const char* destination_port, int address_width);

// Procedure numbers as version 3 numbers them.
enum nfs_procedure : uint32_t {
    NFSPROC_NULL = 0,
    NFSPROC_GETATTR,
    NFSPROC_SETATTR,
    NFSPROC_LOOKUP,
    NFSPROC_ACCESS,
    NFSPROC_READLINK,
    NFSPROC_READ,
    NFSPROC_WRITE,
    NFSPROC_CREATE,
    NFSPROC_MKDIR,
    NFSPROC_SYMLINK,
    NFSPROC_MKNOD,
    NFSPROC_REMOVE,
    NFSPROC_RMDIR,
    NFSPROC_RENAME,
    NFSPROC_LINK,
    NFSPROC_READDIR,
    NFSPROC_READDIRPLUS,
    NFSPROC_FSSTAT,
    NFSPROC_FSINFO,
    NFSPROC_PATHCONF,
    NFSPROC_COMMIT,
    NFSPROC_NOP = 25,
};

// Procedures after COMMIT print their name and nothing more.
constexpr uint32_t nfs_last_decoded_procedure = NFSPROC_COMMIT;

extern const value_name nfs_proc_names[];
// " <name>" of a procedure as version 3 numbers it, " proc-<n>" without one.
void nfs_procedure_name_print(dissect_context* ctx, uint32_t procedure);
extern const value_name nfs_file_type_names[];
extern const value_name nfs_write_stable_names[];

// The procedure as version 3 numbers it: version 3 keeps its numbers, every
// other version is read as version 2.
uint32_t nfs_procedure_v3(uint32_t procedure, uint32_t version);

// The transaction cache that pairs a reply with its call: the insert answers
// false when the call's procedure is not captured, the find whether the call
// was seen.
bool nfs_xid_cache_insert(dissect_context* ctx, const uint8_t* rpc_message, const ip_carrier& ip);
bool nfs_xid_cache_find(dissect_context* ctx, const uint8_t* rpc_message, const ip_carrier& ip, uint32_t* procedure,
                        uint32_t* version);
// Forgets every call (a new run in the same process, and tests).
void nfs_xid_cache_reset();

// Field readers shared by calls and replies: they move s past the field, or
// answer false when it is not captured; a name length no message can hold
// ends the packet as malformed.
bool nfs_fh_field_print(dissect_context* ctx, pdu_span& s, int is_v3);
bool nfs_name_print(dissect_context* ctx, pdu_span& s);

// File handles.
struct nfs_fh_fsid {
    uint32_t minor;
    uint32_t major;
    char text[65];
};
// A handle of whole words.
void nfs_fh_print(dissect_context* ctx, pdu_span handle);
// The longest name a handle carries, and its terminator.
constexpr uint32_t nfs_fh_name_size = 65;
