#!/usr/bin/env bash
# The bash completion of oskarenctl under the real bash-completion, with the tool of this build
# answering `ports` for a virtual gateway published in a private runtime folder.
# Usage: completion_test.sh COMPLETION OSKARENCTL VIRTUAL_GATEWAY
set -uo pipefail
completion=$1
ctl_dir=$(cd "$(dirname "$2")" && pwd)
gateway=$3

work=$(mktemp -d)
"$gateway" --runtime-dir "$work/run" --port 57 >/dev/null 2>&1 &
first_pid=$!
"$gateway" --runtime-dir "$work/run" --port 58 >/dev/null 2>&1 &
second_pid=$!
trap 'kill $first_pid $second_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do
    [ -e "$work/run/COM57" ] && [ -e "$work/run/COM58" ] && break
    sleep 0.05
done
touch "$work/line.json" "$work/notes.txt"

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
PATH=$ctl_dir:$PATH
cd "$work" || exit 1

failures=0
# complete_line "<command line>" [split]: the words as bash hands them over, with split also
# at COMP_WORDBREAKS's "=", so that "--tag operator=anna" comes as "--tag" "operator" "=" "anna".
complete_line() {
    local line=$1 words=$1
    [[ ${2-} == split ]] && words=${line//=/ = }
    read -r -a COMP_WORDS <<<"$words"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _oskarenctl oskarenctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}
# expect_split "<command line>" <word that must be offered>..., the line split as bash does
expect_split() {
    local line=$1
    shift
    complete_line "$line" split
    local want
    for want in "$@"; do
        if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$want"; then
            echo "FAIL: '$line' (split at =) does not offer '$want'; offers: ${COMPREPLY[*]}"
            failures=$((failures + 1))
        fi
    done
}
# refuse "<command line>" <word that must not be offered>... ("" alone: nothing may be offered)
refuse() {
    local line=$1
    shift
    complete_line "$line"
    local word
    for word in "$@"; do
        if [[ -z $word && ${#COMPREPLY[@]} -ne 0 ]] ||
            { [[ -n $word ]] && printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$word"; }; then
            echo "FAIL: '$line' offers '${word:-anything}': ${COMPREPLY[*]}"
            failures=$((failures + 1))
        fi
    done
}
# expect "<command line, the cursor at its end>" <word that must be offered>...
expect() {
    local line=$1
    shift
    complete_line "$line"
    local want
    for want in "$@"; do
        if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$want"; then
            echo "FAIL: '$line' does not offer '$want'; offers: ${COMPREPLY[*]}"
            failures=$((failures + 1))
        fi
    done
}

expect "oskarenctl " ports probe self-test read write diff clone defaults btr filter station \
    --json --log --tag
expect "oskarenctl se" self-test
expect "oskarenctl write --" --input --no-verify --if-different --json
expect "oskarenctl read COM57 -" -o --output
expect "oskarenctl write -i " line.json
refuse "oskarenctl write -i " notes.txt
expect "oskarenctl --log " line.json notes.txt
expect "oskarenctl --trace " line.json notes.txt
expect "oskarenctl --trace t.jsonl " probe write
expect "oskarenctl help " write diff
expect "oskarenctl -" -q -V --quiet
expect "oskarenctl --runtime-dir $work/run probe COM57 " COM58
refuse "oskarenctl --runtime-dir $work/run probe COM57 " COM57
refuse "oskarenctl --runtime-dir $work/run probe com57 CO" COM57
refuse "oskarenctl --runtime-dir $work/run read COM57 " ""
expect "oskarenctl --runtime-dir $work/run read " COM57 COM58
expect "oskarenctl --runtime-dir $work/run diff line.json COM57 " COM58
expect "oskarenctl --runtime-dir $work/run write -i line.json COM58 " COM57
expect "oskarenctl station --" --input --scan --count --if-different --json
expect "oskarenctl station -i " line.json
expect "oskarenctl --tag operator=anna --runtime-dir $work/run station -i line.json CO" COM57
expect_split "oskarenctl --tag operator=anna --runtime-dir $work/run station -i line.json CO" COM57
expect_split "oskarenctl --tag operator=anna station --" --input --unit-restart --require-tag
expect "oskarenctl station --" --self-test --on-unit --on-unit-timeout
expect "oskarenctl station --on-unit oskarenc" oskarenctl
refuse "oskarenctl --runtime-dir $work/run station --on-unit " COM57
refuse "oskarenctl station --on-unit-timeout " ""
expect "oskarenctl --runtime-dir $work/run station -i line.json --on-unit ./label COM57 " COM58
expect_split "oskarenctl --tag operator=anna --tag order=4711 --runtime-dir $work/run probe " \
    COM57 COM58
expect "oskarenctl --runtime-dir $work/run probe CO" COM57
expect "oskarenctl --runtime-dir $work/run diff line.json " COM57
expect "oskarenctl --runtime-dir $work/run diff li" line.json
expect "oskarenctl btr 83.333k --" --sample-point --sjw --triple-sampling --json
expect "oskarenctl filter " explain make
expect "oskarenctl filter explain --" --input --port --mode --format --code --mask
expect "oskarenctl filter explain --port " A B
expect "oskarenctl filter explain --mode d" dual
expect "oskarenctl filter explain --format " standard extended
expect "oskarenctl filter make --" --ids --extended --dual
expect "oskarenctl filter make --" --exclude --hex --rtr --data
expect "oskarenctl filter make --ids 0x100 --rtr " any data remote
expect "oskarenctl btr 83.333k --" --all
expect "oskarenctl btr 50" 500Kbps 50Kbps
expect "oskarenctl btr --sjw 2 --sample-point 80 50" 500Kbps 50Kbps
refuse "oskarenctl btr 500Kbps " ""
expect "oskarenctl write -i line.json --" --strict
expect "oskarenctl diff --" --strict
expect "oskarenctl station --" --strict
# The values of options are no operands, wherever the options stand.
for valued in "--tag order=4711" "--log run.jsonl"; do
    expect "oskarenctl --runtime-dir $work/run read $valued " COM57
    expect "oskarenctl --runtime-dir $work/run diff $valued " line.json
    refuse "oskarenctl --runtime-dir $work/run diff $valued " COM57
done
expect "oskarenctl records " init push report
expect "oskarenctl records push --to postgresql:///records " line.json
expect "oskarenctl records report --by day --since 2027-01-02 " line.json notes.txt
expect "oskarenctl records report --" --from --since --until --by --svg
refuse "oskarenctl records report --from postgresql:///records " line.json
refuse "oskarenctl records report --from postgresql:///records --by day " line.json
refuse "oskarenctl records init --to postgresql:///records " line.json

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "all completions offered"
