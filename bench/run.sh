#!/usr/bin/env bash
# Measures randveeg against its floor and its peers, checks that they give the
# same answers, and prints one table with a PASS/FAIL line per target.
#
# Run from the repository root:   bench/run.sh
#
# Environment:
#   BENCH_SIZE_MB  size of the large corpora in MiB (default 1024; 64 with BENCH_QUICK=1)
#   BENCH_QUICK=1  smoke mode: 64 MiB corpora and 3 runs per command
#   BENCH_RUNS     timed runs per command on the large corpora (default 5, quick 3)
#   BENCH_SEED     seed of the corpus generator (default 1)
#   BENCH_OUT      also write the report as Markdown to this file
#   BENCH_JSON_DIR keep hyperfine's JSON export of each corpus in this directory
#   RANDVEEG_BIN   measure this binary instead of building build/release/randveeg;
#                  only the benchmark tools are then built, in the temporary directory
#   TMPDIR         where the corpora go (about 4.3 times BENCH_SIZE_MB of space)
#
# Exit status: 0 when every target and every agreement check passed, 1 when one
# failed, 2 when the benchmark could not be run.
set -euo pipefail

# Byte semantics for every tool: the corpora are single-byte text, and grep in
# a UTF-8 locale is an order of magnitude slower than in C, which would flatter
# the comparison.
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

