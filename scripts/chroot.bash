# Debian chroots the scripts make and keep: sourced, not run.
#
#   chroot_refuse_folder DIR      prints why DIR must not be made a chroot, if so
#   chroot_make RELEASE DIR       makes it once (debootstrap) and marks it ours
#   chroot_mount DIR [HOSTDIR...] /proc, /sys and /dev, then each HOSTDIR at the
#                                 same path inside; chroot_unmount DIR undoes it
#   chroot_update DIR             brings its packages up to date (keeping the
#                                 downloaded ones: apt-get clean if unwanted)
#   chroot_run DIR COMMAND...     a command in it, with a clean environment
#   chroot_share_debs DIR CACHE   CACHE as its apt's downloaded packages, so
#                                 that what one system of a release fetched
#                                 serves the next (after chroot_mount)
#
# chroot_debs, when set, is the folder debootstrap keeps its packages in:
# the CACHE of the same release, so that a second chroot fetches nothing.
#
# A chroot made here holds the mark file below from before debootstrap
# starts, so a folder without it was never made here: it is left alone,
# whatever its path.

chroot_mark=.tonewick-chroot
# Where this machine's apt sources are (a test points it elsewhere).
chroot_apt_dir=/etc/apt
chroot_debs=${chroot_debs:-}

chroot_refuse_folder() {
  local dir=$1
  # The system itself, even where it is a chroot of ours and so carries the mark.
  if [ "$(realpath -m "$dir")" = / ]; then
    echo "/ is this system itself; a chroot is made only in a new or empty folder."
  elif [ -L "$dir" ] || { [ -e "$dir" ] && [ ! -d "$dir" ]; }; then
    echo "$dir is not a folder; a chroot is made only in a new or empty folder."
  elif [ -d "$dir" ] && [ ! -f "$dir/$chroot_mark" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
    echo "$dir already holds files and was not made by Tonewick's scripts (it has no $chroot_mark);" \
      "it is left alone. Choose an empty or new folder."
  fi
}

# Debian's archive and its security archive from this machine's apt sources,
# as "URI SUITE" pairs: deb822 .sources first, then one-line lists.
chroot_sources() {
  local f
  for f in "$chroot_apt_dir"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush(   n, m, u, s, i, j) {
        if (types ~ /(^| )deb( |$)/ && enabled != "no") {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j]
        }
        types = uris = suites = enabled = ""; last = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (last == "uris") uris = uris " " $0; else if (last == "suites") suites = suites " " $0; next }
      {
        key = tolower($0); sub(/:.*/, "", key)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        last = key
        if (key == "types") types = value
        else if (key == "uris") uris = value
        else if (key == "suites") suites = value
        else if (key == "enabled") enabled = tolower(value)
      }
      END { flush() }' "$f"
  done
  cat "$chroot_apt_dir"/sources.list "$chroot_apt_dir"/sources.list.d/*.list 2>/dev/null \
    | sed -n 's/^[ \t]*deb[ \t]\{1,\}\(\[[^]]*\][ \t]\{1,\}\)\{0,1\}\([^ \t]\{1,\}\)[ \t]\{1,\}\([^ \t]\{1,\}\).*/\2 \3/p'
}

# Sets chroot_mirror and chroot_security for RELEASE: TONEWICK_MIRROR, or
# the source of this machine whose suite is one of Debian's own (this
# release, the one wanted, or stable, testing, unstable and the like), never
# merely the first listed: a third-party repository may sort first.
chroot_choose_mirror() {
  local release=$1 own uri suite base
  own=$(. /etc/os-release 2>/dev/null && [ "${ID:-}" = debian ] && echo "${VERSION_CODENAME:-}")
  chroot_mirror=${TONEWICK_MIRROR:-}
  chroot_security=
  while read -r uri suite; do
    case "$uri" in http://* | https://* | file:*) ;; *) continue ;; esac
    base=${suite%-security}
    base=${base%-updates}
    base=${base%-backports}
    case "$base" in
      "$release" | "${own:-$release}" | stable | oldstable | oldoldstable | testing | unstable | sid) ;;
      *) continue ;;
    esac
    if [ "$suite" != "$base" ] && [ "${suite%-security}" != "$suite" ]; then
      chroot_security=${chroot_security:-$uri}
    elif [ "$suite" = "$base" ]; then
      chroot_mirror=${chroot_mirror:-$uri}
    fi
  done < <(chroot_sources)
  if [ -z "$chroot_mirror" ]; then
    echo "No Debian archive among this machine's apt sources ($chroot_apt_dir/sources.list*);" \
      "name one in TONEWICK_MIRROR, e.g. TONEWICK_MIRROR=http://deb.debian.org/debian" >&2
    return 1
  fi
}

