#!/usr/bin/env python3
"""Writes a large synthetic thesis (about 300 pages) and a matching template for the benchmarks.

    make_large_thesis.py OUT_DIR [CHAPTERS [lean]]
        ->  OUT_DIR/large_thesis.docx, OUT_DIR/large_template.docx

CHAPTERS (8 by default) sets the length; with "lean" every body paragraph is one short sentence in
a bare run, so that a thesis of a few hundred thousand paragraphs stays within the bounds of one
archive entry. The thesis is written to OUT_DIR/large_thesis_CHAPTERS[_lean].docx when CHAPTERS is
given.
"""
import os
import random
import sys
import zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
WP = 'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"'
A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
PIC = 'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"'

CT = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Default Extension="png" ContentType="image/png"/>'
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
      '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
      '{extra}</Types>')
PKG_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
            '</Relationships>')

JC_CENTER = '<w:jc w:val="center"/>'
STYLES = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          f'<w:styles {W}>'
          '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>'
          '<w:pPr><w:spacing w:line="360" w:lineRule="auto"/><w:ind w:firstLineChars="200"/></w:pPr>'
          '<w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman"/><w:sz w:val="24"/></w:rPr></w:style>'
          + ''.join(
              f'<w:style w:type="paragraph" w:styleId="Heading{i}"><w:name w:val="heading {i}"/><w:basedOn w:val="Normal"/>'
              f'<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="{i-1}"/>'
              f'{JC_CENTER if i == 1 else ""}</w:pPr>'
              f'<w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="{36 - 4 * i}"/></w:rPr></w:style>'
              for i in (1, 2, 3))
          + '<w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/></w:style>'
          '</w:styles>')

PNG = bytes.fromhex('89504e470d0a1a0a0000000d4948445200000001000000010806000000'
                    '1f15c4890000000d49444154789c6300010000050001' '0d0a2db40000000049454e44ae426082')


def run(text, extra=''):
    return f'<w:r><w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/>{extra}</w:rPr><w:t xml:space="preserve">{text}</w:t></w:r>'


def para(text, style=None, ppr=''):
    st = f'<w:pStyle w:val="{style}"/>' if style else ''
    return f'<w:p><w:pPr>{st}{ppr}</w:pPr>{run(text)}</w:p>'


def image_para(n):
    return ('<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:drawing><wp:inline><wp:extent cx="3600000" cy="2400000"/>'
            f'<wp:docPr id="{n}" name="图片 {n}"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            f'<pic:pic><pic:nvPicPr><pic:cNvPr id="{n}" name="image{n}.png"/><pic:cNvPicPr/></pic:nvPicPr>'
            f'<pic:blipFill><a:blip r:embed="rIdImg{n}"/></pic:blipFill><pic:spPr><a:xfrm><a:ext cx="3600000" cy="2400000"/></a:xfrm></pic:spPr></pic:pic>'
            '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>')


def table(n):
    rows = ''.join('<w:tr>' + ''.join(f'<w:tc><w:p>{run(f"数据{r}-{c}")}</w:p></w:tc>' for c in range(4)) + '</w:tr>'
                   for r in range(5))
    borders = ('<w:tblBorders><w:top w:val="single"/><w:bottom w:val="single"/>'
               + ('<w:insideV w:val="single"/>' if n % 3 == 0 else '') + '</w:tblBorders>')
    return f'<w:tbl><w:tblPr>{borders}</w:tblPr>{rows}</w:tbl>'


SENT = ['本研究基于大量实验数据，对所提出的方法进行了系统的验证与分析', '结果表明该方法在准确率和效率方面均优于现有方法',
        'In addition, the proposed model achieves state-of-the-art results on public datasets',
        '为了进一步说明问题，我们给出如下的详细推导过程和讨论', '实验环境为 Linux 服务器，配备 8 核处理器与 32GB 内存']


