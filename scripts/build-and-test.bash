# Sourced by ./check and .ci/run: build_and_test, one build of the suite
# with its tests, on one line that shows its progress and ends with its
# result. The build's compiler output (its build.log) is shown only when the
# build fails, and of the test run (its ctest.log) only what ctest reports
# of the failed tests, in full. CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL set the jobs (default: the number of processors).
#
# After the calls, summaries holds one line for each build, and
# failures_shown tells whether any output came between the builds' lines.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
summaries=()
failures_shown=false

# The progress on a terminal: each state of the line is printed over the one
# before, and is never shorter than it, so nothing of it stays behind.
[ -t 1 ] && on_terminal=true || on_terminal=false

# follow LOG LINE_PREFIX PATTERN: copies its input into LOG and, on a
# terminal, shows after LINE_PREFIX how far the step is, taken from the
# first group of PATTERN in each line of the input.
follow() {
  local log=$1 prefix=$2 pattern=$3 line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    $on_terminal && [[ $line =~ $pattern ]] && printf '\r%s%s' "$prefix" "${BASH_REMATCH[1]}"
  done
  return 0
}

# failed_tests_output CTEST_LOG: what ctest reported of the failed tests,
# each with its output in full; the lines of tests started and passed, and
# ctest's own summary, are left out.
failed_tests_output() {
  awk '/^Test project /                        { next }
       /^ *Start +[0-9]+: /                    { next }
       /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: .* (Passed|Skipped) / { next }
       /^[0-9]+% tests passed/                 { exit }
       { print }' "$1" | cat -s
}

# show TEXT: the build's line goes on with TEXT; on a terminal the whole
# line is printed again over itself.
show() {
  line+=$1
  if $on_terminal; then printf '\r%s' "$line"; else printf '%s' "$1"; fi
}

# build_and_test NAME DIRECTORY CMAKE_ARGUMENTS...: fails when the build
# or a test fails.
build_and_test() {
  local name=$1 dir=$2
  shift 2
  local line="" log="$dir/build.log"
  mkdir -p "$dir"
  : >"$log"
  show "$(printf '%-16s ' "$name build:")"
  show "building... "
  # The build's share done: "[ 45%]" from make, "[12/300]" from Ninja.
  if ! cmake -S "$source_dir" -B "$dir" -DRVT_BUILD_TESTS=ON "$@" >>"$log" 2>&1 ||
     ! cmake --build "$dir" -j "$build_jobs" 2>&1 | follow "$log" "$line" '^\[ *([0-9]+%|[0-9]+/[0-9]+)\]'; then
    show "the build failed; its output:"
    echo
    cat "$log"
    summaries+=("$(printf '%-16s the build failed (its output is above)' "$name build:")")
    failures_shown=true
    return 1
  fi
  show "testing... "
  local started=$SECONDS tested=0
  : >"$dir/ctest.log"
  (cd "$dir" && ctest -j "$test_jobs" --output-on-failure --no-tests=error 2>&1) |
    follow "$dir/ctest.log" "$line" '^ *([0-9]+/[0-9]+) +Test +#' || tested=$?
  local counts failed="" total result names
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$dir/ctest.log")
  if [ -z "$counts" ]; then
    result="no test ran"
  else
    read -r failed total <<<"$counts"
    if [ "$failed" = 0 ]; then result="$total tests passed"; else result="$failed of $total tests failed"; fi
  fi
  result+=" in $((SECONDS - started)) s"
  names=$(sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \(.*\) ([^()]*)$/\1/p' "$dir/ctest.log" |
            paste -sd';' - | sed 's/;/; /g')
  show "$result"
  echo
  summaries+=("$(printf '%-16s %s%s' "$name build:" "$result" "${names:+: $names}")")
  if [ "$tested" != 0 ] || [ "$failed" != 0 ]; then
    failures_shown=true
    failed_tests_output "$dir/ctest.log"
    return 1
  fi
}
