#!/usr/bin/env bash
# Builds the Debian package from a build folder into a temporary folder and
# checks its control fields, its file list and the metadata it carries.
#   check-package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/tavrin_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no tavrin_<version>_amd64.deb written"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavrin ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Matched in the shell, not through a pipe into grep -q: grep stops at the
# first match, and under pipefail the writer's broken pipe would fail the check.
[[ $(field Depends) == *libqt6widgets6* ]] || fail "Depends lacks the Qt libraries: $(field Depends)"
[[ $(field Recommends) == *fonts-noto-cjk* ]] || fail "fonts-noto-cjk is not recommended"
[[ $(field Description) == *近似性* ]] || fail "the description has no Japanese paragraph"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's#^\./#/#' >"$work/files"
for f in /usr/bin/tavrin /usr/bin/tavrin-matrix /usr/share/applications/tavrin.desktop \
         /usr/share/icons/hicolor/48x48/apps/tavrin.png /usr/share/icons/hicolor/128x128/apps/tavrin.png \
         /usr/share/man/man1/tavrin.1.gz /usr/share/man/man1/tavrin-matrix.1.gz \
         /usr/share/man/ja/man1/tavrin.1.gz /usr/share/man/ja/man1/tavrin-matrix.1.gz \
         /usr/share/doc/tavrin/guide-ja.md \
         /usr/share/doc/tavrin/copyright /usr/share/doc/tavrin/README.md; do
  grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
grep -q '^/usr/share/metainfo/.*\.metainfo\.xml$' "$work/files" || fail "the package lacks its AppStream metainfo"
grep -v '^/usr/' "$work/files" | grep -v '^/$' && fail "files outside /usr"

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/tavrin.desktop"
grep -q '^Exec=tavrin %f$' "$work/root/usr/share/applications/tavrin.desktop" || fail "the desktop entry does not pass the file"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml >/dev/null
"$work/root/usr/bin/tavrin-matrix" --help >/dev/null

# A build with TAVRIN_MPI makes tavrin-mpi beside it: the MPI program is
# there and only there, and the desktop package needs no MPI.
mpi_deb=$(ls "$work"/tavrin-mpi_*_amd64.deb 2>/dev/null | head -n 1 || true)
if [ -n "$mpi_deb" ]; then
  grep -q '^/usr/bin/tavrin-matrix-mpi$' "$work/files" && fail "the desktop package holds tavrin-matrix-mpi"
  [[ $(field Depends) != *mpi* ]] || fail "the desktop package depends on MPI: $(field Depends)"
  [ "$(dpkg-deb -f "$mpi_deb" Package)" = tavrin-mpi ] || fail "the MPI package is '$(dpkg-deb -f "$mpi_deb" Package)'"
  [[ $(dpkg-deb -f "$mpi_deb" Depends) == *libopenmpi* ]] || fail "tavrin-mpi lacks Open MPI: $(dpkg-deb -f "$mpi_deb" Depends)"
  dpkg-deb -c "$mpi_deb" | awk '{ print $6 }' | sed 's#^\./#/#' >"$work/mpi-files"
  for f in /usr/bin/tavrin-matrix-mpi /usr/share/man/man1/tavrin-matrix-mpi.1.gz; do
    grep -qx "$f" "$work/mpi-files" || fail "tavrin-mpi lacks $f"
  done
  grep -q '^/usr/bin/tavrin-matrix$' "$work/mpi-files" && fail "tavrin-mpi holds tavrin-matrix"
  echo "package ok: $(basename "$mpi_deb")"
fi
echo "package ok: $(basename "$deb")"
