#!/usr/bin/env python3
"""The statements in their three forms, read back by real readers: the CSV
by Python's csv, the JSON against its schema, the HTML page in headless
Chromium (printed, one account to a page). Every total equals the sum of
its lines, to the hundredth, and the three forms hold the same figures.

    statement_check.py --render STATEMENT_RENDER --schema FILE --out DIR

Exits 77 when no browser can run here (the CSV and JSON are checked first).
"""

import argparse
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from decimal import Decimal
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "html"))
import browser_test  # noqa: E402  (its Browser and Page drive Chromium)

SKIP = 77
PARTS = ["it_cpu_charge", "sp_cpu_charge", "resource_units_charge"]
JSON_PARTS = ["input_translator", "simulation_program", "resource_units"]


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def money(v):
    return Decimal(str(v))


def check_csv(path, holder="account"):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    by_account = {}
    for r in rows:
        by_account.setdefault(r[holder], []).append(r)
    for account, rs in by_account.items():
        users = [r for r in rs if r["scope"] == "user"]
        totals = [r for r in rs if r["scope"] == "total"]
        check(len(totals) == 1 and rs[-1] is totals[0], "%s: one total row, last" % account)
        for r in rs:
            check(sum(money(r[p]) for p in PARTS) == money(r["charge"]),
                  "%s %s: the parts do not add up" % (account, r["user"]))
            check(re.fullmatch(r"-?\d+\.\d\d", r["charge"]), "amount %r" % r["charge"])
        for k in PARTS + ["charge"]:
            check(sum(money(r[k]) for r in users) == money(totals[0][k]),
                  "%s: %s of the users do not add up to the total" % (account, k))
        check(sum(int(r["runs"]) for r in users) == int(totals[0]["runs"]), account + " runs")
    return by_account


def check_json(path, schema_path, by_account, holder="account"):
    import jsonschema
    doc = json.loads(Path(path).read_text("utf-8"))
    jsonschema.validate(doc, json.loads(Path(schema_path).read_text("utf-8")))
    check([s[holder] for s in doc["statements"]] == list(by_account), "holders differ")
    for s in doc["statements"]:
        rows = [r for r in by_account[s[holder]] if r["scope"] == "user"]
        check([l["user"] for l in s["lines"]] == [r["user"] for r in rows], "users differ")
        for l, r in zip(s["lines"], rows):
            for part, column in zip(JSON_PARTS, PARTS):
                check(money(l["charge"][part]) == money(r[column]), "%s: %s" % (l["user"], part))
        for key in JSON_PARTS + ["total"]:
            check(sum(money(l["charge"][key]) for l in s["lines"]) == money(s["total"]["charge"][key]),
                  "%s: %s does not add up" % (s[holder], key))
    return doc


def check_html(html, doc, out_dir):
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not chromium:
        print("skipped: no browser: chromium is not on PATH and $CHROMIUM is not set")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="zacc-statement-browser-") as profile:
        browser = browser_test.Browser(chromium, profile)
        try:
            page = browser_test.Page(browser, html)
            sections = page.evaluate(
                "[...document.querySelectorAll('section.statement')].map(s => ({"
                " title: s.querySelector('h1').textContent,"
                " users: [...s.querySelectorAll('tbody tr')].map(r => r.cells[0].textContent),"
                " total: [...s.querySelector('tfoot tr').cells].map(c => c.textContent),"
                " breaks: getComputedStyle(s).breakAfter}))")
            check(len(sections) == len(doc["statements"]), "%d sections" % len(sections))
            for sec, st in zip(sections, doc["statements"]):
                check(sec["title"] == "Statement for account " + st["account"],
                      "title %r" % sec["title"])
                check(sec["users"] == [l["user"] for l in st["lines"]], "users %r" % sec["users"])
                check(money(sec["total"][-1]) == money(st["total"]["charge"]["total"]),
                      "total %r" % sec["total"])
            check(page.evaluate("document.querySelectorAll('b, i, script').length") == 0,
                  "markup from the names became elements")
            page.call("Emulation.setEmulatedMedia", {"media": "print"})
            breaks = page.evaluate("[...document.querySelectorAll('section.statement')]"
                                   ".map(s => getComputedStyle(s).breakAfter)")
            check(breaks[:-1] == ["page"] * (len(breaks) - 1), "page breaks %r" % breaks)
            pdf = out_dir / "statements.pdf"
            page.print_pdf(pdf)
            pages = len(re.findall(rb"/Type\s*/Page\b(?!s)", pdf.read_bytes()))
            check(pages == len(doc["statements"]), "%d printed pages for %d accounts"
                  % (pages, len(doc["statements"])))
            check(not page.errors and not page.requests, "errors %r, requests %r"
                  % (page.errors, page.requests))
        except browser_test.Failure as e:
            fail(str(e))
        finally:
            browser.close()
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--out", required=True, type=Path)
    a = parser.parse_args()
    a.out.mkdir(parents=True, exist_ok=True)
    subprocess.run([a.render, str(a.out)], check=True)
    by_account = check_csv(a.out / "statements.csv")
    doc = check_json(a.out / "statements.json", a.schema, by_account)
    # The same statements of projects: the holder under its own name.
    by_project = check_csv(a.out / "statements-project.csv", "project")
    check_json(a.out / "statements-project.json", a.schema, by_project, "project")
    status = check_html(a.out / "statements.html", doc, a.out)
    if status == 0:
        print("ok: statements in CSV, JSON and HTML")
    return status


if __name__ == "__main__":
    sys.exit(main())
