// NFS version 2 and 3 calls, and the transaction cache that lets a reply,
// which carries only its transaction id, be decoded as the answer to the
// procedure its call named.
#include "dissect/app/nfs.h"
#include "dissect/app/nfs_internal.h"
#include "dissect/core/keyed_ring.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>
#include <cstdlib>
#include <iterator>

constexpr value_name nfs_proc_names[] = {
    {0, "null"},    {1, "getattr"}, {2, "setattr"},   {3, "lookup"},  {4, "access"},   {5, "readlink"},
    {6, "read"},    {7, "write"},   {8, "create"},    {9, "mkdir"},   {10, "symlink"}, {11, "mknod"},
    {12, "remove"}, {13, "rmdir"},  {14, "rename"},   {15, "link"},   {16, "readdir"}, {17, "readdirplus"},
    {18, "fsstat"}, {19, "fsinfo"}, {20, "pathconf"}, {21, "commit"}, {25, "nop"},     {0, nullptr},
};

namespace
{
// The rows up to COMMIT are in order, so those names are found by index.
constexpr bool nfs_proc_names_in_order()
{
    for (uint32_t i = 0; i <= nfs_last_decoded_procedure; ++i)
        if (nfs_proc_names[i].value != i || nfs_proc_names[i].name == nullptr)
            return false;
    return true;
}
static_assert(nfs_proc_names_in_order());
} // namespace

void nfs_procedure_name_print(dissect_context* ctx, uint32_t procedure)
{
    print_char(ctx, ' ');
    if (procedure <= nfs_last_decoded_procedure)
        print_string(ctx, nfs_proc_names[procedure].name);
    else
        print_string(ctx, value_name_string(nfs_proc_names, "proc-%u", procedure));
}

const value_name nfs_file_type_names[] = {
    {0, "NON"}, {1, "REG"}, {2, "DIR"}, {3, "BLK"}, {4, "CHR"}, {5, "LNK"}, {7, "FIFO"}, {0, nullptr},
};

const value_name nfs_write_stable_names[] = {
    {0, "unstable"},
    {1, "datasync"},
    {2, "filesync"},
    {0, nullptr},
};

namespace
{

// Version 2 procedures as version 3 numbers them; root, write-cache and the
// numbers version 2 never had become "nop".
constexpr uint32_t nfsv2_to_v3_procs[] = {
    NFSPROC_NULL,  NFSPROC_GETATTR, NFSPROC_SETATTR, NFSPROC_NOP,    NFSPROC_LOOKUP, NFSPROC_READLINK, NFSPROC_READ,
    NFSPROC_NOP,   NFSPROC_WRITE,   NFSPROC_CREATE,  NFSPROC_REMOVE, NFSPROC_RENAME, NFSPROC_LINK,     NFSPROC_SYMLINK,
    NFSPROC_MKDIR, NFSPROC_RMDIR,   NFSPROC_READDIR, NFSPROC_FSSTAT, NFSPROC_NOP,    NFSPROC_NOP,      NFSPROC_NOP,
    NFSPROC_NOP,   NFSPROC_NOP,     NFSPROC_NOP,     NFSPROC_NOP,    NFSPROC_NOP,
};

// ---------------------------------------------------------------------------
// Transaction cache: the 64 latest calls, searched from the slot of the last
// hit.

struct nfs_xid_key {
    uint8_t xid[4];
    uint8_t ip_version;
    uint8_t client[16]; // IPv4 addresses fill the first 4 bytes
    uint8_t server[16];
};

struct nfs_xid_call {
    uint32_t procedure;
    uint32_t version;
};

keyed_ring<nfs_xid_key, nfs_xid_call> xid_cache;

// The key of a call (client = source), or of a reply with its addresses
// swapped (client = destination). False for an IP version other than 4 or 6.
bool xid_key_make(dissect_context* ctx, const uint8_t* rpc_message, const ip_carrier& ip, bool is_reply,
                  nfs_xid_key* key)
{
    memset(key, 0, sizeof *key);
    key->ip_version = ip.version;
    if (ip.version != 4 && ip.version != 6)
        return false;
    const size_t address_length = ip.address_length();
    const uint8_t* source = ip.source;
    const uint8_t* destination = ip.destination;
    fetch_copy(ctx, key->xid, rpc_message, sizeof key->xid);
    fetch_copy(ctx, key->client, is_reply ? destination : source, address_length);
    fetch_copy(ctx, key->server, is_reply ? source : destination, address_length);
    return true;
}

} // namespace

