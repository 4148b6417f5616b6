#!/usr/bin/env bash
# A throwaway OpenSSH server for the tests labelled `ssh`: listens on a
# loopback port only, with a host key, configuration and log of its own in
# $QUILLMET_TESTSSHD_DIR (default <build folder>/testsshd), and one throwaway
# user that may only log on with a password and forward TCP ports.
#
#   scripts/testsshd.sh start   start the server (creates the user and the host key)
#   scripts/testsshd.sh stop    stop it and remove the user
#   scripts/testsshd.sh env     print the variables the ssh tests read, for eval
#
# Needs root (or sudo without a password) for the user and for sshd itself;
# installs openssh-server when sshd is missing.
# Environment: QUILLMET_BUILD_DIR (default build), QUILLMET_TESTSSHD_DIR,
# QUILLMET_TESTSSHD_PORT (first port tried, default 22022).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLMET_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
dir=${QUILLMET_TESTSSHD_DIR:-$build/testsshd}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
first_port=${QUILLMET_TESTSSHD_PORT:-22022}
sshd_bin=/usr/sbin/sshd

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo -n"; fi

die() { echo "testsshd: $*" >&2; exit 1; }

# One user per server folder, so that two build folders do not share one.
user_name() { echo "qmssh_$(printf '%s' "$dir" | md5sum | cut -c1-8)"; }

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

running() { [ -f "$dir/sshd.pid" ] && kill -0 "$(cat "$dir/sshd.pid")" 2>/dev/null; }

write_env() {
  local port=$1 user=$2 password=$3
  umask 077
  cat >"$dir/env.sh" <<EOF
export QUILLMET_SSH_HOST=127.0.0.1
export QUILLMET_SSH_PORT=$port
export QUILLMET_SSH_USER=$user
export QUILLMET_SSH_PASSWORD=$password
export QUILLMET_SSH_HOST_KEY=$dir/ssh_host_ed25519_key.pub
export QUILLMET_TESTSSHD_DIR=$dir
EOF
}

start() {
  if running; then
    echo "testsshd: already running (pid $(cat "$dir/sshd.pid"))"
    return 0
  fi
  if [ ! -x "$sshd_bin" ]; then
    echo "testsshd: installing openssh-server" >&2
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends openssh-server ||
      die "openssh-server is missing and can not be installed"
  fi
  mkdir -p "$dir"
  chmod 700 "$dir"
  $SUDO mkdir -p /run/sshd
  $SUDO chmod 755 /run/sshd

  # Host key made for this server only.
  if [ ! -f "$dir/ssh_host_ed25519_key" ]; then
    ssh-keygen -q -t ed25519 -N '' -C quillmet-testsshd -f "$dir/ssh_host_ed25519_key"
  fi

  # The throwaway user: no home, no shell, a fresh random password each start.
  local user password
  user=$(user_name)
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | cut -c1-20)
  if ! id "$user" >/dev/null 2>&1; then
    $SUDO useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
      die "can not create the user $user (needs root)"
  fi
  echo "$user:$password" | $SUDO chpasswd || die "can not set the password of $user"

  local port=$first_port
  while port_in_use "$port"; do
    port=$((port + 1))
    [ "$port" -lt $((first_port + 100)) ] || die "no free port from $first_port"
  done

  cat >"$dir/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/ssh_host_ed25519_key
PidFile $dir/sshd.pid
AllowUsers $user
AuthenticationMethods password
PasswordAuthentication yes
PermitEmptyPasswords no
KbdInteractiveAuthentication no
PubkeyAuthentication no
HostbasedAuthentication no
UsePAM no
PermitRootLogin no
AllowTcpForwarding local
AllowAgentForwarding no
AllowStreamLocalForwarding no
GatewayPorts no
X11Forwarding no
PermitTTY no
PermitTunnel no
PrintMotd no
UseDNS no
StrictModes no
LogLevel VERBOSE
EOF
  $SUDO "$sshd_bin" -t -f "$dir/sshd_config" || die "the sshd configuration is refused (see above)"
  : >"$dir/sshd.log"
  $SUDO "$sshd_bin" -f "$dir/sshd_config" -E "$dir/sshd.log" || die "sshd did not start; see $dir/sshd.log"
  for _ in $(seq 1 50); do
    if port_in_use "$port"; then
      write_env "$port" "$user" "$password"
      echo "testsshd: listening on 127.0.0.1:$port (user $user, folder $dir)"
      return 0
    fi
    sleep 0.2
  done
  cat "$dir/sshd.log" >&2 || true
  die "sshd does not listen on 127.0.0.1:$port"
}

stop() {
  if running; then
    $SUDO kill "$(cat "$dir/sshd.pid")" || true
    for _ in $(seq 1 25); do running || break; sleep 0.2; done
  fi
  rm -f "$dir/sshd.pid" "$dir/env.sh"
  local user
  user=$(user_name)
  if id "$user" >/dev/null 2>&1; then
    $SUDO userdel "$user" || echo "testsshd: could not remove the user $user" >&2
  fi
  echo "testsshd: stopped"
}

env_vars() {
  running && [ -f "$dir/env.sh" ] || die "not running (scripts/testsshd.sh start)"
  cat "$dir/env.sh"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) env_vars ;;
  *) echo "usage: $0 start|stop|env" >&2; exit 2 ;;
esac
