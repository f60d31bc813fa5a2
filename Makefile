# Thin wrapper around CMake. build/host is this machine's development build,
# build/windows the product (cross-built, tested under Wine), build/sanitize
# and build/fuzz the same sources under sanitizers and libFuzzer.
HOST_DIR := build/host
WIN_DIR := build/windows
SAN_DIR := build/sanitize
FUZZ_DIR := build/fuzz
# make fuzz: seconds per target (six targets); make test runs each briefly.
FUZZ_SECONDS ?= 110
JOBS ?= $(shell nproc)
ARGS ?=

HOST_PACKAGES := cmake g++ make googletest libboost1.81-dev nlohmann-json3-dev libexpected-dev libssl-dev \
	libyaml-cpp-dev
DEBIAN_PACKAGES := $(HOST_PACKAGES) python3 g++-mingw-w64-x86-64-posix wine64 nodejs iproute2 \
	strace clang libclang-rt-14-dev locales dpkg-dev lintian man-db python3-jsonschema \
	ansible-core ansible ansible-lint chromium fonts-wqy-microhei dbus-daemon curl systemd

.PHONY: all build host windows sanitize fuzzers fuzz bench mutants run test deps host-deps clean dist

all: build

build: deps
	$(MAKE) host windows

host:
	cmake -S . -B $(HOST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(HOST_DIR) -j $(JOBS)

windows:
	cmake -S . -B $(WIN_DIR) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
	cmake --build $(WIN_DIR) -j $(JOBS)

sanitize:
	cmake -S . -B $(SAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DNETROUSE_SANITIZE=ON >/dev/null
	cmake --build $(SAN_DIR) -j $(JOBS)

fuzzers:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DNETROUSE_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers

# Every fuzz target for FUZZ_SECONDS seconds; longer runs: make fuzz FUZZ_SECONDS=3600
fuzz: deps fuzzers
	./fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Whole runs with 1, 4 and 16 interfaces against a minimal spawner (root);
# each figure is the median of BENCH_RUNS runs. Then the probes over 10 MB,
# the listener's burst, the wake program's burst and answer-to-exit time,
# the Linux diagnosis against `ip`, and the relay's requests per second
# and request-to-wire time.
BENCH_RUNS ?= 9
# The Linux runs take milliseconds: more of them steady the median.
LINUX_BENCH_RUNS ?= 31
bench: deps host
	python3 bench/bench.py $(HOST_DIR) $(BENCH_RUNS)
	./$(HOST_DIR)/bench_probes 10
	python3 bench/listen_burst.py $(HOST_DIR)/netrouse-listen 10000
	python3 bench/listen_burst.py $(HOST_DIR)/netrouse-listen 100000 --raw
	python3 bench/wake_bench.py $(HOST_DIR)/netrouse-wake 9
	python3 bench/summary_bench.py $(HOST_DIR)/netrouse-summary $(HOST_DIR)/scenario-json 3
	python3 bench/linux_bench.py $(HOST_DIR) $(LINUX_BENCH_RUNS)
	python3 bench/relay_bench.py $(HOST_DIR)/netrouse-relay

# One-line mutations of the core promises; every one must be killed.
mutants: deps
	python3 tools/mutants.py

# What an administrator downloads: the Windows zip, the .deb, SHA256SUMS.
DIST_DIR := dist
VERSION = $$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(HOST_DIR)/CMakeCache.txt)
dist: build
	rm -rf $(DIST_DIR)
	python3 tools/dist.py $(HOST_DIR) $(WIN_DIR) $(DIST_DIR)

# Only the program: the tests and the other programs are make test's.
run: host-deps
	cmake -S . -B $(HOST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(HOST_DIR) -j $(JOBS) --target netrouse
	./$(HOST_DIR)/netrouse $(ARGS)

# Installs what is missing (Debian packages, as root), builds both targets
# and runs every suite: the host's directly, the Windows build's under Wine.
# The Windows suites get a fresh Wine prefix each run (a few seconds):
# the stand-ins they put into its System32, or anything a failed run left
# there, never reach the next run.
WINE_TEST_PREFIX := $(CURDIR)/build/wineprefix-test
test: deps
	$(MAKE) host windows sanitize fuzzers
	WINEPREFIX=$(WINE_TEST_PREFIX) ./cmake/wine-run.sh --stop-server
	rm -rf $(WINE_TEST_PREFIX)
	WINEPREFIX=$(WINE_TEST_PREFIX) ./cmake/wine-run.sh wineboot --init >/dev/null 2>&1 || true
	cd $(HOST_DIR) && ctest --output-on-failure -j $(JOBS)
	cd $(SAN_DIR) && ctest --output-on-failure -j $(JOBS) -E powershell_grammar
	cd $(WIN_DIR) && WINEPREFIX=$(WINE_TEST_PREFIX) ctest --output-on-failure
	./fuzz/run.sh $(FUZZ_DIR) 5
	$(MAKE) dist
	WINEPREFIX=$(WINE_TEST_PREFIX) python3 tests/dist/dist_test.py $(DIST_DIR) $(VERSION) ./cmake/wine-run.sh tests/usage.txt
	@./tools/report-skips.sh $(HOST_DIR) $(SAN_DIR) $(WIN_DIR)

host-deps:
	@./tools/install-deps.sh $(HOST_PACKAGES)

deps:
	@./tools/install-deps.sh $(DEBIAN_PACKAGES)
	@./tools/ensure-locale.sh zh_CN UTF-8
	@[ -d tests/pscheck/node_modules/web-tree-sitter ] || \
		(cd tests/pscheck && npm ci --ignore-scripts --no-audit --no-fund)

clean:
	rm -rf build $(DIST_DIR)
