#!/usr/bin/env bash
# Builds the library against the engine's real binding kit with the commands the README gives for an
# engine project, the editor's library (RelWithDebInfo) and the release library, and checks each
# bin/libquarn.so: it links, it exports the entry point alone, nothing keeps it mapped once it is
# closed, it holds the class reference, and the kit's folder is left as it was; it also prints the
# newest C library version each library needs. Nothing loads or runs the library built here. The kit
# is the folder QUARN_KIT names; without one this says so in one line and succeeds. The terminal shows
# progress, checks and times; the whole output goes to build/kit-debug/kit.log and
# build/kit-release/kit.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/quiet.sh
kit="${QUARN_KIT:-}"
if [ -z "$kit" ]; then
  echo "QUARN_KIT names no binding kit: the build against the real kit is skipped"
  exit 0
fi
if [ ! -f "$kit/CMakeLists.txt" ]; then
  echo "no binding kit at $kit (QUARN_KIT): the build against the real kit is skipped"
  exit 0
fi
bash scripts/deps.sh cmake ninja-build g++ binutils python3
kit=$(cd "$kit" && pwd)
# The kit's generators run as Python modules inside the kit's folder and would leave their bytecode
# cache there; the kit's folder is only read.
export PYTHONDONTWRITEBYTECODE=1

# holds_class_reference LIB: the library carries doc_classes/QuarnWorld.xml as the kit compresses it
# (a zlib stream anywhere in the file that inflates to the XML, whatever the compression level).
holds_class_reference() {
  python3 - "$1" doc_classes/QuarnWorld.xml <<'EOF'
import sys, zlib
data = memoryview(open(sys.argv[1], "rb").read())
raw = data.obj
xml = open(sys.argv[2], "rb").read()
at = raw.find(b"\x78")
while at >= 0:
    if at + 1 < len(data) and (data[at] * 256 + data[at + 1]) % 31 == 0:
        try:
            d = zlib.decompressobj()
            if d.decompress(data[at:at + len(xml) + 65536], len(xml) + 1) == xml and d.eof:
                sys.exit(0)
        except zlib.error:
            pass
    at = raw.find(b"\x78", at + 1)
sys.exit(1)
EOF
}

# kit_build TYPE DIR: configures and builds in DIR as the README says, then checks the library.
kit_build() {
  local type="$1" dir="$2"
  local log="$dir/kit.log" lib="$dir/bin/libquarn.so" stamp start exports imports dynamic
  mkdir -p "$dir"
  : >"$log"
  stamp="$dir/kit-untouched.stamp"
  touch "$stamp"
  start=$SECONDS
  echo "configuring and building the $type library against the kit at $kit (log: $log)"
  quiet_build "$log" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DQUARN_REAL_KIT="$kit" -DQUARN_BUILD_TESTS=OFF
  quiet_build "$log" cmake --build "$dir"
  echo "  $type build: $((SECONDS - start)) s"
  if [ ! -f "$lib" ]; then
    echo "no $lib after the build"
    return 1
  fi
  exports=$(nm -D --defined-only "$lib" | awk '{ print $NF }')
  if [ "$exports" != "quarn_library_init" ]; then
    echo "$lib must export quarn_library_init alone; it exports:"
    printf '%s\n' "$exports" | sed 's/^/    /' | head -20
    return 1
  fi
  # What would keep the image mapped after the engine closes it, so that a reload finds the old
  # image and the class comes back without methods: a thread-local object with a destructor (the C
  # library holds the image for it until the thread ends), or the image marked never to unload.
  # (Read whole before they are searched: under pipefail, a reader that stops at the first match could
  # make the writer's broken pipe fail the test.)
  imports=$(nm -D --undefined-only "$lib")
  dynamic=$(readelf -d "$lib")
  if grep -q '__cxa_thread_atexit' <<<"$imports"; then
    echo "$lib has a thread-local object with a destructor (it imports __cxa_thread_atexit): closing it would not unload it"
    return 1
  fi
  if grep -q 'NODELETE' <<<"$dynamic"; then
    echo "$lib is marked never to be unloaded (NODELETE)"
    return 1
  fi
  if ! holds_class_reference "$lib"; then
    echo "$lib does not hold doc_classes/QuarnWorld.xml: the class reference was not built in"
    return 1
  fi
  if [ -n "$(find "$kit" -newer "$stamp" -print -quit)" ]; then
    echo "the build wrote into the kit's folder $kit:"
    find "$kit" -newer "$stamp" | head -20 | sed 's/^/    /'
    return 1
  fi
  echo "  $lib exports quarn_library_init alone, can be unloaded and holds the class reference; the kit's folder is unchanged"
  # A system whose C library is older than the newest version imported cannot load the library.
  echo "  $lib needs the C library $(newest_glibc "$imports") or newer"
}

# newest_glibc IMPORTS: the newest GLIBC_x.y version among nm's list of undefined symbols.
newest_glibc() {
  grep -o 'GLIBC_[0-9][0-9.]*' <<<"$1" | sed 's/^GLIBC_//' | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1
}

# The editor's library is optimised: the editor plays the game with it.
kit_build RelWithDebInfo build/kit-debug
kit_build Release build/kit-release
