#!/bin/sh
# Tests for contrib/randveeg-check.
#
#   sh contrib/tests/test_randveeg_check.sh [REAL_RANDVEEG]
#
# Always runs the wrapper against a stub randveeg that prints fixed outputs
# (byte for byte as randveeg prints them, code page 850) for fixed names.
# With a path to a real randveeg binary it also runs the wrapper against
# that binary on small files made in a temporary directory.
# Ends with the line "N passed, N failed"; exits 1 on any failure.

here=$(cd "$(dirname "$0")" && pwd) || exit 1
wrapper=$here/../randveeg-check
real=${1:-}
if [ -n "$real" ]; then
    case $real in
        /*) ;;
        *) real=$(pwd)/$real ;;
    esac
    if [ ! -x "$real" ]; then
        printf 'not an executable: %s\n' "$real" >&2
        exit 2
    fi
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/rvc-test.XXXXXX") || exit 1
trap 'rm -rf "$T"' EXIT
unset RANDVEEG

pass=0
fail=0
ok() { pass=$((pass + 1)); printf 'ok   %s\n' "$1"; }
bad() { fail=$((fail + 1)); printf 'FAIL %s\n' "$1"; }

# check NAME WANT_RC WANT_OUT WANT_ERR ARGS...
# Runs the wrapper from $T/work; WANT_OUT is a file that stdout must equal
# byte for byte ("" skips the comparison); WANT_ERR is "empty" or "some".
check() {
    name=$1 want_rc=$2 want_out=$3 want_err=$4
    shift 4
    (cd "$T/work" && "$wrapper" "$@") >"$T/got" 2>"$T/err"
    rc=$?
    if [ "$rc" -ne "$want_rc" ]; then
        bad "$name: exit $rc, want $want_rc"
        return
    fi
    if [ -n "$want_out" ] && ! cmp -s "$want_out" "$T/got"; then
        bad "$name: stdout differs from the expected bytes"
        od -c "$want_out" | sed 's/^/  want /' | head -n 20
        od -c "$T/got" | sed 's/^/  got  /' | head -n 20
        return
    fi
    case $want_err in
        empty) [ -s "$T/err" ] && { bad "$name: unexpected stderr: $(cat "$T/err")"; return; } ;;
        some) [ -s "$T/err" ] || { bad "$name: nothing on stderr"; return; } ;;
    esac
    ok "$name"
}

mkdir "$T/work" "$T/bin" "$T/want"

# randveeg's texts, byte for byte: \202 is e-acute and \242 o-acute in code
# page 850. Shared by these tests and the stub.
cat >"$T/texts.sh" <<'TEXTS'
no_blanks() { printf '\nGeen blanco tekens direct v\242\242r regeleindes gevonden in: `%s'"'"'.\n' "$1"; }
total() { printf '\nEr staan mogelijk %s onnodige tekens in: `%s'"'"'.\n' "$1" "$2"; }
mixed() {
    printf '\nMogelijke gegevensfout in: `%s'"'"'.\n\n' "$1"
    printf 'Dit bestand is mogelijk geen geldig ASCII-tekstbestand, of er komen meerdere\n'
    printf 'types regeleindes in voor.\n\n'
    printf "Aantal keer '0D'x  : %s\nAantal keer '0A'x  : %s\nAantal keer '0D0A'x: %s\n" "$2" "$3" "$4"
}
rare() {
    printf '\nFout in `%s'"'"'.\n\n' "$1"
    printf 'Het aantal regeleinde-tekens is minder dan 0,5%% van het netto totaal. Dit\n'
    printf 'bestand is mogelijk geen geldig ASCII-tekstbestand.\n'
}
usage_text() {
    printf '\nRandveeg zoekt \202n toont mogelijk onnodige blanco tekens in een gevalideerd\n'
    printf 'ASCII-tekstbestand, zonder dit bestand aan te passen. Het gaat daarbij om\n'
    printf 'eventuele blanco tekens per regel, tussen het laatste niet-blanco teken en\n'
    printf 'het regeleinde.\n\nGebruik:\n\n   RANDVEEG.EXE <tekstbestand>\n\n'
    printf 'De bestandsvalidatie door Randveeg kan eveneens worden toegepast om een\n'
    printf 'onjuiste mix van regeleinde-tekens te detecteren.\n'
}
TEXTS
# shellcheck source=/dev/null
. "$T/texts.sh"

odd=$(printf 'odd\tna`me\047s\nline\351.txt')

# ---------------------------------------------------------------- the stub
# It knows each fixture name and prints what randveeg would print for it;
# the wrapper never sees a file, only the name and the output.
{
    printf '#!/bin/sh\n'
    printf '. "%s/texts.sh"\n' "$T"
    cat <<'STUB'
case $1 in
    clean.txt|"my file.txt") no_blanks "$1" ;;
    blanks.txt) printf '\nRegel 2: -->"two  "<-- (2)\nRegel 13: -->"x\t"<-- (1)\n'; total 3 "$1" ;;
    odd*) printf '\nRegel 1: -->" "<-- (1)\n'; total 1 "$1" ;;
    mixed.txt) mixed "$1" 0 2 0 ;;
    rare.txt) rare "$1" ;;
    missing.txt) printf '\nFout: bestand `%s'"'"' niet gevonden.\n' "$1" ;;
    dir) printf '\nFout: kan bronbestand `%s'"'"' niet openen (SYS0021).\n' "$1" ;;
    "-?") usage_text ;;
    break.txt) printf '\nRegel 4: -->"a "<-- (1)\n' ;;
    silent.txt) ;;
    onlyempty.txt) printf '\n' ;;
    ackfail.txt) printf '\nFout: DosAcknowledgeSignalException niet inschakelbaar (SYS0001).\n'; no_blanks "$1" | tail -n +2 ;;
    innerfout.txt) printf '\nRegel 1: -->"a "<-- (1)\nFout: DosAcknowledgeSignalException niet inschakelbaar (SYS0001).\n'; total 1 "$1" ;;
    wrongname.txt) no_blanks other.txt ;;
    ascii.txt) printf '\nGeen blanco tekens direct voor regeleindes gevonden in: `%s'"'"'.\n' "$1" ;;
    cut.txt) mixed "$1" 0 2 0 | head -n 8 ;;
    nototal.txt) printf '\nRegel 1: -->"a "<-- (1)\nEr staan mogelijk 1 onnodige tekens in: `%s'"'"'.\n' "$1" ;;
    nolf.txt) printf '\nGeen blanco tekens direct v\242\242r regeleindes gevonden in: `%s'"'"'.' "$1" ;;
    "sub/c*n.txt") no_blanks sub/clean.txt ;;
    "sub/b*.txt") no_blanks other/blanks.txt ;;
    "sub/d?r") no_blanks sub/dir/x ;;
    "sub/c*x.txt") no_blanks sub/clean.txt ;;
    "sub/*") no_blanks sub/.profile ;;
    "sub/.p*") no_blanks sub/.profile ;;
    "sub/b?anks.txt") printf '\nRegel 2: -->"two  "<-- (2)\n'; total 2 sub/blanks.txt ;;
    crash.txt) no_blanks "$1"; exit 3 ;;
    interrupt.txt) kill -INT "$PPID"; no_blanks "$1" ;;
    *) printf '\nFout: bestand `%s'"'"' niet gevonden.\n' "$1" ;;
esac
STUB
} >"$T/bin/randveeg"
chmod +x "$T/bin/randveeg"
stub() { (cd "$T/work" && "$T/bin/randveeg" "$@"); }
PATH=$T/bin:$PATH
export PATH

# ------------------------------------------------------ stub: one file each
# Each row: the wrapper's exit status for one name, and its stdout equal to
# the stub's output (passed through unchanged).
while IFS='|' read -r rc name; do
    stub "$name" >"$T/want/pass"
    check "stub: $name -> $rc" "$rc" "$T/want/pass" empty "$name"
done <<'ROWS'
0|clean.txt
0|my file.txt
1|blanks.txt
1|mixed.txt
1|rare.txt
2|missing.txt
2|dir
2|-?
2|break.txt
2|silent.txt
2|onlyempty.txt
2|ackfail.txt
2|innerfout.txt
2|wrongname.txt
2|ascii.txt
2|cut.txt
2|nototal.txt
2|nolf.txt
0|sub/c*n.txt
2|sub/b*.txt
2|sub/d?r
2|sub/c*x.txt
2|sub/*
0|sub/.p*
1|sub/b?anks.txt
2|crash.txt
ROWS

stub "$odd" >"$T/want/pass"
check "stub: name with tab, quotes, newline and byte 0xE9 -> 1" 1 "$T/want/pass" empty "$odd"
stub "$odd" >"$T/want/pass"
check "stub: the name after -- is a file name" 1 "$T/want/pass" empty -- "$odd"

# ------------------------------------------------- stub: several files
# The worst outcome wins (2 over 1 over 0), whatever the order; the outputs
# follow one another unchanged.
while IFS='|' read -r rc a b c; do
    { stub "$a"; stub "$b"; [ -n "$c" ] && stub "$c"; } >"$T/want/pass"
    if [ -n "$c" ]; then
        check "stub: $a + $b + $c -> $rc" "$rc" "$T/want/pass" empty "$a" "$b" "$c"
    else
        check "stub: $a + $b -> $rc" "$rc" "$T/want/pass" empty "$a" "$b"
    fi
done <<'ROWS'
0|clean.txt|my file.txt|
1|clean.txt|blanks.txt|
1|rare.txt|clean.txt|
2|clean.txt|blanks.txt|missing.txt
2|missing.txt|clean.txt|blanks.txt
2|blanks.txt|break.txt|clean.txt
ROWS

# ------------------------------------------------------------ stub: --gnu
printf '\nblanks.txt:2: -->"two  "<-- (2)\nblanks.txt:13: -->"x\t"<-- (1)\n' >"$T/want/gnu"
total 3 blanks.txt >>"$T/want/gnu"
check "stub --gnu: report lines become FILE:N:" 1 "$T/want/gnu" empty --gnu blanks.txt

{ printf '\n%s:1: -->" "<-- (1)\n' "$odd"; total 1 "$odd"; } >"$T/want/gnu"
check "stub --gnu: odd name is used as passed" 1 "$T/want/gnu" empty --gnu "$odd"

printf '\nbreak.txt:4: -->"a "<-- (1)\n' >"$T/want/gnu"
check "stub --gnu: report lines before a break" 2 "$T/want/gnu" empty --gnu break.txt

{ printf '\nsub/blanks.txt:2: -->"two  "<-- (2)\n'; total 2 sub/blanks.txt; } >"$T/want/gnu"
check "stub --gnu: a pattern's lines carry the name of the file it matched" 1 "$T/want/gnu" empty --gnu "sub/b?anks.txt"

{ stub mixed.txt; no_blanks clean.txt; stub nolf.txt; } >"$T/want/gnu"
check "stub --gnu: other outputs unchanged" 2 "$T/want/gnu" empty --gnu mixed.txt clean.txt nolf.txt

# --------------------------------------------------- stub: usage and setup
: >"$T/want/none"
check "no arguments: usage on stderr, exit 2" 2 "$T/want/none" some
check "--gnu without files: usage on stderr, exit 2" 2 "$T/want/none" some --gnu
printf 'usage: randveeg-check [--gnu] FILE...\n' >"$T/want/help"
check "--help: usage on stdout, exit 0" 0 "$T/want/help" empty --help
RANDVEEG=$T/bin/absent check "RANDVEEG names a missing program: exit 2" 2 "$T/want/none" some clean.txt

cp "$T/bin/randveeg" "$T/other-randveeg"
PATH=/usr/bin:/bin RANDVEEG=$T/other-randveeg check "RANDVEEG is used instead of PATH" 0 "" empty clean.txt

no_blanks interrupt.txt >"$T/want/int"
check "a break ends the run after the file in hand, exit 2" 2 "$T/want/int" empty interrupt.txt clean.txt

# ---------------------------------------------------- the real randveeg
if [ -n "$real" ]; then
    ln -sf "$real" "$T/bin/randveeg"
    w=$T/work
    printf 'alpha\r\nbeta\r\n' >"$w/clean.txt"
    printf 'one\r\ntwo  \r\nthree\t\r\n' >"$w/blanks.txt"
    printf 'a\nb\n' >"$w/lf.txt"
    head -c 201 /dev/zero | tr '\0' x >"$w/rare.txt"
    : >"$w/empty.txt"
    mkdir "$w/adir"
    printf 'x \r\n' >"$w/my file.txt"
    printf 'ok\r\n' >"$w/$odd"

    no_blanks clean.txt >"$T/want/real"
    check "real: clean file -> 0" 0 "$T/want/real" empty clean.txt

    printf '\nRegel 2: -->"two  "<-- (2)\nRegel 3: -->"three\t"<-- (1)\n' >"$T/want/real"
    total 3 blanks.txt >>"$T/want/real"
    check "real: trailing blanks -> 1" 1 "$T/want/real" empty blanks.txt

    printf '\nblanks.txt:2: -->"two  "<-- (2)\nblanks.txt:3: -->"three\t"<-- (1)\n' >"$T/want/real"
    total 3 blanks.txt >>"$T/want/real"
    check "real --gnu: trailing blanks" 1 "$T/want/real" empty --gnu blanks.txt

    printf '\nblanks.txt:2: -->"two  "<-- (2)\nblanks.txt:3: -->"three\t"<-- (1)\n' >"$T/want/real"
    total 3 blanks.txt >>"$T/want/real"
    check "real --gnu: a pattern's lines carry the matched name" 1 "$T/want/real" empty --gnu 'bl?nks.*'

    { printf '\nmy file.txt:1: -->"x "<-- (1)\n'; total 1 "my file.txt"; } >"$T/want/real"
    check "real --gnu: name with a space" 1 "$T/want/real" empty --gnu "my file.txt"

    mixed lf.txt 0 2 0 >"$T/want/real"
    check "real: LF line ends -> 1" 1 "$T/want/real" empty lf.txt

    rare rare.txt >"$T/want/real"
    check "real: too few line ends -> 1" 1 "$T/want/real" empty rare.txt

    no_blanks "$odd" >"$T/want/real"
    check "real: name with tab, quotes, newline and byte 0xE9 -> 0" 0 "$T/want/real" empty "$odd"

    no_blanks clean.txt >"$T/want/real"
    check "real: a pattern that matches one file -> 0" 0 "$T/want/real" empty 'cl*n.txt'

    # The rows hold plain names, split on blanks on purpose; "*" and "?" go
    # to randveeg as typed.
    set -f
    while IFS='|' read -r rc args; do
        # shellcheck disable=SC2086
        check "real: $args -> $rc" "$rc" "" empty $args
    done <<'ROWS'
2|empty.txt
2|missing.txt
2|adir
2|-?
2|*.txt
1|clean.txt blanks.txt
2|clean.txt blanks.txt empty.txt
2|missing.txt clean.txt
ROWS
    set +f
fi

printf '%s passed, %s failed\n' "$pass" "$fail"
[ "$fail" -eq 0 ]
