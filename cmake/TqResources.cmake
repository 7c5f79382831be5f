# Resources of modules: strings, icons, bitmaps and data compiled from a text source by tqrc
# (Platform/tools/tqrc.cpp describes the source form) into a section of the module's file, which
# the stand-in reads without running the module.
#
#   tq_add_resource_module(name SOURCE file [OUTPUT_NAME n] [OUTPUT_DIR d] [SUFFIX s])
#
# When a target `name` exists (a plug-in, a host, any module or executable), the resources are
# attached to it. Otherwise a pure resource module is made: a shared object without code, named
# OUTPUT_NAME (default `name`) + SUFFIX (default ".dll") in OUTPUT_DIR (default the stage folder).
# One resource source per target.
#
# The same file serves builds against an installed package (lib/cmake/Quorvane): there the
# compiler is the package's imported Quorvane::tqrc and a new resource module goes to the current
# binary folder unless OUTPUT_DIR says otherwise.
function(tq_add_resource_module name)
  cmake_parse_arguments(R "" "SOURCE;OUTPUT_NAME;OUTPUT_DIR;SUFFIX" "" ${ARGN})
  if(NOT R_SOURCE)
    message(FATAL_ERROR "tq_add_resource_module(${name}): SOURCE is required")
  endif()
  get_filename_component(source ${R_SOURCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/tqrc/${name}.res.c)
  if(TARGET Quorvane::tqrc)
    set(compiler Quorvane::tqrc)
    set(compiler_dependency $<TARGET_FILE:Quorvane::tqrc>)
  else()
    set(compiler tqrc)
    set(compiler_dependency tqrc)
  endif()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${compiler} ${source} ${generated} --depfile ${generated}.d
    DEPENDS ${compiler_dependency} ${source}
    DEPFILE ${generated}.d
    COMMENT "Compiling the resources of ${name}"
    VERBATIM)

  if(TARGET ${name})
    if(R_OUTPUT_NAME OR R_OUTPUT_DIR OR R_SUFFIX)
      message(FATAL_ERROR "tq_add_resource_module(${name}): OUTPUT_NAME, OUTPUT_DIR and SUFFIX are for new resource modules")
    endif()
    get_target_property(existing ${name} TQ_RESOURCE_SOURCE)
    if(existing)
      message(FATAL_ERROR "tq_add_resource_module(${name}): the target has resources from ${existing} already")
    endif()
    target_sources(${name} PRIVATE ${generated})
  else()
    if(NOT R_OUTPUT_NAME)
      set(R_OUTPUT_NAME ${name})
    endif()
    if(NOT R_SUFFIX)
      set(R_SUFFIX .dll)
    endif()
    if(NOT R_OUTPUT_DIR)
      if(DEFINED TQ_STAGE_DIR)
        set(R_OUTPUT_DIR ${TQ_STAGE_DIR})
      else()
        set(R_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
      endif()
    endif()
    # Data only: no start files, no C library, nothing that could run.
    add_library(${name} MODULE ${generated})
    set_target_properties(${name} PROPERTIES
      PREFIX ""
      OUTPUT_NAME ${R_OUTPUT_NAME}
      SUFFIX ${R_SUFFIX}
      LIBRARY_OUTPUT_DIRECTORY ${R_OUTPUT_DIR}
      LINKER_LANGUAGE C)
    target_link_options(${name} PRIVATE -nostdlib)
  endif()
  set_target_properties(${name} PROPERTIES TQ_RESOURCE_SOURCE ${source})
endfunction()