uint32_t nfs_procedure_v3(uint32_t procedure, uint32_t version)
{
    if (version != 3 && procedure < std::size(nfsv2_to_v3_procs))
        return nfsv2_to_v3_procs[procedure];
    return procedure;
}

bool nfs_xid_cache_insert(dissect_context* ctx, const uint8_t* rpc_message, const ip_carrier& ip)
{
    if (!field_available(ctx, rpc_message + 20, 4))
        return false;
    nfs_xid_key key;
    if (!xid_key_make(ctx, rpc_message, ip, false, &key))
        return true;

    xid_cache.insert(ctx, key, {load_be_u32(rpc_message + 20), load_be_u32(rpc_message + 16)}, "nfs_xid_cache_insert");
    return true;
}

bool nfs_xid_cache_find(dissect_context* ctx, const uint8_t* rpc_message, const ip_carrier& ip, uint32_t* procedure,
                        uint32_t* version)
{
    nfs_xid_key key;
    if (!xid_key_make(ctx, rpc_message, ip, true, &key))
        return false;
    const nfs_xid_call* call = xid_cache.find(key);
    if (call == nullptr)
        return false;
    *procedure = call->procedure;
    *version = call->version;
    return true;
}

void nfs_xid_cache_reset()
{
    xid_cache.reset();
}

// ---------------------------------------------------------------------------
// Fields shared by calls and replies

bool nfs_fh_field_print(dissect_context* ctx, pdu_span& s, int is_v3)
{
    uint32_t words = 8;
    uint64_t field_size = 32;
    if (is_v3) {
        const uint32_t length = rpc_next_u32(ctx, s);
        words = length / 4;
        // XDR pads the opaque handle to whole words: what follows starts there.
        field_size = rpc_pad(length);
    }
    // The field holds the handle's words: when it is captured whole, so are they.
    const bool whole = s.available(ctx, field_size);
    if (!whole && !s.available(ctx, uint64_t{words} * 4))
        return false;
    nfs_fh_print(ctx, {s.p, words * 4});
    return whole && s.skip(field_size);
}

bool nfs_name_print(dissect_context* ctx, pdu_span& s)
{
    uint32_t length = rpc_next_u32(ctx, s);
    if (length > 0xfffffffc) {
        // No length that large fits a message: it ends here, malformed.
        ctx->print(ctx, "[cannot pad to 32-bit boundaries]");
        malformed_unwind(ctx);
    }
    const uint8_t* name = s.take_available(ctx, rpc_pad(length));
    if (name == nullptr)
        return false;
    ctx->print(ctx, "\"");
    print_packet_text(ctx, name, length);
    ctx->print(ctx, "\"");
    return true;
}

namespace
{

bool nfs_fh_name_print(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_field_print(ctx, s, is_v3))
        return false;
    ctx->print(ctx, " ");
    return nfs_name_print(ctx, s);
}

// ---------------------------------------------------------------------------
// Call arguments

