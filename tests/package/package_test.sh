#!/bin/sh
# Builds the release packages and checks what a user gets from them: the
# .deb's fields and files, the installed randveeg and randveeg-check run
# from PATH on the sample, both man pages linted and rendered, the TGZ and
# a plain `cmake --install` laid out alike.
#
#   sh tests/package/package_test.sh
#
# Uses build/release (the release preset). Tools that are missing (mandoc,
# groff, man, dpkg-shlibdeps) are installed with apt-get when run as root.
# Prints one line per check and "N passed, N failed"; exits 1 on any failure.

repo=$(cd "$(dirname "$0")/../.." && pwd) || exit 1
build=$repo/build/release

pass=0
fail=0
ok() { pass=$((pass + 1)); printf 'ok   %s\n' "$1"; }
bad() { fail=$((fail + 1)); printf 'FAIL %s\n' "$1"; }
die() { printf 'package_test: %s\n' "$*" >&2; exit 1; }

# ------------------------------------------------------------------ tools
# command:package pairs; a fresh machine may lack the linters and man.
missing=
for pair in cmake:cmake cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev mandoc:mandoc \
    groff:groff-base man:man-db tar:tar gzip:gzip; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || missing="$missing ${pair#*:}"
done
if [ -n "$missing" ]; then
    [ "$(id -u)" -eq 0 ] || die "missing packages:$missing (install them, or run as root)"
    printf 'package_test: installing%s\n' "$missing"
    # shellcheck disable=SC2086 # one word per package
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null ||
        { apt-get update -q >/dev/null &&
          DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null; } ||
        die "apt-get could not install:$missing"
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/randveeg-package.XXXXXX") || exit 1
trap 'rm -rf "$T"' EXIT

# ------------------------------------------------------- build and package
(cd "$repo" && cmake --preset release >"$T/configure.log" 2>&1) ||
    { tail -n 30 "$T/configure.log"; die "configuring the release preset failed"; }
(cd "$repo" && cmake --build --preset release -j 4 >"$T/build.log" 2>&1) ||
    { tail -n 30 "$T/build.log"; die "building the release preset failed"; }
rm -f "$build"/randveeg_*.deb "$build"/randveeg-*.tar.gz
for generator in DEB TGZ; do
    (cd "$build" && cpack -G "$generator" >"$T/cpack-$generator.log" 2>&1) ||
        { tail -n 30 "$T/cpack-$generator.log"; die "cpack -G $generator failed"; }
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)
deb=$build/randveeg_${version}_$arch.deb
tgz=$build/randveeg-$version-Linux.tar.gz
[ -f "$deb" ] || die "no package $deb"
[ -f "$tgz" ] || die "no archive $tgz"

# -------------------------------------------------------------- .deb fields
field() { dpkg-deb -f "$deb" "$1"; }
while IFS='|' read -r name want; do
    got=$(field "$name")
    if [ "$got" = "$want" ]; then ok "deb field $name: $want"; else bad "deb field $name: '$got', want '$want'"; fi
done <<ROWS
Package|randveeg
Version|$version
Architecture|$arch
Section|utils
ROWS

# dpkg-shlibdeps found the run-time libraries the binary links: always the
# C library, the C++ one only when the binary needs it.
depends=$(field Depends)
case $depends in
    *libc6*) ok "deb Depends names the C library: $depends" ;;
    *) bad "deb Depends lacks libc6: '$depends'" ;;
esac
if objdump -p "$build/randveeg" | grep -q 'NEEDED.*libstdc++'; then
    case $depends in
        *libstdc++6*) ok "deb Depends names the C++ library the binary needs" ;;
        *) bad "deb Depends lacks libstdc++6, which the binary needs: '$depends'" ;;
    esac
fi

# A one-line summary and an extended description, as dpkg shows them.
description=$(field Description)
summary=$(printf '%s\n' "$description" | head -n 1)
extended=$(printf '%s\n' "$description" | tail -n +2 | grep -c '^ [^ ]')
if [ -n "$summary" ] && [ "$extended" -ge 3 ]; then
    ok "deb Description: '$summary' and $extended lines"
else
    bad "deb Description too thin: '$description'"
fi

# apt accepts the package and can satisfy what it depends on.
if apt-get -s install "$deb" >"$T/apt.log" 2>&1 && grep -q '^Inst randveeg ' "$T/apt.log"; then
    ok "apt-get -s install accepts the .deb"
else
    bad "apt-get -s install refuses the .deb: $(tail -n 5 "$T/apt.log")"
fi

# --------------------------------------------------- files, three layouts
# The same files land under /usr from the .deb, under the archive's top
# directory from the TGZ, and under the prefix from cmake --install.
cat >"$T/layout" <<'FILES'
bin/randveeg
bin/randveeg-check
share/doc/randveeg/README.md
share/man/man1/randveeg-check.1
share/man/man1/randveeg.1
share/man/nl/man1/randveeg.1
FILES

