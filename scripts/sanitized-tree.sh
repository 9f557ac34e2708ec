# Sourced by scripts/test and scripts/fuzz, not run: the one build tree they
# share. clang with AddressSanitizer and UndefinedBehaviorSanitizer, and
# libFuzzer's coverage compiled into every library, so the unit and end-to-end
# tests and the fuzzers run on one build of the code instead of two. -O1 keeps
# the fuzzers quick and the stacks readable; assertions stay on.
sanitized_tree=build/sanitize

configure_sanitized_tree() {
  cmake -S . -B "$sanitized_tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_COMPILER=clang++ -DVX_SANITIZE=ON -DVX_FUZZ=ON >/dev/null
}
