#!/usr/bin/env bash
# The call soak: the stand-in service and four copies of the program, each on a loopback address of its
# own with a tone of its own for a microphone (swelling three times a second, as speech comes in
# syllables: the noise suppressor would learn a steady tone as noise) and the test pattern for a camera,
# log in, sit idle for a minute, then hold a four-way call for an hour. Every 30 s it prints, beside the
# machine's load average, each program's processor time (all its threads, and the call's share: that less
# its idle cost), resident memory, the pictures a second each remote slot showed (and received) over the
# time that really passed, and how clearly each of the others' tones plays on its speaker. It fails when a slot shows fewer than two thirds of the camera's
# 15 pictures a second, when a member does not hear every other member, when the call's work passes 15%
# of a core on average, when idle passes 1%, or when the memory grows more than 5% after the first five
# minutes.
#
#   bench/call-soak.sh                          four programs, 60 minutes
#   bench/call-soak.sh --minutes 20             a shorter call (the figure to report: a quiet machine)
#   bench/call-soak.sh --programs 2 --minutes 3 two programs
#   bench/call-soak.sh --baresip --minutes 5    two programs, and two baresip user agents calling each
#                                               other directly beside them, set up as ours are: voice
#                                               (PCMU) recorded and played through the sound server on
#                                               devices of their own, video (H.264 320x240 at 15 fps and
#                                               about 150 kbit/s) shown in a window; needs the Debian
#                                               packages baresip and baresip-ffmpeg
#   bench/call-soak.sh --minutes 2 --slow-camera 3 --mute 2
#                                               shows the checks at work: member 3's camera makes 5
#                                               pictures a second and member 2 is muted, so it fails
#   Further: --interval S, --idle S, --warm-up M, --call-goal P, --idle-goal P, --report-cpu (print the
#   processor and memory figures without checking them; see CallSoak --help).
#
# It builds what it runs in build/ (or ORVO_BUILD_DIR), runs in a network namespace of its own where only
# loopback exists, and starts and stops the test services as scripts/test does. The suite runs a short
# call of two programs (CallSoakTwoProgramsTwoMinutes) with --report-cpu; the processor goals are for a
# quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ORVO_SOAK_NAMESPACE:-}" ]; then
  exec unshare -n env ORVO_SOAK_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
BUILD_DIR=${ORVO_BUILD_DIR:-build}
if [[ " $* " == *" --baresip "* ]]; then
  # The user agents load these modules: voice through the sound server, video shown in a window.
  for module in g711 avcodec avformat x11 pulse; do
    if ! command -v baresip >/dev/null || [ ! -f "/usr/lib/baresip/modules/$module.so" ]; then
      echo "--baresip needs baresip with its $module module: apt-get install baresip baresip-ffmpeg baresip-x11" >&2
      exit 2
    fi
  done
fi
cmake --build "$BUILD_DIR" --target CallSoak orvo orvo-standin >/dev/null

. scripts/test-services.sh
trap stop_test_services EXIT
start_test_services >/dev/null

echo "load before: $(uptime)"
status=0
"$BUILD_DIR/bench/CallSoak" "$@" || status=$?
echo "load after:  $(uptime)"
exit $status
