"""zacc: the figures of accounting files as pandas DataFrames.

``zacc.read`` makes one pass over accounting files, as ``zacc-report`` does
for the same options, and gives back its figures: a DataFrame per table of
``zacc-report --csv`` (the JSON document's members, flattened into columns
of the same names), the header words, the parameters of the pass and how
the input ended. ``zacc.usage`` is ``zacc-acct usage`` as a DataFrame,
``zacc.runs`` a row per run, ``zacc.report`` the legacy text reports.

Each pass runs with the GIL released, one at a time; Ctrl-C (or any signal
handler that raises) stops a pass where it is, releases what it made and
raises its exception (KeyboardInterrupt).
"""

from __future__ import annotations

import datetime as _dt
import json as _json
import os as _os
import warnings as _warnings
from dataclasses import dataclass, field
from typing import Iterable, Optional, Sequence, Tuple, Union

import numpy as _np
import pandas as _pd

from . import _zacc

__all__ = [
    "read",
    "runs",
    "usage",
    "report",
    "Figures",
    "Error",
    "UsageError",
    "InputError",
    "MissingFile",
    "NotAnAccountingFile",
    "DamagedFile",
    "ZaccWarning",
]

DateLike = Union[_dt.date, str]
Paths = Union[str, "_os.PathLike[str]", Iterable[Union[str, "_os.PathLike[str]"]]]

# The tables of a pass, by their attribute names (zacc-report's CSV tables).
_TABLES = ("identifiers", "classes", "characteristics", "resources", "months")
# Text columns that hold a date, "" for none.
_DATE_COLUMNS = ("first_run_date", "last_run_date")


class Error(Exception):
    """A pass that could not be made, in the tools' words."""


class UsageError(Error, ValueError):
    """Arguments the tools refuse (a bad period, an unknown kind, ...)."""


class InputError(Error, OSError):
    """An accounting file that could not be read."""


class MissingFile(InputError, FileNotFoundError):
    """An accounting file that is not there."""


class NotAnAccountingFile(InputError):
    """A file that does not begin as an accounting file; ``.path`` names it."""

    def __init__(self, message: str, path: str):
        super().__init__(message)
        self.path = path

    def __str__(self) -> str:
        return self.args[0]


class DamagedFile(InputError):
    """Damage in an accounting file: ``.path``, ``.offset`` (of the damaged
    frame, in bytes) and ``.cause``. ``.figures`` (of read), ``.runs`` (of
    runs) or ``.usage`` (of usage) holds what the records before the damage
    give, as the tools keep their reports of them."""

    def __init__(self, message: str, path: str, offset: int, cause: str, figures=None, runs=None,
                 usage=None):
        super().__init__(message)
        self.path = path
        self.offset = offset
        self.cause = cause
        self.figures = figures
        self.runs = runs
        self.usage = usage

    def __str__(self) -> str:
        return self.args[0]


class ZaccWarning(UserWarning):
    """What the tools warn of: identifiers without runs, a period with none."""


@dataclass
class Figures:
    """The figures of one pass. Every table has a row per identifier (scope
    "identifier", with its position and name) and then the totals' rows
    (scope "total")."""

    identifiers: _pd.DataFrame
    classes: _pd.DataFrame
    characteristics: _pd.DataFrame
    resources: _pd.DataFrame
    months: _pd.DataFrame
    header: dict = field(default_factory=dict)
    input: dict = field(default_factory=dict)


def _path_list(paths: Paths) -> list:
    if isinstance(paths, (str, bytes, _os.PathLike)):
        paths = [paths]
    out = [_os.fsdecode(p) for p in paths]
    if not out:
        raise UsageError("no accounting file given")
    return out


def _date_text(value: DateLike, what: str) -> str:
    if isinstance(value, _dt.datetime):
        value = value.date()
    if isinstance(value, _dt.date):
        return value.isoformat()
    if isinstance(value, str):
        return value
    raise TypeError(f"{what}: a datetime.date or a date's text, not {type(value).__name__}")


