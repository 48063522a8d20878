# add_pex(NAME source...): builds NAME.pex, a PEX file, in the calling
# folder's build directory (or in OUTPUT_DIRECTORY DIR when given).
# The file is a shared object linked with pex_runtime; run from a shell it
# prints "ProBoard SDK 2.01" and exits 1.
function(add_pex name)
  cmake_parse_arguments(PEX "" "OUTPUT_DIRECTORY" "" ${ARGN})
  add_library(${name} MODULE ${PEX_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE pex_runtime)
  # Only pex_header is exported; the shell entry is the file's ELF entry.
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".pex"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
  if(PEX_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PEX_OUTPUT_DIRECTORY})
  endif()
  target_link_options(${name} PRIVATE -Wl,-e,pex_shell_entry -Wl,-u,pex_shell_entry)
endfunction()

# add_dos_pex(TARGET OUTPUT.PEX source...): the same PEX as a file of the
# 16-bit form, a real-mode MZ .EXE built with dos/'s g++ -m16 toolchain and
# linker script; run from DOS it prints "ProBoard SDK 2.01" and exits 1.
function(add_dos_pex target output)
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../dos/dos_build.cmake)
  set(runtime ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pex_dos_entry.asm
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pex_runtime_dos.cpp ${DOS_DIR}/memory.asm)
  dos_objects(objects ${target} INCLUDES ${CMAKE_CURRENT_FUNCTION_LIST_DIR} SOURCES ${runtime} ${ARGN})
  dos_exe(${target} ${output} ${objects})
endfunction()
