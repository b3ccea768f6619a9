BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# ON makes every compiler warning an error (as CI builds); unset keeps the
# build folder's own setting.
ZEQ_WERROR ?=

SOURCES = $(shell find Main tests bench tools Wendolium.cpp -name '*.cpp' -o -name '*.h')

.PHONY: deps configure build run test bench format format-check clean

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    $(if $(ZEQ_WERROR),-DZEQ_WERROR=$(ZEQ_WERROR))

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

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

clean:
	rm -rf $(BUILD_DIR)
