# The engine binding (libquarn.so), the stand-in kit, the headless host quarn-host and their tests.
#
# By default the binding is built against the stand-in kit in standin/kit. With
#   -DQUARN_REAL_KIT=/path/to/the/engine/binding/kit
# it is built against a real copy of the engine's C++ binding kit instead (its CMake project,
# generated for the 4.5 interface; its code generation needs Python 3): only the shared library is
# built then, because the host and the binding tests are made for the stand-in. scripts/kit_build.sh
# builds and checks this path against a copy of the kit beside the checkout.

set(QUARN_REAL_KIT "" CACHE PATH "Build the binding against a real copy of the engine's binding kit at this path")

set(QUARN_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
file(GLOB QUARN_BINDING_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/extension/src/*.cpp)

# Only the entry point leaves the library.
set(QUARN_EXPORTS_MAP ${CMAKE_BINARY_DIR}/quarn_exports.map)
file(WRITE ${QUARN_EXPORTS_MAP} "{\n  global: quarn_library_init;\n  local: *;\n};\n")

if(QUARN_REAL_KIT)
  # One library per engine target: the kit's debug target for the editor and debug exports, its
  # release target for release exports, chosen by the build type unless set.
  if(NOT GODOTCPP_TARGET)
    if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
      set(GODOTCPP_TARGET template_release)
    else()
      set(GODOTCPP_TARGET template_debug)
    endif()
  endif()
  set(GODOTCPP_TARGET ${GODOTCPP_TARGET} CACHE STRING "The kit's target: template_debug or template_release" FORCE)
  add_subdirectory(${QUARN_REAL_KIT} ${CMAKE_BINARY_DIR}/real-kit EXCLUDE_FROM_ALL)
  # The kit's headers as system headers, so that their warnings do not drown the library's own.
  get_target_property(QUARN_KIT_TARGET godot::cpp ALIASED_TARGET)
  if(NOT QUARN_KIT_TARGET)
    set(QUARN_KIT_TARGET godot::cpp)
  endif()
  get_target_property(QUARN_KIT_INCLUDES ${QUARN_KIT_TARGET} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${QUARN_KIT_TARGET} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QUARN_KIT_INCLUDES}")
  add_library(quarn SHARED ${QUARN_BINDING_SOURCES})
  target_link_libraries(quarn PRIVATE quarn_core godot::cpp)
  # The class reference, built into the library for the engine's help where the kit offers it. The
  # kit's generating command runs ${Python3_EXECUTABLE} in the caller's scope, and the kit finds
  # Python only in its own directory's scope: without finding it here that command is empty and the
  # generated source never appears.
  if(COMMAND target_doc_sources)
    find_package(Python3 3.4 REQUIRED COMPONENTS Interpreter)
    target_doc_sources(quarn ${CMAKE_SOURCE_DIR}/doc_classes/QuarnWorld.xml)
  else()
    message(STATUS "The kit offers no target_doc_sources: the class reference is not built into the library")
  endif()
  set_target_properties(quarn PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${QUARN_BIN_DIR})
  target_link_options(quarn PRIVATE -Wl,--version-script=${QUARN_EXPORTS_MAP} -Wl,--exclude-libs,ALL)
  # The engine hands the library every function it calls through the entry point, so anything left
  # undefined is a fault to meet at link time, not when the engine loads it.
  if(NOT QUARN_SANITIZE)
    target_link_options(quarn PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET quarn APPEND PROPERTY LINK_DEPENDS ${QUARN_EXPORTS_MAP})
  return()
endif()

find_package(PNG REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(nlohmann_json 3 REQUIRED)

# The stand-in kit: linked into the library (hidden) and into the host, which shares its value types.
file(GLOB QUARN_KIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/standin/kit/src/*.cpp)
add_library(quarn_kit STATIC ${QUARN_KIT_SOURCES})
target_include_directories(quarn_kit PUBLIC ${CMAKE_SOURCE_DIR}/standin/kit/include)
set_target_properties(quarn_kit PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The binding's objects, shared by the library and the binding tests.
add_library(quarn_binding_objs OBJECT ${QUARN_BINDING_SOURCES})
target_link_libraries(quarn_binding_objs PUBLIC quarn_core quarn_kit)
set_target_properties(quarn_binding_objs PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_library(quarn SHARED $<TARGET_OBJECTS:quarn_binding_objs>)
target_link_libraries(quarn PRIVATE quarn_core quarn_kit)
set_target_properties(quarn PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QUARN_BIN_DIR})
target_link_options(quarn PRIVATE -Wl,--version-script=${QUARN_EXPORTS_MAP} -Wl,--exclude-libs,ALL)
if(NOT QUARN_SANITIZE)
  # Sanitizer runtimes come from the program that loads the library, so only check this without them.
  target_link_options(quarn PRIVATE -Wl,--no-undefined)
endif()
set_property(TARGET quarn APPEND PROPERTY LINK_DEPENDS ${QUARN_EXPORTS_MAP})

# The headless engine.
add_library(quarn_host_engine STATIC ${CMAKE_SOURCE_DIR}/standin/host/engine.cpp ${CMAKE_SOURCE_DIR}/standin/host/script.cpp)
target_include_directories(quarn_host_engine PUBLIC ${CMAKE_SOURCE_DIR}/standin/host)
target_link_libraries(quarn_host_engine PUBLIC quarn_kit ${CMAKE_DL_LIBS} PNG::PNG OpenSSL::Crypto nlohmann_json::nlohmann_json)
if(QUARN_SANITIZE)
  # The sanitizer runtime aborts an open with RTLD_DEEPBIND: the host opens the library without it,
  # and the programs that link the host (its tests) know it.
  target_compile_definitions(quarn_host_engine PUBLIC QUARN_HOST_OPEN_WITHOUT_DEEPBIND)
endif()

add_executable(quarn-host ${CMAKE_SOURCE_DIR}/standin/host/main.cpp)
target_link_libraries(quarn-host PRIVATE quarn_host_engine)
set_target_properties(quarn-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARN_BIN_DIR})
add_dependencies(quarn-host quarn)

# The demo's reader: a summary and pictures of a host run.
add_executable(quarn-story ${CMAKE_SOURCE_DIR}/standin/story/story.cpp)
target_link_libraries(quarn-story PRIVATE PNG::PNG OpenSSL::Crypto nlohmann_json::nlohmann_json)
set_target_properties(quarn-story PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARN_BIN_DIR})

if(QUARN_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)

  # The kit's test support (a fresh image for an entry point linked into the program): test programs only.
  add_library(quarn_kit_testing STATIC ${CMAKE_SOURCE_DIR}/standin/kit/testing/fresh_image.cpp)
  target_include_directories(quarn_kit_testing PUBLIC ${CMAKE_SOURCE_DIR}/standin/kit/testing
                             PRIVATE ${CMAKE_SOURCE_DIR}/standin/kit/src)
  target_link_libraries(quarn_kit_testing PUBLIC quarn_kit)

  # In-process: the binding's objects and the engine in one program, for the kit, the table and the methods.
  file(GLOB QUARN_BINDING_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/binding/*.cpp)
  add_executable(quarn_binding_tests ${QUARN_BINDING_TESTS} $<TARGET_OBJECTS:quarn_binding_objs>)
  target_include_directories(quarn_binding_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/extension/src)
  target_compile_definitions(quarn_binding_tests PRIVATE QUARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(quarn_binding_tests PRIVATE quarn_host_engine quarn_core quarn_kit quarn_kit_testing
                        GTest::gtest GTest::gtest_main)
  gtest_discover_tests(quarn_binding_tests DISCOVERY_TIMEOUT 60)

  # Through the built library and the built host, as the engine meets them.
  file(GLOB QUARN_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/*.cpp)
  add_executable(quarn_host_tests ${QUARN_HOST_TESTS})
  target_link_libraries(quarn_host_tests PRIVATE quarn_host_engine GTest::gtest GTest::gtest_main)
  target_compile_definitions(quarn_host_tests PRIVATE
    QUARN_LIBRARY_PATH="$<TARGET_FILE:quarn>"
    QUARN_HOST_PATH="$<TARGET_FILE:quarn-host>"
    QUARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUARN_NM="${CMAKE_NM}")
  target_compile_definitions(quarn_host_tests PRIVATE QUARN_STORY_PATH="$<TARGET_FILE:quarn-story>")
  add_dependencies(quarn_host_tests quarn quarn-host quarn-story)
  gtest_discover_tests(quarn_host_tests DISCOVERY_TIMEOUT 60)
endif()

# The fuzz targets for load_map_bytes and for the whole method set go through the binding; the fuzz
# glob of the top CMakeLists makes the targets, so their binding libraries are added once the
# directory is read.
if(QUARN_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Coverage of the wrappers guides the fuzzer too.
  target_compile_options(quarn_binding_objs PRIVATE -fsanitize=fuzzer-no-link)
  function(quarn_link_binding_fuzz)
    foreach(name fuzz_load_map_bytes fuzz_methods)
      if(TARGET ${name})
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:quarn_binding_objs>)
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/extension/src ${CMAKE_SOURCE_DIR}/tests)
        target_link_libraries(${name} PRIVATE quarn_host_engine quarn_kit)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL quarn_link_binding_fuzz)
endif()
