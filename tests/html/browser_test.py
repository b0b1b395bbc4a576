#!/usr/bin/env python3
"""The HTML report in a real browser.

Renders fixture documents with the tool's writer (html_render), opens each
page in headless Chromium, driven through its DevTools protocol over a pipe,
with the network off, and checks: no console error and no request, every
chart drew, the table has one row per identifier and sorts when a heading
is clicked, names holding markup show as text, the page fits a printed
page. Saves a screenshot of each page (PNG) and its print (PDF) beside it.

    browser_test.py --render HTML_RENDER --fixtures DIR --out DIR [--skip REASON]

Exits 77 (skipped) with the reason when no browser can run here: Chromium
missing (it is found as $CHROMIUM or chromium on PATH), or --skip given.
"""

import argparse
import base64
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SKIP = 77
STEP_TIMEOUT = 60.0  # seconds for any one protocol answer or page state
VIEWPORT = (1280, 800)
# A4 landscape less the page margins of the print style, in CSS pixels.
PRINT_WIDTH = round((297 - 2 * 12) / 25.4 * 96)
CLASSES = ["STD", "EDIT", "COST", "DRS", "TGS", "ADA", "PCES", "PROP"]
CHARTS = ["chart-runs", "chart-cpu", "chart-units", "chart-months", "chart-abnormal"]
LARGE_COUNT = 200
LARGEST = 20  # identifiers with a bar of their own
# The widths a page must fit its table at: a desktop window and a phone.
WIDTHS = (1400, 420)
# The longest named bar of a chart of identifiers spans at least this part
# of the canvas: no bar on the same scale dwarfs the named ones.
LONGEST_BAR = 0.4
BAR_CHARTS = ["chart-runs", "chart-cpu", "chart-units"]


class Failure(Exception):
    pass


class Browser:
    """Chromium with its DevTools protocol on file descriptors 3 and 4."""

    def __init__(self, executable, profile):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [
            executable, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + str(profile), "--remote-debugging-pipe",
            # Nothing reaches a network: no name resolves, no proxy answers.
            "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9",
            "--disable-extensions", "--disable-default-apps", "--mute-audio",
            "--hide-scrollbars", "--force-device-scale-factor=1", "--disable-dev-shm-usage",
            "about:blank",
        ]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to start as root otherwise

        def child_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self._log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=self._log, preexec_fn=child_fds,
                                        pass_fds=(3, 4))  # kept after child_fds
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._answers = {}
        self._events = queue.Queue()
        self._lock = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self._from_browser, 65536)
            if not chunk:
                break
            pending += chunk
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                m = json.loads(message)
                if "id" in m:
                    with self._lock:
                        self._answers[m["id"]] = m
                        self._lock.notify_all()
                else:
                    self._events.put(m)
        with self._lock:
            self._answers[None] = None  # the browser has gone
            self._lock.notify_all()

    def log(self):
        self._log.seek(0)
        return self._log.read().decode("utf-8", "replace")[-4000:]

    def send(self, method, params=None, session=None):
        self._next_id += 1
        number = self._next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + STEP_TIMEOUT
        with self._lock:
            while number not in self._answers:
                if None in self._answers:
                    raise Failure("Chromium ended during %s:\n%s" % (method, self.log()))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure("no answer to %s in %d s" % (method, STEP_TIMEOUT))
                self._lock.wait(left)
            answer = self._answers.pop(number)
        if "error" in answer:
            raise Failure("%s: %s" % (method, answer["error"]))
        return answer.get("result", {})

    def events(self):
        out = []
        while True:
            try:
                out.append(self._events.get_nowait())
            except queue.Empty:
                return out

    def close(self):
        try:
            self.send("Browser.close")
        except Failure:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        self._reader.join(timeout=5)
        os.close(self._from_browser)


