#!/usr/bin/env python3
"""A folder of src/ includes of another folder only its face header: names
each include that reaches past one, and fails if there is any."""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
faces = {p.parent.name: f"{p.parent.name}/{p.name}" for p in src.glob("*/*.h")
         if p.stem == p.parent.name}
past = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    parts = path.relative_to(src).parts
    folder = parts[0] if len(parts) > 1 else None
    for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = re.match(r'#include "(([a-z_]+)/[^"]+)"', line)
        if m and m.group(2) in faces and m.group(2) != folder and m.group(1) != faces[m.group(2)]:
            past.append(f"{path}:{n}: includes {m.group(1)}, not {faces[m.group(2)]}")
print("\n".join(past) or "every include of another folder is its face header")
sys.exit(1 if past else 0)
