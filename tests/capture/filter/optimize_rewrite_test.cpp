// The optimizer on hand-built graphs: statement rewrites, decided branches,
// threading, merging, settling of the root, its errors, and the cases where a
// rewrite would change what the program does.
#include "capture/filter/optimize.h"
#include "tests/capture/filter/filter_fixture.h"

#include <string>
#include <vector>

using namespace filter_test;

namespace
{

constexpr uint32_t ACCEPT = 1000;

struct op {
    int opcode;
    uint32_t k = 0;
};

struct graph {
    compiler_fixture f;
    cg_block* accept = gen_return_block(&f.state, ACCEPT);
    cg_block* reject = gen_return_block(&f.state, 0);

    cg_stmt_list* list(std::initializer_list<op> ops)
    {
        cg_stmt_list* head = nullptr;
        for (const op& o : ops)
            head = chain_stmts(head, cg_new_stmt_k(&f.state, o.opcode, o.k));
        return head;
    }

    cg_block* block(std::initializer_list<op> ops, op branch, cg_block* if_true, cg_block* if_false)
    {
        cg_block* b = cg_new_block(&f.state, branch.opcode);
        b->statements = list(ops);
        b->branch.k = branch.k;
        b->true_edge.successor = if_true;
        b->false_edge.successor = if_false;
        return b;
    }

    // Emits the graph from root as it is, for a reference program.
    std::string emit_unoptimized(cg_block* root, filter_program* out)
    {
        f.state.program.root = root;
        return f.emit(out);
    }

    // Optimizes and emits; "error: " and the message on failure.
    std::string optimize(cg_block* root, filter_program* out = nullptr)
    {
        f.state.program.root = root;
        if (cg_optimize(&f.state.program, f.handle->errbuf) != 0)
            return "error: " + std::string(f.handle->errbuf);
        return f.emit(out);
    }
};

constexpr int LD_IMM = BPF_LD | BPF_IMM;
constexpr int LDX_IMM = BPF_LDX | BPF_IMM;
constexpr int LD_W = BPF_LD | BPF_W | BPF_ABS;
constexpr int LD_B = BPF_LD | BPF_B | BPF_ABS;
constexpr int LD_IND_W = BPF_LD | BPF_W | BPF_IND;
constexpr int LDXB_MSH = BPF_LDX | BPF_MSH | BPF_B;
constexpr int ADD_K = BPF_ALU | BPF_ADD | BPF_K;
constexpr int SUB_K = BPF_ALU | BPF_SUB | BPF_K;
constexpr int AND_K = BPF_ALU | BPF_AND | BPF_K;
constexpr int JEQ = BPF_JMP | BPF_JEQ | BPF_K;
constexpr int JGT = BPF_JMP | BPF_JGT | BPF_K;
constexpr int JSET = BPF_JMP | BPF_JSET | BPF_K;

uint32_t run(const filter_program& p, std::vector<uint8_t> packet)
{
    packet.resize(64, 0);
    return bpf_run(p.instructions, packet.data(), static_cast<uint32_t>(packet.size()),
                   static_cast<uint32_t>(packet.size()));
}

struct rewrite_row {
    const char* what;
    std::vector<op> statements;
    op branch;
    const char* program;
};

} // namespace

