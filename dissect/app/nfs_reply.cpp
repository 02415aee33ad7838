// NFS replies: the RPC reply status, why a call was denied, and for an
// accepted reply whose call is in the transaction cache, the results of the
// procedure that call named.
#include "dissect/app/nfs_reply.h"
#include "dissect/app/nfs_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>
#include <cstdio>

namespace
{

constexpr value_name rpc_auth_status_names[] = {
    {0, "OK"},
    {1, "Bogus Credentials (seal broken)"},
    {2, "Rejected Credentials (client should begin new session)"},
    {3, "Bogus Verifier (seal broken)"},
    {4, "Verifier expired or was replayed"},
    {5, "Credentials are too weak"},
    {6, "Bogus response verifier"},
    {7, "Unknown failure"},
    {0, nullptr},
};

constexpr value_name rpc_accept_status_names[] = {
    {1, "PROG_UNAVAIL"}, {2, "PROG_MISMATCH"}, {3, "PROC_UNAVAIL"},
    {4, "GARBAGE_ARGS"}, {5, "SYSTEM_ERR"},    {0, nullptr},
};

constexpr value_name nfs_status_names[] = {
    {1, "Operation not permitted"},
    {2, "No such file or directory"},
    {5, "Input/output error"},
    {6, "Device not configured"},
    {11, "Resource deadlock avoided"},
    {12, "Cannot allocate memory"},
    {13, "Permission denied"},
    {17, "File exists"},
    {18, "Cross-device link"},
    {19, "Operation not supported by device"},
    {20, "Not a directory"},
    {21, "Is a directory"},
    {22, "Invalid argument"},
    {26, "Text file busy"},
    {27, "File too large"},
    {28, "No space left on device"},
    {30, "Read-only file system"},
    {31, "Too many links"},
    {45, "Operation not supported"},
    {62, "Too many levels of symbolic links"},
    {63, "File name too long"},
    {66, "Directory not empty"},
    {69, "Disc quota exceeded"},
    {70, "Stale NFS file handle"},
    {71, "Too many levels of remote in path"},
    {99, "Write cache flushed to disk"},
    {10001, "Illegal NFS file handle"},
    {10002, "Update synchronization mismatch"},
    {10003, "READDIR/READDIRPLUS cookie is stale"},
    {10004, "Operation not supported"},
    {10005, "Buffer or request is too small"},
    {10006, "Unspecified error on server"},
    {10007, "Object of that type not supported"},
    {10008, "Request couldn't be completed in time"},
    {0, nullptr},
};

constexpr uint32_t nfs_fattr3_length = 84;
constexpr uint32_t nfs_fattr2_length = 68;
constexpr uint32_t nfs_wcc_attr_length = 24;

// Set when the accept status or an NFS status reports a failure: a result
// cut short after that ends without the truncation marker.
struct reply_state {
    bool error;
};

void nfs_status_parse(dissect_context* ctx, pdu_span& s, uint32_t* status, reply_state* rs)
{
    *status = rpc_next_u32(ctx, s);
    if (*status != 0) {
        ctx->print(ctx, " ERROR: %s", value_name_string(nfs_status_names, "unk %u", *status));
        rs->error = true;
    }
}

// A time the caller has asked the span for.
void nfs_times_print(dissect_context* ctx, const uint8_t* p)
{
    ctx->print(ctx, " %u.%06u", load_be_u32(p), load_be_u32(p + 4));
}

// The attributes are a fixed block: the parts shown are tested for capture
// and read at their offsets; the walk then goes on after the whole block.
bool nfs_fattr_print(dissect_context* ctx, pdu_span& s, int verbosity, bool is_v3)
{
    const uint8_t* p = s.p;
    if (!s.available(ctx, 20))
        return false;
    if (verbosity >= 1) {
        ctx->print(ctx, " %s %o ids %d/%d", value_name_string(nfs_file_type_names, "unk-ft %u ", load_be_u32(p)),
                   load_be_u32(p + 4), static_cast<int32_t>(load_be_u32(p + 12)),
                   static_cast<int32_t>(load_be_u32(p + 16)));
        // The size prints after the fields before it, whatever ends it.
        if (is_v3)
            ctx->print(ctx, " sz %" PRIu64, load_be_u64(s.at(ctx, 20, 8)));
        else
            ctx->print(ctx, " sz %u", load_be_u32(s.at(ctx, 20, 4)));
    }
    if (verbosity >= 2) {
        if (is_v3) {
            if (!s.available(ctx, nfs_fattr3_length))
                return false;
            ctx->print(ctx, " nlink %u rdev %u/%u", load_be_u32(p + 8), load_be_u32(p + 36), load_be_u32(p + 40));
            ctx->print(ctx, " fsid %" PRIx64, load_be_u64(p + 44));
            ctx->print(ctx, " fileid %" PRIx64, load_be_u64(p + 52));
            ctx->print(ctx, " a/m/ctime");
            nfs_times_print(ctx, p + 60);
            nfs_times_print(ctx, p + 68);
            nfs_times_print(ctx, p + 76);
        } else {
            if (!s.available(ctx, nfs_fattr2_length))
                return false;
            ctx->print(ctx, " nlink %u rdev 0x%x fsid 0x%x nodeid 0x%x a/m/ctime", load_be_u32(p + 8),
                       load_be_u32(p + 28), load_be_u32(p + 36), load_be_u32(p + 40));
            nfs_times_print(ctx, p + 44);
            nfs_times_print(ctx, p + 52);
            nfs_times_print(ctx, p + 60);
        }
    }
    rpc_skip_or_capture_end(ctx, s, is_v3 ? nfs_fattr3_length : nfs_fattr2_length);
    return true;
}

bool nfs_post_op_attr_print(dissect_context* ctx, pdu_span& s, int verbosity)
{
    uint32_t follows = rpc_next_u32(ctx, s);
    if (follows == 0)
        return true;
    if (verbosity >= 1)
        return nfs_fattr_print(ctx, s, verbosity, true);
    rpc_skip_or_capture_end(ctx, s, nfs_fattr3_length);
    return true;
}

bool nfs_pre_op_attr_print(dissect_context* ctx, pdu_span& s, int verbosity)
{
    uint32_t follows = rpc_next_u32(ctx, s);
    if (follows == 0)
        return true;
    const uint8_t* p = s.take_available(ctx, nfs_wcc_attr_length);
    if (p == nullptr)
        return false;
    if (verbosity >= 2) {
        ctx->print(ctx, " sz %" PRIu64, load_be_u64(p));
        ctx->print(ctx, " mtime %u.%06u ctime %u.%06u", load_be_u32(p + 8), load_be_u32(p + 12), load_be_u32(p + 16),
                   load_be_u32(p + 20));
    }
    return true;
}

bool nfs_wcc_data_print(dissect_context* ctx, pdu_span& s, int verbosity)
{
    if (verbosity >= 2)
        ctx->print(ctx, " PRE:");
    if (!nfs_pre_op_attr_print(ctx, s, verbosity))
        return false;
    if (verbosity >= 1)
        ctx->print(ctx, " POST:");
    return nfs_post_op_attr_print(ctx, s, verbosity);
}

// Result printers: each answers whether the result was printed whole.
using result_printer = bool (*)(dissect_context* ctx, pdu_span s, reply_state* rs);

bool nfs_attrstat_print(dissect_context* ctx, pdu_span& s, reply_state* rs, int verbosity, bool is_v3)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    return status != 0 || nfs_fattr_print(ctx, s, verbosity, is_v3);
}

