# The installer-step test runs the generated install script in Qt's JavaScript engine, the kind
# of engine the installer framework runs component scripts in; nothing else links Qt Qml.
# A Qt without Qml (the Windows cross build's) leaves this test out (tests/CMakeLists.txt).
if(TARGET tst_installersteps)
    target_link_libraries(tst_installersteps PRIVATE Qt6::Qml)
endif()

# Another process that stores durations, so that tests can show that the duration store's lock
# holds across processes (tst_tasktimes; tst_consoleprogram beside a command-line run).
qt_add_executable(tasktimeswriter "${CMAKE_CURRENT_LIST_DIR}/tasktimeswriter.cpp")
target_link_libraries(tasktimeswriter PRIVATE fennwerk_core)
add_dependencies(tst_tasktimes tasktimeswriter)
target_compile_definitions(tst_tasktimes PRIVATE TASKTIMES_WRITER="$<TARGET_FILE:tasktimeswriter>")
