// Stub entry points of the live capture sources not built yet. Each real
// source replaces its stubs here.
#include "capture/handle.h"