bool nfs_diropres_print(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    if (status != 0)
        return true;
    return nfs_fh_field_print(ctx, s, 0) && nfs_fattr_print(ctx, s, ctx->options.verbose, false);
}

bool nfs_linkres_print(dissect_context* ctx, pdu_span& s, reply_state* rs, bool is_v3)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    if (status != 0)
        return true;
    if (is_v3 && !nfs_post_op_attr_print(ctx, s, ctx->options.verbose))
        return false;
    ctx->print(ctx, " ");
    return nfs_name_print(ctx, s);
}

bool nfs_wcc_res_print(dissect_context* ctx, pdu_span& s, reply_state* rs)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    return nfs_wcc_data_print(ctx, s, ctx->options.verbose);
}

bool nfs_createop_res_print(dissect_context* ctx, pdu_span& s, reply_state* rs)
{
    int verbosity = ctx->options.verbose;
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    if (status != 0)
        return nfs_wcc_data_print(ctx, s, verbosity);
    uint32_t handle_follows = rpc_next_u32(ctx, s);
    if (handle_follows == 0)
        return true;
    if (!nfs_fh_field_print(ctx, s, 1))
        return false;
    if (verbosity == 0)
        return true;
    if (!nfs_post_op_attr_print(ctx, s, verbosity))
        return false;
    if (verbosity < 2)
        return true;
    ctx->print(ctx, " dir attr:");
    return nfs_wcc_data_print(ctx, s, verbosity);
}

