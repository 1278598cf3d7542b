#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Steps of the package tests (tests/package/CMakeLists.txt), each a ctest test:
#   install BUILD WORK     installs BUILD into WORK/prefix, then moves the prefix to WORK/moved
#   moved WORK VERSION     runs the moved prefix's collab-host from a folder of its own
#   consumer WORK SOURCE COMPILER GENERATOR   builds the project SOURCE against the moved
#                          prefix with find_package, then runs it
#   components BUILD WORK  installs each component alone, after those it needs: it holds its own
#                          files, and only those; program and conformance without those refuse
#   alone WORK SOURCE COMPILER GENERATOR   builds the plug-in alone from SOURCE against the moved
#                          prefix's stand-in as though it were another host, and its conformance
#                          kit; checks the host symbols of that Release build against the
#                          guide; runs the kit, and collab-host with the plug-in built
#   docs WORK SOURCE       the moved prefix's documents: every relative link resolves, and the
#                          check names a link that a missing document breaks
#   statics SOURCE WORK    the guide names every function-local static of the plug-in, and the
#                          check names one that a new source adds
#   symbols PLUGIN GUIDE WORK BUILD   the host-symbol check of PLUGIN, of build type BUILD,
#                          names what a list lacks and holds too many
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# expect_line TEXT LINE: TEXT has LINE as one of its lines.
expect_line() {
  grep -qxF -- "$2" <<<"$1" || fail "no line '$2' in:"$'\n'"$1"
}

# CMake wraps its messages: they are compared with their lines joined.
joined() {
  tr -s '\n ' '  ' <<<"$1"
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
  # No two install rules write one file: a document would hide another.
  twice=$(sort "$build/install_manifest.txt" | uniq -d)
  [ -z "$twice" ] || fail "installed more than once: $twice"
  mv "$work/prefix" "$work/moved"
  ;;
moved)
  work=$2 version=$3
  prefix=$work/moved
  major=${version%%.*}
  lib=$prefix/lib/jor-universal-collaboration
  for file in bin/collab-host bin/zav-host-conformance include/ZAV/ZAVBaseUnknown.h \
    include/JORUniversalCollaboration/JORUniversalCollabServices.h \
    include/JORUniversalCollaboration/standin/ZAVStandIn.h \
    share/JORUniversalCollaboration/resources/ZAVEUNIDataStructureToStream.catalog \
    share/JORUniversalCollaboration/examples/assembly.scene share/man/man1/collab-host.1 \
    share/doc/JORUniversalCollaboration/docs/integration.md share/man/man1/zav-host-conformance.1 \
    include/JORUniversalCollaboration/JORHostConformance.h \
    lib/jor-universal-collaboration/libJORHostConformance.a; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
  done
  for library in libJORUniversalCollaboration libZAVPlatform; do
    [ -f "$lib/$library.so.$version" ] || fail "$library.so.$version is not installed in $lib"
    [ "$(soname "$lib/$library.so.$version")" = "$library.so.$major" ] ||
      fail "$library: SONAME $(soname "$lib/$library.so.$version"), not $library.so.$major"
  done
  # Nothing where a host's own libraries or headers would be.
  leaked=$(cd "$prefix" && find lib include -maxdepth 1 \( -type f -o -type l \))
  [ -z "$leaked" ] || fail "installed straight into lib/ or include/: $leaked"
  # The plug-in is loaded by its SONAME: it needs no name link.
  [ ! -e "$lib/libJORUniversalCollaboration.so" ] || fail "the plug-in has a name link"

  elsewhere=$work/elsewhere
  mkdir -p "$elsewhere"
  cd "$elsewhere"
  unset ZAV_RESOURCE_PATH
  [ "$("$prefix/bin/collab-host" --version | head -n 1)" = "collab-host (JORUniversalCollaboration) $version" ] ||
    fail "--version"
  grep -qF "JORUniversalCollaboration $version" "$prefix/share/man/man1/collab-host.1" ||
    fail "the manual page does not give the version $version"
  out=$("$prefix/bin/collab-host" demo 2>/dev/null)
  expect_line "$out" "demo: sharing $prefix/share/JORUniversalCollaboration/examples/assembly.scene (3 roots, 46 nodes), then joining the session in this process"
  expect_line "$out" "  ended expanded:  11 of 11"
  out=$("$prefix/bin/zav-host-conformance") || fail "the conformance kit fails:"$'\n'"$out"
  expect_line "$out" "18 passed, 0 failed, 0 skipped"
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
  out=$(cd "$work" && "$build/services_consumer") || fail "services_consumer: $out"
  expect_line "$out" "services: an identifier written and read back through the plug-in"
  out=$(cd "$work" && env -u ZAV_RESOURCE_PATH "$build/own_kit") || fail "own_kit fails:"$'\n'"$out"
  expect_line "$out" "18 passed, 0 failed, 0 skipped"
  ;;
