# Shared by scripts/run, scripts/test and scripts/fuzz. Sourced, not run.

FENNWERK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

fennwerk_as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Installs what scripts/packages.txt (or the given package lists) lists and this machine lacks.
fennwerk_install_packages() {
    local wanted missing=() package
    [ $# -gt 0 ] || set -- "$FENNWERK_ROOT/scripts/packages.txt"
    wanted=$(cat "$@" | grep -v -E '^\s*(#|$)')
    for package in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    # A fresh machine has no package lists yet; a stale list cannot find current versions.
    fennwerk_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    fennwerk_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# FENNWERK_JOBS caps the parallel jobs, for a machine shared with other builds.
fennwerk_jobs() {
    if [ -n "${FENNWERK_JOBS:-}" ]; then echo "$FENNWERK_JOBS"; return; fi
    nproc 2>/dev/null || echo 2
}

# fennwerk_build <build folder> [cmake options...]
fennwerk_build() {
    local dir=$1
    shift
    cmake -S "$FENNWERK_ROOT" -B "$dir" -G Ninja "$@" || return 1
    cmake --build "$dir" --parallel "$(fennwerk_jobs)" || return 1
}
