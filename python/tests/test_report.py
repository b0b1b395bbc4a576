"""zacc.report writes the bytes zacc-report writes for the same options."""

import pytest

import zacc
from conftest import run_tool

CASES = [
    ("year", {}, []),
    ("site", {"by": "user", "month": "2024-05", "page_length": 40}, ["--by", "user", "--month", "2024-05",
                                                                     "--page-length", "40"]),
    ("year", {"ids": ["A0000003", "A0000001"], "reports": ["summary", "detail"], "site_id": "SITE9"},
     ["--id", "A0000003", "--id", "A0000001", "--reports", "summary,detail", "--site-id", "SITE9"]),
    ("damaged", {}, []),
]


@pytest.mark.parametrize("name, keywords, options", CASES, ids=[c[0] + str(i) for i, c in enumerate(CASES)])
def test_reports_are_the_tools_bytes(files, tmp_path, name, keywords, options):
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    r = run_tool("zacc-report", "-q", "-o", theirs, *options, files[name], check=False)
    assert r.returncode == (2 if name == "damaged" else 0), r.stderr
    if name == "damaged":
        with pytest.raises(zacc.DamagedFile):
            zacc.report(files[name], ours, **keywords)
    else:
        written = zacc.report(files[name], ours, **keywords)
        assert len(written) == len(list(theirs.iterdir()))
    names = sorted(p.name for p in theirs.iterdir())
    assert names and names == sorted(p.name for p in ours.iterdir())
    for n in names:
        assert (ours / n).read_bytes() == (theirs / n).read_bytes(), n


def test_a_report_directory_that_cannot_be_made(files, tmp_path):
    blocker = tmp_path / "a-file"
    blocker.write_text("")
    with pytest.raises(zacc.Error):
        zacc.report(files["year"], blocker / "reports")
