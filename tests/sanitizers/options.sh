# Run-time options of the sanitized test pass (a build configured with
# -DZORVA_SANITIZE=ON). scripts/test.sh sources this before its second
# ctest run; source it by hand, from bash (it finds its folder through
# BASH_SOURCE), to run tests of such a build yourself:
#   . tests/sanitizers/options.sh && ctest --test-dir build-asan
# Every test program and every zorva-hq the process tests start inherits
# these through the environment. The web engine's helper processes
# (QtWebEngineProcess) are not instrumented and ignore them.

zorva_sanitizers_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# detect_leaks: leak check at the exit of every instrumented program.
# check_initialization_order, strict_init_order: report a static
#   initialiser that reads another translation unit's global before it is
#   initialised, even where the link order happens to hide it.
# detect_stack_use_after_return: find pointers to locals of returned
#   frames (only our instrumented frames pay for it).
# handle_abort, handle_sigill: print a stack for qFatal()/abort() and for
#   Chromium's CHECK traps instead of dying silently.
# intercept_tls_get_addr=0: GCC 12's runtime, intercepting __tls_get_addr,
#   takes any dynamic TLS block that malloc happens to place 16 bytes into a
#   page for one with the header of glibc before 2.25, reads the two words
#   in front of it as that block's bounds, and the leak check's tracer then
#   scans from a near-zero address and dies with SIGSEGV ("Tracer caught
#   signal 11" in ScanRangeForPointers). The web engine's many threads make
#   that chance about one exit in a hundred or two. Nothing of the check is
#   lost: glibc allocates dynamic TLS blocks and their vector with malloc,
#   so the check still reaches them from each thread's static TLS.
# Not set: strict_string_checks (libxkbcommon, under Qt's xcb plugin, calls
# strndup() on a buffer without a terminator, which is allowed and which
# that check reports); detect_odr_violation (Qt and
# Chromium are not instrumented, so ASan sees no duplicate globals there),
# fast_unwind_on_malloc=0 (exact stacks through Qt's frame-pointer-less code,
# but it slows the web engine's start past the tests' time limits).
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:handle_abort=1:handle_sigill=1"

# suppressions: leaks kept for the process's lifetime inside Qt or Chromium
#   (each with its reason in the file).
export LSAN_OPTIONS="suppressions=$zorva_sanitizers_dir/lsan.supp"

# The build turns recovery off (-fno-sanitize-recover=undefined), so the
# first finding ends the program; print_stacktrace says where it came from.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:report_error_type=1"

unset zorva_sanitizers_dir
