#!/usr/bin/env bash
# Keeps the libraries layered: a file of a library includes headers of its own folder and of
# the folders below it only, a library links only those below it, and nothing below app/
# uses the window toolkit. Prints one line per breach and fails when there is any.
#   tests/check_layers.sh SOURCE_ROOT
set -euo pipefail
root=${1:?usage: check_layers.sh SOURCE_ROOT}

# The folders of ours that each library may use, its own included.
declare -A allowed=(
  [platform]="platform"
  [engine]="engine"
  [storage]="storage platform"  # settings files live in the folders the platform layer names
  [configdir]="configdir platform"
  [app]="app engine configdir storage platform"
)
ours=" platform engine storage configdir app tests bench "

breaches=0
breach() {
  echo "$1" >&2
  breaches=$((breaches + 1))
}

# The folder of ours that an include names, or nothing for a header of the system or a library.
folder_of_include() {
  local file=$1 target=$2
  if [[ $target == .* ]]; then
    target=$(realpath -m --relative-to="$root" "$(dirname "$file")/$target")
  elif [[ $target != */* ]]; then
    return 0  # beside the file, or a system header
  fi
  local first=${target%%/*}
  [[ $ours == *" $first "* ]] && echo "$first"
  return 0
}

check_includes() {
  local layer=$1 file number target used
  while IFS= read -r -d '' file; do
    while IFS=: read -r number target; do
      used=$(folder_of_include "$file" "$target")
      if [ -n "$used" ] && [[ " ${allowed[$layer]} " != *" $used "* ]]; then
        breach "${file#"$root"/}:$number: includes $target; $layer may use only ${allowed[$layer]}"
      fi
      if [ "$layer" != app ] && [[ $target =~ ^Qt?[A-Z][A-Za-z0-9]*(/|$) ]]; then
        breach "${file#"$root"/}:$number: includes $target; only app uses the window toolkit"
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" |
               sed -n 's/^\([0-9]*\):[^<"]*[<"]\([^>"]*\)[>"].*/\1:\2/p')
  done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
}

check_links() {
  local layer=$1 list=$root/$1/CMakeLists.txt name
  [ -f "$list" ] || return 0
  for name in $(grep -o 'brisquel_[a-z]*' "$list" | sort -u); do
    name=${name#brisquel_}
    if [[ $ours == *" $name "* ]] && [[ " ${allowed[$layer]} " != *" $name "* ]]; then
      breach "$layer/CMakeLists.txt: links brisquel_$name; $layer may use only ${allowed[$layer]}"
    fi
  done
  if [ "$layer" != app ] && grep -q 'Qt6' "$list"; then
    breach "$layer/CMakeLists.txt: uses the window toolkit; only app does"
  fi
}

for layer in "${!allowed[@]}"; do
  [ -d "$root/$layer" ] || continue
  check_includes "$layer"
  check_links "$layer"
done
[ "$breaches" -eq 0 ] || { echo "$breaches breach(es) of the layers" >&2; exit 1; }
