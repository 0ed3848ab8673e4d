#!/usr/bin/env bash
# Unpacks Debian's lmod or environment-modules package into a directory of its own and prints the
# init script to source there, as /etc/profile.d would on a login node:
#   module-system.sh lmod|environment-modules DEBS DIR
# DEBS holds the packages (scripts/install-dependencies.sh downloads them); their dependencies
# are installed as usual. The two packages conflict, so neither is installed: each copy has its
# own programs' paths written into it (they are compiled in), and nothing else. The search path
# for modulefiles stays Debian's default (/etc/lmod/modules; /usr/share/modules/modulefiles), and
# nothing of the system's module set-up is read or changed. Exit status 77 when DEBS lacks it.
set -euo pipefail
system=$1 debs=$2 dir=$3
package=$(ls "$debs/${system}"_*.deb 2>/dev/null | head -n 1) || true
if [ -z "$package" ]; then
  echo "module-system.sh: no $system package in $debs (scripts/install-dependencies.sh)" >&2
  exit 77
fi
case "$dir" in *[!A-Za-z0-9_./-]*) echo "module-system.sh: $dir: a plain path, please" >&2; exit 2 ;; esac
mkdir -p "$dir"
dpkg-deb -x "$package" "$dir"
# Every path of the package's own programs, and of its configuration that says the default
# search path, leads into the copy.
rewrite() { local from=$1; shift; sed -i "s|$from|$dir$from|g" "$@"; }
case "$system" in
  lmod)
    mapfile -t files < <(grep -rlI -e /usr/share/lmod -e /usr/lib/lmod -e /etc/lmod/modulespath \
                           "$dir/usr/share/lmod" "$dir/etc/profile.d")
    rewrite /usr/share/lmod "${files[@]}"
    rewrite /usr/lib/lmod "${files[@]}"
    rewrite /etc/lmod/modulespath "${files[@]}"
    echo "$dir/etc/profile.d/lmod.sh" ;;
  environment-modules)
    tcl=$dir/usr/lib/x86_64-linux-gnu/modulecmd.tcl
    rewrite /usr/share/modules/init "$dir/etc/profile.d/modules.sh"
    rewrite /usr/lib/x86_64-linux-gnu/modulecmd.tcl "$dir/usr/share/modules/init/bash" \
      "$dir/usr/bin/modulecmd"
    rewrite /usr/share/modules "$tcl"
    rewrite /etc/environment-modules "$tcl"
    sed -i "s|{/usr/lib/x86_64-linux-gnu}|{$dir/usr/lib/x86_64-linux-gnu}|" "$tcl"
    echo "$dir/etc/profile.d/modules.sh" ;;
  *) echo "module-system.sh: lmod or environment-modules, not $system" >&2; exit 2 ;;
esac
