#!/usr/bin/env bash
# Makes the program's alert sounds with sox: short synthesised tones, 16 kHz mono. Run it from anywhere
# to make them again; the files it writes are the ones the program ships.
set -euo pipefail
cd "$(dirname "$0")"
out() { sox -q -n -r 16000 -c 1 -b 16 "$1.wav" "${@:2}"; }
# Two rising phone-like bursts.
out Ring synth 0.35 sine 880 sine 1100 remix - fade 0.01 0.35 0.05 pad 0 0.15 repeat 1 gain -6
out JoinChat synth 0.12 sine 660 : synth 0.18 sine 990 fade 0.01 0.18 0.06 gain -6
out Disconnect synth 0.12 sine 990 : synth 0.2 sine 550 fade 0.01 0.2 0.08 gain -6
out InMessage synth 0.25 pluck 1046 fade 0 0.25 0.15 gain -4
out AdminMessage synth 0.15 square 523 : synth 0.15 square 784 : synth 0.25 square 1046 fade 0.01 0.25 0.1 gain -14
out PositiveRating synth 0.1 sine 784 : synth 0.1 sine 988 : synth 0.2 sine 1175 fade 0.01 0.2 0.08 gain -6
out NegativeRating synth 0.15 sine 392 : synth 0.3 sine 330 fade 0.01 0.3 0.12 gain -6
out Snapshot synth 0.06 whitenoise fade 0 0.06 0.05 : synth 0.08 brownnoise fade 0 0.08 0.07 gain -8