class Page:
    """One tab, with what it logged and requested."""

    def __init__(self, browser, path):
        self.browser = browser
        self.url = path.resolve().as_uri()
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send("Target.attachToTarget",
                                    {"targetId": target, "flatten": True})["sessionId"]
        self.errors = []
        self.requests = []
        for method in ("Page.enable", "Runtime.enable", "Log.enable", "Network.enable"):
            self.call(method)
        self.call("Network.emulateNetworkConditions",
                  {"offline": True, "latency": 0, "downloadThroughput": -1,
                   "uploadThroughput": -1})
        self.viewport(*VIEWPORT)
        self.call("Page.navigate", {"url": self.url})
        self.wait_for("location.href === %s && document.documentElement?.dataset.ready === 'true'"
                      % json.dumps(self.url), "the page's script")

    def call(self, method, params=None):
        result = self.browser.send(method, params, self.session)
        self._note(self.browser.events())
        return result

    def _note(self, events):
        for e in events:
            if e.get("sessionId") != self.session:
                continue
            method, p = e["method"], e.get("params", {})
            if method == "Runtime.exceptionThrown":
                d = p["exceptionDetails"]
                self.errors.append("exception: %s %s" % (
                    d.get("text"), d.get("exception", {}).get("description", "")))
            elif method == "Runtime.consoleAPICalled" and p["type"] in ("error", "assert"):
                self.errors.append("console.%s: %s" % (
                    p["type"], " ".join(str(a.get("value", a.get("description")))
                                        for a in p["args"])))
            elif method == "Log.entryAdded" and p["entry"]["level"] == "error":
                self.errors.append("log: %s %s" % (p["entry"]["text"], p["entry"].get("url", "")))
            elif method == "Network.requestWillBeSent":
                url = p["request"]["url"]
                if url != self.url:
                    self.requests.append(url)

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                           "awaitPromise": True})
        if "exceptionDetails" in r:
            raise Failure("evaluating %s: %s" % (expression[:60], r["exceptionDetails"]))
        return r["result"].get("value")

    def wait_for(self, condition, what):
        deadline = time.monotonic() + STEP_TIMEOUT
        while not self.evaluate("Boolean(%s)" % condition):
            if self.errors:
                raise Failure("waiting for %s: %s" % (what, "; ".join(self.errors)))
            if time.monotonic() > deadline:
                raise Failure("%s did not finish in %d s" % (what, STEP_TIMEOUT))
            time.sleep(0.05)

    def viewport(self, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def click(self, selector):
        """A real mouse click at the middle of the element."""
        rect = self.evaluate(
            "(() => { const e = document.querySelector(%s); e.scrollIntoView({block: 'center'});"
            " const r = e.getBoundingClientRect();"
            " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()"
            % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": rect["x"], "y": rect["y"],
                                                   "button": "left", "clickCount": 1})

    def settle(self):
        """Until Chart.js has redrawn after a change of the layout: it
        redraws on the next animation frames."""
        for _ in range(3):
            self.evaluate("new Promise(r => requestAnimationFrame(() => setTimeout(r, 20)))")

    def screenshot(self, path, full=False, width=VIEWPORT[0]):
        """The viewport, or with `full` the whole page: the viewport made as
        tall as the page (capturing beyond the viewport leaves the canvases
        blank)."""
        if full:
            self.viewport(width, VIEWPORT[1])
            self.settle()
            height = self.evaluate("document.documentElement.scrollHeight")
            self.viewport(width, height)
            self.settle()
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        path.write_bytes(base64.b64decode(data))
        if full:
            self.viewport(*VIEWPORT)
            self.settle()

    def print_pdf(self, path):
        data = self.call("Page.printToPDF", {"landscape": True, "paperWidth": 11.69,
                                             "paperHeight": 8.27, "preferCSSPageSize": True,
                                             "printBackground": True})["data"]
        path.write_bytes(base64.b64decode(data))


