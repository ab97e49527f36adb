#!/usr/bin/env bash
# scripts/web_deps.sh shares its library cache between builds that run at
# once: with a fake recipe (a few seconds, counting its runs) and stand-ins
# for apt-cache and emcc, in a temporary cache folder, it checks that
#   - two builds started together build once and both get the complete prefix,
#   - a half-built prefix (a killed build of an older script) is built again,
#   - a recipe that fails leaves neither a prefix nor a temporary folder, and
#     the next build succeeds,
#   - the files naming the install folder name the prefix, not the temporary one,
#   - a build killed while its recipe runs leaves nothing that counts as done.
# Usage: tests/web_deps_lock_test.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: $0 SOURCE_DIR}
command -v flock >/dev/null || { echo "SKIPPED: flock (util-linux) is missing"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
cat > "$tmp/bin/apt-cache" <<'SH'
#!/bin/sh
echo "Version: 1.0-1"
SH
# Nothing is fetched here: only the fake recipe builds.
cat > "$tmp/bin/apt-get" <<'SH'
#!/bin/sh
echo "apt-get is not used by this test" >&2
exit 1
SH
cat > "$tmp/bin/emcc" <<'SH'
#!/bin/sh
echo "emcc (fake) 3.1.6"
SH
# The fake recipe: PREFIX WORK LOG PACKAGE... ; FAKE_RUNS counts its runs,
# FAKE_FAIL makes it fail, FAKE_SLEEP is how long it takes.
cat > "$tmp/recipe.sh" <<'SH'
#!/usr/bin/env bash
set -euo pipefail
prefix=$1
echo run >> "$FAKE_RUNS"
mkdir -p "$prefix/lib/pkgconfig"
echo "half" > "$prefix/lib/libfake.a"
sleep "${FAKE_SLEEP:-2}"
[ -z "${FAKE_FAIL:-}" ] || exit 1
echo "done" > "$prefix/lib/libfake.a"
printf 'prefix=%s\nlibdir=%s/lib\n' "$prefix" "$prefix" > "$prefix/lib/pkgconfig/fake.pc"
SH
chmod +x "$tmp/bin/apt-cache" "$tmp/bin/apt-get" "$tmp/bin/emcc" "$tmp/recipe.sh"
export PATH="$tmp/bin:$PATH" KNACK_WEB_DEPS_RECIPE="$tmp/recipe.sh" FAKE_RUNS="$tmp/runs"

fail() { echo "FAILED: $*" >&2; exit 1; }
runs() { [ -f "$FAKE_RUNS" ] && wc -l < "$FAKE_RUNS" || echo 0; }
deps() { bash "$src/scripts/web_deps.sh"; }
leftovers() { find "$KNACK_WEB_DEPS" -maxdepth 1 -name '.*.tmp.*' | wc -l; }

# Two builds at once on an empty cache.
export KNACK_WEB_DEPS="$tmp/cache1"
rm -f "$FAKE_RUNS"
deps > "$tmp/a.out" 2> "$tmp/a.err" & a=$!
sleep 0.3
deps > "$tmp/b.out" 2> "$tmp/b.err" & b=$!
wait $a || fail "the first build failed: $(cat "$tmp/a.err")"
wait $b || fail "the second build failed: $(cat "$tmp/b.err")"
pa=$(tail -1 "$tmp/a.out") pb=$(tail -1 "$tmp/b.out")
[ "$pa" = "$pb" ] || fail "the two builds name different prefixes: $pa and $pb"
[ "$(runs)" = 1 ] || fail "the recipe ran $(runs) times for two builds at once"
[ -f "$pa/.complete" ] || fail "the prefix is not marked complete"
[ "$(cat "$pa/lib/libfake.a")" = done ] || fail "the prefix holds a half-built library"
grep -q "waiting" "$tmp/b.err" || fail "the second build did not say it waits: $(cat "$tmp/b.err")"
[ "$(leftovers)" = 0 ] || fail "a temporary folder was left in the cache"
grep -qx "prefix=$pa" "$pa/lib/pkgconfig/fake.pc" || fail "fake.pc does not name the prefix: $(cat "$pa/lib/pkgconfig/fake.pc")"
grep -q "\.tmp\." "$pa/lib/pkgconfig/fake.pc" && fail "fake.pc names the temporary folder"
# With the cache present the recipe does not run again.
[ "$(deps)" = "$pa" ] || fail "a build with the cache present names another prefix"
[ "$(runs)" = 1 ] || fail "the recipe ran again with the cache present"

# A half-built prefix without its completion mark is built again.
export KNACK_WEB_DEPS="$tmp/cache2"
rm -f "$FAKE_RUNS"
half=$(FAKE_SLEEP=0 deps)
rm "$half/.complete"
echo stale > "$half/stale"
[ "$(FAKE_SLEEP=0 deps)" = "$half" ] || fail "the rebuilt prefix moved"
[ "$(runs)" = 2 ] || fail "a half-built prefix was taken as done"
[ ! -e "$half/stale" ] || fail "the half-built prefix's files were kept"

# A recipe that fails leaves nothing behind; the next build succeeds.
export KNACK_WEB_DEPS="$tmp/cache3"
if FAKE_SLEEP=0 FAKE_FAIL=1 deps > "$tmp/f.out" 2>/dev/null; then fail "a failing recipe was reported as success"; fi
[ -z "$(find "$KNACK_WEB_DEPS" -mindepth 1 -maxdepth 1 -type d)" ] || fail "a failed build left a folder: $(ls -a "$KNACK_WEB_DEPS")"
p=$(FAKE_SLEEP=0 deps) || fail "the build after a failed one failed"
[ -f "$p/.complete" ] || fail "the build after a failed one is not complete"

# A build killed while its recipe runs: nothing counts as done, and the next
# build builds it, once its recipe's processes are gone.
export KNACK_WEB_DEPS="$tmp/cache4"
rm -f "$FAKE_RUNS"
setsid bash "$src/scripts/web_deps.sh" > /dev/null 2>&1 & k=$!
for _ in $(seq 50); do [ "$(runs)" = 1 ] && break; sleep 0.1; done
kill -KILL -- -"$k" 2>/dev/null || kill -KILL "$k"
wait "$k" 2>/dev/null || true
[ -z "$(find "$KNACK_WEB_DEPS" -mindepth 1 -maxdepth 1 -type d ! -name '.*')" ] || fail "a killed build left a prefix"
p=$(FAKE_SLEEP=0 deps) || fail "the build after a killed one failed"
[ "$(cat "$p/lib/libfake.a")" = done ] || fail "the build after a killed one is incomplete"
[ "$(leftovers)" = 0 ] || fail "the killed build's temporary folder was left"
echo "web_deps lock: all cases passed"
