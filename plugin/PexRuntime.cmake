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
