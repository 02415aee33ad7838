// The bound of the TCP connection tables, for tests that fill them.
#pragma once

#include <cstdint>

// Empties the connection tables and bounds them to limit connections, from 1
// to name_cache_limit.
void tcp_conn_tables_reset(uint32_t limit);
