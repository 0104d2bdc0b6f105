#!/usr/bin/env python3
"""Compares `ombrix dlls --pkt` with Mono's global assembly cache. Run by hand, never by ctest.

Needs the Debian packages mono-devel and mono-utils (monodis). For every assembly file below
GAC (default /usr/lib/mono/gac), laid out as GAC/<Name>/<version>_<culture>_<token>/<file>, it
checks ombrix's name, version and public key token against the folder names (for files laid out
so; any folder can be given, e.g. /usr/lib/mono, whose other files are checked against monodis
alone), and name, version,
token and every reference (name, version, token) against `monodis --assembly` and
`monodis --assemblyref`. Prints the counts and every disagreement; exit status 1 if any.

    tests/dotnet_dll/compare_mono_gac.py build/ombrix [GAC]
"""

import hashlib
import os
import re
import subprocess
import sys

ANSI = re.compile(r"\x1b\[[0-9;]*m")
HEX_LINE = re.compile(r"^0x[0-9a-fA-F]+:((?: [0-9a-fA-F]{2})+)\s*$")


def ombrix_records(ombrix, gac):
    """Parses the text report of `ombrix dlls GAC --format text --pkt` into dicts by path."""
    run = subprocess.run([ombrix, "dlls", gac, "--format", "text", "--pkt"], capture_output=True, check=True)
    warnings = run.stderr.decode("utf-8", "replace").splitlines()
    records, current = {}, None
    for raw in run.stdout.decode("utf-8").splitlines():
        line = ANSI.sub("", raw)
        if line.startswith("\u25a0 "):
            name, version = line[2:].rsplit(" ", 1)
            current = {"name": name, "version": version, "token": None, "refs": []}
        elif line.startswith("  path: "):
            records[line[len("  path: "):]] = current
        elif line.startswith("  publicKeyToken: "):
            current["token"] = line[len("  publicKeyToken: "):]
        elif line.startswith("    - "):
            m = re.fullmatch(r"(\S+) (\d+\.\d+\.\d+\.\d+)(?: \(([0-9a-f]*)\))?", line[6:])
            current["refs"].append((m.group(1), m.group(2), m.group(3)))
    return records, warnings


def hex_dump(lines, start):
    """Bytes of the "0x...: XX XX" lines from lines[start] on; returns (bytes, next index)."""
    out = bytearray()
    i = start
    while i < len(lines):
        m = HEX_LINE.match(lines[i].strip())
        if not m:
            break
        out += bytes(int(b, 16) for b in m.group(1).split())
        i += 1
    return bytes(out), i


def token_of_key(key):
    if not key:
        return None
    if len(key) == 8:
        return key.hex()
    return hashlib.sha1(key).digest()[-8:][::-1].hex()


def monodis(path):
    """(name, version, token) and [(name, version, token)] as read by monodis."""
    text = subprocess.run(["monodis", "--assembly", path], capture_output=True, check=True).stdout.decode()
    lines = text.splitlines()
    name = version = None
    key = b""
    for i, line in enumerate(lines):
        if line.startswith("Name:"):
            name = line.split(":", 1)[1].strip()
        elif line.startswith("Version:"):
            version = line.split(":", 1)[1].strip()
        elif line.strip() == "Dump:":
            key, _ = hex_dump(lines, i + 1)
    identity = (name, version, token_of_key(key))

    text = subprocess.run(["monodis", "--assemblyref", path], capture_output=True, check=True).stdout.decode()
    lines = text.splitlines()
    refs = []
    i = 0
    while i < len(lines):
        m = re.match(r"^\d+: Version=(\S+)$", lines[i])
        if not m:
            i += 1
            continue
        ref = {"version": m.group(1), "name": None, "flags": 0, "blob": b""}
        i += 1
        while i < len(lines) and not re.match(r"^\d+: Version=", lines[i]):
            line = lines[i].strip()
            if line.startswith("Name="):
                ref["name"] = line[5:]
            elif line.startswith("Flags="):
                ref["flags"] = int(line[6:], 16)
            elif line.startswith("Public Key:"):
                ref["blob"], i = hex_dump(lines, i + 1)
                continue
            i += 1
        token = None if ref["flags"] & 1 or not ref["blob"] else ref["blob"].hex()
        refs.append((ref["name"], ref["version"], token))
    return identity, refs


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    ombrix = sys.argv[1]
    gac = sys.argv[2] if len(sys.argv) == 3 else "/usr/lib/mono/gac"
    records, warnings = ombrix_records(ombrix, gac)

    files = []
    for folder, _, names in os.walk(gac):
        for n in names:
            p = os.path.join(folder, n)
            if n.lower().endswith((".dll", ".exe")) and os.path.isfile(p) and not os.path.islink(p):
                files.append(p)
    files.sort()

    problems = []
    in_layout = agree_folder = agree_monodis = refs_total = 0
    for path in files:
        rec = records.get(path)
        if rec is None:
            problems.append(f"{path}: not read by ombrix")
            continue
        rel = os.path.relpath(path, gac).split(os.sep)
        if len(rel) == 3 and rel[1].count("_") >= 2:
            in_layout += 1
            folder_name = rel[0]
            version, culture, token = rel[1].split("_", 2)
            got = (rec["name"], rec["version"], rec["token"])
            if got == (folder_name, version, token or None):
                agree_folder += 1
            else:
                problems.append(f"{path}: folder says {(folder_name, version, token)}, ombrix {got}")
        identity, refs = monodis(path)
        got_identity = (rec["name"], rec["version"], rec["token"])
        refs_total += len(refs)
        if got_identity == identity and rec["refs"] == refs:
            agree_monodis += 1
        else:
            if got_identity != identity:
                problems.append(f"{path}: monodis says {identity}, ombrix {got_identity}")
            if rec["refs"] != refs:
                problems.append(f"{path}: references differ: monodis {refs}, ombrix {rec['refs']}")

    print(f"assembly files under {gac}: {len(files)}")
    print(f"read by ombrix: {sum(1 for p in files if p in records)} ({len(warnings)} warning lines)")
    print(f"laid out as <Name>/<version>_<culture>_<token>/<file>: {in_layout}")
    print(f"agree with their folder names (name, version, token): {agree_folder}")
    print(f"agree with monodis (name, version, token, all {refs_total} references): {agree_monodis}")
    for line in warnings:
        print("warning:", line)
    for p in problems:
        print("DISAGREE:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
