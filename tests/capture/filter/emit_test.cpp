#include "tests/capture/filter/filter_fixture.h"

using namespace filter_test;

namespace
{

cg_stmt_list* load_constants(compiler_state* state, int count, uint32_t k = 0)
{
    cg_stmt_list* list = nullptr;
    for (int i = 0; i < count; ++i)
        list = chain_stmts(list, cg_new_stmt_k(state, BPF_LD | BPF_IMM, k));
    return list;
}

cg_block* test_block(compiler_state* state, cg_stmt_list* statements, uint32_t k, cg_block* if_true, cg_block* if_false)
{
    cg_block* b = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_K);
    b->statements = statements;
    b->branch.k = k;
    b->true_edge.successor = if_true;
    b->false_edge.successor = if_false;
    return b;
}

struct emitted {
    compiler_fixture f;
    filter_program program{0, nullptr};
    std::string error;

    ~emitted() { pcap_free_filter_program(&program); }

    void emit(cg_block* root)
    {
        f.state.program.root = root;
        std::string text = f.emit(&program);
        if (text.rfind("error: ", 0) == 0)
            error = text.substr(7);
    }

    uint32_t run() const
    {
        uint8_t packet[4] = {};
        return bpf_run(program.instructions, packet, 4, 4);
    }
};

// root: ld #0; jeq #0, true to T (ret #1) past a block of n statements that
// also leads to T.
void emit_far_true_branch(emitted& e, int n)
{
    compiler_state* s = &e.f.state;
    cg_block* t = gen_return_block(s, 1);
    cg_block* t2 = gen_return_block(s, 2);
    cg_block* big = test_block(s, load_constants(s, n), 0, t2, t);
    e.emit(test_block(s, load_constants(s, 1), 0, t, big));
}

} // namespace

TEST(FilterEmitter, OneReturnBlockIsOneInstruction)
{
    emitted e;
    e.emit(gen_return_block(&e.f.state, 96));
    ASSERT_EQ(e.program.count, 1u);
    EXPECT_EQ(e.program.instructions[0].opcode, BPF_RET | BPF_K);
    EXPECT_EQ(e.program.instructions[0].k, 96u);
}

TEST(FilterEmitter, BranchOf255FitsAndOf256GetsAJump)
{
    emitted near;
    emit_far_true_branch(near, 253);
    ASSERT_EQ(near.program.count, 253u + 5);
    EXPECT_EQ(near.program.instructions[1].jt, 255);
    EXPECT_EQ(near.run(), 1u);

    emitted far;
    emit_far_true_branch(far, 254);
    ASSERT_EQ(far.program.count, 254u + 6);
    const bpf_instruction* branch = &far.program.instructions[1];
    EXPECT_EQ(branch->jt, 0);
    EXPECT_EQ(branch->jf, 1);
    EXPECT_EQ(branch[1].opcode, BPF_JMP | BPF_JA);
    EXPECT_EQ(2 + 1 + branch[1].k, far.program.count - 1);
    EXPECT_EQ(far.run(), 1u);
}

TEST(FilterEmitter, BothBranchesLongGetTwoJumps)
{
    for (uint32_t k : {0u, 1u}) {
        emitted e;
        compiler_state* s = &e.f.state;
        const int n = 300;
        cg_block* t1 = gen_return_block(s, 1);
        cg_block* t2 = gen_return_block(s, 2);
        cg_block* big = test_block(s, load_constants(s, n), 0, t1, t2);
        cg_block* p = test_block(s, load_constants(s, 1), k, t1, t2);
        e.emit(test_block(s, load_constants(s, 1), 0, p, big));
        ASSERT_EQ(e.program.count, static_cast<uint32_t>(n) + 9);
        const bpf_instruction* branch = &e.program.instructions[3];
        EXPECT_EQ(branch->jt, 0);
        EXPECT_EQ(branch->jf, 1);
        EXPECT_EQ(branch[1].opcode, BPF_JMP | BPF_JA);
        EXPECT_EQ(branch[2].opcode, BPF_JMP | BPF_JA);
        EXPECT_EQ(4 + 1 + branch[1].k, static_cast<uint32_t>(n) + 7);
        EXPECT_EQ(5 + 1 + branch[2].k, static_cast<uint32_t>(n) + 8);
        EXPECT_EQ(e.run(), k == 0 ? 1u : 2u);
    }
}

