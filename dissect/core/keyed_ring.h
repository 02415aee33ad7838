// The latest 64 records of a kind, each filed under a key taken from packet
// data, for dissectors that pair a reply with the call it answers.
//
// It answers as a ring of 64 slots filled in turn (the oldest overwritten)
// and searched once round from the slot of the last hit would, without the
// search: a keyed table finds, for a key, the set of ring slots holding it as
// a 64-bit mask, so a look-up costs the same whatever keys a capture carries.
//
// Key is a plain struct compared and hashed as bytes, so it must have no
// padding; Value is copied in and handed back.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "dissect/core/context.h"
#include "dissect/core/keyed_table.h"

template <typename Key, typename Value> struct keyed_ring {
    static_assert(std::has_unique_object_representations_v<Key>, "the key is hashed and compared as bytes");

    static constexpr uint32_t slot_count = 64; // one bit each in a uint64_t

    struct entry {
        Key key;
        uint64_t slots; // ring slots holding this key
        entry* next;
        uint64_t hash;
    };

    struct slot {
        entry* owner; // null in a slot never written
        Value value;
    };

    // Keys that left the ring stay in the table until the pool runs dry; then
    // the table is rebuilt from the at most 64 keys still in the ring, so
    // neither the table nor the pool grows with the length of the run.
    static constexpr uint32_t pool_size = 2 * slot_count;

    slot ring[slot_count];
    uint32_t write_index;
    uint32_t hit_index;
    keyed_table<entry> table;
    entry pool[pool_size];
    uint32_t pool_used;
    entry* free_list;

    // Files the value under the key in the next slot, overwriting the oldest.
    // `function` names the caller in the out-of-memory message.
    void insert(dissect_context* ctx, const Key& key, const Value& value, const char* function)
    {
        uint32_t index = write_index;
        slot& s = ring[index];
        uint64_t bit = uint64_t{1} << index;
        if (s.owner != nullptr)
            s.owner->slots &= ~bit;

        uint64_t hash = keyed_hash(&key, sizeof key);
        entry* e = table.find(hash, [&](const entry& n) { return same_key(n, key); });
        if (e == nullptr) {
            e = new_entry(ctx, function);
            e->key = key;
            e->slots = 0;
            table.insert(ctx, e, hash, function);
        }
        e->slots |= bit;
        s.owner = e;
        s.value = value;
        write_index = (index + 1) % slot_count;
    }

    // The value of the first slot holding the key at or after the slot of
    // the last hit, going round, which becomes the last hit; null when no
    // slot holds it.
    const Value* find(const Key& key)
    {
        uint64_t hash = keyed_hash(&key, sizeof key);
        const entry* e = table.find(hash, [&](const entry& n) { return same_key(n, key); });
        if (e == nullptr || e->slots == 0)
            return nullptr;
        uint32_t from = hit_index;
        uint32_t index =
            (from + static_cast<uint32_t>(std::countr_zero(std::rotr(e->slots, static_cast<int>(from))))) % slot_count;
        hit_index = index;
        return &ring[index].value;
    }

    // Forgets every record (a new run in the same process, and tests).
    void reset()
    {
        free(table.forget());
        memset(static_cast<void*>(this), 0, sizeof *this);
    }

  private:
    static bool same_key(const entry& e, const Key& key) { return memcmp(&e.key, &key, sizeof key) == 0; }

    void rebuild(dissect_context* ctx, const char* function)
    {
        free(table.forget());
        free_list = nullptr;
        for (entry& e : pool) {
            if (e.slots != 0) {
                table.insert(ctx, &e, e.hash, function);
            } else {
                e.next = free_list;
                free_list = &e;
            }
        }
    }

    entry* new_entry(dissect_context* ctx, const char* function)
    {
        if (pool_used < pool_size)
            return &pool[pool_used++];
        if (free_list == nullptr)
            rebuild(ctx, function);
        entry* e = free_list;
        free_list = e->next;
        return e;
    }
};
