#!/usr/bin/env bash
# Builds the program, the data generator and every test with AddressSanitizer
# and UndefinedBehaviorSanitizer in build-asan and runs everything CTest
# registers. A memory error, a leak from our own code or undefined behaviour
# fails the run. Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup-deps.sh

# -O1 and line tables only keep the build short and the stacks readable.
flags="-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="$flags" \
  -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS_DEBUG="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS_DEBUG="-fsanitize=address,undefined" \
  -DBRELVANTO_BENCH=OFF \
  "$@"

# The build runs the data generator, so the options apply to it as well.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

cmake --build build-asan
cd build-asan
# The package scenario installs what it builds into /usr: the normal build's
# package is the one users get, and ./test.sh installs and runs that. The
# import of 200,000 rows cancelled half-way proves the progress window
# answers in time, which the sanitizers' slowness would only blur; its
# paths run here in the small import scenario and the import's own tests.
ctest -j2 --output-on-failure -E '^program_(InstalledPackage|LargeImportCancelled)$'
