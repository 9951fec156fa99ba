# tolvar_add_plugin(<target> NAME <Name> SOURCES <file>... [LINK <lib>...] [INSTALL])
#
# One shared library serving both formats, laid out in the build tree as
#   <Name>.clap                                   (CLAP: the library itself)
#   <Name>.vst3/Contents/x86_64-linux/<Name>.so   (VST3 bundle)
# It exports only the entry points listed in cmake/exports.map. The host layer's objects are
# linked in directly (not through its archive), so its entry points are always present and
# --exclude-libs can hide every symbol of the static libraries, libstdc++ included.
# INSTALL adds install rules to ~/.clap and ~/.vst3.
function(tolvar_add_plugin target)
  cmake_parse_arguments(A "INSTALL" "NAME" "SOURCES;LINK" ${ARGN})
  if(NOT A_NAME)
    message(FATAL_ERROR "tolvar_add_plugin: NAME is required")
  endif()

  add_library(${target} SHARED ${A_SOURCES} $<TARGET_OBJECTS:hostlayer>)
  target_link_libraries(${target} PRIVATE ${A_LINK} hostlayer)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${A_NAME}
    SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/exports.map
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.vst3/Contents/x86_64-linux)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map
    -Wl,-z,defs
    -Wl,--exclude-libs,ALL
    -static-libstdc++
    -static-libgcc)

  set(so ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.vst3/Contents/x86_64-linux/${A_NAME}.so)
  set(clap ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.clap)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${so} ${clap}
    VERBATIM)
  set_property(TARGET ${target} PROPERTY TOLVAR_CLAP_FILE ${clap})
  set_property(TARGET ${target} PROPERTY TOLVAR_VST3_BUNDLE ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.vst3)

  if(A_INSTALL)
    install(FILES ${clap} DESTINATION $ENV{HOME}/.clap)
    install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.vst3 DESTINATION $ENV{HOME}/.vst3
      USE_SOURCE_PERMISSIONS)
  endif()
endfunction()
