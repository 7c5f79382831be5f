# The plug-in author's package: `cmake --install <build> --prefix P` puts in P
#   include/                 the plug-in interface, the platform headers and the object library's
#                            public headers (and the one framework header they include)
#   lib/                     libvxwTask.so and libtqplat.so
#   bin/tqrc                 the resource compiler
#   lib/cmake/Quorvane/      QuorvaneConfig.cmake: Quorvane::Plugin, Quorvane::tqrc and
#                            quorvane_add_assistant (see below), with tq_add_resource_module
#   lib/pkgconfig/           quorvane-plugin.pc for builds without CMake
# Included from the top-level CMakeLists.txt after the targets are defined.

set(TQ_SDK_VERSION 1.0.0)

# The framework library a plug-in links: a variant with only the public symbols when the
# framework's folder defines one, otherwise the framework itself. Either way it is installed as
# libvxwTask.so, the name a plug-in records and the loader finds already loaded.
if(NOT DEFINED TQ_PUBLIC_FRAMEWORK_TARGET)
  get_directory_property(TQ_PUBLIC_FRAMEWORK_TARGET DIRECTORY ${PROJECT_SOURCE_DIR}/Task
    DEFINITION TQ_PUBLIC_FRAMEWORK_TARGET)
endif()
if(NOT TQ_PUBLIC_FRAMEWORK_TARGET)
  set(TQ_PUBLIC_FRAMEWORK_TARGET vxwTask)
endif()
if(NOT TARGET ${TQ_PUBLIC_FRAMEWORK_TARGET})
  message(FATAL_ERROR "TQ_PUBLIC_FRAMEWORK_TARGET names no target: ${TQ_PUBLIC_FRAMEWORK_TARGET}")
endif()

# ---- Headers ---------------------------------------------------------------------------------

install(DIRECTORY ${PROJECT_SOURCE_DIR}/PluginInterface/ DESTINATION include/PluginInterface
  FILES_MATCHING PATTERN "*.h")
# The platform headers without the test controls (tqsim/), which only tests call.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Platform/include/ DESTINATION include
  PATTERN tqsim EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Bramble/Include/ DESTINATION include)
# The records that the plug-in interface's headers include from the framework's helpers.
install(FILES ${PROJECT_SOURCE_DIR}/Utility/vxwRecords.h DESTINATION include/Utility)

# ---- Libraries and the resource compiler -----------------------------------------------------

install(TARGETS tqplat LIBRARY DESTINATION lib)
get_target_property(tq_framework_name ${TQ_PUBLIC_FRAMEWORK_TARGET} OUTPUT_NAME)
if(NOT tq_framework_name)
  set(tq_framework_name ${TQ_PUBLIC_FRAMEWORK_TARGET})
endif()
if(tq_framework_name STREQUAL "vxwTask")
  install(TARGETS ${TQ_PUBLIC_FRAMEWORK_TARGET} LIBRARY DESTINATION lib)
else()
  install(FILES $<TARGET_FILE:${TQ_PUBLIC_FRAMEWORK_TARGET}> DESTINATION lib RENAME libvxwTask.so)
  # Files are copied as built: the build's search path gives way to the installation's.
  install(CODE [[file(RPATH_SET FILE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/libvxwTask.so" NEW_RPATH "\$ORIGIN")]])
endif()
set_target_properties(tqrc PROPERTIES INSTALL_RPATH "\$ORIGIN/../lib")
install(TARGETS tqrc RUNTIME DESTINATION bin)

# ---- The CMake package -----------------------------------------------------------------------

set(tq_package_dir ${CMAKE_BINARY_DIR}/package)
file(CONFIGURE OUTPUT ${tq_package_dir}/QuorvaneConfig.cmake @ONLY CONTENT [=[
# The Quorvane plug-in package. A plug-in's CMakeLists.txt:
#
#   find_package(Quorvane REQUIRED)
#   quorvane_add_assistant(MyAssistant SOURCES my.cpp [RESOURCES my.rc])
#
# Quorvane::Plugin     the include folder, C++17, hidden visibility, the framework and platform
#                      libraries
# Quorvane::tqrc       the resource compiler
# quorvane_add_assistant(name SOURCES ... [RESOURCES file.rc])
#                      the module name.vxw, its resources (Platform's tqrc source form) compiled
#                      into its resource section
get_filename_component(_quorvane_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Quorvane::Plugin)
  add_library(Quorvane::Platform SHARED IMPORTED)
  set_target_properties(Quorvane::Platform PROPERTIES
    IMPORTED_LOCATION "${_quorvane_prefix}/lib/libtqplat.so"
    IMPORTED_SONAME libtqplat.so)
  add_library(Quorvane::Framework SHARED IMPORTED)
  set_target_properties(Quorvane::Framework PROPERTIES
    IMPORTED_LOCATION "${_quorvane_prefix}/lib/libvxwTask.so"
    IMPORTED_SONAME libvxwTask.so
    INTERFACE_LINK_LIBRARIES Quorvane::Platform)

  add_library(Quorvane::Plugin INTERFACE IMPORTED)
  set_target_properties(Quorvane::Plugin PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_quorvane_prefix}/include"
    INTERFACE_COMPILE_FEATURES cxx_std_17
    # A plug-in exports only what it marks (VXW_PLUGIN_EXPORT): its entry points.
    INTERFACE_COMPILE_OPTIONS "-fvisibility=hidden;$<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>"
    INTERFACE_LINK_LIBRARIES "Quorvane::Framework;Quorvane::Platform")

  add_executable(Quorvane::tqrc IMPORTED)
  set_target_properties(Quorvane::tqrc PROPERTIES IMPORTED_LOCATION "${_quorvane_prefix}/bin/tqrc")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/TqResources.cmake")

function(quorvane_add_assistant name)
  cmake_parse_arguments(A "" "RESOURCES" "SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    message(FATAL_ERROR "quorvane_add_assistant(${name}): SOURCES is required")
  endif()
  add_library(${name} MODULE ${A_SOURCES})
  target_link_libraries(${name} PRIVATE Quorvane::Plugin)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".vxw"
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # An installed module lies in the Assistants folder below the framework's.
    INSTALL_RPATH "\$ORIGIN/..")
  if(A_RESOURCES)
    tq_add_resource_module(${name} SOURCE ${A_RESOURCES})
  endif()
endfunction()
]=])
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${tq_package_dir}/QuorvaneConfigVersion.cmake
  VERSION ${TQ_SDK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${tq_package_dir}/QuorvaneConfig.cmake
  ${tq_package_dir}/QuorvaneConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/TqResources.cmake
  DESTINATION lib/cmake/Quorvane)

# ---- pkg-config ------------------------------------------------------------------------------

file(CONFIGURE OUTPUT ${tq_package_dir}/quorvane-plugin.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/../..
includedir=${prefix}/include
libdir=${prefix}/lib

Name: quorvane-plugin
Description: Headers and libraries of Quorvane assistant plug-ins (link with -shared, name the module *.vxw)
Version: @TQ_SDK_VERSION@
Cflags: -std=c++17 -fPIC -fvisibility=hidden -fvisibility-inlines-hidden -I${includedir}
Libs: -L${libdir} -lvxwTask -ltqplat
]=])
install(FILES ${tq_package_dir}/quorvane-plugin.pc DESTINATION lib/pkgconfig)