// Status, then with -v the post-operation attributes' label; the attributes
// are read (or skipped) at any verbosity. False when they are cut.
bool nfs_status_post_op_print(dissect_context* ctx, pdu_span& s, reply_state* rs, uint32_t* status, const char* label)
{
    nfs_status_parse(ctx, s, status, rs);
    if (ctx->options.verbose != 0)
        ctx->print(ctx, "%s", label);
    return nfs_post_op_attr_print(ctx, s, ctx->options.verbose);
}

bool nfs_readdir_v3_print(dissect_context* ctx, pdu_span& s, reply_state* rs)
{
    uint32_t status;
    if (!nfs_status_post_op_print(ctx, s, rs, &status, " POST:"))
        return false;
    if (status != 0 || ctx->options.verbose == 0)
        return true;
    uint32_t verifier_high = rpc_next_u32(ctx, s);
    uint32_t verifier_low = rpc_next_u32(ctx, s);
    ctx->print(ctx, " verf %08x%08x", verifier_high, verifier_low);
    return true;
}

bool nfs_readdir_v2_print(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    if (status != 0)
        return true;
    uint32_t offset = rpc_next_u32(ctx, s);
    uint32_t size = rpc_next_u32(ctx, s);
    ctx->print(ctx, " offset 0x%x size %u ", offset, size);
    if (rpc_next_u32(ctx, s) != 0)
        ctx->print(ctx, " eof");
    return true;
}

// The start of the file-system results: the status, in version 3 the
// post-operation attributes, then the `length` bytes of a success, which must
// be captured. Null when the result ends before them; false from its printer
// then shows the truncation only when the status was not an error.
const uint8_t* nfs_fs_result_start(dissect_context* ctx, pdu_span& s, reply_state* rs, bool is_v3, uint32_t length)
{
    uint32_t status;
    if (is_v3) {
        if (!nfs_status_post_op_print(ctx, s, rs, &status, " POST:"))
            return nullptr;
    } else {
        nfs_status_parse(ctx, s, &status, rs);
    }
    if (status != 0)
        return nullptr;
    return s.take_available(ctx, length);
}

