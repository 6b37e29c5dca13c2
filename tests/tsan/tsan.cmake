# The install hand-off between the dialog's worker thread and the GUI thread
# once more under ThreadSanitizer: the portable core, the platform layer, the
# test helpers and tests/hub/release_install_job_test.cpp, all built with
# -fsanitize=thread into one extra test program. Native builds without
# another sanitizer only (ThreadSanitizer cannot share a program with
# AddressSanitizer).
if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR
   CMAKE_CXX_FLAGS MATCHES "sanitize")
  return()
endif()

find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)

set(KST_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
set(tsan_core_sources "")
foreach(layer platform catalogue feed install hub)
  get_target_property(layer_sources kst_${layer} SOURCES)
  list(APPEND tsan_core_sources ${layer_sources})
endforeach()
get_target_property(tsan_support_sources kst_test_support SOURCES)

add_library(kst_tsan_support STATIC ${tsan_core_sources} ${tsan_support_sources})
target_include_directories(kst_tsan_support PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/..)
target_include_directories(kst_tsan_support SYSTEM PRIVATE ${KST_BOOST_INCLUDE_DIR})
target_compile_definitions(kst_tsan_support PUBLIC "KST_RELEASES_API_ORIGIN=L\"${KST_RELEASES_API_ORIGIN}\""
                                                   "KST_VERSION=L\"${PROJECT_VERSION}\"")
target_compile_options(kst_tsan_support PUBLIC ${KST_TSAN_FLAGS})
target_link_options(kst_tsan_support PUBLIC -fsanitize=thread)
target_link_libraries(kst_tsan_support PUBLIC Threads::Threads CURL::libcurl OpenSSL::Crypto gtest
                      PRIVATE kst_warnings)

add_executable(hub_tsan_tests ${CMAKE_CURRENT_LIST_DIR}/../hub/release_install_job_test.cpp)
target_link_libraries(hub_tsan_tests PRIVATE kst_tsan_support gtest_main kst_warnings)
set_target_properties(hub_tsan_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/hub_tsan)
if(KST_FIXTURE_TARGETS)
  add_dependencies(hub_tsan_tests ${KST_FIXTURE_TARGETS})
endif()
add_test(NAME hub_tsan COMMAND hub_tsan_tests --gtest_color=no)
set_tests_properties(hub_tsan PROPERTIES TIMEOUT 900 ENVIRONMENT
                     "TSAN_OPTIONS=halt_on_error=1 exitcode=66;KST_SOURCE_DIR=${PROJECT_SOURCE_DIR};KST_BINARY_DIR=${CMAKE_BINARY_DIR}")

# The segmented download's worker threads (ranges written and hashed from
# several threads, the cancel reaching every transfer) under ThreadSanitizer.
add_executable(install_tsan_tests ${CMAKE_CURRENT_LIST_DIR}/../install/segmented_download_test.cpp)
target_link_libraries(install_tsan_tests PRIVATE kst_tsan_support gtest_main kst_warnings)
set_target_properties(install_tsan_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/install_tsan)
if(KST_FIXTURE_TARGETS)
  add_dependencies(install_tsan_tests ${KST_FIXTURE_TARGETS})
endif()
add_test(NAME install_tsan COMMAND install_tsan_tests --gtest_color=no)
set_tests_properties(install_tsan PROPERTIES TIMEOUT 900 ENVIRONMENT
                     "TSAN_OPTIONS=halt_on_error=1 exitcode=66;KST_SOURCE_DIR=${PROJECT_SOURCE_DIR};KST_BINARY_DIR=${CMAKE_BINARY_DIR}")
