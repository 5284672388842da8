#!/usr/bin/env python3
"""Benchmark of the JPEG optimiser against mozjpeg's own cjpeg and the JPEG tools that Debian ships.

For each real photograph it prints our time, output bytes, chosen quality and SSIM, then in the
same run: jpegoptim lossless, jpegoptim --max at our chosen quality, and cjpeg -optimize
-progressive at our chosen quality, with the ratios ours/peer for time and bytes. Times are the
median of --runs runs of the whole command (process start included, for every tool alike).
SSIM is always our measure (the optimiser's own block SSIM against the source photo).

A second table gives CPU time (user + system of the process): our whole search against one
mozjpeg encode at the quality it chose (cjpeg built from deps/mozjpeg, mozjpeg's defaults, from a
PPM of the photo) and against jpegoptim --max at that quality, run interleaved photo by photo
(ours, mozjpeg, jpegoptim, ours, ...), with the median ratio over the corpus. The target is a
search within 1.5x one mozjpeg encode.

--record FILE keeps each photo's chosen quality, SSIM and bytes; --compare FILE checks a later
build against them and prints every difference (the search may change its road, never its result).

The photographs come from Debian packages fetched at benchmark time and kept outside the
repository: mate-backgrounds (up to 5640x3172, 17.9 MP) and the sample data of python3-skimage
(PNG samples turned into q95 JPEGs). One 24 MP photo is made by enlarging the largest one.

Usage: bench/optimize/run.py [--build build/e2e] [--runs 3] [--corpus DIR] [--quick]
                             [--record FILE | --compare FILE] [--cpu-only]
"""

import argparse
import hashlib
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PACKAGES = ["mate-backgrounds", "python3-skimage"]
MATE = "usr/share/backgrounds/mate"
SKIMAGE = "usr/lib/python3/dist-packages/skimage/data"
# (name, path inside the extracted packages, how to get a JPEG from it)
PHOTOS = [
    ("Elephants 5640x3172", f"{MATE}/abstract/Elephants_5640x3172.jpg", "copy"),
    ("Elephants 3840x2160", f"{MATE}/abstract/Elephants_3840x2160.jpg", "copy"),
    ("RainDrops", f"{MATE}/nature/RainDrops.jpg", "copy"),
    ("Dune", f"{MATE}/nature/Dune.jpg", "copy"),
    ("Blinds", f"{MATE}/nature/Blinds.jpg", "copy"),
    ("TwoWings", f"{MATE}/nature/TwoWings.jpg", "copy"),
    ("Storm", f"{MATE}/nature/Storm.jpg", "copy"),
    ("Wood", f"{MATE}/nature/Wood.jpg", "copy"),
    ("LadyBird", f"{MATE}/nature/LadyBird.jpg", "copy"),
    ("Garden", f"{MATE}/nature/Garden.jpg", "copy"),
    ("astronaut", f"{SKIMAGE}/astronaut.png", "q95"),
    ("chelsea", f"{SKIMAGE}/chelsea.png", "q95"),
    ("coffee", f"{SKIMAGE}/coffee.png", "q95"),
    ("motorcycle", f"{SKIMAGE}/motorcycle_left.png", "q95"),
    ("rocket", f"{SKIMAGE}/rocket.jpg", "copy"),
    ("Elephants 24MP (enlarged)", f"{MATE}/abstract/Elephants_5640x3172.jpg", "24mp"),
]
QUICK = {"Elephants 5640x3172", "RainDrops", "astronaut", "rocket"}


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def fetch_corpus(corpus: Path) -> Path:
    extract = corpus / "extract"
    if (extract / MATE).is_dir() and (extract / SKIMAGE).is_dir():
        return extract
    debs = corpus / "debs"
    debs.mkdir(parents=True, exist_ok=True)
    print(f"fetching {', '.join(PACKAGES)} into {debs} ...", file=sys.stderr)
    try:
        run(["apt-get", "download", *PACKAGES], cwd=debs)
    except subprocess.CalledProcessError as e:
        sys.exit(f"apt-get download failed (try apt-get update first):\n{e.stderr}")
    extract.mkdir(exist_ok=True)
    for deb in debs.glob("*.deb"):
        run(["dpkg-deb", "-x", str(deb), str(extract)])
    return extract


