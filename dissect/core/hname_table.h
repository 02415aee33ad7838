// Names kept by a 32-bit key in a keyed table of hname_entry nodes, for the
// run: the core's IPX SAP and DECnet names, and the names files of protocols
// outside the core (AppleTalk's).
#pragma once

#include <cstdint>

#include "dissect/core/addresses.h"
#include "dissect/core/keyed_table.h"

// The node of a key, or null; and the node of a key, added with a null name
// when absent.
hname_entry* hname_find(const keyed_table<hname_entry>& cache, uint32_t key);
hname_entry* hname_lookup(dissect_context* ctx, keyed_table<hname_entry>& cache, uint32_t key);

// Empties a keyed-table cache. What it held stays allocated and
// reachable (never freed): texts handed out before stay valid.
void keep_reachable(const void* memory);
template <typename Node> void retire_table(keyed_table<Node>& table)
{
    keep_reachable(table.forget());
}

// A heap copy of a name from outside the program, non-printable bytes escaped
// as print_escaped_char shows them; cut at the first '.' when short_name is
// set. Running out of memory ends the run with "<function>: <what>".
char* copy_external_name(dissect_context* ctx, const char* name, bool short_name, const char* function,
                         const char* what);
