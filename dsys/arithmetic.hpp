// The arithmetic the library's bits rest on: every REAL and LREAL operation rounded once, to its
// own type. Three kinds of build break that, and a target then parts from the host in the last
// bits of its outputs: excess precision (x87 code keeps REAL and LREAL in wider registers and
// rounds when it stores), contraction (a * b + c fused into one rounding) and fast math. Every
// source of the library includes this header first: it refuses the first and the last, and turns
// contraction off for every function that follows, whatever the command line says. The public
// headers do not include it, so a caller's own program may use any arithmetic.
#pragma once

#include <cfloat>

// FLT_EVAL_METHOD 0: each operation in the precision of its type.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "Korvan needs FLT_EVAL_METHOD 0: on 32-bit x86 compile it with -msse2 -mfpmath=sse"
#endif
#if defined(__FAST_MATH__)
#error "Korvan needs IEEE arithmetic: compile it without -ffast-math"
#endif

// No compiler shows at compile time whether it contracts (no macro says so, and constant
// evaluation never fuses), so contraction is turned off rather than refused. gcc ignores the
// standard pragma but takes the option per function; clang honours the pragma, except under
// -ffp-contract=fast, which disregards every pragma: a build must not ask for that.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