def prepare(extract: Path, work: Path, quick: bool):
    photos = []
    for name, rel, how in PHOTOS:
        if quick and name not in QUICK:
            continue
        src = extract / rel
        if not src.exists():
            print(f"missing {src}, skipped", file=sys.stderr)
            continue
        out = work / (name.replace(" ", "_") + ".jpg")
        if how == "copy":
            shutil.copyfile(src, out)
        elif how == "q95":
            run(["convert", str(src), "-quality", "95", str(out)])
        else:  # 24 MP: 6532x3674
            run(["convert", str(src), "-resize", "6532x3674!", "-quality", "95", str(out)])
        photos.append((name, out))
    return photos


MOZJPEG_TARBALL = ROOT / "deps/mozjpeg/node_modules/mozjpeg/vendor/source/mozjpeg.tar.gz"


def build_mozjpeg_cjpeg(cache: Path) -> Path:
    """mozjpeg's cjpeg from the release source the build uses, built once per tarball."""
    if not MOZJPEG_TARBALL.exists():
        sys.exit(f"{MOZJPEG_TARBALL} not found: run scripts/setup")
    digest = hashlib.sha256(MOZJPEG_TARBALL.read_bytes()).hexdigest()[:16]
    home = cache / f"mozjpeg-{digest}"
    cjpeg = home / "build/cjpeg"
    if cjpeg.exists():
        return cjpeg
    print(f"building mozjpeg's cjpeg into {home} ...", file=sys.stderr)
    shutil.rmtree(home, ignore_errors=True)
    (home / "build").mkdir(parents=True)
    run(["tar", "-xzf", str(MOZJPEG_TARBALL), "-C", str(home)])
    build = home / "build"
    run([str(home / "mozjpeg/configure"), "--disable-shared", "--enable-static", "--with-simd", "CFLAGS=-O2"], cwd=build)
    run(["make", "-j4", "-C", "simd"], cwd=build)
    run(["make", "-j4", "cjpeg"], cwd=build)
    return cjpeg


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def cpu_run(cmd, before=None):
    """One run of cmd: (CPU seconds of the process, user plus system; its standard output).
    The children are run one at a time, so the growth of the reaped children's total is its own."""
    if before:
        before()
    cpu = children_cpu()
    out = run(cmd).stdout
    return children_cpu() - cpu, out


def timed(cmd, runs, before=None):
    """Median wall time of cmd over runs; before() resets the files between runs (not timed)."""
    times = []
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        run(cmd)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def measure(tool: Path, name: str, photo: Path, work: Path, runs: int):
    row = {"name": name, "in": photo.stat().st_size}
    ours_out = work / "ours.jpg"
    row["ours_s"] = timed([str(tool), "optimize", str(photo), str(ours_out)], runs)
    ours = json.loads(run([str(tool), "optimize", str(photo), str(ours_out)]).stdout)
    row.update(ours_b=ours["bytes"], q=ours["quality"], ours_ssim=ours["ssim"], skipped=ours["skipped"],
               mp=ours["width"] * ours["height"] / 1e6)
    q = str(ours["quality"])

    def ssim(candidate: Path):
        return float(run([str(tool), "ssim", str(photo), str(candidate)]).stdout)

    peer = work / "peer.jpg"
    reset = lambda: shutil.copyfile(photo, peer)  # jpegoptim rewrites its file in place
    row["jl_s"] = timed(["jpegoptim", "-q", str(peer)], runs, reset)
    row["jl_b"] = peer.stat().st_size
    row["jm_s"] = timed(["jpegoptim", "-q", f"--max={q}", str(peer)], runs, reset)
    row["jm_b"], row["jm_ssim"] = peer.stat().st_size, ssim(peer)

    ppm = work / "source.ppm"
    run(["djpeg", "-outfile", str(ppm), str(photo)])  # cjpeg reads no JPEG; decoding is not timed
    cj = work / "cjpeg.jpg"
    row["cj_s"] = timed(["cjpeg", "-optimize", "-progressive", "-quality", q, "-outfile", str(cj), str(ppm)], runs)
    row["cj_b"], row["cj_ssim"] = cj.stat().st_size, ssim(cj)
    return row


