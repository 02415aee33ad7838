// Stub code-generator entries for the primitives that are not built yet. Each
// refuses its primitive with an error text; the real entry replaces its stub
// here.
#include "capture/filter/compiler.h"

// --- Optimizer ------------------------------------------------------------------------------

// The graph goes to the emitter as the grammar built it.
int cg_optimize(cg_program*, char*)
{
    return 0;
}
