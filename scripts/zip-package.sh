#!/usr/bin/env bash
# Builds the zip of the DOS or the Windows edition from its build directory
# (`make dos-package`, `make windows-package`) and prints its path on the
# last line:
#   scripts/zip-package.sh dos <DOS build directory>           KAVRID.ZIP
#   scripts/zip-package.sh windows <Windows build directory>   kavrid-<version>-windows.zip
# It holds the program, a plain-text manual (the edition's notes from
# packaging/zip/ and the manual page rendered as text), the sample settings
# file packaging/zip/kavrid.cfg and the licence, every text file with CR LF;
# the DOS zip has 8.3 names in upper case, its manual in code page 866 (the
# manual page rendered as the DOS edition's, -rdos=1), and lies as DOS
# package managers install it: APPINFO/KAVRID.LSM, the package description,
# BIN/KAVRID.EXE, and DOC/KAVRID/ with the manual, the sample settings and
# the licence. The same sources give the same bytes: every file has the time
# of the changelog's newest entry.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
edition=$1
build=$2
case $build in /*) ;; *) build="$here/$build" ;; esac

# The version from the build's generated header, where CMake wrote it.
version=$(sed -n 's/^#define KAVRID_VERSION "\(.*\)"$/\1/p' "$build/generated/version.h")
[ -n "$version" ] || { echo "zip-package: no version in $build/generated/version.h" >&2; exit 1; }
# The date of the changelog's newest entry (its trailer line).
stamp=$(sed -n 's/^ -- .*>  //p' "$here/packaging/changelog" | head -1)
[ -n "$stamp" ] || { echo "zip-package: no date in packaging/changelog" >&2; exit 1; }

case $edition in
  dos)
    program="$build/KAVRID.EXE" exe=BIN/KAVRID.EXE manual=DOC/KAVRID/KAVRID.TXT
    settings=DOC/KAVRID/KAVRID.CFG licence=DOC/KAVRID/LICENSE.TXT zip="$build/KAVRID.ZIP"
    charset=CP866 edition_page=(-rdos=1)
    ;;
  windows)
    program="$build/kavrid.exe" exe=kavrid.exe manual=kavrid.txt settings=kavrid.cfg
    licence=LICENSE.txt zip="$build/kavrid-$version-windows.zip" charset=ASCII
    edition_page=()
    ;;
  *)
    echo "zip-package: the edition is dos or windows, not '$edition'" >&2
    exit 2
    ;;
esac
[ -f "$program" ] || { echo "zip-package: $program is not built" >&2; exit 1; }

stage="$build/package"
rm -rf "$stage" "$zip"
mkdir -p "$stage"
for f in "$exe" "$manual"; do mkdir -p "$stage/$(dirname "$f")"; done
# Text with CR LF line ends, in the edition's character set (iconv fails on
# a character that the set has not).
text() {
  iconv -f UTF-8 -t "$charset" | sed 's/\r*$/\r/'
}
fill() {
  sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date -u -d "$stamp" +%Y-%m-%d)/g" "$1"
}

# The Windows program without its debugging sections; the DOS program has
# none.
if [ "$edition" = windows ]; then
  x86_64-w64-mingw32-strip -o "$stage/$exe" "$program"
else
  cp "$program" "$stage/$exe"
fi
# The manual page as plain text: ASCII, no overstriking, 78 columns.
{
  fill "$here/packaging/zip/$edition.txt"
  groff -man -Tascii -P-cbou "${edition_page[@]}" "$here/man/kavrid.1"
} | text >"$stage/$manual"
text <"$here/packaging/zip/kavrid.cfg" >"$stage/$settings"
text <"$here/LICENSE" >"$stage/$licence"
files=("$exe" "$manual" "$settings" "$licence")
if [ "$edition" = dos ]; then
  mkdir -p "$stage/APPINFO"
  fill "$here/packaging/zip/kavrid.lsm" | text >"$stage/APPINFO/KAVRID.LSM"
  files=(APPINFO/KAVRID.LSM "${files[@]}")
fi

# -X: no extra attributes (owner, Unix times); -D: no folder entries.
find "$stage" -exec touch -d "$stamp" {} +
(cd "$stage" && TZ=UTC zip -q -X -D "$zip" "${files[@]}")
echo "$zip"
