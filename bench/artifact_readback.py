#!/usr/bin/python3
"""Artifact read-back check, run by hand: every YAML document of an artifact set must read back, with
a YAML 1.1 reader (PyYAML) and a YAML 1.2 reader (ruamel.yaml), to the same value as its JSON twin.

    bench/artifact_readback.py build/ombrix PATH [--full] [--keep DIR]

Writes the set twice from PATH (`atlas PATH --output-dir DIR/yaml` and again with `--format json`),
then compares each of the seven documents. The two build documents are JSON in both sets and must be
equal byte for byte. Exits with status 1 on any difference. Uses the system Python, which carries
python3-yaml and python3-ruamel.yaml.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

import yaml
from ruamel.yaml import YAML

DOCUMENTS = ["atlas", "classes", "metrics", "checks", "references", "tips", "endpoints"]


def run(binary, path, out, extra):
    result = subprocess.run([binary, "atlas", path, "--output-dir", out] + extra,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"ombrix failed ({result.returncode}): {result.stderr}")


def first_difference(a, b, where="$"):
    """The path of the first place where two values differ, or None."""
    if type(a) is not type(b):
        return f"{where}: {type(a).__name__} {a!r:.80} != {type(b).__name__} {b!r:.80}"
    if isinstance(a, dict):
        if list(a.keys()) != list(b.keys()):
            return f"{where}: keys {list(a.keys())[:8]} != {list(b.keys())[:8]}"
        for k in a:
            d = first_difference(a[k], b[k], f"{where}.{k}")
            if d:
                return d
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return f"{where}: length {len(a)} != {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            d = first_difference(x, y, f"{where}[{i}]")
            if d:
                return d
        return None
    return None if a == b else f"{where}: {a!r:.80} != {b!r:.80}"


def plain(value):
    """ruamel's round-trip values (subclasses of dict, list, str, int, float) as the plain types."""
    if isinstance(value, dict):
        return {plain(k): plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    for kind in (bool, str, int, float):
        if isinstance(value, kind):
            return kind(value)
    return value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("path")
    parser.add_argument("--full", action="store_true")
    parser.add_argument("--keep", help="write the two sets under this folder and keep them")
    args = parser.parse_args()

    base = args.keep or tempfile.mkdtemp(prefix="ombrix-readback-")
    extra = ["--full"] if args.full else []
    yaml_dir, json_dir = os.path.join(base, "yaml"), os.path.join(base, "json")
    run(args.binary, args.path, yaml_dir, extra)
    run(args.binary, args.path, json_dir, extra + ["--format", "json"])

    ruamel = YAML(typ="rt", pure=True)  # the pure reader follows YAML 1.2 by default
    failures = 0
    for name in DOCUMENTS:
        yaml_file, json_file = os.path.join(yaml_dir, name + ".yaml"), os.path.join(json_dir, name + ".json")
        if not os.path.exists(yaml_file):
            continue
        with open(json_file, encoding="utf-8") as f:
            expected = json.load(f)
        with open(yaml_file, encoding="utf-8") as f:
            text = f.read()
        if not text.startswith("# " + name + ".yaml \u2014 "):
            print(f"{name}: no header comment")
            failures += 1
        for reader, load in (("PyYAML", yaml.safe_load), ("ruamel.yaml", lambda t: plain(ruamel.load(t)))):
            try:
                got = load(text)
            except Exception as e:  # noqa: BLE001 - any reader failure is a finding
                print(f"{name}: {reader} failed: {e}")
                failures += 1
                continue
            diff = first_difference(got, expected)
            if diff:
                print(f"{name}: {reader} differs at {diff}")
                failures += 1
            else:
                print(f"{name}: {reader} equal ({os.path.getsize(yaml_file)} bytes)")
    for name in ["build-deps.json", "build-plan.json"]:
        with open(os.path.join(yaml_dir, name), "rb") as a, open(os.path.join(json_dir, name), "rb") as b:
            if a.read() != b.read():
                print(f"{name}: the two sets differ")
                failures += 1
    print("all equal" if failures == 0 else f"{failures} difference(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