def _options(
    by: str,
    ids,
    period,
    month,
    year,
    file_period,
    name_words,
    site_id,
    jobs,
) -> list:
    args = ["--by", str(by)]
    if ids is not None:
        if isinstance(ids, str):
            ids = [ids]
        for i in ids:
            args += ["--id", str(i)]
    args += _period_options(period, month, year)
    if file_period is not None:
        first, last = file_period
        args += ["--file-period", f"{_date_text(first, 'file_period')}:{_date_text(last, 'file_period')}"]
    if name_words is not None:
        args += ["--name-words", str(int(name_words))]
    if site_id is not None:
        args += ["--site-id", str(site_id)]
    if jobs is not None:
        args += ["--jobs", str(int(jobs))]
    return args


def _raise(failure: "_zacc.Failure", paths: Sequence[str]):
    kind, message, path = failure.args
    if kind == "usage":
        raise UsageError(message) from None
    if kind == "not_accounting":
        raise NotAnAccountingFile(message, path) from None
    if kind == "input":
        if any(p != "-" and not _os.path.lexists(p) for p in paths):
            raise MissingFile(message) from None
        raise InputError(message) from None
    if kind == "memory":
        raise MemoryError(message) from None
    raise Error(message) from None


def _column(kind: str, values, missing):
    if kind == "integer":
        if missing is None:
            return values
        return _pd.arrays.IntegerArray(values, missing)
    if kind == "real":
        if missing is not None:
            values = values.copy()
            values[missing] = _np.nan
        return values
    if missing is not None:
        values = [None if m else v for v, m in zip(values, missing)]
    return _np.array(values, dtype=object)


def _frame(columns) -> _pd.DataFrame:
    data = {}
    for name, kind, values, missing in columns:
        col = _column(kind, values, missing)
        if name in _DATE_COLUMNS:
            col = _pd.to_datetime(_pd.Series(col).replace("", None), format="%Y-%m-%d")
        elif name == "month":
            col = _np.array([v if v else None for v in col], dtype=object)
        data[name] = col
    return _pd.DataFrame(data)


def _date_of(text: Optional[str]) -> Optional[_dt.date]:
    return None if text is None else _dt.date.fromisoformat(text)


def _figures(result: dict) -> Figures:
    head = _json.loads(result["head"])
    parameters = head["parameters"]
    header = dict(head["header"])
    header.update(
        id_kind=parameters["id_kind"],
        id_kind_name=parameters["id_kind_name"],
        name_words=parameters["name_words"],
        identifiers=list(parameters["identifiers"]),
        report_period=(
            _date_of(parameters["report_period"]["from"]),
            _date_of(parameters["report_period"]["to"]),
        ),
        file_period=(
            _date_of(parameters["file_period"]["first"]),
            _date_of(parameters["file_period"]["last"]),
        ),
    )
    tables = {name: _frame(result["tables"][name]) for name in _TABLES}
    return Figures(header=header, input=head["input"], **tables)


def read(
    paths: Paths,
    by: str = "account",
    ids: Optional[Union[str, Iterable[str]]] = None,
    period: Optional[Tuple[Optional[DateLike], Optional[DateLike]]] = None,
    *,
    month: Optional[Union[str, _dt.date]] = None,
    year: Optional[Union[int, str]] = None,
    file_period: Optional[Tuple[DateLike, DateLike]] = None,
    name_words: Optional[int] = None,
    site_id: Optional[str] = None,
    jobs: Optional[int] = None,
) -> Figures:
    """The figures of one pass over ``paths`` (a file, or several read as one
    in order; gzip and zstd files as they are), as ``zacc-report --no-text
    --json`` makes them for the same options.

    ``by``: the identifier kind (``--by``). ``ids``: the identifiers, else
    those that have runs. ``period``: ``(from, to)``, each a ``datetime.date``
    or a date in the tools' forms ("2024-03-01", "20240301", "3/1/2024",
    "now-7d", ...) or None for an open end; or ``month="2024-03"``, or
    ``year=2024``. ``jobs``: threads for the pass (the tool's default when
    None). Raises UsageError (a ValueError) for options the tool refuses,
    NotAnAccountingFile, MissingFile, InputError, and DamagedFile (holding the
    figures before the damage). What the tool warns of comes as ZaccWarning.
    """
    path_list = _path_list(paths)
    args = _options(by, ids, period, month, year, file_period, name_words, site_id, jobs)
    try:
        result = _zacc.read(args + ["--"] + path_list)
    except _zacc.Failure as failure:
        _raise(failure, path_list)
    for w in result["warnings"]:
        _warnings.warn(w, ZaccWarning, stacklevel=2)
    figures = _figures(result)
    if result["damage"] is not None:
        message, path, offset, cause = result["damage"]
        raise DamagedFile(message, path, offset, cause, figures)
    return figures


