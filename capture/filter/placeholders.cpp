// Stub code-generator entries for the primitives that are not built yet. Each
// refuses its primitive with an error text; the real entry replaces its stub
// here.
#include "capture/filter/compiler.h"