components)
  build=$2 work=$3
  # What each component needs installed before it, when it is installed alone.
  declare -A needs=([program]="plugin standin" [conformance]="standin development")
  listing() {
    (cd "$1" 2>/dev/null && find . \( -type f -o -type l \) -printf '%P\n' | sort) || true
  }
  # component ALLOWED-PATTERN KEY-FILE...: what `--component` installs, after what it needs,
  # matches the pattern (an extended regex of paths from the prefix) and has every KEY-FILE.
  component() {
    local name=$1 allowed=$2 prefix=$work/$1 files stray before needed
    shift 2
    rm -rf "$prefix"
    for needed in ${needs[$name]:-}; do
      cmake --install "$build" --prefix "$prefix" --component "$needed" >/dev/null
    done
    before=$(listing "$prefix")
    cmake --install "$build" --prefix "$prefix" --component "$name" >/dev/null
    files=$(comm -13 <(echo "$before") <(listing "$prefix") | grep . || true)
    for key in "$@"; do
      grep -qxF "$key" <<<"$files" || fail "component $name lacks $key; it has:"$'\n'"$files"
    done
    stray=$(grep -vE "^($allowed)\$" <<<"$files" || true)
    [ -z "$stray" ] || fail "component $name installs what is not its own:"$'\n'"$stray"
  }
  private=lib/jor-universal-collaboration
  docs=share/doc/JORUniversalCollaboration
  component plugin "$private/libJORUniversalCollaboration\.so\.[0-9.]+" \
    "$private/libJORUniversalCollaboration.so.1"
  component standin "$private/libZAVPlatform\.so\.[0-9.]+|share/JORUniversalCollaboration/resources/.*" \
    "$private/libZAVPlatform.so.1" share/JORUniversalCollaboration/resources/ZAVEUNIDataStructureToStream.catalog
  component development "include/ZAV/[^/]+\.h|include/JORUniversalCollaboration/(standin/)?[^/]+\.h|lib/cmake/JORUniversalCollaboration/(ZAV|JORUniversalCollaboration).*|$private/libZAVPlatform\.so" \
    include/ZAV/ZAVBaseTypes.h include/JORUniversalCollaboration/JORUniversalCollabServices.h \
    include/JORUniversalCollaboration/standin/ZAVStandInWorld.h "$private/libZAVPlatform.so" \
    lib/cmake/JORUniversalCollaboration/JORUniversalCollaborationConfig.cmake
  component program "bin/collab-host|share/man/man1/collab-host\.1|share/JORUniversalCollaboration/examples/.*|$docs/.*" \
    bin/collab-host share/man/man1/collab-host.1 share/JORUniversalCollaboration/examples/assembly.scene \
    "$docs/README.md" "$docs/LICENSE" "$docs/docs/integration.md"
  component conformance "bin/zav-host-conformance|share/man/man1/zav-host-conformance\.1|$private/libJORHostConformance\.a|include/JORUniversalCollaboration/JORHostConformance\.h|share/JORUniversalCollaboration/conformance/StandInHost\.cpp|lib/cmake/JORUniversalCollaboration/JORKitTargets.*" \
    bin/zav-host-conformance share/man/man1/zav-host-conformance.1 "$private/libJORHostConformance.a" \
    include/JORUniversalCollaboration/JORHostConformance.h lib/cmake/JORUniversalCollaboration/JORKitTargets.cmake
  # Installed alone into an empty prefix, program and conformance refuse before installing
  # anything, naming what to add.
  for name in program conformance; do
    prefix=$work/$name-alone
    rm -rf "$prefix"
    status=0
    err=$(cmake --install "$build" --prefix "$prefix" --component "$name" 2>&1) || status=$?
    [ "$status" != 0 ] || fail "component $name installed alone into an empty prefix"
    first=${needs[$name]%% *}
    grep -qF "needs the component $first in $prefix" <<<"$(joined "$err")" ||
      fail "component $name alone does not say it needs $first:"$'\n'"$err"
    [ -z "$(listing "$prefix")" ] || fail "component $name alone installed:"$'\n'"$(listing "$prefix")"
  done
  # Every file belongs to one of them.
  rm -rf "$work/Unspecified"
  cmake --install "$build" --prefix "$work/Unspecified" --component Unspecified >/dev/null
  [ ! -d "$work/Unspecified" ] || [ -z "$(find "$work/Unspecified" -type f)" ] ||
    fail "installed without a component: $(find "$work/Unspecified" -type f)"
  ;;