note() { printf 'bench: %s\n' "$*" >&2; }
die() { note "$*"; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM HUP

# Runs a command with its output kept aside, and shows that output only when
# the command fails.
quietly() {
    local what=$1
    shift
    if ! "$@" >"$tmp/step.log" 2>&1; then
        cat "$tmp/step.log" >&2
        die "$what failed"
    fi
}

quick=${BENCH_QUICK:-0}
if [[ $quick == 1 ]]; then
    size_mb=${BENCH_SIZE_MB:-64}
    runs=${BENCH_RUNS:-3}
else
    size_mb=${BENCH_SIZE_MB:-1024}
    runs=${BENCH_RUNS:-5}
fi
seed=${BENCH_SEED:-1}
[[ $size_mb =~ ^[1-9][0-9]*$ ]] || die "BENCH_SIZE_MB must be a positive whole number"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive whole number"
# Tiny runs last about a millisecond; many of them keep their median steady
# enough for the per-byte comparison.
small_runs=100
mid_runs=$((runs > 10 ? runs : 10))

# --- tools -------------------------------------------------------------------
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v rg >/dev/null || missing+=(ripgrep)
command -v dos2unix >/dev/null || missing+=(dos2unix)
[[ -x /usr/bin/time ]] || missing+=(time)
if ((${#missing[@]} > 0)); then
    if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
        note "installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        if ! apt-get install -y -qq "${missing[@]}" >"$tmp/apt.log" 2>&1; then
            apt-get update >>"$tmp/apt.log" 2>&1 || true
            for package in "${missing[@]}"; do
                apt-get install -y -qq "$package" >>"$tmp/apt.log" 2>&1 || note "could not install $package"
            done
        fi
    else
        note "not root: not installing ${missing[*]}"
    fi
fi
command -v hyperfine >/dev/null || die "hyperfine is needed and missing"
have_rg=0; command -v rg >/dev/null && have_rg=1
have_dos2unix=0; command -v dos2unix >/dev/null && have_dos2unix=1
((have_rg)) || note "ripgrep missing: peer rg skipped"
((have_dos2unix)) || note "dos2unix missing: peer dos2unix and the count comparison skipped"

# --- build ---------------------------------------------------------------------
if [[ -n ${RANDVEEG_BIN:-} ]]; then
    [[ -x $RANDVEEG_BIN ]] || die "RANDVEEG_BIN=$RANDVEEG_BIN is not an executable file"
    bin=$(realpath "$RANDVEEG_BIN")
    note "building the benchmark tools (measuring $bin)"
    quietly "configuring bench/" cmake -S bench -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release
    quietly "building bench/" cmake --build "$tmp/build" --target gen_corpus peak_rss
    tools=$tmp/build
else
    note "building the release preset with the benchmarks"
    quietly "configuring the release preset" cmake --preset release -DRANDVEEG_BENCH=ON
    quietly "building the release preset" cmake --build --preset release
    bin=$repo/build/release/randveeg
    tools=$repo/build/release/bench
fi
gen=$tools/gen_corpus
[[ -x $bin ]] || die "no binary at $bin"
[[ -x $gen ]] || die "no corpus generator at $gen"

# Peak resident set size of one run of a command, in KiB.
peak_kib() {
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -f %M -o "$tmp/rss" "$@" >/dev/null 2>&1 || true
    else
        "$tools/peak_rss" "$tmp/rss" "$@" >/dev/null 2>&1 || true
    fi
    # GNU time puts a line about a non-zero status before the figure.
    tail -n 1 "$tmp/rss"
}

# --- corpora -------------------------------------------------------------------
size=$((size_mb * 1048576))
check_size=$((size_mb < 64 ? size : 64 * 1048576))
need_kib=$(((4 * size + 3 * 64 * 1048576 + 2 * 1048576) / 1024))
free_kib=$(df -Pk "$tmp" | awk 'NR == 2 { print $4 }')
((free_kib > need_kib)) || die "$((need_kib / 1024)) MiB needed in $tmp, $((free_kib / 1024)) MiB free (set TMPDIR)"

# key, kind, bytes, label: the timed corpora, then two for the count comparison.
corpora=(
    "tiny tiny 1024 tiny-1KiB"
    "prose1 prose 1048576 prose-1MiB"
)
((size_mb != 64)) && corpora+=("prose64 prose $((64 * 1048576)) prose-64MiB")
corpora+=(
    "prose prose $size prose-${size_mb}MiB"
    "blanks blanks $size blanks-${size_mb}MiB"
    "long long $size long-${size_mb}MiB"
    "empty empty $size empty-${size_mb}MiB"
    "mixed mixed $check_size mixed"
    "lf lf $check_size lf"
)
declare -A file label bytes
note "generating corpora in $tmp"
pids=()
for entry in "${corpora[@]}"; do
    read -r key kind n name <<<"$entry"
    file[$key]=$tmp/$key.txt
    label[$key]=$name
    bytes[$key]=$n
    "$gen" --kind "$kind" --size "$n" --seed "$seed" --out "${file[$key]}" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || die "corpus generation failed"; done
cat "$tmp"/*.txt >/dev/null   # into the page cache: the targets are about CPU cost, not the disk

# --- timing --------------------------------------------------------------------
cr=$'\r'
# A word for hyperfine's own command-line splitting (it runs without a shell).
word() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# Command lines of one corpus, as "name<TAB>command" for hyperfine; the same
# words run again for the memory figures and the agreement checks.
commands_for() {
    local f=$1 with_peers=$2 q
    q=$(word "$f")
    printf 'floor\tsh -c %s\n' "$(word "dd if=$q of=/dev/null bs=16384; dd if=$q of=/dev/null bs=16384")"
    printf 'randveeg\t%s %s\n' "$(word "$bin")" "$q"
    if ((with_peers)); then
        ((have_rg)) && printf 'rg -c\trg -c %s %s\n' "$(word '[[:blank:]]\r?$')" "$q"
        printf 'grep -c\tgrep -c -E %s %s\n' "$(word "[[:blank:]]$cr?\$")" "$q"
        ((have_dos2unix)) && printf 'dos2unix -i\tdos2unix -i %s\n' "$q"
    fi
    return 0
}

: >"$tmp/results.tsv"
time_corpus() {
    local key=$1 with_peers=$2 n=$3 args=() name line
    while IFS=$'\t' read -r name line; do
        args+=(-n "$name" "$line")
    done < <(commands_for "${file[$key]}" "$with_peers")
    note "timing ${label[$key]} ($n runs per command)"
    quietly "hyperfine on ${label[$key]}" hyperfine -N -i --style none --warmup 1 --runs "$n" \
        --export-csv "$tmp/$key.csv" --export-json "$tmp/$key.json" "${args[@]}"
    while IFS=$'\t' read -r name line; do
        local median kib
        median=$(awk -F, -v want="$name" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "median") c = i; next }
                                           $1 == want { print $c }' "$tmp/$key.csv")
        # The words of `line` are quoted by word(), so eval only splits them.
        kib=$(eval "peak_kib $line")
        printf '%s\t%s\t%s\t%s\n' "$key" "$name" "$median" "$kib" >>"$tmp/results.tsv"
    done < <(commands_for "${file[$key]}" "$with_peers")
}

time_corpus tiny 0 "$small_runs"
time_corpus prose1 0 "$small_runs"
[[ -n ${file[prose64]:-} ]] && time_corpus prose64 0 "$mid_runs"
time_corpus prose 1 "$runs"
time_corpus blanks 1 "$runs"
time_corpus long 0 "$runs"
time_corpus empty 0 "$runs"

# --- agreement -------------------------------------------------------------------
note "checking that randveeg and the peers agree"
checks=()
failed=0
check() {   # description, randveeg's figure, the peers' figure
    if [[ $2 == "$3" ]]; then
        checks+=("PASS  agreement: $1: $2")
    else
        checks+=("FAIL  agreement: $1: randveeg $2, peers $3")
        failed=1
    fi
}
randveeg_out() { "$bin" "$1" >"$tmp/out" 2>/dev/null || true; }
count_lines() { grep -c "$@" || true; }   # grep -c exits 1 on a count of 0
# The figure of a randveeg output line "PREFIX N...", or "none".
figure() { awk -v p="$1" 'index($0, p) == 1 { s = substr($0, length(p) + 1); sub(/[^0-9].*/, "", s); print s; f = 1 }
                          END { if (!f) print "none" }' "$tmp/out"; }

# Lines ending in blanks: randveeg's report lines against the peers' line counts.
f=${file[blanks]}
randveeg_out "$f"
reports=$(count_lines '^Regel [0-9][0-9]*: -->"' "$tmp/out")
peer=$(count_lines -E "[[:blank:]]$cr?\$" "$f")
if ((have_rg)); then
    rg_count=$(rg -c '[[:blank:]]\r?$' "$f" || echo 0)
    [[ $rg_count == "$peer" ]] || peer="grep $peer, rg $rg_count"
fi
check "${label[blanks]}: lines ending in blanks" "$reports" "$peer"
# The summary's total against the blanks that grep finds before the line ends.
total=$(figure 'Er staan mogelijk ')
peer=$(grep -o -E "[[:blank:]]+$cr?\$" "$f" | tr -d '\r\n' | wc -c)
check "${label[blanks]}: trailing blanks in all" "$total" "$peer"

# Corpora without trailing blanks: the no-findings message where grep counts 0.
for key in prose long empty; do
    f=${file[$key]}
    randveeg_out "$f"
    found=$(count_lines -E "[[:blank:]]$cr?\$" "$f")
    if grep -q '^Geen blanco tekens direct v' "$tmp/out"; then mine=0; else mine="no such message"; fi
    check "${label[$key]}: no lines ending in blanks" "$mine" "$found"
done

# Line-end counts on a mix and on LF-only text. dos2unix -i counts CR LF pairs,
# LF alone and CR alone; randveeg counts all CR, all LF and the pairs, so
# CR = pairs + CR alone and LF = pairs + LF alone.
if ((have_dos2unix)); then
    for key in mixed lf; do
        f=${file[$key]}
        randveeg_out "$f"
        read -r dos unix mac _ < <(dos2unix -i "$f" 2>/dev/null)
        mine="$(figure "Aantal keer '0D'x  : ") $(figure "Aantal keer '0A'x  : ") $(figure "Aantal keer '0D0A'x: ")"
        check "${label[$key]}: CR, LF, CR LF" "$mine" "$((dos + mac)) $((dos + unix)) $dos"
    done
fi

# --- report --------------------------------------------------------------------
report=$tmp/report.md
{
    printf '# Randveeg benchmark\n\n'
    printf -- '- %s, %s cores, %s\n' "$(uname -srm)" "$(nproc)" \
        "$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
    printf -- '- %s; corpora of %s MiB, seed %s, read from the page cache\n' "$bin" "$size_mb" "$seed"
    printf -- '- medians of %s runs (%s for the 1 KiB and 1 MiB corpora, %s for 64 MiB)\n' \
        "$runs" "$small_runs" "$mid_runs"
    printf -- '- floor: `dd bs=16384` reading the file twice; grep runs in the C locale\n\n'
    for key in "${!label[@]}"; do printf 'label\t%s\t%s\t%s\n' "$key" "${label[$key]}" "${bytes[$key]}"; done |
        cat - "$tmp/results.tsv" |
        awk -F'\t' -v size_mb="$size_mb" '
        $1 == "label" { label[$2] = $3; bytes[$2] = $4; next }
        { n++; key[n] = $1; cmd[n] = $2; med[$1, $2] = $3; kib[$1, $2] = $4; seen[$1, $2] = 1 }
        function verdict(ok, text) { printf "%s  %s\n", ok ? "PASS" : "FAIL", text; if (!ok) failed = 1 }
        function ratio(k) { return med[k, "randveeg"] / med[k, "floor"] }
        function floor_target(k, limit) {
            verdict(ratio(k) <= limit, sprintf("%s: randveeg %.2fx the floor (at most %.1fx)", label[k], ratio(k), limit))
        }
        function peer_target(k,    p, best, name) {
            best = 0
            split("rg -c|grep -c|dos2unix -i", peers, "|")
            for (p in peers) if (seen[k, peers[p]] && (best == 0 || med[k, peers[p]] < best)) { best = med[k, peers[p]]; name = peers[p] }
            if (best == 0) { printf "SKIP  %s: no peer available\n", label[k]; return }
            verdict(best / med[k, "randveeg"] >= 5,
                    sprintf("%s: randveeg %.1fx faster than the fastest peer, %s (at least 5x)", label[k], best / med[k, "randveeg"], name))
        }
        function per_byte(k) { return (med[k, "randveeg"] - med["tiny", "randveeg"]) / (bytes[k] - bytes["tiny"]) }
        END {
            printf "| %-15s | %-11s | %9s | %7s | %10s | %8s |\n", "corpus", "command", "median s", "x floor", "x randveeg", "peak KiB"
            printf "|-----------------|-------------|----------:|--------:|-----------:|---------:|\n"
            for (i = 1; i <= n; i++) {
                k = key[i]; c = cmd[i]
                printf "| %-15s | %-11s | %9.4f | %7.2f | %10.2f | %8d |\n", label[k], c, med[k, c],
                       med[k, c] / med[k, "floor"], med[k, c] / med[k, "randveeg"], kib[k, c]
            }
            printf "\n"
            if (size_mb != 1024) printf "Figures at %s MiB; the targets are set for 1024 MiB.\n\n", size_mb
            printf "```\n"
            floor_target("prose", 1.5)
            floor_target("blanks", 2.0)
            peer_target("prose")
            peer_target("blanks")
            small = kib["tiny", "randveeg"]; large = kib["prose", "randveeg"]; most = 0
            for (i = 1; i <= n; i++) if (cmd[i] == "randveeg" && kib[key[i], "randveeg"] > most) most = kib[key[i], "randveeg"]
            d = large - small; if (d < 0) d = -d
            verdict(d <= 64, sprintf("peak memory %s %d KiB, %s %d KiB (within 64 KiB)", label["tiny"], small, label["prose"], large))
            verdict(most < 4096, sprintf("peak memory at most %d KiB on every corpus (under 4096 KiB)", most))
            lo = 0; hi = 0; text = ""
            split("prose1 prose64 prose", sized, " ")
            for (j = 1; j <= 3; j++) {
                k = sized[j]; if (!seen[k, "randveeg"]) continue
                c = per_byte(k); if (lo == 0 || c < lo) lo = c; if (c > hi) hi = c
                text = text sprintf("%s%s %.3f ns", text == "" ? "" : ", ", label[k], c * 1e9)
            }
            verdict(lo > 0 && hi <= lo * 1.2, sprintf("cost per byte above the 1 KiB run: %s (within 20%%)", text))
            floor_target("long", 2.0)
            floor_target("empty", 2.0)
            exit failed
        }' || failed=1
    printf '%s\n' "${checks[@]}"
    printf '```\n'
} >"$report"

cat "$report"
if [[ -n ${BENCH_OUT:-} ]]; then
    cp "$report" "$BENCH_OUT" || die "cannot write $BENCH_OUT"
fi
if [[ -n ${BENCH_JSON_DIR:-} ]]; then
    mkdir -p "$BENCH_JSON_DIR" && cp "$tmp"/*.json "$BENCH_JSON_DIR"/ || die "cannot write $BENCH_JSON_DIR"
fi
exit "$failed"