// Finds where the procedure's arguments start, after credentials and
// verifier of any flavour. False, after printing why, when they are cut or
// their lengths do not fit. The message length bounds them as if it counted
// from the credentials on.
bool nfs_call_args_find(dissect_context* ctx, const uint8_t* rp, uint32_t length, pdu_span* args)
{
    pdu_span auth{rp + 24, length};
    // An opaque body of n bytes: past the bound the lengths give it is
    // malformed; within it, only a cut capture can lack it.
    auto skip_body = [&](uint64_t n) {
        if (auth.take_available(ctx, n) != nullptr)
            return true;
        if (auth.fits(n))
            print_cut_or_invalid(ctx, auth.p, n);
        else
            print_invalid_marker(ctx);
        return false;
    };
    uint32_t credentials_length;
    if (!auth.skip(4) || !auth.read_be_u32(ctx, &credentials_length)) {
        print_invalid_marker(ctx);
        return false;
    }
    if (credentials_length > length) {
        ctx->print(ctx, " [credentials length %u > %u]", credentials_length, length);
        print_invalid_marker(ctx);
        return false;
    }
    if (!skip_body(rpc_pad(credentials_length)))
        return false;
    const uint32_t verifier_room = auth.left;
    uint32_t verifier_length;
    if (!auth.skip(4) || !auth.read_be_u32(ctx, &verifier_length)) {
        print_invalid_marker(ctx);
        return false;
    }
    if (verifier_length > verifier_room) {
        ctx->print(ctx, " [verifier length %u > %u]", verifier_length, verifier_room);
        print_invalid_marker(ctx);
        return false;
    }
    // At least one byte of arguments must remain.
    if (!skip_body(rpc_pad(verifier_length)))
        return false;
    if (auth.left == 0) {
        print_invalid_marker(ctx);
        return false;
    }
    // Arguments declare no length of their own: only the capture ends them.
    *args = undeclared_span(auth.p);
    return true;
}

struct nfs_sattr3 {
    uint32_t mode_set, mode;
    uint32_t uid_set, uid;
    uint32_t gid_set, gid;
    uint32_t size_set;
    uint64_t size;
    uint32_t atime_kind, atime_seconds, atime_nanoseconds;
    uint32_t mtime_kind, mtime_seconds, mtime_nanoseconds;
};

constexpr uint32_t set_to_client_time = 2;

// A flag word, then the value only when the flag is set.
void sattr3_optional_u32(dissect_context* ctx, pdu_span& s, uint32_t* set, uint32_t* value)
{
    *set = rpc_next_u32(ctx, s);
    if (*set != 0)
        *value = rpc_next_u32(ctx, s);
}

void sattr3_time(dissect_context* ctx, pdu_span& s, uint32_t* kind, uint32_t* seconds, uint32_t* nanoseconds)
{
    *kind = rpc_next_u32(ctx, s);
    if (*kind == set_to_client_time) {
        *seconds = rpc_next_u32(ctx, s);
        *nanoseconds = rpc_next_u32(ctx, s);
    }
}

void nfs_sattr3_parse(dissect_context* ctx, pdu_span& s, nfs_sattr3* sa)
{
    *sa = nfs_sattr3{};
    sattr3_optional_u32(ctx, s, &sa->mode_set, &sa->mode);
    sattr3_optional_u32(ctx, s, &sa->uid_set, &sa->uid);
    sattr3_optional_u32(ctx, s, &sa->gid_set, &sa->gid);
    sa->size_set = rpc_next_u32(ctx, s);
    if (sa->size_set != 0)
        sa->size = rpc_next_u64(ctx, s);
    sattr3_time(ctx, s, &sa->atime_kind, &sa->atime_seconds, &sa->atime_nanoseconds);
    sattr3_time(ctx, s, &sa->mtime_kind, &sa->mtime_seconds, &sa->mtime_nanoseconds);
}

// The size is never shown.
void nfs_sattr3_print(dissect_context* ctx, const nfs_sattr3* sa, int verbosity)
{
    if (sa->mode_set != 0)
        ctx->print(ctx, " mode %o", sa->mode);
    if (sa->uid_set != 0)
        ctx->print(ctx, " uid %u", sa->uid);
    if (sa->gid_set != 0)
        ctx->print(ctx, " gid %u", sa->gid);
    if (verbosity < 2)
        return;
    if (sa->atime_kind == set_to_client_time)
        ctx->print(ctx, " atime %u.%06u", sa->atime_seconds, sa->atime_nanoseconds);
    if (sa->mtime_kind == set_to_client_time)
        ctx->print(ctx, " mtime %u.%06u", sa->mtime_seconds, sa->mtime_nanoseconds);
}

constexpr uint32_t nfs_access_full = 0x3f;

