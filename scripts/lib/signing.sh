# A code-signing certificate made for one run only, so that the Windows release is built and tested signed, as
# it ships. Sourced, not run.

# make_test_certificate DIR: makes the certificate and its key in DIR (emptied first) and exports
# SIGN_PKCS12 and SIGN_PASSWORD_FILE for scripts/build-windows. DIR/certificate.pem verifies the signatures.
make_test_certificate() {
    local dir=$1
    rm -rf "$dir" && mkdir -p "$dir"
    head -c 24 /dev/urandom | base64 >"$dir/password"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orlix updater test signing" \
        -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning \
        -keyout "$dir/key.pem" -out "$dir/certificate.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/certificate.pem" \
        -passout file:"$dir/password" -out "$dir/certificate.p12"
    export SIGN_PKCS12="$dir/certificate.p12" SIGN_PASSWORD_FILE="$dir/password"
}
