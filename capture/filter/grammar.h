// The filter grammar: parses the scanner's tokens and calls the code
// generator in the order of the productions it recognises.
#pragma once

#include "capture/filter/compiler.h"
#include "capture/filter/scanner.h"

// The arithmetic entries the grammar calls, as a table so that the parse of
// arithmetic can be followed on its own.
struct arith_generators {
    arith_expr* (*constant)(compiler_state* state, uint32_t n);
    arith_expr* (*length)(compiler_state* state);
    arith_expr* (*load)(compiler_state* state, int protocol, arith_expr* index, int size);
    arith_expr* (*binary)(compiler_state* state, int code, arith_expr* a0, arith_expr* a1);
    arith_expr* (*negate)(compiler_state* state, arith_expr* a);
    cg_block* (*relation)(compiler_state* state, int code, arith_expr* a0, arith_expr* a1, int reversed);
};

extern const arith_generators code_arith_generators;

// Deepest nesting of parentheses, negations and operators the grammar follows
// before it gives up with "memory exhausted".
constexpr int FILTER_PARSE_MAX_DEPTH = 2000;

// 0 parsed (the graph is finished, or the expression was empty), 1 abandoned,
// 2 nested too deeply; the message is in the handle's error buffer.
int filter_parse(filter_scanner* scanner, compiler_state* state);
int filter_parse_with(filter_scanner* scanner, compiler_state* state, const arith_generators* arith);
void filter_parse_error(compiler_state* state, const char* message);

// --- Value vocabularies of the keyword primitives ------------------------------

struct name_table_row {
    int32_t value;
    const char* name;
};

struct wlan_subtype_table {
    int32_t type;
    const name_table_row* subtypes;
};

extern const name_table_row wlan_type_names[];
extern const name_table_row wlan_mgt_subtype_names[];
extern const name_table_row wlan_ctl_subtype_names[];
extern const name_table_row wlan_data_subtype_names[];
extern const wlan_subtype_table wlan_subtype_tables[];
extern const name_table_row wlan_direction_names[];
extern const name_table_row llc_s_frame_names[];
extern const name_table_row llc_u_frame_names[];
extern const name_table_row pf_reason_names[];
extern const name_table_row pf_action_names[];

// The value of the first row whose name equals name (case-insensitively), -1
// when none does.
int32_t name_table_lookup(const char* name, const name_table_row* table);
// -1 after recording the error.
int32_t pf_reason_code(compiler_state* state, const char* name);
int32_t pf_action_code(compiler_state* state, const char* name);
