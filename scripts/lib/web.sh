# What the browser edition's tests need besides the site: the npm packages of web/tests (Playwright's
# driver for Debian's Chromium, axe-core), installed from the lock. Sourced, not run.

# web_test_packages: npm ci in web/tests when its packages are missing or came from another lock.
web_test_packages() {
    local tests stamp lock_sum
    tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/web/tests"
    stamp="$tests/node_modules/.installed-from-lock"
    lock_sum=$(sha256sum "$tests/package-lock.json" | cut -d' ' -f1)
    if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$lock_sum" ]]; then
        echo "web: npm ci in web/tests" >&2
        (cd "$tests" && npm ci --no-audit --no-fund </dev/null >&2)
        echo "$lock_sum" >"$stamp"
    fi
}
