#!/usr/bin/env bash
# Checks a batch of theses in one process, as the window's batch does (bench/batch_check.cpp: each
# thesis through the engine facade, under a template's profile), and prints after each thesis its
# time and the process's peak and present resident memory. The peak must stop rising once the
# largest thesis has been checked: a thesis leaves nothing behind that the next one pays for.
# Speed and peak memory are given as ratios to the raw baseline (bench/baseline_parse.cpp:
# inflating and parsing the main part) on the same theses in the same run. Run by hand:
#   bench/batch.sh [THESES]      (50 by default)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
count=${1:-50}
build="$here/build"
out="$build/bench-data"
corpus="${VLM_CORPUS_DIR:-$here/../shared/corpus}"
[ -d "$corpus" ] || { echo "corpus folder not found: $corpus" >&2; exit 1; }
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vlm_programs bench_programs -j3 >/dev/null
bin="$build/bin"
# Synthetic theses of three lengths beside the corpus documents; the longest is the largest.
for chapters in 2 4 8; do /usr/bin/python3 "$here/bench/make_large_thesis.py" "$out" "$chapters" >/dev/null; done
/usr/bin/python3 "$here/bench/make_large_thesis.py" "$out" >/dev/null  # and its template
distinct=("$corpus"/*.docx "$out"/large_thesis_2.docx "$out"/large_thesis_4.docx "$out"/large_thesis_8.docx)
largest="$out/large_thesis_8.docx"
batch=()
for ((i = 0; i < count; ++i)); do batch+=("${distinct[i % ${#distinct[@]}]}"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="$work/profile.json"
"$bin/format-profile" "$out/large_template.docx" -o "$profile" >/dev/null

# measure CMD...: prints "SECONDS PEAK_KIB" of one run.
measure() {
    local t0 t1
    t0=$(date +%s.%N)
    /usr/bin/time -f %M -o "$work/peak" "$@" >"$work/lines.new" 2>"$work/err" || { cat "$work/err" >&2; return 1; }
    t1=$(date +%s.%N)
    echo "$(echo "$t1 - $t0" | bc -l) $(tail -n1 "$work/peak")"
}

# What the largest needs: the highest peak of a thesis checked alone, in a process of its own.
alone_kib=0
alone_name=
for f in "${distinct[@]}"; do
    mkdir -p "$work/alone"
    read -r _ k < <(measure "$bin/batch_check" --out "$work/alone" --profile "$profile" "$f")
    [ "$k" -gt "$alone_kib" ] && { alone_kib=$k; alone_name=$(basename "$f"); }
done

# The batch and the baseline over the same theses, each in one process, in turn; the time ratio
# is the median over three pairs, and the lines shown are those of the last batch.
mkdir -p "$work/batch"
ratios=()
batch_kib=0
base_kib=0
for _ in 1 2 3; do
    read -r base_s k < <(measure "$bin/baseline_parse" "${batch[@]}")
    [ "$k" -gt "$base_kib" ] && base_kib=$k
    read -r batch_s k < <(measure "$bin/batch_check" --out "$work/batch" --profile "$profile" "${batch[@]}")
    mv "$work/lines.new" "$work/lines"
    [ "$k" -gt "$batch_kib" ] && batch_kib=$k
    ratios+=("$(echo "$batch_s / $base_s" | bc -l)")
done
ratio=$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n 2p)

printf '%4s  %-40s %8s %10s %12s %6s\n' "no" "thesis" "seconds" "peak MiB" "present MiB" "held"
while IFS=$'\t' read -r no name s peak now held; do
    printf '%4s  %-40s %8.3f %10.1f %12.1f %6s\n' "$no" "$name" "$s" "$(echo "$peak/1024" | bc -l)" \
        "$(echo "$now/1024" | bc -l)" "$held"
done <"$work/lines"
# The peak once every distinct thesis has been checked once, and at the end.
first_round=$(sed -n "${#distinct[@]}p" "$work/lines" | cut -f4)
last=$(tail -n1 "$work/lines" | cut -f4)
echo
printf '%-56s %10.3f s\n' "batch of $count theses (the last run)" "$batch_s"
printf '%-56s %10.3f s\n' "baseline (libzip + Expat, no tree), the same theses" "$base_s"
printf '%-56s %10.2f\n' "time ratio (batch / baseline, median of 3 pairs)" "$ratio"
printf '%-56s %10.1f MiB\n' "batch peak" "$(echo "$batch_kib/1024" | bc -l)"
printf '%-56s %10.1f MiB\n' "baseline peak" "$(echo "$base_kib/1024" | bc -l)"
printf '%-56s %10.2f\n' "peak ratio (batch / baseline)" "$(echo "$batch_kib / $base_kib" | bc -l)"
printf '%-56s %10.1f MiB\n' "the largest alone ($alone_name)" "$(echo "$alone_kib/1024" | bc -l)"
printf '%-56s %10.2f\n' "peak ratio (batch / the largest alone)" "$(echo "$batch_kib / $alone_kib" | bc -l)"
printf '%-56s %10.1f -> %.1f MiB\n' "peak after the first ${#distinct[@]} theses -> after all" \
    "$(echo "$first_round/1024" | bc -l)" "$(echo "$last/1024" | bc -l)"
