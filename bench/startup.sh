#!/usr/bin/env bash
# Start-up against a reference: the program and bench/startup_reference (a label window and
# a GL window clearing to white), started alternately on one Xvfb. For each run: the time
# from process start until both windows have painted, and the resident memory then.
# "Painted" is the same mark in both: the widget window's first paint event ("first paint")
# and the GL window's first swapped frame ("first frame"), logged under glimmerly.frame.
# Prints medians, the ratios, and ROW lines for bench/run-all.
# Usage: bench/startup.sh [runs]   (after a build into build/, or BUILD=dir)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-9}"
build="${BUILD:-build}"
for exe in "$build/src/glimmerly" "$build/bench/startup_reference"; do
  [ -x "$exe" ] || { echo "startup.sh: $exe is not built" >&2; exit 1; }
done
exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
runs=$1 build=$2
# One start of $1: prints "ms kB", or "fail" when the marks did not come within 20 s.
one() {
  local start end painted=0 framed=0 rss
  start=$(date +%s%N)
  coproc APP { QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="glimmerly.frame.debug=true" exec "$1" 2>&1; }
  while IFS= read -r -t 20 line <&"${APP[0]}"; do
    case "$line" in
      *"first paint"*) painted=1 ;;
      *"first frame"*) framed=1 ;;
    esac
    [ $painted = 1 ] && [ $framed = 1 ] && break
  done
  end=$(date +%s%N)
  rss=$(awk "/VmRSS/ {print \$2}" /proc/$APP_PID/status 2>/dev/null || echo 0)
  kill $APP_PID 2>/dev/null; wait $APP_PID 2>/dev/null || true
  if [ $painted = 1 ] && [ $framed = 1 ]; then echo "$(( (end - start) / 1000000 )) $rss"; else echo fail; fi
}
# A first start of each, not counted: the file cache and the shader cache warm up.
one "$build/bench/startup_reference" >/dev/null
one "$build/src/glimmerly" >/dev/null
refs=() ours=()
for i in $(seq "$runs"); do
  refs+=("$(one "$build/bench/startup_reference")")
  ours+=("$(one "$build/src/glimmerly")")
done
median() { printf "%s\n" "$@" | grep -v fail | sort -n -k$col | awk -v c=$col "{ v[NR] = \$c } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }"; }
col=1; rms=$(median "${refs[@]}"); oms=$(median "${ours[@]}")
col=2; rkb=$(median "${refs[@]}"); okb=$(median "${ours[@]}")
fails=$(printf "%s\n" "${refs[@]}" "${ours[@]}" | grep -c fail || true)
awk -v rms=$rms -v oms=$oms -v rkb=$rkb -v okb=$okb -v n=$runs -v fails=$fails "BEGIN {
  t = rms > 0 ? oms / rms : 0; m = rkb > 0 ? okb / rkb : 0
  printf \"start-up until both windows have painted, median of %d alternate runs (%d failed)\n\", n, fails
  printf \"  reference %d ms, %.1f MB;  program %d ms, %.1f MB\n\", rms, rkb / 1024, oms, okb / 1024
  printf \"  time ratio %.2f (goal <= 1.5), memory ratio %.2f\n\", t, m
  printf \"ROW start until both windows have painted | %d ms vs %d ms (%.2f x) | <= 1.5 x reference | %.2f | %s\n\", oms, rms, t, t / 1.5, t <= 1.5 ? \"yes\" : \"no\"
  printf \"ROW resident memory at start | %.0f MB vs %.0f MB (%.2f x) | (reported) | - | -\n\", okb / 1024, rkb / 1024, m
}"
' _ "$runs" "$build"