# Runs in the page: what each chart drew. A canvas counts as drawn when it
# has painted pixels and pixels of its first data set's colour (axes and
# labels alone have neither that colour nor, for an empty chart, the bars).
CHART_STATE = """
(() => {
  const near = (a, b) => Math.abs(a - b) <= 8;
  return %s.map(id => {
    const canvas = document.getElementById(id);
    const chart = Chart.getChart(canvas);
    const set = chart.data.datasets[0] || {};
    let colour = chart.config.type === 'line' ? set.borderColor : set.backgroundColor;
    // Of bars in several colours, the largest bar's.
    const values = (set.data || []).map(Number);
    if (Array.isArray(colour)) colour = colour[Math.max(0, values.indexOf(Math.max(...values)))];
    const rgb = [1, 3, 5].map(i => parseInt(String(colour).substr(i, 2), 16));
    const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let painted = 0, coloured = 0;
    for (let i = 0; i < px.length; i += 4) {
      if (px[i + 3] === 0) continue;
      ++painted;
      if (px[i + 3] > 200 && near(px[i], rgb[0]) && near(px[i + 1], rgb[1]) &&
          near(px[i + 2], rgb[2])) ++coloured;
    }
    return {id, width: canvas.width, height: canvas.height, painted, coloured,
            labels: chart.data.labels.length, sets: chart.data.datasets.length};
  });
})()
""" % json.dumps(CHARTS)

TABLE_COLUMN = """
[...document.querySelectorAll('#matrix tbody tr')].map(tr => tr.cells[%d].textContent)
"""


def headings(page):
    return page.evaluate("[...document.querySelectorAll('#matrix thead tr:last-child th')]"
                         ".map(th => th.textContent)")


def column_of(page, label):
    names = headings(page)
    if label not in names:
        raise Failure("no column %r among %r" % (label, names))
    return names.index(label)


def names_in_table(page):
    return page.evaluate(TABLE_COLUMN % 1)


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_charts(page, coloured):
    for c in page.evaluate(CHART_STATE):
        check(c["width"] > 0 and c["height"] > 0, "%s has no size: %r" % (c["id"], c))
        check(c["painted"] > 0, "%s is blank: %r" % (c["id"], c))
        if coloured:
            check(c["coloured"] > 20, "%s drew no data: %r" % (c["id"], c))


def check_sorting(page, document):
    """Clicks on headings sort the rows: numbers as numbers, both ways."""
    ids = document["identifiers"]
    by_position = [i["name"] for i in sorted(ids, key=lambda i: i["position"])]
    runs = column_of(page, "Runs")
    selector = "#matrix thead tr:last-child th:nth-child(%d) button" % (runs + 1)
    page.click(selector)
    expected = [i["name"] for i in sorted(ids, key=lambda i: (i["matrix"]["run_count"],
                                                              i["position"]))]
    check(names_in_table(page) == expected, "not sorted by runs, ascending")
    check(page.evaluate("document.querySelector(%s).parentElement.getAttribute('aria-sort')"
                        % json.dumps(selector)) == "ascending", "aria-sort not set")
    page.click(selector)
    expected = [i["name"] for i in sorted(ids, key=lambda i: (-i["matrix"]["run_count"],
                                                              i["position"]))]
    check(names_in_table(page) == expected, "not sorted by runs, descending")
    # Positions sort as numbers (1, 2, ... 10, not 1, 10, 100).
    page.click("#matrix thead tr:last-child th:nth-child(1) button")
    check(names_in_table(page) == by_position, "not sorted by position as numbers")
    cpu = column_of(page, "CPU\nseconds")
    page.click("#matrix thead tr:last-child th:nth-child(%d) button" % (cpu + 1))
    expected = [i["name"] for i in sorted(ids, key=lambda i: (i["matrix"]["sp_cpu_seconds_total"],
                                                              i["position"]))]
    check(names_in_table(page) == expected, "not sorted by CPU seconds")