TEST(FilterOptimizer, StatementRewritesOfOneBlock)
{
    const rewrite_row rows[] = {
        {"constants fold; the first load is then a dead store",
         {{LDXB_MSH, 14}, {LD_IMM, 2}, {ADD_K, 3}},
         {BPF_JMP | BPF_JGT | BPF_X},
         "(000) ldxb     4*([14]&0xf)\n"
         "(001) ld       #0x5\n"
         "(002) jgt      x                jt 3\tjf 4\n"
         "(003) ret      #1000\n"
         "(004) ret      #0\n"},
        {"a known index makes the load absolute and the index dead",
         {{LDX_IMM, 4}, {LD_IND_W, 10}},
         {JEQ, 7},
         "(000) ld       [14]\n"
         "(001) jeq      #0x7             jt 2\tjf 3\n"
         "(002) ret      #1000\n"
         "(003) ret      #0\n"},
        {"a subtraction moves into the comparison",
         {{LD_W, 0}, {SUB_K, 5}},
         {JEQ, 0},
         "(000) ld       [0]\n"
         "(001) jeq      #0x5             jt 2\tjf 3\n"
         "(002) ret      #1000\n"
         "(003) ret      #0\n"},
        {"a mask compared with zero becomes jset with the successors swapped",
         {{LD_B, 0}, {AND_K, 0x40}},
         {JEQ, 0},
         "(000) ldb      [0]\n"
         "(001) jset     #0x40            jt 2\tjf 3\n"
         "(002) ret      #0\n"
         "(003) ret      #1000\n"},
        {"a store nothing reads goes",
         {{LD_W, 0}, {BPF_ST, 3}, {LD_W, 4}},
         {JEQ, 1},
         "(000) ld       [4]\n"
         "(001) jeq      #0x1             jt 2\tjf 3\n"
         "(002) ret      #1000\n"
         "(003) ret      #0\n"},
        {"ld #k; add x; tax; ld [x + j] becomes ld [x + k + j]",
         {{LD_IMM, 6}, {LDXB_MSH, 14}, {BPF_ALU | BPF_ADD | BPF_X}, {BPF_OP_TAX}, {LD_IND_W, 14}},
         {JEQ, 1},
         "(000) ldxb     4*([14]&0xf)\n"
         "(001) ld       [x + 20]\n"
         "(002) jeq      #0x1             jt 3\tjf 4\n"
         "(003) ret      #1000\n"
         "(004) ret      #0\n"},
        {"a constant test is decided: both ways lead to accept, which becomes the root",
         {{LD_IMM, 1}},
         {JGT, 0},
         "(000) ret      #1000\n"},
        {"and to reject", {{LD_IMM, 0}}, {JGT, 0}, "(000) ret      #0\n"},
        {"jset #0 is never true", {{LD_B, 0}}, {JSET, 0}, "(000) ret      #0\n"},
    };
    for (const rewrite_row& r : rows) {
        graph g;
        cg_block* b = cg_new_block(&g.f.state, r.branch.opcode);
        for (const op& o : r.statements)
            b->statements = chain_stmts(b->statements, cg_new_stmt_k(&g.f.state, o.opcode, o.k));
        b->branch.k = r.branch.k;
        b->true_edge.successor = g.accept;
        b->false_edge.successor = g.reject;
        EXPECT_EQ(g.optimize(b), r.program) << r.what;
    }
}

TEST(FilterOptimizer, FirstPhaseTurnsLoadOfConstantAndTaxIntoLdxAndTxa)
{
    graph g;
    cg_block* b = g.block({{LD_IMM, 0}, {BPF_OP_TAX}, {LD_IND_W, 14}}, {JEQ, 0x800}, g.accept, g.reject);
    g.f.state.program.root = b;
    optimizer_state opt{};
    opt.errbuf = g.f.handle->errbuf;
    opt_setup(&opt, &g.f.state.program);
    opt_iterate(&opt, 0);
    opt_release(&opt);
    // The txa is a dead store once the load overwrites A.
    EXPECT_EQ(g.f.emit(), "(000) ldx      #0x0\n"
                          "(001) ld       [x + 14]\n"
                          "(002) jeq      #0x800           jt 3\tjf 4\n"
                          "(003) ret      #1000\n"
                          "(004) ret      #0\n");
    // The second phase then knows X.
    EXPECT_EQ(g.optimize(b), "(000) ld       [14]\n"
                             "(001) jeq      #0x800           jt 2\tjf 3\n"
                             "(002) ret      #1000\n"
                             "(003) ret      #0\n");
}

