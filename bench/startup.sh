#!/usr/bin/env bash
# Start-up: time from process start until both start-up windows (tools and viewer) have
# painted, and the resident memory at that moment. Runs under its own Xvfb.
# Usage: bench/startup.sh [runs]   (after a build into build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-9}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
runs=$1
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  coproc APP { QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="glimmerly.frame.debug=true" exec ./build/src/glimmerly 2>&1; }
  painted=0
  while IFS= read -r -t 20 line <&"${APP[0]}"; do
    case "$line" in *"first paint"*) painted=$((painted + 1)); [ $painted -ge 2 ] && break ;; esac
  done
  end=$(date +%s%N)
  rss=$(awk "/VmRSS/ {print \$2}" /proc/$APP_PID/status)
  kill $APP_PID; wait $APP_PID 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $rss"
done | sort -n | awk -v n="$runs" "
  { ms[NR] = \$1; kb[NR] = \$2 }
  END {
    m = int((NR + 1) / 2)
    printf \"start-up to both windows painted: min %d ms, median %d ms, max %d ms over %d runs\n\", ms[1], ms[m], ms[NR], NR
    printf \"resident memory then (run with the median time): %.1f MB\n\", kb[m] / 1024
  }"
' _ "$runs"