def check_print(page, out, charted=True):
    """The print style: nothing wider than a landscape A4 page, no dark
    backgrounds, the charts still drawn."""
    page.call("Emulation.setEmulatedMedia", {"media": "print"})
    page.viewport(PRINT_WIDTH, 700)
    page.settle()
    widths = page.evaluate(
        "({page: document.documentElement.scrollWidth,"
        " table: document.getElementById('matrix').getBoundingClientRect().right,"
        " charts: Math.max(0, ...[...document.querySelectorAll('canvas')]"
        "   .map(c => c.getBoundingClientRect().right))})")
    check(widths["page"] <= PRINT_WIDTH and widths["table"] <= PRINT_WIDTH + 0.5
          and widths["charts"] <= PRINT_WIDTH + 0.5,
          "wider than the printed page (%d px): %r" % (PRINT_WIDTH, widths))
    dark = page.evaluate(
        "[...document.querySelectorAll('*')].filter(e => {"
        " const m = getComputedStyle(e).backgroundColor.match(/[\\d.]+/g);"
        " if (!m || (m.length > 3 && Number(m[3]) === 0)) return false;"
        " return 0.299 * m[0] + 0.587 * m[1] + 0.114 * m[2] < 160; }).map(e => e.tagName)")
    check(not dark, "dark backgrounds in print: %r" % dark)
    if charted:
        check_charts(page, coloured=False)
    page.print_pdf(out)
    page.call("Emulation.setEmulatedMedia", {"media": ""})
    page.viewport(*VIEWPORT)


# Runs in the page: the bars of each chart of identifiers, as Chart.js laid
# them out (x from the base of the bar to its end), and the canvas's width.
BAR_LAYOUT = """
%s.map(id => {
  const chart = Chart.getChart(document.getElementById(id));
  const ends = chart.data.labels.map((label, i) => Math.max(...chart.data.datasets.map(
      (d, k) => chart.getDatasetMeta(k).data[i]).map(b => b.x)));
  return {id, labels: chart.data.labels, width: chart.width, base: chart.scales.x.left,
          ends};
})
""" % json.dumps(BAR_CHARTS)

# Runs in the page: where the table stands in the page and its box, and
# every cell whose text is cut.
TABLE_LAYOUT = """
(() => {
  const box = document.querySelector('.table-box');
  box.scrollLeft = box.scrollWidth;
  const last = document.querySelector('#matrix thead tr:last-child th:last-child')
      .getBoundingClientRect();
  const edge = box.getBoundingClientRect();
  const cut = [...document.querySelectorAll('#matrix td, #matrix th')]
      .filter(c => c.scrollWidth > c.clientWidth).map(c => c.textContent);
  const out = {page: document.documentElement.scrollWidth, view: window.innerWidth,
               box: [box.scrollWidth, box.clientWidth], last_right: last.right,
               box_right: edge.right, cut};
  box.scrollLeft = 0;
  return out;
})()
"""


def check_widths(page, name, out_dir, bars):
    """At each of WIDTHS: the page no wider than the window, no cell cut,
    the table's last column in view (scrolled to) within its box, the whole
    table without scrolling at the wide one; with `bars`, the longest named
    bar of each chart spans LONGEST_BAR of it. Saves a screenshot at each."""
    for width in WIDTHS:
        page.viewport(width, VIEWPORT[1])
        page.settle()
        t = page.evaluate(TABLE_LAYOUT)
        check(t["page"] <= t["view"], "at %d px the page is %d px wide" % (width, t["page"]))
        check(not t["cut"], "at %d px cells cut: %r" % (width, t["cut"]))
        check(t["last_right"] <= t["box_right"] + 0.5,
              "at %d px the last column ends at %.1f, past its box at %.1f"
              % (width, t["last_right"], t["box_right"]))
        if width >= 1400:
            check(t["box"][0] <= t["box"][1], "at %d px the table needs %d px of %d"
                  % (width, t["box"][0], t["box"][1]))
        if bars:
            for c in page.evaluate(BAR_LAYOUT):
                check(not any(str(l).startswith("the other") for l in c["labels"]),
                      "%s: the rest drawn as a bar" % c["id"])
                longest = max(c["ends"]) - c["base"]
                check(longest >= LONGEST_BAR * c["width"],
                      "at %d px the longest bar of %s is %.0f px of %d"
                      % (width, c["id"], longest, c["width"]))
        page.screenshot(out_dir / ("%s-%d.png" % (name, width)), full=True, width=width)
    page.viewport(*VIEWPORT)
    page.settle()