TEST(FilterOptimizer, ErrorsFoundByValueNumbering)
{
    struct row {
        std::vector<op> statements;
        const char* error;
    };
    const row rows[] = {
        {{{LDX_IMM, 0}, {LD_IMM, 7}, {BPF_ALU | BPF_DIV | BPF_X}}, "division by zero"},
        {{{LDX_IMM, 0}, {LD_W, 0}, {BPF_ALU | BPF_DIV | BPF_X}}, "division by zero"},
        {{{LDX_IMM, 0}, {LD_W, 0}, {BPF_ALU | BPF_MOD | BPF_X}}, "modulus by zero"},
        {{{LDX_IMM, 33}, {LD_W, 0}, {BPF_ALU | BPF_LSH | BPF_X}}, "shift by more than 31 bits"},
        {{{LD_W, 0}, {BPF_ALU | BPF_DIV | BPF_K, 0}}, "division by zero"},
    };
    for (const row& r : rows) {
        graph g;
        cg_block* b = cg_new_block(&g.f.state, JEQ);
        for (const op& o : r.statements)
            b->statements = chain_stmts(b->statements, cg_new_stmt_k(&g.f.state, o.opcode, o.k));
        b->true_edge.successor = g.accept;
        b->false_edge.successor = g.reject;
        EXPECT_EQ(g.optimize(b), "error: " + std::string(r.error)) << r.error;
    }
}

TEST(FilterOptimizer, ThreadingMergingAndTheRoot)
{
    {
        // The same test twice on the true path: the second is stepped over.
        graph g;
        cg_block* second = g.block({{LD_B, 0}}, {JEQ, 5}, g.accept, g.reject);
        cg_block* first = g.block({{LD_B, 0}}, {JEQ, 5}, second, g.reject);
        EXPECT_EQ(g.optimize(first), "(000) ldb      [0]\n"
                                     "(001) jeq      #0x5             jt 2\tjf 3\n"
                                     "(002) ret      #1000\n"
                                     "(003) ret      #0\n");
    }
    {
        // After a true jeq #5, a jeq #6 of the same value is false.
        graph g;
        cg_block* other = g.block({{LD_B, 1}}, {JEQ, 1}, g.accept, g.reject);
        cg_block* six = g.block({{LD_B, 0}}, {JEQ, 6}, g.reject, other);
        cg_block* five = g.block({{LD_B, 0}}, {JEQ, 5}, six, g.reject);
        EXPECT_EQ(g.optimize(five), "(000) ldb      [0]\n"
                                    "(001) jeq      #0x5             jt 2\tjf 5\n"
                                    "(002) ldb      [1]\n"
                                    "(003) jeq      #0x1             jt 4\tjf 5\n"
                                    "(004) ret      #1000\n"
                                    "(005) ret      #0\n");
    }
    {
        // Two equal blocks are merged; the root's branch then leads both
        // ways to the same block, which becomes the root after the root's
        // statements.
        graph g;
        cg_block* left = g.block({{LD_B, 1}}, {JEQ, 2}, g.accept, g.reject);
        cg_block* right = g.block({{LD_B, 1}}, {JEQ, 2}, g.accept, g.reject);
        cg_block* root = g.block({{LD_B, 0}, {BPF_ST, 2}, {LDX_IMM, 0}}, {JEQ, 1}, left, right);
        EXPECT_EQ(g.optimize(root), "(000) ldb      [0]\n"
                                    "(001) ldb      [1]\n"
                                    "(002) jeq      #0x2             jt 3\tjf 4\n"
                                    "(003) ret      #1000\n"
                                    "(004) ret      #0\n");
    }
    {
        // A root stepped over keeps its statements in front of the new
        // root's. (The store stays: the load that read it back went without
        // counting as a change, so no later pass found the store dead.)
        graph g;
        cg_block* b = g.block({{BPF_LD | BPF_MEM, 0}, {ADD_K, 1}}, {JEQ, 2}, g.accept, g.reject);
        cg_block* root = g.block({{LD_B, 0}, {BPF_ST, 0}}, {JGT, 9}, b, b);
        EXPECT_EQ(g.optimize(root), "(000) ldb      [0]\n"
                                    "(001) st       M[0]\n"
                                    "(002) add      #1\n"
                                    "(003) jeq      #0x2             jt 4\tjf 5\n"
                                    "(004) ret      #1000\n"
                                    "(005) ret      #0\n");
    }
    {
        graph g;
        EXPECT_EQ(g.optimize(g.accept), "(000) ret      #1000\n");
    }
    {
        graph g;
        g.f.state.program.root = nullptr;
        EXPECT_EQ(cg_optimize(&g.f.state.program, g.f.handle->errbuf), -1);
        EXPECT_STREQ(g.f.handle->errbuf, "filter has no instructions; please report this as a trawlkit issue");
    }
}

