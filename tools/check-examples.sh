#!/usr/bin/env bash
# Runs the examples of the documents as a reader would type them, and
# compares what they print with what the documents show.
#
#   tools/check-examples.sh BUILD [DOCUMENT...]     (make check-examples does this)
#   tools/check-examples.sh --installed PREFIX [DOCUMENT...]
#
# The second form checks what is installed under PREFIX already, such as
# /usr after installing the packages.
# The programs of BUILD are installed under a temporary prefix (cmake
# --install) and come first on PATH; the manual pages are read as installed
# there, so that the folder of their examples is that prefix's.  Each
# document's examples then run in order, in one shell, in an empty folder of
# their own: a `cd` or a file made by one example holds for the next.
#
# Which text is an example:
#   README.md, CONTRIBUTING.md, doc/*.md   every ```console block
#   doc/*.1                                every .nf block of EXAMPLES, and
#                                          every .EX block
# In a block, a line "$ command" is typed (a line "> more" after it goes on
# with it, as the shell's second prompt shows, and so does any line after
# one that ends in a backslash), and the lines up to the next
# "$" are what it prints, standard output and error as a terminal shows
# them, with CR LF line ends shown as line ends, and blanks at line ends
# left out.  A line "..." stands for any lines, and a line that ends in
# " ..." for a line that begins with the text before it.  A line of one of
# kelvor's questions holds after its "? " the answer typed there (nothing:
# Enter alone), which the check types: the answers of a command are its
# standard input, each ended by CR; a command without any reads nothing.
# A "$" alone is the prompt after the last command.  Blocks of other kinds
# (```sh, ``` and the .nf blocks of other sections) are not run: they tell how to build,
# install or set up, or show a file.
#
# So adding an example is adding such a block to a document, with what it
# prints as it prints it.
set -euo pipefail
usage="usage: tools/check-examples.sh BUILD|--installed PREFIX [DOCUMENT...]"
installed=
if [[ ${1:-} == --installed ]]; then
  installed=$(cd "${2:?$usage}" && pwd)
  shift 2
else
  build=$(cd "${1:?$usage}" && pwd)
  shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
