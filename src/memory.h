// What the program does when memory runs out, wherever that happens: it ends
// the run with "quorvale: out of memory" on standard error and status 1.
#pragma once

#include <cstddef>

// Once at start: operator new ends the run instead of throwing.
void endRunWhenMemoryRunsOut();

// `size` bytes from malloc, for text that grows with realloc; where there
// are none, the run ends as at any other allocation.
void *allocateOrEndRun(std::size_t size);