TEST(FilterOptimizer, OrChainPullsUpATestOfTheFirstValue)
{
    // b0 == 1 or b1 == 1 or b0 == 2: the second test of byte 0 moves up
    // before the test of byte 1, where the loaded byte is still in A.
    graph g;
    cg_block* c = g.block({{LD_B, 0}}, {JEQ, 2}, g.accept, g.reject);
    cg_block* b = g.block({{LD_B, 1}}, {JEQ, 1}, g.accept, c);
    cg_block* a = g.block({{LD_B, 0}}, {JEQ, 1}, g.accept, b);
    EXPECT_EQ(g.optimize(a), "(000) ldb      [0]\n"
                             "(001) jeq      #0x1             jt 5\tjf 2\n"
                             "(002) jeq      #0x2             jt 5\tjf 3\n"
                             "(003) ldb      [1]\n"
                             "(004) jeq      #0x1             jt 5\tjf 6\n"
                             "(005) ret      #1000\n"
                             "(006) ret      #0\n");
}

// Blocks whose statements jump among themselves are not rewritten: a
// straight-line view of them would remove the first of two loads of A.
TEST(FilterOptimizer, BlocksWithLocalJumpsStayAsTheyAre)
{
    graph g;
    cg_stmt_list* load = g.list({{LD_B, 0}});
    cg_stmt_list* test = g.list({{JEQ, 5}});
    cg_stmt_list* one = g.list({{LD_IMM, 1}});
    cg_stmt_list* skip = g.list({{BPF_JMP | BPF_JA, 1}});
    cg_stmt_list* two = g.list({{LD_IMM, 2}});
    cg_stmt_list* store = g.list({{BPF_ST, 0}});
    test->s.jump_true = one;
    test->s.jump_false = two;
    skip->s.jump_false = store;
    for (cg_stmt_list* s : {load, test, one, skip, two})
        s->next = s == load ? test : s == test ? one : s == one ? skip : s == skip ? two : store;
    cg_block* root = cg_new_block(&g.f.state, JEQ);
    root->statements = load;
    root->branch.k = 1;
    root->true_edge.successor = g.accept;
    root->false_edge.successor = g.reject;
    filter_program p{0, nullptr};
    EXPECT_EQ(g.optimize(root, &p), "(000) ldb      [0]\n"
                                    "(001) jeq      #0x5             jt 2\tjf 4\n"
                                    "(002) ld       #0x1\n"
                                    "(003) ja       5\n"
                                    "(004) ld       #0x2\n"
                                    "(005) st       M[0]\n"
                                    "(006) jeq      #0x1             jt 7\tjf 8\n"
                                    "(007) ret      #1000\n"
                                    "(008) ret      #0\n");
    EXPECT_EQ(run(p, {5}), ACCEPT);
    EXPECT_EQ(run(p, {4}), 0u);
    pcap_free_filter_program(&p);
}

