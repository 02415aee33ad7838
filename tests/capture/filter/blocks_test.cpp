#include "tests/capture/filter/filter_fixture.h"

using namespace filter_test;

TEST(FilterBlocks, ProgramsOfSimpleCombinations)
{
    struct row {
        const char* expression;
        const char* program;
    };
    const row rows[] = {
        {"ip", "(000) ldh      [12]\n"
               "(001) jeq      #0x800           jt 2\tjf 3\n"
               "(002) ret      #262144\n"
               "(003) ret      #0\n"},
        {"not ip", "(000) ldh      [12]\n"
                   "(001) jeq      #0x800           jt 2\tjf 3\n"
                   "(002) ret      #0\n"
                   "(003) ret      #262144\n"},
        {"ip or arp", "(000) ldh      [12]\n"
                      "(001) jeq      #0x800           jt 4\tjf 2\n"
                      "(002) ldh      [12]\n"
                      "(003) jeq      #0x806           jt 4\tjf 5\n"
                      "(004) ret      #262144\n"
                      "(005) ret      #0\n"},
        {"ip and arp", "(000) ldh      [12]\n"
                       "(001) jeq      #0x800           jt 2\tjf 5\n"
                       "(002) ldh      [12]\n"
                       "(003) jeq      #0x806           jt 4\tjf 5\n"
                       "(004) ret      #262144\n"
                       "(005) ret      #0\n"},
        // The MAC compare loads the last four bytes first.
        {"ether src 00:11:22:33:44:55", "(000) ld       [8]\n"
                                        "(001) jeq      #0x22334455      jt 2\tjf 5\n"
                                        "(002) ldh      [6]\n"
                                        "(003) jeq      #0x11            jt 4\tjf 5\n"
                                        "(004) ret      #262144\n"
                                        "(005) ret      #0\n"},
        {"ether dst 00:11:22:33:44:55", "(000) ld       [2]\n"
                                        "(001) jeq      #0x22334455      jt 2\tjf 5\n"
                                        "(002) ldh      [0]\n"
                                        "(003) jeq      #0x11            jt 4\tjf 5\n"
                                        "(004) ret      #262144\n"
                                        "(005) ret      #0\n"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_text(r.expression), r.program) << r.expression;
    EXPECT_EQ(compile_text("not not ip"), compile_text("ip"));
    EXPECT_EQ(compile_text("not (not ip)"), compile_text("ip"));
}

std::vector<uint8_t> ethernet_frame(uint16_t type, const std::vector<uint8_t>& source = {0, 0, 0, 0, 0, 0})
{
    std::vector<uint8_t> frame(60, 0);
    for (size_t i = 0; i < 6; ++i)
        frame[6 + i] = source[i];
    frame[12] = static_cast<uint8_t>(type >> 8);
    frame[13] = static_cast<uint8_t>(type);
    return frame;
}

TEST(FilterBlocks, AndOrHaveEqualPrecedenceFromTheLeft)
{
    // (ip or arp) and rarp never matches; ip or (arp and rarp) would match IP.
    compiled c;
    compile_into(c, "ip or arp and rarp");
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.run(ethernet_frame(0x0800)), 0u);
    compiled d;
    compile_into(d, "ip or (arp and rarp)");
    EXPECT_EQ(d.run(ethernet_frame(0x0800)), static_cast<uint32_t>(SNAPLEN));

    // In A and B or C, C is reached when A fails and when B fails.
    compiled e;
    compile_into(e, "ip and ether src 00:00:00:00:00:01 or arp");
    EXPECT_EQ(e.run(ethernet_frame(0x0806)), static_cast<uint32_t>(SNAPLEN));
    EXPECT_EQ(e.run(ethernet_frame(0x0800, {0, 0, 0, 0, 0, 1})), static_cast<uint32_t>(SNAPLEN));
    EXPECT_EQ(e.run(ethernet_frame(0x0800, {0, 0, 0, 0, 0, 2})), 0u);
    EXPECT_EQ(e.text().substr(0, 21), "(000) ldh      [12]\n(");
}

