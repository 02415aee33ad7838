// Compiling filters for tests: every program that compiles is checked with
// the library's validator and offered to the kernel on an ordinary socket.
#pragma once

#include "capture/filter/compiler.h"
#include "capture/filter/filter.h"
#include "capture/pcap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace filter_test
{

constexpr int SNAPLEN = 262144;
// The kernel's limit on classic programs it attaches to a socket.
constexpr uint32_t KERNEL_MAX_INSTRUCTIONS = 4096;

inline std::string program_text(const filter_program& program)
{
    std::string text;
    for (uint32_t i = 0; i < program.count; ++i) {
        text += bpf_instruction_text(&program.instructions[i], static_cast<int>(i));
        text += '\n';
    }
    return text;
}

// 0 when the kernel took the program as a socket filter, else the errno.
inline int kernel_attach_error(const filter_program& program)
{
    struct {
        unsigned short len;
        const bpf_instruction* filter;
    } fprog = {static_cast<unsigned short>(program.count), program.instructions};
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return errno;
    int error = setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) == 0 ? 0 : errno;
    close(fd);
    return error;
}

struct compiled {
    int status = -1;
    std::string error;
    filter_program program{0, nullptr};

    compiled() = default;
    compiled(const compiled&) = delete;
    compiled& operator=(const compiled&) = delete;
    ~compiled() { pcap_freecode(&program); }

    std::string text() const { return program_text(program); }

    uint32_t run(const std::vector<uint8_t>& packet) const
    {
        return bpf_run(program.instructions, packet.data(), static_cast<uint32_t>(packet.size()),
                       static_cast<uint32_t>(packet.size()));
    }
};

using handle_setup = void (*)(pcap_t* handle);

// Compiles on a dead handle; a program that compiles must validate and be
// accepted by the kernel.
inline void compile_into(compiled& result, const char* expression, int link_type = DLT_EN10MB, int snapshot = SNAPLEN,
                         int optimize = 0, handle_setup setup = nullptr)
{
    pcap_t* handle = pcap_open_dead(link_type, snapshot);
    ASSERT_NE(handle, nullptr);
    if (setup != nullptr)
        setup(handle);
    result.status = pcap_compile(handle, &result.program, expression, optimize, 0xffffff00);
    // A handle made to look like a capture file keeps no real stream.
    handle->savefile = nullptr;
    result.error = result.status == 0 ? "" : pcap_error_text(handle);
    pcap_close(handle);
    if (result.status != 0)
        return;
    EXPECT_TRUE(bpf_check_program(result.program.instructions, static_cast<int>(result.program.count))) << expression;
    if (result.program.count <= KERNEL_MAX_INSTRUCTIONS) {
        EXPECT_EQ(kernel_attach_error(result.program), 0) << expression << "\n" << result.text();
    }
}

// The program text, or "error: " and the message.
inline std::string compile_text(const char* expression, int link_type = DLT_EN10MB)
{
    compiled c;
    compile_into(c, expression, link_type);
    return c.status == 0 ? c.text() : "error: " + c.error;
}

inline std::string compile_error(const char* expression, int link_type = DLT_EN10MB)
{
    compiled c;
    compile_into(c, expression, link_type);
    return c.status == 0 ? "compiled" : c.error;
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A packet and whether the expression under test accepts it: accepting
// returns the whole snapshot length.
struct match_row {
    std::string what;
    std::vector<uint8_t> packet;
    bool matches;
};

inline void expect_matches(const compiled& c, const char* expression, const std::vector<match_row>& rows)
{
    ASSERT_EQ(c.status, 0) << expression << ": " << c.error;
    for (const match_row& r : rows)
        EXPECT_EQ(c.run(r.packet), r.matches ? static_cast<uint32_t>(SNAPLEN) : 0u) << expression << ": " << r.what;
}

inline void expect_matches(const char* expression, const std::vector<match_row>& rows, int link_type = DLT_EN10MB)
{
    compiled c;
    compile_into(c, expression, link_type);
    expect_matches(c, expression, rows);
}

// An expression on a link type, and whether it accepts the packet at all.
struct verdict_row {
    const char* what;
    const char* expression;
    int link_type;
    std::vector<uint8_t> packet;
    bool matches;
};

inline void expect_verdicts(const std::vector<verdict_row>& rows, handle_setup setup = nullptr)
{
    for (const verdict_row& r : rows) {
        compiled c;
        compile_into(c, r.expression, r.link_type, SNAPLEN, 0, setup);
        ASSERT_EQ(c.status, 0) << r.what << ": " << c.error;
        EXPECT_EQ(c.run(r.packet) != 0, r.matches) << r.what << "\n" << c.text();
    }
}

// An expression that must not compile on a link type, and the message.
struct link_error_row {
    const char* expression;
    int link_type;
    const char* message;
};

inline void expect_link_errors(const std::vector<link_error_row>& rows, handle_setup setup = nullptr)
{
    for (const link_error_row& r : rows) {
        compiled c;
        compile_into(c, r.expression, r.link_type, SNAPLEN, 0, setup);
        EXPECT_EQ(c.status == 0 ? "compiled" : c.error, r.message) << r.expression << " on " << r.link_type;
    }
}

// A compiler_state set up as pcap_compile sets it, for the internal pieces.
struct compiler_fixture {
    pcap_t* handle;
    compiler_state state{};

    explicit compiler_fixture(int link_type = DLT_EN10MB, int snapshot = SNAPLEN)
    {
        handle = pcap_open_dead(link_type, snapshot);
        cg_pool_init(&state);
        state.handle = handle;
        state.snapshot_length = snapshot;
        state.netmask = 0xffffff00;
        scratch_reset(&state);
        cg_setup_link_layer(&state, handle);
    }
    ~compiler_fixture()
    {
        cg_pool_free_all(&state);
        pcap_close(handle);
    }
    compiler_fixture(const compiler_fixture&) = delete;
    compiler_fixture& operator=(const compiler_fixture&) = delete;

    // Finishes the graph of test p and emits it; "error: " and the message
    // when the emitter fails.
    std::string finish(cg_block* p, filter_program* out = nullptr)
    {
        if (cg_finish_parse(&state, p) != 0)
            return "error: " + std::string(handle->errbuf);
        return emit(out);
    }

    std::string emit(filter_program* out = nullptr)
    {
        uint32_t count = 0;
        bpf_instruction* instructions = cg_emit_program(&state.program, state.program.root, &count, handle->errbuf);
        if (instructions == nullptr)
            return "error: " + std::string(handle->errbuf);
        filter_program program{count, instructions};
        std::string text = program_text(program);
        EXPECT_TRUE(bpf_check_program(instructions, static_cast<int>(count))) << text;
        if (out != nullptr)
            *out = program;
        else
            pcap_free_filter_program(&program);
        return text;
    }
};

} // namespace filter_test