TEST(FilterOptimizer, FullValueTablesAreAnErrorNotAnOverflow)
{
    graph g;
    cg_block* root = g.block({{LD_B, 0}}, {JEQ, 1}, g.accept, g.reject);
    g.f.state.program.root = root;
    optimizer_state opt{};
    opt.errbuf = g.f.handle->errbuf;
    opt_setup(&opt, &g.f.state.program);
    // Statements added after the tables were sized.
    for (uint32_t i = 0; i < 64; ++i)
        root->statements = chain_stmts(root->statements, cg_new_stmt_k(&g.f.state, LD_B, i));
    bool raised = false;
    try {
        opt_iterate(&opt, 0);
    } catch (const cg_unwind&) {
        raised = true;
    }
    opt_release(&opt);
    EXPECT_TRUE(raised);
    EXPECT_STREQ(g.f.handle->errbuf, "filter is too complex to optimize");
}

// Rewrites the rules as written would make, each of which changes what the
// program does; the optimizer must leave the verdicts alone.
TEST(FilterOptimizer, VerdictsKeptWhereARuleWouldChangeThem)
{
    struct packet_row {
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    auto check = [](graph& g, cg_block* root, std::initializer_list<packet_row> packets, const char* what) {
        filter_program before{0, nullptr};
        filter_program after{0, nullptr};
        g.emit_unoptimized(root, &before);
        g.optimize(root, &after);
        for (const packet_row& r : packets) {
            EXPECT_EQ(run(before, r.bytes), r.expected) << what;
            EXPECT_EQ(run(after, r.bytes), r.expected) << what << "\n" << program_text(after);
        }
        pcap_free_filter_program(&before);
        pcap_free_filter_program(&after);
    };
    {
        // jset with every bit is false for A = 0.
        graph g;
        cg_block* root = g.block({{LD_B, 0}}, {JSET, 0xffffffff}, g.accept, g.reject);
        check(g, root, {{{0}, 0}, {{1}, ACCEPT}}, "jset #0xffffffff");
    }
    {
        // 0 / X rejects the packet when X is 0, so it does not become 0.
        graph g;
        cg_block* root =
            g.block({{LD_IMM, 0}, {LDXB_MSH, 0}, {BPF_ALU | BPF_DIV | BPF_X}}, {JEQ, 0}, g.accept, g.reject);
        check(g, root, {{{0x40}, 0}, {{0x45}, ACCEPT}}, "0 / X");
    }
    {
        // (unknown + 1) in one block and (another unknown + 1) in another
        // are not the same value: the second test is not decided by the
        // first.
        graph g;
        cg_block* l = g.block({{ADD_K, 1}}, {JEQ, 8}, g.accept, g.reject);
        cg_block* m = g.block({{LD_B, 4}}, {JGT, 4}, l, g.reject);
        cg_block* k = g.block({{LD_B, 3}}, {JGT, 4}, l, m);
        cg_block* j = g.block({{ADD_K, 1}}, {JEQ, 8}, k, g.reject);
        cg_block* p = g.block({{LD_B, 1}}, {JEQ, 7}, j, g.reject);
        cg_block* q = g.block({{LD_B, 2}}, {JEQ, 7}, j, g.reject);
        cg_block* root = g.block({{LD_B, 0}}, {JEQ, 1}, p, q);
        check(g, root, {{{1, 7, 0, 5}, 0}, {{1, 7, 0, 7}, ACCEPT}, {{0, 0, 7, 0, 7}, ACCEPT}}, "unknown plus one");
    }
    {
        // Stepping over a block with one successor would leave that
        // successor comparing another value of A.
        graph g;
        cg_block* t2 = g.block({}, {JEQ, 3}, g.accept, g.reject);
        cg_block* c = g.block({{LD_B, 1}}, {JGT, 0x10}, t2, t2);
        cg_block* root = g.block({{LD_B, 0}}, {JEQ, 1}, c, g.reject);
        check(g, root, {{{1, 3}, ACCEPT}, {{1, 4}, 0}}, "successor reads A");
    }
}
