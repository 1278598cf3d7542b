#!/usr/bin/env bash
# Steps of the package tests (tests/package/CMakeLists.txt), each a ctest test:
#   install BUILD WORK     installs BUILD into WORK/prefix, then moves the prefix to WORK/moved
#   moved WORK VERSION     runs the moved prefix's collab-host from a folder of its own
#   consumer WORK SOURCE COMPILER GENERATOR   builds the project SOURCE against the moved
#                          prefix with find_package, then runs it
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# expect_line TEXT LINE: TEXT has LINE as one of its lines.
expect_line() {
  grep -qxF -- "$2" <<<"$1" || fail "no line '$2' in:"$'\n'"$1"
}

soname() {
  readelf -d "$1" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p'
}

step=$1
case "$step" in
install)
  build=$2 work=$3
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
  mv "$work/prefix" "$work/moved"
  ;;
moved)
  work=$2 version=$3
  prefix=$work/moved
  major=${version%%.*}
  for file in bin/collab-host include/ZAVBaseUnknown.h include/ZAVPlatform/ZAVStandIn.h \
    share/JORUniversalCollaboration/resources/ZAVEUNIDataStructureToStream.catalog \
    share/JORUniversalCollaboration/examples/assembly.scene share/man/man1/collab-host.1; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
  done
  for library in libJORUniversalCollaboration libZAVPlatform; do
    [ -f "$prefix/lib/$library.so.$version" ] || fail "lib/$library.so.$version is not installed"
    [ "$(soname "$prefix/lib/$library.so.$version")" = "$library.so.$major" ] ||
      fail "$library: SONAME $(soname "$prefix/lib/$library.so.$version"), not $library.so.$major"
  done
  # The plug-in is loaded by its SONAME: it needs no name link.
  [ ! -e "$prefix/lib/libJORUniversalCollaboration.so" ] || fail "the plug-in has a name link"

  elsewhere=$work/elsewhere
  mkdir -p "$elsewhere"
  cd "$elsewhere"
  unset ZAV_RESOURCE_PATH
  [ "$("$prefix/bin/collab-host" --version)" = "collab-host $version" ] || fail "--version"
  grep -qF "JORUniversalCollaboration $version" "$prefix/share/man/man1/collab-host.1" ||
    fail "the manual page does not give the version $version"
  out=$("$prefix/bin/collab-host" demo 2>/dev/null)
  expect_line "$out" "demo: sharing $prefix/share/JORUniversalCollaboration/examples/assembly.scene (3 roots, 46 nodes), then joining the session in this process"
  expect_line "$out" "  ended expanded:  11 of 11"
  # The catalog is found: the notification is framed under its title, without a warning.
  status=0
  err=$("$prefix/bin/collab-host" share "$prefix/share/JORUniversalCollaboration/examples/refuse.scene" \
    -o refused.session 2>&1) || status=$?
  [ "$status" = 1 ] || fail "share of refuse.scene ended with $status"
  [[ "$err" == "+- Session not shared -"* ]] || fail "no framed catalog message:"$'\n'"$err"
  if grep -q warning <<<"$err"; then fail "warned:"$'\n'"$err"; fi
  ;;
consumer)
  work=$2 source=$3 compiler=$4 generator=$5
  prefix=$work/moved
  build=$work/consumer
  rm -rf "$build"
  cmake -S "$source" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/consumer.log" ||
    fail "the consumer does not configure (see $work/consumer.log)"
  found=$(sed -n 's/^JORUniversalCollaboration_DIR:PATH=//p' "$build/CMakeCache.txt")
  [ "$found" = "$prefix/lib/cmake/JORUniversalCollaboration" ] || fail "the package was found in $found"
  cmake --build "$build" >>"$work/consumer.log" ||
    fail "the consumer does not build (see $work/consumer.log)"
  out=$(cd "$work" && env -u ZAV_RESOURCE_PATH "$build/consumer")
  expect_line "$out" "catalogs $prefix/share/JORUniversalCollaboration/resources (the package's)"
  expect_line "$out" "class ZAVEUNIDataStructureFromStream for UNICollab"
  expect_line "$out" "class ZAVEUNIDataStructureToStream for ZAVUNIEditor"
  expect_line "$out" "title Session not shared"
  ;;
*)
  fail "unknown step $step"
  ;;
esac
