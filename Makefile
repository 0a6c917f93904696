# make run   install what is missing, build, start NEF on the example data
# make test  install what is missing, build with sanitizers, run every test
# make bench build optimised and run the benchmarks
# make fuzz  build the fuzz targets with clang and run each for FUZZ_SECONDS,
#            then the fast search checked against the plain one over
#            FUZZ_SEARCH_CASES generated cases beyond the suite's
# make install / make uninstall   into $(DESTDIR)$(PREFIX)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_SEARCH_CASES ?= 20000
PREFIX ?= /usr/local

RUN_PKGS  = cmake g++ make pkg-config libgtk2.0-dev
TEST_PKGS_BASE = libgtest-dev
TEST_PKGS = $(RUN_PKGS) $(TEST_PKGS_BASE) xvfb xauth xdotool x11-utils imagemagick libxml2-utils python3 python3-scipy \
            python3-biopython python3-dendropy gdal-bin librsvg2-bin poppler-utils \
            desktop-file-utils man-db \
            locales openbox dbus-x11 at-spi2-core libatk-adaptor libgail-common python3-pyatspi \
            slurm-wlm munge parallel
BENCH_PKGS = $(RUN_PKGS) libbenchmark-dev libxml2-dev libxml2-utils time python3-scipy
FUZZ_PKGS = $(RUN_PKGS) clang libclang-rt-14-dev

.PHONY: run test build install uninstall bench fuzz deps-run deps-test deps-bench deps-fuzz clean

# Services that packages would start (munge, Slurm) stay stopped while they
# install, by a policy-rc.d that is removed again: the tests start their own.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    policy=""; if [ ! -e /usr/sbin/policy-rc.d ]; then \
	      printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d && policy=1; \
	    fi; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; status=$$?; \
	    if [ -n "$$policy" ]; then rm -f /usr/sbin/policy-rc.d; fi; \
	    [ $$status = 0 ] || exit $$status; \
	  else \
	    echo "NEF needs these Debian packages. Please run:"; \
	    echo "  sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi
endef

deps-run:
	$(call install_missing,$(RUN_PKGS))
deps-test:
	$(call install_missing,$(TEST_PKGS))
deps-bench:
	$(call install_missing,$(BENCH_PKGS))
deps-fuzz:
	$(call install_missing,$(FUZZ_PKGS))

build: deps-run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEF_TESTS=OFF
	cmake --build build -j $(JOBS)

install: build
	cmake -S . -B build -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build build -j $(JOBS)
	cmake --install build

# Exactly the files the last install wrote, and NEF's folders they leave empty.
uninstall:
	@test -f build/install_manifest.txt || { echo "Nothing installed from build/"; exit 1; }
	sed 's|^|$(DESTDIR)|' build/install_manifest.txt | xargs -d '\n' rm -f --
	-find "$(DESTDIR)$(PREFIX)/share/nef" -depth -type d -empty -delete 2>/dev/null
	rm -f build/install_manifest.txt

# The example data open at once, so a first run shows a tree, a map and a report.
run: build
	./build/nef examples/anolis.xml

# The search's threads are checked for races too: the analysis tests and the
# threaded batch runs again under ThreadSanitizer (a tree of its own, without
# the desktop program), GLib's slice allocator off as everywhere in the suite.
TSAN_TARGETS = test_analysis test_analysis_stop nef-batch nef-gen

test: deps-test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DNEF_SANITIZE=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DNEF_TSAN=ON -DNEF_GUI=OFF
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	cd build-tsan && G_SLICE=always-malloc TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -L '^(analysis|batch_threads)$$'

bench: deps-bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DNEF_TESTS=OFF -DNEF_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	sh bench/run.sh build-bench

fuzz: deps-fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DNEF_TESTS=OFF -DNEF_GUI=OFF -DNEF_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	sh tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)
	$(MAKE) deps-test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DNEF_SANITIZE=ON
	cmake --build build-test -j $(JOBS) --target test_analysis
	NEF_FAST_RANDOM_FIRST=300 NEF_FAST_RANDOM_CASES=$(FUZZ_SEARCH_CASES) \
	  ./build-test/tests/test_analysis --gtest_filter='FastRandom.*'

clean:
	rm -rf build build-test build-tsan build-bench build-fuzz