TEST(FilterBlocks, ComparisonPrimitives)
{
    compiler_fixture f;
    // Less-than is greater-or-equal with the sense flipped: true below v.
    cg_block* lt = gen_compare_lt(&f.state, ANCHOR_PACKET, 0, BPF_B, 5);
    EXPECT_EQ(lt->branch.opcode, BPF_JMP | BPF_JGE | BPF_K);
    EXPECT_EQ(lt->sense, 1);
    cg_block* le = gen_compare_le(&f.state, ANCHOR_PACKET, 0, BPF_B, 5);
    EXPECT_EQ(le->branch.opcode, BPF_JMP | BPF_JGT | BPF_K);
    EXPECT_EQ(le->sense, 1);
    // Reverse has no effect on equality.
    EXPECT_EQ(gen_compare(&f.state, ANCHOR_PACKET, 0, BPF_B, 0xffffffff, BPF_JEQ, 1, 5)->sense, 0);
    // No mask statement for an all-ones mask.
    EXPECT_EQ(gen_compare_masked(&f.state, ANCHOR_PACKET, 0, BPF_B, 5, 0xffffffff)->statements->next, nullptr);

    EXPECT_EQ(f.finish(lt), "(000) ldb      [0]\n"
                            "(001) jge      #0x5             jt 2\tjf 3\n"
                            "(002) ret      #0\n"
                            "(003) ret      #262144\n");
}

TEST(FilterBlocks, CompareBytesUsesTheLargestUnitsFromTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    struct row {
        uint32_t length;
        const char* program;
    };
    const row rows[] = {
        {5, "(000) ld       [11]\n"
            "(001) jeq      #0x2030405       jt 2\tjf 5\n"
            "(002) ldb      [10]\n"
            "(003) jeq      #0x1             jt 4\tjf 5\n"
            "(004) ret      #262144\n"
            "(005) ret      #0\n"},
        {3, "(000) ldh      [11]\n"
            "(001) jeq      #0x203           jt 2\tjf 5\n"
            "(002) ldb      [10]\n"
            "(003) jeq      #0x1             jt 4\tjf 5\n"
            "(004) ret      #262144\n"
            "(005) ret      #0\n"},
    };
    for (const row& r : rows) {
        compiler_fixture f;
        EXPECT_EQ(f.finish(gen_compare_bytes(&f.state, ANCHOR_PACKET, 10, r.length, bytes)), r.program);
    }
    compiler_fixture f;
    EXPECT_EQ(gen_compare_bytes(&f.state, ANCHOR_PACKET, 10, 0, bytes), nullptr);
}

TEST(FilterBlocks, ConstantTests)
{
    compiler_fixture f;
    compiler_fixture g;
    std::vector<uint8_t> packet(4, 0);
    filter_program program{0, nullptr};
    f.finish(gen_always_true(&f.state), &program);
    EXPECT_EQ(bpf_run(program.instructions, packet.data(), 4, 4), static_cast<uint32_t>(SNAPLEN));
    pcap_free_filter_program(&program);
    g.finish(gen_always_false(&g.state), &program);
    EXPECT_EQ(bpf_run(program.instructions, packet.data(), 4, 4), 0u);
    pcap_free_filter_program(&program);
}

TEST(FilterBlocks, ScratchRegistersAreHandedOutFromACircularCursor)
{
    compiler_fixture f;
    EXPECT_EQ(scratch_alloc(&f.state), 0);
    EXPECT_EQ(scratch_alloc(&f.state), 1);
    scratch_free(&f.state, 0);
    EXPECT_EQ(scratch_alloc(&f.state), 2);
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(scratch_alloc(&f.state), i);
    EXPECT_EQ(scratch_alloc(&f.state), 0);
    int result = cg_entry(&f.state, [&]() -> cg_block* {
                     scratch_alloc(&f.state);
                     return nullptr;
                 }) == nullptr;
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(f.handle->errbuf, "too many registers needed to evaluate expression");
}