alone)
  work=$2 source=$3 compiler=$4 generator=$5
  prefix=$work/moved
  build=$work/alone
  host=$prefix/include/ZAV
  standin=$prefix/lib/jor-universal-collaboration/libZAVPlatform.so
  alone_config() {
    cmake -S "$source" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
      -DCMAKE_BUILD_TYPE=Release -DJOR_BUILD_STANDIN=OFF -DJOR_HOST_LIBRARIES="$standin" "$@"
  }
  # A host folder without every contract header is refused, naming what it lacks.
  partial=$work/partial-host
  rm -rf "$build" "$partial"
  cp -r "$host" "$partial"
  rm "$partial/ZAVNavigBox.h" "$partial/ZAVString.h"
  status=0
  err=$(alone_config -DJOR_HOST_DIR="$partial" 2>&1) || status=$?
  [ "$status" != 0 ] || fail "a host folder without ZAVNavigBox.h configured"
  grep -qF "lacks the contract headers: ZAVNavigBox.h ZAVString.h" <<<"$(joined "$err")" ||
    fail "the missing headers are not named:"$'\n'"$err"
  rm -rf "$build"
  status=0
  err=$(alone_config -DJOR_HOST_DIR="$work/no-such-host" 2>&1) || status=$?
  [ "$status" != 0 ] && grep -qF "no-such-host is not a folder" <<<"$(joined "$err")" ||
    fail "a missing host folder:"$'\n'"$err"

  rm -rf "$build"
  alone_config -DJOR_HOST_DIR="$host" -DJOR_CONFORMANCE_HOST="$source/conformance/StandInHost.cpp" \
    -DJOR_CONFORMANCE_INCLUDE_DIRS="$prefix/include/JORUniversalCollaboration/standin" \
    >"$work/alone.log" 2>&1 || fail "the plug-in alone does not configure (see $work/alone.log)"
  cmake --build "$build" -j 2 >>"$work/alone.log" 2>&1 ||
    fail "the plug-in alone does not build (see $work/alone.log)"
  plugin=$build/libJORUniversalCollaboration.so.1
  [ -f "$plugin" ] || fail "no plug-in in $build"
  built=$(cd "$build" && find . -name 'libZAVPlatform*' -o -name collab-host -o -name 'test_*' -type f)
  [ -z "$built" ] || fail "the plug-in alone built more: $built"
  readelf -d "$plugin" | grep -qF '[libZAVPlatform.so.1]' || fail "the plug-in does not need the host's library"
  # A Release build, as shipped: it needs the symbols of the guide's first table, no more.
  bash "$source/tools/host-symbols.sh" check "$plugin" "$source/docs/integration.md" Release ||
    fail "the Release plug-in's host symbols are not those of the guide"
  out=$("$build/conformance/zav-host-conformance") || fail "the kit built against the host fails:"$'\n'"$out"
  expect_line "$out" "18 passed, 0 failed, 0 skipped"
  cd "$work"
  out=$(env -u ZAV_RESOURCE_PATH "$prefix/bin/collab-host" --plugin "$plugin" demo 2>/dev/null)
  expect_line "$out" "  ended expanded:  11 of 11"
  ;;