if (($# == 0)); then
  set -- README.md CONTRIBUTING.md doc/*.md doc/*.1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -n $installed ]]; then
  prefix=$installed
else
  # A hyphen in the prefix, as a manual page must write it.
  prefix=$work/install-prefix
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
fi

# The steps of one document, from its text on standard input: for step N,
# N.cmd (the command), N.in (its answers), N.out (what it prints) and N.where
# (the document's line).  Prints the number of steps.
extract() {  # KIND (md or man) DIR
  awk -v kind="$1" -v dir="$2" '
    function unescape(s) {
      gsub(/\\f(\(..|\[[^]]*\]|.)/, "", s)
      gsub(/\\\[u00A0\]/, "", s)
      gsub(/\\\(aq|\\\[aq\]/, "\047", s)
      gsub(/\\\(dq|\\\[dq\]/, "\"", s)
      gsub(/\\-/, "-", s)
      gsub(/\\&/, "", s)
      gsub(/\\ /, " ", s)
      gsub(/\\e|\\\[rs\]|\\\(rs/, "\\", s)
      return s
    }
    function close_step() {
      if (n > 0) { close(dir "/" n ".cmd"); close(dir "/" n ".in"); close(dir "/" n ".out") }
    }
    function line(s) {
      if (s ~ /^\$ /) {
        close_step()
        n++
        printf "%s\n", substr(s, 3) > (dir "/" n ".cmd")
        going_on = (s ~ /\\$/)
        printf "" > (dir "/" n ".in")
        printf "" > (dir "/" n ".out")
        print FNR > (dir "/" n ".where")
        close(dir "/" n ".where")
        typing = 1; ended = 0
      } else if (s == "$") {
        close_step()
        typing = 0; ended = 1
      } else if (typing && (s ~ /^> / || going_on)) {
        printf "%s\n", (s ~ /^> / ? substr(s, 3) : s) > (dir "/" n ".cmd")
        going_on = (s ~ /\\$/)
      } else if (n > 0 && !ended) {
        typing = 0; going_on = 0
        printf "%s\n", s > (dir "/" n ".out")
        if (match(s, /^(Input file \(\.GAM assumed\)|Output file) or <Enter> only to end program\?/))
          printf "%s\r", substr(s, RLENGTH + 2) > (dir "/" n ".in")
      }
    }
    kind == "md" && /^```/ {
      if (!inblock) { inblock = 1; run = ($0 == "```console"); typing = 0; ended = 0 }
      else { inblock = 0; run = 0 }
      next
    }
    kind == "md" && inblock && run { line($0); next }
    kind == "man" && /^\.SH / { examples = ($0 ~ /^\.SH "?EXAMPLES"?$/); next }
    kind == "man" && (examples && /^\.nf/ || /^\.EX/) { inblock = 1; typing = 0; ended = 0; next }
    kind == "man" && (examples && /^\.fi/ || /^\.EE/) { inblock = 0; next }
    kind == "man" && inblock && /^\./ { next }
    kind == "man" && inblock { line(unescape($0)); next }
    END { close_step(); print n + 0 }
  '
}

checked=0 failed=0 documents=0
for document in "$@"; do
  steps=$work/steps/$document
  mkdir -p "$steps"
  case $document in
    *.1) count=$(zcat "$prefix/share/man/man1/$(basename "$document").gz" | extract man "$steps") ;;
    *) count=$(extract md "$steps" <"$document") ;;
  esac
  ((count > 0)) || continue
  documents=$((documents + 1))

  # The reader's shell: every step in turn, in an empty folder, each seeing
  # the exit status of the one before as $?.
  folder=$work/folders/$document
  mkdir -p "$folder"
  {
    echo 'cd "$1"; status=0'
    for ((i = 1; i <= count; ++i)); do
      echo "c=\$(cat '$steps/$i.cmd')"
      echo "{ (exit \$status); eval \"\$c\"; } <'$steps/$i.in' >'$steps/$i.got' 2>&1; status=\$?"
    done
  } >"$steps/run.sh"
  env -u NO87 -u KELVOR_THREADS PATH="$prefix/bin:$PATH" LC_ALL=C.UTF-8 \
    timeout 300 bash "$steps/run.sh" "$folder" </dev/null >"$steps/run.log" 2>&1 ||
    { echo "$document: the examples did not run to their end:"; cat "$steps/run.log"; }

  for ((i = 1; i <= count; ++i)); do
    checked=$((checked + 1))
    got=$steps/$i.got
    [[ -f $got ]] || : >"$got"
    sed -i 's/\r$//; s/[[:blank:]]*$//' "$got"
    sed -i 's/[[:blank:]]*$//' "$steps/$i.out"
    # "..." in what the document shows stands for any lines.
    if awk '
      NR == FNR { want[++w] = $0; next }
      { got[++g] = $0 }
      function match_from(i, j) {
        while (i <= w) {
          if (want[i] == "...") {
            for (k = j; k <= g + 1; k++) if (match_from(i + 1, k)) return 1
            return 0
          }
          if (j > g) return 0
          if (got[j] != want[i] &&
              !(want[i] ~ / \.\.\.$/ && index(got[j], substr(want[i], 1, length(want[i]) - 3)) == 1))
            return 0
          i++; j++
        }
        return j > g
      }
      END { exit !match_from(1, 1) }
    ' "$steps/$i.out" "$got"; then
      :
    else
      failed=$((failed + 1))
      echo "FAIL $document:$(cat "$steps/$i.where"): \$ $(head -1 "$steps/$i.cmd")"
      diff -u --label shown --label printed "$steps/$i.out" "$got" | sed 's/^/  /' || true
    fi
  done
done
echo "examples: $((checked - failed)) passed, $failed failed (in $documents documents)"
((failed == 0))
