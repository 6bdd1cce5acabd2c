# The modules as Windows DLLs (preset mingw, a MinGW-w64 cross-build): built
# to show that their code compiles and links for the platform it is written
# for, not run. The host, the tests and the benchmarks are not built here.
#
# A DLL cannot leave a symbol undefined, so each module links an import
# library of the host interface it uses, made from its objects by
# scripts/mingw-host-imports; with host/ as its only host include folder, a
# module that reaches past host/*.h does not link. The C++ runtime is linked
# statically: a module DLL needs only the system's own DLLs and the host.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VANTOR_MINGW_NM ${VANTOR_MINGW_TRIPLET}-nm REQUIRED)
find_program(VANTOR_MINGW_DLLTOOL ${VANTOR_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(VANTOR_MINGW_CXXFILT ${VANTOR_MINGW_TRIPLET}-c++filt REQUIRED)
# QuavixMod needs Boost.Filesystem, which Debian does not build for MinGW;
# a Boost for the MinGW tree, if one is there, is used.
find_package(Boost QUIET COMPONENTS filesystem)

function(vantor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANTOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

set(VANTOR_MODULE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/modules)
add_custom_target(vantor_modules ALL)
file(GLOB VANTOR_INTERFACE_HEADERS ${PROJECT_SOURCE_DIR}/host/*.h)

function(vantor_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  foreach(library ${ARG_LIBRARIES})
    if(NOT TARGET ${library})
      message(STATUS "${name}: not built for Windows, ${library} has no MinGW build here")
      return()
    endif()
  endforeach()
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/host)
  target_link_libraries(${name}_objects PUBLIC ${ARG_LIBRARIES})
  vantor_warnings(${name}_objects)

  set(imports ${CMAKE_CURRENT_BINARY_DIR}/${name}-host.a)
  add_custom_command(OUTPUT ${imports} ${CMAKE_CURRENT_BINARY_DIR}/${name}-host.def
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/mingw-host-imports
      --nm ${VANTOR_MINGW_NM} --dlltool ${VANTOR_MINGW_DLLTOOL} --cxxfilt ${VANTOR_MINGW_CXXFILT}
      --host-dir ${PROJECT_SOURCE_DIR}/host --dll vantor.exe
      --def ${CMAKE_CURRENT_BINARY_DIR}/${name}-host.def --lib ${imports}
      $<TARGET_OBJECTS:${name}_objects>
    DEPENDS ${name}_objects $<TARGET_OBJECTS:${name}_objects> ${PROJECT_SOURCE_DIR}/scripts/mingw-host-imports
      ${VANTOR_INTERFACE_HEADERS}
    COMMENT "Host imports of ${name}" COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${name}_host_imports DEPENDS ${imports})

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  add_dependencies(${name} ${name}_host_imports)
  target_link_libraries(${name} PRIVATE ${name}_objects ${imports})
  target_link_options(${name} PRIVATE -static)
  set_target_properties(${name} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${VANTOR_MODULE_OUTPUT_DIR}
    LINK_DEPENDS ${imports})
  add_dependencies(vantor_modules ${name})
endfunction()

add_subdirectory(veyra)
add_subdirectory(geodrel)
add_subdirectory(kxmfd)
add_subdirectory(quavix)