def _runs_frame(columns) -> _pd.DataFrame:
    data = {}
    for column in columns:
        name, kind = column[0], column[1]
        if kind == "text":
            codes, values = column[2], column[3]
            data[name] = _pd.Categorical.from_codes(codes, values)
            continue
        if kind == "texts":
            values = column[2]
            data[name] = values if isinstance(values, _np.ndarray) else _np.array(values, dtype=object)
            continue
        values = column[2]
        if values.ndim == 1:
            data[name] = values
        else:
            for k in range(values.shape[1]):
                data[f"{name}_{k + 1}"] = values[:, k]
    return _pd.DataFrame(data, copy=False)


# How runs() gives the text fields; "auto" is "category" but for the
# fields that name one run each, which hardly repeat: as categories or str
# they would cost a Python object a run, more than the rest of the frame.
_TEXT_FORMS = ("auto", "category", "bytes", "str")
_PER_RUN_TEXTS = ("time_text", "input_file_name", "run_id")


def runs(paths: Paths, *, text: str = "auto") -> _pd.DataFrame:
    """A row per run (full record) of ``paths``, read as ``read`` reads them:
    ``index`` (the record's number among all records, as ``zacc-acct dump``
    counts them), ``offset`` (of its frame), ``length`` (its bytes), then
    every field of the record in its order, as the record holds it: numbers
    in their own width (int64, float64, int16 resource usage, float32
    resource units), the array fields a column per element
    (``characteristics_1`` ... ``characteristics_40``, ``resource_usage_1``
    ...), and ``run_date`` (datetime64, NaT when the date fields name no
    day of the calendar or one past pandas' timestamps, 1677 to 2262). A
    record shorter than the layout reads as though the rest were zeros.

    Texts are four characters of each word, trailing blanks trimmed, each
    byte one character (ISO 8859-1). ``text``: "auto" (the default:
    categoricals of str for the identifiers and the other fields whose
    values repeat; numpy fixed-width bytes for ``time_text``,
    ``input_file_name`` and ``run_id``, which name one run each: a Python
    str a run would cost more than the rest of the frame), "category"
    (every text field a categorical), "str" (every one str: a Python object
    per value, several times slower), or "bytes" (every one fixed-width
    bytes, ``S8`` to ``S80``; numpy does not show their trailing NUL bytes
    either; ``frame[name].str.decode("latin-1")`` makes str of one).
    Raises as ``read`` does; DamagedFile holds the runs before the damage.
    """
    if text not in _TEXT_FORMS:
        raise UsageError(f'text: "{text}" is none of {", ".join(_TEXT_FORMS)}')
    texts = {name: "bytes" for name in _PER_RUN_TEXTS} if text == "auto" else {}
    path_list = _path_list(paths)
    try:
        result = _zacc.runs(path_list, "category" if text == "auto" else text, texts)
    except _zacc.Failure as failure:
        _raise(failure, path_list)
    frame = _runs_frame(result["columns"])
    if result["damage"] is not None:
        message, path, offset, cause = result["damage"]
        raise DamagedFile(message, path, offset, cause, runs=frame)
    return frame


