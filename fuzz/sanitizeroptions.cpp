// The AddressSanitizer settings of every fuzz target, linked into each of them.
//
// A long run's size comes from the sanitizer's bookkeeping, not from the code under test: with
// these settings the targets stay near 100 MB over millions of inputs, without them several
// passed 600 MB to 900 MB in ten minutes and would have reached libFuzzer's memory limit (a
// false out-of-memory finding) within the hour.
// - Every input makes many small, short-lived blocks, and AddressSanitizer holds 256 MB of freed
//   blocks back by default, each with its own bookkeeping. 32 MB still catches a use after free
//   here, where no block outlives the input that made it.
// - It records where each block was allocated by walking the frame pointers, which the system's
//   Qt libraries do not keep: the walk through Qt yields a different "call stack" almost every
//   time, and each one is stored for good. For an allocation's call stack, run the input again
//   with ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0 (the environment overrides
//   these defaults).
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32:malloc_context_size=0"; }
