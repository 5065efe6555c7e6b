/*
 * Wraps glibc's malloc_trim; with other C libraries the function does nothing.
 */
#include "kvo_memory_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void kvoReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