# The identifier kinds as zacc-acct usage names them (--by, and its
# options that keep a kind's identifiers: --account A,B).
_KINDS = ("logon", "account", "project", "project-name", "user")


def _kind(name: str) -> str:
    return str(name).replace("_", "-")


def _period_options(period, month, year) -> list:
    args = []
    if period is not None:
        if isinstance(period, (str, _dt.date)):
            raise TypeError("period: a (from, to) pair, either end None; month= names a month")
        start, end = period
        if start is not None:
            args += ["--from", _date_text(start, "period")]
        if end is not None:
            args += ["--to", _date_text(end, "period")]
    if month is not None:
        args += ["--month", month if isinstance(month, str) else f"{month.year:04d}-{month.month:02d}"]
    if year is not None:
        args += ["--year", str(year)]
    return args


def _names(value) -> list:
    return [value] if isinstance(value, str) else [str(v) for v in value]


def _usage_options(by, per, fields, period, month, year, ids, rates, time_unit, sort, top, jobs) -> list:
    kinds = [by] if isinstance(by, str) else list(by)
    args = ["--by", ",".join(_kind(k) for k in kinds)]
    if per is not None:
        args += ["--per", str(per)]
    if fields is not None:
        args += ["-o", fields if isinstance(fields, str) else ",".join(fields)]
    args += _period_options(period, month, year)
    if ids is not None:
        if not isinstance(ids, dict):
            first = kinds[0].split(",")[0] if kinds else "account"
            ids = {first: ids}
        for kind, names in ids.items():
            kind = _kind(kind)
            if kind not in _KINDS:
                raise UsageError(f'ids: "{kind}" is no identifier kind ({", ".join(_KINDS)})')
            args += [f"--{kind}", ",".join(_names(names))]
    if rates is not None:
        args += ["--rates", _os.fsdecode(rates)]
    args += ["--time-unit", str(time_unit)]
    if sort is not None:
        args += ["--sort", str(sort)]
    if top is not None:
        args += ["--top", str(int(top))]
    if jobs is not None:
        args += ["--jobs", str(int(jobs))]
    return args


def _usage_frame(result: dict) -> _pd.DataFrame:
    data = {"row": _np.array(result["rows"], dtype=object)}
    for name, texts in result["keys"]:
        data[name] = _np.array(texts, dtype=object)
    descriptions = {}
    for name, kind, description, values in result["fields"]:
        descriptions[name] = description
        if kind == "count":
            data[name] = values.astype(_np.int64)
        elif kind == "date":
            days = values.astype(_np.int64)
            text = [f"{d // 10000:04d}-{d // 100 % 100:02d}-{d % 100:02d}" if d else None for d in days]
            data[name] = _pd.to_datetime(_pd.Series(text, dtype=object), format="%Y-%m-%d")
        else:
            data[name] = values
    frame = _pd.DataFrame(data)
    group_by = [name for name, _ in result["keys"]]
    if result["per"]:
        group_by = group_by[1:]
    frame.attrs.update(
        group_by=group_by,
        per=result["per"] or None,
        period=(_date_of(result["from"] or None), _date_of(result["to"] or None)),
        time_unit=result["time_unit"],
        descriptions=descriptions,
    )
    return frame