# The processes whose root is DIR or a folder in it (a chroot made inside).
chroot_processes() {
  local dir=$1
  # One find for all: a readlink each is seconds on a busy machine. It fails
  # for processes that end while it looks, which is no failure here.
  { find /proc -mindepth 2 -maxdepth 2 -name root \( -lname "$dir" -o -lname "$dir/*" \) -printf '%h\n' 2>/dev/null \
    || true; } | sed -n 's|^/proc/\([0-9][0-9]*\)$|\1|p'
}

# Ends whatever still runs in the chroot or in one nested inside it (a server
# after a failure, or after Ctrl-C), so that nothing holds it open, and
# unmounts what chroot_mount did. TERM first, so that each cleans up after
# itself (ctest stops its servers); KILL for what is left after 5 s.
chroot_unmount() {
  local dir=$1 m i pids
  pids=$(chroot_processes "$dir")
  if [ -n "$pids" ]; then
    kill -TERM $pids 2>/dev/null || true
    for i in $(seq 25); do
      pids=$(chroot_processes "$dir")
      [ -n "$pids" ] || break
      sleep 0.2
    done
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  fi
  # Deepest first.
  while read -r m; do
    umount -l "$m" 2>/dev/null || true
  done < <(awk -v d="$dir/" 'index($2, d) == 1 { print $2 }' /proc/self/mounts | sort -r)
  return 0
}

chroot_make() {
  local release=$1 dir=$2 why
  # First: / carries the mark inside a chroot of ours, made or not.
  why=$(chroot_refuse_folder "$dir")
  if [ -n "$why" ]; then
    echo "$why" >&2
    return 2
  fi
  if [ -f "$dir/$chroot_mark" ] && grep -qx 'made' "$dir/$chroot_mark"; then
    return 0
  fi
  chroot_choose_mirror "$release" || return 1
  echo "Making a Debian $release chroot in $dir from $chroot_mirror"
  # A run that stopped half-way left its mark: start that one afresh.
  if [ -f "$dir/$chroot_mark" ]; then
    chroot_unmount "$dir"
    rm -rf --one-file-system "$dir"
  fi
  mkdir -p "$dir"
  echo "A Debian $release chroot made by Tonewick's scripts, which may delete it." >"$dir/$chroot_mark"
  local cache=()
  [ -z "$chroot_debs" ] || { mkdir -p "$chroot_debs" && cache=(--cache-dir="$(realpath "$chroot_debs")"); }
  debootstrap --variant=minbase "${cache[@]}" "$release" "$dir" "$chroot_mirror" >"$dir.debootstrap.log" 2>&1 || {
    tail -n 20 "$dir.debootstrap.log" >&2
    return 1
  }
  {
    echo "Types: deb"
    echo "URIs: $chroot_mirror"
    if [ "$release" = sid ] || [ "$release" = unstable ]; then
      echo "Suites: $release"
    else
      echo "Suites: $release $release-updates"
    fi
    echo "Components: main"
    echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    if [ -n "$chroot_security" ] && [ "$release" != sid ] && [ "$release" != unstable ]; then
      echo
      echo "Types: deb"
      echo "URIs: $chroot_security"
      echo "Suites: $release-security"
      echo "Components: main"
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    fi
  } >"$dir/etc/apt/sources.list.d/debian.sources"
  rm -f "$dir/etc/apt/sources.list"
  echo made >>"$dir/$chroot_mark"
}

chroot_mount() {
  local dir=$1 m
  shift
  chroot_unmount "$dir"
  mount -t proc proc "$dir/proc"
  # Recursive binds, with /dev/pts and /dev/shm; as slaves, so that unmounting
  # them here never reaches the machine's own.
  for m in /sys /dev "$@"; do
    mkdir -p "$dir$m"
    mount --rbind "$m" "$dir$m"
    mount --make-rslave "$dir$m"
  done
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
}

chroot_share_debs() {
  local dir=$1 cache=$2
  mkdir -p "$cache/partial" "$dir/var/cache/apt/archives"
  mount --bind "$cache" "$dir/var/cache/apt/archives"
}

chroot_run() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" DEBIAN_FRONTEND=noninteractive "$@" </dev/null
}

chroot_update() {
  local dir=$1
  chroot_run "$dir" apt-get -q -o Dpkg::Use-Pty=0 update >/dev/null \
    || echo "Could not update the package lists of $dir; going on with those it has." >&2
  chroot_run "$dir" apt-get -q -o Dpkg::Use-Pty=0 -y upgrade >/dev/null
}
