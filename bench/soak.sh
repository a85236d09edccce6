#!/usr/bin/env bash
# Runs bench/soak (the real program's slide show for a long time) on an X server and a sound
# server of its own, so that nothing else on the desktop is touched.
#   bench/soak.sh [minutes]        (default 15; after a build with -DGLIMMERLY_TESTS=ON -DGLIMMERLY_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
runtime=$(mktemp -d /tmp/glimmerly-soak.XXXXXX)
export XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse"
cleanup() { pulseaudio --kill 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit \
  --load=module-native-protocol-unix --load="module-null-sink sink_name=soak_null" \
  --log-target=file:"$runtime/pulse.log"
export PULSE_SERVER="unix:$runtime/pulse/native"
# Peer discovery stays on the loopback interface (another instance there, say a test's, sees
# this one as a peer: run the soak when no tests run).
export GLIMMERLY_TETHERING_INTERFACES="${GLIMMERLY_TETHERING_INTERFACES:-lo}"
# Not exec: the sound server and the runtime folder are cleaned up when the soak ends.
xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/soak "${1:-15}"