def check_page(browser, html, document, out_dir, name, coloured=True, fits_screen=True,
               charted=True):
    page = Page(browser, html)
    ids = document["identifiers"]
    rows = page.evaluate("document.querySelectorAll('#matrix tbody tr').length")
    check(rows == len(ids), "%d table rows for %d identifiers" % (rows, len(ids)))
    check(page.evaluate("document.querySelectorAll('#matrix tfoot tr').length") == 1,
          "no totals row")
    check(names_in_table(page) == [i["name"] for i in ids], "rows not in report order")
    if charted:
        check_charts(page, coloured)
    cut = page.evaluate("[...document.querySelectorAll('#matrix td, #matrix th')]"
                        ".filter(c => c.scrollWidth > c.clientWidth).map(c => c.textContent)")
    check(not cut, "cells cut: %r" % cut)
    if fits_screen:
        box = page.evaluate("(b => [b.scrollWidth, b.clientWidth])"
                            "(document.querySelector('.table-box'))")
        check(box[0] <= box[1], "the table needs %d px of %d" % tuple(box))
    page.screenshot(out_dir / (name + ".png"))
    page.screenshot(out_dir / (name + "-full.png"), full=True)
    yield page
    if len(ids) > 1:
        check_sorting(page, document)
    check_print(page, out_dir / (name + ".pdf"), charted)
    check(not page.errors and not page.requests, "console errors: %r; requests: %r"
          % (page.errors, page.requests))


