// The extension module _zacc under the package zacc: the passes, with the
// GIL released and one call at a time, their results as numpy arrays, and
// their failures as _zacc.Failure(kind, message, path), which the package
// turns into its exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "call_lock.h"
#include "common/exit_status.h"
#include "common/input/accounting_input.h"
#include "figures.h"
#include "run_columns.h"
#include "usage_columns.h"
#include "zacc/format/record_layout.h"
#include "zacc/kvdms.h"
#include "zacc/threads/thread_group.h"

namespace py = pybind11;

namespace zacc::python {

namespace {

template <class T>
py::array_t<T> array_of(const std::vector<T> &values) {
  return py::array_t<T>(static_cast<py::ssize_t>(values.size()), values.data());
}

// A column as (name, kind, values, missing): values a numpy array for
// numbers, a list for texts; missing a bool array, or None when every row
// has a value.
py::tuple column_tuple(const column &c) {
  py::object missing = py::none();
  if (c.any_missing) {
    py::array_t<bool> m(static_cast<py::ssize_t>(c.missing.size()));
    auto at = m.mutable_unchecked<1>();
    for (std::size_t i = 0; i < c.missing.size(); ++i)
      at(static_cast<py::ssize_t>(i)) = c.missing[i] != 0;
    missing = std::move(m);
  }
  switch (c.type) {
    case column::kind::integer:
      return py::make_tuple(c.name, "integer", array_of(c.integers), missing);
    case column::kind::text: return py::make_tuple(c.name, "text", py::cast(c.texts), missing);
    case column::kind::real:
    case column::kind::none: break;
  }
  return py::make_tuple(c.name, "real", array_of(c.reals), missing);
}

py::object damage_tuple(const std::string &message, const tools::input_end &input) {
  if (message.empty()) return py::none();
  return py::make_tuple(message, input.file, input.offset, input.cause);
}

py::dict figures_dict(const figures &f) {
  py::dict tables;
  for (const table &t : f.tables) {
    py::list columns;
    for (const column &c : t.columns) columns.append(column_tuple(c));
    tables[py::str(t.name)] = columns;
  }
  py::dict out;
  out["head"] = f.head_json;
  out["tables"] = tables;
  out["warnings"] = f.warnings;
  out["damage"] = f.damage_message.empty()
                      ? py::object(py::none())
                      : py::object(py::make_tuple(f.damage_message, f.input.file, f.input.offset,
                                                  f.input.cause));
  return out;
}

struct failure_words {
  std::string kind, message, path;
};

// What failed, in the tool's words; run with the GIL released.
template <class Pass>
auto guarded(Pass pass, std::optional<failure_words> &failed) -> decltype(pass()) {
  try {
    return pass();
  } catch (const call_stopped &) {
    failed = failure_words{"stopped", "stopped", {}};
  } catch (const tools::not_accounting_file &e) {
    failed = failure_words{"not_accounting", e.what(), e.path()};
  } catch (const tools::tool_error &e) {
    const char *kind = e.status() == tools::exit_status::usage    ? "usage"
                       : e.status() == tools::exit_status::input  ? "input"
                       : e.status() == tools::exit_status::output ? "output"
                                                                  : "internal";
    failed = failure_words{kind, e.what(), {}};
  } catch (const std::bad_alloc &) {
    failed = failure_words{"memory", "out of memory", {}};
  } catch (const std::exception &e) {
    failed = failure_words{"internal", std::string("internal error: ") + e.what(), {}};
  }
  return {};
}

// Lives as long as the module (a new reference, never released).
PyObject *failure_type = nullptr;

[[noreturn]] void raise(const failure_words &f) {
  const py::tuple args = py::make_tuple(f.kind, f.message, f.path);
  PyErr_SetObject(failure_type, args.ptr());
  throw py::error_already_set();
}

// How often the waiting thread looks for a signal: a stop is asked within
// about this long of Ctrl-C.
constexpr auto signal_check_interval = std::chrono::milliseconds(50);

// Runs `pass` as guarded does, with the GIL released and the call lock
// held, on a thread of its own, while the calling thread waits for it and
// checks for signals every so often with the GIL taken (Python runs signal
// handlers only on its main thread). A handler that raises (Ctrl-C's
// KeyboardInterrupt) asks the pass to stop (kvdms_request_stop): the pass
// ends as at the end of its input, everything it made is released, and the
// handler's exception is raised. Without a thread for the pass it runs on
// the calling thread, and a signal takes effect when it ends.
template <class Pass>
auto interruptible(Pass pass) -> decltype(pass()) {
  std::optional<failure_words> failed;
  decltype(pass()) out;
  PyObject *raised_type = nullptr, *raised_value = nullptr, *raised_trace = nullptr;
  {
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> one_call(call_lock());
    kvdms_clear_stop();
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
    const auto body = [&] {
      out = guarded(pass, failed);
      const std::lock_guard<std::mutex> lock(m);
      done = true;
      ended.notify_all();
    };
    {
      threads::thread_group pass_thread;
      if (!pass_thread.start(body)) {
        body();
      } else {
        std::unique_lock<std::mutex> lock(m);
        while (!ended.wait_for(lock, signal_check_interval, [&] { return done; })) {
          if (raised_type != nullptr) continue;  // asked already: waits for the end
          lock.unlock();
          {
            const py::gil_scoped_acquire gil;
            if (PyErr_CheckSignals() != 0) PyErr_Fetch(&raised_type, &raised_value, &raised_trace);
          }
          if (raised_type != nullptr) kvdms_request_stop();
          lock.lock();
        }
      }
      pass_thread.join();
    }
    kvdms_clear_stop();
  }
  if (raised_type != nullptr) {
    PyErr_Restore(raised_type, raised_value, raised_trace);
    throw py::error_already_set();
  }
  if (failed && failed->kind == "stopped") {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (failed) raise(*failed);
  return out;
}

py::dict read(const std::vector<std::string> &args) {
  return figures_dict(interruptible([&] { return read_figures(args); }));
}

// A capsule's column bytes, when numpy lets go of the array over them.
void free_owned_region(void *p) {
  auto *r = static_cast<column_region *>(p);
  free_column_region(*r);
  delete r;
}

// A numpy array over a column's bytes, which it then owns: `shape` rows
// (and elements) of `dtype`.
py::array owned_array(column_bytes &c, const char *dtype, std::vector<py::ssize_t> shape) {
  std::unique_ptr<column_region, void (*)(void *)> region(new column_region(c.release()),
                                                          free_owned_region);
  const py::capsule owner(region.get(), free_owned_region);
  void *base = region.release()->base;
  return py::array(py::dtype(dtype), std::move(shape), base, owner);
}

const char *dtype_of(format::field_type t) {
  switch (t) {
    case format::field_type::integer:
    case format::field_type::int64s: return "<i8";
    case format::field_type::real: return "<f8";
    case format::field_type::int16s: return "<i2";
    case format::field_type::real32s: return "<f4";
    case format::field_type::text: break;
  }
  return "<i8";
}

// Texts of any bytes: each byte one character (ISO 8859-1), as the record
// holds them.
py::list texts_of(const std::vector<std::string> &values) {
  py::list out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject *text = PyUnicode_DecodeLatin1(values[i].data(),
                                            static_cast<py::ssize_t>(values[i].size()), nullptr);
    if (text == nullptr) throw py::error_already_set();
    out[i] = py::reinterpret_steal<py::object>(text);
  }
  return out;
}

// The texts of a column of characters, each row's trailing blanks
// trimmed, as a list.
py::list texts_of_characters(column_bytes &c, std::size_t rows) {
  const std::size_t width = c.row_size();
  py::list out(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const auto *chars = reinterpret_cast<const char *>(c.row(r));
    std::size_t n = width;
    while (n > 0 && chars[n - 1] == ' ') --n;
    PyObject *text = PyUnicode_DecodeLatin1(chars, static_cast<py::ssize_t>(n), nullptr);
    if (text == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(r), text);
  }
  return out;
}

// (name, "number", array) with an array of a row per run (and a column per
// element of an array field), (name, "text", codes, values), or (name,
// "texts", array) of fixed-width bytes or of texts.
py::dict runs_dict(run_columns &c) {
  const auto n = static_cast<py::ssize_t>(c.rows);
  py::list columns;
  columns.append(py::make_tuple("index", "number", owned_array(c.index, "<i8", {n})));
  columns.append(py::make_tuple("offset", "number", owned_array(c.offset, "<i8", {n})));
  columns.append(py::make_tuple("length", "number", owned_array(c.length, "<i8", {n})));
  for (std::size_t k = 0; k < format::full_layout.size(); ++k) {
    const format::field &f = format::full_layout[k];
    const std::string name(f.name);
    if (f.type == format::field_type::text) {
      if (c.forms[k] == text_form::codes) {
        columns.append(py::make_tuple(name, "text", owned_array(c.numbers[k], "<i4", {n}),
                                      texts_of(c.values[k])));
      } else if (c.forms[k] == text_form::characters) {
        const std::string dtype = "S" + std::to_string(c.numbers[k].row_size());
        columns.append(
            py::make_tuple(name, "texts", owned_array(c.numbers[k], dtype.c_str(), {n})));
      } else {
        columns.append(py::make_tuple(name, "texts", texts_of_characters(c.numbers[k], c.rows)));
      }
      continue;
    }
    std::vector<py::ssize_t> shape{n};
    if (f.type != format::field_type::integer && f.type != format::field_type::real)
      shape.push_back(static_cast<py::ssize_t>(f.count));
    columns.append(py::make_tuple(name, "number",
                                  owned_array(c.numbers[k], dtype_of(f.type), std::move(shape))));
  }
  columns.append(py::make_tuple("run_date", "number", owned_array(c.run_date, "M8[ns]", {n})));
  py::dict out;
  out["columns"] = columns;
  out["damage"] = damage_tuple(c.damage_message, c.input);
  return out;
}

// Each text field in the form ("category", "bytes" or "str") `texts`
// gives it by its name, else in `text`.
py::dict runs(const std::vector<std::string> &paths, const std::string &text,
              const std::map<std::string, std::string> &texts) {
  text_forms forms{};
  for (std::size_t k = 0; k < format::full_layout.size(); ++k) {
    const auto named = texts.find(std::string(format::full_layout[k].name));
    const std::string &form = named == texts.end() ? text : named->second;
    forms[k] = form == "bytes" ? text_form::characters
               : form == "str" ? text_form::padded_characters
                               : text_form::codes;
  }
  run_columns c = interruptible([&] { return read_run_columns(paths, forms); });
  return runs_dict(c);
}

py::dict report(const std::vector<std::string> &args) {
  const written_reports w = interruptible([&] { return write_reports(args); });
  py::dict out;
  out["paths"] = w.paths;
  out["warnings"] = w.warnings;
  out["damage"] = w.damage_message.empty()
                      ? py::object(py::none())
                      : py::object(py::make_tuple(w.damage_message, w.input.file, w.input.offset,
                                                  w.input.cause));
  return out;
}

// The rows' kinds, the key columns as (name, texts with None for the
// JSON's null), the fields as (name, kind, description, float64 array).
py::dict usage_dict(const usage_columns &c) {
  py::list keys;
  for (std::size_t k = 0; k < c.key_names.size(); ++k) {
    py::list texts(c.keys[k].size());
    for (std::size_t r = 0; r < c.keys[k].size(); ++r) {
      const std::string &t = c.keys[k][r];
      texts[r] = t.empty() ? py::object(py::none())
                           : py::reinterpret_steal<py::object>(PyUnicode_DecodeLatin1(
                                 t.data(), static_cast<py::ssize_t>(t.size()), nullptr));
      if (!texts[r].ptr()) throw py::error_already_set();
    }
    keys.append(py::make_tuple(c.key_names[k], texts));
  }
  py::list fields;
  for (const usage_column &f : c.fields)
    fields.append(py::make_tuple(f.name, f.kind, f.description, array_of(f.values)));
  py::dict out;
  out["rows"] = c.row_kinds;
  out["keys"] = keys;
  out["fields"] = fields;
  out["per"] = c.per;
  out["from"] = c.from;
  out["to"] = c.to;
  out["time_unit"] = c.time_unit;
  out["damage"] = damage_tuple(c.damage_message, c.input);
  return out;
}

py::dict usage(const std::vector<std::string> &args) {
  return usage_dict(interruptible([&] { return read_usage(args); }));
}

}  // namespace

}  // namespace zacc::python

PYBIND11_MODULE(_zacc, m) {
  m.doc() = "The passes of the package zacc over accounting files (use the package, not this)";
  zacc::python::failure_type = PyErr_NewException("_zacc.Failure", PyExc_RuntimeError, nullptr);
  if (zacc::python::failure_type == nullptr) throw py::error_already_set();
  m.attr("Failure") = py::handle(zacc::python::failure_type);
  m.def("read", &zacc::python::read, py::arg("args"),
        "The figures of one pass, for zacc-report's options and files");
  m.def("report", &zacc::python::report, py::arg("args"),
        "The text reports of one pass, for zacc-report's options, files and -o");
  m.def("usage", &zacc::python::usage, py::arg("args"),
        "The usage table of zacc-acct usage's options and files, as columns");
  m.def("runs", &zacc::python::runs, py::arg("paths"), py::arg("text"), py::arg("texts"),
        "Every full record of the files as columns, each text field as categories, bytes or str");
}
