# zv_module(<name> [DEPS modules...] [LIBS libraries...])
# Builds src/<name>/*.cpp into the library zv_<name>; tests in src/<name>/tests/*.cpp
# become the test program test_<name>, whose cases CTest discovers.
function(zv_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # A module appears with its first source file.
    return()
  endif()
  add_library(zv_${name} STATIC ${srcs})
  target_include_directories(zv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(d ${ARG_DEPS})
    target_link_libraries(zv_${name} PUBLIC zv_${d})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(zv_${name} PUBLIC ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZV_ALL_LIBS zv_${name})
  if(ZV_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      add_executable(test_${name} ${tests})
      target_link_libraries(test_${name} PRIVATE zv_${name} GTest::gtest GTest::gmock GTest::gtest_main ${ARG_TEST_LIBS})
      gtest_discover_tests(test_${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT "TZ=UTC"
        DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()
