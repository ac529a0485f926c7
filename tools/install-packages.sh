# Sourced by run.sh and bench.sh: install_missing <caller> <package>... installs
# with apt-get only the Debian packages that dpkg does not report as installed.
install_missing() {
  local caller="$1"
  shift
  local packages=("$@")
  if ! command -v dpkg >/dev/null 2>&1; then
    echo "$caller: no dpkg here; install by hand: ${packages[*]}" >&2
    return 0
  fi
  local missing=() p
  for p in "${packages[@]}"; do
    if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "$caller: installing ${missing[*]}" >&2
  local sudo=()
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$caller: missing packages (${missing[*]}) and not root; install them as root" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  ${sudo[@]+"${sudo[@]}"} apt-get update >&2
  ${sudo[@]+"${sudo[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >&2
}
