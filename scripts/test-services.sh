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
  # X server on a free display number
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$SVC_DIR/display" >"$SVC_DIR/xvfb.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait '[ -s "$SVC_DIR/display" ]' || return 1
  export DISPLAY=":$(cat "$SVC_DIR/display")"
  # Session bus, after DISPLAY and XDG_* so activated services inherit them
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >"$SVC_DIR/session-bus.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait 'dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId' || return 1
  # Secret service, unlocked with a non-empty password
  printf '%s' "${TEST_KEYRING_PASSWORD:-ci-keyring}" | gnome-keyring-daemon --foreground --unlock --components=secrets >"$SVC_DIR/keyring.log" 2>&1 & SVC_PIDS+=($!)
  _svc_wait '_svc_has_name session org.freedesktop.secrets' || return 1
  # Notification daemon
  dunst >"$SVC_DIR/dunst.log" 2>&1 & SVC_PIDS+=($!)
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
  echo "test services up in $SVC_DIR (DISPLAY=$DISPLAY)"
}

stop_test_services() {
  local i
  for (( i=${#SVC_PIDS[@]}-1; i>=0; i-- )); do kill "${SVC_PIDS[i]}" 2>/dev/null || true; done
  for (( i=${#SVC_PIDS[@]}-1; i>=0; i-- )); do wait "${SVC_PIDS[i]}" 2>/dev/null || true; done
  SVC_PIDS=()
  [ -n "${SVC_DIR:-}" ] && rm -rf "$SVC_DIR"
  return 0
}
