#!/usr/bin/env bash
# The arm64 build of kelvor, where there is no x87 and the software
# arithmetic makes every table: its suite under qemu-user, then its tables
# against this machine's native build, byte for byte.
#
#   tools/test-arm64.sh ARM64_BUILD [JOBS]   (make test-arm64 does this)
#
# ARM64_BUILD is configured with cmake/aarch64-linux-gnu.cmake. The
# end-to-end tests start the arm64 kelvor themselves, so ctest runs in a user
# and mount namespace of its own, in which a private binfmt_misc hands arm64
# programs to qemu-aarch64; the machine's own binfmt_misc is never touched.
set -euo pipefail

build=$(cd "${1:?usage: tools/test-arm64.sh ARM64_BUILD [JOBS]}" && pwd)
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)
sysroot=/usr/aarch64-linux-gnu

# Test programs that do not build for arm64 (none at present).
not_for_arm64=()

targets=(kelvor)
# gamtool is not built for arm64 (its pictures need an arm64 cairo).
for source in "$here"/tests/{app,arith,e2e,errors,platform,textio}/*_test.cpp; do
  name=$(basename "$source" .cpp)
  [[ " ${not_for_arm64[*]} " == *" $name "* ]] || targets+=("$name")
done
mapfile -t replays < <(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(fuzz_replay_[a-z_]*\).*/\1/p')
targets+=("${replays[@]}")
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Left out under emulation: the tmux tests (a native shell in the pane, and
# key timing that emulation does not keep), the no87. repeats (the software
# arithmetic is the only one here) and the programs above.
exclude='^no87\.|^Terminal\.|NOT_BUILT'
# Also left out, for what the emulator itself does: an address-space limit
# (ulimit -v) bounds qemu's own mappings, not the program's; qemu keeps the
# real-time signals for itself; a seccomp filter of the test refuses openat2
# to qemu's host calls, not the program's (qemu has no openat2 for the program
# anyway, so every run here opens files by the walk that the filter forces).
exclude+='|^OutOfMemory\.AddressSpaceLimits$|^Signals/TerminationAtAQuestion\.PutsTheTerminalBack/RT'
exclude+='|^Refusals/StartFolderLinks\..*/Openat2E(nosys|perm)'
for name in "${not_for_arm64[@]}"; do exclude+="|^${name}_"; done

unshare --user --map-root-user --mount --propagation private \
  env QEMU_LD_PREFIX="$sysroot" bash -euo pipefail -c '
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  printf "%s" ":qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$(command -v qemu-aarch64):" \
    > /proc/sys/fs/binfmt_misc/register
  ctest --test-dir "$1" -LE exhaustive -E "$2" -j "$3" --timeout 300 --output-on-failure
' arm64-tests "$build" "$exclude" "$jobs"

# The same tables as this machine's, with the x87 and with NO87.
native=${NATIVE_BUILD:-$here/build}
[[ -x $native/kelvor ]] || { cmake -S "$here" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
                              cmake --build "$native" -j "$jobs" --target kelvor >/dev/null; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here"/tools/gam-cases.sh "$work/CASES.GAM"
cp "$here"/examples/SAMPLE.GAM "$work/"
compared=0 differ=0
for input in SAMPLE CASES; do
  for no87 in unset set; do
    for kind in native arm64; do
      mkdir -p "$work/$kind"
      cp "$work/$input.GAM" "$work/$kind/"
      if [[ $kind == native ]]; then run=("$native/kelvor"); else run=(qemu-aarch64 -L "$sysroot" -E LD_LIBRARY_PATH="$sysroot/lib" "$build/kelvor"); fi
      if [[ $no87 == set ]]; then run=(env NO87= "${run[@]}"); fi
      (cd "$work/$kind" && printf '%s\r\nOUT\r\n' "$input" | "${run[@]}" >SCREEN; echo "exit $?" >>SCREEN) || true
    done
    compared=$((compared + 1))
    if cmp -s "$work/native/OUT" "$work/arm64/OUT" && cmp -s "$work/native/SCREEN" "$work/arm64/SCREEN"; then
      echo "arm64 table of $input.GAM (NO87 $no87): $(wc -l <"$work/arm64/OUT") lines, the same bytes"
    else
      differ=$((differ + 1))
      echo "arm64 table of $input.GAM (NO87 $no87) differs from the native one:"
      diff <(od -c "$work/native/OUT") <(od -c "$work/arm64/OUT") | head -20 || true
      diff "$work/native/SCREEN" "$work/arm64/SCREEN" | head -5 || true
    fi
    rm -rf "$work/native" "$work/arm64"
  done
done
echo "tables: $((compared - differ)) passed, $differ failed"
((differ == 0))