def print_table(rows):
    head = (f"{'photo':<26}{'MP':>6}{'input KB':>10} | {'ours s':>7}{'KB':>8}{'q':>4}{'SSIM':>8} | "
            f"{'jpegoptim lossless':^26} | {'jpegoptim --max=q':^34} | {'cjpeg -optimize -progressive -quality q':^34}")
    sub = (f"{'':<26}{'':>6}{'':>10} | {'':>7}{'':>8}{'':>4}{'':>8} | "
           f"{'s':>6}{'KB':>8}{'t×':>6}{'B×':>6} | {'s':>6}{'KB':>8}{'SSIM':>8}{'t×':>6}{'B×':>6} | "
           f"{'s':>6}{'KB':>8}{'SSIM':>8}{'t×':>6}{'B×':>6}")
    print(head)
    print(sub)
    print("-" * len(sub))

    def line(r, label):
        kb = lambda b: f"{b / 1024:8.0f}"
        ratio = lambda a, b: f"{a / b:6.2f}" if b else f"{'-':>6}"
        ssim = lambda v: f"{v:8.4f}" if v is not None else f"{'':>8}"
        mark = "*" if r.get("skipped") else " "
        print(f"{label:<26}{r['mp']:6.1f}{kb(r['in'])[-10:]:>10} | {r['ours_s']:7.2f}{kb(r['ours_b'])}"
              f"{r['q'] if r['q'] is not None else '':>4}{ssim(r['ours_ssim'])}{mark}| "
              f"{r['jl_s']:6.2f}{kb(r['jl_b'])}{ratio(r['ours_s'], r['jl_s'])}{ratio(r['ours_b'], r['jl_b'])} | "
              f"{r['jm_s']:6.2f}{kb(r['jm_b'])}{ssim(r['jm_ssim'])}{ratio(r['ours_s'], r['jm_s'])}"
              f"{ratio(r['ours_b'], r['jm_b'])} | "
              f"{r['cj_s']:6.2f}{kb(r['cj_b'])}{ssim(r['cj_ssim'])}{ratio(r['ours_s'], r['cj_s'])}"
              f"{ratio(r['ours_b'], r['cj_b'])}")

    for r in rows:
        line(r, r["name"])
    print("-" * len(sub))
    total = {k: sum(r[k] for r in rows) for k in ("mp", "in", "ours_s", "ours_b", "jl_s", "jl_b", "jm_s", "jm_b",
                                                  "cj_s", "cj_b")}
    total.update(q=None, ours_ssim=None, jm_ssim=None, cj_ssim=None)
    line(total, f"total ({len(rows)} photos)")
    print("\nt× and B×: ours / peer (time, bytes); below 1 means ours is faster or smaller.")
    print("* skipped: the candidate was not smaller, so the output holds the input's bytes.")
    print("Our bytes keep EXIF/XMP/ICC; cjpeg writes none. cjpeg time excludes decoding (it reads PPM).")


def measure_cpu(tool: Path, cjpeg: Path, name: str, photo: Path, work: Path, runs: int):
    """CPU of our search beside one mozjpeg encode and jpegoptim --max at the chosen quality,
    interleaved run by run; medians."""
    ours_out, moz_out, peer, ppm = work / "ours.jpg", work / "mozjpeg.jpg", work / "peer.jpg", work / "source.ppm"
    run(["djpeg", "-outfile", str(ppm), str(photo)])
    first = json.loads(run([str(tool), "optimize", str(photo), str(ours_out)]).stdout)
    q = str(first["quality"])
    ours, inside, moz, jo = [], [], [], []
    for _ in range(runs):
        cpu, out = cpu_run([str(tool), "optimize", str(photo), str(ours_out)])
        ours.append(cpu)
        inside.append(json.loads(out).get("cpu", float("nan")))
        moz.append(cpu_run([str(cjpeg), "-quality", q, "-outfile", str(moz_out), str(ppm)])[0])
        jo.append(cpu_run(["jpegoptim", "-q", f"--max={q}", str(peer)], lambda: shutil.copyfile(photo, peer))[0])
    med = statistics.median
    return {"name": name, "mp": first["width"] * first["height"] / 1e6, "q": first["quality"],
            "ssim": first["ssim"], "bytes": first["bytes"], "skipped": first["skipped"],
            "encodes": len(first.get("encodes", [])), "ours": med(ours), "inside": med(inside), "moz": med(moz),
            "moz_b": moz_out.stat().st_size, "jo": med(jo)}


