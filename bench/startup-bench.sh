#!/usr/bin/env bash
# Start-up benchmark: time from starting the program to its first window being mapped, its memory
# (PSS) and the CPU it uses in the ten idle seconds after that, under Xvfb, for this client, for the
# floor (build/bench/StartupFloor: a bare Qt Widgets window with a menu bar, a list and a line edit) and
# for qTox (Debian package qtox) measured the same way; the client's figures are also given as ratios
# to the floor's. Both run inside a network namespace that holds
# only loopback, so neither reaches a server.
#
# Usage: bench/startup-bench.sh [RUNS]   (default 5; needs root for unshare --net)
# Env:   ORVO_BINARY (default build/orvo), FLOOR_BINARY (default build/bench/StartupFloor),
#        IDLE_SECONDS (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
IDLE_SECONDS=${IDLE_SECONDS:-10}
ORVO_BINARY=$(realpath "${ORVO_BINARY:-build/orvo}")
[ -x "$ORVO_BINARY" ] || { echo "no client binary at $ORVO_BINARY (build the orvo target first)" >&2; exit 1; }
FLOOR_BINARY=$(realpath "${FLOOR_BINARY:-build/bench/StartupFloor}")
[ -x "$FLOOR_BINARY" ] || { echo "no floor at $FLOOR_BINARY (build the StartupFloor target)" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  . scripts/test-services.sh
  start_test_services >/dev/null
fi

# Each program gets a fresh home below; the sound server stays reachable by its socket path.
if [ -z "${PULSE_SERVER:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; then
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
fi

WORK=$(mktemp -d -t startup-bench.XXXXXX)
cleanup() { [ -n "${child:-}" ] && kill "$child" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
cc -O2 -o "$WORK/first-window-wait" bench/first-window-wait.c -lX11

# CPU time of every thread in nanoseconds (the scheduler's own count: finer than clock ticks).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%.0f", sum}'; }
pss_kib() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }
# PSS shares libraries with whatever else maps them; RSS is steadier between runs.
rss_kib() { awk '/^Rss:/ {print $2}' "/proc/$1/smaps_rollup"; }

# measure NAME PROGRAM [ARGS...]: one run; prints "first-window-ms pss-MiB cpu-ms rss-MiB".
measure() {
  local name=$1; shift
  local home="$WORK/$name-home"
  rm -rf "$home"; mkdir -p -m 700 "$home/rt" "$home/config" "$home/data" "$home/cache"
  local out
  out=$(FIRST_WINDOW_LOG="$WORK/$name.log" HOME="$home" XDG_RUNTIME_DIR="$home/rt" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" unshare --net sh -c 'ip link set lo up; exec "$@"' sh \
        "$WORK/first-window-wait" 30 "$@") || { echo "$name: no window" >&2; return 1; }
  child=${out%% *}
  local ms=${out#* }
  local before; before=$(cpu_ns "$child")
  sleep "$IDLE_SECONDS"
  local after; after=$(cpu_ns "$child")
  local pss; pss=$(pss_kib "$child")
  local rss; rss=$(rss_kib "$child")
  kill "$child"; local pid=$child; child=
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  awk -v ms="$ms" -v pss="$pss" -v ns=$((after - before)) -v rss="$rss" \
    'BEGIN { printf "%.0f %.1f %.1f %.1f\n", ms, pss / 1024, ns / 1e6, rss / 1024 }'
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

programs=(orvo floor)
if command -v qtox >/dev/null; then programs+=(qtox); else echo "qtox is not installed: measuring this client alone" >&2; fi

for name in "${programs[@]}"; do : >"$WORK/$name.runs"; done
for ((run = 1; run <= RUNS; run++)); do
  for name in "${programs[@]}"; do
    case $name in
      orvo) cmd=("$ORVO_BINARY") ;;
      floor) cmd=("$FLOOR_BINARY") ;;
      *) cmd=(qtox) ;;
    esac
    measure "$name" "${cmd[@]}" >>"$WORK/$name.runs" || true
  done
done

printf '%-6s %5s %18s %10s %16s %10s\n' program runs "first window (ms)" "PSS (MiB)" "CPU in ${IDLE_SECONDS} s (ms)" "RSS (MiB)"
for name in "${programs[@]}"; do
  n=$(wc -l <"$WORK/$name.runs")
  [ "$n" -gt 0 ] || { echo "$name: no successful run"; continue; }
  printf '%-6s %5s %18s %10s %16s %10s\n' "$name" "$n" \
    "$(cut -d' ' -f1 "$WORK/$name.runs" | median)" "$(cut -d' ' -f2 "$WORK/$name.runs" | median)" \
    "$(cut -d' ' -f3 "$WORK/$name.runs" | median)" "$(cut -d' ' -f4 "$WORK/$name.runs" | median)"
done
# The client beside the floor: ratios of the medians.
if [ -s "$WORK/orvo.runs" ] && [ -s "$WORK/floor.runs" ]; then
  ratio() { awk -v a="$(cut -d' ' -f"$1" "$WORK/orvo.runs" | median)" -v b="$(cut -d' ' -f"$1" "$WORK/floor.runs" | median)" \
    'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
  printf '%-6s %5s %18s %10s %16s %10s\n' "orvo/floor" "" "$(ratio 1)" "$(ratio 2)" "$(ratio 3)" "$(ratio 4)"
fi
echo "(medians; every run: $(for name in "${programs[@]}"; do printf '%s: %s; ' "$name" "$(tr '\n' ',' <"$WORK/$name.runs")"; done))"
