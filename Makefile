# The two commands of the README: `make run` and `make test`.
# Both install the Debian packages the build needs when any is missing.

BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=

# What configuring and building need (every command builds from one CMake
# tree), and what only the tests run.
BUILD_PACKAGES := cmake g++ make pkg-config python3 libgtest-dev \
            libsdl2-dev libadplug-dev libbinio-dev libvterm-dev libpng-dev libx86emu-dev console-setup-linux \
            libavformat-dev libavcodec-dev libavutil-dev libswscale-dev \
            nasm binutils libssh-dev libcrypt-dev libboost-dev nodejs help2man
# Packages looked for by their command: NodeSource's nodejs brings npm and
# conflicts with Debian's npm package, which only a machine without the
# command gets (the build runs npm ci for DOSBox-X's WebAssembly core and
# for the web pages' packages).
BUILD_COMMANDS := npm
# `make deb`: CPack's DEB generator finds the libraries the programs link
# with dpkg-shlibdeps, and ELF files with file.
DEB_PACKAGES := dpkg-dev file
TEST_PACKAGES := ansilove adplay sox xvfb xauth x11-utils clang clang-format libclang-rt-14-dev telnet dosbox xdotool openssh-client ffmpeg chromium \
            $(DEB_PACKAGES) lintian systemd

.PHONY: all deps test-deps configure build test run view web bench dist deb clean

all: build

# $(call install_missing,PACKAGES,COMMANDS): COMMANDS are package names too
define install_missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done; \
	    for c in $(2); do command -v $$c >/dev/null || echo $$c; done); \
	if [ -n "$$missing" ]; then \
	    echo "installing:" $$missing; \
	    SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(BUILD_PACKAGES),$(BUILD_COMMANDS))

test-deps:
	$(call install_missing,$(BUILD_PACKAGES) $(TEST_PACKAGES),$(BUILD_COMMANDS))

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# Everything but the benchmarks: the programs, the tests and what they run.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: test-deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The sample BBS needs the host, lumette (both forms: its main menu can name
# either) and the clock PEX its menus run.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target pexhost lumette lumette_dos clock kestral_exe
	$(BUILD)/host/pexhost --pex-dir $(BUILD)/plugin sample

view: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestraline
	$(BUILD)/pc/kestraline

# The pages for a browser in build/web/: board/ is the board's terminal page,
# kestraline.html plays kestraline.jsdos (KESTRAL.EXE) with js-dos.
web: configure
	cmake --build $(BUILD) -j $(JOBS) --target web

bench: configure
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)

# The DOS release archive, build/dist/LUMKESnn.ZIP.
dist: configure
	cmake --build $(BUILD) -j $(JOBS) --target dist

# The host's Debian package, build/deb/pexhost_VERSION_ARCH.deb.
deb: configure
	$(call install_missing,$(DEB_PACKAGES))
	cmake --build $(BUILD) -j $(JOBS) --target deb

clean:
	rm -rf $(BUILD)