def thesis(rnd, chapters=8, lean=False):
    body = [para('学位论文'), para('论文题目：大规模文档格式检查方法研究'), para('作者姓名：张三'), para('指导教师：李四'),
            para('原创性声明'), para('本人郑重声明：所呈交的论文是本人在导师指导下独立完成的研究成果。'),
            para('摘 要', 'Heading1'), para('本文研究了文档格式检查问题。' * 10), para('关键词：格式；检查；文档'),
            para('ABSTRACT', 'Heading1'), para('This thesis studies document formatting. ' * 10), para('Key Words: format; check'),
            para('目 录', 'Heading1')]
    for c in range(1, chapters + 1):
        body.append(para(f'第{c}章 研究内容\t{c * 30}', 'TOC1'))
    body.append(para('参考文献……………………290', 'TOC1'))
    n_para = len(body)
    img = tbl = 0
    for c in range(1, chapters + 1):
        # No title ends in a number: the engines read such a line as a contents entry and its page
        # number, and pass it over, so the headings, the body after them and the punctuation would
        # go unchecked and unfixed.
        body.append(para(f'第{c}章 研究内容', 'Heading1'))
        for s in range(1, 6):
            body.append(para(f'{c}.{s} 小节标题', 'Heading2'))
            for t in range(1, 4):
                body.append(para(f'{c}.{s}.{t} 三级标题', 'Heading3'))
                for k in range(45):
                    if lean:
                        body.append(f'<w:p><w:r><w:t>{rnd.choice(SENT)[:12]}。</w:t></w:r></w:p>')
                        continue
                    text = '，'.join(rnd.choice(SENT) for _ in range(3)) + '。'
                    if k % 7 == 0:
                        text = text.replace('，', ',', 1)
                    body.append(para(text, None, '<w:ind w:firstLineChars="200"/>' if k % 5 else ''))
                if img < 60 and (c * 100 + s * 10 + t) % 2 == 0:
                    img += 1
                    body.append(image_para(img))
                    body.append(para(f'图{c}.{img} 实验结果示意图', None, '<w:jc w:val="center"/>'))
                if tbl < 80:
                    tbl += 1
                    body.append(para(f'表{c}.{tbl} 实验数据统计', None, '<w:jc w:val="center"/>'))
                    body.append(table(tbl))
    body.append(para('参考文献', 'Heading1'))
    for i in range(1, 201):
        body.append(para(f'[{i}] 作者{i}. 论文题目{i}[J]. 期刊名称, {1990 + i % 30}, {i}(2): 1-10.'))
    body.append(para('致 谢', 'Heading1'))
    body.append(para('感谢导师的悉心指导。'))
    sect = ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
            '<w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr>')
    doc = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document {W} {R} {WP} {A} {PIC}><w:body>'
           + ''.join(body) + sect + '</w:body></w:document>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
            + ''.join(f'<Relationship Id="rIdImg{n}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image{n}.png"/>'
                      for n in range(1, img + 1))
            + '</Relationships>')
    parts = {'[Content_Types].xml': CT.format(extra=''), '_rels/.rels': PKG_RELS, 'word/document.xml': doc,
             'word/_rels/document.xml.rels': rels, 'word/styles.xml': STYLES}
    for n in range(1, img + 1):
        parts[f'word/media/image{n}.png'] = PNG
    return parts, len(body) - n_para


def template():
    comments = [('小三号黑体，居中，段前24磅，段后18磅', '第1章 绪论'), ('四号黑体，左对齐', '1.1 研究背景'),
                ('小四号黑体', '1.1.1 国内研究现状'), ('小四号宋体，首行缩进2字符，1.5倍行距', '正文内容示例。'),
                ('页边距：上2.54cm，下2.54cm，左3.17cm，右3.17cm', '正文内容示例。'), ('参考文献：五号宋体', '参考文献')]
    body = []
    cxml = []
    for i, (c, t) in enumerate(comments):
        style = {0: 'Heading1', 1: 'Heading2', 2: 'Heading3', 5: 'Heading1'}.get(i)
        st = f'<w:pStyle w:val="{style}"/>' if style else ''
        body.append(f'<w:p><w:pPr>{st}</w:pPr><w:commentRangeStart w:id="{i}"/>{run(t)}<w:commentRangeEnd w:id="{i}"/>'
                    f'<w:r><w:commentReference w:id="{i}"/></w:r></w:p>')
        cxml.append(f'<w:comment w:id="{i}" w:author="教务处"><w:p><w:r><w:t>{c}</w:t></w:r></w:p></w:comment>')
    body.append(para('[1] 作者. 题目[J]. 期刊, 2020, 1(1): 1-2.'))
    sect = '<w:sectPr><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr>'
    doc = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document {W} {R}><w:body>'
           + ''.join(body) + sect + '</w:body></w:document>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
            '<Relationship Id="rIdComments" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>'
            '</Relationships>')
    ct_extra = '<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>'
    return {'[Content_Types].xml': CT.format(extra=ct_extra), '_rels/.rels': PKG_RELS, 'word/document.xml': doc,
            'word/_rels/document.xml.rels': rels, 'word/styles.xml': STYLES,
            'word/comments.xml': f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:comments {W}>' + ''.join(cxml) + '</w:comments>'}


def write(path, parts):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    chapters = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    lean = len(sys.argv) > 3 and sys.argv[3] == 'lean'
    os.makedirs(out, exist_ok=True)
    parts, n = thesis(random.Random(7), chapters, lean)
    name = 'large_thesis.docx' if len(sys.argv) <= 2 else f'large_thesis_{chapters}{"_lean" if lean else ""}.docx'
    write(os.path.join(out, name), parts)
    write(os.path.join(out, 'large_template.docx'), template())
    print(f'{n} body paragraphs, main part {len(parts["word/document.xml"].encode()) // 1024} KiB')


if __name__ == '__main__':
    main()
