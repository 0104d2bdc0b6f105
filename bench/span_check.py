#!/usr/bin/python3
"""Span check, run by hand: every span of a written metrics document must point at a file that
declares the type within those lines.

    bench/span_check.py ROOT METRICS [--sample N] [--seed S]

ROOT is the folder the paths of the document are relative to (PATH of `ombrix atlas`, or the folder
of a .sln / .csproj PATH); METRICS is metrics.json or metrics.yaml of the set written from it. The
file ids are resolved as any reader resolves them: per project, the "source_files" folders in the
order written, then the files of each folder in their listed order. A span passes when the lines it
names hold a declaration keyword (class, interface, struct, record, enum, delegate) followed on the
same line by the type's simple name. Without --sample every span is checked. Exits with status 1
when a span fails.
"""

import argparse
import json
import os
import random
import re
import sys

KEYWORDS = r"\b(class|interface|struct|record|enum|delegate)\b"


def load(path):
    with open(path, encoding="utf-8") as f:
        if path.endswith(".json"):
            return json.load(f)
        import yaml
        return yaml.load(f, Loader=getattr(yaml, "CSafeLoader", yaml.SafeLoader))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("metrics")
    parser.add_argument("--sample", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    doc = load(args.metrics)
    spans = []  # (project, type, file path, first, last)
    for project in doc["projects"]:
        files = []
        for folder, names in (project.get("source_files") or {}).items():
            for name in names:
                files.append(name if folder == "." else os.path.join(folder, name))
        for ns, kinds in (project.get("namespaces") or {}).items():
            for kind, types in kinds.items():
                for local, metrics in types.items():
                    for span in metrics.get("spans", []):
                        m = re.fullmatch(r"f(\d+):(\d+)-(\d+)", span)
                        if not m:
                            sys.exit(f"bad span text {span!r}")
                        fid, first, last = (int(g) for g in m.groups())
                        path = files[fid] if fid < len(files) else None
                        spans.append((project["name"], f"{ns}.{local}", local.split(".")[-1], kind, path, first, last))
    checked = spans
    if args.sample and args.sample < len(spans):
        checked = random.Random(args.seed).sample(spans, args.sample)

    cache = {}
    failures = 0
    for project, full, simple, kind, path, first, last in checked:
        if path is None:
            print(f"FAIL {project} {full}: file id beyond the source list")
            failures += 1
            continue
        if path not in cache:
            with open(os.path.join(args.root, path), encoding="utf-8-sig", errors="replace") as f:
                cache[path] = f.read().split("\n")
        lines = cache[path][first - 1:last]
        pattern = re.compile(KEYWORDS + r".*(?<![\w@])" + re.escape(simple) + r"(?!\w)")
        if not any(pattern.search(line) for line in lines):
            print(f"FAIL {project} {full} ({kind}) {path}:{first}-{last}")
            failures += 1
    files_seen = len(cache)
    print(f"{len(spans)} spans in the document; checked {len(checked)} in {files_seen} files; {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
