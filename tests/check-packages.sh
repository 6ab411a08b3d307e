#!/usr/bin/env bash
# Builds the Debian package and the source tarball from the release build and the ZIP from
# the Windows build, then checks them: the package's contents and dependencies, lintian
# where it is installed, and a run of the converter unpacked from each.
# Both carry the one-file page quorlen.html and the circuit simulator beside it,
# quorlen-engine.js with its licence, the same bytes as the WebAssembly build's.
#   tests/check-packages.sh      (after the release, windows and wasm presets are built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/quorlen-packages-XXXXXX)
trap 'rm -rf "$work"' EXIT

onefile=$root/build/wasm/quorlen.html
[[ -s $onefile ]] || { echo "no $onefile: build the wasm preset before the packages"; exit 1; }

# Without the page cpack makes no package, and says how to build it.
grep -q 'CPACK_PRE_BUILD_SCRIPTS.*PackageNeedsPage.cmake' "$root/build/release/CPackConfig.cmake" ||
  { echo "cpack does not check for the page"; exit 1; }
if cmake -DCPACK_QUORLEN_PAGE="$work/no-page.html" -P "$root/cmake/PackageNeedsPage.cmake" \
  2>"$work/no-page.err"; then
  echo "a package without the page would be made"; exit 1
fi
grep -q 'build it first with' "$work/no-page.err" ||
  { echo "the refusal of a package without the page does not say how to build it"; exit 1; }

cd "$root/build/release"
cpack -G DEB >/dev/null
cpack --config CPackSourceConfig.cmake >/dev/null
deb=$(ls quorlen_*_amd64.deb)
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/quorlen ./usr/bin/quorlen-check ./usr/share/man/man1/quorlen.1.gz \
  ./usr/share/man/man1/quorlen-check.1.gz ./usr/share/doc/quorlen/README.md \
  ./usr/share/doc/quorlen/copyright ./usr/share/doc/quorlen/changelog.gz \
  ./usr/share/quorlen/quorlen.html ./usr/share/quorlen/quorlen-engine.js \
  ./usr/share/quorlen/quorlen-engine-LICENSE.txt; do
  grep -q " $path\$" <<<"$contents" || { echo "$deb lacks $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libc6 <<<"$depends" || { echo "$deb has no generated dependencies"; exit 1; }
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb"
fi
dpkg-deb -x "$deb" "$work/root"
for name in quorlen.html quorlen-engine.js quorlen-engine-LICENSE.txt; do
  cmp "$work/root/usr/share/quorlen/$name" "$root/build/wasm/$name" ||
    { echo "$deb: its $name is not the wasm build's"; exit 1; }
done
doc=$work/root/usr/share/doc/quorlen
grep -qx 'Copyright (c) 2026 the quorlen authors' "$doc/copyright" &&
  grep -q '^Permission is hereby granted, free of charge' "$doc/copyright" ||
  { echo "$deb: the copyright file does not hold the MIT licence"; exit 1; }
# One version throughout: the package's, the changelog's, the manual pages' and --version's.
version=$(dpkg-deb -f "$deb" Version)
[[ $(zcat "$doc/changelog.gz" | sed -n 1p) == "quorlen ($version) "* ]] ||
  { echo "$deb: the changelog's version is not $version"; exit 1; }
for page in quorlen quorlen-check; do
  [[ $(zcat "$work/root/usr/share/man/man1/$page.1.gz" | sed -n 1p) == *"\"quorlen $version\""* ]] ||
    { echo "$deb: the manual page $page.1 does not carry version $version"; exit 1; }
  zcat "$work/root/usr/share/man/man1/$page.1.gz" | grep -q '/usr/share/quorlen/quorlen\.html' ||
    { echo "$deb: the manual page $page.1 does not name the page"; exit 1; }
done
[[ $("$work/root/usr/bin/quorlen-check" --version) == "quorlen-check $version" ]] ||
  { echo "$deb: quorlen-check --version does not say $version"; exit 1; }
cp "$root/examples/sine440.txt" "$work/"
mkdir "$work/built"
cp "$root/examples/sine440.txt" "$work/built/"
# The packaged programs give the same bytes as the built ones.
(cd "$work" && "$work/root/usr/bin/quorlen" sine440.txt 440 >/dev/null)
(cd "$work/built" && "$root/build/release/quorlen" sine440.txt 440 >/dev/null)
cmp "$work/sine440.wav" "$work/built/sine440.wav"
"$work/root/usr/bin/quorlen-check" "$work/sine440.txt" >/dev/null
# Listed in full first: grep -q would stop reading early and fail the pipe.
sources=$(tar -tzf quorlen-*-Source.tar.gz)
grep -q 'src/main.cpp$' <<<"$sources" || { echo "source tarball lacks src/"; exit 1; }
echo "Debian package $deb and source tarball checked"

cd "$root/build/windows"
cpack >/dev/null
zip=$(ls quorlen-*-windows-x86_64.zip)
listing=$(unzip -l "$zip")
for name in quorlen.exe quorlen-check.exe README.md quorlen-manual.txt quorlen-check-manual.txt LICENSE \
  quorlen.html quorlen-engine.js quorlen-engine-LICENSE.txt; do
  grep -q "/$name\$" <<<"$listing" || { echo "$zip lacks $name"; exit 1; }
done
grep -qx 'Copyright (c) 2026 the quorlen authors' <<<"$(unzip -p "$zip" '*/LICENSE')" ||
  { echo "$zip: its LICENSE does not hold the copyright line"; exit 1; }
for name in quorlen.html quorlen-engine.js quorlen-engine-LICENSE.txt; do
  cmp <(unzip -p "$zip" "*/$name") "$root/build/wasm/$name" ||
    { echo "$zip: its $name is not the wasm build's"; exit 1; }
done
echo "Windows ZIP $zip checked"
