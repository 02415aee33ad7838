// Shared by the LDP and LSP ping dissectors.
#pragma once

#include "dissect/core/value_names.h"

extern const value_name pw_type_names[];
