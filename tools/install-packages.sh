#!/bin/sh
# Installs the Debian packages that building tarnvik and tarnvik-inspect and
# running the whole test suite need, when any is missing: the compiler and
# build tools, GoogleTest, the image libraries and the option parser (CLI11)
# of the inspection tool, the digests of the survey's manifest (xxhash), what
# the tests read its figures and check conversions with (segyio, numpy, rsvg-convert, pdftoppm), what the Python
# reader of VARN files is tested and installed with (pytest; venv, with pip
# and setuptools, and wheel), groff, which the tests render the manual pages
# with, and what cpack needs to make the Debian package (dpkg-shlibdeps of
# dpkg-dev, and file), and GNU parallel, which the recipe of a survey
# shared among processes is tested with. Uses sudo when not run as root.
set -eu
packages="cmake ninja-build g++ pkg-config libgtest-dev googletest libpng-dev libcairo2-dev
  libcli11-dev libxxhash-dev python3 python3-numpy python3-segyio librsvg2-bin poppler-utils
  python3-pytest python3-venv python3-wheel groff-base dpkg-dev file parallel"
missing=""
for package in $packages; do
  if ! dpkg-query -W -f '${Status}' "$package" 2> /dev/null | grep -q "ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing > /dev/null
