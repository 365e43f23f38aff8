#!/usr/bin/env bash
# Times the engine commands on a large synthetic thesis beside a raw baseline (libzip inflating the
# main part and Expat reading it, no tree): each command and the baseline run in turn, and the time
# ratio is the median over the pairs. Peak memory is printed as a multiple of the uncompressed main
# part. Run by hand:  bench/run.sh [PAIRS]
# The whole run stays on two processors (VLM_BENCH_CPUS, "0,1" unless set), the machine the
# targets are set for; VLM_BENCH_CPUS=all leaves it where it is started.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cpus=${VLM_BENCH_CPUS:-0,1}
if [ "$cpus" != all ] && [ -z "${VLM_BENCH_PINNED:-}" ] && command -v taskset >/dev/null 2>&1; then
    VLM_BENCH_PINNED=1 exec taskset -c "$cpus" "$0" "$@"
fi
runs=${1:-11}
build="$here/build"
out="$build/bench-data"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vlm_programs bench_programs -j3 >/dev/null
/usr/bin/python3 "$here/bench/make_large_thesis.py" "$out"
# The same thesis four times as long: the ratios must stay where they are.
/usr/bin/python3 "$here/bench/make_large_thesis.py" "$out" 32 >/dev/null
template="$out/large_template.docx"
bin="$build/bin"
profile="$out/profile.json"
[ -x "$bin/format-profile" ] && "$bin/format-profile" "$template" -o "$profile" >/dev/null 2>&1 || true
printf '%-34s %8s %11s %10s %12s %10s\n' "what" "seconds" "time ratio" "peak MiB" "peak / main" "mem ratio"
# One table per thesis; time and memory are ratios to the baseline on the same thesis.
bench_thesis() {
    local thesis=$1 main_kib base base_mem
    main_kib=$(/usr/bin/python3 -c "import zipfile,sys; print(len(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))//1024)" "$thesis")
    pairs() { /usr/bin/python3 "$here/bench/pairs.py" "$runs" "$bin/baseline_parse" "$thesis" -- "$@"; }
    read -r _ base _ base_mem < <(pairs "$bin/baseline_parse" "$thesis")
    show() {  # show NAME SECONDS RATIO PEAK_KIB
        printf '%-34s %8.3f %11s %10.1f %12.2f %10.2f\n' "$1" "$2" "$3" "$(echo "$4/1024" | bc -l)" \
            "$(echo "$4/$main_kib" | bc -l)" "$(echo "$4/$base_mem" | bc -l)"
    }
    row() {
        local name=$1; shift
        if ! command -v "$1" >/dev/null 2>&1; then printf '%-34s %8s\n' "$name" "n/a"; return; fi
        read -r ratio t _ m < <(pairs "$@")
        show "$name" "$t" "$ratio" "$m"
        summary+=("$(basename "$thesis")|$name|$ratio|$(echo "$m/$base_mem" | bc -l)")
    }
    echo "== $(basename "$thesis"): main part ${main_kib} KiB uncompressed"
    show "baseline (libzip + Expat, no tree)" "$base" "1.00" "$base_mem"
    [ "$thesis" = "$out/large_thesis.docx" ] && row "format-profile (template)" "$bin/format-profile" "$template"
    row "format-checker (general rules)" "$bin/format-checker" "$thesis"
    [ -f "$profile" ] || return 0
    row "format-checker --profile" "$bin/format-checker" "$thesis" --profile "$profile"
    # The corrected copy goes to a folder of its own, overwritten on every run.
    local fixdir
    fixdir=$(mktemp -d)
    row "headings-fix --profile" "$bin/headings-fix" "$thesis" "$fixdir/fixed.docx" --profile "$profile"
    row "headings-fix --profile --report --xlsx" "$bin/headings-fix" "$thesis" "$fixdir/fixed.docx" --profile "$profile" \
        --report "$fixdir/report.docx" --xlsx "$fixdir/changes.xlsx"
    rm -rf "$fixdir"
    [ "$thesis" = "$out/large_thesis.docx" ] || return 0
    if /usr/bin/python3 -c "import docx" 2>/dev/null; then
        row "python-docx open (comparison)" /usr/bin/python3 -c "import docx,sys; docx.Document(sys.argv[1])" "$thesis"
    fi
    if command -v soffice >/dev/null 2>&1; then
        tmp=$(mktemp -d)
        row "LibreOffice to txt (comparison)" soffice -env:UserInstallation=file://"$tmp"/profile --headless --convert-to txt:Text --outdir "$tmp" "$thesis"
        rm -rf "$tmp"
    fi
}
summary=()
bench_thesis "$out/large_thesis.docx"
bench_thesis "$out/large_thesis_32.docx"
if [ -f "$profile" ]; then
    # About 200,000 short paragraphs: the fix is timed against the check of the same thesis.
    /usr/bin/python3 "$here/bench/make_large_thesis.py" "$out" 290 lean >/dev/null
    huge="$out/large_thesis_290_lean.docx"
    fixdir=$(mktemp -d)
    read -r ratio t b m < <(/usr/bin/python3 "$here/bench/pairs.py" 3 "$bin/format-checker" "$huge" --profile "$profile" -- \
        "$bin/headings-fix" "$huge" "$fixdir/fixed.docx" --profile "$profile")
    rm -rf "$fixdir"
    printf '== %s: headings-fix --profile %.3f s, %s times the check (%.3f s), peak %.1f MiB\n' \
        "$(basename "$huge")" "$t" "$ratio" "$b" "$(echo "$m/1024" | bc -l)"
fi
echo "time ratio: median over $runs pairs run in turn; mem ratio: peak over the baseline's peak;"
echo "processors: ${cpus}"
# Each engine against its targets on both theses; the longer thesis may cost no more per paragraph.
echo "== targets: format-checker --profile at most 1.3 time and 1.5 memory, headings-fix --profile at most 3 and 2"
declare -A shorter
for entry in "${summary[@]}"; do
    IFS='|' read -r doc name ratio mem <<<"$entry"
    case "$name" in
        "format-checker --profile") tt=1.3 tm=1.5 ;;
        "headings-fix --profile") tt=3 tm=2 ;;
        *) continue ;;
    esac
    verdict=$(echo "$ratio <= $tt && $mem <= $tm" | bc -l)
    # The four-times longer thesis comes second: its time ratio may not be higher.
    linear=""
    if [ -n "${shorter[$name]:-}" ]; then
        linear=$([ "$(echo "$ratio <= ${shorter[$name]}" | bc -l)" = 1 ] && echo ", linear" || echo ", costs more per paragraph")
    fi
    shorter[$name]=$ratio
    printf '%-24s %-28s time %5s (<= %s)  memory %5.2f (<= %s)  %s%s\n' "$doc" "$name" "$ratio" "$tt" "$mem" "$tm" \
        "$([ "$verdict" = 1 ] && echo met || echo "not met")" "$linear"
done
