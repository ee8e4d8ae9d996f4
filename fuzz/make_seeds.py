#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/ from the worked examples
of the text core. Run it again after changing a list; the files are committed."""
import hashlib
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))


def write_corpus(target, seeds):
    d = os.path.join(HERE, "corpus", target)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    for name, data in seeds:
        digest = hashlib.sha1(data).hexdigest()[:10]
        with open(os.path.join(d, f"{name}-{digest}"), "wb") as f:
            f.write(data)


BOM = b"\xef\xbb\xbf"
decode = [
    ("empty", b""),
    ("ascii", b"Hello, world.\n"),
    ("bom", BOM + "你好\n".encode()),
    ("bom-twice", BOM + BOM + b"x"),
    ("crlf-cr-mixed", "一\r\n二\r三\n四\r".encode()),
    ("gb18030", "你好，世界。😀".encode("gb18030")),
    ("gbk", "字幕文件".encode("gbk")),
    ("gb18030-crlf", "第一行\r\n第二行\r".encode("gb18030")),
    ("lone-ff", b"ab\xffcd"),
    ("truncated-utf8", "abc你".encode()[:-1]),
    ("truncated-gb4", b"ab\x81\x30"),
    ("overlong", b"a\xc0\xafb"),
    ("surrogate", b"a\xed\xa0\x80b"),
    ("above-max", b"\xf4\x90\x80\x80"),
    ("srt", b"1\r\n00:00:01,000 --> 00:00:02,500\r\n[music] Hello, world.\r\n"),
]

# Option byte: bit 0 time-mark rule, 1 squeeze, 2 break, 3 sentence-end marks,
# 4 remove the marks, 5 keep numbers whole, 6 all-brackets rule; bit 7 is not used.
ALL, MARKS, SQ, BR, END, RM, NUM, BRACKETS = 0, 1, 2, 4, 8, 16, 32, 64
srt = "1\n00:00:01,000 --> 00:00:02,500\n[music] Hello, world.\n"
hello = "[music] Hello [...1.7s] world"
chinese = "你好，世界。Hi, there! OK"
clean = [
    ("hello-all", ALL, hello),
    ("hello-marks", MARKS, hello),
    ("hello-all-sq", ALL | SQ, hello),
    ("hello-marks-sq", MARKS | SQ, hello),
    ("zh-common-rm", SQ | BR | RM, chinese),
    ("zh-common-keep", SQ | BR, chinese),
    ("zh-end-rm", SQ | BR | END | RM, chinese),
    ("zh-end-keep", SQ | BR | END, chinese),
    ("runs-rm", SQ | BR | RM, "好！！！真的？？"),
    ("runs-keep", SQ | BR, "好！！！真的？？"),
    ("empty-lines-br", SQ | BR | RM, "第一行\n\n\n第二行"),
    ("empty-lines-nobr", SQ, "第一行\n\n\n第二行"),
    ("srt-common", SQ | BR | RM, srt),
    ("srt-end", SQ | BR | END | RM, srt),
    ("srt-nobr", SQ, srt),
    ("nested", ALL, "[a[b]c]"),
    ("lone-open", ALL, "x [a [b] y"),
    ("no-cross", ALL, "[a\nb] [a\n[b]"),
    ("empty-span", ALL, "a[]b a ] b"),
    ("spans-only", ALL, "[a] [b]"),
    ("marks-variants", MARKS, "[...] [....5s] [ ...1.7s] […1.7s]"),
    ("decimal", BR | RM, "1.5"),
    ("no-break-points", BR | RM, "a、b…c"),
    ("ideographic-after", BR | RM, "Hi。\u3000\u3000there"),
    ("squeeze-wide", SQ, "a\u3000\u3000b a\u00a0\u00a0b"),
    ("tabs", SQ, "a\tb\na\t\tb\na \tb\na\t\nb\na  \nb\na\n    b"),
    ("blank-line-sq-br", SQ | BR | RM, "a\n  \nb"),
    ("ends", ALL, "\n\n  Title\n"),
    ("end-keep", BR, "end.\n\n\n"),
    ("lead-mark", BR | RM, "。a"),
    ("music-marks", MARKS | BR | RM, "[Music!]"),
    ("white-only", SQ | BR | RM, " \t\u3000\u2028\u0085\n"),
    ("fallback", 32 | 64 | SQ | BR | RM, "a, b. c"),
    ("brackets-kinds", BRACKETS | SQ, "【音乐】你好（笑）(laughs) [x] 好"),
    ("brackets-nested", BRACKETS, "(a[b)c] 【a（b】c） (a(b)c)"),
    ("brackets-unclosed", BRACKETS, "(a\nb) 【x （y [z"),
    ("numbers-kept", NUM | SQ | BR | RM, "3.5 元, 1,000 and 10:30. 00:00:01,000"),
    ("numbers-kept-keep", NUM | SQ | BR, "a.5 3.b 3. 5 .5 3.[x]5"),
]

# Drop payloads: the rows of the split table, then tilde, relative and dot words.
payloads = [
    "{C:/a b/c.txt} {D:/x.txt}",
    "C:/x.txt D:/y.srt",
    "C:/x.txt\t\nD:/y.srt",
    "C:/x.txt}D:/y.srt",
    "}C:/x.txt",
    "C:/a b.txt",
    "C:/ab{cd}",
    "C:/dir/{a b}.txt",
    "{C:/a b/c.txt",
    "{C:/a b/c.txt   ",
    "{C:/a {b} c}",
    "{C:/x{1}.txt}",
    "{C:/a}{D:/b}",
    "{}",
    "{ }",
    "C:/视频\u3000字幕.srt",
    "{C:/视频\u3000字幕.srt}",
    "~/x.txt ~root/y.srt ~nosuchuser/z",
    "/tmp/../etc/./passwd ./a/../b",
    "{/tmp/[Group] Ep01 {v2} $HOME.srt} /tmp/$(touch PWNED)",
]

# Subtitle files, option byte first: bits 0-1 rule (1 time marks, 2 all
# brackets), 2 squeeze, 3 break, 4 sentence ends, 5 remove the marks, 6 keep
# numbers whole, 7 WebVTT.
S_MARKS, S_BRACKETS, S_SQ, S_BR, S_END, S_RM, S_NUM, S_VTT = 1, 2, 4, 8, 16, 32, 64, 128
subtitles = [
    ("srt", S_SQ | S_BR | S_RM, "1\n00:00:01,000 --> 00:00:02,500\n[music] Hello, world.\n\n2\n00:00:03,000 --> 00:00:04,000\n- [笑]\n- 你好\n"),
    ("srt-no-blank", S_SQ, "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n00:00:05,000 --> 00:00:06,000\n3\n"),
    ("srt-arrows", S_SQ, "1\n0:01.0 --> 0:02.0\nA -[sfx]-> B\n[x]0:05.0 --> 0:06.0\n"),
    ("srt-leftovers", S_BRACKETS | S_SQ, "1\n0:01.0 --> 0:02.0\n李四：（笑） 好啊\n你好\u3000[笑]\u3000再见\n\u266a [la] \u266a\n"),
    ("vtt", S_VTT | S_SQ | S_BR | S_RM, "WEBVTT - t\nKind: captions\n\nNOTE n\n\nid\n00:01.000 --> 00:02.000 line:0\n<v Bob><i>Hi</i> &amp; [x]\n"),
    ("vtt-header-cue", S_VTT | S_SQ, "WEBVTT\n1\n00:01.000 --> 00:02.000\nA\nB\n2\n00:03.000 --> 00:04.000\nC\nNOTE\n00:05.000 --> 00:06.000\nD\n"),
    ("vtt-rolling", S_VTT | S_SQ | S_BR | S_RM, "WEBVTT\n\n00:01.000 --> 00:02.000\n[music] We go,\n\n00:02.000 --> 00:03.000\nWe go\nnow.\n"),
]

write_corpus("fuzz_decode_text", decode)
write_corpus("fuzz_clean_text", [(n, bytes([o]) + t.encode()) for n, o, t in clean])
write_corpus("fuzz_drop_payload", [(f"row{i:02d}", p.encode()) for i, p in enumerate(payloads)])
write_corpus("fuzz_clean_subtitles", [(n, bytes([o]) + t.encode()) for n, o, t in subtitles])
