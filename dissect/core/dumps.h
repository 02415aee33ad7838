// Hex and ASCII dumps.
#pragma once

#include <cstdint>

#include "dissect/core/context.h"

void print_hex_ascii_dump_at(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length,
                             uint32_t offset);
void print_hex_ascii_dump(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length);
void print_hex_dump_at(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length, uint32_t offset);
void print_hex_dump(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length);
void print_ascii_dump(dissect_context* ctx, const uint8_t* p, uint32_t length);
