# Sourced by scripts/test: starts the real components the tests meet, headless, and stops them.
_svc_wait() { local i; for i in $(seq 100); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done; echo "service not ready: $1" >&2; return 1; }
_svc_has_name() { dbus-send --"$1" --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -q true; }

start_test_services() {
  SVC_DIR=$(mktemp -d -t orvosvc.XXXXXX) && chmod 755 "$SVC_DIR" || return 1
  SVC_PIDS=()
  export ORVO_TEST_SERVICES_DIR="$SVC_DIR"
  export XDG_RUNTIME_DIR="$SVC_DIR/rt" XDG_DATA_HOME="$SVC_DIR/data" XDG_CONFIG_HOME="$SVC_DIR/config" XDG_CACHE_HOME="$SVC_DIR/cache"
  export HOME="$SVC_DIR/home"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" && mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME" || return 1
  # X server on a free display number, without autorepeat (see WindowManagerDisplay)
  Xvfb -r -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$SVC_DIR/display" >"$SVC_DIR/xvfb.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait '[ -s "$SVC_DIR/display" ]' || return 1
  export DISPLAY=":$(cat "$SVC_DIR/display")"
  # Session bus, after DISPLAY and XDG_* so activated services inherit them
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >"$SVC_DIR/session-bus.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait 'dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId' || return 1
  # Secret service, unlocked with a non-empty password
  printf '%s' "${TEST_KEYRING_PASSWORD:-ci-keyring}" | gnome-keyring-daemon --foreground --unlock --components=secrets >"$SVC_DIR/keyring.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait '_svc_has_name session org.freedesktop.secrets' || return 1
  # Notification daemon, set up for tests that run side by side (_svc_dunstrc)
  _svc_dunstrc >"$SVC_DIR/dunstrc" || return 1
  dunst -config "$SVC_DIR/dunstrc" >"$SVC_DIR/dunst.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait '_svc_has_name session org.freedesktop.Notifications' || return 1
  # PulseAudio with virtual devices only
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --log-target=stderr \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=testsink" \
    --load="module-null-source source_name=testmic" \
    --load="module-sine-source source_name=sine frequency=440" >"$SVC_DIR/pulse.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait 'pactl info' || return 1
  # Test programs get config folders of their own; they still find the sound server's cookie here.
  export PULSE_COOKIE="$XDG_CONFIG_HOME/pulse/cookie"
  # Speech service: speech-dispatcher with the espeak-ng voices, speaking into the null sink above.
  # Programs under test have runtime folders of their own; they reach it through SPEECHD_ADDRESS.
  local speechd_socket="$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock"
  mkdir -p "$XDG_RUNTIME_DIR/speech-dispatcher" "$SVC_DIR/speechd" || return 1
  export SPEECHD_ADDRESS="unix_socket:$speechd_socket"
  speech-dispatcher --run-single --timeout 0 --log-dir "$SVC_DIR/speechd" \
    --communication-method unix_socket --socket-path "$speechd_socket" >"$SVC_DIR/speechd.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait "[ -S '$speechd_socket' ]" || return 1
  # IRC server on loopback, with a server password. It registers a client only after the PONG to its
  # first PING, so commands sent at once get 451 (the chat client's re-login path); no flood penalties
  # and no per-address connection limit, since parallel tests all connect from 127.0.0.1.
  # The first free port from 16667 on, so test runs side by side on one machine each get their own server.
  if [ -z "${ORVO_TEST_IRC_PORT:-}" ]; then
    ORVO_TEST_IRC_PORT=16667
    while (exec 3<>"/dev/tcp/127.0.0.1/$ORVO_TEST_IRC_PORT") 2>/dev/null; do ORVO_TEST_IRC_PORT=$((ORVO_TEST_IRC_PORT + 1)); done
  fi
  export ORVO_TEST_IRC_PORT ORVO_TEST_IRC_PASSWORD=${ORVO_TEST_IRC_PASSWORD:-ircpass}
  mkdir -p "$SVC_DIR/ngircd"
  cat >"$SVC_DIR/ngircd/ngircd.conf" <<CONF
[Global]
Name = irc.test.local
Info = test server
Listen = 127.0.0.1
Ports = $ORVO_TEST_IRC_PORT
Password = $ORVO_TEST_IRC_PASSWORD
PidFile = $SVC_DIR/ngircd/ngircd.pid
[Limits]
MaxConnectionsIP = 0
MaxNickLength = 30
MaxPenaltyTime = 0
PingTimeout = 120
PongTimeout = 20
[Options]
DNS = no
Ident = no
PAM = no
RequireAuthPing = yes
[SSL]
CONF
  ngircd --nodaemon --config "$SVC_DIR/ngircd/ngircd.conf" >"$SVC_DIR/ngircd.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait "kill -0 $! && bash -c 'exec 3<>/dev/tcp/127.0.0.1/$ORVO_TEST_IRC_PORT'" || return 1
  _svc_start_avahi || return 1
  echo "test services up in $SVC_DIR (DISPLAY=$DISPLAY)"
}

