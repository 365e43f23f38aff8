#!/usr/bin/env bash
# Runs each fuzz target in BIN for SECONDS, seeded with small packages made here and the
# document parts of the shared corpus. A crash leaves its input in the work folder and fails.
set -euo pipefail
bin="$(cd "$1" && pwd)"
seconds=${2:-60}
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$here/build-fuzz/fuzz-work"
rm -rf "$work"; mkdir -p "$work/seeds-docx" "$work/seeds-xml" "$work/new-docx" "$work/new-xml" "$work/seeds-text" "$work/new-text"
i=0
for t in "第一章 绪论" "1.2.3 方法" "第二节、" "参考文献" "摘 要" "关键词：" "三、结论" "小四号宋体，加粗，首行缩进2字符，行距固定值20磅" \
         "页边距：上2.5cm，下2.5cm，左3cm，右2.5cm" "目录.........12" "Hello, world (test)." "附录A"; do
  printf '%s' "$t" > "$work/seeds-text/s$i"; i=$((i+1))
done

/usr/bin/python3 - "$work" "$here/../shared/corpus" <<'PY'
import sys, zipfile, os, glob
work, corpus = sys.argv[1], sys.argv[2]
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
docs = [
    f'<w:document {W}><w:body><w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p></w:body></w:document>',
    f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document {W} xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="w14"><w:body><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:sectPr><w:pgMar w:top="1440"/></w:sectPr></w:body></w:document>',
]
for i, d in enumerate(docs):
    with zipfile.ZipFile(os.path.join(work, 'seeds-docx', f'seed{i}.docx'), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('word/document.xml', d)
    open(os.path.join(work, 'seeds-xml', f'seed{i}.xml'), 'w').write(d)
for p in sorted(glob.glob(os.path.join(corpus, '*.docx'))):
    try:
        with zipfile.ZipFile(p) as z:
            for name in ('word/styles.xml', '[Content_Types].xml', 'word/_rels/document.xml.rels'):
                if name in z.namelist():
                    data = z.read(name)[:60000]
                    open(os.path.join(work, 'seeds-xml', os.path.basename(p) + '.' + name.replace('/', '_')), 'wb').write(data)
    except Exception:
        pass
PY

status=0
for target in "$bin"/fuzz_*; do
  name=$(basename "$target")
  case "$name" in
    fuzz_docx_load) seeds="$work/new-docx $work/seeds-docx" ;;
    fuzz_text_rules) seeds="$work/new-text $work/seeds-text" ;;
    *) seeds="$work/new-xml $work/seeds-xml" ;;
  esac
  echo "-- $name for ${seconds}s"
  # shellcheck disable=SC2086
  if ! (cd "$work" && "$target" -max_total_time="$seconds" -seed="${VLM_FUZZ_SEED:-1}" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 $seeds > "$work/$name.log" 2>&1); then
    echo "$name failed:"; tail -n 40 "$work/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work/$name.log" | tail -n 2 || true
  fi
done
exit $status
