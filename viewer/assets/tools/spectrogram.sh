#!/bin/sh
# Spectrogram of the first 30 s of the module, as adplay (libadplug) plays it.
# usage: spectrogram.sh MODULE.hsc OUT.png
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$1" "$tmp/kestraline.hsc"
adplay -q -o -O disk -d "$tmp/music.wav" -f 22050 --mono "$tmp/kestraline.hsc"
sox "$tmp/music.wav" -n trim 0 30 spectrogram -x 1200 -y 360 -z 90 \
    -t "kestraline theme, first 30 s (intro, build-up, groove, verse)" -c "adplay + sox" -o "$2"