def print_cpu_table(rows, runs):
    print(f"\nCPU seconds (user + system), median of {runs} interleaved runs; mozjpeg = cjpeg from deps/mozjpeg "
          "at our quality (its defaults, reading a PPM)")
    head = (f"{'photo':<26}{'MP':>6}{'q':>4}{'enc':>5} | {'ours':>7}{'search':>8} | {'mozjpeg':>8}{'KB':>8} | "
            f"{'jpegoptim':>10} | {'ours/mozjpeg':>13}{'ours/jpegoptim':>15}")
    print(head)
    print("-" * len(head))
    for r in rows:
        print(f"{r['name']:<26}{r['mp']:6.1f}{r['q']:4d}{r['encodes']:5d} | {r['ours']:7.2f}{r['inside']:8.2f} | "
              f"{r['moz']:8.2f}{r['moz_b'] / 1024:8.0f} | {r['jo']:10.2f} | "
              f"{r['ours'] / r['moz']:13.2f}{r['ours'] / r['jo']:15.2f}")
    print("-" * len(head))
    med = statistics.median
    print(f"{'median ratio':<54}{'':>28}{med(r['ours'] / r['moz'] for r in rows):13.2f}"
          f"{med(r['ours'] / r['jo'] for r in rows):15.2f}")
    print("ours: the whole optimize command (read, decode, search, write); search: optimize_file's own thread CPU;")
    print("enc: encodings the search made (quick and full). Target: ours/mozjpeg at most 1.5 (median).")


def record_or_compare(rows, record, compare):
    results = {r["name"]: {"quality": r["q"], "ssim": r["ssim"], "bytes": r["bytes"]} for r in rows}
    if record:
        Path(record).write_text(json.dumps(results, indent=1) + "\n")
        print(f"\nrecorded {len(results)} results in {record}")
    if compare:
        want = json.loads(Path(compare).read_text())
        differ = 0
        for name, got in results.items():
            if name not in want:
                print(f"  {name}: not in {compare}")
                continue
            if got != want[name]:
                differ += 1
                print(f"  {name}: was {want[name]}, now {got}")
        print(f"\ncompared with {compare}: {len(results) - differ} of {len(results)} photos unchanged "
              "(quality, SSIM and bytes)")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(ROOT / "build/e2e"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--corpus", default=os.path.join(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache"),
                                                     "vamoli-bench", "optimize"))
    ap.add_argument("--quick", action="store_true", help="four photos only")
    ap.add_argument("--cpu-only", action="store_true", help="only the CPU table against mozjpeg and jpegoptim")
    ap.add_argument("--tool", help="another optimize-bench binary (default: the build's)")
    ap.add_argument("--record", help="write each photo's quality, SSIM and bytes to this file")
    ap.add_argument("--compare", help="compare each photo's quality, SSIM and bytes with this file")
    args = ap.parse_args()

    tool = Path(args.tool) if args.tool else Path(args.build) / "bench/optimize/optimize-bench"
    if not tool.exists():
        sys.exit(f"{tool} not found: build first (scripts/test, or cmake --build {args.build})")
    for needed in ("jpegoptim", "cjpeg", "djpeg", "convert", "apt-get", "dpkg-deb", "make", "nasm"):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found (scripts/packages.txt lists what the benchmark needs)")

    extract = fetch_corpus(Path(args.corpus))
    cjpeg = build_mozjpeg_cjpeg(Path(args.corpus))
    with tempfile.TemporaryDirectory(prefix="vamoli-optimize-bench-") as tmp:
        work = Path(tmp)
        photos = prepare(extract, work, args.quick)
        print(f"{len(photos)} photos, median of {args.runs} runs, {os.cpu_count()} cores; jpegoptim "
              f"{run(['jpegoptim', '--version']).stdout.split()[1]}\n")
        if not args.cpu_only:
            rows = []
            for name, photo in photos:
                print(f"  {name} ...", file=sys.stderr)
                rows.append(measure(tool, name, photo, work, args.runs))
            print_table(rows)
        cpu_rows = []
        for name, photo in photos:
            print(f"  {name} (CPU) ...", file=sys.stderr)
            cpu_rows.append(measure_cpu(tool, cjpeg, name, photo, work, args.runs))
        print_cpu_table(cpu_rows, args.runs)
        record_or_compare(cpu_rows, args.record, args.compare)


if __name__ == "__main__":
    main()
