# The two commands of the README: `make run` and `make test`.
# Both install the Debian packages the build needs when any is missing.

BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=

# Everything the build, the tests and the tools run by the tests need.
PACKAGES := cmake g++ make pkg-config python3 libgtest-dev libgmock-dev \
            libsdl2-dev libadplug-dev libbinio-dev libvterm-dev libinih-dev libpng-dev \
            console-setup-linux ansilove adplay sox xvfb xauth clang libclang-rt-14-dev telnet \
            nasm binutils dosbox xdotool

.PHONY: all deps build test run view bench clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "installing:" $$missing; \
	    SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/host/pexhost --pex-dir $(BUILD)/plugin sample

view: build
	$(BUILD)/pc/kestraline

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)

clean:
	rm -rf $(BUILD)