def run_checks(page_checks):
    """Runs a check_page generator to its end: its own checks, then those
    of the caller between the two halves."""
    failures = []
    for name, gen, extra in page_checks:
        try:
            page = next(gen)
            if extra:
                extra(page)
            for _ in gen:
                pass
            print("ok: %s" % name)
        except Failure as e:
            failures.append("%s: %s" % (name, e))
            print("FAILED: %s: %s" % (name, e))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    parser.add_argument("--fixtures", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--skip")
    a = parser.parse_args()
    if a.skip:
        print("skipped: " + a.skip)
        return SKIP
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not chromium:
        print("skipped: no browser: chromium is not on PATH and $CHROMIUM is not set "
              "(scripts/test.sh installs Debian's chromium)")
        return SKIP
    a.out.mkdir(parents=True, exist_ok=True)

    def render(name, *args):
        html = a.out / (name + ".html")
        subprocess.run([a.render, *map(str, args), str(html)], check=True)
        return html

    documents = {n: json.loads((a.fixtures / (n + ".json")).read_text("utf-8"))
                 for n in ("sample", "tricky", "empty")}
    pages = {n: render(n, a.fixtures / (n + ".json")) for n in documents}
    documents["month"] = one_month(documents["sample"], "2024-03")
    month_json = a.out / "month.json"
    month_json.write_text(json.dumps(documents["month"]), "utf-8")
    pages["month"] = render("month", month_json)
    pages["large"] = render("large", "--large", LARGE_COUNT)
    size = pages["large"].stat().st_size
    if size >= 2 << 20:
        print("FAILED: the page of %d identifiers has %d bytes" % (LARGE_COUNT, size))
        return 1

    with tempfile.TemporaryDirectory(prefix="zacc-html-browser-") as profile:
        browser = Browser(chromium, profile)
        try:
            large = {"identifiers": json.loads(browser_data(pages["large"]))["identifiers"]}
            failures = run_checks([
                ("sample", check_page(browser, pages["sample"], documents["sample"], a.out,
                                      "sample"),
                 lambda p: (check_sample(p), check_widths(p, "sample", a.out, bars=True))),
                ("tricky", check_page(browser, pages["tricky"], documents["tricky"], a.out,
                                      "tricky", fits_screen=False), lambda p: check_tricky(p, documents["tricky"])),
                ("empty", check_page(browser, pages["empty"], documents["empty"], a.out,
                                     "empty", charted=False),
                 lambda p: (check_empty(p), check_widths(p, "empty", a.out, bars=False))),
                ("month", check_page(browser, pages["month"], documents["month"], a.out,
                                     "month"), check_month),
                ("large", check_page(browser, pages["large"], large, a.out, "large"),
                 lambda p: (check_large(p), check_widths(p, "large", a.out, bars=True))),
            ])
        finally:
            browser.close()
    print("screenshots and prints in %s" % a.out)
    return 1 if failures else 0


def browser_data(html):
    """The data element of a page, as the page's script reads it."""
    text = html.read_text("utf-8")
    start = text.index('id="report-data">') + len('id="report-data">')
    return text[start:text.index("</script>", start)]


def one_month(document, month):
    """`document` as if its report period were the one month: its months
    only (the matrix stays; the page draws the months from the months)."""
    d = json.loads(json.dumps(document))
    d["parameters"]["report_period"] = {"from": month + "-01", "to": month + "-31"}
    d["parameters"]["id_kind_name"] = "project-name"
    d["header"]["site"] = ""
    for owner in d["identifiers"] + [d["totals"]]:
        owner["months"] = [m for m in owner["months"] if m["month"] == month]
    return d


def check_month(page):
    """One month: a point in the middle of the axis, not at its left edge;
    a title in words; no site, no dash for it."""
    check(page.evaluate("document.title") == "Run analysis by project name",
          "title %r" % page.evaluate("document.title"))
    terms = page.evaluate("[...document.querySelectorAll('#facts dt')].map(d => d.textContent)")
    check("Site:" not in terms, "a site shown: %r" % terms)
    points = page.evaluate(
        "(() => { const c = Chart.getChart(document.getElementById('chart-months'));"
        " return {labels: c.data.labels, left: c.chartArea.left, right: c.chartArea.right,"
        " x: c.getDatasetMeta(0).data.map(p => p.x)}; })()")
    check(points["labels"] == ["2024-03"], "months: %r" % points["labels"])
    middle = (points["left"] + points["right"]) / 2
    check(abs(points["x"][0] - middle) < 0.1 * (points["right"] - points["left"]),
          "the month's point at %.0f, the axis from %.0f to %.0f"
          % (points["x"][0], points["left"], points["right"]))


def check_sample(page):
    facts = page.evaluate("Object.fromEntries([...document.querySelectorAll('#facts div')]"
                          ".map(d => [d.children[0].textContent, d.children[1].textContent]))")
    check(facts.get("Site:") == "EXAMPLE", "site: %r" % facts)
    check(facts.get("File period:") == "2024-01-04 to 2024-12-29", "file period: %r" % facts)
    check(facts.get("Report period:") == "the whole file", "report period: %r" % facts)
    total = page.evaluate("[...document.querySelector('#matrix tfoot tr').cells]"
                          ".map(c => c.textContent)")
    check(total[-4:] == ["18,262.71", "51,830.56", "57", "2"], "totals row: %r" % total)
    note = page.evaluate("document.getElementById('totals-note').textContent")
    check("the sum of the rows, 18,262.71" in note and "TOTAL VFRU at the end of the summary "
          "report, 18,262.71" in note and "every type" in note, "totals note: %r" % note)
    check(page.evaluate("document.title") == "Run analysis by account \u2014 EXAMPLE",
          "title %r" % page.evaluate("document.title"))
    months = page.evaluate("Chart.getChart(document.getElementById('chart-months')).data")
    check(len(months["labels"]) == 12 and months["labels"][0] == "2024-01",
          "months: %r" % months["labels"])
    check(sum(months["datasets"][0]["data"]) == 57, "runs per month: %r" % months["datasets"][0])
    # The total on an axis of its own, beside the identifiers'.
    check(months["datasets"][0]["yAxisID"] == "total" and
          all(d["yAxisID"] == "y" for d in months["datasets"][1:]),
          "axes of the months: %r" % [d.get("yAxisID") for d in months["datasets"]])
    # The share axis follows the largest share (1 of 12 runs, 8.3%).
    axis = page.evaluate("Chart.getChart(document.getElementById('chart-abnormal')).scales.x.max")
    check(8.3 <= axis <= 12, "the share axis ends at %r%%" % axis)
    cpu = page.evaluate("Chart.getChart(document.getElementById('chart-cpu')).options"
                        ".scales.x.title.text")
    check(cpu == "CPU hours", "the CPU axis is titled %r" % cpu)


def check_tricky(page, document):
    names = [i["name"] for i in document["identifiers"]]
    check(names_in_table(page) == names, "names not shown as text: %r" % names_in_table(page))
    site = page.evaluate("document.querySelector('#facts dd').textContent")
    check(site == document["header"]["site"], "site shown as %r" % site)
    check(page.evaluate("document.querySelectorAll('b').length") == 0,
          "markup from the data became elements")
    check(page.evaluate("document.title") != "x", "a name ran as a script")
    check(page.evaluate("document.querySelectorAll('script').length") == 3, "extra scripts")
    note = page.evaluate("document.getElementById('input-note').textContent")
    check("123,456" in note and "closing marker <> 4 & 8" in note, "damage note: %r" % note)
    cpu = page.evaluate(TABLE_COLUMN % column_of(page, "CPU\nseconds"))
    check(cpu[0] == "123,456,789,012.50", "CPU seconds shown as %r" % cpu[0])
    note = page.evaluate("document.getElementById('totals-note').textContent")
    check("the sum of the rows, 987,654,331.75" in note and "summary report, 331.50" in note
          and "leaves out 2 resource types with 987,654,000.25 units" in note,
          "totals note: %r" % note)


def check_empty(page):
    """No runs: a notice instead of the charts."""
    note = page.evaluate("(e => e.hidden ? null : e.textContent)"
                         "(document.getElementById('empty-note'))")
    check(note == "No run in the report: there is nothing to chart.", "empty notice: %r" % note)
    check(page.evaluate("document.getElementById('charts').offsetParent === null"),
          "the charts are shown")
    check(page.evaluate("[...document.querySelectorAll('canvas')]"
                        ".every(c => Chart.getChart(c) === undefined)"), "charts drawn")
    note = page.evaluate("document.getElementById('input-note').textContent")
    check("byte 4,096" in note and "still being written" in note, "input note: %r" % note)


def check_large(page):
    runs = page.evaluate("Chart.getChart(document.getElementById('chart-runs')).data")
    check(len(runs["labels"]) == LARGEST, "%d bars" % len(runs["labels"]))
    rest = page.evaluate("[...document.querySelectorAll('aside.rest')]"
                         ".map(a => a.hidden ? null : a.textContent)")
    check(len(rest) == 3 and all(r and r.startswith("The other %d identifiers"
                                                    % (LARGE_COUNT - LARGEST)) for r in rest),
          "the rest beside the charts: %r" % rest)
    months = page.evaluate("Chart.getChart(document.getElementById('chart-months')).data")
    check(len(months["datasets"]) == 6, "%d lines per month" % len(months["datasets"]))


if __name__ == "__main__":
    sys.exit(main())
