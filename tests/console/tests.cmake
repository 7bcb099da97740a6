# The command-line tests start the real program as a child, as a terminal would.
add_dependencies(tst_consoleprogram Fennwerk tasktimeswriter)
target_compile_definitions(tst_consoleprogram PRIVATE
    FENNWERK_PROGRAM="$<TARGET_FILE:Fennwerk>"
    TASKTIMES_WRITER="$<TARGET_FILE:tasktimeswriter>")

# Runs of one project from several processes: two terminals at once (twenty times), a terminal
# beside the window, a killed terminal. Each release lasts a second on purpose.
add_dependencies(tst_concurrentruns Fennwerk)
target_compile_definitions(tst_concurrentruns PRIVATE FENNWERK_PROGRAM="$<TARGET_FILE:Fennwerk>")
set_tests_properties(tst_concurrentruns PROPERTIES TIMEOUT 600)

# Other processes that change the project list the way a terminal run does, beside the window
# instance that the test drives.
qt_add_executable(listwriter "${CMAKE_CURRENT_LIST_DIR}/listwriter.cpp")
target_link_libraries(listwriter PRIVATE fennwerk_core)
add_dependencies(tst_sharedprojectlist listwriter)
target_compile_definitions(tst_sharedprojectlist PRIVATE LIST_WRITER="$<TARGET_FILE:listwriter>")

# The core links no Qt Widgets: a test program with fennwerk_core alone runs the terminal's list
# command and finds no Widgets library loaded (a core that needed Widgets would not link here).
qt_add_executable(tst_corewithoutwidgets "${CMAKE_CURRENT_LIST_DIR}/corewithoutwidgets.cpp")
target_link_libraries(tst_corewithoutwidgets PRIVATE fennwerk_core Qt6::Test)
add_test(NAME core_links_no_widgets COMMAND tst_corewithoutwidgets)
set_tests_properties(core_links_no_widgets PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC")
