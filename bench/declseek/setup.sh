#!/usr/bin/env bash
# Installs the benchmark's corpus, the Free Pascal source tree (Debian's fpc-source), when absent;
# scripts/install-deps.sh installs it too, as the build indexes it.
set -euo pipefail
ls -d /usr/share/fpcsrc/*/rtl >/dev/null 2>&1 && exit 0
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends fpc-source >/dev/null
