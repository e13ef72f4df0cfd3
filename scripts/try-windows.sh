# Sourced by scripts/try: keeps each program's windows in its half of an X11 screen (with xdotool, xwininfo
# and xprop), titled with its member's name.

# Sets SCREEN_WIDTH, SCREEN_HEIGHT and HALF from the display's size.
measure_screen() {
  local size
  # (awk reads to the end: leaving early would end xdpyinfo with SIGPIPE, which pipefail counts as failure.)
  size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ && !found { print $2; found = 1 }' || true)
  SCREEN_WIDTH=${size%x*}
  SCREEN_HEIGHT=${size#*x}
  [[ "$SCREEN_WIDTH" =~ ^[0-9]+$ ]] || SCREEN_WIDTH=1720
  [[ "$SCREEN_HEIGHT" =~ ^[0-9]+$ ]] || SCREEN_HEIGHT=1080
  HALF=$((SCREEN_WIDTH / 2))
}

# A window's place and size with the frame the window manager drew around it: "x y width height".
frame_of() {
  local id=$1 x y w h extents left=0 right=0 top=0 bottom=0
  read -r x y w h < <(xwininfo -id "$id" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }') || return 1
  [ -n "$h" ] || return 1
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$extents" ] && IFS=, read -r left right top bottom <<<"$extents"
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}

# Whether the window is a top-level window the window manager framed, a normal or a dialog window: menus,
# combo-box lists and tool tips (override-redirect pop-ups, which the window manager never sees) and windows
# of other kinds open where the program puts them and keep their titles.
is_framed_window() {
  local id=$1 info extents type
  info=$(xwininfo -id "$id" 2>/dev/null) || return 1
  [[ $info == *"Override Redirect State: no"* ]] || return 1
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
  [[ $extents == *=* ]] || return 1
  # The first type named is the one the window asks for; the ones after it are fall-backs. A window that
  # names none is a normal one.
  type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null) || return 1
  [[ $type == *=* ]] || return 0
  type=${type#*= }
  case "${type%%,*}" in _NET_WM_WINDOW_TYPE_NORMAL | _NET_WM_WINDOW_TYPE_DIALOG) return 0 ;; esac
  return 1
}

# Moves a window so that its frame lies at (x, y). Window managers differ in whether a move places the
# frame or the inside, so where the move took the frame is read back (once the window manager has done
# it) and corrected once.
move_frame() {
  local id=$1 x=$2 y=$3 before now fx fy fw fh i
  before=$(frame_of "$id") || return 0
  read -r fx fy fw fh <<<"$before"
  [ "$fx" = "$x" ] && [ "$fy" = "$y" ] && return 0
  xdotool windowmove "$id" "$x" "$y" 2>/dev/null || return 0
  for i in $(seq 20); do
    now=$(frame_of "$id") || return 0
    [ "$now" != "$before" ] && break
    sleep 0.1
  done
  read -r fx fy fw fh <<<"$now"
  if [ "$fx" != "$x" ] || [ "$fy" != "$y" ]; then
    xdotool windowmove "$id" "$((2 * x - fx))" "$((2 * y - fy))" 2>/dev/null || true
  fi
}

# Keeps one program's windows in its half of the screen and titled with its member: every framed window
# it shows (is_framed_window) moves, frame and all, to the middle of the half; one wider than the half lies
# against the half's outer edge, overlapping the other half, and always wholly on the screen. A window
# that changes its size is placed again. Its title gets the member's name in front. Only on X11, with
# xdotool; elsewhere the windows stay put.
keep_windows() {
  local name=$1 pid=$2 left=$3 id x y w h title
  local -A placed=() # the size each window was placed at
  while kill -0 "$pid" 2>/dev/null; do
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      read -r x y w h < <(frame_of "$id") || continue
      [ "${placed[$id]:-}" = "${w}x$h" ] && continue
      is_framed_window "$id" || continue
      placed[$id]="${w}x$h"
      if [ "$w" -le "$HALF" ]; then
        x=$((left + (HALF - w) / 2))
      elif [ "$left" -eq 0 ]; then
        x=0
      else
        x=$((SCREEN_WIDTH - w))
      fi
      [ $((x + w)) -gt "$SCREEN_WIDTH" ] && x=$((SCREEN_WIDTH - w))
      [ $x -lt 0 ] && x=0
      [ $((y + h)) -gt "$SCREEN_HEIGHT" ] && y=$((SCREEN_HEIGHT - h))
      [ $y -lt 0 ] && y=0
      move_frame "$id" "$x" "$y"
      title=$(xdotool getwindowname "$id" 2>/dev/null || true)
      case "$title" in "$name: "*) ;; *) xdotool set_window --name "$name: $title" "$id" 2>/dev/null || true ;; esac
    done
    sleep 0.2
  done
}
