#!/usr/bin/env python3
"""Prints every character the game can show: printable ASCII, every string in the content's
JSON files and every string literal in the C++ sources. The browser page ships the interface font
cut down to these glyphs.

    font_glyphs.py OUT.txt ROOT
"""
import json
import pathlib
import re
import sys

LITERAL = re.compile(r'(?:u8)?"((?:[^"\\\n]|\\.)*)"')


def json_strings(node, out):
    if isinstance(node, str):
        out.update(node)
    elif isinstance(node, dict):
        for k, v in node.items():
            out.update(k)
            json_strings(v, out)
    elif isinstance(node, list):
        for v in node:
            json_strings(v, out)


def main():
    out_path, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    chars = {chr(c) for c in range(0x20, 0x7F)}
    chars.update("\u00a0\u2026\u00b7\u00d7\u2013\u2014\u2018\u2019\u201c\u201d\u00a9")
    for path in sorted((root / "content").rglob("*.json")):
        try:
            json_strings(json.loads(path.read_text(encoding="utf-8")), chars)
        except (ValueError, UnicodeDecodeError) as e:
            print(f"font_glyphs: skipped {path}: {e}", file=sys.stderr)
    for folder in ("app", "services", "game", "framework", "engine"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
                code = line.split("//", 1)[0]
                for m in LITERAL.finditer(code):
                    chars.update(m.group(1))
    chars = sorted(c for c in chars if c.isprintable() or c == "\u00a0")
    out_path.write_text("".join(chars), encoding="utf-8")
    print(f"font_glyphs: {len(chars)} characters ({sum(1 for c in chars if ord(c) > 0x7F)} beyond ASCII)")


if __name__ == "__main__":
    main()
