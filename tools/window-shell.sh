# Sourced by the scripts that drive `vorn shell` in a real window (tools/window-store-click.sh,
# tools/window-preview.sh): `shell_home NAME VORN OUT` starts `vorn serve` in OUT/serve, then the
# shell in a window with its data in OUT/data, and clicks through the update popup and the tap to
# continue to the home page, online. Its output goes to OUT/NAME-serve.txt, OUT/NAME-shell.txt
# and OUT/NAME-shell.err ($serve_out, $shell_out, $shell_err); both end with the script.
serve=
shell=
shell_cleanup() {
  [ -n "$shell" ] && kill "$shell" 2> /dev/null || true
  [ -n "$serve" ] && kill "$serve" 2> /dev/null || true
  wait 2> /dev/null || true
}
trap shell_cleanup EXIT
# Waits up to $2 seconds for the text $1 in the file $3.
await() {
  for _ in $(seq $(($2 * 10))); do
    grep -qF -- "$1" "$3" 2> /dev/null && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): \"$1\" never came in $3" >&2
  tail -n 40 "$3" >&2 || true
  return 1
}
# The shell's window; looked up each time: the one found first may be replaced as the GL context
# comes up.
shell_window() {
  xdotool search --onlyvisible --name "VORN - shell" | tail -1
}
click() {
  xdotool mousemove --window "$(shell_window)" "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
shell_home() {
  local name=$1 vorn=$2 out=$3
  mkdir -p "$out"
  serve_out="$out/$name-serve.txt"
  shell_out="$out/$name-shell.txt"
  shell_err="$out/$name-shell.err"
  "$vorn" serve --state "$out/serve" --for 180 > "$serve_out" 2>&1 &
  serve=$!
  await "push server:" 60 "$serve_out"
  # A window's frames are not paced by a display here: the run is ended by the script, and its
  # standard output is line-buffered so that the launch states can be waited for.
  VORN_DATA_DIR="$out/data" stdbuf -oL "$vorn" shell --deployment "$out/serve/deployment.json" --frames 2000000000 \
    > "$shell_out" 2> "$shell_err" &
  shell=$!
  xdotool search --sync --onlyvisible --name "VORN - shell" > /dev/null
  # The update popup ("Download"), then "tap to continue" once loaded.
  await "state: FetchResDownloadUrl" 60 "$shell_out"
  sleep 4
  click 375 582
  await "state: LoadingCompleted" 60 "$shell_out"
  sleep 1
  click 270 700
  await "NetworkManager: gems: " 60 "$shell_err"
  sleep 1
}
