#!/usr/bin/env python3
"""Every test of a build has a time limit of its own, so that a test that hangs fails as "Timeout"
instead of holding the run for ever (or for ctest's own default). Reads the build's test list as ctest
gives it (the discovered GoogleTest cases included) and names each test without a limit, or with one
above the longest the build allows.

usage: testtimelimits_test.py CTEST BUILD_FOLDER LONGEST_SECONDS"""
import json
import subprocess
import sys


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    ctest, build, longest = sys.argv[1], sys.argv[2], float(sys.argv[3])
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True,
                             timeout=120)
    if listing.returncode != 0:
        print(f"ctest could not list the tests of {build}:\n{listing.stderr}")
        return 1
    tests = json.loads(listing.stdout)["tests"]
    unlimited, too_long = [], []
    for test in tests:
        limits = [float(p["value"]) for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        if not limits or limits[0] <= 0:
            unlimited.append(test["name"])
        elif limits[0] > longest:
            too_long.append(f"{test['name']} ({limits[0]:g} s)")
    for name in unlimited:
        print(f"no time limit: {name}")
    for name in too_long:
        print(f"a time limit above {longest:g} s: {name}")
    print(f"{len(tests)} tests, {len(unlimited)} without a time limit, {len(too_long)} above {longest:g} s")
    return 1 if unlimited or too_long or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
