# vexo chat — the two commands a newcomer needs are `make run` and `make test`.
SHELL := /bin/bash
BUILD_DIR ?= build
HOST_BUILD := $(BUILD_DIR)/host
RESULTS := $(BUILD_DIR)/test-results
JOBS ?= $(shell nproc)
NETNS := scripts/in-loopback-netns
FUZZ_BUILD := $(BUILD_DIR)/fuzz
# Seconds per fuzz target: short in `make test`, longer in `make fuzz` (all targets run at once).
FUZZ_TEST_SECONDS ?= 30
FUZZ_SECONDS ?= 600
E2E_SHARDS ?= 3

.PHONY: all bootstrap build page host test test-host test-page test-e2e test-fuzz fuzz fuzz-build run bench format clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@$(MAKE) --no-print-directory page host

page:
	npm run build

host: page
	cmake -S host -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(HOST_BUILD) -j $(JOBS)

# Every suite runs even when an earlier one failed; the summary line counts them all.
test: build
	@rm -rf $(RESULTS) && mkdir -p $(RESULTS)
	@status=0; \
	$(MAKE) --no-print-directory test-host || status=1; \
	$(MAKE) --no-print-directory test-page || status=1; \
	$(MAKE) --no-print-directory test-e2e || status=1; \
	$(MAKE) --no-print-directory test-fuzz || status=1; \
	node scripts/summarize-results.mjs $(RESULTS) || status=1; \
	exit $$status

test-host:
	@mkdir -p $(RESULTS)
	$(NETNS) scripts/with-test-services ctest --test-dir $(HOST_BUILD) -j $(JOBS) --output-on-failure \
	  --output-junit $(abspath $(RESULTS))/host.xml

test-page:
	@mkdir -p $(RESULTS)
	$(NETNS) npx vitest run --passWithNoTests --reporter=default --reporter=junit --outputFile.junit=$(RESULTS)/page.xml

# The end-to-end files run in E2E_SHARDS shards side by side, each with its own display and bus.
test-e2e:
	@mkdir -p $(RESULTS)
	$(NETNS) scripts/run-e2e-shards $(E2E_SHARDS) $(abspath $(RESULTS))

# libFuzzer targets (clang, ASan + UBSan) over the host's readers of outside input; they read
# the page's asset table from the host build, so the host is built first.
fuzz-build:
	cmake -S host/fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVEXO_HOST_BUILD_DIR=$(abspath $(HOST_BUILD)) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

test-fuzz: fuzz-build
	@mkdir -p $(RESULTS)
	$(NETNS) scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_TEST_SECONDS) $(abspath $(RESULTS))/fuzz.xml

fuzz: bootstrap
	@$(MAKE) --no-print-directory host fuzz-build
	$(NETNS) scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

run: build
	scripts/run-dev

bench: build
	$(NETNS) scripts/run-benchmarks $(HOST_BUILD)/bench

format:
	git ls-files '*.cpp' '*.hpp' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD_DIR)
