# The plug-in test kit (tests/plugins, see its README.md): the shared probe library, the kit's
# scenario plug-in modules, and tests that run the framework from a
# folder of their own with these modules.
#
#   tq_add_plugin_test(name SOURCES ... [LIBS ...] [LABEL threads])
#
# is tq_add_test with the kit's fixture (tests/plugins/kit/fixture.h) and its start-up, linked to
# the framework, the probe and the explorer's server site (Hosts/Include/vxExplorerSite.h, its lines
# kept in the probe), and built after the kit's modules.
set(TQKIT_DIR ${PROJECT_SOURCE_DIR}/tests/plugins)
set(TQKIT_MODULE_DIR ${TQ_TEST_MODULE_DIR}/plugins)

# The fixture and its start-up are compiled once for all kit tests: an object library, so that
# every object (the start-up runs from a static initialiser) is linked into each test.
function(tq_kit_fixture_objects)
  if(TARGET tqkit_fixture)
    return()
  endif()
  add_library(tqkit_fixture OBJECT ${TQKIT_DIR}/kit/fixture.cpp ${TQKIT_DIR}/kit/relaunch.cpp)
  target_link_libraries(tqkit_fixture PUBLIC vxwTask tqkit_probe GTest::gtest GTest::gmock)
  target_include_directories(tqkit_fixture PUBLIC ${TQKIT_DIR})
  target_compile_options(tqkit_fixture PRIVATE ${TQ_TEST_DEBUG_OPTIONS})
  target_compile_definitions(tqkit_fixture PUBLIC
    TQKIT_STAGE_DIR="${TQ_STAGE_DIR}"
    TQKIT_MODULE_DIR="${TQKIT_MODULE_DIR}"
    TQKIT_RESOURCE_DIR="${TQKIT_DIR}/res")
endfunction()

function(tq_add_plugin_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  set(label)
  if(T_LABEL)
    set(label LABEL ${T_LABEL})
  endif()
  tq_kit_fixture_objects()
  tq_add_test(${name}
    SOURCES ${T_SOURCES}
    LIBS tqkit_fixture vxwTask tqkit_probe tqkit_site ${T_LIBS}
    ${label})
  add_dependencies(${name} tqkit_modules)
endfunction()
