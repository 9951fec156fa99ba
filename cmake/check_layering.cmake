# The layering check, run as a test: cmake -DROOT=<repo> -DUI_MODULES=a,b -P check_layering.cmake
# Reads every #include "..." in host/, ui/, dravik/, ostrel/ and src/ and fails on one that crosses
# a forbidden edge. The layers point one way: src -> ostrel -> dravik -> host, and ostrel, src -> ui.
#   ui/      the toolkit: nothing of host/, dravik/, ostrel/ or src/
#   host/    nothing of the product (dravik/, ostrel/, src/); the toolkit only in the editor glue
#            (host/include/host/editor_glue.hpp and host/src/editor/)
#   dravik/  nothing of src/, ostrel/ or ui/
#   ostrel/  nothing of src/
#   dravik/, ostrel/, src/: none of the host layer's internals (host/src: core/, clap/, vst3/,
#            editor/), and the toolkit only in the modules of UI_MODULES (and below them)
if(NOT ROOT)
  message(FATAL_ERROR "check_layering: ROOT is not set")
endif()

string(REPLACE "," ";" UI_MODULES "${UI_MODULES}")
set(host_internals "core/" "clap/" "vst3/" "editor/")

# forbidden_<layer>: include prefixes a file of that layer may never use.
set(forbidden_ui "host/" "dravik/" "ostrel/" "src/" ${host_internals})
set(forbidden_host "dravik/" "ostrel/" "src/")
set(forbidden_dravik "src/" "ostrel/" "ui/" ${host_internals})
set(forbidden_ostrel "src/" ${host_internals})
set(forbidden_src ${host_internals})

set(failures "")
set(checked 0)
foreach(layer ui host dravik ostrel src)
  file(GLOB_RECURSE files ${ROOT}/${layer}/*.hpp ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.h)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel ${ROOT} ${file})
    set(forbidden ${forbidden_${layer}})
    if(layer STREQUAL "host")
      if(NOT rel STREQUAL "host/include/host/editor_glue.hpp" AND NOT rel MATCHES "^host/src/editor/")
        list(APPEND forbidden "ui/")
      endif()
    elseif(layer STREQUAL "ostrel" OR layer STREQUAL "src")
      set(uses_ui OFF)
      foreach(ui_module IN LISTS UI_MODULES)
        if(rel MATCHES "^${ui_module}/")
          set(uses_ui ON)
        endif()
      endforeach()
      if(NOT uses_ui)
        list(APPEND forbidden "ui/")
      endif()
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      math(EXPR checked "${checked} + 1")
      foreach(prefix IN LISTS forbidden)
        string(LENGTH "${prefix}" n)
        string(SUBSTRING "${included}" 0 ${n} head)
        if(head STREQUAL prefix)
          string(APPEND failures "  ${rel}: #include \"${included}\" (${layer}/ may not reach ${prefix})\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "includes that cross a forbidden layer edge:\n${failures}")
endif()
message(STATUS "layering: ${checked} includes checked, none crosses a forbidden edge")