bool nfs_statfs_print(dissect_context* ctx, pdu_span& s, reply_state* rs, bool is_v3)
{
    const uint8_t* p = nfs_fs_result_start(ctx, s, rs, is_v3, is_v3 ? 52 : 20);
    if (p == nullptr)
        return false;
    if (is_v3) {
        ctx->print(ctx, " tbytes %" PRIu64 " fbytes %" PRIu64 " abytes %" PRIu64, load_be_u64(p), load_be_u64(p + 8),
                   load_be_u64(p + 16));
        if (ctx->options.verbose != 0)
            ctx->print(ctx, " tfiles %" PRIu64 " ffiles %" PRIu64 " afiles %" PRIu64 " invar %u", load_be_u64(p + 24),
                       load_be_u64(p + 32), load_be_u64(p + 40), load_be_u32(p + 48));
    } else {
        ctx->print(ctx, " tsize %u bsize %u blocks %u bfree %u bavail %u", load_be_u32(p), load_be_u32(p + 4),
                   load_be_u32(p + 8), load_be_u32(p + 12), load_be_u32(p + 16));
    }
    return true;
}

bool nfs_fsinfo_print(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    const uint8_t* p = nfs_fs_result_start(ctx, s, rs, true, 48);
    if (p == nullptr)
        return false;
    auto word = [&](int i) { return load_be_u32(p + 4 * i); };
    ctx->print(ctx, " rtmax %u rtpref %u wtmax %u wtpref %u dtpref %u", word(0), word(1), word(3), word(4), word(6));
    if (ctx->options.verbose != 0) {
        ctx->print(ctx, " rtmult %u wtmult %u maxfsz %" PRIu64, word(2), word(5), load_be_u64(p + 28));
        ctx->print(ctx, " delta %u.%06u ", word(9), word(10));
    }
    return true;
}

bool nfs_pathconf_print(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    const uint8_t* p = nfs_fs_result_start(ctx, s, rs, true, 24);
    if (p == nullptr)
        return false;
    auto flag = [&](int i, const char* name) { return load_be_u32(p + 4 * i) != 0 ? name : ""; };
    ctx->print(ctx, " linkmax %u namemax %u %s %s %s %s", load_be_u32(p), load_be_u32(p + 4), flag(2, "notrunc"),
               flag(3, "chownres"), flag(4, "igncase"), flag(5, "keepcase"));
    return true;
}

// Version 3 results

bool getattr3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_attrstat_print(ctx, s, rs, 1, true);
}

bool wcc3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_wcc_res_print(ctx, s, rs);
}

bool lookup3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    if (status == 0 && (!nfs_fh_field_print(ctx, s, 1) || !nfs_post_op_attr_print(ctx, s, ctx->options.verbose)))
        return false;
    if (ctx->options.verbose < 2)
        return true;
    ctx->print(ctx, " post dattr:");
    return nfs_post_op_attr_print(ctx, s, ctx->options.verbose);
}

bool access3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    uint32_t status;
    if (!nfs_status_post_op_print(ctx, s, rs, &status, " attr:"))
        return false;
    if (status == 0) {
        char text[24];
        print_composed(ctx, text, text_builder(text).literal(" c ").hex(rpc_next_u32(ctx, s), 4));
    }
    return true;
}

bool readlink3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_linkres_print(ctx, s, rs, true);
}

bool read3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    if (!nfs_post_op_attr_print(ctx, s, ctx->options.verbose))
        return false;
    if (status == 0 && ctx->options.verbose != 0) {
        ctx->print(ctx, " %u bytes", rpc_next_u32(ctx, s));
        if (rpc_next_u32(ctx, s) != 0)
            ctx->print(ctx, " EOF");
    }
    return true;
}

bool write3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    if (!nfs_wcc_data_print(ctx, s, ctx->options.verbose))
        return false;
    if (status == 0 && ctx->options.verbose != 0) {
        ctx->print(ctx, " %u bytes", rpc_next_u32(ctx, s));
        if (ctx->options.verbose >= 2) {
            ctx->print(ctx, " <%s>", value_name_string(nfs_write_stable_names, nullptr, rpc_next_u32(ctx, s)));
            ctx->print(ctx, " verf %" PRIx64, rpc_next_u64(ctx, s));
        }
    }
    return true;
}

bool createop3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_createop_res_print(ctx, s, rs);
}