docs)
  work=$2 source=$3
  doc=$work/moved/share/doc/JORUniversalCollaboration
  for file in README.md LICENSE CHANGELOG.md CONTRIBUTING.md SECURITY.md docs/README.md \
    docs/integration.md restore/README.md; do
    [ -f "$doc/$file" ] || fail "$file is not installed in $doc"
  done
  cmp -s "$source/LICENSE" "$doc/LICENSE" || fail "the installed LICENSE is not the source tree's"
  bash "$source/tools/doc-links.sh" "$work/moved/share" || fail "a link of the installed documents is broken"
  broken=$work/docs-broken
  rm -rf "$broken"
  cp -r "$work/moved/share" "$broken"
  rm "$broken/doc/JORUniversalCollaboration/docs/integration.md"
  status=0
  err=$(bash "$source/tools/doc-links.sh" "$broken" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "the check of a tree without integration.md ended with $status"
  line=$(grep -n -m1 '](docs/integration.md)' "$doc/README.md" | cut -d: -f1)
  expect_line "$err" "doc-links: doc/JORUniversalCollaboration/README.md:$line: docs/integration.md: no such file"
  ;;
statics)
  source=$2 work=$3
  bash "$source/tools/local-statics.sh" "$source" || fail "the guide leaves out a function-local static"
  copy=$work/statics
  rm -rf "$copy"
  mkdir -p "$copy/docs" "$copy/restore"
  cp "$source/docs/integration.md" "$copy/docs/"
  cp "$source"/restore/*.cpp "$copy/restore/"
  printf '// A count kept between calls.\nint CallCount() {\n  static int calls = 0;\n  return ++calls;\n}\n' \
    >"$copy/restore/JORCallCount.cpp"
  status=0
  err=$(bash "$source/tools/local-statics.sh" "$copy" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "the check of a tree with a new static ended with $status:"$'\n'"$err"
  expect_line "$err" "  restore/JORCallCount.cpp: CallCount()"
  ;;
symbols)
  plugin=$2 guide=$3 work=$4 build=$5
  mkdir -p "$work"
  copy=$work/guide-drifted.md
  # The first symbol of the table dropped, an unknown one added.
  first=$(sed -n '/^<!-- host-symbols begin -->$/,$p' "$guide" | grep -m1 '^| `[^`]*` | `')
  grep -vxF "$first" "$guide" | sed 's/^<!-- host-symbols end -->$/| `X.h` | `ZAVNoSuch::Call()` |\n&/' >"$copy"
  status=0
  err=$(bash "$(dirname "$0")/../../tools/host-symbols.sh" check "$plugin" "$copy" "$build" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "the check of a drifted list ended with $status:"$'\n'"$err"
  symbol=$(sed 's/^| `[^`]*` | `\(.*\)` |$/\1/' <<<"$first")
  expect_line "$err" "  added (the plug-in needs it, the list lacks it): $symbol"
  expect_line "$err" "  dropped (listed, the plug-in no longer needs it): ZAVNoSuch::Call()"
  ;;
*)
  fail "unknown step $step"
  ;;
esac
