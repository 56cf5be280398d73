# Helpers the benchmark scripts source (bash).

# Figures beside their targets; failures counts those not met.
failures=0
report() {  # name, figure, target text, met (0 or 1)
    local verdict=met
    [ "$4" = 1 ] || { verdict="NOT MET"; failures=$((failures + 1)); }
    printf '%-34s %-32s target %-24s %s\n' "$1" "$2" "$3" "$verdict"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_most() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) }'; }

# Times commands with hyperfine (Debian: hyperfine), all of one comparison
# in one call, into a JSON file; its warnings (outliers, a machine that is
# not idle) go to the file's log beside it.
timed() {  # JSON file, hyperfine options and commands...
    local json=$1
    shift
    hyperfine --style none --export-json "$json" "$@" >"$json.log" 2>&1 || { cat "$json.log"; exit 1; }
}
# The same in rounds, each a call of its own (NAME.1.json, NAME.2.json, ...), so that
# the commands take turns: a change in the machine's state over the
# measurement (the disk's writeback, another program) falls on each
# command alike rather than on the one that ran last.
timed_in_rounds() {  # rounds, NAME, hyperfine options and commands...
    local rounds=$1 name=$2 round
    shift 2
    for round in $(seq "$rounds"); do
        timed "$name.$round.json" "$@"
    done
}
# The instructions a command takes, as callgrind counts them; the
# command's output goes to LOG, callgrind's profile to LOG.out. Prints
# nothing where the command fails (its log is shown).
instructions_of() {  # log, command...
    local log=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$log.out" "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$log"
}
# Each command's median over every run in the JSON files, in milliseconds,
# in the order given, on one line.
medians_ms() {  # JSON file...
    python3 -c 'import json, statistics, sys
runs = {}
for name in sys.argv[1:]:
    for index, result in enumerate(json.load(open(name))["results"]):
        runs.setdefault(index, []).extend(result["times"])
print(" ".join("%.2f" % (statistics.median(times) * 1000) for _, times in sorted(runs.items())))' "$@"
}
command -v hyperfine >/dev/null || { echo "hyperfine not found (Debian: hyperfine)"; exit 1; }