// Status, then with -v two labelled pieces, the second weak-cache-consistency
// data.
bool status_then_pair_print(dissect_context* ctx, pdu_span& s, reply_state* rs, const char* first_label,
                            bool (*first)(dissect_context*, pdu_span&, int), const char* second_label)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    if (ctx->options.verbose == 0)
        return true;
    ctx->print(ctx, "%s", first_label);
    if (!first(ctx, s, ctx->options.verbose))
        return false;
    ctx->print(ctx, "%s", second_label);
    return nfs_wcc_data_print(ctx, s, ctx->options.verbose);
}

bool rename3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return status_then_pair_print(ctx, s, rs, " from:", nfs_wcc_data_print, " to:");
}

bool link3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return status_then_pair_print(ctx, s, rs, " file POST:", nfs_post_op_attr_print, " dir:");
}

bool readdir3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_readdir_v3_print(ctx, s, rs);
}

bool fsstat3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_statfs_print(ctx, s, rs, true);
}

bool commit3_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    if (!nfs_wcc_res_print(ctx, s, rs))
        return false;
    if (ctx->options.verbose >= 2)
        ctx->print(ctx, " verf %" PRIx64, rpc_next_u64(ctx, s));
    return true;
}

// Version 2 results

bool attrstat2_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_attrstat_print(ctx, s, rs, 1, false);
}

bool attrstat2_verbose_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_attrstat_print(ctx, s, rs, ctx->options.verbose, false);
}

bool readlink2_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_linkres_print(ctx, s, rs, false);
}

bool status_only_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    uint32_t status;
    nfs_status_parse(ctx, s, &status, rs);
    return true;
}

bool fsstat2_res(dissect_context* ctx, pdu_span s, reply_state* rs)
{
    return nfs_statfs_print(ctx, s, rs, false);
}

struct result_row {
    result_printer v3;
    result_printer v2; // null: version 2 has no such procedure
};

// Indexed by the procedure as version 3 numbers it.
constexpr result_row nfs_result_rows[nfs_last_decoded_procedure + 1] = {
    {nullptr, nullptr},                   // null
    {getattr3_res, attrstat2_res},        // getattr
    {wcc3_res, attrstat2_res},            // setattr
    {lookup3_res, nfs_diropres_print},    // lookup
    {access3_res, nullptr},               // access
    {readlink3_res, readlink2_res},       // readlink
    {read3_res, attrstat2_verbose_res},   // read
    {write3_res, attrstat2_verbose_res},  // write
    {createop3_res, nfs_diropres_print},  // create
    {createop3_res, nfs_diropres_print},  // mkdir
    {createop3_res, status_only_res},     // symlink
    {createop3_res, nullptr},             // mknod
    {wcc3_res, status_only_res},          // remove
    {wcc3_res, status_only_res},          // rmdir
    {rename3_res, status_only_res},       // rename
    {link3_res, status_only_res},         // link
    {readdir3_res, nfs_readdir_v2_print}, // readdir
    {readdir3_res, nullptr},              // readdirplus
    {fsstat3_res, fsstat2_res},           // fsstat
    {nfs_fsinfo_print, nullptr},          // fsinfo
    {nfs_pathconf_print, nullptr},        // pathconf
    {commit3_res, nullptr},               // commit
};

// The results of an accepted reply; false after a verifier that does not
// fit or an accept status other than success.
bool nfs_reply_accept_parse(dissect_context* ctx, pdu_span message, reply_state* rs, pdu_span* results)
{
    message.require(ctx, 20);
    const uint32_t verifier_length = load_be_u32(message.p + 16);
    // A verifier that leaves no room for the status is malformed, however
    // much of the message is captured.
    if (verifier_length >= message.left)
        malformed_unwind(ctx);
    // Results declare no length of their own: the message's end is the
    // context's.
    pdu_span s = undeclared_span(message.p + 20);
    rpc_skip_or_capture_end(ctx, s, rpc_pad(verifier_length));
    uint32_t accept_status = rpc_next_u32(ctx, s);
    if (accept_status != 0) {
        ctx->print(ctx, " %s", value_name_string(rpc_accept_status_names, "ar_stat %u", accept_status));
        rs->error = true;
        return false;
    }
    *results = s;
    return true;
}

