#!/usr/bin/env python3
"""Damaged-cache test, run by hand: change one byte of a valid source-scan cache, run the scan, and
check that the output still equals a fresh scan's. Repeated with random bytes and values.

    bench/cache_flip.py build/ombrix examples/shop [--runs 3000] [--jobs 4] [--seed 1]
    bench/cache_flip.py build/ombrix --generate 300 [--runs 3000]

Each run falls in one of these classes:
  warned    the scan warned about the cache, rebuilt it, and printed what a fresh scan prints
  ignored   the file was not taken for ours (a changed header or trailer magic): no warning,
            rebuilt, output equal to a fresh scan's
  WRONG     anything else: other output, a non-zero status, or a cache left unrepaired
The script exits with status 1 when any run is WRONG.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor

CACHE = os.path.join(".ombrix", "cache", "source_scan.bin")
WARNING = "source-scan cache decode failed; starting fresh"


def scan(ombrix, repo):
    env = dict(os.environ, NO_COLOR="1")
    env.pop("OMBRIX_LOG", None)
    p = subprocess.run([ombrix, "scan", repo, "--source-scan", "--format", "json"], capture_output=True, env=env)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def generate(root, files):
    """A repository of `files` C# files in a few projects, with the constructs the scan extracts."""
    projects = max(1, files // 75)
    for p in range(projects):
        pdir = os.path.join(root, "src", f"Gen.P{p}")
        os.makedirs(pdir, exist_ok=True)
        refs = "".join(f'    <ProjectReference Include="..\\Gen.P{q}\\Gen.P{q}.csproj" />\n' for q in range(p))
        with open(os.path.join(pdir, f"Gen.P{p}.csproj"), "w") as f:
            f.write('<Project Sdk="Microsoft.NET.Sdk">\n  <PropertyGroup>\n'
                    '    <TargetFramework>net8.0</TargetFramework>\n  </PropertyGroup>\n'
                    f'  <ItemGroup>\n{refs}  </ItemGroup>\n</Project>\n')
    rng = random.Random(7)
    for i in range(files):
        p = i % projects
        sub = os.path.join(root, "src", f"Gen.P{p}", f"Area{i % 5}")
        os.makedirs(sub, exist_ok=True)
        methods = []
        for m in range(rng.randint(1, 6)):
            methods.append(
                f"    [HttpGet(\"r{m}\")]\n"
                f"    public async Task<Widget{m}> Get{m}(int id, List<Order> orders)\n"
                "    {\n"
                f"        if (id > {m}) {{ return await _repo.Load{m}Async(id); }}\n"
                "        foreach (var o in orders) { if (o.Total > 3 && o.Ok) _log.Info(o); }\n"
                "        return id switch { 1 => null, _ => new Widget" + str(m) + "() };\n"
                "    }\n")
        with open(os.path.join(sub, f"Type{i}.cs"), "w") as f:
            f.write("using System;\nusing System.Collections.Generic;\nusing System.Threading.Tasks;\n"
                    f"namespace Gen.P{p}.Area{i % 5}\n{{\n"
                    f"[Serializable]\npublic partial class Type{i} : Base{i % 7}, IThing\n{{\n"
                    f"    private readonly Repo _repo;\n    private Logger _log;\n    public string Name {{ get; set; }}\n"
                    + "".join(methods) +
                    "}\n"
                    f"public record Rec{i}(int X, string Y);\npublic enum Kind{i} {{ A, B }}\n"
                    f"public interface IType{i} {{ void Run(); }}\n"
                    "}\n")


def prepare(ombrix, source, workdir):
    """Copies the repository, scans it fresh twice, and returns the copy, the fresh output and the
    valid cache bytes."""
    repo = os.path.join(workdir, "repo")
    shutil.copytree(source, repo, symlinks=True, ignore=shutil.ignore_patterns(".ombrix"))
    rc, fresh, err = scan(ombrix, repo)
    if rc != 0 or "WARN" in err:
        sys.exit(f"fresh scan of {repo} failed ({rc}): {err}")
    rc, warm, err = scan(ombrix, repo)
    if rc != 0 or warm != fresh or "WARN" in err:
        sys.exit(f"warm scan of {repo} differs from the fresh one ({rc}): {err}")
    with open(os.path.join(repo, CACHE), "rb") as f:
        good = f.read()
    return repo, fresh, good


def worker(args):
    ombrix, source, trials, seed = args
    rng = random.Random(seed)
    counts = {"warned": 0, "ignored": 0, "WRONG": 0}
    regions = {"header": [0, 0], "payload": [0, 0], "trailer": [0, 0]}  # [runs, warned]
    wrong = []
    with tempfile.TemporaryDirectory(prefix="ombrix-flip-") as workdir:
        repo, fresh, good = prepare(ombrix, source, workdir)
        path = os.path.join(repo, CACHE)
        for _ in range(trials):
            at = rng.randrange(len(good))
            value = rng.choice([b for b in range(256) if b != good[at]])
            damaged = bytearray(good)
            damaged[at] = value
            with open(path, "wb") as f:
                f.write(damaged)
            rc, out, err = scan(ombrix, repo)
            with open(path, "rb") as f:
                repaired = f.read() == good
            warned = WARNING in err
            region = "header" if at < 8 else "trailer" if at >= len(good) - 16 else "payload"
            regions[region][0] += 1
            regions[region][1] += warned
            if rc == 0 and out == fresh and repaired and (warned or "WARN" not in err):
                counts["warned" if warned else "ignored"] += 1
            else:
                counts["WRONG"] += 1
                wrong.append(f"byte {at} {good[at]:#04x}->{value:#04x}: status {rc}, "
                             f"output {'same' if out == fresh else 'DIFFERENT'}, "
                             f"cache {'rebuilt' if repaired else 'NOT rebuilt'}, stderr {err.strip()[:200]!r}")
    return counts, regions, wrong, len(good)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("ombrix")
    ap.add_argument("repo", nargs="?")
    ap.add_argument("--generate", type=int, metavar="FILES", help="scan a generated repository of FILES .cs files")
    ap.add_argument("--runs", type=int, default=3000)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    ombrix = os.path.abspath(a.ombrix)
    with tempfile.TemporaryDirectory(prefix="ombrix-flip-src-") as gen:
        if a.generate:
            generate(gen, a.generate)
            source = gen
        elif a.repo:
            source = a.repo
        else:
            ap.error("give a repository or --generate FILES")
        jobs = max(1, min(a.jobs, a.runs))
        shares = [a.runs // jobs + (1 if j < a.runs % jobs else 0) for j in range(jobs)]
        start = time.time()
        with ProcessPoolExecutor(jobs) as pool:
            results = list(pool.map(worker, [(ombrix, source, n, a.seed * 1000 + j) for j, n in enumerate(shares)]))
    totals = {"warned": 0, "ignored": 0, "WRONG": 0}
    regions = {"header": [0, 0], "payload": [0, 0], "trailer": [0, 0]}
    for counts, reg, wrong, size in results:
        for k in totals:
            totals[k] += counts[k]
        for k in regions:
            regions[k][0] += reg[k][0]
            regions[k][1] += reg[k][1]
        for line in wrong[:20]:
            print("WRONG", line)
    print(f"{source if not a.generate else f'generated repository, {a.generate} files'}: cache {results[0][3]} bytes, "
          f"{a.runs} runs in {time.time() - start:.0f} s")
    print(f"  warned and rebuilt: {totals['warned']}")
    print(f"  not taken for ours, rebuilt silently: {totals['ignored']}")
    print(f"  WRONG (other output, failure, or cache not rebuilt): {totals['WRONG']}")
    for k, (runs, warned) in regions.items():
        print(f"  changes in the {k}: {runs} ({warned} warned)")
    return 1 if totals["WRONG"] else 0


if __name__ == "__main__":
    sys.exit(main())
