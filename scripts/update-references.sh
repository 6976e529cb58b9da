#!/usr/bin/env bash
# Renews the committed reference pictures (tests/*/reference/*.png) from the release build:
# run it after a change to the look is meant, then review and commit the new pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release
TREVAN_UPDATE_REFERENCES=1 build/release/test_screens --gtest_filter='MainScreen.SnapshotMatchesTheReference'
git status --short -- 'tests/*/reference'
