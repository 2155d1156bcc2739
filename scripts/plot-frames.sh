#!/usr/bin/env bash
# Draws per-frame files as one SVG picture: for each file a row with its frame times over the run (warm-up frames
# in grey, the median and the 99th percentile of the measured frames as lines) and a histogram of the measured
# frames beside it. Reads any file with a header naming the columns "frame", "warmup" and "frame_ms": the game's
# --benchmark_csv and the floor program's --csv.
#   bash scripts/plot-frames.sh <csv> <svg>
#   bash scripts/plot-frames.sh <csv> [<csv> ...] <svg>    one row per file, titled with the file's name
# The median and the 99th percentile are those of the game's summary (linear between the two nearest ranks).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: bash scripts/plot-frames.sh <csv> [<csv> ...] <svg>" >&2
  exit 2
fi
command -v gnuplot >/dev/null || { echo "gnuplot is not installed (Debian package gnuplot-nox)" >&2; exit 1; }
svg="${*: -1}"
csvs=("${@:1:$#-1}")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# "<frame> <ms> <warmup>" per line from a per-frame file, the columns found by their header names.
columns() {
  awk -F, '
    NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i
              if (!("frame" in col) || !("frame_ms" in col)) { bad = 1; exit 1 }
              next }
    NF > 1 { print $(col["frame"]), $(col["frame_ms"]), ("warmup" in col ? $(col["warmup"]) : 0) }
    END { if (bad) exit 1 }' "$1"
}
# The value below which the fraction q of the numbers on standard input lie, as the game's summary computes it.
percentile() {
  sort -g | awk -v q="$1" '{ v[NR] = $1 } END {
    if (NR == 0) { print 0; exit }
    p = q * (NR - 1); b = int(p); a = (b + 1 < NR) ? b + 1 : b
    printf "%.4f\n", v[b + 1] + (p - b) * (v[a + 1] - v[b + 1]) }'
}
# "<bin centre> <count>" for 40 equal bins between the smallest and the largest number on standard input.
histogram() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit
    low = v[1]; high = v[NR]; width = (high > low) ? (high - low) / 40 : 1
    for (i = 1; i <= NR; ++i) { b = int((v[i] - low) / width); if (b >= 40) b = 39; n[b]++ }
    for (b = 0; b < 40; ++b) printf "%.4f %d\n", low + (b + 0.5) * width, n[b] + 0 }'
}

rows=${#csvs[@]}
script="$work/plot.gp"
{
  echo "set terminal svg size 1200,$((300 * rows)) dynamic font 'sans,10' background '#ffffff'"
  echo "set output '$svg'"
  echo "set datafile separator ' '"
  echo "set grid"
  echo "set key top right noenhanced box opaque"
  echo "set multiplot layout $rows,2 columnsfirst"
} >"$script"

index=0
for csv in "${csvs[@]}"; do
  [ -r "$csv" ] || { echo "cannot read $csv" >&2; exit 1; }
  # The title: the file's name, without quotes that would end gnuplot's strings.
  name="$(basename "$csv" .csv | tr -d "'\"")"
  data="$work/$index.dat"
  columns "$csv" >"$data" || { echo "$csv has no frame and frame_ms columns" >&2; exit 1; }
  [ -s "$data" ] || { echo "$csv has no frames" >&2; exit 1; }
  awk '$3 == 0 { print $2 }' "$data" >"$work/$index.measured"
  # A run shorter than its warm-up has only warm-up frames: then all of them are the measured ones.
  [ -s "$work/$index.measured" ] || awk '{ print $2 }' "$data" >"$work/$index.measured"
  median=$(percentile 0.5 <"$work/$index.measured")
  p99=$(percentile 0.99 <"$work/$index.measured")
  histogram <"$work/$index.measured" >"$work/$index.hist"
  printf '%s %s %s %s\n' "$index" "$median" "$p99" "$name" >>"$work/rows.txt"
  index=$((index + 1))
done

# Series in the left column, histograms in the right one, each file on its own row.
while read -r index median p99 name; do
  cat >>"$script" <<EOF
set title '$name: frame times' noenhanced
set xlabel 'frame'
set ylabel 'ms'
set yrange [0:*]
plot '$work/$index.dat' using 1:(\$3 == 1 ? \$2 : 1/0) with lines lc rgb '#aaaaaa' title 'warm-up', \\
     '$work/$index.dat' using 1:(\$3 == 1 ? 1/0 : \$2) with lines lc rgb '#1f5fbf' title '$name', \\
     $median with lines lw 2 lc rgb '#2a9d3a' title sprintf('median %.3f ms', $median), \\
     $p99 with lines lw 2 dt 2 lc rgb '#d0402a' title sprintf('p99 %.3f ms', $p99)
EOF
done <"$work/rows.txt"
while read -r index median p99 name; do
  cat >>"$script" <<EOF
set title '$name: histogram of the measured frames' noenhanced
set xlabel 'ms'
set ylabel 'frames'
set yrange [0:*]
set style fill solid 0.6
set offsets graph 0.03, graph 0.03, 0, 0
set arrow 1 from $median, graph 0 to $median, graph 1 nohead lw 2 lc rgb '#2a9d3a'
set arrow 2 from $p99, graph 0 to $p99, graph 1 nohead lw 2 dt 2 lc rgb '#d0402a'
plot '$work/$index.hist' using 1:2 with boxes lc rgb '#1f5fbf' title '$name histogram'
unset arrow 1
unset arrow 2
EOF
done <"$work/rows.txt"
echo "unset multiplot" >>"$script"
gnuplot "$script"
