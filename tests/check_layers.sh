#!/usr/bin/env bash
# Keeps the libraries layered: a file of a library includes headers of its own folder and of
# the folders below it only, a library links only those below it, and nothing below app/
# uses the window toolkit. Prints one line per breach and fails when there is any.
#   tests/check_layers.sh SOURCE_ROOT
# One grep collects the includes and the CMake lines and one awk judges them, so that the
# check takes well under a second however many includes there are.
set -euo pipefail
root=${1:?usage: check_layers.sh SOURCE_ROOT}
cd "$root"

layers=()
for layer in platform engine storage configdir app; do
  [ -d "$layer" ] && layers+=("$layer")
done
[ ${#layers[@]} -gt 0 ] || exit 0

# grep answers 1 when nothing matched, which is no breach.
{ grep -rn --include='*.h' --include='*.cpp' --include=CMakeLists.txt \
    -e '^[[:space:]]*#[[:space:]]*include' -e 'brisquel_[a-z]' -e 'Qt6' "${layers[@]}" ||
    [ $? -eq 1 ]; } |
awk '
BEGIN {
  # The folders of ours that each library may use, its own included.
  allowed["platform"] = "platform"
  allowed["engine"] = "engine"
  allowed["storage"] = "storage platform"  # settings files live in the folders the platform layer names
  allowed["configdir"] = "configdir platform"
  allowed["app"] = "app engine configdir storage platform"
  ours = " platform engine storage configdir app tests bench "
  breaches = 0
}

function breach(text) {
  print text
  breaches++
}

function may_use(layer, folder) {
  return index(" " allowed[layer] " ", " " folder " ") > 0
}

# The first folder of a path below the source root, after "." and ".." are taken out; ".."
# when the path leaves the root.
function first_folder(path,   parts, n, i, depth, kept) {
  n = split(path, parts, "/")
  depth = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == ".." && depth > 0 && kept[depth] != "..") { depth--; continue }
    kept[++depth] = parts[i]
  }
  return depth > 0 ? kept[1] : ""
}

# The folder of ours that an include names, or "" for a header of the system or a library.
function folder_of_include(file, target,   folder) {
  if (target ~ /^\./) {
    folder = file
    sub(/\/[^\/]*$/, "", folder)
    folder = first_folder(folder "/" target)
  } else if (index(target, "/") == 0) {
    return ""  # beside the file, or a system header
  } else {
    folder = substr(target, 1, index(target, "/") - 1)
  }
  return index(ours, " " folder " ") > 0 ? folder : ""
}

function check_include(layer, file, number, text,   target, used) {
  if (text !~ /^[[:space:]]*#[[:space:]]*include/) return
  if (!match(text, /[<"][^>"]*[>"]/)) return
  target = substr(text, RSTART + 1, RLENGTH - 2)
  used = folder_of_include(file, target)
  if (used != "" && !may_use(layer, used))
    breach(file ":" number ": includes " target "; " layer " may use only " allowed[layer])
  if (layer != "app" && target ~ /^Qt?[A-Z][A-Za-z0-9]*(\/|$)/)
    breach(file ":" number ": includes " target "; only app uses the window toolkit")
}

function check_links(layer, text,   name) {
  if (layer != "app" && index(text, "Qt6") > 0 && !(layer in toolkit)) {
    toolkit[layer] = 1
    breach(layer "/CMakeLists.txt: uses the window toolkit; only app does")
  }
  while (match(text, /brisquel_[a-z]*/)) {
    name = substr(text, RSTART + 9, RLENGTH - 9)
    text = substr(text, RSTART + RLENGTH)
    if (index(ours, " " name " ") > 0 && !may_use(layer, name) && !((layer, name) in linked)) {
      linked[layer, name] = 1
      breach(layer "/CMakeLists.txt: links brisquel_" name "; " layer " may use only " allowed[layer])
    }
  }
}

{
  # file:number:text, as grep -n writes it
  file = substr($0, 1, index($0, ":") - 1)
  rest = substr($0, length(file) + 2)
  number = substr(rest, 1, index(rest, ":") - 1)
  text = substr(rest, length(number) + 2)
  layer = substr(file, 1, index(file, "/") - 1)
  if (file == layer "/CMakeLists.txt") {
    check_links(layer, text)
  } else if (file ~ /\.(h|cpp)$/) {
    check_include(layer, file, number, text)
  }
}

END {
  if (breaches > 0) {
    print breaches " breach(es) of the layers"
    exit 1
  }
}' >&2
