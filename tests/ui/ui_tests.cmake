# GUI tests of the Windows build: they drive the real main window under Wine on
# the display that scripts/test provides, and start the real KestruneHub.exe.
if(NOT WIN32 OR NOT TARGET kst_ui)
  return()
endif()

file(GLOB KST_UI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(ui_tests ${KST_UI_TEST_SOURCES})
# The tests call the system libraries the window loads on first use (screen
# readers, GDI+ for screenshots) directly.
target_link_libraries(ui_tests PRIVATE kst_ui kst_test_support gtest_main kst_warnings gdiplus ole32 oleaut32
                                       oleacc shell32 comdlg32)
set_target_properties(ui_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/ui)
add_dependencies(ui_tests KestruneHub kestrune-hub ${KST_FIXTURE_TARGETS})
add_test(NAME ui COMMAND ui_tests --gtest_color=no)
# Run alone: the tests move the keyboard focus and the foreground window.
set_tests_properties(ui PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE ENVIRONMENT
                     "KST_SOURCE_DIR=${PROJECT_SOURCE_DIR};KST_BINARY_DIR=${CMAKE_BINARY_DIR}")

# What a screen reader hears of the Hub's windows, read from another process.
add_executable(accessibility_probe ${CMAKE_CURRENT_LIST_DIR}/accessibility_probe/accessibility_probe.cpp)
target_link_libraries(accessibility_probe PRIVATE kst_test_support kst_warnings ole32 oleaut32 oleacc)
if(MINGW)
  target_link_options(accessibility_probe PRIVATE -municode)
endif()
set_target_properties(accessibility_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/ui)
add_dependencies(ui_tests accessibility_probe)
