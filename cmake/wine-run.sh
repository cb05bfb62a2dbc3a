#!/usr/bin/env bash
# Runs a Windows program under Wine; ctest's emulator for the cross build.
#
# The prefix is $WINEPREFIX when set (scripts/test.sh makes a temporary one for each run and removes
# it), otherwise a reusable one in the temp folder, so ~/.wine is never touched. It is created on
# first use, once, with the null graphics driver so that windows can be made without a display.
#   wine-run.sh --init          prepare the prefix and return
#   wine-run.sh --cleanup       stop the prefix's wineserver and delete the prefix
#   wine-run.sh prog.exe ARGS   run a program
set -euo pipefail

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/tetrafix-wine-$(id -u)}"
# No prompts to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if ! command -v wine >/dev/null 2>&1; then
    echo "wine-run.sh: wine is not installed (run scripts/setup.sh)" >&2
    exit 127
fi

if [ "${1:-}" = "--cleanup" ]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf -- "$WINEPREFIX"
    exit 0
fi

ready="$WINEPREFIX/.tetrafix-ready"
if [ ! -e "$ready" ]; then
    mkdir -p "$WINEPREFIX"
    # Parallel tests may start together: one creates the prefix, the others wait for it.
    (
        flock 9
        if [ ! -e "$ready" ]; then
            log="$WINEPREFIX/.tetrafix-init.log"
            # The desktop process started by wineboot keeps the driver it started with: wait for
            # the prefix to go idle so that the next start uses the null driver.
            if ! { wineboot -i &&
                   wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
                   wineserver -w; } >"$log" 2>&1; then
                echo "wine-run.sh: could not prepare the Wine prefix $WINEPREFIX:" >&2
                cat "$log" >&2
                exit 1
            fi
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX/.tetrafix-lock"
fi

if [ "${1:-}" = "--init" ]; then
    exit 0
fi

status=0
wine "$@" || status=$?
if [ "$status" -ne 0 ]; then
    # Wine's own launch failures print little with WINEDEBUG=-all; say what ended and how.
    echo "wine-run.sh: $1 ended with status $status" >&2
fi
exit "$status"