# expect_layout WHAT DIR: the regular files below DIR are exactly the layout.
expect_layout() {
    (cd "$2" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$T/got-layout"
    if cmp -s "$T/layout" "$T/got-layout"; then
        ok "$1: files as expected"
    else
        bad "$1: files differ"
        diff "$T/layout" "$T/got-layout" | sed 's/^/  /' | head -n 20
    fi
}

root=$T/root
mkdir "$root"
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
expect_layout ".deb under /usr" "$root/usr"

mkdir "$T/tgz"
tar -xzf "$tgz" -C "$T/tgz" || die "unpacking $tgz failed"
expect_layout "TGZ" "$T/tgz/randveeg-$version-Linux"

DESTDIR=$T/staged cmake --install "$build" --prefix /usr/local >"$T/install.log" 2>&1 ||
    { tail -n 20 "$T/install.log"; die "cmake --install failed"; }
expect_layout "cmake --install under the prefix" "$T/staged/usr/local"

for program in randveeg randveeg-check; do
    if [ -x "$root/usr/bin/$program" ]; then ok "$program is executable"; else bad "$program is not executable"; fi
done

# ---------------------------------------------- the installed programs run
PATH=$root/usr/bin:$PATH
export PATH
if [ "$(command -v randveeg)" = "$root/usr/bin/randveeg" ] &&
    [ "$(command -v randveeg-check)" = "$root/usr/bin/randveeg-check" ]; then
    ok "PATH finds the installed programs"
else
    bad "PATH finds $(command -v randveeg) and $(command -v randveeg-check)"
fi

# The sample's one finding, byte for byte.
report='Regel 7: -->"Deze zevende regel eindigt met twee spaties.  "<-- (2)'
{
    printf '\n%s\n' "$report"
    printf '\nEr staan mogelijk 2 onnodige tekens in: `samples/voorbeeld.txt'"'"'.\n'
} >"$T/want-sample"
{
    printf '\nsamples/voorbeeld.txt:7: %s\n' "${report#Regel 7: }"
    printf '\nEr staan mogelijk 2 onnodige tekens in: `samples/voorbeeld.txt'"'"'.\n'
} >"$T/want-gnu"
printf 'schoon\r\n' >"$T/clean.txt"
{
    printf '\nGeen blanco tekens direct v\242\242r regeleindes gevonden in: `%s'"'"'.\n' "$T/clean.txt"
} >"$T/want-clean"

# run NAME WANT_RC WANT_OUT COMMAND...: from the repository, stdout compared
# byte for byte, nothing on stderr.
run() {
    name=$1 want_rc=$2 want_out=$3
    shift 3
    (cd "$repo" && "$@") >"$T/out" 2>"$T/err"
    rc=$?
    if [ "$rc" -ne "$want_rc" ]; then
        bad "$name: exit $rc, want $want_rc"
    elif ! cmp -s "$want_out" "$T/out"; then
        bad "$name: stdout differs"
        od -c "$T/out" | head -n 12 | sed 's/^/  got /'
    elif [ -s "$T/err" ]; then
        bad "$name: stderr: $(head -c 300 "$T/err")"
    else
        ok "$name"
    fi
}
run "randveeg on the sample" 0 "$T/want-sample" randveeg samples/voorbeeld.txt
run "randveeg-check on the sample: a finding" 1 "$T/want-sample" randveeg-check samples/voorbeeld.txt
run "randveeg-check --gnu on the sample" 1 "$T/want-gnu" randveeg-check --gnu samples/voorbeeld.txt
run "randveeg-check on a clean file" 0 "$T/want-clean" randveeg-check "$T/clean.txt"

# ----------------------------------------------------------- the man pages
pages="man1/randveeg.1 nl/man1/randveeg.1 man1/randveeg-check.1"
for page in $pages; do
    file=$root/usr/share/man/$page
    if grep -q '@[A-Z_]*@' "$file"; then bad "$page: unfilled @VARIABLE@"; continue; fi
    if grep -q "^\\.TH .* \"randveeg $version\"" "$file"; then
        ok "$page: carries version $version"
    else
        bad "$page: .TH does not carry version $version"
    fi

    # Both linters must exit 0 and say nothing.
    if lint=$(mandoc -T lint "$file" 2>&1) && [ -z "$lint" ]; then
        ok "$page: mandoc -T lint"
    else
        bad "$page: mandoc -T lint: $lint"
    fi
    if lint=$(groff -ww -z -man "$file" 2>&1) && [ -z "$lint" ]; then
        ok "$page: groff -ww -z"
    else
        bad "$page: groff -ww -z: $lint"
    fi

    MANWIDTH=80 MANPAGER=cat PAGER=cat LC_ALL=C.UTF-8 man --warnings -l "$file" >"$T/rendered" 2>"$T/err"
    rc=$?
    case $page in nl/*) heading=NAAM ;; *) heading=NAME ;; esac
    if [ "$rc" -ne 0 ] || [ -s "$T/err" ]; then
        bad "$page: man -l: exit $rc, $(head -c 300 "$T/err")"
    elif ! grep -q "^$heading\$" "$T/rendered" || ! grep -q "randveeg $version" "$T/rendered"; then
        bad "$page: man -l shows no $heading section or no version"
    else
        ok "$page: man -l renders $(wc -l <"$T/rendered") lines"
    fi
done

# man finds each page by name where it was installed, the Dutch one for a
# Dutch locale.
while IFS='|' read -r locale name want; do
    got=$(MANPATH=$root/usr/share/man man -L "$locale" -w "$name" 2>/dev/null)
    if [ "$got" = "$root/usr/share/man/$want" ]; then
        ok "man -L $locale -w $name: $want"
    else
        bad "man -L $locale -w $name: '$got', want $want"
    fi
done <<'ROWS'
C|randveeg|man1/randveeg.1
nl_NL.UTF-8|randveeg|nl/man1/randveeg.1
C|randveeg-check|man1/randveeg-check.1
ROWS

printf '%s passed, %s failed\n' "$pass" "$fail"
[ "$fail" -eq 0 ]
