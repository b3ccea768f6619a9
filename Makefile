BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# ON makes every compiler warning an error (as CI builds); unset keeps the
# build folder's own setting.
ZEQ_WERROR ?=

SOURCES = $(shell find Main tests bench tools fuzz Wendolium.cpp -name '*.cpp' -o -name '*.h')

.PHONY: deps configure build run test bench fuzz sanitize sanitize-thread format format-check \
    layers-check clean

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    $(if $(ZEQ_WERROR),-DZEQ_WERROR=$(ZEQ_WERROR))

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
# FUZZ_TARGETS: some of txt html docx pptx odt odp xlsx xls pdf rtf doc
# template docx_parts pptx_parts odt_parts odp_parts xlsx_parts; all of them
# when empty. FUZZ_JOBS of them run at once.
FUZZ_TARGETS ?=
FUZZ_JOBS ?= $(JOBS)

# The instrumented build lives in a folder of its own; CI does not run it.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEQ_BUILD_FUZZ=ON
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(if $(FUZZ_TARGETS),fuzz_seeds $(addprefix fuzz_,$(FUZZ_TARGETS)),fuzz_all)
	@FUZZ_JOBS=$(FUZZ_JOBS) ./tools/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
# A test that expects an allocation to fail gets std::bad_alloc, as without
# the sanitizer. tools/lsan.supp names the leaks of libraries that are not
# ours, which only the slow unwinding finds through their frames.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own: a report of either, or a leak, fails its test.
sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEQ_SANITIZE=address \
	    -DZEQ_BUILD_BENCH=OFF $(if $(ZEQ_WERROR),-DZEQ_WERROR=$(ZEQ_WERROR))
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && $(SANITIZE_ENV) QT_QPA_PLATFORM=offscreen \
	    ctest --output-on-failure -j $(JOBS)

# The same under ThreadSanitizer; CI does not run it.
sanitize-thread: deps
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEQ_SANITIZE=thread \
	    -DZEQ_BUILD_BENCH=OFF $(if $(ZEQ_WERROR),-DZEQ_WERROR=$(ZEQ_WERROR))
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	@cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 QT_QPA_PLATFORM=offscreen \
	    ctest --output-on-failure -j $(JOBS) $(TSAN_TESTS)

# Once the program is built, only its own output shows: the build's goes to
# a log that is printed when the build fails.
run: deps
	@if [ -x $(BUILD_DIR)/Wendolium ]; then \
	    cmake --build $(BUILD_DIR) -j $(JOBS) --target Wendolium >$(BUILD_DIR)/run-build.log 2>&1 \
	        || { cat $(BUILD_DIR)/run-build.log; exit 1; }; \
	else \
	    $(MAKE) --no-print-directory build; \
	fi
	@./$(BUILD_DIR)/Wendolium

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench_*; do echo "== $$b"; QT_QPA_PLATFORM=offscreen $$b; done

format: deps
	@clang-format -i $(SOURCES)

# Fails on a file that `make format` would change.
format-check: deps
	@clang-format --dry-run --Werror $(SOURCES)

# Fails on a module below the windows that includes a window or widget header.
layers-check: deps
	@./tools/check-layers.sh

clean:
	rm -rf $(BUILD_DIR)
