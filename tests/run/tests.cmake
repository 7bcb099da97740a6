# Another process that stores durations, so that tests can show that the duration store's lock
# holds across processes (tst_tasktimes; tst_consoleprogram beside a command-line run).
qt_add_executable(tasktimeswriter "${CMAKE_CURRENT_LIST_DIR}/tasktimeswriter.cpp")
target_link_libraries(tasktimeswriter PRIVATE fennwerk_core)
add_dependencies(tst_tasktimes tasktimeswriter)
target_compile_definitions(tst_tasktimes PRIVATE TASKTIMES_WRITER="$<TARGET_FILE:tasktimeswriter>")

# Setups cut off at every step of their journal and at random moments, each followed by one
# more setup, with the real qmake and git: the setup runs in a program of its own that the test
# kills (or that kills itself at a chosen step).
qt_add_executable(setuprunner "${CMAKE_CURRENT_LIST_DIR}/setuprunner.cpp")
target_link_libraries(setuprunner PRIVATE fennwerk_gui fennwerk_testsupport)
add_dependencies(tst_setupcuts setuprunner)
target_compile_definitions(tst_setupcuts PRIVATE SETUP_RUNNER="$<TARGET_FILE:setuprunner>")
set_tests_properties(tst_setupcuts PROPERTIES TIMEOUT 1200)
