#!/usr/bin/env bash
# The modulefiles under Debian's Lmod and Environment Modules, each unpacked into a directory of
# the test's own (module-system.sh) and started by its init script in a clean
# `bash --noprofile --norc`:
#   modules-test.sh DEBS PREFIX FLAVOUR...
# PREFIX is where the flavours are installed: /usr (the packages) finds the modules by each
# system's default search path alone, any other prefix by `module use` of its own directories.
# Per system and flavour: `module load kelvary/FLAVOUR` puts the flavour's programs, its launcher
# as mpirun and mpiexec, and its manual pages first; membench started by that mpirun runs; help
# and whatis say what the programs are. With two flavours: loading the second fails with the
# system's own conflict message and changes nothing, and `module swap` changes every path.
# Exit status 77 (skipped) when DEBS lacks the packages.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
debs=$1 prefix=$2
shift 2
flavours=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A conflict_message=(
  [lmod]='because these module(s) are loaded'
  [environment-modules]='Module cannot be loaded due to a conflict')
declare -A mpi_name=([openmpi]='Open MPI' [mpich]=MPICH)
passed=0 failed=0
check() {  # check WHAT COMMAND...: one case, counted
  local what=$1 output
  shift
  if output=$("$@" 2>&1); then
    passed=$((passed + 1)); echo "ok: $what"
  else
    failed=$((failed + 1)); echo "FAIL: $what"; printf '%s\n' "$output" | sed 's/^/    /'
  fi
}

# A clean shell with the system's init script sourced, then the case's own lines.
in_module_shell() {
  local init=$1 use=$2 script=$3
  local keep=(HOME="$work" PATH=/usr/bin:/bin USER="$(id -un)" LOGNAME="$(id -un)")
  [ "$(id -u)" -ne 0 ] || keep+=(OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1)
  # A sanitizer tree's settings: the programs keep what they allocate, by design.
  local name
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -z "${!name:-}" ] || keep+=("$name=${!name}")
  done
  env -i "${keep[@]}" bash --noprofile --norc -c \
    "set -u; . '$init' || exit 1
     $use
     fail() { echo \"\$*\"; exit 1; }
     $script"
}

# What a flavour's module must give, loaded alone.
flavour_case() {
  local f=$1 dir=$prefix/libexec/kelvary-cluster-benchmarks/$1
  cat <<CASE
module load kelvary/$f || fail "module load kelvary/$f failed"
for program in procbench membench mpirun mpiexec; do
  [ "\$(command -v \$program)" = "$dir/\$program" ] || fail "\$program is \$(command -v \$program)"
done
[ "\$(readlink -f "\$(command -v mpirun)")" = "\$(readlink -f /usr/bin/mpirun.$f)" ] ||
  fail "mpirun is not $f's launcher"
[ "\$(readlink -f "\$(command -v mpiexec)")" = "\$(readlink -f /usr/bin/mpiexec.$f)" ] ||
  fail "mpiexec is not $f's launcher"
case "\$MANPATH" in "$dir/man":*) ;; *) fail "MANPATH is \$MANPATH" ;; esac
[ "\$(readlink -f "\$(man -w procbench)")" = "$prefix/share/man/man1/procbench.$f.1.gz" ] ||
  fail "man procbench shows \$(man -w procbench)"
man -w ls > /dev/null || fail "man no longer finds the system's pages: MANPATH \$MANPATH"
mkdir run && cd run || exit 1
oversubscribe=; [ $f = mpich ] || oversubscribe=--oversubscribe
mpirun -n 2 \$oversubscribe membench < /dev/null > console.txt 2> errors.txt ||
  fail "mpirun membench: \$(cat errors.txt)"
ls results_memory_lite_*.txt results_memory_lite_*.json > /dev/null || fail "no result file"
grep -q '^Results have been saved' console.txt || fail "the results were not saved"
CASE
}

run_system() {
  local system=$1 init use=
  init=$("$here/module-system.sh" "$system" "$debs" "$work/$system")
  local status=$?
  [ $status -eq 0 ] || return $status
  if [ "$prefix" != /usr ]; then
    case "$system" in
      lmod) use="module use '$prefix/etc/lmod/modules'" ;;
      *) use="module use '$prefix/share/modules/modulefiles'" ;;
    esac
  fi
  local f
  for f in "${flavours[@]}"; do
    mkdir -p "$work/$system-$f"
    check "$system: kelvary/$f's programs, launcher and pages, and membench under its mpirun" \
      in_module_shell "$init" "$use"$'\n'"cd '$work/$system-$f'" "$(flavour_case "$f")"
    check "$system: help and whatis of kelvary/$f" in_module_shell "$init" "$use" "
      module help kelvary/$f 2>&1 | grep -q 'procbench and membench built for ${mpi_name[$f]}' ||
        fail \"help: \$(module help kelvary/$f 2>&1)\"
      module whatis kelvary/$f 2>&1 | grep -q 'processor and memory throughput of every rank' ||
        fail \"whatis: \$(module whatis kelvary/$f 2>&1)\""
  done
  if [ ${#flavours[@]} -eq 2 ]; then
    local a=${flavours[0]} b=${flavours[1]}
    local dir_a=$prefix/libexec/kelvary-cluster-benchmarks/$a
    local dir_b=$prefix/libexec/kelvary-cluster-benchmarks/$b
    check "$system: kelvary/$b refused beside kelvary/$a, then swapped in" \
      in_module_shell "$init" "$use" "
      module load kelvary/$a || fail 'load $a'
      before=\$PATH:\$MANPATH
      if message=\$(module load kelvary/$b 2>&1); then fail \"both loaded: \$message\"; fi
      [[ \$message == *'${conflict_message[$system]}'* ]] || fail \"message: \$message\"
      [ \"\$PATH:\$MANPATH\" = \"\$before\" ] || fail \"the refused load changed \$PATH:\$MANPATH\"
      module swap kelvary/$a kelvary/$b || fail 'swap'
      [ \"\$(command -v procbench)\" = '$dir_b/procbench' ] || fail \"procbench: \$(command -v procbench)\"
      [ \"\$(readlink -f \"\$(command -v mpirun)\")\" = \"\$(readlink -f /usr/bin/mpirun.$b)\" ] ||
        fail 'mpirun is not $b'\"'\"'s'
      case \":\$PATH:\$MANPATH:\" in *'$dir_a'*) fail \"$a is left: \$PATH \$MANPATH\" ;; esac
      case \"\$MANPATH\" in '$dir_b/man':*) ;; *) fail \"MANPATH \$MANPATH\" ;; esac"
  fi
}

for system in lmod environment-modules; do
  run_system "$system"
  status=$?
  [ $status -ne 77 ] || exit 77
  [ $status -eq 0 ] || { echo "FAIL: $system could not be unpacked"; failed=$((failed + 1)); }
done
echo "modules: $passed passed, $failed failed"
[ $failed -eq 0 ]
