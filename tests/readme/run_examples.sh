#!/bin/sh
# Runs the shell examples of the project's Markdown documents as a reader
# would type them on a fresh clone: from the repository root, with the tools
# of this build in ./build/bin and on PATH. The root is a scratch copy made of
# links to the source tree, so that what the examples write lands there.
#
#   run_examples.sh SOURCE_DIR BIN_DIR SCRATCH_DIR [DOC...]
#
# DOCs are relative to SOURCE_DIR; by default README.md, tools/*/README.md
# and docs/*.md. What runs, block by block in document order, all blocks of
# one document in one scratch root:
#   ```sh (or shell, bash)  a script, stopped by its first failing command,
#                           a failing pipeline included (under bash)
#   ```console              a transcript: each "$ COMMAND" line runs, and the
#                           lines after it up to the next "$ " line are its
#                           expected standard output, compared exactly
# Other blocks (output, crontabs, synopses, indented blocks) never run. An
# HTML comment on the line before a fence says more:
#   <!-- not run: WHY -->      the block is left out (installs, builds, needs root)
#   <!-- setup: COMMANDS -->   run first: what the text takes as given
#   <!-- needs: PROGRAM... --> the block is skipped when a program is missing
set -eu

if [ $# -lt 3 ]; then
  echo "usage: $0 SOURCE_DIR BIN_DIR SCRATCH_DIR [DOC...]" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)
scratch=$3
shift 3
if [ $# -eq 0 ]; then
  cd "$source_dir"
  set -- README.md
  for doc in tools/*/README.md docs/*.md; do
    [ -f "$doc" ] && set -- "$@" "$doc"
  done
fi

# Pipelines fail as a whole only where the shell can say so.
run_shell=$(command -v bash || command -v sh)

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

# The repository root as a fresh clone has it, with this build's tools in
# build/bin.
make_root() {
  rm -rf "$1"
  mkdir -p "$1/build"
  for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
    [ -e "$entry" ] || continue
    name=${entry##*/}
    case $name in build | .git) continue ;; esac
    ln -s "$entry" "$1/$name"
  done
  # Copies: a block that builds by mistake then cannot replace this build's
  # tools through a link.
  mkdir "$1/build/bin"
  for tool in "$bin_dir"/zacc-*; do
    [ -f "$tool" ] && [ -x "$tool" ] && cp -p "$tool" "$1/build/bin/"
  done
  # The modules the tools load beside them (../lib), as in the build.
  mkdir "$1/build/lib"
  for module in "$bin_dir"/../lib/libzacc_report_*.so; do
    [ -f "$module" ] && cp -p "$module" "$1/build/lib/"
  done
}

