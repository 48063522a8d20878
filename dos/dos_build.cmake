# Real-mode DOS programs from freestanding C++ and nasm: g++ -m16 (32-bit
# code behind operand and address size prefixes, so a 386 or later), no C
# or C++ library, the <cstdint>/<cstddef> of include/, and the start-up,
# int86 and memset/memcpy of this folder. Include this file, then:
#
#   dos_objects(OBJECTS_VAR DIRECTORY [INCLUDES DIR...] SOURCES FILE...)
#       .cpp with DOS_CXX_FLAGS, .asm with nasm; objects in DIRECTORY
#   dos_exe(TARGET OUTPUT.EXE OBJECT...)             links a small-model MZ .EXE (exe.ld)
#
# DOS_RUNTIME_SOURCES is the start-up, interrupts and memory code every
# program links; DOS_PC_IO_SOURCES is viewer/pc_io.h on a real PC.
# g++, whichever compiler the rest of the build uses: the flags are gcc's.
find_program(DOS_CXX g++ REQUIRED)
find_program(DOS_NASM nasm REQUIRED)
find_program(DOS_LD ld REQUIRED)
find_program(DOS_OBJCOPY objcopy REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(DOS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DOS_CXX_FLAGS
  -std=c++20 -m16 -march=i386 -Os ${PROJECT_WARNINGS} -DDOS_REAL_MODE
  -ffreestanding -nostdlib -nostdinc++ -isystem ${DOS_DIR}/include
  -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none -fno-asynchronous-unwind-tables
  -mgeneral-regs-only -mpreferred-stack-boundary=2
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit)
set(DOS_RUNTIME_SOURCES ${DOS_DIR}/start.asm ${DOS_DIR}/interrupts.asm ${DOS_DIR}/memory.asm
    ${DOS_DIR}/command_line.cpp)
set(DOS_PC_IO_SOURCES ${DOS_DIR}/pc_io_dos.cpp)
set(DOS_LINKER_SCRIPT ${DOS_DIR}/exe.ld)

function(dos_objects out_var directory)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "INCLUDES;SOURCES")
  set(includes)
  foreach(dir ${ARG_INCLUDES})
    list(APPEND includes -I${dir})
  endforeach()
  set(objects)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${directory})
  foreach(source ${ARG_SOURCES})
    # Named with their folder too: viewer/ and its assets both have an hsc_module.cpp.
    get_filename_component(folder ${source} DIRECTORY)
    get_filename_component(folder ${folder} NAME)
    get_filename_component(name ${source} NAME)
    set(name ${folder}_${name})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${directory}/${name}.o)
    if(source MATCHES "\\.asm$")
      add_custom_command(OUTPUT ${object}
        COMMAND ${DOS_NASM} -f elf32 -o ${object} ${source}
        DEPENDS ${source}
        COMMENT "nasm ${name}" VERBATIM)
    else()
      add_custom_command(OUTPUT ${object}
        COMMAND ${DOS_CXX} ${DOS_CXX_FLAGS} ${includes} -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source} DEPFILE ${object}.d
        COMMENT "g++ -m16 ${name}" VERBATIM)
    endif()
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# The ELF beside the .EXE keeps the symbols; the build prints the sizes and
# the room left in both segments.
function(dos_exe target exe)
  get_filename_component(stem ${exe} NAME_WE)
  get_filename_component(exe_dir ${exe} DIRECTORY)
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${stem}.elf)
  add_custom_command(OUTPUT ${exe} ${elf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${exe_dir}
    COMMAND ${DOS_LD} -m elf_i386 -z noexecstack -T ${DOS_LINKER_SCRIPT} --no-check-sections -Map ${elf}.map -o ${elf} ${ARGN}
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${exe}
    COMMAND Python3::Interpreter ${DOS_DIR}/tools/exe_report.py ${elf} ${exe}
    DEPENDS ${ARGN} ${DOS_LINKER_SCRIPT} ${DOS_DIR}/tools/exe_report.py
    COMMENT "Linking ${exe}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${exe})
endfunction()
