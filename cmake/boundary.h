// Forced into every product source outside platform/ (compiler option
// -include): the C library calls that the platform layer stands in for are
// poisoned, so that using one is a compile error. The standard headers that
// declare them come first, since a header read after the poison that names
// them would fail; a local name that collides with one (a variable called
// system, say) is renamed.
#pragma once

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#ifdef setjmp
#undef setjmp
#endif

#pragma GCC poison getenv system fopen popen setjmp longjmp
