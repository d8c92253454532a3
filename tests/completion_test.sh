#!/usr/bin/env bash
# Checks a completion in the shell that it is for: option names where an option
# may stand, file names elsewhere, nothing where a value is due.
#   completion_test.sh bash|zsh|fish COMPLETION_FILE
set -u
export LC_ALL=C
shell=$1
script=$(realpath "$2")
source "$(dirname "$0")/shell_checks.sh"
needs_tools "its completion check" "$shell"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
cd "$work/files"
touch -- data.bin dump.img -odd.bin

# Each case: the line as typed, the cursor at its end (a trailing blank starts
# an empty word), and the replies expected, sorted.
cases=(
    "tovrakel -al|-align -all"
    "tovrakel -min|-min -minstrlen"
    "tovrakel -s|-smallfloat -string -swap"
    "tovrakel -d|-double"
    "tovrakel -o|-odd.bin"
    "tovrakel d|data.bin dump.img"
    "tovrakel -int da|data.bin"
    "tovrakel -align |"
    "tovrakel -swap -minstrlen d|"
    "tovrakel -smallfloat -|"
    "tovrakel -min -int d|data.bin dump.img"
    "tovrakel -min -int -al|-align -all"
    "tovrakel |-align -all -double -float -int -length -max -min -minstrlen -odd.bin -smallfloat -string -swap data.bin dump.img"
)
lines=()
for case in "${cases[@]}"; do
    lines+=("${case%%|*}")
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Prints the sorted replies to each line, one line of replies per line.
replies_bash() {
    source "$script"
    local registered line
    registered=$(complete -p tovrakel)
    [[ $registered == "complete -o filenames -F _tovrakel tovrakel" ]] ||
        echo "FAIL: registered as '$registered'" >&2
    for line in "$@"; do
        read -ra COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        _tovrakel
        printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ' -
    done
}

# zsh completes only inside its line editor: each line is typed, then a tab, into
# an interactive zsh on a pseudo-terminal, with compadd wrapped to print what it
# is given.
replies_zsh() {
    mkdir "$work/fpath"
    cp "$script" "$work/fpath/_tovrakel"
    cat >"$work/setup.zsh" <<EOF
PS1='' RPS1=''
fpath=("$work/fpath" \$fpath)
autoload -Uz compinit && compinit -u -D
EOF
    cat >>"$work/setup.zsh" <<'EOF'
bindkey '^I' complete-word
compadd() {
  # Calls that only gather matches into an array pass straight through.
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"
    return
  fi
  local -a found
  builtin compadd -O found "$@"
  print -rl -- "MATCH:"${^found}
  builtin compadd "$@"
}
capture_begin() { print -r -- '<<BEGIN>>' }
capture_end() { print -r -- '<<END>>'; exit }
compprefuncs=(capture_begin)
comppostfuncs=(capture_end)
print -r -- "<<READY $_comps[tovrakel]>>"
EOF
    cat >"$work/driver.zsh" <<'EOF'
zmodload zsh/zpty zsh/datetime
setup=$1
shift
local -a found
local line state
local -F deadline
for typed in "$@"; do
  zpty session zsh -f -i
  zpty -w session "source ${(q)setup}"
  found=()
  state=starting
  deadline=$((EPOCHREALTIME + 20))
  while ((EPOCHREALTIME < deadline)); do
    zpty -rt session line || { sleep 0.01; continue }
    line=${${line//$'\r'/}%$'\n'}
    if [[ $state == starting && $line == *'<<READY '* ]]; then
      [[ $line == *'<<READY _tovrakel>>'* ]] || print -u2 "FAIL: compinit did not register _tovrakel"
      state=typed
      zpty -w -n session "$typed"$'\t'
    elif [[ $state == typed && $line == *'<<END>>'* ]]; then
      state=done
      break
    elif [[ $state == typed && $line == *MATCH:* ]]; then
      found+=("${line#*MATCH:}")
    fi
  done
  [[ $state == done ]] || print -u2 "FAIL: no completion for '$typed' within 20 s"
  zpty -d session
  print -r -- ${(j: :)${(o)found}}
done
EOF
    zsh -f "$work/driver.zsh" "$work/setup.zsh" "$@"
}

replies_fish() {
    # shellcheck disable=SC2016
    fish --no-config -c 'source $argv[1]
        for line in $argv[2..-1]
            set -l found (complete -C "$line" | string replace -r "\t.*" "" | sort)
            echo "$found"
        end' "$script" "$@"
}

"replies_$shell" "${lines[@]}" >"$work/replies" 2>"$work/errors"
cat "$work/errors"
failures=$(grep -c '^FAIL' "$work/errors")
mapfile -t actual <"$work/replies"
options=" -all -int -float -double -string -swap -align -length -min -max -smallfloat -minstrlen "
for i in "${!cases[@]}"; do
    expected=${cases[i]#*|}
    # zsh and fish offer option names only once a "-" is typed.
    if [[ $shell != bash && ${lines[i]} == *" " ]]; then
        kept=()
        for word in $expected; do
            [[ $options == *" $word "* ]] || kept+=("$word")
        done
        expected=${kept[*]}
    fi
    [[ ${actual[i]-} == "$expected" ]] ||
        fail "'${lines[i]}' completes to '${actual[i]-}', expected '$expected'"
done

if ((failures > 0)); then
    echo "$failures $shell completion check(s) failed"
    exit 1
fi
echo "$shell completion: all ${#cases[@]} cases passed"