TEST(FilterEmitter, SharedBlocksAreWrittenOnceAndNoOpsDropped)
{
    emitted e;
    compiler_state* s = &e.f.state;
    cg_block* accept = gen_return_block(s, 9);
    cg_block* reject = gen_return_block(s, 0);
    cg_stmt_list* statements = load_constants(s, 3, 7);
    statements->next->s.opcode = -1;
    cg_block* shared = test_block(s, statements, 7, accept, reject);
    cg_block* middle = test_block(s, load_constants(s, 1), 5, shared, shared);
    e.emit(test_block(s, load_constants(s, 1), 0, middle, shared));
    EXPECT_EQ(e.program.count, 2u + 2u + 3u + 2u);
    EXPECT_EQ(e.run(), 9u);
}

TEST(FilterEmitter, BlockLocalJumpsCountLiveStatementsOnly)
{
    emitted e;
    compiler_state* s = &e.f.state;
    cg_stmt_list* jump = cg_new_stmt_k(s, BPF_LD | BPF_IMM, 0);
    cg_stmt_list* test = cg_new_stmt_k(s, BPF_JMP | BPF_JEQ | BPF_K, 0);
    cg_stmt_list* dead = cg_new_stmt_k(s, -1, 0);
    cg_stmt_list* one = cg_new_stmt_k(s, BPF_LD | BPF_IMM, 1);
    cg_stmt_list* skip = cg_new_stmt_k(s, BPF_JMP | BPF_JA, 1);
    cg_stmt_list* two = cg_new_stmt_k(s, BPF_LD | BPF_IMM, 2);
    cg_stmt_list* last = cg_new_stmt_k(s, BPF_ALU | BPF_ADD | BPF_K, 10);
    jump->next = test;
    test->next = dead;
    dead->next = one;
    one->next = skip;
    skip->next = two;
    two->next = last;
    test->s.jump_true = two;
    test->s.jump_false = one;
    cg_block* root = test_block(s, jump, 12, gen_return_block(s, 1), gen_return_block(s, 0));
    e.emit(root);
    ASSERT_TRUE(e.error.empty()) << e.error;
    EXPECT_EQ(e.program.instructions[1].jt, 2);
    EXPECT_EQ(e.program.instructions[1].jf, 0);
    // A is 0, so the jump goes to ld #2 and 2 + 10 = 12 matches.
    EXPECT_EQ(e.run(), 1u);
}

TEST(FilterEmitter, BrokenBlockLocalJumpsAreRefused)
{
    struct row {
        int jump_at;
        int true_target; // index into the statements, -1 none, -2 a node elsewhere
        int false_target;
        const char* error;
    };
    const row rows[] = {
        {0, 2, -1, "no jmp destination for block-local relative jump: off=0"},
        {0, 2, -2, "no destination found for block-local relative jump: off=0"},
        {2, 3, 0, "out-of-range jump for block-local relative jump: off=2"},
    };
    for (const row& r : rows) {
        emitted e;
        compiler_state* s = &e.f.state;
        cg_stmt_list* nodes[5];
        for (int i = 0; i < 5; ++i) {
            nodes[i] = cg_new_stmt_k(s, i == r.jump_at ? BPF_JMP | BPF_JEQ | BPF_K : BPF_LD | BPF_IMM, 0);
            if (i > 0)
                nodes[i - 1]->next = nodes[i];
        }
        cg_stmt_list* elsewhere = cg_new_stmt(s, BPF_LD | BPF_IMM);
        auto target = [&](int index) { return index == -1 ? nullptr : index == -2 ? elsewhere : nodes[index]; };
        nodes[r.jump_at]->s.jump_true = target(r.true_target);
        nodes[r.jump_at]->s.jump_false = target(r.false_target);
        e.emit(test_block(s, nodes[0], 0, gen_return_block(s, 1), gen_return_block(s, 0)));
        EXPECT_EQ(e.error, r.error);
        EXPECT_EQ(e.program.instructions, nullptr);
    }
    // A conditional jump just before the last statement needs no targets.
    emitted e;
    compiler_state* s = &e.f.state;
    cg_stmt_list* list = load_constants(s, 3);
    list->next->s.opcode = BPF_JMP | BPF_JEQ | BPF_K;
    e.emit(test_block(s, list, 0, gen_return_block(s, 1), gen_return_block(s, 0)));
    EXPECT_EQ(e.error, "");
}