constexpr const char* nfs_access_names[] = {
    "NFS_ACCESS_READ",   "NFS_ACCESS_LOOKUP", "NFS_ACCESS_MODIFY",
    "NFS_ACCESS_EXTEND", "NFS_ACCESS_DELETE", "NFS_ACCESS_EXECUTE",
};

// Argument printers: false when what they read is cut or not valid.
using args_printer = bool (*)(dissect_context* ctx, pdu_span& s, int is_v3);

bool handle_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    return nfs_fh_field_print(ctx, s, is_v3);
}

bool handle_name_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    return nfs_fh_name_print(ctx, s, is_v3);
}

bool access_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_field_print(ctx, s, is_v3))
        return false;
    uint32_t bits = rpc_next_u32(ctx, s);
    if (bits > nfs_access_full) {
        char text[24];
        print_composed(ctx, text, text_builder(text).character(' ').hex(bits, 4));
    } else if (bits == nfs_access_full) {
        print_literal(ctx, " NFS_ACCESS_FULL");
    } else {
        char text[std::size(nfs_access_names) * (1 + longest_name(nfs_access_names))];
        text_builder t(text);
        char separator = ' ';
        for (uint32_t i = 0; i < std::size(nfs_access_names); ++i) {
            if ((bits & (1u << i)) != 0) {
                t.character(separator).string(nfs_access_names[i]);
                separator = '|';
            }
        }
        print_composed(ctx, text, t);
    }
    return true;
}

// Version 2's offset and count, read and readdir alike.
bool offset_count_v2_print(dissect_context* ctx, pdu_span& s)
{
    uint32_t offset = rpc_next_u32(ctx, s);
    uint32_t count = rpc_next_u32(ctx, s);
    ctx->print(ctx, " %u bytes @ %u", count, offset);
    return true;
}

bool read_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_field_print(ctx, s, is_v3))
        return false;
    if (is_v3) {
        uint64_t offset = rpc_next_u64(ctx, s);
        uint32_t count = rpc_next_u32(ctx, s);
        ctx->print(ctx, " %u bytes @ %" PRIu64, count, offset);
        return true;
    }
    return offset_count_v2_print(ctx, s);
}

bool write_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_field_print(ctx, s, is_v3))
        return false;
    if (is_v3) {
        uint64_t offset = rpc_next_u64(ctx, s);
        uint32_t count = rpc_next_u32(ctx, s);
        uint32_t stable = rpc_next_u32(ctx, s);
        uint32_t data_length = rpc_next_u32(ctx, s);
        ctx->print(ctx, " %u (%u) bytes @ %" PRIu64, data_length, count, offset);
        if (ctx->options.verbose != 0)
            ctx->print(ctx, " <%s>", value_name_string(nfs_write_stable_names, nullptr, stable));
        return true;
    }
    uint32_t begin_offset = rpc_next_u32(ctx, s);
    uint32_t offset = rpc_next_u32(ctx, s);
    uint32_t total_count = rpc_next_u32(ctx, s);
    uint32_t data_length = rpc_next_u32(ctx, s);
    ctx->print(ctx, " %u (%u) bytes @ %u (%u)", data_length, total_count, offset, begin_offset);
    return true;
}

bool symlink_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_name_print(ctx, s, is_v3))
        return false;
    ctx->print(ctx, " ->");
    nfs_sattr3 sa;
    if (is_v3)
        nfs_sattr3_parse(ctx, s, &sa);
    if (!nfs_name_print(ctx, s))
        return false;
    if (is_v3 && ctx->options.verbose != 0)
        nfs_sattr3_print(ctx, &sa, ctx->options.verbose);
    return true;
}

bool mknod_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_name_print(ctx, s, is_v3))
        return false;
    uint32_t type = rpc_next_u32(ctx, s);
    nfs_sattr3 sa;
    nfs_sattr3_parse(ctx, s, &sa);
    ctx->print(ctx, " %s", value_name_string(nfs_file_type_names, "unk-ft %u", type));
    constexpr uint32_t block_device = 3;
    constexpr uint32_t character_device = 4;
    if (ctx->options.verbose != 0 && (type == character_device || type == block_device)) {
        uint32_t major = rpc_next_u32(ctx, s);
        uint32_t minor = rpc_next_u32(ctx, s);
        ctx->print(ctx, " %u/%u", major, minor);
    }
    if (ctx->options.verbose != 0)
        nfs_sattr3_print(ctx, &sa, ctx->options.verbose);
    return true;
}

