// pcap_compile, the compilation's memory pool and its error reporting.
#include "capture/filter/compiler.h"
#include "capture/filter/filter.h"
#include "capture/filter/grammar.h"
#include "capture/filter/scanner.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>

// Messages go into the handle's buffer cut to this size, terminator included.
constexpr size_t MESSAGE_SIZE = PCAP_ERRBUF_SIZE;

void cg_record_error(compiler_state* state, const char* format, ...)
{
    if (state->error_set)
        return;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(state->handle->errbuf, MESSAGE_SIZE, format, arguments);
    va_end(arguments);
    state->error_set = 1;
    state->error_on_link_type = 0;
}

void cg_raise_error(compiler_state* state, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(state->handle->errbuf, MESSAGE_SIZE, format, arguments);
    va_end(arguments);
    state->error_on_link_type = 0;
    throw cg_unwind{};
}

// The frame the expression has reached is the handle's own, not one that a
// tunnel or an encapsulation carries.
static bool at_outermost_link_layer(const compiler_state* state)
{
    return state->link_type == state->handle->link_type &&
           state->link_header.is_variable == state->outermost_link_header.is_variable &&
           state->link_header.constant_part == state->outermost_link_header.constant_part;
}

void cg_raise_link_error(compiler_state* state, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(state->handle->errbuf, MESSAGE_SIZE, format, arguments);
    va_end(arguments);
    state->error_on_link_type = at_outermost_link_layer(state);
    throw cg_unwind{};
}

void cg_syntax_error(compiler_state* state)
{
    cg_raise_error(state, "syntax error in filter expression");
}

// --- Memory pool --------------------------------------------------------------

void cg_pool_init(compiler_state* state)
{
    for (cg_pool_chunk& chunk : state->pool_chunks)
        chunk = {0, nullptr};
    state->cur_chunk = 0;
}

void* cg_pool_try_alloc(compiler_state* state, size_t size)
{
    size = (size + 7) & ~size_t{7};
    cg_pool_chunk* chunk = &state->pool_chunks[state->cur_chunk];
    if (size > chunk->bytes_left) {
        if (++state->cur_chunk >= CG_POOL_CHUNKS) {
            cg_record_error(state, "out of memory");
            return nullptr;
        }
        chunk = &state->pool_chunks[state->cur_chunk];
        size_t chunk_size = size_t{1024} << state->cur_chunk;
        chunk->memory = static_cast<uint8_t*>(calloc(1, chunk_size));
        if (chunk->memory == nullptr) {
            cg_record_error(state, "out of memory");
            return nullptr;
        }
        chunk->bytes_left = chunk_size;
        if (size > chunk_size) {
            cg_record_error(state, "out of memory");
            return nullptr;
        }
    }
    chunk->bytes_left -= size;
    return chunk->memory + chunk->bytes_left;
}

void* cg_pool_alloc(compiler_state* state, size_t size)
{
    void* memory = cg_pool_try_alloc(state, size);
    if (memory == nullptr)
        throw cg_unwind{};
    return memory;
}

void cg_pool_free_all(compiler_state* state)
{
    for (cg_pool_chunk& chunk : state->pool_chunks) {
        free(chunk.memory);
        chunk = {0, nullptr};
    }
}

// --- Compilation entry ------------------------------------------------------------

static void release_pending_lookups(compiler_state* state)
{
    if (state->pending_addrinfo != nullptr) {
        freeaddrinfo(state->pending_addrinfo);
        state->pending_addrinfo = nullptr;
    }
    free(state->pending_mac);
    state->pending_mac = nullptr;
}

static bool is_reject_all(const cg_block* root)
{
    return root == nullptr || (root->branch.opcode == (BPF_RET | BPF_K) && root->branch.k == 0);
}