# The notification daemon's settings: the system's, but that it draws only a few notices at a time (the
# rest wait their turn), since a test that floods it with notices would keep it drawing for seconds on a
# loaded machine while other tests wait for its answers; and that its history, which tests read back,
# keeps the notices of a whole run rather than the last 20.
_svc_dunstrc() {
  local limits='    notification_limit = 8\n    history_length = 1000'
  if [ -r /etc/xdg/dunst/dunstrc ]; then
    sed -E -e '/^[[:space:]]*(notification_limit|history_length)[[:space:]]*=/d' \
      -e "s/^\[global\][[:space:]]*\$/[global]\n$limits/" /etc/xdg/dunst/dunstrc
  else
    printf "[global]\n$limits\n"
  fi
}

# mDNS daemon on a private system bus, in namespaces of its own (_svc_exec_avahi). A daemon that does
# not come up fails the run: the LAN tests are to run wherever the suite does. Tests reach the daemon
# over the bus, whose socket is a file; tests that stop or freeze a daemon start one of their own the
# same way.
_svc_start_avahi() {
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$SVC_DIR/system_bus_socket"
  dbus-daemon --system --address="$DBUS_SYSTEM_BUS_ADDRESS" --nofork --nopidfile >"$SVC_DIR/system-bus.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait 'dbus-send --system --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId' || return 1
  _svc_avahi_conf >"$SVC_DIR/avahi-daemon.conf"
  ( _svc_exec_avahi "$SVC_DIR/avahi-daemon.conf" ) >"$SVC_DIR/avahi.log" 2>&1 & SVC_PIDS+=($!)
  if ! _svc_wait 'dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetVersionString'; then
    echo "avahi-daemon did not come up:" >&2
    cat "$SVC_DIR/avahi.log" >&2
    return 1
  fi
  export ORVO_TEST_AVAHI=1
}

# Loopback carries IPv4; IPv6 goes over one end of a veth pair (the kernel loops no IPv6 multicast back
# on loopback), whose other end holds no address. So every service shows up twice, on IPv6 and on IPv4,
# as on a dual-stack network.
_svc_avahi_conf() {
  printf '%s\n' '[server]' 'host-name=orvotest' 'domain-name=local' 'use-ipv4=yes' 'use-ipv6=yes' 'allow-interfaces=lo,orvo6' \
    'enable-dbus=yes' 'ratelimit-interval-usec=1000000' 'ratelimit-burst=1000' '[wide-area]' 'enable-wide-area=no' \
    '[publish]' 'publish-hinfo=no' 'publish-workstation=no' '[reflector]' 'enable-reflector=no'
}

# Becomes avahi-daemon with the configuration file $1, on the system bus of DBUS_SYSTEM_BUS_ADDRESS. The
# daemon runs in a network namespace of its own, so no multicast leaves the machine, and where it can, in
# a mount namespace with a /run of its own, so its pid file and socket clash with no other daemon. Root
# makes the namespaces directly (also inside the `unshare -n` the suite may run in); elsewhere a user
# namespace makes them. In a chroot whose root is no mount point (a freshly made Debian root) unshare
# cannot make the new mounts private and user namespaces are refused: a mount namespace is still used
# where its mounts are seen to stay in it; else the daemon takes the root's own /run/avahi-daemon and
# refuses to start should another daemon live there.
_svc_exec_avahi() {
  local namespaces run=private
  if unshare --net --mount true 2>/dev/null; then
    namespaces=(unshare --net --mount)
  elif unshare --user --map-root-user --net --mount true 2>/dev/null; then
    namespaces=(unshare --user --map-root-user --net --mount)
  elif _svc_mounts_stay_private; then
    namespaces=(unshare --net --mount --propagation unchanged)
  elif unshare --net true 2>/dev/null; then
    namespaces=(unshare --net) run=shared
  else
    echo "avahi-daemon cannot start: no private network namespace can be made here" >&2
    return 1
  fi
  exec "${namespaces[@]}" sh -c 'set -e
      if [ "$2" = private ]; then mount -t tmpfs -o mode=755 tmpfs /run; fi
      mkdir -p /run/avahi-daemon
      ip link set lo up
      ip link set lo multicast on
      ip link add orvo6 type veth peer name orvo6p
      ip link set orvo6 addrgenmode none
      ip link set orvo6p addrgenmode none
      ip link set orvo6p up
      ip link set orvo6 up
      ip addr add fd6f:7276:6f::1/64 dev orvo6 nodad
      exec avahi-daemon -f "$1" --no-drop-root --no-chroot --no-rlimits' sh "$1" "$run"
}

# Whether a mount made in a new mount namespace, left as it is, stays out of this one: a tmpfs mounted
# there must not show through this shell's own view of the files (/proc/PID/root).
_svc_mounts_stay_private() {
  local probe rc
  probe=$(mktemp -d) || return 1
  unshare --net --mount --propagation unchanged sh -c 'mount -t tmpfs tmpfs "$1" || exit 2
      touch "$1/inside"
      leaked=0; [ -e "/proc/$2/root$1/inside" ] && leaked=1
      umount "$1"
      exit $leaked' sh "$probe" "$$" 2>/dev/null
  rc=$?
  rmdir "$probe"
  return $rc
}

stop_test_services() {
  local i
  for (( i=${#SVC_PIDS[@]}-1; i>=0; i-- )); do kill "${SVC_PIDS[i]}" 2>/dev/null || true; done
  for (( i=${#SVC_PIDS[@]}-1; i>=0; i-- )); do wait "${SVC_PIDS[i]}" 2>/dev/null || true; done
  SVC_PIDS=()
  [ -n "${SVC_DIR:-}" ] && rm -rf "$SVC_DIR"
  return 0
}
