#!/usr/bin/env bash
# Installs what is missing, builds Trevan and starts it. Arguments go to trevan
# (try --help); without a display it runs headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
exec build/release/trevan "$@"
