# Sourced by scripts/try, and by the tests of the try-out, which start a copy of the program with what this
# gives: the environment each copy of the program runs in beside the stand-in service.

# A port the stand-in named in its ready line (the file $1) by its server's name ($2): web, presence...
standin_port() {
  grep -o "\"$2\":[0-9]*" "$1" | head -1 | cut -d: -f2
}

# Prints the variables one copy runs with, NAME=value a line: its folders (under $2), its own loopback
# address ($1) and the stand-in's servers (its ready line in the file $3). Every home directory a new account
# can choose is the stand-in's one directory server, as for the members it knows.
program_environment() {
  local address=$1 home=$2 ready=$3 directory
  directory=127.0.0.1:$(standin_port "$ready" directory)
  printf '%s\n' \
    "HOME=$home/home" "XDG_CONFIG_HOME=$home/config" "XDG_DATA_HOME=$home/data" \
    "XDG_CACHE_HOME=$home/cache" "XDG_RUNTIME_DIR=$home/runtime" \
    "ORVO_LOCAL_IP=$address" "ORVO_WEB_HOST=127.0.0.1:$(standin_port "$ready" web)" \
    "ORVO_PRESENCE_HOST=127.0.0.1" "ORVO_PRESENCE_PORT=$(standin_port "$ready" presence)" \
    "ORVO_DIRECTORY_HOST=$directory" "ORVO_SECOND_DIRECTORY_HOST=$directory" \
    "ORVO_CAMERA=${ORVO_CAMERA:-lavfi}"
}
