# Windows resources of the program: the icon drawn by scripts/make_icon.py, the version record and
# the manifest, from src/app/resources.rc.
#
#   include(cmake/Resources.cmake)
#   zelk_add_resources(<target>)    # in the CMakeLists.txt that creates <target>
#
# windres is run by a custom command rather than through CMake's RC language: the project's
# add_compile_options (-Wall, -Wextra, -Werror, sanitizer flags) reach every language's compile
# line, and windres stops at the first option it does not know.

if(NOT WIN32)
  function(zelk_add_resources target)
  endfunction()
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT CMAKE_RC_COMPILER)
  find_program(CMAKE_RC_COMPILER NAMES ${CMAKE_C_COMPILER_TARGET}-windres windres REQUIRED)
endif()

get_filename_component(ZELK_RESOURCES_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(ZELK_RESOURCES_GENERATED ${CMAKE_BINARY_DIR}/generated)

function(zelk_add_resources target)
  set(root ${ZELK_RESOURCES_ROOT})
  set(gen ${ZELK_RESOURCES_GENERATED})
  set(ico ${gen}/velqor.ico)
  set(script ${root}/scripts/make_icon.py)
  set(rc ${root}/src/app/resources.rc)
  set(manifest ${gen}/app.manifest)
  configure_file(${root}/src/app/app.manifest.in ${manifest} @ONLY)

  # One rule and one target draw the icon, however many programs carry it, so parallel builds
  # never write the file twice at once.
  if(NOT TARGET zelk_icon)
    add_custom_command(
      OUTPUT ${ico}
      COMMAND ${Python3_EXECUTABLE} ${script} ${ico}
      DEPENDS ${script}
      COMMENT "Drawing the application icon"
      VERBATIM)
    add_custom_target(zelk_icon DEPENDS ${ico})
  endif()

  set(obj ${gen}/${target}-resources.o)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -I ${gen} -I ${root}/src/app -i ${rc} -o ${obj}
    # windres cannot list the files it reads, so they are named here: a new icon or manifest
    # rebuilds the object, and zelk_icon has drawn the icon before windres looks for it.
    DEPENDS ${rc} ${manifest} ${gen}/app_version.h ${ico} zelk_icon
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  set_source_files_properties(${obj} PROPERTIES GENERATED TRUE EXTERNAL_OBJECT TRUE)
  target_sources(${target} PRIVATE ${obj})
endfunction()