// rename (handle and name, then handle and name) and link (handle, then
// handle and name).
template <args_printer First> bool then_to_name_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!First(ctx, s, is_v3))
        return false;
    ctx->print(ctx, " ->");
    return nfs_fh_name_print(ctx, s, is_v3);
}

bool readdir_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_field_print(ctx, s, is_v3))
        return false;
    if (is_v3) {
        auto cookie = static_cast<int64_t>(rpc_next_u64(ctx, s));
        uint32_t verifier_high = rpc_next_u32(ctx, s);
        uint32_t verifier_low = rpc_next_u32(ctx, s);
        uint32_t count = rpc_next_u32(ctx, s);
        ctx->print(ctx, " %u bytes @ %" PRId64, count, cookie);
        if (ctx->options.verbose != 0)
            ctx->print(ctx, " verf %08x%08x", verifier_high, verifier_low);
        return true;
    }
    return offset_count_v2_print(ctx, s);
}

bool readdirplus_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_field_print(ctx, s, is_v3))
        return false;
    auto cookie = static_cast<int64_t>(rpc_next_u64(ctx, s));
    uint32_t verifier_high = rpc_next_u32(ctx, s);
    uint32_t verifier_low = rpc_next_u32(ctx, s);
    uint32_t directory_count = rpc_next_u32(ctx, s);
    ctx->print(ctx, " %u bytes @ %" PRId64, directory_count, cookie);
    // The maximum count is read only when it is shown.
    if (ctx->options.verbose != 0)
        ctx->print(ctx, " max %u verf %08x%08x", rpc_next_u32(ctx, s), verifier_high, verifier_low);
    return true;
}

bool commit_args(dissect_context* ctx, pdu_span& s, int is_v3)
{
    if (!nfs_fh_field_print(ctx, s, is_v3))
        return false;
    uint64_t offset = rpc_next_u64(ctx, s);
    uint32_t count = rpc_next_u32(ctx, s);
    ctx->print(ctx, " %u bytes @ %" PRIu64, count, offset);
    return true;
}

// Indexed by the procedure as version 3 numbers it; null takes no arguments.
constexpr args_printer nfs_call_args_printers[nfs_last_decoded_procedure + 1] = {
    nullptr,
    handle_args,
    handle_args,
    handle_name_args,
    access_args,
    handle_args,
    read_args,
    write_args,
    handle_name_args,
    handle_name_args,
    symlink_args,
    mknod_args,
    handle_name_args,
    handle_name_args,
    then_to_name_args<handle_name_args>,
    then_to_name_args<handle_args>,
    readdir_args,
    readdirplus_args,
    handle_args,
    handle_args,
    handle_args,
    commit_args,
};

} // namespace

void nfs_request_print(dissect_context* ctx, pdu_span rpc_message, const ip_carrier& ip)
{
    ctx->protocol_name = "nfs";
    const uint8_t* rp = rpc_message.p;
    const uint32_t length = rpc_message.left;
    print_unsigned(ctx, length);
    // The header up to the procedure word.
    if (!rpc_message.available(ctx, 24) || !nfs_xid_cache_insert(ctx, rp, ip)) {
        rpc_message.print_stop(ctx, 24);
        return;
    }
    uint32_t version = load_be_u32(rp + 16);
    uint32_t procedure = nfs_procedure_v3(load_be_u32(rp + 20), version);
    nfs_procedure_name_print(ctx, procedure);
    if (procedure == NFSPROC_NULL || procedure > nfs_last_decoded_procedure)
        return;
    pdu_span args;
    if (!nfs_call_args_find(ctx, rp, length, &args))
        return;
    if (!nfs_call_args_printers[procedure](ctx, args, version == 3))
        print_truncation_marker(ctx);
}
