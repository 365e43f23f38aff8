#!/usr/bin/env bash
# Times the engine commands on a large synthetic thesis beside a raw baseline (libzip inflating the
# main part and Expat reading it, no tree): each command and the baseline run in turn, and the time
# ratio is the median over the pairs. Peak memory is printed as a multiple of the uncompressed main
# part. Run by hand:  bench/run.sh [PAIRS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-11}
build="$here/build"
out="$build/bench-data"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vlm_programs bench_programs -j3 >/dev/null
/usr/bin/python3 "$here/bench/make_large_thesis.py" "$out"
thesis="$out/large_thesis.docx"
template="$out/large_template.docx"
bin="$build/bin"
main_kib=$(/usr/bin/python3 -c "import zipfile,sys; print(len(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))//1024)" "$thesis")
pairs() { /usr/bin/python3 "$here/bench/pairs.py" "$runs" "$bin/baseline_parse" "$thesis" -- "$@"; }

read -r _ base _ base_mem < <(pairs "$bin/baseline_parse" "$thesis")
printf '%-34s %8s %11s %10s %12s\n' "what" "seconds" "time ratio" "peak MiB" "peak / main"
show() {  # show NAME SECONDS RATIO PEAK_KIB
    printf '%-34s %8.3f %11s %10.1f %12.2f\n' "$1" "$2" "$3" "$(echo "$4/1024" | bc -l)" "$(echo "$4/$main_kib" | bc -l)"
}
show "baseline (libzip + Expat, no tree)" "$base" "1.00" "$base_mem"
row() {
    local name=$1; shift
    if [ ! -x "$1" ]; then printf '%-34s %8s\n' "$name" "n/a"; return; fi
    read -r ratio t _ m < <(pairs "$@")
    show "$name" "$t" "$ratio" "$m"
}
profile="$out/profile.json"
[ -x "$bin/format-profile" ] && "$bin/format-profile" "$template" -o "$profile" >/dev/null 2>&1 || true
row "format-profile (template)" "$bin/format-profile" "$template"
row "format-checker (general rules)" "$bin/format-checker" "$thesis"
[ -f "$profile" ] && row "format-checker --profile" "$bin/format-checker" "$thesis" --profile "$profile"
if [ -f "$profile" ]; then
    # The corrected copy goes to a folder of its own, overwritten on every run.
    fixdir=$(mktemp -d)
    row "headings-fix --profile" "$bin/headings-fix" "$thesis" "$fixdir/large_thesis_fixed.docx" --profile "$profile"
    rm -rf "$fixdir"
fi
echo "main part: ${main_kib} KiB uncompressed; time ratio: median over $runs pairs run in turn;"
echo "targets for format-checker: time ratio at most 2.5 (aim 1.5), peak / main at most 8 (aim 4)"
echo "aims for headings-fix: time ratio at most 4, peak / main at most 8"
if /usr/bin/python3 -c "import docx" 2>/dev/null; then
    row "python-docx open (comparison)" /usr/bin/python3 -c "import docx,sys; docx.Document(sys.argv[1])" "$thesis"
fi
if command -v soffice >/dev/null 2>&1; then
    tmp=$(mktemp -d)
    row "LibreOffice to txt (comparison)" soffice -env:UserInstallation=file://"$tmp"/profile --headless --convert-to txt:Text --outdir "$tmp" "$thesis"
    rm -rf "$tmp"
fi
