# The layer rule of the native sources, checked on their includes:
#   app, plugins, shell, commands, probe, config, core
# each folder of src/ may include only from itself and the folders after it.
# Run: cmake -DSRC=<path of src> -P check_layers.cmake
# Prints every include that points up and fails when there is one.
if(NOT SRC)
  message(FATAL_ERROR "check_layers: give -DSRC=<path of src>")
endif()
# A relative path counts from the folder the check runs in.
get_filename_component(SRC "${SRC}" ABSOLUTE)
set(layers app plugins shell commands probe config core)

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.hpp ${SRC}/*.cpp ${SRC}/*.in)
set(upward "")
set(checked 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  list(FIND layers "${layer}" rank)
  if(rank EQUAL -1)
    string(APPEND upward "  ${source}: the folder ${layer} is not a layer\n")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${SRC}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+/" folder "${included}")
    string(REGEX REPLACE "/$" "" folder "${folder}")
    list(FIND layers "${folder}" included_rank)
    if(included_rank GREATER -1 AND included_rank LESS rank)
      string(APPEND upward "  ${source} includes ${included} (${layer} may not use ${folder})\n")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no sources under ${SRC}")
endif()
if(upward)
  message(FATAL_ERROR "check_layers: includes that break the layer rule (app, plugins, shell, commands, probe, config, core):\n${upward}")
endif()
message(STATUS "check_layers: ${checked} files, every include points down or sideways")
