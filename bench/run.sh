#!/usr/bin/env bash
# Times the engine commands on a large synthetic thesis, as medians of several runs, beside a
# baseline that only inflates and parses the main part; prints each as a ratio to the baseline,
# with peak memory. Run by hand:  bench/run.sh [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-5}
build="$here/build"
out="$build/bench-data"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vlm_programs bench_programs -j"$(nproc)" >/dev/null
/usr/bin/python3 "$here/bench/make_large_thesis.py" "$out"
thesis="$out/large_thesis.docx"
template="$out/large_template.docx"
bin="$build/bin"
main_kib=$(/usr/bin/python3 -c "import zipfile,sys; print(len(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))//1024)" "$thesis")

# median_and_peak CMD...: prints "median_seconds peak_kib"
median_and_peak() {
  local times=() peak=0
  for _ in $(seq "$runs"); do
    local log; log=$(mktemp)
    /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null 2>&1 || true
    read -r t m < "$log"; rm -f "$log"
    times+=("$t"); [ "$m" -gt "$peak" ] && peak=$m
  done
  local med; med=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$med $peak"
}

read -r base base_mem < <(median_and_peak "$bin/baseline_parse" "$thesis")
printf '%-40s %8s %8s %10s\n' "what" "seconds" "ratio" "peak MiB"
printf '%-40s %8s %8s %10.1f\n' "baseline (inflate + parse main part)" "$base" "1.00" "$(echo "$base_mem/1024" | bc -l)"
row() {
  local name=$1; shift
  if [ ! -x "$1" ]; then printf '%-40s %8s\n' "$name" "n/a"; return; fi
  read -r t m < <(median_and_peak "$@")
  printf '%-40s %8s %8.2f %10.1f\n' "$name" "$t" "$(echo "$t/($base+0.0001)" | bc -l)" "$(echo "$m/1024" | bc -l)"
}
profile="$out/profile.json"
[ -x "$bin/format-profile" ] && "$bin/format-profile" "$template" -o "$profile" >/dev/null 2>&1 || true
row "format-profile (template)" "$bin/format-profile" "$template"
row "format-checker (general rules)" "$bin/format-checker" "$thesis"
[ -f "$profile" ] && row "format-checker --profile" "$bin/format-checker" "$thesis" --profile "$profile"
echo "main part: ${main_kib} KiB uncompressed"
if /usr/bin/python3 -c "import docx" 2>/dev/null; then
  row "python-docx open (comparison)" /usr/bin/python3 -c "import docx,sys; docx.Document(sys.argv[1])" "$thesis"
fi
if command -v soffice >/dev/null 2>&1; then
  tmp=$(mktemp -d)
  row "LibreOffice to txt (comparison)" soffice -env:UserInstallation=file://"$tmp"/profile --headless --convert-to txt:Text --outdir "$tmp" "$thesis"
  rm -rf "$tmp"
fi