// Steps after the state is set up; the pool is released by the caller.
static int compile_with_state(compiler_state* state, filter_program* program, const char* text, int optimize)
{
    pcap_t* handle = state->handle;
    if (state->snapshot_length == 0) {
        snprintf(handle->errbuf, MESSAGE_SIZE, "snaplen of 0 rejects all packets");
        return -1;
    }
    filter_scanner scanner;
    filter_scanner_init(&scanner, text != nullptr ? text : "", state);
    if (cg_setup_link_layer(state, handle) == -1)
        return -1;
    if (filter_parse(&scanner, state) != 0) {
        release_pending_lookups(state);
        return -1;
    }
    if (state->program.root == nullptr) {
        try {
            state->program.root = gen_return_block(state, static_cast<uint32_t>(state->snapshot_length));
        } catch (const cg_unwind&) {
            return -1;
        }
    }
    // What fails from here on fails for the expression as a whole.
    state->error_on_link_type = 0;
    if (optimize && !state->no_optimize) {
        if (cg_optimize(&state->program, handle->errbuf) == -1)
            return -1;
        if (is_reject_all(state->program.root)) {
            snprintf(handle->errbuf, MESSAGE_SIZE, "expression rejects all packets");
            state->rejects_all = 1;
            return -1;
        }
    }
    uint32_t count = 0;
    program->instructions = cg_emit_program(&state->program, state->program.root, &count, handle->errbuf);
    if (program->instructions == nullptr) {
        // Nothing half-built is left for the caller to free or run.
        program->count = 0;
        return -1;
    }
    program->count = count;
    return 0;
}

// One compilation; `state` is zeroed but for the stand-in choice.
static int compile_once(compiler_state& state, pcap_t* handle, filter_program* program, const char* text, int optimize,
                        uint32_t netmask)
{
    cg_pool_init(&state);
    state.no_optimize = 0;
    state.pending_addrinfo = nullptr;
    state.pending_mac = nullptr;
    state.program = {nullptr, 0};
    state.handle = handle;
    state.error_set = 0;
    scratch_reset(&state);
    state.netmask = netmask;
    state.snapshot_length = pcap_snapshot(handle);

    int result;
    try {
        result = compile_with_state(&state, program, text, optimize);
    } catch (const cg_unwind&) {
        // Only a raise outside every armed frame gets here, which would be a
        // compiler fault; it still fails the compilation cleanly.
        release_pending_lookups(&state);
        result = -1;
    }
    cg_pool_free_all(&state);
    return result;
}

// An expression that rejects every packet after the link type answered some
// of its protocol tests alone ("raw IPv4 never carries ARP") is compiled once
// more with a stand-in field in place of every protocol test: when it then
// matches something, the link type is why nothing matched.
static bool rejects_all_for_link_type(pcap_t* handle, const char* text, uint32_t netmask)
{
    char message[sizeof handle->errbuf];
    memcpy(message, handle->errbuf, sizeof message);
    compiler_state state{};
    state.link_stand_in = 1;
    filter_program program = {0, nullptr};
    bool matches_some = compile_once(state, handle, &program, text, 1, netmask) == 0;
    pcap_free_filter_program(&program);
    memcpy(handle->errbuf, message, sizeof message);
    return matches_some;
}

int pcap_compile(pcap_t* handle, filter_program* program, const char* text, int optimize, uint32_t netmask)
{
    handle->filter_failed_on_link_type = 0;
    if (!handle->activated) {
        snprintf(handle->errbuf, MESSAGE_SIZE, "not-yet-activated pcap_t passed to pcap_compile");
        return -1;
    }
    compiler_state state{};
    int result = compile_once(state, handle, program, text, optimize, netmask);
    if (result == -1)
        handle->filter_failed_on_link_type =
            state.error_on_link_type != 0 ||
            (state.rejects_all != 0 && state.link_answered != 0 && rejects_all_for_link_type(handle, text, netmask));
    return result;
}

bool pcap_compile_failed_on_link_type(const pcap_t* handle)
{
    return handle->filter_failed_on_link_type != 0;
}

int pcap_compile_unattached(int snapshot_length, int link_type, filter_program* program, const char* text, int optimize,
                            uint32_t netmask)
{
    pcap_t* handle = pcap_open_dead(link_type, snapshot_length);
    if (handle == nullptr)
        return -1;
    int result = pcap_compile(handle, program, text, optimize, netmask);
    pcap_close(handle);
    return result;
}

void pcap_freecode(filter_program* program)
{
    pcap_free_filter_program(program);
}