# Writes the runnable blocks of a document as scripts NNN.sh in directory $2,
# each with NNN.info: "LINE NEEDS..." (NEEDS "-" when none).
extract_blocks() {
  awk -v out="$2" '
    function flush_command() {
      if (command == "") return
      printf "cat > \"$ZACC_EXPECTED\" <<'\''ZACC_EXPECTED_OUTPUT'\''\n%sZACC_EXPECTED_OUTPUT\n", expected > script
      printf "{ %s\n} > \"$ZACC_ACTUAL\"\nzacc_compare %d\n", command, command_line > script
      command = ""
      expected = ""
    }
    function marker(text, name) {
      if (substr(text, 1, length(name)) != name) return ""
      text = substr(text, length(name) + 1)
      sub(/^[ \t]+/, "", text)
      return text == "" ? " " : text
    }
    !in_block && /^ *<!--.*-->[ \t]*$/ {
      text = $0
      sub(/^ *<!--[ \t]*/, "", text)
      sub(/[ \t]*-->[ \t]*$/, "", text)
      if (marker(text, "not run") != "") skip = 1
      if ((m = marker(text, "setup:")) != "") setup = setup m "\n"
      if ((m = marker(text, "needs:")) != "") needs = needs " " m
      next
    }
    !in_block && /^ *```/ {
      # A fence inside a list item is indented; so are the lines of its block.
      indent = match($0, /```/) - 1
      info = substr($0, indent + 4)
      sub(/[ \t].*/, "", info)
      in_block = 1
      kind = ""
      if (info == "sh" || info == "shell" || info == "bash") kind = "script"
      if (info == "console") kind = "transcript"
      if (kind != "" && !skip) {
        ++count
        name = sprintf("%s/%03d", out, count)
        script = name ".sh"
        info_line = NR (needs == "" ? " -" : needs)
        print info_line > (name ".info")
        close(name ".info")
        printf "set -e\nif [ -n \"${BASH_VERSION:-}\" ]; then set -o pipefail; fi\n%s", setup > script
      } else {
        kind = ""
      }
      skip = 0
      setup = ""
      needs = ""
      next
    }
    in_block && /^ *```[ \t]*$/ {
      if (kind == "transcript") flush_command()
      if (kind != "") close(script)
      in_block = 0
      next
    }
    in_block && kind != "" {
      for (i = 0; i < indent && substr($0, 1, 1) == " "; ++i) $0 = substr($0, 2)
    }
    in_block && kind == "script" { print > script; next }
    in_block && kind == "transcript" {
      if (substr($0, 1, 2) == "$ ") {
        flush_command()
        command = substr($0, 3)
        command_line = NR
      } else if (command != "") {
        expected = expected $0 "\n"
      }
      next
    }
    !in_block && !/^[ \t]*$/ { skip = 0; setup = ""; needs = "" }
  ' "$1"
}

# Helper for the transcripts' scripts: the output of the command on line $1
# against what the document shows.
cat > "$scratch/compare.sh" <<'EOF'
zacc_compare() {
  if ! diff -u "$ZACC_EXPECTED" "$ZACC_ACTUAL"; then
    echo "output of the command on line $1 differs from the document (- document, + actual)"
    exit 1
  fi
}
EOF

blocks_run=0
failures=0
for doc in "$@"; do
  if [ ! -f "$source_dir/$doc" ]; then
    echo "FAIL $doc: no such document"
    failures=$((failures + 1))
    continue
  fi
  work="$scratch/$(printf '%s' "$doc" | tr '/' '_')"
  root="$work/root"
  rm -rf "$work"
  mkdir -p "$work/blocks"
  make_root "$root"
  extract_blocks "$source_dir/$doc" "$work/blocks"
  doc_failed=0
  for script in "$work"/blocks/*.sh; do
    [ -e "$script" ] || continue
    read -r line needs < "${script%.sh}.info"
    missing=""
    if [ "$needs" != "-" ]; then
      for program in $needs; do
        command -v "$program" > /dev/null 2>&1 || missing="$missing $program"
      done
    fi
    if [ -n "$missing" ]; then
      echo "skip $doc:$line (needs$missing)"
      continue
    fi
    blocks_run=$((blocks_run + 1))
    log="${script%.sh}.log"
    status=0
    (cd "$root" &&
      PATH="$root/build/bin:$PATH" ZACC_EXPECTED="$work/expected" ZACC_ACTUAL="$work/actual" \
        "$run_shell" -c '. "$1"; . "$2"' zacc-example "$scratch/compare.sh" "$script") \
      > "$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
      echo "ok   $doc:$line"
    else
      echo "FAIL $doc:$line: the block starting there ended with status $status; its output:"
      sed 's/^/    /' "$log"
      failures=$((failures + 1))
      doc_failed=1
    fi
  done
  # What the examples wrote can be large; it is kept only to look into a failure.
  if [ "$doc_failed" -eq 0 ]; then rm -rf "$work"; fi
done

if [ "$blocks_run" -eq 0 ]; then
  echo "FAIL no example block found: the documents or their reading changed"
  exit 1
fi
[ "$failures" -eq 0 ]
