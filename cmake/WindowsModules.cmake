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

# QuavixMod needs Boost.Filesystem, which Debian does not build for MinGW:
# scripts/mingw-boost-filesystem fetches its sources from Debian's source
# package of the installed Boost once per build tree, and they are compiled
# here into a static library with Debian's Boost headers. When the sources
# cannot be had, QuavixMod is compiled against the headers but not linked.
set(VANTOR_MINGW_BOOST_DIR ${CMAKE_BINARY_DIR}/boost-mingw)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/mingw-boost-filesystem ${VANTOR_MINGW_BOOST_DIR}
  RESULT_VARIABLE boost_sources_result ERROR_VARIABLE boost_sources_error OUTPUT_QUIET)
if(EXISTS ${VANTOR_MINGW_BOOST_DIR}/include/boost/version.hpp)
  add_library(vantor_mingw_boost_headers INTERFACE)
  target_include_directories(vantor_mingw_boost_headers SYSTEM INTERFACE ${VANTOR_MINGW_BOOST_DIR}/include)
  target_compile_definitions(vantor_mingw_boost_headers INTERFACE BOOST_ALL_NO_LIB)
  add_library(Boost::headers ALIAS vantor_mingw_boost_headers)
endif()
if(boost_sources_result EQUAL 0 AND TARGET Boost::headers)
  file(GLOB boost_filesystem_sources ${VANTOR_MINGW_BOOST_DIR}/filesystem/src/*.cpp)
  add_library(vantor_mingw_boost_filesystem STATIC ${boost_filesystem_sources})
  # Random names (unique_path) come from the BCrypt API, as Boost's own
  # build chooses where the platform has it.
  target_compile_definitions(vantor_mingw_boost_filesystem PRIVATE BOOST_FILESYSTEM_SOURCE BOOST_FILESYSTEM_HAS_BCRYPT
    PUBLIC BOOST_FILESYSTEM_STATIC_LINK=1)
  target_link_libraries(vantor_mingw_boost_filesystem PUBLIC Boost::headers bcrypt)
  add_library(Boost::filesystem ALIAS vantor_mingw_boost_filesystem)
else()
  string(STRIP "${boost_sources_error}" boost_sources_error)
  message(WARNING "No Boost.Filesystem for MinGW: ${boost_sources_error}")
endif()

function(vantor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

set(VANTOR_MODULE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/modules)
add_custom_target(vantor_modules ALL)
file(GLOB VANTOR_INTERFACE_HEADERS ${PROJECT_SOURCE_DIR}/host/*.h)

function(vantor_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  # A library with no MinGW build here: the module's sources are compiled
  # (the header-only part of the library must be there) but not linked.
  set(libraries)
  set(missing)
  foreach(library ${ARG_LIBRARIES})
    if(TARGET ${library})
      list(APPEND libraries ${library})
    else()
      list(APPEND missing ${library})
    endif()
  endforeach()
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/host)
  target_link_libraries(${name}_objects PUBLIC ${libraries})
  vantor_warnings(${name}_objects)
  if(missing)
    message(WARNING "${name}: compiled, not linked for Windows: ${missing} has no MinGW build here")
    add_dependencies(vantor_modules ${name}_objects)
    return()
  endif()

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
