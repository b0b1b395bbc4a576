#!/usr/bin/env python3
"""How long an HTML report takes to open in headless Chromium, and its size;
with --shots, a screenshot of the page at each width: the whole page, or
with --height its top so many pixels.

    bench/html_page_open.py PAGE.html [--runs 5] [--shots DIR [--height PX]] [--name NAME]

The open time is the page's own clock (its performance mark
zacc-report-drawn, from the start of the navigation) at the moment its
script has drawn the table and every chart, in a fresh tab each run: the median and the slowest of the runs.
Chromium is $CHROMIUM or chromium on PATH.
"""

import argparse
import base64
import os
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "html"))
import browser_test  # noqa: E402  (the test's driver of Chromium)

WIDTHS = (1400, 420)


def shoot(page, path, width, height):
    """The page at `width`, laid out whole (capturing beyond the viewport
    leaves the canvases blank), cut to its top `height` pixels."""
    page.viewport(width, browser_test.VIEWPORT[1])
    page.settle()
    full = page.evaluate("document.documentElement.scrollHeight")
    page.viewport(width, full)
    page.settle()
    clip = {"x": 0, "y": 0, "width": width, "height": min(full, height or full), "scale": 1}
    data = page.call("Page.captureScreenshot", {"format": "png", "clip": clip})["data"]
    path.write_bytes(base64.b64decode(data))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page", type=Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--shots", type=Path)
    parser.add_argument("--height", type=int)
    parser.add_argument("--name", default="html-report")
    a = parser.parse_args()
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not chromium:
        print("no browser: chromium is not on PATH and $CHROMIUM is not set")
        return 1
    size = a.page.stat().st_size
    with tempfile.TemporaryDirectory(prefix="zacc-html-bench-") as profile:
        browser = browser_test.Browser(chromium, profile)
        try:
            times = []
            for _ in range(a.runs):
                page = browser_test.Page(browser, a.page)
                times.append(page.evaluate(
                    "performance.getEntriesByName('zacc-report-drawn')[0].startTime"))
                page.call("Page.close")
            print("%s: %d bytes (%.2f MB); opens in %.0f ms (median of %d), slowest %.0f ms"
                  % (a.page, size, size / 1e6, statistics.median(times), len(times), max(times)))
            if a.shots:
                a.shots.mkdir(parents=True, exist_ok=True)
                page = browser_test.Page(browser, a.page)
                for width in WIDTHS:
                    shot = a.shots / ("%s-%d.png" % (a.name, width))
                    shoot(page, shot, width, a.height)
                    print("saved %s" % shot)
        finally:
            browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
