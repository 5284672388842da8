#!/usr/bin/env python3
"""Time and peak memory of the local previews on 24-megapixel pictures.

Generates a 6000x4000 camera-RAW file (DNG) and a 6000x4000 JPEG, then runs, through
vamoli-invoke, read_raw_thumb_data_url and read_image_data_url on each, beside `dcraw_emu -h`
(libraw-bin) on the same RAW in the same run. Prints the median wall time and peak resident
memory of each process over several runs, and the time ratio against dcraw_emu -h.

usage: bench/image_previews.py [BUILD_DIR] [--runs N]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_once(argv, cwd):
    """Wall seconds and peak RSS (MiB) of one child process; fails loudly on a bad exit."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        proc = subprocess.Popen(argv, stdout=sink, stderr=subprocess.PIPE, cwd=cwd)
        _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(argv)} exited {code}: {err.strip()}")
    return elapsed, usage.ru_maxrss / 1024.0


def measure(argv, runs, cwd):
    samples = [run_once(argv, cwd) for _ in range(runs)]
    return statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "e2e"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    invoke = os.path.join(args.build, "vamoli-invoke")
    fixture = os.path.join(args.build, "vamoli-image-fixture")
    for tool in (invoke, fixture):
        if not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool}: build first (scripts/test)")
    dcraw = shutil.which("dcraw_emu")
    if dcraw is None:
        sys.exit("dcraw_emu not found (package libraw-bin)")

    with tempfile.TemporaryDirectory(prefix="vamoli-bench-") as work:
        raw = os.path.join(work, "IMG_24MP.dng")
        jpeg = os.path.join(work, "IMG_24MP.jpg")
        subprocess.run([fixture, "dng", raw, "6000", "4000"], check=True)
        subprocess.run([fixture, "jpeg", jpeg, "6000", "4000"], check=True)
        print(f"24 MP RAW (DNG) {os.path.getsize(raw) / 2**20:.1f} MiB, "
              f"24 MP JPEG {os.path.getsize(jpeg) / 2**20:.1f} MiB, {os.cpu_count()} CPUs, "
              f"median of {args.runs} runs")

        def command(name, path):
            return [invoke, name, json.dumps({"path": path})]

        cases = [
            ("dcraw_emu -h (RAW, half size, PPM)", [dcraw, "-h", "-Z", os.path.join(work, "out.ppm"), raw]),
            ("read_raw_thumb_data_url RAW (512 px)", command("read_raw_thumb_data_url", raw)),
            ("read_image_data_url RAW (full, q92)", command("read_image_data_url", raw)),
            ("read_raw_thumb_data_url JPEG (512 px)", command("read_raw_thumb_data_url", jpeg)),
            ("read_image_data_url JPEG (bytes)", command("read_image_data_url", jpeg)),
        ]
        results = [(label, *measure(argv, args.runs, work)) for label, argv in cases]

    reference = results[0][1]
    print(f"{'case':40} {'time s':>8} {'peak MiB':>9} {'x dcraw_emu -h':>15}")
    for label, seconds, rss in results:
        print(f"{label:40} {seconds:8.3f} {rss:9.1f} {seconds / reference:15.2f}")


if __name__ == "__main__":
    main()