void nfs_reply_body_print(dissect_context* ctx, pdu_span message, uint32_t procedure, uint32_t version)
{
    bool is_v3 = version == 3;
    procedure = nfs_procedure_v3(procedure, version);
    nfs_procedure_name_print(ctx, procedure);
    if (procedure == NFSPROC_NULL || procedure > nfs_last_decoded_procedure)
        return;
    reply_state rs{};
    pdu_span results;
    if (nfs_reply_accept_parse(ctx, message, &rs, &results)) {
        result_printer print = is_v3 ? nfs_result_rows[procedure].v3 : nfs_result_rows[procedure].v2;
        if (print == nullptr || print(ctx, results, &rs))
            return;
    }
    // An error's results print only what is captured of them: where the
    // capture ends inside the message, the cut is shown.
    if (!rs.error || !message.available(ctx, message.left))
        print_truncation_marker(ctx);
}

void nfs_reply_denied_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* rp = message.p;
    if (!message.available(ctx, 16)) {
        message.print_stop(ctx, 16);
        return;
    }
    uint32_t reject_status = load_be_u32(rp + 12);
    switch (reject_status) {
    case 0:
        if (!message.available(ctx, 24))
            message.print_stop(ctx, 24);
        else
            ctx->print(ctx, "RPC Version mismatch (%u-%u)", load_be_u32(rp + 16), load_be_u32(rp + 20));
        break;
    case 1:
        if (!message.available(ctx, 20))
            message.print_stop(ctx, 20);
        else
            ctx->print(ctx, "Auth %s",
                       value_name_string(rpc_auth_status_names, "Invalid failure code %u", load_be_u32(rp + 16)));
        break;
    default:
        ctx->print(ctx, "Unknown reason for rejecting rpc message %u", reject_status);
        break;
    }
}

} // namespace

void nfs_reply_print(dissect_context* ctx, pdu_span rpc_message, const ip_carrier& ip)
{
    ctx->protocol_name = "nfs";
    const uint8_t* rp = rpc_message.p;
    const uint32_t length = rpc_message.left;
    if (!rpc_message.available(ctx, 12)) {
        rpc_message.print_stop(ctx, 12);
        return;
    }
    uint32_t reply_status = load_be_u32(rp + 8);
    switch (reply_status) {
    case 0: {
        print_literal(ctx, "reply ok ");
        print_unsigned(ctx, length);
        uint32_t procedure;
        uint32_t version;
        if (nfs_xid_cache_find(ctx, rp, ip, &procedure, &version))
            nfs_reply_body_print(ctx, rpc_message, procedure, version);
        break;
    }
    case 1:
        ctx->print(ctx, "reply ERR %u: ", length);
        nfs_reply_denied_print(ctx, rpc_message);
        break;
    default:
        ctx->print(ctx, "reply Unknown rpc response code=%u %u", reply_status, length);
        break;
    }
}

void nfs_reply_with_addresses_print(dissect_context* ctx, pdu_span rpc_message, const ip_carrier& ip)
{
    constexpr uint32_t nfs_port = 2049;
    constexpr int address_width = 45;
    ctx->protocol_name = "nfs";
    char source[20];
    char destination[20];
    if (ctx->options.no_name_lookup != 0)
        snprintf(source, sizeof source, "%u", nfs_port);
    else
        snprintf(source, sizeof source, "nfs");
    rpc_message.require(ctx, 4);
    snprintf(destination, sizeof destination, "%u", load_be_u32(rpc_message.p));
    rpc_print_addresses(ctx, ip, source, destination, address_width);
    nfs_reply_print(ctx, rpc_message, ip);
}
