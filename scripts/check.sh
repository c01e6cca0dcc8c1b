#!/usr/bin/env bash
# make check: everything that must hold beyond the unit tests.
#   1. an AddressSanitizer + UndefinedBehaviorSanitizer build, the whole test
#      suite under it and one full headless pass of the demo;
#   2. that build and a Release build with -Werror: no warning in the
#      project's own code;
#   3. cppcheck over src/, frontends/ and tools/;
#   4. the libFuzzer targets of tests/fuzz/, each for a bounded time;
#   5. the soak test (50 looping passes) against the Release build;
#   6. ThreadSanitizer over two looping passes (the Mandelbrot scene
#      computes its rows on worker threads).
# Everything builds under build-check/. FUZZ_SECONDS sets the time of each
# fuzzer (default 15), JOBS the build parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-check
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-15}
mkdir -p "$out"

step() { printf '\n== check: %s\n' "$*"; }
fail() { printf 'check: %s\n' "$*" >&2; exit 1; }

step "sanitizer build (-Werror)"
# The instrumentation hides value ranges that the optimiser would see, so
# this build finds narrowings that the Release build does not warn about.
cmake -S . -B "$out/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_SANITIZE=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$out/sanitize" -j "$jobs"

# LeakSanitizer cannot run under ptrace (some CI sandboxes): use it where
# it works, say so where it does not.
leaks=1
if ASAN_OPTIONS=detect_leaks=1 "$out/sanitize/quorl" --help 2>&1 >/dev/null | grep -q 'LeakSanitizer has encountered a fatal error'; then
  leaks=0
  echo "check: LeakSanitizer does not work here; leak detection is off" >&2
fi
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=$leaks:strict_string_checks=1:detect_stack_use_after_return=1"
# The system libraries' own leaks, each named there; never the project's.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

step "test suite under the sanitizers"
# The soak test measures resident memory, which the sanitizers' quarantine
# inflates; it runs against the Release build below.
# The window tests with an SDL renderer run without leak detection: the GL
# drivers that SDL loads and unloads again leave allocations that
# LeakSanitizer reports from modules it can no longer name. The sound
# measured with every core busy is held to its figures in the optimised
# build (make test): instrumented, the demo thread needs several times the
# processor time that the load leaves it.
(cd "$out/sanitize" && ctest --output-on-failure -j "$jobs" -LE '^(soak|window|system)$')
(cd "$out/sanitize" && ctest --output-on-failure -j "$jobs" -L '^window$' -E 'SDL_RENDER_DRIVER|UnderLoad')
(cd "$out/sanitize" && ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --output-on-failure -j "$jobs" -L '^window$' \
  -R 'SDL_RENDER_DRIVER')

step "one full pass under the sanitizers"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$out/sanitize/BIOSTEXT.DAT" "$scratch/"
status=0
(cd "$scratch" && "$out/sanitize/quorl" --frontend=headless --speed=max --dump=dumps --clock=12:00:00.00 \
  >stdout.txt 2>stderr.txt) || status=$?
cat "$scratch/stderr.txt" >&2
[ "$status" -eq 0 ] || fail "the full pass ended with exit code $status"
[ ! -s "$scratch/stderr.txt" ] || fail "the full pass wrote to standard error"
grep -q '^SEE YA - MERVOK$' "$scratch/stdout.txt" || fail "the full pass printed no farewell"
dump_points=$("$out/sanitize/quorl_describe" dump-points)
[ -n "$dump_points" ] || fail "quorl_describe listed no dump points"
for name in $dump_points; do
  [ "$(stat -c %s "$scratch/dumps/1-$name.vga")" -eq 64000 ] || fail "dump 1-$name.vga is not 64,000 bytes"
  [ "$(stat -c %s "$scratch/dumps/1-$name.dac")" -eq 768 ] || fail "dump 1-$name.dac is not 768 bytes"
done

step "Release build with -Werror"
cmake -S . -B "$out/werror" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$out/werror" -j "$jobs"

step "cppcheck"
# Style findings are matters of taste and mostly false alarms on the
# emulated display memory; warnings, performance and portability fail the
# check. A finding is suppressed only inline, with its reason beside it.
# The browser test's npm packages (frontends/web/node_modules) are not ours.
cppcheck --enable=warning,performance,portability --std=c++20 --inline-suppr --error-exitcode=1 \
  --quiet -j "$jobs" -I src -I frontends -i frontends/web/node_modules src frontends tools

step "fuzzers, ${fuzz_seconds}s each"
cmake -S tests/fuzz -B "$out/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/fuzz" -j "$jobs"
mkdir -p "$out/fuzz/artifacts"
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  corpus=tests/fuzz/corpus/$name
  [ -d "$corpus" ] || fail "no seed corpus $corpus"
  # New inputs go to a scratch corpus; the kept seeds stay as they are.
  work="$out/fuzz/corpus-$name"
  mkdir -p "$work"
  echo "fuzzing $name"
  "$out/fuzz/$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/fuzz/artifacts/$name-" "$work" "$corpus" 2>"$out/fuzz/$name.log" \
    || { tail -n 60 "$out/fuzz/$name.log" >&2; fail "$name found a fault (see $out/fuzz/artifacts)"; }
  grep -E '^stat::number_of_executed_units' "$out/fuzz/$name.log" || true
done

step "soak: 50 looping passes"
# The -Werror build is the Release build.
(cd "$out/werror" && ctest --output-on-failure -L '^soak$')

step "ThreadSanitizer: two looping passes"
cmake -S . -B "$out/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$out/tsan" -j "$jobs" --target quorl font
cp "$out/tsan/BIOSTEXT.DAT" "$scratch/"
status=0
(cd "$scratch" && TSAN_OPTIONS="halt_on_error=1" "$out/tsan/quorl" --frontend=headless --speed=max \
  --clock=12:00:00.00 --passes=2 -L >/dev/null 2>tsan.txt) || status=$?
cat "$scratch/tsan.txt" >&2
[ "$status" -eq 0 ] && [ ! -s "$scratch/tsan.txt" ] || fail "ThreadSanitizer run ended with exit code $status"

step "all passed"
