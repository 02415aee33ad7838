#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "dissect/core/keyed_table.h"
#include "tests/support/dissect_runner.h"

namespace
{

// Published SipHash-2-4 vectors: key 00 01 .. 0f, message 00 01 .. (n - 1),
// the result as its eight little-endian bytes read as one number.
TEST(keyed_hash, siphash_matches_published_vectors)
{
    struct row {
        size_t length;
        uint64_t expected;
    };
    const row rows[] = {
        {0, 0x726fdb47dd0e0e31ull}, {1, 0x74f839c593dc67fdull},  {7, 0xab0200f58b01d137ull},
        {8, 0x93f5f5799a932462ull}, {15, 0xa129ca6149be45e5ull},
    };
    uint8_t message[64];
    for (size_t i = 0; i < sizeof message; ++i)
        message[i] = static_cast<uint8_t>(i);
    const uint64_t k0 = 0x0706050403020100ull;
    const uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
    for (const row& r : rows) {
        SCOPED_TRACE(r.length);
        EXPECT_EQ((siphash<2, 4>(k0, k1, message, r.length)), r.expected);
    }
}

TEST(keyed_hash, every_run_draws_its_own_secret)
{
    keyed_hash_secret a = draw_hash_secret();
    keyed_hash_secret b = draw_hash_secret();
    EXPECT_FALSE(a.k0 == b.k0 && a.k1 == b.k1);
    EXPECT_FALSE(a.k0 == 0 && a.k1 == 0);
    // The run keeps one secret: equal keys hash alike.
    const char key[] = "10.1.2.3";
    EXPECT_EQ(keyed_hash(key, sizeof key), keyed_hash(key, sizeof key));
}

struct test_entry {
    uint8_t key[8];
    size_t length;
    test_entry* next;
    uint64_t hash;
};

// Keys of up to eight bytes, written little-endian from a number.
struct key_set {
    const char* what;
    size_t count;
    void (*make)(size_t i, uint8_t key[8], size_t* length);
};

void sequential_words(size_t i, uint8_t key[8], size_t* length)
{
    uint32_t w = static_cast<uint32_t>(i);
    memcpy(key, &w, 4);
    *length = 4;
}

// Multiples of the inverse of 0x9e3779b1: all in one bucket for a table
// that takes the top bits of key * 0x9e3779b1.
void one_bucket_for_a_fixed_hash(size_t i, uint8_t key[8], size_t* length)
{
    uint32_t inverse = 0x9e3779b1u;
    for (int k = 0; k < 5; ++k)
        inverse *= 2 - 0x9e3779b1u * inverse;
    uint32_t w = static_cast<uint32_t>(i) * inverse;
    memcpy(key, &w, 4);
    *length = 4;
}

// The empty key, then 1 to 8 bytes of each value: keys that differ only in
// their length are different keys.
void bytes_of_every_length(size_t i, uint8_t key[8], size_t* length)
{
    *length = i == 0 ? 0 : 1 + (i - 1) % 8;
    memset(key, static_cast<int>(i == 0 ? 0 : (i - 1) / 8), 8);
}

TEST(keyed_table, finds_every_key_and_stays_shallow_as_it_grows)
{
    const key_set sets[] = {
        {"sequential words", 100000, sequential_words},
        {"words that one fixed hash puts in one bucket", 100000, one_bucket_for_a_fixed_hash},
        {"keys that differ only in length", 1 + 8 * 256, bytes_of_every_length},
    };
    dissect_test::runner r;
    for (const key_set& set : sets) {
        SCOPED_TRACE(set.what);
        keyed_table<test_entry> table{};
        std::deque<test_entry> nodes;
        auto find = [&table](const uint8_t* key, size_t length) {
            return table.find(keyed_hash(key, length), [&](const test_entry& e) {
                return e.length == length && memcmp(e.key, key, length) == 0;
            });
        };
        for (size_t i = 0; i < set.count; ++i) {
            test_entry& e = nodes.emplace_back();
            set.make(i, e.key, &e.length);
            ASSERT_EQ(find(e.key, e.length), nullptr) << "key " << i << " is new";
            table.insert(&r.context(), &e, keyed_hash(e.key, e.length), "test");
        }
        EXPECT_EQ(table.entries, set.count);
        EXPECT_GE(table.bucket_mask + 1, set.count) << "the table grew with its entries";
        // A dozen nodes would already be a one-in-millions chain at this load.
        EXPECT_LE(table.longest_chain(), 24u);
        for (test_entry& e : nodes)
            ASSERT_EQ(find(e.key, e.length), &e);
        const uint8_t absent[3] = {1, 2, 3};
        EXPECT_EQ(find(absent, 3), nullptr);
        free(table.forget());
        EXPECT_EQ(find(nodes.front().key, nodes.front().length), nullptr) << "forgotten";
    }
}

} // namespace
