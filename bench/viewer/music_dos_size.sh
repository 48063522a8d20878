#!/bin/sh
# The music player as built for the DOS target (g++ -m16, real mode, the
# flags of the DOS build): code and table bytes of each file and in all.
# Prints figures; asserts nothing.
# usage: music_dos_size.sh CXX VIEWER_DIR
set -eu
cxx=$1
viewer=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only <cstdint>/<cstddef> are used: gcc's freestanding headers stand in.
mkdir "$work/include"
printf '#pragma once\n#include <stdint.h>\n' > "$work/include/cstdint"
printf '#pragma once\n#include <stddef.h>\n' > "$work/include/cstddef"
flags="-m16 -march=i386 -Os -std=c++20 -ffreestanding -nostdlib -fno-pic -fno-pie -fno-stack-protector
 -fcf-protection=none -fno-asynchronous-unwind-tables -mgeneral-regs-only -mpreferred-stack-boundary=2
 -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit -nostdinc++ -I$work/include"
printf 'bench_music_dos_size: the player at g++ -m16 -Os (bytes)\n'
printf '%-16s %6s %7s %6s %6s\n' file code tables data bss
total_code=0 total_tables=0 total_data=0 total_bss=0
for f in opl2 hsc_module hsc_song hsc_player; do
    # shellcheck disable=SC2086
    "$cxx" $flags -c "$viewer/$f.cpp" -o "$work/$f.o"
    set -- $(size -A "$work/$f.o" | awk '
        $1 ~ /^\.text/ { code += $2 }
        $1 ~ /^\.rodata/ { tables += $2 }
        $1 ~ /^\.data/ { data += $2 }
        $1 ~ /^\.bss/ { bss += $2 }
        END { print code + 0, tables + 0, data + 0, bss + 0 }')
    printf '%-16s %6d %7d %6d %6d\n' "$f.cpp" "$1" "$2" "$3" "$4"
    total_code=$((total_code + $1)) total_tables=$((total_tables + $2))
    total_data=$((total_data + $3)) total_bss=$((total_bss + $4))
    undefined=$(nm -u "$work/$f.o" | grep -v -E '_Z[0-9]+(opl|hsc|inportb|outportb|int86)|player_status' || true)
    [ -z "$undefined" ] || printf '  %s needs: %s\n' "$f.cpp" "$undefined"
done
printf '%-16s %6d %7d %6d %6d\n' all "$total_code" "$total_tables" "$total_data" "$total_bss"
printf 'bench_music_dos_size: in the data segment (tables, data, bss) %d bytes; code %d bytes\n' \
    $((total_tables + total_data + total_bss)) "$total_code"
