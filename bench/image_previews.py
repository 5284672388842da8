#!/usr/bin/env python3
"""Time and peak memory of the local previews on 24-megapixel pictures.

Generates a 6000x4000 camera-RAW file (DNG) and a 6000x4000 JPEG, then runs, through
vamoli-invoke, read_raw_thumb_data_url and read_image_data_url on each, beside `dcraw_emu -h`
(libraw-bin) on the same RAW in the same run, the cases in turn in each round (ours, peer, ours,
peer...). Prints the median wall time and peak resident memory of each process over the rounds,
the time ratio against dcraw_emu -h, and the same less each tool's own start-up (vamoli-invoke
running a command that does nothing, dcraw_emu printing its usage), with the load average.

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


def run_once(argv, cwd, codes=(0,)):
    """Wall seconds and peak RSS (MiB) of one child process; fails loudly on a bad exit."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        proc = subprocess.Popen(argv, stdout=sink, stderr=subprocess.PIPE, cwd=cwd)
        _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code not in codes:
        sys.exit(f"{' '.join(argv)} exited {code}: {err.strip()}")
    return elapsed, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "e2e"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    invoke = os.path.abspath(os.path.join(args.build, "vamoli-invoke"))
    fixture = os.path.abspath(os.path.join(args.build, "vamoli-image-fixture"))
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

        # (label, argv, start-up key): the start-up of the tool that runs the case.
        cases = [
            ("dcraw_emu -h (RAW, half size, PPM)", [dcraw, "-h", "-Z", os.path.join(work, "out.ppm"), raw], "dcraw"),
            ("read_raw_thumb_data_url RAW (512 px)", command("read_raw_thumb_data_url", raw), "invoke"),
            ("read_image_data_url RAW (full, q92)", command("read_image_data_url", raw), "invoke"),
            ("read_raw_thumb_data_url JPEG (512 px)", command("read_raw_thumb_data_url", jpeg), "invoke"),
            ("read_image_data_url JPEG (bytes)", command("read_image_data_url", jpeg), "invoke"),
        ]
        # A process of each tool that does no work: what every case of it carries.
        startups = {"invoke": ([invoke, "system_info", "{}"], (0,)), "dcraw": ([dcraw], (0, 1))}
        samples = {label: [] for label, _, _ in cases}
        started = {key: [] for key in startups}
        loads = []
        for _ in range(args.runs):
            loads.append(os.getloadavg()[0])
            for key, (argv, codes) in startups.items():
                started[key].append(run_once(argv, work, codes)[0])
            for label, argv, _ in cases:
                samples[label].append(run_once(argv, work))
        loads.append(os.getloadavg()[0])

    startup = {key: statistics.median(times) for key, times in started.items()}
    results = [(label, statistics.median(s[0] for s in samples[label]), statistics.median(s[1] for s in samples[label]),
                startup[key]) for label, _, key in cases]
    print(f"load average {min(loads):.1f} to {max(loads):.1f}; start-up: vamoli-invoke {startup['invoke']:.3f} s, "
          f"dcraw_emu {startup['dcraw']:.3f} s")
    reference, reference_bare = results[0][1], results[0][1] - results[0][3]
    print(f"{'case':40} {'time s':>8} {'less start-up s':>16} {'peak MiB':>9} {'x dcraw_emu -h':>15} {'x, less start-ups':>18}")
    for label, seconds, rss, start in results:
        bare = seconds - start
        print(f"{label:40} {seconds:8.3f} {bare:16.3f} {rss:9.1f} {seconds / reference:15.2f} {bare / reference_bare:18.2f}")


if __name__ == "__main__":
    main()
