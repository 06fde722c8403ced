#!/usr/bin/env bash
# Checks of the installed program, as `cmake --install` and the Debian package lay it out.
#   package_test.sh <case> <build folder> <package folder> <version>
# Each case works in a temporary folder of its own and starts the program only with a
# temporary HOME, its own runtime folder and no display, so nothing of the user's is touched.
set -euo pipefail
case_name=$1 build=$2 packages=$3 version=$4
work=$(mktemp -d)
pid=
cleanup() {
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The files an installation puts under its prefix.
expected_files() {
    echo bin/ruvo
    echo share/applications/ruvo.desktop
    echo share/metainfo/org.ruvo.ruvo.metainfo.xml
    echo share/doc/ruvo/copyright
    for size in 16 32 48 64 128 256; do echo "share/icons/hicolor/${size}x$size/apps/ruvo.png"; done
}

# Every expected file, and nothing else, under <prefix>; each icon a PNG of its size.
expect_installation() {
    local prefix=$1
    diff <(expected_files | sort) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) ||
        fail "the files under $prefix differ from the expected ones (< expected, > found)"
    [ -x "$prefix/bin/ruvo" ] || fail "bin/ruvo is not executable"
    for size in 16 32 48 64 128 256; do
        file -b "$prefix/share/icons/hicolor/${size}x$size/apps/ruvo.png" | grep -q "^PNG image data, $size x $size," ||
            fail "the ${size}x$size icon is not a $size x $size PNG"
    done
}

package() {
    local deb="$packages/ruvo_${version}_$(dpkg --print-architecture).deb"
    [ -f "$deb" ] || fail "no package $deb"
    echo "$deb"
}

# The package unpacked into <root>.
unpack() {
    dpkg-deb -x "$(package)" "$1"
}

case $case_name in
install)
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    expect_installation "$work/prefix"
    ;;
contents)
    unpack "$work/root"
    expect_installation "$work/root/usr"
    copyright="$work/root/usr/share/doc/ruvo/copyright"
    head -1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "the copyright file is not in Debian's machine-readable format"
    grep -qx 'Upstream-Name: ruvo' "$copyright" || fail "the copyright file does not name ruvo"
    grep -q '^License: ' "$copyright" || fail "the copyright file names no licence"
    ;;
control)
    deb=$(package)
    [ "$(dpkg-deb -f "$deb" Package)" = ruvo ] || fail "the package is not named ruvo"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    # Found by dpkg-shlibdeps from the program: the toolkit, the register's engine, the
    # picture decoder and the X connection.
    for library in libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 libjpeg62-turbo libxcb1 libc6; do
        grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "the dependencies lack $library"
    done
    # Qt's own texts in Chinese.
    grep -Eq "(^|, )qt6-translations-l10n( |,|$)" <<<"$(dpkg-deb -f "$deb" Recommends)" ||
        fail "the package does not recommend qt6-translations-l10n"
    ;;
desktop-entry)
    unpack "$work/root"
    entry="$work/root/usr/share/applications/ruvo.desktop"
    desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
    for line in 'Name=ruvo' 'Icon=ruvo' 'Categories=Office;' 'Exec=ruvo' 'Type=Application'; do
        grep -qxF "$line" "$entry" || fail "the entry lacks $line"
    done
    grep -q '^Name\[zh_CN\]=.*[^ -~]' "$entry" || fail "the entry lacks a Chinese Name[zh_CN]"
    grep -q '^Comment\(\[zh_CN\]\)\?=.*[^ -~]' "$entry" || fail "the entry lacks a Chinese Comment"
    ;;
metainfo)
    unpack "$work/root"
    metainfo="$work/root/usr/share/metainfo/org.ruvo.ruvo.metainfo.xml"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the metainfo"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not name version $version"
    grep -q '<launchable type="desktop-id">ruvo.desktop</launchable>' "$metainfo" ||
        fail "the metainfo does not launch ruvo.desktop"
    ;;
run)
    # The installed program, started by a new user from their home: the register is made
    # in the user's data folder, which becomes the working directory.
    unpack "$work/root"
    program=$work/root/usr/bin/ruvo
    home=$work/home
    mkdir -p "$home" "$work/runtime"
    chmod 700 "$work/runtime"
    user_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8
        QT_QPA_PLATFORM=offscreen)

    # A program that started instead would not end by itself.
    answer=$(timeout 20 "${user_env[@]}" "$program" --version) || fail "--version did not end with code 0"
    [ "$answer" = "ruvo $version" ] || fail "--version says $answer, not ruvo $version"

    (cd "$home" && exec "${user_env[@]}" "$program") &
    pid=$!
    register=$home/.local/share/ruvo/dat.sqlite
    for _ in $(seq 300); do
        [ -s "$register" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before making its register"
        sleep 0.1
    done
    [ -s "$register" ] || fail "no register at $register"
    [ "$(head -c 15 "$register")" = "SQLite format 3" ] || fail "$register is not a SQLite database"
    [ "$(readlink "/proc/$pid/cwd")" = "$home/.local/share/ruvo" ] ||
        fail "working directory $(readlink "/proc/$pid/cwd"), not the register's folder"
    [ "$(stat -c %a "$home/.local/share/ruvo")" = 700 ] || fail "the register's folder is open to others"
    [ ! -e "$work/root/usr/bin/dat.sqlite" ] || fail "a register was made beside the installed program"
    [ ! -e "$home/dat.sqlite" ] || fail "a register was made in the starting folder"

    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" = 0 ] || fail "the program ended with $status on SIGTERM"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "ok: $case_name"
