# The symbol table of the installed framework library: the rule is in Bramble/Include/tqcom/tqexport.h.
#
#   tq_add_public_library(name FROM target PLUGIN_HEADERS h... FRAMEWORK_HEADERS h... OUTPUT_DIR d)
#
# links the objects of `target` a second time into `name` (same file name and SONAME, the same
# libraries) in d, with a
# version script that keeps only what the headers declare for plug-ins and hosts. The script is
# made at build time from the full library's dynamic symbols, which are exactly the objects'
# default-visibility definitions, so template members and thunks are listed by their real names.
# d also gets `declared.txt`, the declarations the rule found (kind, name, header:line), and
# `exports.txt`, the symbols kept.
#
# Run as a script (cmake -P) it is that build step.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  # ---- the build step ----------------------------------------------------------------------
  # Inputs: TQ_NM, TQ_LIBRARY, TQ_HEADER_LIST (lines "plugin|framework <path>"), TQ_OUTPUT_DIR.

  set(ident "[A-Za-z_][A-Za-z0-9_]*")
  set(declared "")
  set(class_names "")
  set(exact_names "")

  file(STRINGS ${TQ_HEADER_LIST} headers)
  foreach(entry IN LISTS headers)
    string(REGEX MATCH "^([a-z]+) (.*)$" _ "${entry}")
    set(scope ${CMAKE_MATCH_1})
    set(header ${CMAKE_MATCH_2})
    file(READ ${header} content)
    # One list element per line; semicolons and brackets would otherwise split or join elements.
    string(REPLACE ";" "<sc>" content "${content}")
    string(REPLACE "[" "<lb>" content "${content}")
    string(REPLACE "]" "<rb>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    set(in_define FALSE)
    set(namespaces "")
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      # Lines of preprocessor directives (with their continuations) declare nothing themselves.
      set(continued ${in_define})
      set(in_define FALSE)
      if(continued OR line MATCHES "^[ \t]*#")
        if(line MATCHES "\\\\$")
          set(in_define TRUE)
        endif()
        continue()
      endif()
      string(REGEX REPLACE "[ \t]*//.*$" "" code "${line}")
      if(code MATCHES "^namespace (${ident}) {")
        list(APPEND namespaces ${CMAKE_MATCH_1})
        continue()
      elseif(code MATCHES "^namespace {")
        list(APPEND namespaces "<anonymous>")
        continue()
      elseif(line MATCHES "^}[ \t]*// namespace")
        list(POP_BACK namespaces)
        continue()
      endif()
      if(NOT code MATCHES "(^|[^A-Za-z0-9_])(VXW_INTERNAL|VXW_API|VXW_PLUGIN_EXPORT)([^A-Za-z0-9_]|$)")
        continue()
      endif()
      set(where "${header}:${number}")
      # Only the plug-in headers publish VXW_INTERNAL declarations.
      if(scope STREQUAL "framework" AND NOT code MATCHES "(VXW_API|VXW_PLUGIN_EXPORT)")
        continue()
      endif()
      if("<anonymous>" IN_LIST namespaces)
        message(FATAL_ERROR "${where}: an export declaration in an anonymous namespace")
      endif()
      list(JOIN namespaces "::" prefix)
      if(prefix)
        string(APPEND prefix "::")
      endif()
      set(linkage_c FALSE)
      if(code MATCHES "^(VXW_EXTERN_C|VXW_PLUGIN_EXPORT) ")
        set(linkage_c TRUE)
      endif()
      if(code MATCHES "^(class|struct) (VXW_INTERNAL|VXW_API) (${ident})")
        set(kind class)
        set(name "${prefix}${CMAKE_MATCH_3}")
        list(APPEND class_names "${name}")
      elseif(code MATCHES "^(VXW_EXTERN_C |VXW_PLUGIN_EXPORT )?((VXW_INTERNAL|VXW_API) )?[^(=]*[^A-Za-z0-9_](${ident}) *[(]")
        set(kind function)
        set(name "${prefix}${CMAKE_MATCH_4}")
        list(APPEND exact_names "${name}")
      elseif(code MATCHES "^(VXW_INTERNAL|VXW_API) extern [^(=]*[^A-Za-z0-9_](${ident}) *(<lb>[^<]*<rb>)? *<sc>")
        set(kind variable)
        set(name "${prefix}${CMAKE_MATCH_2}")
        list(APPEND exact_names "${name}")
      else()
        # A form this rule does not read would silently drop an export: stop instead.
        message(FATAL_ERROR "${where}: an export declaration of a form the symbol rule does not read:\n${line}")
      endif()
      if(linkage_c)
        if(prefix)
          message(FATAL_ERROR "${where}: a C entry point inside a namespace")
        endif()
        set(kind c)
      endif()
      string(APPEND declared "${kind} ${name} ${where}\n")
    endforeach()
  endforeach()
  file(WRITE ${TQ_OUTPUT_DIR}/declared.txt "${declared}")

  # The full library's dynamic symbols, mangled and demangled, in symbol-table order.
  execute_process(COMMAND ${TQ_NM} -D --defined-only --no-sort ${TQ_LIBRARY}
    OUTPUT_VARIABLE mangled RESULT_VARIABLE r1)
  execute_process(COMMAND ${TQ_NM} -D --defined-only --no-sort -C ${TQ_LIBRARY}
    OUTPUT_VARIABLE demangled RESULT_VARIABLE r2)
  if(r1 OR r2)
    message(FATAL_ERROR "${TQ_NM} cannot read ${TQ_LIBRARY}")
  endif()
  foreach(var mangled demangled)
    string(REPLACE ";" "<sc>" ${var} "${${var}}")
    string(REPLACE "[" "<lb>" ${var} "${${var}}")
    string(REPLACE "]" "<rb>" ${var} "${${var}}")
    string(REGEX REPLACE "\n$" "" ${var} "${${var}}")
    string(REPLACE "\n" ";" ${var} "${${var}}")
  endforeach()
  list(LENGTH mangled count)
  list(LENGTH demangled count2)
  if(NOT count EQUAL count2)
    message(FATAL_ERROR "${TQ_NM} listed ${TQ_LIBRARY} differently with and without demangling")
  endif()

  # The entity a symbol belongs to: the class of a vtable, typeinfo or thunk, the qualified name
  # of a function without return type, ABI tags, template arguments and parameters, or the
  # variable.
  list(JOIN class_names "|" class_alternatives)
  list(JOIN exact_names "|" exact_alternatives)
  set(keep "")
  foreach(m d IN ZIP_LISTS mangled demangled)
    string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" m "${m}")
    string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" e "${d}")
    string(REGEX REPLACE "^(vtable|VTT|typeinfo|typeinfo name) for " "" e "${e}")
    string(REGEX REPLACE "^construction vtable for .*-in-" "" e "${e}")
    string(REGEX REPLACE "^((virtual|non-virtual|covariant return) thunk to |guard variable for )+" "" e "${e}")
    string(REGEX REPLACE "<lb>abi:[^<]*<rb>" "" e "${e}")
    string(REGEX REPLACE "operator[^(]*[(].*$" "operator" e "${e}")
    string(REGEX REPLACE "[(].*$" "" e "${e}")
    while(e MATCHES "<[^<>]*>")
      string(REGEX REPLACE "<[^<>]*>" "" e "${e}")
    endwhile()
    string(REGEX REPLACE "^.* " "" e "${e}")
    if((class_alternatives AND e MATCHES "^(${class_alternatives})(::.*)?$")
       OR (exact_alternatives AND e MATCHES "^(${exact_alternatives})$"))
      list(APPEND keep "${m}")
    endif()
  endforeach()

  list(SORT keep)
  list(JOIN keep ";\n    " body)
  string(REPLACE "<sc>" ";" body "${body}")
  file(WRITE ${TQ_OUTPUT_DIR}/exports.map.new
    "/* Made by cmake/TqSymbols.cmake from the export declarations of the headers. */\n"
    "{\n  global:\n    ${body};\n  local:\n    *;\n};\n")
  list(JOIN keep "\n" listing)
  file(WRITE ${TQ_OUTPUT_DIR}/exports.txt "${listing}\n")
  # The public library relinks only when its symbol table really changed.
  file(COPY_FILE ${TQ_OUTPUT_DIR}/exports.map.new ${TQ_OUTPUT_DIR}/exports.map ONLY_IF_DIFFERENT)
  file(REMOVE ${TQ_OUTPUT_DIR}/exports.map.new)
  return()
endif()

# ---- the build rules -----------------------------------------------------------------------

function(tq_add_public_library name)
  cmake_parse_arguments(P "" "FROM;OUTPUT_DIR" "PLUGIN_HEADERS;FRAMEWORK_HEADERS" ${ARGN})
  set(list_text "")
  foreach(h IN LISTS P_PLUGIN_HEADERS)
    string(APPEND list_text "plugin ${h}\n")
  endforeach()
  foreach(h IN LISTS P_FRAMEWORK_HEADERS)
    string(APPEND list_text "framework ${h}\n")
  endforeach()
  set(header_list ${P_OUTPUT_DIR}/headers.txt)
  file(CONFIGURE OUTPUT ${header_list} CONTENT "${list_text}")
  set(map ${P_OUTPUT_DIR}/exports.map)
  add_custom_command(
    OUTPUT ${map} ${P_OUTPUT_DIR}/declared.txt ${P_OUTPUT_DIR}/exports.txt
    COMMAND ${CMAKE_COMMAND} -DTQ_NM=${CMAKE_NM} -DTQ_LIBRARY=$<TARGET_FILE:${P_FROM}>
            -DTQ_HEADER_LIST=${header_list} -DTQ_OUTPUT_DIR=${P_OUTPUT_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/TqSymbols.cmake
    DEPENDS ${P_FROM} ${header_list} ${P_PLUGIN_HEADERS} ${P_FRAMEWORK_HEADERS} ${PROJECT_SOURCE_DIR}/cmake/TqSymbols.cmake
    COMMENT "Listing the public symbols of ${P_FROM}"
    VERBATIM)
  add_custom_target(${name}_symbols DEPENDS ${map})

  add_library(${name} SHARED $<TARGET_OBJECTS:${P_FROM}>)
  add_dependencies(${name} ${name}_symbols)
  get_target_property(output_name ${P_FROM} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${P_FROM})
  endif()
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR}
    LINK_DEPENDS ${map}
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  # What the objects need to link, and what users of the library get, as for the full library;
  # its include folders are those of the source tree, for users inside the build only.
  get_target_property(libraries ${P_FROM} LINK_LIBRARIES)
  target_link_libraries(${name} PRIVATE ${libraries})
  get_target_property(interface ${P_FROM} INTERFACE_LINK_LIBRARIES)
  if(interface)
    target_link_libraries(${name} INTERFACE ${interface})
  endif()
  get_target_property(includes ${P_FROM} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir IN LISTS includes)
    target_include_directories(${name} INTERFACE $<BUILD_INTERFACE:${dir}>)
  endforeach()
endfunction()
