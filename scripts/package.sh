#!/usr/bin/env bash
# Builds the Debian package with CPack from a configured build folder (default: build; BUILD=...)
# into that folder, or into the folder given with -B. Extra arguments go to cpack (e.g.
# -D CPACK_DEBIAN_PACKAGE_VERSION=...).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target syncservice package_files
cpack --config "$BUILD/CPackConfig.cmake" -G DEB "$@"
