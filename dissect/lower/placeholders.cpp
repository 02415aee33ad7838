// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

#include <cstdio>
#include <cstdlib>


