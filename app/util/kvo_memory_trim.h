#pragma once

// Gives the memory the process has freed back to the system where the allocator keeps it (glibc
// keeps freed memory between blocks still in use, e.g. of many connections that ended together,
// until it is asked). Takes a few milliseconds on a large heap; nothing where the allocator
// returns freed memory by itself.
void kvoReturnFreedMemory();