def usage(
    paths: Paths,
    by: Union[str, Sequence[str]] = "account",
    per: Optional[str] = None,
    fields: Optional[Union[str, Iterable[str]]] = None,
    period: Optional[Tuple[Optional[DateLike], Optional[DateLike]]] = None,
    *,
    month: Optional[Union[str, _dt.date]] = None,
    year: Optional[Union[int, str]] = None,
    ids=None,
    rates: Optional[Union[str, "_os.PathLike[str]"]] = None,
    time_unit: str = "seconds",
    sort: Optional[str] = None,
    top: Optional[int] = None,
    jobs: Optional[int] = None,
) -> _pd.DataFrame:
    """The table of ``zacc-acct usage`` for the same options, as a DataFrame
    of the rows of its ``--json`` document, in its order: ``row`` (the
    row's kind: "group", "others", "subtotal" or "total"), the key columns
    (the period's name when ``per`` is given, then each kind of ``by``: a
    text, None at a total's level and for the period of runs with no
    calendar date), then the fields by their names (counts int64, times in
    ``time_unit`` and amounts float64, dates datetime64 with NaT for none).
    Every total row is the sum of the rows under it, as the command's.

    ``by``: one or two of "logon", "account", "project", "project-name",
    "user" (a pair, or "account,user"): the second within the first.
    ``per``: "day", "week" (ISO), "month", "quarter" or "year", by each
    run's date. ``fields``: names of ``zacc-acct usage --help-format``
    (default: runs, abnormal, it_cpu, sp_cpu, resource_units, first_run,
    last_run, and charge with rates). ``period``, ``month``, ``year``: as
    for ``read``. ``ids``: the identifiers kept, of the first kind of ``by``
    (a name or names), or by kind: ``{"account": ["A1", "A2"], "user":
    "B. ADAMS"}``. ``rates``: a rates file (TOML): adds the charge fields.
    ``sort``: a field (``-field`` descending) ordering the rows within each
    identifier; ``top``: the first N rows within each, the rest as one
    "others" row. ``jobs``: threads besides the reading one.

    ``frame.attrs`` holds ``group_by``, ``per``, ``period`` (from, to),
    ``time_unit`` and each field's one-sentence ``descriptions``. Raises as
    ``read`` does; DamagedFile holds the table of the records before the
    damage as ``.usage``.
    """
    path_list = _path_list(paths)
    args = _usage_options(by, per, fields, period, month, year, ids, rates, time_unit, sort, top, jobs)
    try:
        result = _zacc.usage(args + ["--"] + path_list)
    except _zacc.Failure as failure:
        _raise(failure, path_list)
    frame = _usage_frame(result)
    if result["damage"] is not None:
        message, path, offset, cause = result["damage"]
        raise DamagedFile(message, path, offset, cause, usage=frame)
    return frame


# The text reports by the names reports= takes.
REPORTS = ("summary", "detail", "progress", "diagnostic")


def report(
    paths: Paths,
    out_dir: Union[str, "_os.PathLike[str]"],
    by: str = "account",
    ids: Optional[Union[str, Iterable[str]]] = None,
    period: Optional[Tuple[Optional[DateLike], Optional[DateLike]]] = None,
    *,
    month: Optional[Union[str, _dt.date]] = None,
    year: Optional[Union[int, str]] = None,
    file_period: Optional[Tuple[DateLike, DateLike]] = None,
    name_words: Optional[int] = None,
    site_id: Optional[str] = None,
    jobs: Optional[int] = None,
    page_length: Optional[int] = None,
    reports: Optional[Iterable[str]] = None,
) -> list:
    """Writes the legacy text reports of one pass into ``out_dir`` (made when
    missing), as ``zacc-report -o OUT_DIR`` writes them for the same options:
    the same bytes, each report whole or not at all. ``reports``: some of
    REPORTS (all when None); ``page_length``: lines a page (the tool's 60
    when None). The other keywords are read's. Returns the paths written.
    Raises as read does, and Error for a report that could not be written;
    DamagedFile after writing the reports of the records before the damage.
    """
    path_list = _path_list(paths)
    args = _options(by, ids, period, month, year, file_period, name_words, site_id, jobs)
    args += ["-o", _os.fsdecode(out_dir), "-q"]
    if page_length is not None:
        args += ["--page-length", str(int(page_length))]
    if reports is not None:
        args += ["--reports", ",".join(reports)]
    try:
        result = _zacc.report(args + ["--"] + path_list)
    except _zacc.Failure as failure:
        _raise(failure, path_list)
    for w in result["warnings"]:
        _warnings.warn(w, ZaccWarning, stacklevel=2)
    if result["damage"] is not None:
        message, path, offset, cause = result["damage"]
        raise DamagedFile(message, path, offset, cause)
    return list(result["paths"])
