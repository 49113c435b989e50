#!/usr/bin/env bash
# Makes the installation's sound folder:
#   OUTDIR/1/begin, OUTDIR/1/peremena, OUTDIR/1/end  spoken Russian announcements (voice mode)
#   OUTDIR/2/begin.mp3, peremena.mp3, end.mp3         three bell tones (bell mode)
# Needs espeak-ng, sox and lame. Same input, same bytes: no dither, no random noise,
# no tags that carry a date, so rebuilding leaves the installation unchanged.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
out=$1

for tool in espeak-ng sox lame; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$out/1/begin" "$out/1/peremena" "$out/1/end" "$out/2"

# -D: no dither (dither is noise, and noise would make the bytes differ from run to run).
SOX=(sox -D -R -V1)

# WAV (any rate) -> MP3 at OUTDIR path, written beside it and renamed so that a
# half-written file is never left under its final name.
encode() {
    local wav=$1 dest=$2
    lame --quiet --noreplaygain -m m -b 96 "$wav" "$dest.tmp"
    mv -f "$dest.tmp" "$dest"
}

# say DEST VOICE SPEED TEXT: one announcement, beginning with its first word (the silence the
# voice opens with is cut: a bell is heard when its sound begins), with a little silence after
# it, normalised, resampled to 44.1 kHz and cut at 4 s.
say() {
    local dest=$1 voice=$2 speed=$3 text=$4
    local raw="$work/raw.wav" wav="$work/say.wav"
    espeak-ng -v "$voice" -s "$speed" -w "$raw" -- "$text"
    "${SOX[@]}" "$raw" -r 44100 -c 1 -b 16 "$wav" silence 1 0.002 -50d pad 0 0.35 norm -1 trim 0 4
    encode "$wav" "$dest"
}

say "$out/1/begin/nachinaetsya_urok.mp3"             ru      150 "Начинается урок."
say "$out/1/begin/vnimanie_urok_nachinaetsya.mp3"    ru+f3   150 "Внимание! Урок начинается."
say "$out/1/begin/proydite_v_klassy.mp3"             ru+m3   160 "Пройдите в классы, урок начинается."

say "$out/1/peremena/peremena.mp3"                   ru      150 "Перемена."
say "$out/1/peremena/nachalas_peremena.mp3"          ru+f2   150 "Внимание! Началась перемена."
say "$out/1/peremena/urok_okonchen.mp3"              ru+m3   155 "Урок окончен. Перемена."

say "$out/1/end/uroki_okoncheny.mp3"                 ru      150 "Уроки окончены."
say "$out/1/end/uchebny_den_zakonchen.mp3"           ru+f3   150 "Учебный день закончен. До свидания!"

# A struck bell: a fundamental with two inharmonic partials, dying away.
strike() {
    local dest=$1 freq=$2 len=$3
    "${SOX[@]}" -r 44100 -c 3 -n -c 1 -b 16 "$dest" \
        synth "$len" sine "$freq" sine "$(awk "BEGIN{print $freq*2.76}")" sine "$(awk "BEGIN{print $freq*5.40}")" \
        remix 1v0.6,2v0.25,3v0.12 fade q 0.005 "$len" "$(awk "BEGIN{print $len*0.95}")"
}

# Lesson start: a two-tone "ding-dong", three times.
strike "$work/ding.wav" 784 0.5
strike "$work/dong.wav" 622 0.65
"${SOX[@]}" "$work/ding.wav" "$work/dong.wav" "$work/ding.wav" "$work/dong.wav" \
    "$work/ding.wav" "$work/dong.wav" "$work/begin.wav" norm -1 pad 0 0.2
encode "$work/begin.wav" "$out/2/begin.mp3"

# Break: a rising triple chime (C5 E5 G5), the last note held, played twice.
strike "$work/c.wav" 523 0.35
strike "$work/e.wav" 659 0.35
strike "$work/g.wav" 784 1.0
"${SOX[@]}" "$work/c.wav" "$work/e.wav" "$work/g.wav" "$work/c.wav" "$work/e.wav" "$work/g.wav" \
    "$work/peremena.wav" norm -1 pad 0 0.2
encode "$work/peremena.wav" "$out/2/peremena.mp3"

# End of lessons: the long ring of an electric bell, a clapper hammering at 22 Hz on a gong.
"${SOX[@]}" -r 44100 -c 2 -n -c 1 -b 16 "$work/ring.wav" \
    synth 3.2 square 1150 sine 2900 remix 1v0.5,2v0.3 \
    tremolo 22 90 lowpass 4000 fade t 0.02 3.2 0.6 norm -1 pad 0 0.2
encode "$work/ring.wav" "$out/2/end.mp3"
