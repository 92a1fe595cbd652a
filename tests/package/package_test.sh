#!/bin/sh
# Builds the release packages and checks what a user gets from them: the
# .deb's fields and files and what lintian says of it, the installed
# randveeg and randveeg-check run from PATH on the sample (randveeg-check
# in English and, from its installed catalogue, in Dutch), the four man
# pages linted and rendered, the bash completion, the TGZ and a plain
# `cmake --install` laid out alike.
#
#   sh tests/package/package_test.sh
#   RANDVEEG_BUILD_DIR=build/mine sh tests/package/package_test.sh
#
# Uses build/release (the release preset), or the build directory that
# RANDVEEG_BUILD_DIR names, configured with the release preset's settings.
# Packages that are missing (the groups build and package of
# debian-packages.txt) are installed first, as ./setup installs them
# (apt-get as root, sudo otherwise). Prints one line per check and
# "N passed, N failed"; exits 1 on any failure.

repo=$(cd "$(dirname "$0")/../.." && pwd) || exit 1
case ${RANDVEEG_BUILD_DIR:-} in
    '') build=$repo/build/release ;;
    /*) build=$RANDVEEG_BUILD_DIR ;;
    *) build=$(pwd)/$RANDVEEG_BUILD_DIR ;;
esac

pass=0
fail=0
ok() { pass=$((pass + 1)); printf 'ok   %s\n' "$1"; }
bad() { fail=$((fail + 1)); printf 'FAIL %s\n' "$1"; }
die() { printf 'package_test: %s\n' "$*" >&2; exit 1; }

# ------------------------------------------------------------------ tools
# The build's packages and the packaging tools (dpkg-shlibdeps, lintian, the
# man page linters, man, bash-completion's functions), each installed when
# missing: the groups build and package of debian-packages.txt.
"$repo/setup" --install build package || die "the packages of the groups build and package are not all there"
bash_completion=/usr/share/bash-completion/bash_completion

T=$(mktemp -d "${TMPDIR:-/tmp}/randveeg-package.XXXXXX") || exit 1
trap 'rm -rf "$T"' EXIT

# ------------------------------------------------------- build and package
if [ "$build" = "$repo/build/release" ]; then
    (cd "$repo" && cmake --preset release >"$T/configure.log" 2>&1) ||
        { tail -n 30 "$T/configure.log"; die "configuring the release preset failed"; }
else
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRANDVEEG_TESTS=OFF >"$T/configure.log" 2>&1 ||
        { tail -n 30 "$T/configure.log"; die "configuring $build failed"; }
fi
cmake --build "$build" -j 4 >"$T/build.log" 2>&1 ||
    { tail -n 30 "$T/build.log"; die "building $build failed"; }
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
Priority|optional
Maintainer|Randveeg developers <randveeg@example.org>
ROWS

# A one-line summary and an extended description that tells of
# randveeg-check, as dpkg shows them.
description=$(field Description)
summary=$(printf '%s\n' "$description" | head -n 1)
extended=$(printf '%s\n' "$description" | tail -n +2 | grep -c '^ [^ ]')
if [ -n "$summary" ] && [ "$extended" -ge 3 ] && printf '%s\n' "$description" | grep -q 'randveeg-check'; then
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

# lintian finds no error and no warning; its information and pedantic
# tags, which fail nothing, are shown. It says once that it runs as root;
# that is no finding.
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$T/lintian.log" 2>&1
rc=$?
grep -v '^running with root privileges is not recommended!$' "$T/lintian.log" >"$T/lintian.tags"
if [ "$rc" -eq 0 ] && ! grep -q '^[EW]: ' "$T/lintian.tags"; then
    ok "lintian: no errors or warnings ($(grep -c '^[IPX]: ' "$T/lintian.tags") other tags)"
    sed 's/^/  /' "$T/lintian.tags"
else
    bad "lintian: exit $rc"
    sed 's/^/  /' "$T/lintian.tags" | head -n 30
fi

# --------------------------------------------------- files, three layouts
# The same files land under /usr from the .deb, under the archive's top
# directory from the TGZ, and under the prefix from cmake --install.
cat >"$T/layout" <<'FILES'
bin/randveeg
bin/randveeg-check
share/bash-completion/completions/randveeg-check
share/doc/randveeg/README.md
share/doc/randveeg/changelog.gz
share/doc/randveeg/copyright
share/locale/nl/LC_MESSAGES/randveeg-check.mo
share/man/man1/randveeg-check.1.gz
share/man/man1/randveeg.1.gz
share/man/nl/man1/randveeg-check.1.gz
share/man/nl/man1/randveeg.1.gz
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

# dpkg-shlibdeps found the run-time libraries each installed binary links:
# always the C library, and the C++ library where needed; git, which
# randveeg-check runs in a work tree, is named by hand.
depends=$(field Depends)
case $depends in
    *libc6*) ok "deb Depends names the C library: $depends" ;;
    *) bad "deb Depends lacks libc6: '$depends'" ;;
esac
if printf '%s\n' "$depends" | tr ',' '\n' | grep -q -E '^ *git( |$)'; then
    ok "deb Depends names git, which randveeg-check runs in a work tree"
else
    bad "deb Depends lacks git: '$depends'"
fi
# randveeg runs on the C library alone: the C++ run-time library would add
# about a millisecond and 1.4 MiB to every run.
if objdump -p "$root/usr/bin/randveeg" | grep NEEDED | grep -q -v -e 'libc\.so' -e 'ld-linux'; then
    bad "randveeg needs more than the C library: $(objdump -p "$root/usr/bin/randveeg" | grep NEEDED | tr -s ' ' | tr '\n' ';')"
else
    ok "randveeg needs the C library alone"
fi
# randveeg-check runs git and links nothing of it: the C and C++ libraries
# alone.
if objdump -p "$root/usr/bin/randveeg-check" | grep NEEDED |
    grep -q -v -e 'libc\.so' -e 'libm\.so' -e 'libstdc++\.so' -e 'libgcc_s\.so' -e 'ld-linux'; then
    bad "randveeg-check needs more than the C and C++ libraries: $(objdump -p "$root/usr/bin/randveeg-check" |
        grep NEEDED | tr -s ' ' | tr '\n' ';')"
else
    ok "randveeg-check needs the C and C++ libraries alone"
fi
for pair in libstdc++:libstdc++6; do
    if objdump -p "$root/usr/bin/randveeg" "$root/usr/bin/randveeg-check" | grep -q "NEEDED.*${pair%%:*}"; then
        case $depends in
            *"${pair#*:}"*) ok "deb Depends names ${pair#*:}, which a binary needs" ;;
            *) bad "deb Depends lacks ${pair#*:}, which a binary needs: '$depends'" ;;
        esac
    fi
done

# gzip -9n: the best compression (XFL 2), no name (FLG without FNAME) and no
# time stamp (MTIME 0) in the header, so that a rebuild gives the same bytes.
for file in share/doc/randveeg/changelog.gz share/man/man1/randveeg.1.gz share/man/man1/randveeg-check.1.gz \
    share/man/nl/man1/randveeg.1.gz share/man/nl/man1/randveeg-check.1.gz; do
    header=$(od -An -tx1 -N10 "$root/usr/$file" | tr -d ' \n')
    case $header in
        1f8b08000000000002??) ok "$file: gzip -9n" ;;
        *) bad "$file: gzip header $header, want 1f8b0800 00000000 02 (gzip -9n)" ;;
    esac
done

# The changelog is a Debian changelog whose latest entry is this version.
got=$(gzip -dc "$root/usr/share/doc/randveeg/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)
if [ "$got" = "$version" ]; then
    ok "changelog.gz: latest entry is $version"
else
    bad "changelog.gz: latest entry '$got', want $version"
fi
if head -n 1 "$root/usr/share/doc/randveeg/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'; then
    ok "copyright: machine-readable format"
else
    bad "copyright: no Format line of the machine-readable format"
fi

# ---------------------------------------------- the installed programs run
PATH=$root/usr/bin:$PATH
export PATH
if [ "$(command -v randveeg)" = "$root/usr/bin/randveeg" ] &&
    [ "$(command -v randveeg-check)" = "$root/usr/bin/randveeg-check" ]; then
    ok "PATH finds the installed programs"
else
    bad "PATH finds $(command -v randveeg) and $(command -v randveeg-check)"
fi

# randveeg's output on the sample: its one finding, byte for byte.
report='Regel 7: -->"Deze zevende regel eindigt met twee spaties.  "<-- (2)'
{
    printf '\n%s\n' "$report"
    printf '\nEr staan mogelijk 2 onnodige tekens in: `samples/voorbeeld.txt'"'"'.\n'
} >"$T/want-randveeg"

# randveeg-check's, in English and in Dutch: the Dutch comes from the
# catalogue the package installed beside the program, found from
# /usr/bin as ../share/locale.
# The two trailing spaces are shown as U+00B7, the Dutch has two U+00F3.
text=$(printf 'Deze zevende regel eindigt met twee spaties.\302\267\302\267')
printf 'samples/voorbeeld.txt:7: 2 trailing blanks: %s\n1 file checked, 1 with findings, 1 finding\n' \
    "$text" >"$T/want-text"
printf 'samples/voorbeeld.txt:7:45: 2 trailing blanks\n1 file checked, 1 with findings, 1 finding\n' >"$T/want-gnu"
printf 'samples/voorbeeld.txt:7: 2 blanco tekens v\303\263\303\263r het regeleinde: %s\n' "$text" >"$T/want-dutch"
printf '1 bestand gecontroleerd, 1 met bevindingen, 1 bevinding\n' >>"$T/want-dutch"
printf 'schoon\r\n' >"$T/clean.txt"
printf '1 file checked, 0 with findings, 0 findings\n' >"$T/want-clean"
printf 'randveeg-check (randveeg) %s\n' "$version" >"$T/want-version"

# run NAME WANT_RC WANT_OUT COMMAND...: from the repository, in a UTF-8
# locale and English unless the command sets more, stdout compared byte for
# byte (for --version its first line), nothing on stderr.
run() {
    name=$1 want_rc=$2 want_out=$3
    shift 3
    (cd "$repo" && env -u LANGUAGE -u LC_MESSAGES LC_ALL=C.UTF-8 "$@") >"$T/out" 2>"$T/err"
    rc=$?
    case $name in *--version*) head -n 1 "$T/out" >"$T/out1" && mv "$T/out1" "$T/out" ;; esac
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
run "randveeg on the sample" 0 "$T/want-randveeg" randveeg samples/voorbeeld.txt
run "randveeg-check on the sample: a finding, exit 1" 1 "$T/want-text" randveeg-check samples/voorbeeld.txt
run "randveeg-check --format=gnu on the sample" 1 "$T/want-gnu" randveeg-check --format=gnu samples/voorbeeld.txt
run "randveeg-check on a clean file: exit 0" 0 "$T/want-clean" randveeg-check "$T/clean.txt"
run "randveeg-check walks a directory of a work tree, asking git" 1 "$T/want-text" randveeg-check samples
run "randveeg-check in Dutch from the installed catalogue" 1 "$T/want-dutch" \
    env LANGUAGE=nl randveeg-check samples/voorbeeld.txt
run "randveeg-check --version" 0 "$T/want-version" randveeg-check --version

# ----------------------------------------------------------- the man pages
pages="man1/randveeg.1.gz nl/man1/randveeg.1.gz man1/randveeg-check.1.gz nl/man1/randveeg-check.1.gz"
for page in $pages; do
    file=$root/usr/share/man/$page
    # mandoc checks the section against the name's last dot anywhere in
    # the path (mktemp's random part may hold one), so the page keeps its
    # installed name.
    pagetext=$T/$(basename "$page" .gz)
    gzip -dc "$file" >"$pagetext"
    if grep -q '@[A-Z_]*@' "$pagetext"; then bad "$page: unfilled @VARIABLE@"; continue; fi
    if grep -q "^\\.TH .* \"randveeg $version\"" "$pagetext"; then
        ok "$page: carries version $version"
    else
        bad "$page: .TH does not carry version $version"
    fi

    # Both linters must exit 0 and say nothing; groff reads the page
    # through preconv (-k), as man does, for the Dutch pages' UTF-8.
    if lint=$(mandoc -T lint "$pagetext" 2>&1) && [ -z "$lint" ]; then
        ok "$page: mandoc -T lint"
    else
        bad "$page: mandoc -T lint: $lint"
    fi
    if lint=$(groff -k -ww -z -man "$pagetext" 2>&1) && [ -z "$lint" ]; then
        ok "$page: groff -k -ww -z"
    else
        bad "$page: groff -k -ww -z: $lint"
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

# The Dutch page of randveeg-check is UTF-8 and shows its accents as such.
if MANWIDTH=80 MANPAGER=cat LC_ALL=C.UTF-8 man -l "$root/usr/share/man/nl/man1/randveeg-check.1.gz" 2>/dev/null |
    grep -q 'blanco tekens vóór het regeleinde'; then
    ok "nl/man1/randveeg-check.1.gz: renders its UTF-8 accents"
else
    bad "nl/man1/randveeg-check.1.gz: no 'vóór' in the rendered page"
fi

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
C|randveeg|man1/randveeg.1.gz
nl_NL.UTF-8|randveeg|nl/man1/randveeg.1.gz
C|randveeg-check|man1/randveeg-check.1.gz
nl_NL.UTF-8|randveeg-check|nl/man1/randveeg-check.1.gz
ROWS

# ------------------------------------------------------ the bash completion
# Loaded as bash-completion loads it, it completes the values of --format.
completion=$root/usr/share/bash-completion/completions/randveeg-check
# shellcheck disable=SC2016 # the script is bash's, its $ are bash's
got=$(bash -c '
    . "$1" && . "$2" || exit 1
    COMP_WORDS=(randveeg-check --format = g) COMP_CWORD=3
    COMP_LINE="randveeg-check --format=g" COMP_POINT=${#COMP_LINE}
    _randveeg_check && printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_completion" "$completion" 2>&1)
if [ "$got" = "$(printf 'gnu\ngithub')" ]; then
    ok "bash completion: --format=g completes to gnu and github"
else
    bad "bash completion: --format=g gives '$got'"
fi

printf '%s passed, %s failed\n' "$pass" "$fail"
[ "$fail" -eq 0 ]
