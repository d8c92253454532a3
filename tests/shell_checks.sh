# Sourced by the shell tests: the checks that several of them make.

# Ends the test when one of the tools is missing: as a failure under
# scripts/test (TOVRAKEL_REQUIRE_TOOLS), else as skipped (status 77).
#   needs_tools "the manual page check" mandoc man
needs_tools() {
    local what=$1
    shift
    local missing=()
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    ((${#missing[@]} == 0)) && return 0
    if [[ -n ${TOVRAKEL_REQUIRE_TOOLS:-} ]]; then
        echo "FAIL: ${missing[*]} not installed"
        exit 1
    fi
    echo "${missing[*]} not installed: skipping $what"
    exit 77
}

# After "sudo cmake --install" the build's install records belong to root, and
# installing again as anyone else cannot write them: the test is skipped then.
needs_writable_install_records() {
    local record
    for record in "$1/install_manifest.txt" "$1/uninstall_manifest.txt"; do
        if [[ -e $record && ! -w $record ]]; then
            echo "$record is not writable (installed with sudo?): skipping"
            exit 77
        fi
    done
}

# The other binary must print the built one's report of the sample. Both must
# run and report: two runs that fail alike would compare equal.
#   expect_same_report BUILD OTHER SAMPLE "installed"
expect_same_report() {
    local build=$1 other=$2 sample=$3 what=$4
    local expected actual
    expected=$("$build/tovrakel" "$sample") ||
        { echo "FAIL: the built binary does not run: $expected"; exit 1; }
    actual=$("$other" "$sample") ||
        { echo "FAIL: the $what binary does not run: $actual"; exit 1; }
    [[ $expected == *"Processing $sample:"* ]] ||
        { echo "FAIL: the built binary prints no report: ${expected:0:300}"; exit 1; }
    [[ $actual == "$expected" ]] || { echo "FAIL: the $what binary reports differently"; exit 1; }
}
